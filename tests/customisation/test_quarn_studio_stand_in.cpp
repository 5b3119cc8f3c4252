// The customisation studio against the stand-in's demo workspace, drawn offscreen: every tab with
// its entries and sealed pack content, a refused save that keeps its dialog and what was typed, a
// pack whose signature does not hold shown with the warning and no install, a signed one installed;
// and the rules where records are saved: a required field refuses the customer editor's save with
// the rule's text, a discount cap lowers a quotation's discount.
#include "api/file_pickers.h"
#include "api/record_reader.h"
#include "api/sales_api.h"
#include "api/workspace_state.h"
#include "customers/lead_editor_state.h"
#include "customisation/pack_signature.h"
#include "customisation/quarn_studio.h"
#include "customisation/quarn_studio_state.h"
#include "kit/kit.h"
#include "shell/sections.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/json_text.h"
#include "support/shots.h"
#include "support/signed_in_demo.h"
#include "support/test_overview_fixture.h"

#include "access/sha256.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace fixture;

namespace {

// Upper limit in milliseconds for each wait. A wait ends as soon as its condition holds, so a high
// value costs time only when a test fails.
constexpr int kPatience = 20000;

// Answers a file request with the current path instead of showing a system dialog. A test must
// therefore set path before it clicks the install button; the arguments of the request are
// ignored.
class PickedPath final : public NativeFileDialog
{
public:
    QString path;
    QCoro::Task<Result> open(QString, QString, bool) override { co_return Result{true, {path}}; }
};

// Manifest of a pack that brings one article field and no macros or rules. Installing it therefore
// changes the number of custom fields but leaves the macro count that manyCardsStackInOrder()
// relies on.
Json packManifest(const std::string& packId)
{
    return Json{{"packId", packId},
                {"name", "Embroidery Desk"},
                {"version", "3.0.1"},
                {"publisher", "Zari Works"},
                {"targetScope", "Embroidery"},
                {"description", "Thread count and work type on every article."},
                {"customFields", Json::array({Json{{"key", "thread_count"}, {"label", "Thread count"}, {"target", "article"},
                                                   {"type", "number"}}})}};
}

template <typename T>
QList<T*> shownIn(QWidget* root, const QString& name)
{
    QList<T*> shown;
    for (T* child : root->findChildren<T*>(name))
        if (child->isVisibleTo(root)) shown << child;
    return shown;
}

// Tab captions from left to right, so one comparison covers names, order and the counts in
// brackets.
QStringList tabTexts(QTabBar* tabs)
{
    QStringList texts;
    for (int i = 0; i < tabs->count(); ++i) texts << tabs->tabText(i);
    return texts;
}

}  // namespace

// All tests share one signed-in demo, and Qt Test runs them in the order they are declared. That
// order matters: everyTabOfTheDemo() counts the untouched demo data, the refused packs expect one
// installed pack, and only then does aSignedPackInstalls() add the second. A test that leaves
// records behind belongs after those that count them.
class TestQuarnStudioStandIn : public QObject
{
    Q_OBJECT

    PackKeyPair m_key = newPackKeyPair();
    // Declared before m_state, which works on its API, so the state is also destroyed first if
    // cleanupTestCase() has not already dropped it.
    std::unique_ptr<SignedInDemo> m_demo;
    std::unique_ptr<WorkspaceState> m_state;
    // Shared with the file dialog hook. The test keeps its own pointer so that it can change the
    // path between picks.
    std::shared_ptr<PickedPath> m_picker = std::make_shared<PickedPath>();
    QTemporaryDir m_files;

    // Writes the bytes unchanged and returns the full path. The file is closed as the function
    // returns, so the content is on disk before the studio reads it. An existing file of that name
    // is overwritten, as happens with the rows of pickedJsonIsReadBeforeImport().
    [[nodiscard]] QString packFile(const QString& name, const std::string& bytes) const
    {
        const QString path = m_files.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write(QByteArray::fromStdString(bytes));
        return path;
    }

    // Each call makes a new studio over the shared workspace state, so it shows what earlier tests
    // saved. The caller owns it, and it must go before m_state does.
    std::unique_ptr<QuarnStudio> openStudio(int width)
    {
        auto studio = std::make_unique<QuarnStudio>(sectionContextFor(*m_state, SectionId{11}));
        studio->resize(width, 900);
        studio->show();
        return studio;
    }

    // The tab bar is checked as well as the loading flag, because the tests use tabs() without a
    // null check right after this wait.
    static bool loaded(const QuarnStudio& studio) { return !studio.state().loading() && studio.tabs(); }

private slots:
    void initTestCase()
    {
        prepareWidgets();
        StandInService::Options options;
        // The service is told the public half of m_key as hex text when it is made. Packs signed
        // with the private half then verify, and those signed with a new pair do not.
        options.extraArgs = {QStringLiteral("--quarn-trusted-key"),
                             QString::fromStdString(toHex(std::string_view(m_key.publicKey)))};
        m_demo = std::make_unique<SignedInDemo>(std::move(options));
        QVERIFY2(m_demo->signIn(true), qPrintable(m_demo->failure()));
        const auto data = settle(m_demo->api().bootstrap(true), kPatience);
        QVERIFY2(data.ok(), qPrintable(data.message()));
        // The state starts from the bootstrap result, which is why the value is read only after
        // the check that the call succeeded.
        m_state = std::make_unique<WorkspaceState>(m_demo->api(), *data.value, WorkspaceState::Hooks{});
        setNativeFileDialog(m_picker);
        QVERIFY(m_files.isValid());
    }

    void cleanupTestCase()
    {
        setNativeFileDialog(nullptr);
        // m_state is still null when initTestCase() stopped early, for instance on a failed
        // sign-in. The state is ended and dropped before the demo whose API it uses.
        if (m_state) m_state->end();
        m_state.reset();
        m_demo.reset();
    }

    // Each tab of the demo, at both widths; sealed content offers no removal, also to the owner.
    void everyTabOfTheDemo()
    {
        for (const int width : {1400, 900}) {
            auto studio = openStudio(width);
            QTRY_VERIFY_WITH_TIMEOUT(loaded(*studio), kPatience);
            QCOMPARE(tabTexts(studio->tabs()),
                     (QStringList{"Extensions (1)", "Custom Fields (3)", "Quick Macros (2)", "Rules (3)", "Sealed Packs (1)"}));
            // The names follow the tab order, as the loop uses the same index for both; they only
            // name the pictures, ten in all for five tabs at two widths.
            const char* names[] = {"extensions", "fields", "macros", "rules", "packs"};
            for (int tab = 0; tab < 5; ++tab) {
                studio->tabs()->setCurrentIndex(tab);
                // Lets the newly chosen tab be laid out and drawn before its picture is taken.
                QApplication::processEvents();
                saveShot(*studio, QStringLiteral("quarn-studio-%1-%2").arg(QLatin1String(names[tab])).arg(width));
            }
            // findChildren also returns widgets on tabs that are not in front, so the cards can be
            // counted while the last tab is open. Three fields have two remove buttons between
            // them, two macros have one and three rules have two: one entry of each kind is
            // sealed.
            QCOMPARE(studio->findChildren<QWidget*>(QStringLiteral("field-card")).size(), 3);
            QCOMPARE(studio->findChildren<QToolButton*>(QStringLiteral("field-remove")).size(), 2);
            QCOMPARE(studio->findChildren<QToolButton*>(QStringLiteral("macro-remove")).size(), 1);
            QCOMPARE(studio->findChildren<QToolButton*>(QStringLiteral("rule-remove")).size(), 2);
            // The sealed rule's switch does not respond; the owner's own do.
            int responding = 0;
            // isEnabled() adds 1 or 0, so the sum is the number of switches that can be used.
            for (auto* on : studio->findChildren<QCheckBox*>(QStringLiteral("rule-switch"))) responding += on->isEnabled();
            QCOMPARE(responding, 2);
        }
    }

    // A refused save keeps the dialog open with what was typed and the service's reason; the next
    // try, with a free key, saves and closes it.
    void aRefusedFieldKeepsItsDialog()
    {
        auto studio = openStudio(1400);
        QTRY_VERIFY_WITH_TIMEOUT(loaded(*studio), kPatience);
        studio->tabs()->setCurrentIndex(1);
        auto* create = studio->findChild<QPushButton*>(QStringLiteral("quarn-new-field"));
        QVERIFY(create);
        create->click();
        DialogFrame* dialog = nullptr;
        // The dialog opens over the studio and is searched from the window, not from the studio's
        // own children. The pointer is assigned inside the condition and stays null until the
        // dialog exists.
        QTRY_VERIFY_WITH_TIMEOUT((dialog = studio->window()->findChild<DialogFrame*>(QStringLiteral("quarn-field-dialog"))),
                                 kPatience);
        auto* key = dialog->findChild<InputField*>(QStringLiteral("field-key"));
        auto* label = dialog->findChild<InputField*>(QStringLiteral("field-label"));
        // This key already belongs to a field of the demo, so the service has to refuse it.
        key->setText(QStringLiteral("credit_terms"));
        label->setText(QStringLiteral("Credit again"));
        dialog->findChild<QPushButton*>(QStringLiteral("quarn-field-dialog-save"))->click();
        auto* failure = dialog->findChild<QLabel*>(QStringLiteral("quarn-dialog-error"));
        // The error label is there from the start but hidden, so its becoming visible, not its
        // existence, shows that the refusal has arrived.
        QTRY_VERIFY_WITH_TIMEOUT(failure->isVisibleTo(dialog), kPatience);
        QCOMPARE(failure->text(), QStringLiteral("A custom field with the key \"credit_terms\" already exists."));
        QVERIFY(dialog->isVisible());
        QCOMPARE(label->text(), QStringLiteral("Credit again"));
        saveShot(*dialog->card(), QStringLiteral("quarn-field-dialog-refused"));

        // Becomes null by itself when the dialog is deleted. The raw pointer would dangle while
        // the wait below keeps asking.
        QPointer<DialogFrame> open(dialog);
        key->setText(QStringLiteral("credit again"));
        dialog->findChild<QPushButton*>(QStringLiteral("quarn-field-dialog-save"))->click();
        // Deleted and merely hidden both count as closed, whichever is seen first.
        QTRY_VERIFY_WITH_TIMEOUT(!open || !open->isVisible(), kPatience);
        // Three demo fields plus this one. The field is not removed again, so later tests start
        // with it in place.
        QTRY_COMPARE_WITH_TIMEOUT(studio->tabs()->tabText(1), QStringLiteral("Custom Fields (4)"), kPatience);
        // After a save the API must hold no runtime document, since one from before would lack the
        // new field.
        QVERIFY(m_demo->api().quarnRuntime() == std::nullopt);
    }

    // The rule dialog at each trigger's layout, for the pictures; row_style shows the badge inputs.
    void ruleDialogLayouts()
    {
        auto studio = openStudio(900);
        QTRY_VERIFY_WITH_TIMEOUT(loaded(*studio), kPatience);
        studio->tabs()->setCurrentIndex(3);
        studio->findChild<QPushButton*>(QStringLiteral("quarn-new-rule"))->click();
        DialogFrame* dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = studio->window()->findChild<DialogFrame*>(QStringLiteral("quarn-rule-dialog"))),
                                 kPatience);
        QVERIFY(dialog->findChild<InputField*>(QStringLiteral("rule-required-field"))->isVisibleTo(dialog));
        saveShot(*dialog->card(), QStringLiteral("quarn-rule-dialog-require"));
        auto* trigger = dialog->findChild<Dropdown*>(QStringLiteral("rule-trigger"));
        trigger->setValue(QStringLiteral("Row badge & highlight"));
        // setValue() sets what the dropdown shows; the signal is emitted by hand so that the
        // dialog reacts as it does to a user's pick.
        emit trigger->chosen(QStringLiteral("Row badge & highlight"));
        QVERIFY(dialog->findChild<InputField*>(QStringLiteral("rule-badge"))->isVisibleTo(dialog));
        QVERIFY(!dialog->findChild<Dropdown*>(QStringLiteral("rule-kind"))->isVisibleTo(dialog));
        saveShot(*dialog->card(), QStringLiteral("quarn-rule-dialog-row-style"));
        trigger->setValue(QStringLiteral("Before order save"));
        emit trigger->chosen(QStringLiteral("Before order save"));
        // Back from row_style: the first kind again, its input shown.
        QCOMPARE(dialog->findChild<Dropdown*>(QStringLiteral("rule-kind"))->value().value_or(QString()),
                 QStringLiteral("Require a field to be filled"));
        QVERIFY(dialog->findChild<InputField*>(QStringLiteral("rule-required-field"))->isVisibleTo(dialog));
        // Cancelled, so no rule is stored and the later tests meet the demo's own rules only.
        dialog->findChild<QPushButton*>(QStringLiteral("quarn-rule-dialog-cancel"))->click();
    }

    void packsWhoseSignatureFailsAreNotOffered_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("tampered") << "tampered";
        QTest::newRow("unknown key") << "stranger";
    }
    // The two rows fail for different reasons: one pack was changed after signing, the other is
    // intact but signed with a key the service was not told to accept. Both must look the same to
    // the user.
    void packsWhoseSignatureFailsAreNotOffered()
    {
        QFETCH(QString, how);
        auto bytes = signedPack(packManifest("zari.embroidery").dump(),
                                how == QLatin1String("stranger") ? newPackKeyPair().privateKey : m_key.privateKey);
        // Changes one letter, so the publisher reads "Sari Works". The length and the JSON stay
        // valid, which leaves the signature as the only thing that can fail. The search relies on
        // the manifest standing in the pack as readable text.
        if (how == QLatin1String("tampered")) bytes[bytes.find("Zari Works")] = 'S';
        m_picker->path = packFile(QStringLiteral("embroidery-%1.nqpk").arg(how), bytes);
        auto studio = openStudio(1400);
        QTRY_VERIFY_WITH_TIMEOUT(loaded(*studio), kPatience);
        studio->findChild<QPushButton*>(QStringLiteral("quarn-install"))->click();
        DialogFrame* dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = studio->window()->findChild<DialogFrame*>(QStringLiteral("quarn-pack-dialog"))),
                                 kPatience);
        QCOMPARE(dialog->findChild<Tag*>(QStringLiteral("pack-signature"))->text(), QStringLiteral("Unverified"));
        QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("pack-unverified-warning")));
        // The warning alone is not enough: the install button must be missing from the dialog
        // altogether, not just disabled.
        QVERIFY(!dialog->findChild<QPushButton*>(QStringLiteral("pack-install")));
        saveShot(*dialog->card(), QStringLiteral("quarn-pack-unverified-") + how);
        dialog->findChild<QPushButton*>(QStringLiteral("pack-cancel"))->click();
        // Cancelling has to end the studio's busy state; the pack count is read only after that,
        // and it must still be the demo's single pack.
        QTRY_VERIFY_WITH_TIMEOUT(!studio->state().busy(), kPatience);
        QCOMPARE(studio->state().packs().size(), std::size_t(1));
    }

    // A picked .json file is read away from the interface thread: one that is not a JSON object is
    // refused with the studio's text, one that is asks before it is imported.
    void pickedJsonIsReadBeforeImport_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("asks");
        QTest::newRow("not JSON") << QByteArray("{\"macros\": [") << false;
        QTest::newRow("a list, not an object") << QByteArray("[]") << false;
        QTest::newRow("an object") << QByteArray(R"({"macros":[]})") << true;
    }
    // The rows cover text that does not parse, JSON that parses but is a list, and an object with
    // nothing in it. Only the last may reach the question.
    void pickedJsonIsReadBeforeImport()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, asks);
        // The .json ending leads to the import question, while the .nqpk files of the other tests
        // lead to the pack dialog.
        m_picker->path = packFile(QStringLiteral("shop.nbext.json"), bytes.toStdString());
        auto studio = openStudio(1400);
        QTRY_VERIFY_WITH_TIMEOUT(loaded(*studio), kPatience);
        studio->findChild<QPushButton*>(QStringLiteral("quarn-install"))->click();
        if (!asks) {
            // The file is read in the background, so the message comes some turns after the click
            // and has to be waited for.
            QTRY_COMPARE_WITH_TIMEOUT(studio->state().error(), QStringLiteral("Invalid JSON pack format."), kPatience);
            return;
        }
        DialogFrame* question = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (question = studio->window()->findChild<DialogFrame*>(QStringLiteral("quarn-import-question"))), kPatience);
        // Saying no is not an error: nothing is imported and no message may be left behind.
        question->findChild<QPushButton*>(QStringLiteral("quarn-import-cancel"))->click();
        QVERIFY(studio->state().error().isEmpty());
    }

    void aSignedPackInstalls()
    {
        // The same manifest as in the refused packs, now unchanged and signed with the key the
        // service knows, so the signature is what makes the difference.
        m_picker->path = packFile(QStringLiteral("embroidery.nqpk"), signedPack(packManifest("zari.embroidery").dump(), m_key.privateKey));
        auto studio = openStudio(1400);
        QTRY_VERIFY_WITH_TIMEOUT(loaded(*studio), kPatience);
        studio->findChild<QPushButton*>(QStringLiteral("quarn-install"))->click();
        DialogFrame* dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = studio->window()->findChild<DialogFrame*>(QStringLiteral("quarn-pack-dialog"))),
                                 kPatience);
        QCOMPARE(dialog->findChild<Tag*>(QStringLiteral("pack-signature"))->text(), QStringLiteral("Signature Verified"));
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("pack-name"))->text(), QStringLiteral("Embroidery Desk"));
        saveShot(*dialog->card(), QStringLiteral("quarn-pack-verified"));
        dialog->findChild<QPushButton*>(QStringLiteral("pack-install"))->click();
        // One pack from the demo plus this one. The list grows only after the service has
        // answered, hence the wait.
        QTRY_COMPARE_WITH_TIMEOUT(studio->state().packs().size(), std::size_t(2), kPatience);
        studio->tabs()->setCurrentIndex(4);
        QApplication::processEvents();
        saveShot(*studio, QStringLiteral("quarn-studio-packs-installed-1400"));
        // The expected number is read from the state, because an earlier test added a field and
        // the pack brings another. What is checked is that the caption kept up with the state.
        QCOMPARE(studio->tabs()->tabText(1), QStringLiteral("Custom Fields (%1)").arg(studio->state().customFields().size()));
    }

    // A required-field rule refuses the customer editor's save with the rule's own text; a discount
    // cap lowers what a quotation is saved with.
    void rulesHoldWhereRecordsAreSaved()
    {
        SalesApi& api = m_demo->api();
        // The rule asks for customFields.gst_no, which the editor below never fills in; its empty
        // condition means that nothing else has to match.
        Json rule = jsonLiteral("{'key':'gst_first','name':'GST first','trigger':'before_customer_save','condition':{},"
                                "'action':{'requireField':'customFields.gst_no','blockMessage':'Add the GST number before saving.'},"
                                "'enabled':true}");
        QVERIFY(settle(api.call(QStringLiteral("/quarn/rules"), QStringLiteral("POST"), rule)).ok());
        LeadEditorState editor(api, std::nullopt, false);
        editor.text[QStringLiteral("company")] = QStringLiteral("Quarn Rule Fabrics");
        editor.text[QStringLiteral("contact")] = QStringLiteral("Nisha Rao");
        editor.text[QStringLiteral("phone")] = QStringLiteral("98250 33344");
        editor.text[QStringLiteral("city")] = QStringLiteral("Surat");
        const auto refused = settle(editor.save(), kPatience);
        // A refusal is not a failed call: the task succeeds, its value is false and the reason is
        // in failure(). Testing ok() alone would take the refused save for a good one.
        QVERIFY(refused.ok() && !*refused.value);
        QCOMPARE(editor.failure().value_or(QString()), QStringLiteral("Add the GST number before saving."));
        // Removed again at once, since the service is shared and the rule would go on refusing
        // customers without that number.
        QVERIFY(settle(api.call(QStringLiteral("/quarn/rules/gst_first"), QStringLiteral("DELETE"))).ok());

        Json cap = jsonLiteral("{'key':'cap_ten','name':'Ten','trigger':'before_quote_save','condition':{},"
                               "'action':{'maxDiscountBps':1000},'enabled':true}");
        QVERIFY(settle(api.call(QStringLiteral("/quarn/rules"), QStringLiteral("POST"), cap)).ok());
        // Asks for 1800 where the cap allows 1000. The save must succeed and store 1000, so the
        // cap lowers the value and does not refuse the quotation.
        Json quote = jsonLiteral("{'requestId':'quarn-cap-quote','leadId':'cus-0001','validUntil':'2099-01-14','terms':'Ex-godown',"
                                 "'discountBps':1800,'lines':[{'productId':'itm-0002','quantity':4,'variant':''}]}");
        const auto saved = settle(api.call(QStringLiteral("/quotes"), QStringLiteral("POST"), quote), kPatience);
        QVERIFY2(saved.ok(), qPrintable(saved.message()));
        QCOMPARE(saved.value->value("discountBps", Json()), Json(1000));
        QVERIFY(settle(api.call(QStringLiteral("/quarn/rules/cap_ten"), QStringLiteral("DELETE"))).ok());
    }

    // A tab of many cards is built a few at a time, each card below the one before it across the
    // column's width, placed again when the page narrows; a card's controls still answer. Last:
    // the imported macros stay.
    void manyCardsStackInOrder()
    {
        Json macros = Json::array();
        // Far more macros than one batch of cards, each with its own key, so that none replaces
        // another.
        for (int i = 0; i < 120; ++i)
            macros.push_back({{"key", "MANY" + std::to_string(i)}, {"label", "Many macro " + std::to_string(i)},
                              {"scope", "Follow-up"}, {"template", "Reminder number " + std::to_string(i) + "."}});
        Json body = Json::object();
        body["macros"] = macros;
        const auto imported = settle(m_demo->api().call(QStringLiteral("/quarn/import"), QStringLiteral("POST"), body), kPatience);
        QVERIFY2(imported.ok(), qPrintable(imported.message()));
        auto studio = openStudio(1400);
        QTRY_VERIFY_WITH_TIMEOUT(loaded(*studio), kPatience);
        bool built = false;
        // Connected before the tab is chosen, so a signal sent straight away is not missed. Once
        // the macros tab (index 2) has reported, built stays true whatever other tabs report.
        connect(studio.get(), &QuarnStudio::tabBuilt, this, [&built](int tab) { built = built || tab == 2; });
        studio->tabs()->setCurrentIndex(2);
        QTRY_VERIFY_WITH_TIMEOUT(built, kPatience);
        // Checks the count, width and order of the cards, and puts the first fault found into why.
        // Each failing return uses the comma operator: it assigns the text, then yields false.
        const auto stacked = [&studio](QString& why) {
            const QList<QWidget*> cards = studio->findChildren<QWidget*>(QStringLiteral("macro-card"));
            // The 120 imported macros plus the demo's two; the pack installed earlier brought
            // none.
            if (cards.size() != 122) return (why = QStringLiteral("%1 cards").arg(cards.size())), false;
            for (qsizetype i = 0; i < cards.size(); ++i) {
                const QRect place = cards[i]->geometry();
                if (place.width() != cards[i]->parentWidget()->width() || place.height() <= 0)
                    return (why = QStringLiteral("card %1 is %2 wide").arg(i).arg(place.width())), false;
                // QRect::bottom() is the last row inside the card. A card at top 0 with height 40
                // ends at 39, so the next may start at 40 but not at 39.
                if (i > 0 && place.top() <= cards[i - 1]->geometry().bottom())
                    return (why = QStringLiteral("card %1 overlaps the one before").arg(i)), false;
            }
            return true;
        };
        QString why;
        QVERIFY2(stacked(why), qPrintable(why));
        const int wide = studio->findChildren<QWidget*>(QStringLiteral("macro-card")).first()->width();
        studio->resize(900, 900);
        // The cards are placed again some turns after the resize. Once the last one is narrower
        // than before, stacked() checks them all against the new width.
        QTRY_VERIFY_WITH_TIMEOUT(studio->findChildren<QWidget*>(QStringLiteral("macro-card")).last()->width() < wide, kPatience);
        QVERIFY2(stacked(why), qPrintable(why));
        saveShot(*studio, QStringLiteral("quarn-studio-many-macros-900"));
        const QList<QToolButton*> removes = studio->findChildren<QToolButton*>(QStringLiteral("macro-remove"));
        QVERIFY(!removes.isEmpty());
        // A control on the last of the many cards must still work after the cards were placed
        // again. Its question is cancelled, so no macro is removed.
        removes.last()->click();
        DialogFrame* question = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (question = studio->window()->findChild<DialogFrame*>(QStringLiteral("quarn-remove-question"))), kPatience);
        QVERIFY(question->findChild<QLabel*>() != nullptr);
        question->findChild<QPushButton*>(QStringLiteral("quarn-remove-cancel"))->click();
    }
};

QTEST_MAIN(TestQuarnStudioStandIn)
#include "test_quarn_studio_stand_in.moc"
