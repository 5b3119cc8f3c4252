// Figures of the Overview and Sales insights from a snapshot: summary values with their
// fallbacks, due and overdue against `today`, the stage blocks, the approvals line, the
// priorities rows, the pipeline columns, the win rate, lost deals and recent conversations.
#include "api/sales_api.h"
#include "api/snapshot_reader.h"
#include "api/values.h"
#include "customers/overview_model.h"
#include "customers/pipeline_model.h"
#include "api/workspace_state.h"
#include "support/test_overview_fixture.h"

#include <QtTest>

namespace {

using fixture::j;

// Builds one customer record. Leaving `followUp` out, or passing `{}`, omits the key altogether,
// while passing "" stores an empty date; the due tests rely on that difference. Score and value
// default to 0, so a test names them only where order or sums matter.
Json lead(const char* id, const char* stage, std::optional<const char*> followUp = std::nullopt, double score = 0,
          qint64 value = 0)
{
    Json record = {{"id", id}, {"company", std::string("Firm ") + id}, {"stage", stage}, {"valuePaise", value},
                   {"priority", {{"score", score}, {"reason", std::string("reason ") + id}}}};
    if (followUp) record["followUp"] = *followUp;
    return record;
}

// Wraps the leads in a minimal snapshot whose `today` is fixed at 2026-03-10, so the follow-up
// dates in the tests are read against that day and not the clock.
Json snapshotWith(Json leads, Json extra = Json::object())
{
    Json data = {{"user", {{"id", "u1"}, {"name", "Asha"}, {"role", "owner"}, {"workspace", "Mehta Textiles"}}},
                 {"today", "2026-03-10"},
                 {"leads", std::move(leads)}};
    // Runs last, so a key in `extra` replaces the same top-level key set above. The value is
    // swapped whole, not merged: passing a `user` would drop the default name and role.
    for (auto& [key, value] : extra.items()) data[key] = value;
    return data;
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot named with the suffix `_data` supplies the
// rows for its namesake, which then runs once per row. Rename such a pair together, or the rows
// are no longer found.
class TestOverviewModel : public QObject
{
    Q_OBJECT

    SalesApi m_api{QStringLiteral("http://127.0.0.1:9")};

    // Gives a test its own state built from one snapshot. The shared `m_api` is a member, so it
    // outlives the states that the tests hold as locals.
    std::unique_ptr<WorkspaceState> state(Json data)
    {
        return std::make_unique<WorkspaceState>(m_api, std::move(data), WorkspaceState::Hooks{});
    }

private slots:
    void summaryNumbers_data()
    {
        // The column holds JSON source, so a row can tell the number 250000 from the quoted string
        // "250000"; both must read as the same figure.
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("present");
        QTest::addColumn<double>("number");
        QTest::newRow("integer") << "250000" << true << 250000.0;
        QTest::newRow("text") << "\"250000\"" << true << 250000.0;
        QTest::newRow("padded text") << "\" 12.5 \"" << true << 12.5;
        QTest::newRow("words") << "\"lots\"" << false << 0.0;
        // Empty text must come back as absent, not as zero: callers fall back to the leads only
        // when there is no number.
        QTest::newRow("empty text") << "\"\"" << false << 0.0;
        QTest::newRow("null") << "null" << false << 0.0;
        QTest::newRow("object") << "{}" << false << 0.0;
    }

    void summaryNumbers()
    {
        QFETCH(QString, json);
        QFETCH(bool, present);
        QFETCH(double, number);
        const auto parsed = summaryNumber(Json::parse(json.toStdString()));
        QCOMPARE(parsed.has_value(), present);
        // For rows without a number the 0.0 is just a filler, and dereferencing the empty optional
        // would be undefined, hence the guard.
        if (present) QCOMPARE(*parsed, number);
    }

    void tilesPreferTheSummary()
    {
        // The summary and the leads disagree on purpose: 250000 against 1000000 for the open
        // value, 9 against 1 open, 3 against 1 won. A tile that read the wrong source would show a
        // different figure.
        const auto s = state(snapshotWith(
            Json::array({lead("a", "Qualified", "2026-03-10", 1, 1000000), lead("b", "Won", {}, 0, 50000000)}),
            j("{'customerSummary':{'value':'250000','open':'9','due':5,'won':3,'wonvalue':12000000},"
              "'quotes':[{'id':'q1'}]}")));
        const auto tiles = statTiles(s->data());
        QCOMPARE(tiles[0].label, QStringLiteral("Open pipeline"));
        QCOMPARE(tiles[0].figure, money(qint64(250000), {.compact = true}));
        QCOMPARE(tiles[0].caption, QStringLiteral("9 active opportunities"));
        // The figure is the summary's, the caption counts the snapshot's overdue customers.
        QCOMPARE(tiles[1].figure, QStringLiteral("05"));
        QCOMPARE(tiles[1].caption, QStringLiteral("0 overdue · ready for your attention"));
        // The third tile counts the entries of the `quotes` array, here one, and pads the count to
        // two digits.
        QCOMPARE(tiles[2].figure, QStringLiteral("01"));
        QCOMPARE(tiles[3].figure, money(qint64(12000000), {.compact = true}));
        QCOMPARE(tiles[3].caption, QStringLiteral("3 won opportunities"));
    }

    void tilesFallBackToLeads()
    {
        // An unreadable summary value counts as missing, so the open pipeline is summed from the
        // leads: 1000000 + 2000000 = 3000000, with the Won lead's 50000000 left out. The Lost lead
        // has a follow-up long past, yet it must not raise the due count to 3 or the overdue count
        // to 2.
        const auto s = state(snapshotWith(Json::array({lead("a", "Qualified", "2026-03-09", 1, 1000000),
                                                       lead("b", "Negotiation", "2026-03-10", 2, 2000000),
                                                       lead("c", "Won", {}, 0, 50000000), lead("d", "Lost", "2026-01-01")}),
                                          j("{'customerSummary':{'value':'not a number'}}")));
        const auto tiles = statTiles(s->data());
        QCOMPARE(tiles[0].figure, money(qint64(3000000), {.compact = true}));
        QCOMPARE(tiles[0].caption, QStringLiteral("2 active opportunities"));
        QCOMPARE(tiles[1].figure, QStringLiteral("02"));
        QCOMPARE(tiles[1].caption, QStringLiteral("1 overdue · ready for your attention"));
        // This snapshot has no `quotes` key at all, which must read as zero drafts.
        QCOMPARE(tiles[2].figure, QStringLiteral("00"));
        QCOMPARE(tiles[3].figure, money(qint64(50000000), {.compact = true}));
        QCOMPARE(tiles[3].caption, QStringLiteral("1 won opportunity"));
    }

    void quotationDraftsArePadded_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("figure");
        QTest::newRow("none") << 0 << "00";
        QTest::newRow("seven") << 7 << "07";
        // Two digits is a minimum width, not a limit: 7 gains a zero, 123 stays whole.
        QTest::newRow("many") << 123 << "123";
    }

    void quotationDraftsArePadded()
    {
        QFETCH(int, count);
        QFETCH(QString, figure);
        Json quotes = Json::array();
        for (int i = 0; i < count; ++i) quotes.push_back({{"id", i}});
        const auto s = state(snapshotWith(Json::array(), {{"quotes", quotes}}));
        QCOMPARE(statTiles(s->data())[2].figure, figure);
    }

    void columnRules()
    {
        // Both sides of each width limit are checked. Four columns start at 850 itself and two at
        // 480 itself, whereas six stage columns need more than 800, so 800 still gives two.
        QCOMPARE(statColumns(850), 4);
        QCOMPARE(statColumns(849), 2);
        QCOMPARE(statColumns(480), 2);
        QCOMPARE(statColumns(479), 1);
        QCOMPARE(stageColumns(801), 6);
        QCOMPARE(stageColumns(800), 2);
    }

    void stageBlocksUseSummaryThenLeads()
    {
        // The fallback works per stage and per field, not for the summary as a whole. New enquiry
        // is read from the summary, Qualified has no entry there and is summed from its leads (700
        // + 300 = 1000), and Won has an entry whose texts aren't numbers.
        const auto s = state(snapshotWith(
            Json::array({lead("a", "Qualified", {}, 0, 700), lead("b", "Qualified", {}, 0, 300), lead("c", "Won")}),
            j("{'customerSummary':{'total':10,'stages':{'New enquiry':{'count':4,'value':' 120000 '},"
              "'Won':{'count':'x','value':'y'},'Lost':{'count':25}}}}")));
        const auto blocks = stageBlocks(s->data());
        QCOMPARE(int(blocks.size()), 6);
        QCOMPARE(blocks[0].stage, QStringLiteral("New enquiry"));
        QCOMPARE(blocks[0].value, money(qint64(120000), {.compact = true}));
        QCOMPARE(blocks[0].caption, QStringLiteral("4 opportunities"));
        // The bar is the stage's count over the summary's total: 4 / 10 = 0.4.
        QCOMPARE(blocks[0].fill, 0.4);
        QCOMPARE(blocks[1].value, money(qint64(1000), {.compact = true}));
        QCOMPARE(blocks[1].caption, QStringLiteral("2 opportunities"));
        // Unreadable summary entries fall back to the leads.
        QCOMPARE(blocks[4].caption, QStringLiteral("1 opportunity"));
        // A count above the total fills the bar and no further.
        QCOMPARE(blocks[5].fill, 1.0);
    }

    void zeroTotalDrawsEmptyBars()
    {
        const auto s = state(snapshotWith(Json::array({lead("a", "Won")}), j("{'customerSummary':{'total':0}}")));
        // The Won lead gives one stage a count of 1 with a total of 0, so a plain division would
        // yield infinity there. The bar has to stay at 0.0 for that stage as well as for the empty
        // ones.
        for (const auto& block : stageBlocks(s->data())) QCOMPARE(block.fill, 0.0);
    }

    void approvalsNotice_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("line");
        QTest::newRow("one") << "owner" << "1" << "1 staff order waiting for your confirmation";
        QTest::newRow("three") << "owner" << "3" << "3 staff orders waiting for your confirmation";
        // A fractional count is cut, not rounded: 2.7 is announced as 2.
        QTest::newRow("fraction") << "owner" << "2.7" << "2 staff orders waiting for your confirmation";
        QTest::newRow("zero") << "owner" << "0" << "";
        QTest::newRow("missing") << "owner" << "null" << "";
        // The same count of 3 yields a line for the owner but none for the sales role.
        QTest::newRow("teammate") << "sales" << "3" << "";
    }

    void approvalsNotice()
    {
        QFETCH(QString, role);
        QFETCH(QString, count);
        QFETCH(QString, line);
        Json data = snapshotWith(Json::array());
        data["user"]["role"] = role.toStdString();
        // The row text "null" is a marker: the key is then left out of the snapshot, so the row
        // covers a missing count and not a JSON null.
        if (count != QLatin1String("null")) data["pendingOrderApprovals"] = Json::parse(count.toStdString());
        const auto s = state(data);
        const auto notice = pendingApprovalsNotice(s->data(), approver(*s));
        // No notice is an empty optional, which `value_or` turns into the empty string that the
        // rows expect.
        QCOMPARE(notice.value_or(QString()), line);
    }

    void dueAndOverdueAgainstToday()
    {
        // A lead is due when it is open and its follow-up date is today or earlier. The four leads
        // that must be left out have higher scores than the two that stay, so any that slipped
        // through would come first in the result.
        const auto s = state(snapshotWith(Json::array({lead("today", "Qualified", "2026-03-10", 1),
                                                       lead("yesterday", "Qualified", "2026-03-09", 2),
                                                       lead("tomorrow", "Qualified", "2026-03-11", 3),
                                                       lead("won", "Won", "2026-03-01", 4), lead("lost", "Lost", "2026-03-01", 5),
                                                       // Unscheduled, as the service writes it: not due.
                                                       lead("unscheduled", "Qualified", "", 6)})));
        QStringList ids;
        for (const Json& entry : priorities(s->data())) ids << qs(entry["id"].get<std::string>());
        // Ordered by score, highest first: yesterday has 2, today has 1.
        QCOMPARE(ids, QStringList({"yesterday", "today"}));
        const QString day = snapshotToday(s->data());
        // `due()` uses the same order, so index 1 is the lead dated today. Overdue means strictly
        // before `day`: being due today isn't enough.
        QVERIFY(!leadRowText(s->due()[1], day).overdue);
        QVERIFY(leadRowText(s->due()[0], day).overdue);
    }

    void prioritiesShowTheFourMostUrgent()
    {
        Json leads = Json::array();
        // Each id equals its score and the dates are all the same, so score alone decides the
        // order. Leads come in ascending, so the expected result also shows that the sort happens
        // before the cut to four.
        for (int i = 0; i < 6; ++i) leads.push_back(lead(std::to_string(i).c_str(), "Qualified", "2026-03-01", i));
        const auto s = state(snapshotWith(leads));
        QStringList ids;
        for (const Json& entry : priorities(s->data())) ids << qs(entry["id"].get<std::string>());
        QCOMPARE(ids, QStringList({"5", "4", "3", "2"}));
    }

    void dueLeadsCopyOnlyTheirLimit_data()
    {
        QTest::addColumn<std::size_t>("limit");
        QTest::addColumn<QStringList>("ids");
        // Scores 2, 5, 5, 1 and one not due: the equal scores keep the snapshot's order.
        QTest::newRow("all") << std::size_t(SIZE_MAX) << QStringList({"b", "c", "a", "d"});
        QTest::newRow("two") << std::size_t(2) << QStringList({"b", "c"});
        // A limit of 9 with four due leads returns the four, without padding or error.
        QTest::newRow("more than due") << std::size_t(9) << QStringList({"b", "c", "a", "d"});
        QTest::newRow("none") << std::size_t(0) << QStringList();
    }

    void dueLeadsCopyOnlyTheirLimit()
    {
        QFETCH(std::size_t, limit);
        QFETCH(QStringList, ids);
        // `later` has the highest score, 9, but is dated the day after today and so drops out. `b`
        // and `c` tie at 5, and `b` wins only because it stands first in the array.
        const Json data = snapshotWith(Json::array({lead("a", "Qualified", "2026-03-01", 2), lead("b", "Qualified", "2026-03-02", 5),
                                                    lead("c", "Qualified", "2026-03-10", 5), lead("later", "Qualified", "2026-03-11", 9),
                                                    lead("d", "Qualified", "2026-03-03", 1)}));
        QStringList copied;
        for (const Json& entry : dueLeads(data, limit)) copied << qs(entry["id"].get<std::string>());
        QCOMPARE(copied, ids);
        QStringList inPlace;
        // This variant hands out pointers instead of copies, so `data` must stay alive and
        // unchanged while they are used.
        for (const Json* entry : dueLeadsInPlace(data)) inPlace << qs((*entry)["id"].get<std::string>());
        // Without a limit of its own, the pointer variant must begin with the same ids as the
        // limited copy. Capping at 4, the number of due leads, also keeps SIZE_MAX from being cast
        // to int.
        QCOMPARE(inPlace.mid(0, int(std::min<std::size_t>(limit, 4))), ids);
        QCOMPARE(inPlace.size(), 4);
    }

    void leadRowTexts_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("avatar");
        QTest::addColumn<QString>("details");
        // Contact and city are trimmed before they are joined, and a part that is blank after
        // trimming takes its separator with it, as the next row shows.
        QTest::newRow("both") << "{'company':'Ruchi Fabrics','contact':' Meena ','city':'Surat'}" << "R" << "Meena · Surat";
        QTest::newRow("city only") << "{'company':'Ruchi','contact':'  ','city':'Surat'}" << "R" << "Surat";
        QTest::newRow("neither") << "{'company':'Ruchi'}" << "R" << "";
        // With an empty company the avatar letter comes from the contact, and its case is kept:
        // "meena" gives "m", not "M".
        QTest::newRow("no company") << "{'company':'','contact':'meena'}" << "m" << "meena";
        QTest::newRow("nothing") << "{}" << "" << "";
    }

    void leadRowTexts()
    {
        QFETCH(QString, record);
        QFETCH(QString, avatar);
        QFETCH(QString, details);
        const auto row = leadRowText(j(record.toUtf8().constData()), QStringLiteral("2026-03-10"));
        QCOMPARE(row.avatar, avatar);
        QCOMPARE(row.details, details);
    }

    void pipelineColumnsFollowTheLeads()
    {
        // Stage names must match exactly. "Archived" has no column and "qualified" differs in
        // case, so two of the five leads appear nowhere and three cards remain.
        Json leads = Json::array({lead("a", "Qualified"), lead("b", "Lost"), lead("c", "Qualified"), lead("d", "Archived"),
                                  lead("e", "qualified")});
        leads[0]["followUp"] = "2025-03-04";
        leads[0]["contact"] = "Meena";
        const auto s = state(snapshotWith(leads));
        const auto columns = pipelineColumns(s->data());
        QCOMPARE(int(columns.size()), 6);
        // The first column has an anchor of its own; the next one is built from "stage-" and the
        // stage name.
        QCOMPARE(columns[0].anchor, QStringLiteral("pipeline-stage"));
        QCOMPARE(columns[1].anchor, QStringLiteral("stage-Qualified"));
        int shown = 0;
        for (const auto& column : columns) shown += int(column.cards.size());
        QCOMPARE(shown, 3);
        QCOMPARE(int(columns[1].cards.size()), 2);
        QCOMPARE(columns[1].cards[0].company, QStringLiteral("Firm a"));
        QCOMPARE(columns[1].cards[0].details, QStringLiteral("Meena"));
        // The date is a year before `today`, yet the card prints it unchanged and without an
        // overdue mark.
        QCOMPARE(columns[1].cards[0].nextContact, QStringLiteral("Next contact · 2025-03-04"));
        QCOMPARE(columns[1].cards[1].nextContact, QStringLiteral("No follow-up scheduled"));
    }

    void winRate_data()
    {
        QTest::addColumn<int>("won");
        QTest::addColumn<int>("lost");
        QTest::addColumn<QString>("figure");
        QTest::addColumn<QString>("caption");
        QTest::newRow("eight of ten") << 8 << 2 << "80%" << "8 won / 10 closed opportunities. Excludes open opportunities.";
        QTest::newRow("two of three") << 2 << 1 << "67%" << "2 won / 3 closed opportunities. Excludes open opportunities.";
        // 1 / 8 is 12.5%, which must become 13%, so halves go up.
        QTest::newRow("half rounds up") << 1 << 7 << "13%" << "1 won / 8 closed opportunities. Excludes open opportunities.";
        QTest::newRow("one closed") << 1 << 0 << "100%" << "1 won / 1 closed opportunity. Excludes open opportunities.";
        // With nothing closed there is no rate to compute, and a dash stands in for a division by
        // zero.
        QTest::newRow("none closed") << 0 << 0 << "—" << "0 won / 0 closed opportunities. Excludes open opportunities.";
    }

    void winRate()
    {
        QFETCH(int, won);
        QFETCH(int, lost);
        QFETCH(QString, figure);
        QFETCH(QString, caption);
        Json summary = {{"stages", {{"Won", {{"count", won}}}, {"Lost", {{"count", lost}}}}}};
        const auto fromSummary = state(snapshotWith(Json::array(), {{"customerSummary", summary}}));
        // The leading `::` is required: inside the class, plain `winRate` finds this test slot and
        // hides the function under test. The leads are empty here, so the figure can only come
        // from the summary.
        QCOMPARE(::winRate(fromSummary->data()).figure, figure);
        QCOMPARE(::winRate(fromSummary->data()).caption, caption);

        // Second pass with the same counts but no summary, which must give the same figure from
        // the leads. The repeated ids do no harm, as each record is counted.
        Json leads = Json::array();
        for (int i = 0; i < won; ++i) leads.push_back(lead("w", "Won"));
        for (int i = 0; i < lost; ++i) leads.push_back(lead("l", "Lost"));
        const auto fromLeads = state(snapshotWith(leads));
        QCOMPARE(::winRate(fromLeads->data()).figure, figure);
    }

    void lostDealsCaptionFollowsTheSummary()
    {
        // The summary says two were lost, but none of them is among the snapshot's leads.
        const auto titleOnly = state(snapshotWith(Json::array({lead("a", "Won")}),
                                                  j("{'customerSummary':{'stages':{'Lost':{'count':2}}}}")));
        // The caption depends on the summary's count and the list on the leads. A count of 2
        // suppresses the "none recorded" caption even though the list is empty.
        QVERIFY(!lostDeals(titleOnly->data()).caption);
        QVERIFY(lostDeals(titleOnly->data()).deals.empty());

        Json leads = Json::array({lead("a", "Lost"), lead("b", "Lost")});
        leads[0]["lostReason"] = "Price too high";
        // The reverse case: a summary count of 0 brings the caption back although two lost leads
        // are listed.
        const auto both = state(snapshotWith(leads, j("{'customerSummary':{'stages':{'Lost':{'count':0}}}}")));
        const auto deals = lostDeals(both->data());
        QCOMPARE(deals.caption.value_or(QString()), QStringLiteral("No lost opportunities recorded."));
        QCOMPARE(int(deals.deals.size()), 2);
        QCOMPARE(deals.deals[0].reason, QStringLiteral("Price too high"));
    }

    void recentConversationsShowEight()
    {
        Json activities = Json::array();
        // `i % 9 + 1` keeps the day to one digit so the date stays well formed: 0 gives 03-01, 8
        // gives 03-09, and 9 starts again at 03-01.
        for (int i = 0; i < 12; ++i)
            activities.push_back({{"note", "note " + std::to_string(i)}, {"author", "Asha"}, {"at", "2026-03-0" + std::to_string(i % 9 + 1) + "T10:00:00Z"}});
        const auto s = state(snapshotWith(Json::array(), {{"activities", activities}}));
        const auto entries = recentConversations(s->data());
        QCOMPARE(int(entries.size()), 8);
        // Entries keep the snapshot's order and are not sorted by time: note 0 leads although it
        // bears the earliest date.
        QCOMPARE(entries[0].note, QStringLiteral("note 0"));
        // The timestamp is cut to its date for the subtitle.
        QCOMPARE(entries[0].subtitle, QStringLiteral("Asha · 2026-03-01"));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed; a test that creates widgets
// would need another main. The moc include below must stay because the Q_OBJECT class is defined
// in this source file.
QTEST_GUILESS_MAIN(TestOverviewModel)
#include "test_overview_model.moc"
