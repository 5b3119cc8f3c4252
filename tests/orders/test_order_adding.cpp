// Adding articles to an order form: the merge of new lines into the form's lines, the line cap
// on every road and no stock-only block on any, the name search, scanner detection and the failures
// each road shows. The roads run against a scripted service over real HTTP; the dialogs they
// open are scripted answers.
#include "support/test_kit_support.h"

#include "api/sales_api.h"
#include "orders/composer/order_adding.h"
#include "orders/composer/order_composer_state.h"
#include "orders/composer/order_draft_store.h"
#include "orders/record_values.h"
#include "support/await_task.h"
#include "support/event_turns.h"
#include "support/json_text.h"
#include "support/scripted_routes.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Both paths are the keys the scripted service answers and counts requests under, so they are
// written without a query. The articles route serves seeding, "choose more articles" and the
// matrix.
constexpr auto kArticles = "/order-forms/articles";
// The name search (q, limit, offset) and the barcode lookup (barcode, limit) share this path, so a
// count for it covers both kinds of request.
constexpr auto kLookup = "/order-forms/lookup";

// A line from a short description: article, mode, boxes, per box, quantity, size, colour and
// the stock figures.
OrderLineDraft lineOf(const Json& fields)
{
    // Every field has a default, so "{}" gives one piece of article a-1 at 50000 paise that can be
    // produced. Two descriptions naming no article therefore describe the same article, and differ
    // as variants only by size and colour.
    Json article = Json::object();
    article["id"] = fields.value("article", "a-1");
    article["name"] = fields.value("name", "Cotton kurta");
    article["pricePaise"] = fields.value("rate", 50000);
    article["defaultPiecesPerBox"] = fields.value("perBox", 1.0);
    article["availabilityPolicy"] = fields.value("policy", "can_produce");
    // The stock figures are copied only when the description names them, because an absent figure
    // must stay unknown and not turn into 0. The row "zero stock is flagged last" rests on this:
    // its size L has no tallyBalance and is not counted among the flagged.
    for (const char* key : {"tallyBalance", "netAvailableQty"})
        if (fields.contains(key)) article[key] = fields[key];
    ProductLineOptions options;
    // The default is typed as a 64-bit integer because value() returns the type of its default.
    options.boxes = fields.value("boxes", std::int64_t(1));
    options.size = QString::fromStdString(fields.value("size", ""));
    options.color = QString::fromStdString(fields.value("color", ""));
    // Without a quantity the option stays unset and fromProduct works it out from the mode: one
    // box of 6 in "pack" mode becomes 6 pieces, while "unit" mode gives 1.
    if (fields.contains("quantity")) options.quantity = fields["quantity"].get<double>();
    // The line's rate source is "catalogue"; applyingARateToAllVariants later checks that an
    // unchanged rate still carries it.
    return OrderLineDraft::fromProduct(article, QString::fromStdString(fields.value("mode", "unit")), "catalogue", options);
}

std::vector<OrderLineDraft> linesOf(const Json& rows)
{
    std::vector<OrderLineDraft> made;
    for (const Json& fields : rows) made.push_back(lineOf(fields));
    return made;
}

// Distinct variants of one article: size "S<i>".
std::vector<OrderLineDraft> distinctLines(int count, int from = 0)
{
    std::vector<OrderLineDraft> made;
    // The second argument shifts the sizes so that two sets need not overlap: distinctLines(3,
    // 299) gives S299, S300 and S301, none of which is in distinctLines(299).
    for (int i = from; i < from + count; ++i) {
        Json fields = Json::object();
        fields["size"] = "S" + std::to_string(i);
        made.push_back(lineOf(fields));
    }
    return made;
}

// What each line holds, in form order: "mode boxes×perBox=quantity size/colour".
QStringList shapes(const std::vector<OrderLineDraft>& lines)
{
    QStringList out;
    // Size and colour go in through one two-argument arg(), which fills both places in a single
    // pass, so a percent sign inside a size could not be taken for the colour's place. An empty
    // size and colour leave the bare " /" seen in the expected texts.
    for (const OrderLineDraft& line : lines)
        out << QStringLiteral("%1 %2x%3=%4 %5/%6")
                   .arg(line.entryMode)
                   .arg(line.boxes)
                   .arg(line.piecesPerBox)
                   .arg(line.quantity)
                   .arg(line.size, line.color);
    return out;
}

// An article record as the service would list it. The id is written over whatever the extra fields
// hold, while name and price only fill gaps. Sizes are absent unless the extra fields give them,
// and that decides in choosingMoreArticles whether the picker opens.
Json orderArticle(const char* id, const char* extra = "{}")
{
    Json article = jsonLiteral(extra);
    article["id"] = id;
    if (!article.contains("name")) article["name"] = std::string("Article ") + id;
    if (!article.contains("pricePaise")) article["pricePaise"] = 40000;
    return article;
}

QByteArray itemsAnswer(const std::vector<Json>& items)
{
    // The records are wrapped in an "items" array, the shape in which the articles route answers
    // here.
    Json answer = Json::object();
    answer["items"] = Json(items);
    return QByteArray::fromStdString(answer.dump());
}

// A picker that answers what `answer` gives for the arguments, and records them.
struct ScriptedPicker
{
    // The list is shared and not copied: the dialog handed to the state keeps its own pointer to
    // it, so a test still sees the calls made long after dialog() returned.
    std::shared_ptr<std::vector<OrderVariantPickerArgs>> calls = std::make_shared<std::vector<OrderVariantPickerArgs>>();
    std::function<std::optional<std::vector<OrderLineDraft>>(const OrderVariantPickerArgs&)> answer;

    // The answer is copied into the dialog here, so it has to be set before this call; a later
    // change to the member would not reach a dialog already handed over.
    OrderAddingDialogs::VariantPicker dialog() const
    {
        // The coroutine awaits nothing, and a QCoro task starts at once, so it has finished with
        // its captures by the time the call returns.
        return [calls = calls, answer = answer](QWidget*, OrderVariantPickerArgs args)
                   -> QCoro::Task<std::optional<std::vector<OrderLineDraft>>> {
            // The call is recorded before the answer is asked for, so a picker without an answer,
            // which ends with no lines, still shows what it was given.
            calls->push_back(args);
            co_return answer ? answer(args) : std::nullopt;
        };
    }
};

}  // namespace

// Tests of the ways articles reach an order form. The service and the api are new for each test
// and each data row, while the data directory is shared by the whole run. Most tests build their
// state with made() and run its tasks to their end with settle().
class TestOrderAdding : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before any state exists, so that the data home already points to the temporary
    // directory when the first one is built.
    void initTestCase()
    {
        qputenv("NABRU_DATA_HOME", m_home.path().toUtf8());
        applyKitTheme();
    }

    // Qt Test runs this before every test function and every data row, so neither scripted answers
    // nor request counts carry over. The two routes answered here are a baseline; a test that
    // answers the same path again replaces it.
    void init()
    {
        m_routes = std::make_unique<ScriptedRoutes>();
        m_api = std::make_unique<SalesApi>(m_routes->server().origin());
        m_routes->answer("/order-forms/next-number", 200, R"({"nextNumber":"SO-0101"})");
        m_routes->answer(kArticles, 200, R"({"items":[]})");
        // signIn() lowers this flag, so it is raised again for the next test, which would
        // otherwise start as a teammate.
        m_owner = true;
    }

    // The states are locals of the tests and are gone by now, so nothing still holds the api. It
    // is closed and dropped before the server it talks to.
    void cleanup()
    {
        m_api->close();
        m_api.reset();
        m_routes.reset();
    }

    // A new line joins the first line of its variant that can take it; a box line takes whole
    // boxes of its own packing only, so a scanned piece is never counted as a box.
    void newLinesMergeIntoTheirVariant_data()
    {
        // The first two columns are line descriptions for lineOf(); "after" is the form written
        // out by shapes() and "said" is the notice without a closing full stop.
        QTest::addColumn<Json>("onForm");
        QTest::addColumn<Json>("given");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("said");

        // Boxes are added and the pieces follow: 1 + 1 boxes of 6 make 2x6=12.
        QTest::newRow("the same box twice") << jsonLiteral("[{'mode':'pack','perBox':6}]")
                                            << jsonLiteral("[{'mode':'pack','perBox':6}]")
                                            << QStringList{"pack 2x6=12 /"} << "1 existing line updated";
        // One piece is not a whole box of 6, so the box line refuses it and a second line of the
        // same variant appears.
        QTest::newRow("a piece into a box line stays a piece line")
            << jsonLiteral("[{'mode':'pack','perBox':6}]") << jsonLiteral("[{'mode':'unit','perBox':6}]")
            << QStringList{"pack 1x6=6 /", "unit 1x6=1 /"} << "1 new line added";
        // The given line is in pieces, but 6 / 6 is exactly one box, so the box line can take it
        // and goes from 1x6 to 2x6.
        QTest::newRow("six pieces into a box of six add a box")
            << jsonLiteral("[{'mode':'pack','perBox':6}]") << jsonLiteral("[{'mode':'unit','perBox':6,'quantity':6}]")
            << QStringList{"pack 2x6=12 /"} << "1 existing line updated";
        // Two lines of the variant are on the form. The first is a box line that cannot take a
        // single piece, so the merge must go on to the second and not stop at the first match.
        QTest::newRow("the next piece joins the piece line")
            << jsonLiteral("[{'mode':'pack','perBox':6},{'mode':'unit','perBox':6}]")
            << jsonLiteral("[{'mode':'unit','perBox':6}]") << QStringList{"pack 1x6=6 /", "unit 1x6=2 /"}
            << "1 existing line updated";
        // Four pieces are less than a box of 6, so the packing of 4 gets its own line even though
        // article, size and colour agree.
        QTest::newRow("boxes of another packing stay apart")
            << jsonLiteral("[{'mode':'pack','perBox':6}]") << jsonLiteral("[{'mode':'pack','perBox':4}]")
            << QStringList{"pack 1x6=6 /", "pack 1x4=4 /"} << "1 new line added";
        // A piece line takes any amount: 2 boxes of 6 are 12 pieces, and 2.5 + 12 = 14.5. The line
        // keeps its own mode and packing.
        QTest::newRow("boxes into a piece line add their pieces")
            << jsonLiteral("[{'mode':'unit','quantity':2.5}]") << jsonLiteral("[{'mode':'pack','boxes':2,'perBox':6}]")
            << QStringList{"unit 1x1=14.5 /"} << "1 existing line updated";
        // " m " and "RED" find the line M/Red, which keeps the writing it already had, and 1 + 2
        // gives 3.
        QTest::newRow("size and colour ignore case and spaces and keep their writing")
            << jsonLiteral("[{'size':'M','color':'Red'}]") << jsonLiteral("[{'size':' m ','color':'RED','quantity':2}]")
            << QStringList{"unit 1x1=3 M/Red"} << "1 existing line updated";
        // The last given line merges although two new ones came before it. New lines are appended
        // in the order given, and a-2 in size M is not taken for a-1 in size M.
        QTest::newRow("other articles and variants are added")
            << jsonLiteral("[{'size':'M'}]") << jsonLiteral("[{'size':'L'},{'article':'a-2','size':'M'},{'size':'M'}]")
            << QStringList{"unit 1x1=2 M/", "unit 1x1=1 L/", "unit 1x1=1 M/"}
            << "2 new lines added · 1 existing line updated";
        // Only size S has a known balance of 0. Size M has 5 and size L has no figure at all, so
        // one item is flagged and not two.
        QTest::newRow("zero stock is flagged last")
            << jsonLiteral("[]") << jsonLiteral("[{'size':'S','tallyBalance':0},{'size':'M','tallyBalance':5},{'size':'L'}]")
            << QStringList{"unit 1x1=1 S/", "unit 1x1=1 M/", "unit 1x1=1 L/"}
            << "3 new lines added · ⚠ Flagged: 1 item with 0 stock";
        QTest::newRow("quantities keep three decimals")
            << jsonLiteral("[{'quantity':0.1}]") << jsonLiteral("[{'quantity':0.2}]") << QStringList{"unit 1x1=0.3 /"}
            << "1 existing line updated";
    }

    void newLinesMergeIntoTheirVariant()
    {
        QFETCH(Json, onForm);
        QFETCH(Json, given);
        QFETCH(QStringList, after);
        QFETCH(QString, said);
        std::vector<OrderLineDraft> lines = linesOf(onForm);
        // The ids are taken before the merge because mergeNewLines changes the vector in place.
        const QStringList ids = [&] {
            QStringList out;
            for (const auto& line : lines) out << line.lineId;
            return out;
        }();
        const MergeOutcome outcome = mergeNewLines(lines, linesOf(given), true);
        QCOMPARE(shapes(lines), after);
        QCOMPARE(mergeNotice(outcome), said);
        // Lines already on the form keep their identity and place.
        for (int i = 0; i < ids.size(); ++i) QCOMPARE(lines[i].lineId, ids[i]);
    }

    // One cap on every merge: new variants beyond 300 lines are left out and counted; new
    // quantities for lines already there still apply.
    void theCapLeavesOutNewVariantsAndSaysSo_data()
    {
        // The form starts with "held" lines; the given lines are "repeated" ones already on the
        // form followed by "fresh" ones that are not.
        QTest::addColumn<int>("held");
        QTest::addColumn<int>("fresh");
        QTest::addColumn<int>("repeated");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("said");
        // One place is free, so the first of the three new lines goes in and 2 are left out. The
        // added line is still reported ahead of those left out.
        QTest::newRow("299 and three new") << 299 << 3 << 0 << 300
                                           << "1 new line added · 2 lines left out: an order form holds at most 300 lines";
        QTest::newRow("full and only new") << 300 << 2 << 0 << 300
                                           << "2 lines left out: an order form holds at most 300 lines";
        // A full form still takes a quantity for a variant it has, and nothing is reported as left
        // out.
        QTest::newRow("full and one already there") << 300 << 0 << 1 << 300 << "1 existing line updated";
        QTest::newRow("full, one there and one new")
            << 300 << 1 << 1 << 300 << "1 existing line updated · 1 line left out: an order form holds at most 300 lines";
        // The cap also holds within a single merge: the lines added by it count, so the 301st has
        // no place.
        QTest::newRow("empty and 301 new") << 0 << 301 << 0 << 300
                                           << "300 new lines added · 1 line left out: an order form holds at most 300 lines";
    }

    void theCapLeavesOutNewVariantsAndSaysSo()
    {
        QFETCH(int, held);
        QFETCH(int, fresh);
        QFETCH(int, repeated);
        QFETCH(int, count);
        QFETCH(QString, said);
        std::vector<OrderLineDraft> lines = distinctLines(held);
        // The fresh sizes start where the held ones end, so they can never match a line on the
        // form; the repeated sizes start at S0 and match from the first line on.
        std::vector<OrderLineDraft> given = distinctLines(fresh, held);
        const std::vector<OrderLineDraft> again = distinctLines(repeated);
        // The repeats go in front of the fresh lines, so with both present the notice covers an
        // update and a left-out line from one call.
        given.insert(given.begin(), again.begin(), again.end());
        const MergeOutcome outcome = mergeNewLines(lines, given, true);
        QCOMPARE(int(lines.size()), count);
        QCOMPARE(mergeNotice(outcome), said);
        // S0 was there with 1 piece and came again with 1, so it holds 2. Without repeats the
        // first line is untouched, hence the condition.
        if (repeated > 0) QCOMPARE(lines.front().quantity, 2.0);
    }

    // A teammate without the override merges a stock-only article beyond its free stock like any
    // other: the form may hold more than is free; only submitting is refused, by the service.
    void mergingTakesLinesBeyondTheFreeStock_data()
    {
        QTest::addColumn<Json>("onForm");
        QTest::addColumn<Json>("given");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("said");
        // The same six pieces are on the form and in the merge: 6 + 6 = 12 against 10 free, so a
        // stock check in the merge would show up here.
        const char* sixOfTen = "[{'policy':'stock_only','netAvailableQty':10,'quantity':6}]";
        QTest::newRow("six more than ten") << jsonLiteral(sixOfTen) << jsonLiteral(sixOfTen)
                                           << QStringList{"unit 1x1=12 /"} << "1 existing line updated";
        // Here each line stays within the 10 free by itself, and it is the two sizes together, 6 +
        // 6, that go beyond it.
        QTest::newRow("another variant")
            << jsonLiteral("[{'policy':'stock_only','netAvailableQty':10,'quantity':6,'size':'M'}]")
            << jsonLiteral("[{'policy':'stock_only','netAvailableQty':10,'quantity':6,'size':'L'}]")
            << QStringList{"unit 1x1=6 M/", "unit 1x1=6 L/"} << "1 new line added";
        // The notice has no stock flag although nothing is free: the flag goes by tallyBalance,
        // which this line does not give, and not by netAvailableQty.
        QTest::newRow("no free stock") << jsonLiteral("[]")
                                       << jsonLiteral("[{'policy':'stock_only','netAvailableQty':0,'quantity':2}]")
                                       << QStringList{"unit 1x1=2 /"} << "1 new line added";
    }

    void mergingTakesLinesBeyondTheFreeStock()
    {
        QFETCH(Json, onForm);
        QFETCH(Json, given);
        QFETCH(QStringList, after);
        QFETCH(QString, said);
        // The sign-in has to come before made(), which reads the owner flag that signIn() clears.
        signIn(R"(["orders.create"])");
        auto state = made();
        // The rest proves something only for a user without the override, so this is checked
        // first.
        QVERIFY(!state->canOverrideStock());
        state->formForTests().lines = linesOf(onForm);
        QSignalSpy notices(state.get(), &OrderComposerState::notice);
        // This goes through the state and not straight through mergeNewLines, so the user's
        // rights, the notice and the pending draft are part of what is tested.
        state->mergeLinesIntoOrder(linesOf(given));
        QCOMPARE(shapes(state->form().lines), after);
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.first().first().toString(), said);
        QVERIFY(state->draftSavePending());
    }

    // Seeding appends one line per article up to the cap and says how many were left out; a
    // stock-only article without free stock is seeded like the others.
    void seedingKeepsToTheCap()
    {
        std::vector<Json> items;
        items.push_back(orderArticle("s-short", "{'availabilityPolicy':'stock_only','netAvailableQty':0,'tallyBalance':0}"));
        for (int i = 0; i < 4; ++i) items.push_back(orderArticle(("s-" + std::to_string(i)).c_str()));
        m_routes->answer(kArticles, 200, itemsAnswer(items));
        signIn(R"(["orders.create"])");
        auto state = made();
        // With 297 lines held there is room for 3 of the 5 articles: s-short, s-0 and s-1 go in,
        // s-2 and s-3 are left out.
        state->formForTests().lines = distinctLines(297);
        QSignalSpy notices(state.get(), &OrderComposerState::notice);
        QVERIFY(settle(state->seedArticles({"s-short", "s-0", "s-1", "s-2", "s-3"})).ok());
        QCOMPARE(int(state->form().lines.size()), 300);
        QCOMPARE(state->form().lines[297].productId, QStringLiteral("s-short"));
        QCOMPARE(state->form().lines.back().productId, QStringLiteral("s-1"));
        QVERIFY(!state->busy());
        // All five articles are cached, including the two whose lines found no room.
        QCOMPARE(state->form().articleCache.size(), std::size_t(5));
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.first().first().toString(),
                 QStringLiteral("2 lines left out: an order form holds at most 300 lines."));
        // Seeded lines are not merged and save no draft by themselves.
        QVERIFY(!state->draftSavePending());
    }

    // A form opened with article ids seeds them once it starts.
    void aFormOpenedWithArticlesSeedsThem()
    {
        m_routes->answer(kArticles, 200, itemsAnswer({orderArticle("p-1"), orderArticle("p-2")}));
        // The setup is written out because made() has no way to pass article ids.
        OrderComposerSetup setup;
        setup.api = m_api.get();
        setup.isOwner = true;
        setup.articleIds = QStringList{"p-1", "p-2"};
        OrderComposerState state(std::move(setup));
        QVERIFY(settle(state.start()).ok());
        // The lines and the busy flag are waited for, as the end of start() does not by itself
        // promise that the seeding is over.
        QTRY_COMPARE_WITH_TIMEOUT(int(state.form().lines.size()), 2, kPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(!state.busy(), kPatienceMs);
        QCOMPARE(state.form().lines[0].productId, QStringLiteral("p-1"));
        // The body of the first request must carry both ids, in the order they were given.
        const QString sent = m_routes->sentTo(kArticles).front().body;
        QVERIFY2(sent.contains(QLatin1String(R"("ids":["p-1","p-2"])")), qPrintable(sent));
    }

    // The service's own text ends up in error(). The task itself still finishes well, so the
    // caller gets no exception to handle, and the form is left without lines and not busy.
    void aFailedSeedShowsItsText()
    {
        m_routes->answer(kArticles, 503, R"({"error":"The catalogue is being rebuilt."})");
        auto state = made();
        QVERIFY(settle(state->seedArticles({"a-1"})).ok());
        QCOMPARE(state->error(), std::optional<QString>("The catalogue is being rebuilt."));
        QVERIFY(!state->busy());
        QVERIFY(state->form().lines.empty());
    }

    // "Choose more articles": several articles come straight in, one article with variants opens
    // the picker, and a full form offers nothing.
    void choosingMoreArticles()
    {
        auto state = made();
        // The counter and the chosen records are shared with the dialog, so each part below can
        // change what the chooser returns without setting the dialogs again.
        auto picks = std::make_shared<int>(0);
        auto chosen = std::make_shared<std::vector<Json>>();
        OrderAddingDialogs dialogs;
        dialogs.recordPicker = [picks, chosen](QWidget*, QPointer<SalesApi>, WorkspaceRecordPick pick)
            -> QCoro::Task<std::optional<std::vector<Json>>> {
            // The count goes up before the arguments are looked at, so it says how often the
            // chooser was opened. A request not meant for orders, or one for customers, gets no
            // records, and the line counts below would then fail.
            ++*picks;
            if (!pick.forOrders || pick.customers) co_return std::nullopt;
            co_return *chosen;
        };
        ScriptedPicker picker;
        // The answer is always size M, which tells a line from the picker apart from the lines
        // without a size that come straight in.
        picker.answer = [](const OrderVariantPickerArgs& args) {
            ProductLineOptions options;
            options.size = QStringLiteral("M");
            return std::vector<OrderLineDraft>{OrderLineDraft::fromProduct(args.article, args.entryMode, args.rateSource, options)};
        };
        dialogs.variantPicker = picker.dialog();
        state->setAddingDialogs(dialogs);

        *chosen = {orderArticle("k-1"), orderArticle("k-2")};
        // The chosen records carry no sizes; the service's copies do. So it is the fetched article
        // that shows whether there are variants to pick.
        m_routes->answer(kArticles, 200,
                         itemsAnswer({orderArticle("k-1", "{'sizes':'S,M'}"), orderArticle("k-2", "{'sizes':'S,M'}")}));
        QVERIFY(settle(state->chooseMoreArticles()).ok());
        QCOMPARE(int(state->form().lines.size()), 2);
        QVERIFY(picker.calls->empty());
        QVERIFY(!state->busy());

        *chosen = {orderArticle("k-1")};
        // Now a single article with sizes is chosen, and this time the picker has to open.
        m_routes->answer(kArticles, 200, itemsAnswer({orderArticle("k-1", "{'sizes':'S,M'}")}));
        QVERIFY(settle(state->chooseMoreArticles()).ok());
        QCOMPARE(picker.calls->size(), std::size_t(1));
        // The picker's line is size M while the k-1 line on the form has no size. They are
        // different variants, so the form grows from 2 to 3 lines.
        QCOMPARE(int(state->form().lines.size()), 3);
        QCOMPARE(state->form().lines.back().size, QStringLiteral("M"));
        QVERIFY(!state->search().scanBusy);

        // The same article twice without variants merges into its line.
        *chosen = {orderArticle("k-2")};
        // The service now gives k-2 without sizes. There is nothing to pick, so its line goes
        // straight to the merge and the k-2 line goes from 1 to 2.
        m_routes->answer(kArticles, 200, itemsAnswer({orderArticle("k-2")}));
        QVERIFY(settle(state->chooseMoreArticles()).ok());
        QCOMPARE(int(state->form().lines.size()), 3);
        QCOMPARE(state->form().lines[1].quantity, 2.0);

        // At 300 lines the chooser must not even open, which is why the number of openings is
        // compared and not only the form.
        state->formForTests().lines = distinctLines(300);
        QVERIFY(!state->canChooseMoreArticles());
        const int before = *picks;
        QVERIFY(settle(state->chooseMoreArticles()).ok());
        QCOMPARE(*picks, before);
    }

    // The picker is handed the composer's values and the rate of a line already there, only
    // for a user who may see rates and never a hidden one.
    void thePickerIsGivenTheFormsValues_data()
    {
        QTest::addColumn<bool>("rates");
        QTest::addColumn<bool>("hiddenFirst");
        QTest::addColumn<qint64>("existing");  // -1: none
        QTest::newRow("with rates") << true << false << qint64(45000);
        QTest::newRow("hidden first line skipped") << true << true << qint64(45000);
        QTest::newRow("no rates") << false << false << qint64(-1);
    }

    void thePickerIsGivenTheFormsValues()
    {
        QFETCH(bool, rates);
        QFETCH(bool, hiddenFirst);
        QFETCH(qint64, existing);
        // Both cases run as a teammate; the right to see rates is the one thing that differs
        // between them.
        signIn(rates ? R"(["catalogue.rates"])" : R"([])");
        auto state = made();
        // Mode and rate source differ from what lineOf() gives its lines, so matching arguments
        // can only have come from the form and not from a line.
        state->formForTests().entryMode = QStringLiteral("pack");
        state->formForTests().rateSource = QStringLiteral("party");
        // The hidden line holds the placeholder rate. Placed first, it would pass that on if the
        // state simply took the first line of the article.
        OrderLineDraft hidden = lineOf(jsonLiteral("{'size':'S'}"));
        hidden.rateHidden = true;
        hidden.ratePaise = kHiddenRatePaise;
        // 45000 is neither lineOf()'s default of 50000 nor orderArticle()'s 40000, so the expected
        // rate can only be this line's.
        OrderLineDraft shown = lineOf(jsonLiteral("{'size':'L','rate':45000}"));
        if (hiddenFirst) state->formForTests().lines.push_back(hidden);
        state->formForTests().lines.push_back(shown);
        // A line of another article, which must not be counted in the quantity on the form.
        state->formForTests().lines.push_back(lineOf(jsonLiteral("{'article':'b-1','size':'M'}")));
        // The expected quantity is summed from the form itself: 1 piece for the shown line, and 2
        // when the hidden one is there as well.
        double onForm = 0;
        for (const OrderLineDraft& line : state->form().lines)
            if (line.productId == QLatin1String("a-1")) onForm += line.effectiveQuantity();
        ScriptedPicker picker;
        OrderAddingDialogs dialogs;
        dialogs.variantPicker = picker.dialog();
        state->setAddingDialogs(dialogs);
        QVERIFY(settle(state->openVariantPickerForArticle(orderArticle("a-1"))).ok());
        QCOMPARE(picker.calls->size(), std::size_t(1));
        // This refers to an element of the list of calls. Opening the picker again appends to that
        // list and may move its elements, so everything read through it comes before the second
        // opening.
        const OrderVariantPickerArgs& args = picker.calls->front();
        QCOMPARE(args.entryMode, QStringLiteral("pack"));
        QCOMPARE(args.rateSource, QStringLiteral("party"));
        QCOMPARE(args.scannedBarcode, std::optional<QString>());
        // The column holds a plain number, so -1 stands for no rate at all and is turned into an
        // empty optional here.
        QCOMPARE(args.existingRatePaise, existing < 0 ? std::optional<qint64>() : std::optional<qint64>(existing));
        // What the form holds of the article already, hidden lines included, other articles not.
        QVERIFY(onForm > 0);
        QCOMPARE(args.quantityOnForm, onForm);
        // The barcode editor's saved article reaches the cache.
        args.onArticleUpdated(orderArticle("a-1", "{'barcode':'NEW-1'}"));
        QCOMPARE(textAt(state->form().articleCache.at("a-1"), "barcode"), QStringLiteral("NEW-1"));

        // An accepted order's own reservation is inside the free stock the picker is told of.
        state->formForTests().savedOrder = jsonLiteral("{'status':'Accepted','lines':[{'productId':'a-1','quantity':1}]}");
        // The accepted order already holds 1 piece of a-1, so the second call reports one less: 2
        // - 1 = 1 with the hidden line, 1 - 1 = 0 without it. It never goes below zero.
        QVERIFY(settle(state->openVariantPickerForArticle(orderArticle("a-1"))).ok());
        QCOMPARE(picker.calls->size(), std::size_t(2));
        QCOMPARE(picker.calls->back().quantityOnForm, std::max(0.0, onForm - 1));
    }

    // A picker that fails, and one opened while another is open.
    void thePickerLockAndItsFailure()
    {
        auto state = made();
        OrderAddingDialogs dialogs;
        // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
        // exception then travels inside the task and is met where the task is awaited, as with a
        // real dialog.
        dialogs.variantPicker = [](QWidget*, OrderVariantPickerArgs) -> QCoro::Task<std::optional<std::vector<OrderLineDraft>>> {
            throw ApiException(QStringLiteral("The picker could not open."));
            co_return std::nullopt;
        };
        state->setAddingDialogs(dialogs);
        QSignalSpy notices(state.get(), &OrderComposerState::notice);
        // The state catches the failure: its own task ends well, the lock is given back and the
        // text becomes a notice.
        QVERIFY(settle(state->openVariantPickerForArticle(orderArticle("a-1"))).ok());
        QVERIFY(!state->search().scanBusy);
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.first().first().toString(), QStringLiteral("The picker could not open."));

        // The flag is set by hand to stand for a picker that is already open. Opening the scripted
        // one would throw and give a second notice, so a count still at 1 proves that it was not
        // opened.
        state->searchForTests().scanBusy = true;
        QVERIFY(settle(state->openVariantPickerForArticle(orderArticle("a-1"))).ok());
        QCOMPARE(notices.count(), 1);
        // The refused call must leave the lock to the picker that holds it.
        QVERIFY(state->search().scanBusy);
    }

    // The name search: pages of 50, the newest request alone applies, and a failure says so
    // while the results shown stay.
    void theNameSearchPagesAndDropsOldAnswers()
    {
        auto state = made();
        std::vector<Json> page;
        // Fifty records are one full page; the total of 120 and hasMore tell the state that there
        // is more to load.
        for (int i = 0; i < 50; ++i) page.push_back(orderArticle(("q-" + std::to_string(i)).c_str()));
        Json first = Json::object();
        first["items"] = Json(page);
        first["total"] = 120;
        first["hasMore"] = true;
        m_routes->answer(kLookup, 200, QByteArray::fromStdString(first.dump()));
        // The spaces around the word are not sent: the request checked below asks for q=kurta.
        QVERIFY(settle(state->searchByItemName(QStringLiteral(" kurta "))).ok());
        QCOMPARE(int(state->search().searchResults.size()), 50);
        QCOMPARE(state->search().searchTotal, qint64(120));
        QVERIFY(state->search().searchHasMore && state->search().searchDone && !state->search().searching);
        const QString target = QString::fromUtf8(m_routes->sentTo(kLookup).back().target);
        QVERIFY2(target.endsWith(QLatin1String("lookup?q=kurta&limit=50&offset=0")), qPrintable(target));

        // With true the next page is asked for, from the number of results already shown, and
        // added to them. The script gives the same 50 records again, so 100 means that they were
        // appended and not put in place of the first ones.
        QVERIFY(settle(state->searchByItemName(QStringLiteral("kurta"), true)).ok());
        QVERIFY(QString::fromUtf8(m_routes->sentTo(kLookup).back().target).endsWith(QLatin1String("&offset=50")));
        QCOMPARE(int(state->search().searchResults.size()), 100);

        // An answer that comes after the field was cleared changes nothing, not even the flags.
        auto held = ScriptedAnswer::json(200, QByteArray::fromStdString(first.dump()));
        // A held answer leaves the request open until release(), which gives the test time to
        // clear the field first.
        held.held = true;
        (*m_routes)[kLookup] = held;
        // The search is started but not waited for, since it cannot finish while its answer is
        // held.
        auto late = track(state->searchByItemName(QStringLiteral("shirt")));
        // This is the third lookup after the two pages above. The answer may be released only once
        // the request has reached the server.
        QVERIFY(spinUntil([&] { return m_routes->countOf(kLookup) == 3; }, kPatienceMs));
        QVERIFY(state->search().searching);
        state->clearSearch();
        state->searchForTests().searching = true;  // a newer request's flag that the late answer must not clear
        // The held request is the newest, so it is the last in the server's list, which covers all
        // paths.
        m_routes->server().release(int(m_routes->server().requests().size()) - 1);
        QVERIFY(spinUntil([&] { return late->done; }, kPatienceMs));
        QVERIFY(state->search().searchResults.empty());
        QVERIFY(state->search().searching);
        QVERIFY(!state->search().searchDone);
        // The flag was raised by hand, so no search would lower it; it is put back before the next
        // part.
        state->searchForTests().searching = false;

        // A failure keeps what is shown and tells the user.
        m_routes->answer(kLookup, 200, QByteArray::fromStdString(first.dump()));
        // A new search replaces the results, so 50 are shown before the next page fails and the
        // same 50 must remain after it.
        QVERIFY(settle(state->searchByItemName(QStringLiteral("kurta"))).ok());
        QSignalSpy notices(state.get(), &OrderComposerState::notice);
        m_routes->answer(kLookup, 500, R"({"error":"The search is not available."})");
        QVERIFY(settle(state->searchByItemName(QStringLiteral("kurta"), true)).ok());
        QCOMPARE(int(state->search().searchResults.size()), 50);
        QVERIFY(!state->search().searchLoadingMore);
        QCOMPARE(notices.count(), 1);
        // Only the end of the notice is compared, where the service's own text stands.
        QVERIFY(notices.first().first().toString().endsWith(QLatin1String("The search is not available.")));
    }

    // A change in the field starts a timer and sends nothing yet; the request goes out when the
    // timer runs out, or at once when the field is submitted.
    void theSearchFieldWaitsForAPause()
    {
        auto state = made();
        m_routes->answer(kLookup, 200, R"({"items":[{"id":"a-1","name":"Kurta"}]})");
        state->searchFieldChanged(QStringLiteral("ku"));
        QVERIFY(state->searchTimerActive());
        // The event loop has not turned since the change, so a request counted here would have
        // been sent without any pause.
        QCOMPARE(m_routes->countOf(kLookup), 0);
        QTRY_VERIFY_WITH_TIMEOUT(state->search().searchDone, kPatienceMs);
        QCOMPARE(m_routes->countOf(kLookup), 1);
        // An emptied field resets at once; a merge resets and clears the field.
        state->searchFieldChanged(QString());
        QVERIFY(!state->searchTimerActive());
        QVERIFY(state->search().searchResults.empty() && !state->search().searchDone);
        state->searchFieldChanged(QStringLiteral("kurta"));
        // Submitting stops the timer, so the same text is not searched for a second time when the
        // pause ends.
        state->searchFieldSubmitted();
        QVERIFY(!state->searchTimerActive());
        QTRY_VERIFY_WITH_TIMEOUT(state->search().searchDone, kPatienceMs);
        // A higher generation is what makes a search still under way out of date, so the merge has
        // to raise it as well as empty the field.
        const qint64 generation = state->search().searchGeneration;
        state->mergeLinesIntoOrder({lineOf(jsonLiteral("{}"))});
        QVERIFY(state->search().searchGeneration > generation);
        QVERIFY(state->search().searchCtrl.isEmpty() && state->search().searchResults.empty());
        QVERIFY(state->draftSavePending());
    }

    // A scanner types faster than 90 ms a character or pastes several at once; typing by hand
    // starts no lookup, and fewer than four characters never do.
    void scannerDetection_data()
    {
        // The two lists run side by side: each text is the whole field after a change, and the
        // time with the same index is the clock in milliseconds at that change. They must be of
        // equal length.
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<int>>("times");
        QTest::addColumn<bool>("starts");
        // The gaps are 200 ms, well above the limit of 90 ms, so four characters are not enough by
        // themselves.
        QTest::newRow("by hand") << QStringList{"K", "KU", "KU1", "KU12"} << QList<int>{0, 200, 400, 600} << false;
        QTest::newRow("a scanner") << QStringList{"K", "KU", "KU1", "KU12"} << QList<int>{0, 30, 60, 90} << true;
        // Four characters arrive in one change, so there is no gap to measure and the jump in
        // length has to be enough.
        QTest::newRow("a paste") << QStringList{"KU12"} << QList<int>{0} << true;
        QTest::newRow("three characters") << QStringList{"K", "KU", "KU1"} << QList<int>{0, 10, 20} << false;
        // Seven characters arrive at once, but without the spaces "KU1" has three, one short of
        // the least that counts.
        QTest::newRow("spaces do not count") << QStringList{"  KU1  "} << QList<int>{0} << false;
    }

    void scannerDetection()
    {
        QFETCH(QStringList, texts);
        QFETCH(QList<int>, times);
        QFETCH(bool, starts);
        auto state = made();
        // The clock is a number the test sets before each change, so the typing speed does not
        // depend on how fast the machine runs the loop.
        auto now = std::make_shared<qint64>(0);
        state->setScanClock([now] { return *now; });
        for (int i = 0; i < texts.size(); ++i) {
            *now = times[i];
            state->scanFieldChanged(texts[i]);
        }
        // This is asked before the event loop turns, so a timer that was started cannot have run
        // out yet.
        QCOMPARE(state->scanTimerActive(), starts);
        if (!starts) return;
        // init() gives no answer for lookups, so one is set before the timer can send its request.
        // The four changes together must end in a single lookup.
        m_routes->answer(kLookup, 200, R"({"items":[]})");
        QTRY_COMPARE_WITH_TIMEOUT(m_routes->countOf(kLookup), 1, kPatienceMs);
        QVERIFY(QString::fromUtf8(m_routes->sentTo(kLookup).front().target).endsWith(QLatin1String("barcode=KU12&limit=8")));
    }

    // A code without a match keeps its text and says so; a failed lookup says why; both end
    // the lock.
    void aLookupThatFindsNothingOrFailsTellsTheUser_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("said");
        // The notice names the code without the spaces that the field has around it.
        QTest::newRow("no match") << 200 << QByteArray(R"({"items":[]})")
                                  << QStringLiteral("No article matched barcode \"KU-404\".");
        QTest::newRow("failure") << 500 << QByteArray(R"({"error":"The lookup is not available."})")
                                 << QStringLiteral("The lookup is not available.");
    }

    void aLookupThatFindsNothingOrFailsTellsTheUser()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, said);
        auto state = made();
        m_routes->answer(kLookup, status, body);
        QSignalSpy notices(state.get(), &OrderComposerState::notice);
        // The text is put in directly and not through scanFieldChanged, so no timer starts a
        // lookup of its own beside the one called here.
        state->searchForTests().scanCtrl = QStringLiteral(" KU-404 ");
        QVERIFY(settle(state->lookupAndAddBarcode(state->search().scanCtrl)).ok());
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.first().first().toString(), said);
        QCOMPARE(state->search().scanCtrl, QStringLiteral(" KU-404 "));
        QVERIFY(!state->search().scanBusy && !state->search().searching);
        // A second lookup of the same code must reach the service; if the lock were still held,
        // the count would stay at 1.
        QVERIFY(settle(state->lookupAndAddBarcode(state->search().scanCtrl)).ok());
        QCOMPARE(m_routes->countOf(kLookup), 2);
    }

    // The matrix replaces the article's lines where they stood, within the cap (lines already
    // there first), beyond the free stock too; an article that cannot be had says so.
    void theMatrixAnswerKeepsToTheCap()
    {
        signIn(R"([])");
        auto state = made();
        // The answer is shared and called through the pointer, so each part below can give the
        // matrix another result without setting the dialogs again.
        auto answer = std::make_shared<std::function<std::vector<OrderLineDraft>(std::vector<OrderLineDraft>)>>();
        OrderAddingDialogs dialogs;
        auto rooms = std::make_shared<std::vector<int>>();
        dialogs.variantMatrix = [answer, rooms](QWidget*, OrderVariantMatrixArgs args)
            -> QCoro::Task<std::optional<std::vector<OrderLineDraft>>> {
            rooms->push_back(args.lineRoom);
            co_return (*answer)(std::move(args.existingLines));
        };
        state->setAddingDialogs(dialogs);
        // With the article in the cache the matrix can open although the articles route has only
        // the empty answer from init().
        state->formForTests().articleCache["m-1"] = orderArticle("m-1");
        const auto matrixLine = [](const char* size) {
            Json fields = jsonLiteral("{'article':'m-1'}");
            fields["size"] = size;
            return lineOf(fields);
        };
        state->formForTests().lines = distinctLines(297);
        // XS goes in at index 1 and XL at the very end, so the article's lines are apart and the
        // test can tell where the answer is put.
        state->formForTests().lines.insert(state->form().lines.begin() + 1, matrixLine("XS"));
        state->formForTests().lines.push_back(matrixLine("XL"));
        // XS is the expanded line. It stays on the form with its id, yet the answer is expected to
        // close it.
        state->formForTests().expandedLineId = state->form().lines[1].lineId;
        const QString keptId = state->form().lines[1].lineId;
        QSignalSpy notices(state.get(), &OrderComposerState::notice);
        *answer = [&](std::vector<OrderLineDraft> existing) {
            // The existing lines come in form order, XS and then XL, so index 1 is XL.
            existing.erase(existing.begin() + 1);  // XL unticked
            // The answer now has 5 lines: XS, S, M, L and XXL. The other articles' 297 lines leave
            // room for 3, so XS, S and M stay and 2 are left out.
            for (const char* size : {"S", "M", "L", "XXL"}) existing.push_back(matrixLine(size));
            return existing;
        };
        QVERIFY(settle(state->editArticleMatrix(QStringLiteral("m-1"))).ok());
        // The dialog is told the room the other articles' 297 lines leave.
        QCOMPARE(*rooms, std::vector<int>{3});
        QCOMPARE(int(state->form().lines.size()), 300);
        // The block stands where the first of the article's lines stood: XS at 1, S at 2 and M at
        // 3, followed by the a-1 line that came after XS before.
        QCOMPARE(state->form().lines[1].lineId, keptId);
        QCOMPARE(state->form().lines[2].size, QStringLiteral("S"));
        QCOMPARE(state->form().lines[3].size, QStringLiteral("M"));
        QCOMPARE(state->form().lines[4].productId, QStringLiteral("a-1"));
        QVERIFY(!state->form().expandedLineId);
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.first().first().toString(), leftOutPiece(2) + QLatin1Char('.'));

        // An answer beyond a stock-only article's free stock is taken as it is: the form may
        // hold it.
        state->formForTests().articleCache["m-1"] = orderArticle("m-1", "{'availabilityPolicy':'stock_only','netAvailableQty':3}");
        *answer = [&](std::vector<OrderLineDraft> existing) {
            // The article's lines are now XS, S and M, and XXXL is the fourth. XS gets 5 pieces
            // where 3 are free.
            existing.push_back(matrixLine("XXXL"));
            existing.front().quantity = 5;
            return existing;
        };
        // One line of the other article is dropped to make room: 296 others and 4 of this article
        // make 300 again, so nothing is left out and no notice is due.
        state->formForTests().lines.pop_back();
        const int said = int(notices.count());
        QVERIFY(settle(state->editArticleMatrix(QStringLiteral("m-1"))).ok());
        QCOMPARE(int(state->form().lines.size()), 300);
        QCOMPARE(state->form().lines[1].quantity, 5.0);
        QCOMPARE(state->form().lines[4].size, QStringLiteral("XXXL"));
        QCOMPARE(int(notices.count()), said);

        // An article neither cached nor to be had from the service.
        m_routes->answer(kArticles, 500, R"({"error":"down"})");
        // The id is not in the cache and the service answers with an error. The task still ends
        // well, and the user gets the general text and not the service's "down".
        QVERIFY(settle(state->editArticleMatrix(QStringLiteral("gone-1"))).ok());
        QCOMPARE(notices.last().first().toString(), articleUnavailableText());
    }

    // A resumed draft and a loaded order hold at most 300 lines, and say how many were left out.
    void resumedDraftsAndLoadedOrdersKeepToTheCap()
    {
        Json lines = Json::array();
        for (int i = 0; i < 302; ++i) {
            // Sizes S0 to S301 make 302 different variants, so none of them can merge and the cap
            // alone brings the number down to 300.
            OrderLineDraft line = distinctLines(1, i).front();
            lines.push_back(line.toLocalDraftJson());
        }
        Json order = jsonLiteral("{'id':'o-1','number':'SO-1','status':'Draft','version':2}");
        // The same lines serve the saved order and the local draft, so both ways of loading are
        // given identical input.
        order["lines"] = lines;
        OrderComposerSetup setup;
        setup.api = m_api.get();
        setup.existing = order;
        auto loaded = std::make_unique<OrderComposerState>(std::move(setup));
        // The spy is attached before start(), because the notice about the left-out lines is given
        // while the order loads.
        QSignalSpy loadNotices(loaded.get(), &OrderComposerState::notice);
        QVERIFY(settle(loaded->start()).ok());
        QCOMPARE(int(loaded->form().lines.size()), 300);
        QCOMPARE(loadNotices.count(), 1);
        QCOMPARE(loadNotices.first().first().toString(), leftOutPiece(2) + QLatin1Char('.'));
        // The form no longer matches the saved order: Back will ask.
        QVERIFY(loaded->differsFromSaved());

        Json draft = jsonLiteral("{'company':'Lakshmi Sarees','leadId':'c-1'}");
        draft["lines"] = lines;
        OrderComposerSetup fresh;
        fresh.api = m_api.get();
        auto resumed = std::make_unique<OrderComposerState>(std::move(fresh));
        // The draft is saved under the state's own scope and before start(), which then finds it
        // and offers it as pending.
        QVERIFY(settle(OrderDraftStore::save(resumed->draftScope(), draft)).ok());
        QVERIFY(settle(resumed->start()).ok());
        QVERIFY(resumed->drafts().pendingDraft());
        // This spy comes after start(), so its first notice belongs to the resuming. Others may
        // follow, hence at least one and not exactly one.
        QSignalSpy resumeNotices(resumed.get(), &OrderComposerState::notice);
        resumed->resumeLocalDraft();
        QCOMPARE(int(resumed->form().lines.size()), 300);
        QVERIFY(resumeNotices.count() >= 1);
        QCOMPARE(resumeNotices.first().first().toString(), leftOutPiece(2) + QLatin1Char('.'));
        // The data directory is shared by all tests, so the draft is removed; a later state with
        // the same scope would otherwise find it.
        QVERIFY(settle(OrderDraftStore::clear(resumed->draftScope())).ok());
    }

    // Applying one line's rate to the article's lines: shown and sent from then on, overridden
    // only where it differs from the line's catalogue rate.
    void applyingARateToAllVariants()
    {
        auto state = made();  // no access record: the owner's rights come from the caller flag
        // The first two lines share the rate of 12000, the third differs with 15000 and the fourth
        // belongs to another article, so each case of the rule has a line.
        state->formForTests().lines = linesOf(jsonLiteral("[{'size':'S','rate':12000},{'size':'M','rate':12000},"
                                           "{'size':'L','rate':15000},{'article':'a-2','rate':9000}]"));
        // The third line's rate starts hidden, to show that applying a rate also makes it visible.
        state->formForTests().lines[2].rateHidden = true;
        state->formForTests().lines[0].ratePaise = 12000;
        QSignalSpy notices(state.get(), &OrderComposerState::notice);
        state->applyRateToAllProductLines(state->form().lines[0]);
        QCOMPARE(notices.count(), 1);
        // The count of 3 includes the line the rate was taken from.
        QCOMPARE(notices.first().first().toString(), QStringLiteral("Applied rate to 3 Cotton kurta line(s)."));
        // Size M already had 12000 as its catalogue rate, so it does not count as overridden; size
        // L had 15000 and does.
        QVERIFY(!state->form().lines[1].rateOverridden);
        QCOMPARE(state->form().lines[1].rateSource, QStringLiteral("catalogue"));
        QCOMPARE(state->form().lines[2].ratePaise, qint64(12000));
        QVERIFY(!state->form().lines[2].rateHidden);
        QVERIFY(state->form().lines[2].rateOverridden);
        QCOMPARE(state->form().lines[3].ratePaise, qint64(9000));
        // A hidden rate is nothing to hand on.
        state->formForTests().lines[1].rateHidden = true;
        // The source line's rate is hidden, so the call changes nothing and the number of notices
        // stays at 1.
        state->applyRateToAllProductLines(state->form().lines[1]);
        QCOMPARE(notices.count(), 1);
    }

private:
    // A state on this test's api with the current owner flag, so any signIn() has to come first.
    // It is not started: no saved draft is looked up and the form is empty until the test fills
    // it.
    std::unique_ptr<OrderComposerState> made()
    {
        OrderComposerSetup setup;
        setup.api = m_api.get();
        setup.isOwner = m_owner;
        return std::make_unique<OrderComposerState>(std::move(setup));
    }

    // A teammate holding exactly the listed rights.
    void signIn(const char* permissions)
    {
        // The flag is lowered here because the rights should come from the scripted access record
        // and not from the caller.
        m_owner = false;
        // A failing check leaves only this helper; the test is marked as failed but runs on.
        QVERIFY(scriptTeammateAccess(*m_routes, *m_api, permissions));
    }

    // Lives as long as the test object, so the directory outlasts every state and is removed at
    // the end of the run.
    QTemporaryDir m_home;
    std::unique_ptr<ScriptedRoutes> m_routes;
    std::unique_ptr<SalesApi> m_api;
    bool m_owner = true;
};

// The class with its Q_OBJECT is declared in this source file, so the generated moc code has to be
// included after it.
QTEST_MAIN(TestOrderAdding)
#include "test_order_adding.moc"
