// The stand-in service's catalogue reading family over real HTTP on loopback:
// browsing with every filter, order and page, rights pruning, the view
// preference, stock groups, audiences, adding an article and the sync summary.
#include "support/blocking_http.h"
#include "support/stand_in.h"
#include "support/stand_in_database.h"

#include <QElapsedTimer>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <functional>

#include <set>

namespace {

// Both passwords go to the service at start. Only the staff one is used again, in login(), so
// every teammate signed in there must share it. The owner comes in through demoSignInAt instead.
constexpr auto kOwnerPassword = "Kesar-owner-2026";
constexpr auto kStaffPassword = "Farhan-staff-2026";

// Holds copies of the answer's parts, so a test can keep a Reply after the HTTP answer it was
// built from is gone.
struct Reply
{
    int status = 0;
    Json json;
    QString cookie;
};

// A null body, which is also the default, is sent as no bytes at all, while Json::object() is sent
// as the two characters {}. An empty cookie makes the call without a session.
Reply request(const QString& url, const QByteArray& method = "GET", const Json& body = nullptr,
              const QString& cookie = {})
{
    const auto answer =
        sendRequest(url, method, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()), cookie);
    return Reply{answer.status, answer.json, answer.sessionCookie()};
}

// Being a set, the result drops repeated ids, and an item without an id adds an empty string.
// Callers use it for membership and overlap, not for counting rows.
std::set<std::string> ids(const Json& items)
{
    std::set<std::string> out;
    for (const auto& item : items) out.insert(item.value("id", ""));
    return out;
}

// Anything but an array counts as not having the value, and entries that are not strings are
// skipped, so a wrongly shaped answer gives a failed check and no JSON exception. Letter case is
// ignored.
bool listHas(const Json& list, const std::string& wanted)
{
    if (!list.is_array()) return false;
    for (const auto& value : list)
        if (value.is_string() && QString::fromStdString(value.get<std::string>()).compare(
                                     QString::fromStdString(wanted), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Goes through QString because its lower-casing works on Unicode text, where a byte by byte
// conversion would handle only ASCII letters.
std::string lower(const std::string& text) { return QString::fromStdString(text).toLower().toStdString(); }

} // namespace

// One service and its data are shared by the tests, except the large catalogue test, which starts
// its own. Qt Test runs the slots in the order they are declared and nothing resets the data
// between them, so edits, new audiences and added articles stay for the tests that follow. Put
// tests that rely on the untouched seed before those that write.
class StandInCatalogueTest : public QObject
{
    Q_OBJECT

private:
    // Held by pointer because the service is only created in initTestCase. It lives until the test
    // object is destroyed, so it serves every slot.
    std::unique_ptr<StandInService> m_service;
    // Session cookies, not names or passwords. They are set once in initTestCase and decide whose
    // rights a request is answered with.
    QString m_owner, m_staff, m_trainee;

    QString api(const QString& path) const { return m_service->apiBase() + path; }
    Reply get(const QString& path, const QString& cookie) const { return request(api(path), "GET", nullptr, cookie); }
    // Takes the query without its question mark. An empty cookie is replaced by the owner's, so a
    // call with no session has to go through get() directly.
    Reply browse(const QString& query, const QString& cookie = {}) const
    {
        return get(QStringLiteral("/catalogue/items?") + query, cookie.isEmpty() ? m_owner : cookie);
    }
    QString login(const char* identity)
    {
        return signInAt(m_service->apiBase(), QString::fromLatin1(identity), QString::fromLatin1(kStaffPassword))
            .sessionCookie();
    }

private slots:
    // Qt Test runs this once before the other slots, and skips them all if a check in here fails.
    // The later tests therefore rely on a running service and three usable sessions without
    // checking again.
    void initTestCase()
    {
        m_service = std::make_unique<StandInService>(StandInService::withPasswords(
            QString::fromLatin1(kOwnerPassword), QString::fromLatin1(kStaffPassword)));
        QVERIFY2(m_service->started(), qPrintable(m_service->failure()));
        m_owner = demoSignInAt(m_service->apiBase()).sessionCookie();
        // Farhan edits articles, so he reads the Tally sync queue; rates he still may not see.
        QVERIFY(grantStandInRight(m_service->dataRoot(), QStringLiteral("farhan"), QStringLiteral("catalogue.edit")));
        // The right is granted in the data root before this sign-in, so the session starts with it
        // in place.
        m_staff = login("farhan");
        m_trainee = login("pooja");
        QVERIFY(!m_owner.isEmpty() && !m_staff.isEmpty() && !m_trainee.isEmpty());
    }

    void pageAnswersEveryKeyWithTheSeededVocabulary()
    {
        // The q here has no equals sign and no value. It has to be taken as an empty search that
        // filters nothing, or the 48 items and the total below would not come back.
        const auto answer = browse(QStringLiteral("archived=active&arrivals=all&arrivalLimit=100&q&paged=true&audience=all"
                                                  "&photos=all&stock=all&page=0&sort=name&direction=asc"));
        QCOMPARE(answer.status, 200);
        const auto& a = answer.json;
        // This check has to stay ahead of the lookups below. The answer is const, and nlohmann's
        // const operator[] requires the key to exist; it neither adds it nor throws.
        for (const auto* key : {"items", "total", "archivedCount", "categories", "colors", "sizes", "availableAudiences",
                                "stockStates", "photoStates", "audiences"})
            QVERIFY2(a.contains(key), key);
        // A page holds 48 articles, while total counts the whole result, so the two numbers differ
        // as soon as there is more than one page.
        QCOMPARE(a["items"].size(), std::size_t(48));
        QVERIFY(a["total"].get<int>() >= 300);
        QVERIFY(a["archivedCount"].get<int>() > 0);
        for (const auto& item : a["items"]) QVERIFY(!item.value("archived", false));
        // A wholesaler's groups, sizes in garment order, all four stock states, custom audiences by name.
        for (const auto* group : {"Kurtis", "Sarees", "Shirts", "Leggings", "Dupattas", "Kids Wear", "Suiting"})
            QVERIFY2(listHas(a["categories"], group), group);
        const auto sizes = a["sizes"].get<std::vector<std::string>>();
        // Gives the position of a size in the list, so the chain below tests order and not just
        // presence. Alphabetical order would fail it: 3XL would come first and M would stand
        // before S.
        const auto at = [&](const char* s) { return std::find(sizes.begin(), sizes.end(), s) - sizes.begin(); };
        QVERIFY(at("S") < at("M") && at("M") < at("XL") && at("XL") < at("XXL") && at("XXL") < at("3XL"));
        // Comparing the dumped text fixes the order of the states as well as their names.
        QCOMPARE(a["stockStates"].dump(), std::string(R"(["available","shortage","out_of_stock","unknown"])"));
        QCOMPARE(a["photoStates"].dump(), std::string(R"(["with","without"])"));
        // Here audiences is an object from id to display name, whereas availableAudiences below is
        // a plain list of ids.
        QCOMPARE(a["audiences"].value("plus-size", ""), std::string("Plus Size"));
        QCOMPARE(a["audiences"].value("women", ""), std::string("Women"));
        QVERIFY(listHas(a["availableAudiences"], "teens"));

        // Names ascending, the first page of the whole side.
        const auto& items = a["items"];
        // Starts at 1 because each name is compared with the one before it. Equal names are
        // allowed, and case is ignored on both sides.
        for (std::size_t i = 1; i < items.size(); ++i)
            QVERIFY(lower(items[i - 1]["name"]) <= lower(items[i]["name"]));
    }

    void seedCarriesEveryState()
    {
        // Without paged=true the whole active side comes in one answer, so the counts below cover
        // more than a first page. The array is copied, so it outlives the temporary reply.
        const auto all = browse(QStringLiteral("archived=active")).json["items"];
        std::set<std::string> policies, writes;
        std::size_t withoutPhotos = 0, manyPhotos = 0, noted = 0, gst5 = 0, gst12 = 0;
        for (const auto& item : all) {
            policies.insert(item.value("availabilityPolicy", ""));
            // value() throws on anything but an object, so articles whose tallyWrite is not an
            // object are passed over first.
            if (item["tallyWrite"].is_object()) writes.insert(item["tallyWrite"].value("status", ""));
            // Each comparison gives a bool, which adds 0 or 1, so these sums count the articles
            // that meet the condition.
            withoutPhotos += item["photos"].empty();
            manyPhotos += item["photos"].size() >= 9;
            QVERIFY(item["photos"].size() <= 12);
            noted += !item["note"].value("text", "").empty();
            // The tax is in basis points, hundredths of a percent: 500 is 5 % and 1200 is 12 %.
            gst5 += item.value("taxBps", 0) == 500;
            gst12 += item.value("taxBps", 0) == 1200;
        }
        // The sets must be equal. An article without a policy would have added an empty string and
        // failed this. The write states on the next line only have to be present, and others may
        // occur beside them.
        QVERIFY(policies == (std::set<std::string>{"can_produce", "stock_only", "ask_owner"}));
        for (const auto* state : {"staged", "synced", "cancelled"}) QVERIFY2(writes.count(state), state);
        QVERIFY(withoutPhotos > 0 && manyPhotos > 0 && noted > 0 && gst5 > 0 && gst12 > 0);
    }

    // Each row pairs a query with the rule its results must meet. A rule is a key, then an equals
    // sign, then the accepted values separated by a bar; the archive row is a key alone.
    void filtersKeepOnlyMatchingArticles_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("rule");
        QTest::newRow("audience") << "audience=plus-size" << "audience=plus-size";
        QTest::newRow("unclassified") << "audience=unclassified" << "audience=unclassified";
        QTest::newRow("two groups") << "groups=Kurtis&groups=Sarees" << "group=Kurtis|Sarees";
        QTest::newRow("one colour") << "color=Navy" << "colour=navy";
        QTest::newRow("two colours") << "colors=Navy&colors=Maroon" << "colour=navy|maroon";
        QTest::newRow("one size") << "size=XL" << "size=xl";
        QTest::newRow("photos without") << "photos=without" << "photos=0";
        QTest::newRow("shortage") << "stock=shortage" << "stock=shortage";
        QTest::newRow("unknown stock") << "stock=unknown" << "stock=unknown";
        QTest::newRow("ask owner") << "availabilityPolicy=ask_owner" << "policy=ask_owner";
        QTest::newRow("archive") << "archived=archived" << "archived";
        QTest::newRow("search, any case") << "q=kUrTi" << "text=kurti";
        QTest::newRow("search, words in any order") << "q=kurti%20Bandhani" << "words=kurti bandhani";
        QTest::newRow("combined") << "groups=Kurtis&size=XL&stock=available&q=rayon" << "group=Kurtis";
    }

    void filtersKeepOnlyMatchingArticles()
    {
        QFETCH(QString, query);
        QFETCH(QString, rule);
        const auto answer = browse(query);
        QCOMPARE(answer.status, 200);
        const auto& items = answer.json["items"];
        // An empty list would go through the loop below without a single check, so it has to fail
        // here.
        QVERIFY2(!items.empty(), "the seed has articles for every filter");
        // These queries do not ask for pages, so the answer must hold every match and total must
        // equal the number of items.
        QCOMPARE(answer.json["total"].get<std::size_t>(), items.size());
        // The rule group=Kurtis|Sarees gives the key group and the wanted text Kurtis|Sarees,
        // which the next line splits into two options. The rule archived has no equals sign, so it
        // gives that key and an empty wanted text.
        const auto [key, wanted] = std::pair{rule.section('=', 0, 0).toStdString(), rule.section('=', 1).toStdString()};
        const auto options = QString::fromStdString(wanted).split('|');
        const auto oneOf = [&](const std::string& value) {
            return options.contains(QString::fromStdString(value), Qt::CaseInsensitive);
        };
        // One accepted value in the list is enough: an article in Navy and Red passes the rule
        // colour=navy|maroon.
        const auto anyOf = [&](const Json& list) {
            for (const auto& v : list)
                if (oneOf(v.get<std::string>())) return true;
            return false;
        };
        for (const auto& item : items) {
            const auto archived = item.value("archived", false);
            // Checks both directions. The archive row must return archived articles only, and
            // every other row, none of which names a side, must return active ones only.
            QCOMPARE(archived, key == "archived");
            if (key == "audience") QVERIFY(oneOf(item.value("audience", "")));
            if (key == "group") QVERIFY(oneOf(item.value("category", "")));
            if (key == "colour") QVERIFY(anyOf(item["colors"]));
            if (key == "size") QVERIFY(anyOf(item["sizes"]));
            if (key == "photos") QVERIFY(item["photos"].empty());
            if (key == "stock") QVERIFY(oneOf(item["stock"].value("status", "")));
            if (key == "policy") QVERIFY(oneOf(item.value("availabilityPolicy", "")));
            // The search may have matched in any field, so the whole record is searched as text.
            // Only the record is lower-cased, so the rule itself has to be written in lower case.
            if (key == "text") QVERIFY(lower(item.dump()).find(wanted) != std::string::npos);
            // This rule has no bar, so its words are all in the first option: kurti bandhani
            // becomes kurti and bandhani, and each must be found somewhere in the record.
            if (key == "words")
                for (const auto& word : options.first().split(' '))
                    QVERIFY(lower(item.dump()).find(word.toStdString()) != std::string::npos);
        }
    }

    void postedQueryAnswersLikeTheQueryString()
    {
        std::vector<std::string> selected;
        // Pads the number to four digits, so 7 becomes itm-0007 and 201 becomes itm-0201, the form
        // of the seeded ids.
        for (int i = 1; i <= 201; ++i) selected.push_back("itm-" + QString::number(i).rightJustified(4, '0').toStdString());
        // nlohmann reads a braced list as an object only when every entry is a pair starting with
        // a string. That makes the outer list an object, and the two colours an array.
        const Json body{{"archived", "active"}, {"arrivals", "all"},  {"arrivalLimit", "100"}, {"selected", selected},
                        {"q", ""},               {"paged", "true"},   {"audience", "women"},   {"colors", {"Navy", "Maroon"}},
                        {"photos", "all"},       {"stock", "all"},    {"page", "1"},           {"sort", "price"},
                        {"direction", "desc"}};
        const auto posted = request(api(QStringLiteral("/catalogue/browse")), "POST", body, m_owner);
        QCOMPARE(posted.status, 200);
        // The same request as the posted body, but without the selected ids. The answers must
        // still be equal, so selected may not change what is returned.
        const auto queried = browse(QStringLiteral("archived=active&arrivals=all&arrivalLimit=100&q&paged=true&audience="
                                                   "women&colors=Navy&colors=Maroon&photos=all&stock=all&page=1&sort="
                                                   "price&direction=desc"));
        // Compares everything at once: items and their order, total and the filter lists. The
        // check that follows rules out two answers that agree only because both are empty.
        QCOMPARE(posted.json.dump(), queried.json.dump());
        QVERIFY(!posted.json["items"].empty());
    }

    void everySortKeyOrdersBothWays_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QString>("field");
        QTest::newRow("name") << "name" << "name";
        QTest::newRow("category") << "category" << "category";
        // Sizes and colours are lists, with no single field to compare, so the empty field name
        // limits these rows to the status and the number of items.
        QTest::newRow("sizes") << "sizes" << "";
        QTest::newRow("colors") << "colors" << "";
        QTest::newRow("packing") << "packingQuantity" << "packingQuantity";
        QTest::newRow("set of") << "setOf" << "setOf";
        QTest::newRow("description") << "description" << "description";
        QTest::newRow("stock") << "stock" << "stock.balance";
        QTest::newRow("price") << "price" << "pricePaise";
        QTest::newRow("min qty") << "minQty" << "minQty";
        QTest::newRow("tax") << "tax" << "taxBps";
        QTest::newRow("unit") << "unit" << "unit";
        QTest::newRow("audience") << "audience" << "audience";
    }

    void everySortKeyOrdersBothWays()
    {
        QFETCH(QString, sort);
        QFETCH(QString, field);
        // Returns a copy of the value that the sort key orders by. The balance is nested inside
        // stock, so it needs its own branch; the other fields sit directly on the article.
        const auto value = [&](const Json& item) -> Json {
            if (field == "stock.balance") return item["stock"]["balance"];
            return item[field.toStdString()];
        };
        for (const auto* direction : {"asc", "desc"}) {
            const auto answer = browse(QStringLiteral("sort=%1&direction=%2").arg(sort, direction));
            QCOMPARE(answer.status, 200);
            const auto& items = answer.json["items"];
            // More than 300 items shows that a sort alone does not cut the answer to a page, so
            // the order is checked over the whole side.
            QVERIFY(items.size() > 300);
            if (field.isEmpty()) continue;
            const bool desc = QByteArray(direction) == "desc";
            for (std::size_t i = 1; i < items.size(); ++i) {
                const auto a = value(items[i - 1]), b = value(items[i]);
                // Numbers are compared as numbers because as text 1200 would come before 900. Text
                // is compared without case, and ties pass in either direction.
                const bool inOrder = a.is_number() ? (desc ? a >= b : a <= b)
                                                   : (desc ? lower(a.get<std::string>()) >= lower(b.get<std::string>())
                                                           : lower(a.get<std::string>()) <= lower(b.get<std::string>()));
                QVERIFY2(inOrder, qPrintable(QString::fromStdString(a.dump() + " then " + b.dump())));
            }
        }
    }

    void pagesSplitTheResultInFortyEights()
    {
        const auto first = browse(QStringLiteral("paged=true&page=0")).json;
        const auto second = browse(QStringLiteral("paged=true&page=1")).json;
        QCOMPARE(first["items"].size(), std::size_t(48));
        // Without a sort (the pickers send none) articles come in the order they were added.
        QCOMPARE(stringAt(first["items"][0], "id"), std::string("itm-0001"));
        QCOMPARE(second["total"].dump(), first["total"].dump());
        auto both = ids(first["items"]);
        // insert() reports false in second when the id is already there, so an article that
        // appears on both pages fails the test.
        for (const auto& id : ids(second["items"])) QVERIFY(both.insert(id).second);
        // Page 500 would start at article 500 x 48 = 24000. Being past the end is not an error:
        // the list is empty and total stays the same.
        const auto past = browse(QStringLiteral("paged=true&page=500")).json;
        QVERIFY(past["items"].empty());
        QCOMPARE(past["total"].dump(), first["total"].dump());
        // The latest arrivals are the last articles added, before any other filter.
        const auto latest = browse(QStringLiteral("arrivals=latest&arrivalLimit=5")).json;
        // The limit is part of the filtering, so total is 5 and not the size of the catalogue.
        QCOMPARE(latest["total"].get<int>(), 5);
    }

    void badValuesAreRefused_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("sort") << "sort=colour";
        QTest::newRow("direction") << "direction=up";
        QTest::newRow("photos") << "photos=some";
        QTest::newRow("stock") << "stock=plenty";
        QTest::newRow("policy") << "availabilityPolicy=never";
        QTest::newRow("side") << "archived=both";
        QTest::newRow("page") << "page=-1";
        QTest::newRow("arrival limit") << "arrivals=latest&arrivalLimit=0";
        QTest::newRow("search too long") << "q=" + QString(201, QLatin1Char('a'));
        QStringList words;
        // The loop makes 41 words, w0 to w40. Joined they take 20 + 93 characters and 40
        // separators, 153 in all, which is shorter than the 201 of the row above, so this row
        // tests the number of words and not the length.
        for (int n = 0; n <= 40; ++n) words << QStringLiteral("w%1").arg(n);
        QTest::newRow("search of too many words") << "q=" + words.join(QLatin1Char('+'));
    }

    void badValuesAreRefused()
    {
        QFETCH(QString, query);
        const auto answer = browse(query);
        QCOMPARE(answer.status, 400);
        // A refusal must also carry a message in error; the status alone is not enough.
        QVERIFY(!stringAt(answer.json, "error").empty());
    }

    void rightsPruneWhatTheUserMayNotSee()
    {
        // Staff hold no rates by default; the trainee sees no stock figures.
        const auto staff = browse(QStringLiteral("paged=true"), m_staff);
        QCOMPARE(staff.status, 200);
        // The rate's key must be missing altogether; a null value would fail this too. Stock has
        // to be present, which shows that the two rights are separate.
        for (const auto& item : staff.json["items"]) QVERIFY(!item.contains("pricePaise") && item.contains("stock"));
        // The order alone would tell which articles cost more, so the request is refused and not
        // answered in some other order.
        QCOMPARE(browse(QStringLiteral("sort=price"), m_staff).status, 403);

        const auto trainee = browse(QStringLiteral("paged=true"), m_trainee);
        QCOMPARE(trainee.status, 200);
        QVERIFY(!trainee.json.contains("stockStates"));
        for (const auto& item : trainee.json["items"]) QVERIFY(!item.contains("stock"));
        // Both the filter and the sort would reveal stock through which articles come back or
        // where they stand, so each is refused even though the figures themselves are left out.
        for (const auto* query : {"stock=shortage", "sort=stock"})
            QCOMPARE(browse(QString::fromLatin1(query), m_trainee).status, 403);

        // A rate change waiting for Tally does not show the rate to staff either.
        const auto summary = get(QStringLiteral("/catalogue/sync/pending-summary"), m_staff).json;
        // At least one staged entry is needed, or the loop over them would check nothing.
        QVERIFY(summary["totalStaged"].get<int>() > 0);
        QCOMPARE(summary["totalStaged"].get<std::size_t>(), summary["stagedItems"].size());
        for (const auto& entry : summary["stagedItems"])
            if (entry["kind"] == "edit") QVERIFY(!entry["fields"].contains("pricePaise"));
        const auto owners = get(QStringLiteral("/catalogue/sync/pending-summary"), m_owner).json;
        // The counterpart of the check on staff: the owner does get a rate in the same queue, so
        // its absence there comes from the rights and not from the data.
        QVERIFY(owners["stagedItems"].dump().find("pricePaise") != std::string::npos);
        QCOMPARE(owners["attentionCount"].get<std::size_t>(), owners["attentionItems"].size());
        // The demo's bridge is paired with the workspace.
        QCOMPARE(owners["bridgePaired"].dump(), std::string("true"));

        // Uses get() because browse() would put the owner's cookie in place of the empty one. No
        // session is 401, while a session without the right is 403.
        QCOMPARE(get(QStringLiteral("/catalogue/items"), {}).status, 401);
    }

    // Rate and tax (and whether a tax is set up) reach no record of a teammate without the rates right.
    void ratesAndTaxReachNoRecordWithoutTheRight_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        // Names the key in the answer that holds the records, since the four reads do not share
        // one.
        QTest::addColumn<QString>("list");
        QTest::newRow("browse") << "GET" << "/catalogue/items" << "items";
        QTest::newRow("posted browse") << "POST" << "/catalogue/browse" << "items";
        QTest::newRow("snapshot") << "GET" << "/bootstrap" << "products";
        QTest::newRow("sync summary") << "GET" << "/catalogue/sync/pending-summary" << "stagedItems";
    }

    void ratesAndTaxReachNoRecordWithoutTheRight()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, list);
        // The posted browse needs an object as its body, so it sends an empty one. For GET the
        // null Json means that no body is sent.
        const auto read = [&](const QString& cookie) {
            return request(api(path), method.toLatin1(), method == "POST" ? Json::object() : Json(), cookie);
        };
        // Collects the key names at every depth, so a rate nested inside fields or another object
        // is found as well as one at the top. The walk is a std::function because a lambda held in
        // auto could not call itself by name.
        const auto keysIn = [](const Json& records) {
            std::set<std::string> found;
            const std::function<void(const Json&)> walk = [&](const Json& value) {
                if (value.is_object())
                    for (const auto& [key, entry] : value.items()) {
                        found.insert(key);
                        walk(entry);
                    }
                else if (value.is_array())
                    for (const auto& entry : value) walk(entry);
            };
            walk(records);
            return found;
        };
        const auto owners = read(m_owner);
        QCOMPARE(owners.status, 200);
        const auto& ownerRecords = owners.json[list.toStdString()];
        QVERIFY(!ownerRecords.empty());
        const auto ownerKeys = keysIn(ownerRecords);
        // The owner has to receive these keys first; otherwise their absence for staff would prove
        // nothing. The sync queue is only required to show the rate, and the snapshot does not
        // have to show taxConfigured.
        QVERIFY(ownerKeys.count("pricePaise"));
        if (list != "stagedItems") QVERIFY(ownerKeys.count("taxBps") && (list == "products" || ownerKeys.count("taxConfigured")));

        const auto staff = read(m_staff);
        QCOMPARE(staff.status, 200);
        // The Tally queue also lists order forms and vouchers, which a teammate sees only of their own.
        const auto articles = [&](const Json& records) {
            return list != "stagedItems" ? records.size()
                                         : std::size_t(std::count_if(records.begin(), records.end(), [](const Json& item) {
                                               return item.contains("productId");
                                           }));
        };
        // Equal counts show that staff lose only fields. Leaving out whole articles would also
        // hide the rates, but would fail here.
        QCOMPARE(articles(staff.json[list.toStdString()]), articles(ownerRecords));
        const auto staffKeys = keysIn(staff.json[list.toStdString()]);
        for (const auto* hidden : {"pricePaise", "priceAdjustPercent", "taxBps", "taxConfigured"})
            QVERIFY2(!staffKeys.count(hidden), hidden);
    }

    void ordersByRateOrTaxOnlyWithTheRight_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::newRow("rate") << "price";
        QTest::newRow("tax") << "tax";
    }

    void ordersByRateOrTaxOnlyWithTheRight()
    {
        QFETCH(QString, sort);
        // The owner's request shows that the sort key is valid, so the refusals below can only
        // come from the missing right. They are checked for the query string and the posted form
        // alike.
        QCOMPARE(browse(QStringLiteral("sort=") + sort).status, 200);
        for (const auto& method : {QByteArray("GET"), QByteArray("POST")}) {
            const auto refused = method == "GET" ? browse(QStringLiteral("sort=") + sort, m_staff)
                                                 : request(api(QStringLiteral("/catalogue/browse")), "POST",
                                                           Json{{"sort", sort.toStdString()}}, m_staff);
            QCOMPARE(refused.status, 403);
            QVERIFY(!stringAt(refused.json, "error").empty());
        }
    }

    void searchFindsDescriptions_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("found");
        QTest::newRow("other case") << "Hand-finished ZARI Selvedge on both ends" << "zari selvedge" << true;
        QTest::newRow("Hindi") << "किनारी वाला दुपट्टा" << "किनारी" << true;
        // Read as a pattern, this search would want x3 followed directly by a blank, and the
        // description has a bracket in between. It is found only when the marks are taken
        // literally.
        QTest::newRow("regex marks are plain text") << "Pleats (x3) + lining" << "(x3) +" << true;
        // The word searched for comes after 2100 other characters and a blank. The edit must still
        // be accepted with 200, but the search must not reach that far.
        QTest::newRow("past the searched length") << QString(2100, QLatin1Char('w')) + " tailend phrase" << "tailend"
                                                  << false;
    }

    void searchFindsDescriptions()
    {
        QFETCH(QString, description);
        QFETCH(QString, search);
        QFETCH(bool, found);
        const Json edit{{"fields", {{"description", description.toStdString()}}}};
        // Every row overwrites the description of the same article, so no row depends on what an
        // earlier one wrote.
        QCOMPARE(request(api(QStringLiteral("/catalogue/items/itm-0007/edit")), "PUT", edit, m_owner).status, 200);
        // Percent encoding keeps a plus sign from being read as a blank and turns the Hindi text
        // into ASCII, so the Latin-1 conversion loses nothing.
        const auto answer = browse(QStringLiteral("q=") + QString::fromLatin1(QUrl::toPercentEncoding(search)));
        QCOMPARE(answer.status, 200);
        QCOMPARE(ids(answer.json["items"]).count("itm-0007"), std::size_t(found ? 1 : 0));
        // The descriptions hold wording that no other article has, so a hit must be the only one.
        // A search that ignored q would find the article too, but fail on the total.
        if (found) QCOMPARE(answer.json["total"].dump(), std::string("1"));
    }

    // {code} and {group} stand for the article's own code and stock group.
    void searchMatchesEveryWordInAnyOrder_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("found");
        QTest::newRow("words in order") << "zephyr bandhani" << true;
        QTest::newRow("words in another order") << "Kurti ZEPHYR straight" << true;
        QTest::newRow("parts of words") << "kurt zeph band" << true;
        QTest::newRow("code and group") << "{group} {code}" << true;
        QTest::newRow("Hindi words in another order") << "चुनरी बंधेज" << true;
        // One word stands in the description and the other in the name, so the words of a search
        // may be matched in different fields of the same article.
        QTest::newRow("Hindi and English") << "चुनरी zephyr" << true;
        QTest::newRow("blanks around and between") << "  kurti \t  zephyr " << true;
        // The first word does occur in the article, so this row fails if a single matching word is
        // enough.
        QTest::newRow("one word missing") << "zephyr silk" << false;
        QTest::newRow("no word found") << "velvetine" << false;
    }

    void searchMatchesEveryWordInAnyOrder()
    {
        QFETCH(QString, search);
        QFETCH(bool, found);
        const Json edit{{"fields",
                         {{"name", "Zephyr Bandhani Straight Kurti"},
                          {"sku", "ZQ-4417"},
                          {"description", "हाथ से बंधी बंधेज चुनरी"}}}};
        const auto saved = request(api(QStringLiteral("/catalogue/items/itm-0011/edit")), "PUT", edit, m_owner);
        QCOMPARE(saved.status, 200);
        // The group is read from the saved record, so the code and group row does not depend on
        // which group the seed gave this article.
        const auto group = QString::fromStdString(stringAt(saved.json["item"], "category"));
        QVERIFY(!group.isEmpty());
        // The code is filled in lower case although it was saved in capitals, so that row also
        // covers case. Rows without the marks pass through unchanged.
        search.replace(QStringLiteral("{code}"), QStringLiteral("zq-4417")).replace(QStringLiteral("{group}"), group);
        const auto answer = browse(QStringLiteral("q=") + QString::fromLatin1(QUrl::toPercentEncoding(search)));
        QCOMPARE(answer.status, 200);
        QCOMPARE(ids(answer.json["items"]).count("itm-0011"), std::size_t(found ? 1 : 0));
        if (found) QCOMPARE(answer.json["total"].dump(), std::string("1"));
    }

    void viewPreferenceIsKeptPerUser()
    {
        const auto path = QStringLiteral("/catalogue/preferences");
        // Read before anything is written, so this is the default view. The trainee's later read
        // must still give it after staff have changed theirs.
        QCOMPARE(stringAt(get(path, m_staff).json, "view"), std::string("grid"));
        QCOMPARE(request(api(path), "PUT", Json{{"view", "list"}}, m_staff).status, 200);
        QCOMPARE(stringAt(get(path, m_staff).json, "view"), std::string("list"));
        QCOMPARE(stringAt(get(path, m_trainee).json, "view"), std::string("grid"));
        const auto bad = request(api(path), "PUT", Json{{"view", "tiles"}}, m_staff);
        QCOMPARE(bad.status, 400);
        QVERIFY(!stringAt(bad.json, "error").empty());
        // A refused value must leave the stored one alone: still list, neither tiles nor back to
        // grid.
        QCOMPARE(stringAt(get(path, m_staff).json, "view"), std::string("list"));
    }

    void audiencesAndGroupsClassifyArticles()
    {
        const auto listed = get(QStringLiteral("/catalogue/audiences"), m_owner).json;
        QVERIFY(listed["custom"].dump().find("Plus Size") != std::string::npos);
        QVERIFY(!listed["audiences"].contains("all"));

        const auto created = request(api(QStringLiteral("/catalogue/audiences")), "POST", Json{{"name", "Festive Wear"}}, m_owner);
        QCOMPARE(created.status, 200);
        const auto id = stringAt(created.json, "id");
        // The id comes from the name, lower-cased and with a hyphen for the blank: Festive Wear
        // gives festive-wear. The later queries use this id and not the name.
        QCOMPARE(id, std::string("festive-wear"));
        // Differs from the audience just created only in case and still clashes. The next request
        // shows that a name already in use before this test clashes too.
        QCOMPARE(request(api(QStringLiteral("/catalogue/audiences")), "POST", Json{{"name", "festive wear"}}, m_owner).status, 409);
        QCOMPARE(request(api(QStringLiteral("/catalogue/audiences")), "POST", Json{{"name", "Men"}}, m_owner).status, 409);
        QCOMPARE(request(api(QStringLiteral("/catalogue/audiences")), "POST", Json{{"name", "X"}}, m_staff).status, 403);

        const auto groups = get(QStringLiteral("/catalogue/groups"), m_owner).json;
        // The count is taken before the group is assigned and before a new article joins it,
        // because it is compared with the number of reclassified articles below.
        int dupattas = 0;
        for (const auto& group : groups["groups"])
            if (group["name"] == "Dupattas") dupattas = group["count"].get<int>();
        QVERIFY(dupattas > 0);
        QCOMPARE(groups["audiences"].value(id, ""), std::string("Festive Wear"));

        const Json assign{{"groups", {"Dupattas"}}, {"audience", id}};
        QCOMPARE(request(api(QStringLiteral("/catalogue/groups")), "PUT", assign, m_staff).status, 403);
        // The group exists and the owner has the right, so the unknown audience is the only thing
        // left to refuse.
        const Json unknown{{"groups", {"Dupattas"}}, {"audience", "nobody"}};
        QCOMPARE(request(api(QStringLiteral("/catalogue/groups")), "PUT", unknown, m_owner).status, 400);
        QCOMPARE(request(api(QStringLiteral("/catalogue/groups")), "PUT", assign, m_owner).status, 200);
        const auto festive = browse(QStringLiteral("audience=festive-wear&archived=active")).json;
        const auto archived = browse(QStringLiteral("audience=festive-wear&archived=archived")).json;
        // The group's count includes archived articles, so both sides must be added. Assigning the
        // group has to reach the articles already in it, not just later ones.
        QCOMPARE(festive["total"].get<int>() + archived["total"].get<int>(), dupattas);
        QVERIFY(listHas(festive["availableAudiences"], id));

        // A new article of the group inherits its audience and arrives last.
        const Json product{{"name", "Chiffon Gota Patti Dupatta"}, {"sku", "DUP-NEW-1"}, {"category", "Dupattas"},
                           {"fabric", "Chiffon"}, {"sizes", "Free Size"}, {"colors", "Red, Mustard"}, {"unit", "piece"},
                           {"pricePaise", 34900}, {"taxBps", 500}, {"minQty", 10}, {"packingQuantity", "10"},
                           {"description", "Gota patti border"}};
        const auto added = request(api(QStringLiteral("/products")), "POST", product, m_owner);
        QCOMPARE(added.status, 201);
        QCOMPARE(added.json["item"].value("audience", ""), id);
        QCOMPARE(added.json["item"]["colors"].dump(), std::string(R"(["Red","Mustard"])"));
        const auto latest = browse(QStringLiteral("arrivals=latest&arrivalLimit=1")).json;
        QCOMPARE(latest["items"][0].value("sku", ""), std::string("DUP-NEW-1"));
        // No stock figure was sent with the article, and that must read as unknown, not as out of
        // stock.
        QCOMPARE(latest["items"][0]["stock"].value("status", ""), std::string("unknown"));

        QCOMPARE(request(api(QStringLiteral("/products")), "POST", product, m_owner).status, 409);
        // The refused copies each get a new sku, because the original one would already be
        // answered with 409. That leaves the blank name, the tax or the missing right as the
        // reason.
        auto nameless = product;
        nameless["name"] = "  ";
        nameless["sku"] = "DUP-NEW-2";
        QCOMPARE(request(api(QStringLiteral("/products")), "POST", nameless, m_owner).status, 400);
        auto badTax = product;
        badTax["sku"] = "DUP-NEW-3";
        // In basis points this is 200 %, far above the 5 % of the article that was accepted.
        badTax["taxBps"] = 20000;
        QCOMPARE(request(api(QStringLiteral("/products")), "POST", badTax, m_owner).status, 400);
        auto staffs = product;
        staffs["sku"] = "DUP-NEW-4";
        QCOMPARE(request(api(QStringLiteral("/products")), "POST", staffs, m_staff).status, 403);
    }

    // Runs on its own service, so the shared data is untouched, and the service ends with the
    // function. The times are only logged; slowness alone fails no check here.
    void largeCatalogueAnswersAFilteredPage()
    {
        QElapsedTimer seeding;
        seeding.start();
        StandInService large(StandInService::Options{{QStringLiteral("--seed"), QStringLiteral("large")}, {}, {}});
        QVERIFY2(large.started(), qPrintable(large.failure()));
        qInfo("seeded 20000 articles in %lld ms", seeding.elapsed());
        const auto owner = demoSignInAt(large.apiBase()).sessionCookie();
        const auto page = [&](const QString& query) {
            QElapsedTimer timer;
            timer.start();
            auto answer = request(large.apiBase() + QStringLiteral("/catalogue/items?") + query, "GET", nullptr, owner);
            qInfo("%s: %lld ms", qPrintable(query), timer.elapsed());
            return answer;
        };
        const auto first = page(QStringLiteral("paged=true"));
        QCOMPARE(first.status, 200);
        // The total covers the active side only, so it is compared with a bound below the 20000
        // seeded articles.
        QVERIFY(first.json["total"].get<int>() > 19000);
        const auto filtered = page(QStringLiteral("paged=true&groups=Kurtis&size=XL&stock=available&sort=price&direction=desc"));
        QCOMPARE(filtered.status, 200);
        QCOMPARE(filtered.json["items"].size(), std::size_t(48));
        // Pages count from 0, so page 2 starts after 2 x 48 = 96 articles. It is filled only if
        // more than 96 match the search.
        const auto searched = page(QStringLiteral("paged=true&q=navy&page=2&sort=sizes"));
        QCOMPARE(searched.status, 200);
        QVERIFY(!searched.json["items"].empty());
    }
};

// Supplies main() with an event loop but no GUI, so no display is needed. The moc include after it
// is required because a class with Q_OBJECT is defined in this .cpp and not in a header.
QTEST_GUILESS_MAIN(StandInCatalogueTest)
#include "test_service_catalogue.moc"
