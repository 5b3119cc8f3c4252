// The photo grid builds only what it must: cards of articles that left show the new ones, a page of
// new cards is built over several frames in page order, and a new page while it builds ends with
// exactly that page's cards. Real cards over a catalogue state talking to a scripted service.
#include "api/sales_api.h"
#include "catalogue/article_card.h"
#include "catalogue/catalogue_browser_state.h"
#include "catalogue/catalogue_grid.h"
#include "kit/kit_clamped_text.h"
#include "kit/theme.h"
#include "support/data_root.h"
#include "support/dialog_fixture.h"
#include "support/event_turns.h"
#include "support/scripted_routes.h"
#include "support/test_kit_support.h"

#include <QPointer>
#include <QtTest>

namespace {

constexpr int kWidth = 1200;

Json article(int n)
{
    Json record = jsonLiteral(
        "{'category':'Kurtis','audience':'women','sizes':['S','M','L'],'pricePaise':125050,'taxBps':500,"
        "'stock':{'status':'available','available':42,'unit':'pcs'},'photos':[]}");
    record["id"] = QStringLiteral("itm-%1").arg(n, 4, 10, QLatin1Char('0')).toStdString();
    record["name"] = QStringLiteral("Rayon Kurti %1").arg(n).toStdString();
    record["sku"] = QStringLiteral("KUR-%1").arg(n).toStdString();
    return record;
}

std::vector<Json> page(int from, int count)
{
    std::vector<Json> records;
    for (int n = from; n < from + count; ++n) records.push_back(article(n));
    return records;
}

QString nameOn(const ArticleCard* card)
{
    return card->findChild<ClampedText*>(QStringLiteral("articleName"))->text();
}

}  // namespace

class TestPaintCachesGrid : public DialogFixture
{
    Q_OBJECT

private:
    TemporaryDataRoot m_home;
    Json m_map = Json::object();
    std::unique_ptr<CatalogueBrowserState> m_state;
    CataloguePhotoGrid* m_grid = nullptr;

    // Every card of the page placed, in page order, each showing its own article.
    void checkShows(const std::vector<Json>& records)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!m_grid->building(), kPatienceMs);
        QCOMPARE(m_grid->cardCount(), int(records.size()));
        QPoint last(-1, -1);
        for (const Json& record : records) {
            const ArticleCard* card = m_grid->card(QString::fromStdString(record["id"].get<std::string>()));
            QVERIFY(card);
            QVERIFY(card->isVisibleTo(m_grid));
            QCOMPARE(nameOn(card), QString::fromStdString(record["name"].get<std::string>()));
            const QPoint at = card->pos();
            QVERIFY(at.y() > last.y() || (at.y() == last.y() && at.x() > last.x()));
            last = at;
        }
        QVERIFY(std::size_t(m_grid->findChildren<ArticleCard*>().size()) >= records.size());
    }

private slots:
    void initTestCase()
    {
        applyKitTheme();
        SalesApi::scaleTimeLimitsForTests(0.05);
    }

    void init()
    {
        openDialogWindow({1500, 900});
        (*m_routes)[QStringLiteral("/catalogue/items")] = ScriptedAnswer::json(200, R"({"items":[],"total":0})");
        m_map = Json::object();
        m_state = std::make_unique<CatalogueBrowserState>(*m_api, m_map, true);
        m_grid = new CataloguePhotoGrid(*m_state, m_window.get());
        m_grid->resize(kWidth, 800);
        m_grid->show();
    }

    void cleanup()
    {
        m_window.reset();
        if (m_state) m_state->close();
        m_state.reset();
        closeDialogWindow();
    }

    void aLargePageIsBuiltOverSeveralFrames()
    {
        const std::vector<Json> records = page(1, 60);
        m_grid->setItems(records);
        // The first cards at once, the rest after; never more than the page.
        QVERIFY(m_grid->cardCount() >= 1);
        QVERIFY(m_grid->cardCount() <= 60);
        QCOMPARE(m_grid->building(), m_grid->cardCount() < 60);
        checkShows(records);
        QCOMPARE(m_grid->findChildren<ArticleCard*>().size(), 60);
        // The grid is as tall as its rows of cards.
        const QRect lastCard = m_grid->card(QStringLiteral("itm-0060"))->geometry();
        QCOMPARE(m_grid->heightForWidth(kWidth) >= lastCard.bottom(), true);
    }

    void cardsOfArticlesThatLeftShowTheNewOnes()
    {
        m_grid->setItems(page(1, 8));
        checkShows(page(1, 8));
        QList<QPointer<ArticleCard>> before;
        for (ArticleCard* card : m_grid->findChildren<ArticleCard*>()) before << card;

        // A search gives other articles: the same cards show them, none built, none gone.
        const std::vector<Json> other = page(101, 8);
        m_grid->setItems(other);
        QVERIFY(!m_grid->building());
        checkShows(other);
        for (const QPointer<ArticleCard>& card : before) {
            QVERIFY(card);
            QVERIFY(m_grid->card(card->articleId()) == card);
        }

        // Part of the page stays: those cards keep their article, the others take the new ones.
        std::vector<Json> mixed = page(105, 4);
        for (const Json& record : page(201, 4)) mixed.push_back(record);
        ArticleCard* kept = m_grid->card(QStringLiteral("itm-0105"));
        m_grid->setItems(mixed);
        checkShows(mixed);
        QCOMPARE(m_grid->card(QStringLiteral("itm-0105")), kept);

        // A shorter page lets the cards left over go.
        m_grid->setItems(page(105, 2));
        checkShows(page(105, 2));
        QTRY_COMPARE_WITH_TIMEOUT(m_grid->findChildren<ArticleCard*>().size(), 2, kPatienceMs);
    }

    void aNewPageWhileBuildingEndsWithThatPage()
    {
        m_grid->setItems(page(1, 60));
        // Before the rest is built: part of the old page again, in another order, and new ones.
        std::vector<Json> next = page(301, 20);
        next.push_back(article(59));
        next.push_back(article(2));
        m_grid->setItems(next);
        checkShows(next);
        QTRY_COMPARE_WITH_TIMEOUT(m_grid->findChildren<ArticleCard*>().size(), next.size(), kPatienceMs);
        // And back to nothing.
        m_grid->setItems({});
        QCOMPARE(m_grid->cardCount(), 0);
        QVERIFY(!m_grid->building());
        QTRY_COMPARE_WITH_TIMEOUT(m_grid->findChildren<ArticleCard*>().size(), 0, kPatienceMs);
    }
};

QTEST_MAIN(TestPaintCachesGrid)
#include "test_paint_caches_grid.moc"
