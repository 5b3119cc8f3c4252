// The call review's entry on the Customers page: shown to holders of the call review right only,
// not on Follow-ups, and opening the inbox through the section hook; a picture at two widths.
#include "customers/customer_directory_view.h"
#include "customers/customers_sections.h"
#include "kit/kit_section_dialogs.h"
#include "support/event_turns.h"
#include "support/still_for_shot.h"
#include "support/test_overview_fixture.h"

#include <QPushButton>
#include <QtTest>

using namespace fixture;

// Opens a registered section's page over a Scripted service and looks for the call review button
// in it. open() builds the page through the section's own factory, so the test takes the same way
// in as the application. The rights and the directory answer are scripted before that. Clicking
// the button must run the shared sectionDialogs() hook, which the test replaces with a counter.
class TestCallReviewEntry : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> open(Scripted& ws, SectionId id, int width = 1400)
    {
        const Section* section = findSection(id);
        // A section that is not registered or has no page gives null. The page is made without a
        // parent, so the unique_ptr owns it.
        if (!section || !section->page) return nullptr;
        std::unique_ptr<QWidget> page(section->page(ws.context(id), nullptr));
        page->resize(width, 900);
        page->show();
        return page;
    }

    // Counts the calls of the replaced hook; it is set back to zero before each click.
    int m_opened = 0;

private slots:
    void initTestCase()
    {
        prepareWidgets();
    }

    void shownToHolders_data()
    {
        QTest::addColumn<bool>("holds");
        QTest::addColumn<int>("section");
        QTest::newRow("holder, customers") << true << sectionNumber(kCustomersSection);
        QTest::newRow("not a holder") << false << sectionNumber(kCustomersSection);
        // Holding the right is not enough: the same right on the follow-ups page shows no button.
        QTest::newRow("holder, follow-ups") << true << sectionNumber(kFollowUpsSection);
    }

    void shownToHolders()
    {
        QFETCH(bool, holds);
        QFETCH(int, section);
        // Declared before the page, so it is destroyed after it and the page does not lose its
        // service while it still stands.
        Scripted ws;
        ws.answerJson(QStringLiteral("/customer-directory"), Json{{"items", Json::array()}, {"total", 0}});
        ws.grant({{"crm.view", true}, {"ai.call_review", holds}});
        auto page = open(ws, static_cast<SectionId>(section));
        QVERIFY(page);
        auto* button = page->findChild<QPushButton*>(QStringLiteral("customers-call-review"));
        const bool expected = holds && section == sectionNumber(kCustomersSection);
        QCOMPARE(button != nullptr, expected);
        // Rows that expect no button are done here, after the comparison has confirmed it.
        if (!button) return;
        QCOMPARE(button->text(), QStringLiteral("Call Review"));
        // The sections' registration filled the hook with the inbox; this stands in for it.
        m_opened = 0;
        sectionDialogs().callReview = [this](QWidget*, SalesApi&) -> QCoro::Task<void> {
            ++m_opened;
            co_return;
        };
        button->click();
        // The hook is a coroutine started from the click, so its count is waited for.
        QTRY_COMPARE_WITH_TIMEOUT(m_opened, 1, kPatienceMs);
    }

    void picture()
    {
        // Each width gets a service and a page of its own, so nothing carries over from one
        // picture to the next.
        for (int width : {1400, 900}) {
            Scripted ws;
            ws.answerJson(QStringLiteral("/customer-directory"),
                          Json{{"items", Json::array({{{"id", "c1"}, {"company", "Jain Silk House"}, {"city", "Surat"}, {"stage", "Qualified"}}})},
                               {"total", 1}});
            ws.grant({{"crm.view", true}, {"ai.call_review", true}});
            auto page = open(ws, kCustomersSection, width);
            auto* view = page->findChild<CustomerDirectoryView*>();
            // Loading must end before the page is checked for stillness; a page that is merely
            // waiting for its rows could look still too.
            QTRY_VERIFY_WITH_TIMEOUT(!view->state().loading(), kPatienceMs);
            QTRY_VERIFY_WITH_TIMEOUT(stillForShot(*page), kPatienceMs);
            saveShot(page->grab().toImage(), QStringLiteral("customers-call-review-entry-%1").arg(width));
        }
    }
};

QTEST_MAIN(TestCallReviewEntry)
#include "test_call_review_entry.moc"
