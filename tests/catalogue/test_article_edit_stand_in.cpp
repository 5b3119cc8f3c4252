// The article edit dialog against the real stand-in service: the service takes the changed
// fields as sent, a repeated save is recognised, a stale one is refused in place, and the note
// is saved on its own revision.
#include "api/sales_api.h"
#include "api/values.h"
#include "catalogue/article_edit_dialog.h"
#include "kit/kit.h"
#include "support/await_task.h"
#include "support/json_text.h"
#include "support/signed_in_demo.h"
#include "support/stand_in.h"
#include "support/test_kit_support.h"

#include <QtTest>

// One signed-in service and one parent window serve all the slots, which run in the order they are
// declared. What a slot saves stays in the service for the next, so each fetches its article anew
// instead of reusing an earlier copy.
class TestArticleEditStandIn : public QObject
{
    Q_OBJECT

    std::unique_ptr<SignedInDemo> m_demo;
    // Points into the object held by m_demo and is valid only while that exists.
    SalesApi* m_api = nullptr;
    std::unique_ptr<QWidget> m_window;

    // Returns a null Json when the call fails or the list is empty, so callers check is_object()
    // before they use it.
    Json firstArticle()
    {
        const auto listed = settle(m_api->call(QStringLiteral("/catalogue/items?paged=true")));
        if (!listed.ok()) return Json();
        const std::vector<Json> items = records(*listed.value, "items");
        return items.empty() ? Json() : items.front();
    }

    // Reads the list again, so the checks see what the service kept and not what the dialog
    // believes it saved.
    Json storedArticle(const Json& id)
    {
        const auto listed = settle(m_api->call(QStringLiteral("/catalogue/items?paged=true")));
        if (listed.ok())
            for (const Json& item : records(*listed.value, "items"))
                if (item.value("id", Json()) == id) return item;
        return Json();
    }

private slots:
    void initTestCase()
    {
        applyKitTheme();
        m_demo = std::make_unique<SignedInDemo>();
        QVERIFY2(m_demo->signIn(true), qPrintable(m_demo->failure()));
        m_api = &m_demo->api();
        m_window = std::make_unique<QWidget>();
        m_window->resize(1100, 900);
        m_window->show();
    }

    void cleanupTestCase()
    {
        // The window goes first: a failed check leaves its slot before the delete, and the window
        // then destroys that dialog, which was built on the api owned by m_demo.
        m_window.reset();
        m_demo.reset();
    }

    void detailsSavedAndStaleEditRefused()
    {
        const Json item = firstArticle();
        QVERIFY(item.is_object());
        auto* dialog = new CatalogueEditDialog(*m_api, item, true, m_window.get());
        dialog->open();
        dialog->fieldEditor("name")->setText(QStringLiteral("Festive Kurta Set"));
        // With the comma removed this is 1234.50 rupees, which the service must hold as 123450
        // paise.
        dialog->fieldEditor("pricePaise")->setText(QStringLiteral("1,234.5"));
        QVERIFY(settle(dialog->saveDetails()).ok());
        QCOMPARE(dialog->outcome()->errorLabel()->text(), QString());
        QVERIFY(dialog->changed());
        QVERIFY(!dialog->outcome()->messageLabel()->text().isEmpty());
        const Json saved = storedArticle(item["id"]);
        QCOMPARE(saved.value("name", std::string()), std::string("Festive Kurta Set"));
        QCOMPARE(saved.value("pricePaise", qint64(0)), qint64(123450));
        delete dialog;

        // A second dialog opened on the old copy sends the old updatedAt: refused in place.
        auto* stale = new CatalogueEditDialog(*m_api, item, true, m_window.get());
        stale->open();
        stale->fieldEditor("colors")->setText(QStringLiteral("Saffron"));
        // The task itself ends well even though the save is refused. The refusal shows only in the
        // error label and in changed(), so ok() alone does not prove that anything was saved.
        QVERIFY(settle(stale->saveDetails()).ok());
        QVERIFY(stale->outcome()->errorLabel()->isVisibleTo(stale));
        QVERIFY(!stale->outcome()->errorLabel()->text().isEmpty());
        QVERIFY(!stale->changed());
        // The typed colour survives the refusal, so the user does not have to enter it again.
        QCOMPARE(stale->fieldEditor("colors")->text(), QStringLiteral("Saffron"));
        saveShot(*stale->body(), QStringLiteral("article-edit-stand-in-stale"));
        delete stale;
    }

    // The service keeps custom fields it is not sent: a field the user cleared goes as null.
    void clearedCustomFieldIsRemoved()
    {
        const Json item = firstArticle();
        QVERIFY(item.is_object());
        Json fields = Json::object();
        fields["customFields"] = jsonLiteral("{'colourway':'Indigo','gsm':180}");
        const Json seed = articleEditBody(item, requestId(), fields, true);
        QVERIFY(settle(m_api->call(articleItemPath(item, "edit"), QStringLiteral("PUT"), seed)).ok());
        // The article is read back because the edit body carries updatedAt. Building the next one
        // from item would send the old value and be refused as stale.
        const Json stored = storedArticle(item["id"]);
        QCOMPARE(QString::fromStdString(stored["customFields"].dump()), QStringLiteral(R"({"colourway":"Indigo","gsm":180})"));

        // What the dialog sends once its custom field editor reports the colourway cleared.
        ArticleEditInput input;
        // All texts start equal to the stored ones and no policy is set, so customFields is the
        // only change in the request.
        for (const ArticleEditField& field : articleEditFields()) input.texts.push_back(articleFieldText(stored, field.key));
        input.customValues = jsonLiteral("{'gsm':180}");
        const Json changed = changedArticleFields(stored, initialBookingPolicy(stored), input);
        const auto saved = settle(m_api->call(articleItemPath(stored, "edit"), QStringLiteral("PUT"),
                                              articleEditBody(stored, requestId(), changed, true)));
        QVERIFY2(saved.ok(), qPrintable(saved.message()));
        QCOMPARE(detailSavedMessage(*saved.value), QStringLiteral("Item changes saved."));
        // The colourway is gone only because the request named it with null; sending just gsm
        // would have left it in place.
        QCOMPARE(QString::fromStdString(storedArticle(item["id"])["customFields"].dump()), QStringLiteral(R"({"gsm":180})"));
    }

    void noteSavedTwiceOnItsRevision()
    {
        const Json item = firstArticle();
        auto* dialog = new CatalogueEditDialog(*m_api, item, true, m_window.get());
        dialog->open();
        dialog->noteEditor()->setText(QStringLiteral("Keep two boxes for Surat"));
        QVERIFY(settle(dialog->saveNote()).ok());
        QCOMPARE(dialog->outcome()->errorLabel()->text(), QString());
        // The same dialog saves again, while item still holds the note as it was before the first
        // save. The second request passes only if the dialog took over the new revision from the
        // first answer.
        dialog->noteEditor()->setText(QStringLiteral("Keep three boxes for Surat"));
        QVERIFY(settle(dialog->saveNote()).ok());
        QCOMPARE(dialog->outcome()->errorLabel()->text(), QString());
        QCOMPARE(dialog->outcome()->messageLabel()->text(),
                 QStringLiteral("Private note saved. It is not included in customer sharing."));
        delete dialog;
        const Json saved = storedArticle(item["id"]);
        QCOMPARE(saved["note"].value("text", std::string()), std::string("Keep three boxes for Surat"));
    }
};

// The dialogs are widgets, so a full QApplication is needed.
QTEST_MAIN(TestArticleEditStandIn)
#include "test_article_edit_stand_in.moc"
