// The application's hand-over of prepared cards as the running program wires it: the sharing
// side's own calls, over the host's messenger, into the real catalogue-share channel, to the
// clipboard and to the share sheet; and what the user reads when the host refuses.
#include "api/native_channel.h"
#include "catalogue_share_channel.h"
#include "clipboard_file_list.h"
#include "host_messenger.h"
#include "share_sheet.h"
#include "sharing/cards/card_handoff.h"
#include "support/await_task.h"
#include "test_host_share_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMimeData>
#include <QtTest>

namespace {

constexpr auto kShareUnavailable =
    "Your desktop could not prepare sharing. Use Copy all cards, open the customer chat and paste, or open the sharing folder.";

// The card files of a batch, as the sharing side numbers them.
Json article(int number, int photos)
{
    Json entry = {{"number", number}, {"photos", Json::array()}};
    for (int i = 0; i < photos; ++i) entry["photos"].push_back({{"photoId", "p" + std::to_string(i)}});
    return entry;
}

}  // namespace

class TestHostShareRoad : public QObject
{
    Q_OBJECT

private:
    HostMessenger m_messenger;
    QMainWindow m_window;
    RecordingSheet m_sheet;
    std::unique_ptr<host::CatalogueShareChannel> m_channel;
    CardFolder m_cards;

    QStringList batch()
    {
        m_cards.make({QStringLiteral("01-card.png"), QStringLiteral("02-card.png")});
        for (int p = 2; p <= 10; ++p) m_cards.make(QStringLiteral("01-%1-card.png").arg(p));
        const auto files = settle(catalogueCardFiles(m_cards.path(), {article(1, 10), article(2, 1)}));
        return files.ok() ? *files.value : QStringList{};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_cards.isValid());
        m_channel = std::make_unique<host::CatalogueShareChannel>(m_messenger, &m_window, m_sheet);
        bindHostMessenger(m_messenger.bridge());
    }

    void cleanupTestCase()
    {
        bindHostMessenger(nullptr);
        m_channel.reset();
    }

    void copyPutsTheBatchOnTheClipboardInCardOrder()
    {
        const QStringList paths = batch();
        QCOMPARE(paths.size(), 11);
        const auto copied = settle(handoffCatalogueCards(paths, true));
        QVERIFY2(copied.ok(), qPrintable(copied.message()));
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data);
        QCOMPARE(host::readUriList(data->data(QStringLiteral("text/uri-list"))), paths);
        QCOMPARE(host::readCopiedFiles(data->data(QStringLiteral("x-special/gnome-copied-files"))), paths);
        // Photo 10 comes after photo 2, as the host's order rule wants.
        QCOMPARE(QFileInfo(paths[2]).fileName(), QStringLiteral("01-3-card.png"));
        QCOMPARE(QFileInfo(paths[9]).fileName(), QStringLiteral("01-10-card.png"));
    }

    void shareHandsTheBatchToTheSheet()
    {
        const QStringList paths = batch();
        m_sheet.shown.clear();
        const auto shared = settle(handoffCatalogueCards(paths, false));
        QVERIFY2(shared.ok(), qPrintable(shared.message()));
        QCOMPARE(m_sheet.shown, QList<QStringList>{paths});
    }

    void aRefusedBatchShowsTheHostsMessageAndChangesNothing()
    {
        const QStringList paths = batch();
        QVERIFY(settle(handoffCatalogueCards(paths, true)).ok());
        const QByteArray before = QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/uri-list"));
        m_sheet.shown.clear();
        // A card deleted after the list was made: the host's check refuses the whole list.
        QVERIFY(QFile::remove(paths[4]));
        for (const bool copy : {true, false}) {
            const auto refused = settle(handoffCatalogueCards(paths, copy));
            QVERIFY(refused.done && !refused.value);
            QCOMPARE(refused.message(), QString(kShareUnavailable));
        }
        QCOMPARE(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/uri-list")), before);
        QVERIFY(m_sheet.shown.isEmpty());
    }
};

QTEST_MAIN(TestHostShareRoad)
#include "test_host_share_to_desktop.moc"
