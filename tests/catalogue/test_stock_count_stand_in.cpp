// The physical count dialog against the real stand-in service: the review it makes of the typed
// count, the approval queued as a staged Tally write of the article, and a repeat that queues
// nothing twice.
#include "api/sales_api.h"
#include "api/values.h"
#include "catalogue/article_edit_dialog.h"
#include "catalogue/stock_count_dialog.h"
#include "kit/kit.h"
#include "support/await_task.h"
#include "support/signed_in_demo.h"
#include "support/stand_in.h"
#include "support/still_for_shot.h"
#include "support/test_kit_support.h"

#include <QCheckBox>
#include <QtTest>

class TestStockCountStandIn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { applyKitTheme(); }

    void reviewedApprovedAndQueued()
    {
        // Declared before the window so that it is destroyed after it: the dialog inside the
        // window works with this object's api.
        SignedInDemo demo;
        QVERIFY2(demo.signIn(true), qPrintable(demo.failure()));
        SalesApi& api = demo.api();
        const auto listed = settle(api.call(QStringLiteral("/catalogue/items?paged=true")));
        QVERIFY(listed.ok());
        // Whichever article is listed first will do, as the later checks go by its id.
        const Json item = records(*listed.value, "items").at(0);

        QWidget window;
        window.resize(1000, 820);
        window.show();
        auto* dialog = new QuantityAdjustmentDialog(api, item, &window);
        dialog->open();
        dialog->quantityEditor()->setText(QStringLiteral(" 18 "));
        dialog->reasonEditor()->setText(QStringLiteral("Counted after the festival"));
        QVERIFY(settle(dialog->run()).ok());
        // run() also ends ok when the service refuses, so the empty error label is what shows
        // success, and a failed comparison prints the message.
        QCOMPARE(dialog->outcome()->errorLabel()->text(), QString());
        QVERIFY(dialog->review());
        // This refers into the dialog and is read again after the confirmation, so the dialog must
        // stay alive and keep its review until then.
        const Json& review = *dialog->review();
        // The typed blanks are gone and the quantity is still text. A missing key gives an empty
        // string, which fails the comparison.
        QCOMPARE(review["adjustment"].value("quantity", std::string()), std::string("18"));
        QCOMPARE(review["adjustment"].value("godown", std::string()), std::string("Main Location"));
        QTRY_VERIFY(stillForShot(*dialog));
        saveShot(*dialog->card(), QStringLiteral("stock-count-stand-in-review"));

        dialog->approvalBox()->setChecked(true);
        QVERIFY(settle(dialog->run()).ok());
        QCOMPARE(dialog->outcome()->errorLabel()->text(), QString());
        QVERIFY(dialog->done());

        // The same confirmation again (a lost answer) is recognised, not queued twice.
        Json again = Json::object();
        // Built by hand with the three fields the dialog sends, because the finished dialog offers
        // no second confirmation.
        again["reviewId"] = review["id"];
        again["approved"] = true;
        again["deferSync"] = true;
        const QString confirm = QStringLiteral("/catalogue/items/") + qs(jsonText(item["id"])) +
                                QStringLiteral("/quantity-confirm");
        QVERIFY(settle(api.call(confirm, QStringLiteral("POST"), again)).ok());

        const auto after = settle(api.call(QStringLiteral("/catalogue/items?paged=true")));
        QVERIFY(after.ok());
        int found = 0;
        for (const Json& stored : records(*after.value, "items")) {
            if (stored.value("id", Json()) != item["id"]) continue;
            // An article without a tallyWrite map yields an empty status here and so fails.
            QCOMPARE(stored.value("tallyWrite", Json::object()).value("status", std::string()), std::string("staged"));
            ++found;
        }
        // Without this count, a list that lacks the article would pass with nothing compared.
        QCOMPARE(found, 1);
        delete dialog;
    }
};

QTEST_MAIN(TestStockCountStandIn)
#include "test_stock_count_stand_in.moc"
