// The recipient chips: one per entry with its number and, with items, its progress; the active
// chip drawn selected, the open and remove callbacks only where given; and a picture.
#include "api/record_reader.h"
#include "kit/kit_buttons.h"
#include "kit/motion.h"
#include "sharing/recipients/recipient_picker.h"
#include "sharing/share_dialog/share_progress.h"
#include "support/event_turns.h"
#include "support/json_text.h"
#include "support/test_kit_support.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

// Each widget test builds a row of chips in one shared window, finds its parts by object name and
// checks what the callbacks received.
class TestRecipientChips : public QObject
{
    Q_OBJECT

private:
    // Parent of every row. A row left behind by a test that stopped early is freed with the
    // window.
    std::unique_ptr<QWidget> m_window;

    // Two entries share a company and differ in id and number, so chips must be told apart by id.
    // The third has a numeric id and no recipientPhone.
    static std::vector<Json> entries()
    {
        return {jsonLiteral("{'id':'c1','company':'Sharma Textiles','recipientPhone':'secondary'}"),
                jsonLiteral("{'id':'c1-secondary','company':'Sharma Textiles','recipientPhone':'both'}"),
                jsonLiteral("{'id':42,'company':'Mehta Sarees'}")};
    }

    static QList<QWidget*> chipsIn(QWidget* row)
    {
        // The parts inside a chip share its name prefix and findChildren searches all levels, so
        // parts are sorted out by their suffixes. An id containing one of these suffixes would be
        // missed too.
        QList<QWidget*> chips;
        for (QWidget* widget : row->findChildren<QWidget*>())
            if (widget->objectName().startsWith(QLatin1String("recipient-chip-")) && !widget->objectName().contains("-label")
                && !widget->objectName().contains("-remove") && !widget->objectName().contains("-person")
                && !widget->objectName().contains("-done"))
                chips << widget;
        return chips;
    }

private slots:
    void initTestCase()
    {
        // Theme and reduced motion are set before any widget is built, so every chip is created
        // under the same settings.
        applyKitTheme();
        MotionSettings::instance().setReducedMotion(true);
        m_window = std::make_unique<QWidget>();
        m_window->resize(900, 200);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanupTestCase() { m_window.reset(); }

    void chipTextNamesTheNumberAndTheProgress_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("successful");
        QTest::addColumn<int>("items");
        QTest::addColumn<QString>("text");
        // An entry without recipientPhone reads as primary. With 0 items the progress is left out
        // altogether, not shown as 0/0.
        QTest::newRow("no number kept") << "{'company':'Mehta Sarees'}" << 0 << 0 << "Mehta Sarees · primary";
        QTest::newRow("secondary") << "{'company':'Mehta Sarees','recipientPhone':'secondary'}" << 0 << 0
                                   << "Mehta Sarees · secondary";
        // One item is enough for the progress to appear, even with nothing sent yet: 0/1.
        QTest::newRow("one item") << "{'company':'Mehta Sarees','recipientPhone':'both'}" << 0 << 1
                                  << "Mehta Sarees · both · 0/1";
        QTest::newRow("progress") << "{'company':'Jain Hosiery'}" << 3 << 12 << "Jain Hosiery · primary · 3/12";
    }

    void chipTextNamesTheNumberAndTheProgress()
    {
        QFETCH(QString, entry);
        QFETCH(int, successful);
        QFETCH(int, items);
        QFETCH(QString, text);
        QCOMPARE(catalogueRecipientChipText(jsonLiteral(entry.toUtf8().constData()), successful, items), text);
    }

    void chipsOpenAndRemoveThroughTheirCallbacks()
    {
        QStringList removed;
        QStringList opened;
        CatalogueRecipients recipients(entries());
        // The open callback gets the whole entry, the remove callback only the id as text. Both
        // write to local lists, so the row is deleted before this function ends.
        QWidget* row = catalogueRecipientChips(entries(), QStringLiteral("c1-secondary"),
                                               [&opened](const Json& entry) { opened << idOf(entry); },
                                               [&removed](const QString& id) { removed << id; }, &recipients, 4,
                                               m_window.get());
        row->resize(860, row->height());
        row->show();
        // Qt lays widgets out through posted events, so these are delivered before sizes are read
        // and a click position is worked out.
        deliverPosted();
        QCOMPARE(row->height(), 58);
        const QList<QWidget*> chips = chipsIn(row);
        QCOMPARE(chips.size(), 3);
        auto* active = row->findChild<QWidget*>(QStringLiteral("recipient-chip-c1-secondary"));
        QVERIFY(active);
        // Four items were passed and no success is recorded for this recipient, hence 0/4.
        QCOMPARE(active->toolTip(), QStringLiteral("Sharma Textiles · both · 0/4"));
        QVERIFY(active->findChild<QLabel*>(QStringLiteral("recipient-chip-person")));
        QVERIFY(active->property("selected").toBool());
        QVERIFY(!row->findChild<QWidget*>(QStringLiteral("recipient-chip-c1"))->property("selected").toBool());
        // The click lands near the left edge at half height. It must open the chip and not remove
        // it: the list of removed ids later holds nothing but 42.
        QTest::mouseClick(active, Qt::LeftButton, {}, QPoint(Space::s, active->height() / 2));
        QCOMPARE(opened, QStringList{"c1-secondary"});
        // The JSON number 42 becomes text, both in the object name and in the id handed to the
        // remove callback.
        auto* numbered = row->findChild<QWidget*>(QStringLiteral("recipient-chip-42"));
        QVERIFY(numbered);
        numbered->findChild<QToolButton*>(QStringLiteral("recipient-chip-remove"))->click();
        QCOMPARE(removed, QStringList{"42"});
        saveShot(*row, QStringLiteral("recipient_chips"));
        delete row;
    }

    void chipsWithoutCallbacksOfferNoRemoveMark()
    {
        // No active id, no callbacks, no recipients and no items: the barest row that can be asked
        // for.
        QWidget* row = catalogueRecipientChips(entries(), std::nullopt, {}, {}, nullptr, 0, m_window.get());
        row->show();
        deliverPosted();
        QVERIFY(row->findChildren<QToolButton*>(QStringLiteral("recipient-chip-remove")).isEmpty());
        auto* chip = row->findChild<QWidget*>(QStringLiteral("recipient-chip-c1"));
        QVERIFY(chip);
        // With 0 items the tooltip ends after the number. The plain arrow cursor below shows that
        // a chip without an open callback does not present itself as clickable.
        QCOMPARE(chip->toolTip(), QStringLiteral("Sharma Textiles · secondary"));
        QCOMPARE(chip->cursor().shape(), Qt::ArrowCursor);
        delete row;
    }
};

QTEST_MAIN(TestRecipientChips)
#include "test_recipient_chips.moc"
