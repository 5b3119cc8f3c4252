// Pictures of every stage of the share dialog at a wide and a narrow window: the card as the user
// sees it, and the whole scrolling body.
#include "support/test_share_dialog_support.h"

#include "support/shots.h"
#include "support/still_for_shot.h"

#include <QDir>
#include <QFile>
#include <QScrollArea>
#include <QTemporaryDir>

#include <functional>

using namespace sharetest;
using Stage = std::function<void(CatalogueShareDialogState&, const QString& folder)>;
// Lets QVariant carry the function, which the test data table needs for its "stage" column. It has
// to stand at global scope, before the column is added.
Q_DECLARE_METATYPE(Stage)

namespace {

// Two recipients that belong to one customer: the second row has its own id, "c-1-secondary", but
// the customer id "c-1". Previews and errors below are stored under the row id, so the two stay
// apart.
std::vector<Json> twoRows()
{
    Json second = customerRow("c-1-secondary", "Shree Textiles", "9123456780");
    second["customerId"] = "c-1";
    second["recipientPhone"] = "secondary";
    return {customerRow("c-1", "Shree Textiles"), second};
}

// Puts the state behind the choice of customers without going through the first step. The rows
// must not be empty, since the first one becomes the active recipient.
void pastChoice(CatalogueShareDialogState& s, std::vector<Json> rows)
{
    s.choosingCustomers = false;
    // The recipients have to be assigned before their rows are written through the arrow on the
    // next line.
    s.recipients = CatalogueRecipients(rows);
    s.recipients->rows = rows;
    s.activeRecipient = rows.front();
    for (const Json& row : rows) s.choose(shareui::textAt(row, "customerId"), row);
}

// Three articles that cover the photo counts: a-1 has four photos or one, a-2 has one and a-3
// none. That makes five photos to confirm with several set, and two without.
Json reviewedPreview(bool several)
{
    std::vector<Json> items;
    items.push_back(previewItem("a-1", several ? "01 Linen shirt\nArticle code: LS-9\nSize: S, M, L, XL"
                                               : "01 Linen shirt\nArticle code: LS-9",
                                several ? 4 : 1));
    items.push_back(previewItem("a-2", "02 Cotton kurta\nArticle code: CK-12", 1));
    items.push_back(previewItem("a-3", "03 Dupatta set\nArticle code: DS-4", 0));
    Json preview = previewOf(items);
    preview["warnings"] = jsonLiteral("['Article DS-4 has no photo; it is shared as text.']");
    return preview;
}

// Fills in the picture bytes, under the bare article id and, for several photos, also under
// "article::photo". Part of the photos stays unconfirmed so that both looks are in the picture:
// one of two is confirmed in the small review, two of five in the large one.
void withPhotos(CatalogueShareDialogState& s, bool several)
{
    const QSize portrait(600, 800);
    s.photoBytes.insert(QStringLiteral("a-1"), cardPng(QColor::fromRgb(0x43, 0x74, 0x5C), portrait));
    s.photoBytes.insert(QStringLiteral("a-2"), cardPng(QColor::fromRgb(0x94, 0x65, 0x2B), portrait));
    if (several) {
        s.photoBytes.insert(QStringLiteral("a-1::primary"), cardPng(QColor::fromRgb(0x43, 0x74, 0x5C), portrait));
        s.photoBytes.insert(QStringLiteral("a-1::p2"), cardPng(QColor::fromRgb(0x28, 0x48, 0x78), portrait));
        s.photoBytes.insert(QStringLiteral("a-1::p3"), cardPng(QColor::fromRgb(0xAD, 0x54, 0x45), portrait));
        s.confirmedPhotos.insert(QStringLiteral("a-1::primary"));
    }
    s.confirmedPhotos.insert(QStringLiteral("a-2::primary"));
}

Json preparedApproval()
{
    // In this raw string \n stays a backslash and an n, and becomes a line break only when the
    // JSON is parsed. The items differ on purpose in the test data: a-1 lists three photos, a-2
    // has an empty list but a photo version, a-3 has neither.
    return jsonLiteral(R"({'id':'s-1','status':'approved','workspace':'Nabru Fabrics','customer':{'id':'c-1',
        'company':'Shree Textiles','contact':'Ravi Mehta','phone':'9876543210','secondaryPhone':'9123456780',
        'additionalPhones':['98765 43210']},'items':[
        {'id':'a-1','number':1,'caption':'01 Linen shirt\nArticle code: LS-9','photos':[{'photoId':'primary','version':'3',
            'label':''},{'photoId':'p2','version':'3','label':'Back'},{'photoId':'p3','version':'3','label':'Detail of the collar'}],
            'photoVersion':'3'},
        {'id':'a-2','number':2,'caption':'02 Cotton kurta\nArticle code: CK-12','photos':[],'photoVersion':'5'},
        {'id':'a-3','number':3,'caption':'03 Dupatta set\nArticle code: DS-4','photos':[]}]})");
}

// Puts four small pictures into the folder that the prepared stages point to. The names begin with
// the item numbers 1 to 3 of preparedApproval(), and number 1 has two cards.
void writeCards(const QString& folder)
{
    // The file object ends with each call, which closes the file, so its bytes are written out
    // before the dialog reads the folder.
    const auto write = [&folder](const char* name, const QColor& band) {
        QFile file(QDir(folder).filePath(QString::fromLatin1(name)));
        if (file.open(QIODevice::WriteOnly)) file.write(cardPng(band));
    };
    write("01-card.png", QColor::fromRgb(0x18, 0x3E, 0x32));
    write("01-2-card.png", QColor::fromRgb(0x18, 0x3E, 0x32));
    write("02-card.png", QColor::fromRgb(0x18, 0x3E, 0x32));
    write("03-card.png", QColor::fromRgb(0x18, 0x3E, 0x32));
}

}  // namespace

class ShareDialogShotsTest : public ShareDialogFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { applyTheme(*qApp); }
    // Runs after each data row, also when a failed check has left everyStage() before its own
    // closeShare(). After a full run it is therefore called with the share already closed.
    void cleanup() { closeShare(); }

    // Each row pairs a name, used in the picture's file name, with a function that edits the state
    // of a freshly opened dialog. Nothing is drawn here: everyStage() calls the function and then
    // redraws.
    void everyStage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Stage>("stage");
        // The stages capture this helper by value because they run after this function has
        // returned.
        const auto rows = [] { return std::vector<Json>{customerRow("c-1", "Shree Textiles")}; };
        // Changes nothing, since a newly opened dialog already stands at the choice of customers.
        QTest::newRow("customers") << "customers" << Stage([](CatalogueShareDialogState&, const QString&) {});
        QTest::newRow("details") << "details" << Stage([rows](CatalogueShareDialogState& s, const QString&) {
            pastChoice(s, rows());
            s.fields.insert(QStringLiteral("price"));
        });
        QTest::newRow("review-one") << "review-one" << Stage([rows](CatalogueShareDialogState& s, const QString&) {
            pastChoice(s, rows());
            s.preview = reviewedPreview(false);
            // The preview is kept twice, as the current one and under the recipient's row id. It
            // has to be set first, because this line dereferences it.
            s.previews.insert(QStringLiteral("c-1"), *s.preview);
            s.whatsappStatus = jsonLiteral("{'connection':{'id':'w-1','displayPhone':'+91 98200 11223'}}");
            withPhotos(s, false);
        });
        // Both numbers of the one customer get the same preview, each under its own row id.
        QTest::newRow("review-several") << "review-several" << Stage([](CatalogueShareDialogState& s, const QString&) {
            pastChoice(s, twoRows());
            s.preview = reviewedPreview(true);
            s.previews.insert(QStringLiteral("c-1"), *s.preview);
            s.previews.insert(QStringLiteral("c-1-secondary"), *s.preview);
            withPhotos(s, true);
        });
        // One article each delivered, on its way and failed, while the second number has an error
        // of its own, so the picture holds the different outcomes side by side.
        QTest::newRow("sending") << "sending" << Stage([](CatalogueShareDialogState& s, const QString&) {
            pastChoice(s, twoRows());
            s.apiSending = true;
            s.busy = true;
            s.delivery = jsonLiteral(R"({'id':'d-1','customer':{'id':'c-1','company':'Shree Textiles','phone':'+91 9876543210'},
                'stopped':false,'items':[{'productId':'a-1','number':1,'status':'delivered','error':null,'caption':'01 Linen shirt'},
                {'productId':'a-2','number':2,'status':'sending','error':null,'caption':'02 Cotton kurta'},
                {'productId':'a-3','number':3,'status':'failed','error':'The customer has not messaged this sender in 24 hours.',
                'caption':'03 Dupatta set'}]})");
            s.deliveries.insert(QStringLiteral("c-1"), *s.delivery);
            s.recipients->errors.insert(QStringLiteral("c-1-secondary"), QStringLiteral("This number is not on WhatsApp."));
        });
        QTest::newRow("prepared-manual") << "prepared-manual" << Stage([rows](CatalogueShareDialogState& s, const QString& folder) {
            pastChoice(s, rows());
            s.mode = ShareMode::manual;
            s.approval = preparedApproval();
            s.preparedFolder = folder;
            s.chatPhone = QStringLiteral("+91 9876543210");
        });
        // Unlike the manual row, this one sets no chat phone. It also carries an error, to show
        // the message together with a package that is already prepared.
        QTest::newRow("prepared-files") << "prepared-files" << Stage([rows](CatalogueShareDialogState& s, const QString& folder) {
            pastChoice(s, rows());
            s.mode = ShareMode::files;
            s.approval = preparedApproval();
            s.preparedFolder = folder;
            s.error = QStringLiteral("The preparation record could not be saved. Please retry.");
        });
        // No batch is left, and a-2 was attempted but is missing from the done list, so the
        // closing text has to deal with two of three articles.
        QTest::newRow("finished") << "finished" << Stage([rows](CatalogueShareDialogState& s, const QString&) {
            pastChoice(s, rows());
            s.batches.current.clear();
            s.batches.done = {QStringLiteral("a-1"), QStringLiteral("a-3")};
            s.batches.attempted = {QStringLiteral("a-1"), QStringLiteral("a-2"), QStringLiteral("a-3")};
            s.batches.statuses.insert(QStringLiteral("a-2"), QStringLiteral("failed"));
        });
        QTest::newRow("finished-files") << "finished-files" << Stage([](CatalogueShareDialogState& s, const QString&) {
            pastChoice(s, {customerRow("c-1", "Shree Textiles")});
            s.mode = ShareMode::files;
            s.batches.current.clear();
            s.batches.done = {QStringLiteral("a-1"), QStringLiteral("a-2"), QStringLiteral("a-3")};
            s.batches.attempted = s.batches.done;
            for (const QString& id : s.batches.done) s.batches.statuses.insert(id, QStringLiteral("confirmed_in_whatsapp"));
        });
        // The active customer has nothing left to confirm, but the other one has. withPhotos()
        // confirms a-1::primary and a-2::primary and the loop adds p2, p3 and p4 of a-1, which
        // makes all five photos of c-1. The preview of c-2 has a sixth, a-2::p9, which stays open.
        QTest::newRow("review-others-wait") << "review-others-wait" << Stage([](CatalogueShareDialogState& s, const QString&) {
            pastChoice(s, {customerRow("c-1", "Shree Textiles"), customerRow("c-2", "Ravi Stores", "9123456780")});
            s.preview = reviewedPreview(true);
            s.previews.insert(QStringLiteral("c-1"), *s.preview);
            Json other = reviewedPreview(true);
            // Index 1 is the second article, a-2. Only this copy gets the extra photo; the preview
            // of c-1 is left as it was.
            other["items"][1]["photos"].push_back(jsonLiteral("{'photoId':'p9','version':'3','label':'Side'}"));
            s.previews.insert(QStringLiteral("c-2"), other);
            withPhotos(s, true);
            for (const QString& key : {QStringLiteral("a-1::p2"), QStringLiteral("a-1::p3"), QStringLiteral("a-1::p4")})
                s.confirmedPhotos.insert(key);
        });
    }

    // Draws one stage at three window sizes, with a new dialog for each, so that no state carries
    // over from one size to the next. The file name holds only the width, so the widths have to
    // differ.
    void everyStage()
    {
        QFETCH(QString, name);
        QFETCH(Stage, stage);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // The cards must be on disk before the redraw, because the prepared stages show this
        // folder.
        writeCards(folder.path());
        for (const QSize window : {QSize(1400, 900), QSize(900, 760), QSize(800, 700)}) {
            openWindow(window);
            openShare();
            // The state is edited directly, so the change appears only with the redraw that
            // follows.
            stage(state(), folder.path());
            redraw();
            QTRY_VERIFY(stillForShot(*m_dialog));
            // Photos still loading would leave gaps in the picture. The posted events are
            // delivered afterwards, so that layout work queued by the last photo is done before
            // the card is grabbed.
            QTRY_COMPARE(m_dialog->images().pending(), 0);
            QCoreApplication::sendPostedEvents();
            // The row "review-one" at 900 wide gives "share-dialog-review-one-900", and its
            // scrolled content gets "-body" added.
            const QString shot = QStringLiteral("share-dialog-%1-%2").arg(name).arg(window.width());
            saveShot(*card(), shot);
            // Saved only when the stage has a scroll area. Its inner widget is grabbed at full
            // height, including what the window cuts off.
            if (QScrollArea* area = m_dialog->stageArea()) saveShot(*area->widget(), shot + QStringLiteral("-body"));
            closeShare();
        }
    }
};

QTEST_MAIN(ShareDialogShotsTest)
#include "test_share_dialog_shots.moc"
