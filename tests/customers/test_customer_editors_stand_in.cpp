// The customer editor against the stand-in's demo workspace: a customer added and found in the
// directory, and two people editing one customer: the second is refused, not silently overwritten.
#include "api/sales_api.h"
#include "api/record_reader.h"
#include "api/values.h"
#include "customers/enquiry_dialog.h"
#include "customers/lead_editor_state.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/signed_in_demo.h"

#include <QUrl>
#include <QtTest>

namespace {

// Compared as a whole sentence with the failure the second editor reports, so a change of even one
// word in that message has to be made here too.
constexpr auto kStale =
    "This customer was changed by someone else since you opened it. Open it again to see the changes, then repeat your edit.";

// Joins the messages as "field: message" pairs for a failed check's output. QHash keeps no fixed
// order, so the pairs may come in any order; no messages give an empty string.
QString failures(const QHash<QString, QString>& messages)
{
    QStringList parts;
    for (auto it = messages.constBegin(); it != messages.constEnd(); ++it) parts << it.key() + QStringLiteral(": ") + it.value();
    return parts.join(QStringLiteral("; "));
}

}  // namespace

// Both tests sign in to a demo workspace of their own and run each coroutine to its end with
// settle(). A result is read in two steps: ok() tells whether the call itself worked, then the
// value tells whether the editor accepted the save or the extraction. The value is dereferenced
// after ok() in the same condition, so a failed call is never read.
class TestCustomerEditorsStandIn : public QObject
{
    Q_OBJECT

private slots:
    void addedThenEditedTwice()
    {
        // Declared before the demo so that it is destroyed after it: the data folder outlasts the
        // session.
        TemporaryDataRoot root;
        QVERIFY(root.isValid());
        SignedInDemo demo;
        QVERIFY2(demo.signIn(true), qPrintable(demo.failure()));
        SalesApi& api = demo.api();

        // No stored record is passed, so this editor starts a new customer.
        LeadEditorState created(api, std::nullopt, false);
        created.text[QStringLiteral("company")] = QStringLiteral("Rangoli Drapes Test House");
        created.text[QStringLiteral("contact")] = QStringLiteral("Meera Joshi");
        created.text[QStringLiteral("phone")] = QStringLiteral("98250 11122");
        created.text[QStringLiteral("city")] = QStringLiteral("Vadodara");
        QVERIFY2(created.validate().isEmpty(), qPrintable(failures(created.validate())));
        const auto saved = settle(created.save());
        QVERIFY2(saved.ok() && *saved.value, qPrintable(created.failure().value_or(QString())));

        // The plus stands for a space in the query. "Rangoli Drapes" is the beginning of the
        // company saved above, and exactly one row may match, so a demo customer with the same
        // words would fail the test.
        const auto found = settle(api.call(QStringLiteral("/customer-directory?q=Rangoli+Drapes&sort=name_asc&stage=All&page=0")));
        QVERIFY2(found.ok(), qPrintable(found.message()));
        const std::vector<Json> rows = records(*found.value, "items");
        QCOMPARE(rows.size(), std::size_t(1));
        const Json stored = rows.front();
        QCOMPARE(textAt(stored, "city"), QStringLiteral("Vadodara"));

        // Two editors opened on the same copy: the first save wins, the second is told.
        LeadEditorState first(api, stored, false);
        LeadEditorState second(api, stored, false);
        first.text[QStringLiteral("notes")] = QStringLiteral("Wants rayon kurtis before Diwali");
        const auto firstSaved = settle(first.save());
        QVERIFY2(firstSaved.ok() && *firstSaved.value, qPrintable(first.failure().value_or(QString())));
        second.text[QStringLiteral("notes")] = QStringLiteral("Prefers cotton");
        // A refused save is still a completed call: ok() holds while the value is false, and the
        // reason is in failure().
        const auto secondSaved = settle(second.save());
        QVERIFY(secondSaved.ok() && !*secondSaved.value);
        QCOMPARE(second.failure().value_or(QString()), QString(kStale));
        // What the second typed is still there to repeat.
        QCOMPARE(second.text.value(QStringLiteral("notes")), QStringLiteral("Prefers cotton"));

        // Read from the service again, because the editors' own text shows what was typed, not
        // what was stored.
        const auto after = settle(api.call(QStringLiteral("/customer-directory/") + textAt(stored, "id")));
        QVERIFY2(after.ok(), qPrintable(after.message()));
        QCOMPARE(textAt(*after.value, "notes"), QStringLiteral("Wants rayon kurtis before Diwali"));
    }

    void aPastedEnquiryBecomesAnEditorsDraft()
    {
        TemporaryDataRoot root;
        QVERIFY(root.isValid());
        SignedInDemo demo;
        QVERIFY2(demo.signIn(true), qPrintable(demo.failure()));
        SalesApi& api = demo.api();

        EnquiryDialogState enquiry(api);
        // The text has blanks at both ends and names the contact, the company, the city and the
        // phone in running sentences.
        enquiry.text = QStringLiteral("  Hi, this is Kavita from Shringar Boutique, Indore. Need 200 pcs rayon kurtis, budget Rs. 1.5 lakh. "
                                      "Call me on 98930 12345.  ");
        const auto draft = settle(enquiry.extract());
        QVERIFY2(draft.ok() && *draft.value, qPrintable(enquiry.failure().value_or(QString())));
        // The draft opens the editor as a new customer, saved like any other.
        LeadEditorState editor(api, **draft.value, true);
        QVERIFY(!editor.editMode() && editor.isDraft());
        // Looks for the first five digits alone, so the spacing of the rest of the number does not
        // matter. A failure prints the whole draft.
        QVERIFY2(editor.text.value(QStringLiteral("phone")).contains(QStringLiteral("98930")),
                 qPrintable((*draft.value)->dump().c_str()));
        // The company is filled in just when the extraction left it blank, so the save below does
        // not depend on the name being recognised.
        if (editor.text.value(QStringLiteral("company")).trimmed().isEmpty())
            editor.text[QStringLiteral("company")] = QStringLiteral("Shringar Boutique");
        QVERIFY2(editor.validate().isEmpty(), qPrintable(failures(editor.validate())));
        const auto saved = settle(editor.save());
        QVERIFY2(saved.ok() && *saved.value, qPrintable(editor.failure().value_or(QString())));
    }
};

// The test class is declared in a .cpp, so its generated moc code is included below, after the
// class is complete.
QTEST_MAIN(TestCustomerEditorsStandIn)
#include "test_customer_editors_stand_in.moc"
