// The stand-in's customer directory over real HTTP on loopback: every filter and sort on a set
// of customers made for the test (natural order, empty keys last, ties), the follow-up windows
// against the service's today, paging to the last page and past it, the facets and labels, and
// whose customers each teammate sees.
#include "support/stand_in_team.h"

#include <QtTest>
#include <QUrl>

#include <map>
#include <set>

namespace {

// Set as the interest of the customers that add() creates, so a query with q=zqx narrows the
// directory to them and leaves out the demo's own customers.
constexpr auto kProbe = "zqx probe";

// Turns a list of records into a string such as "G H F", so that one comparison covers both
// membership and order. An id missing from names is printed as it is, so an unexpected customer
// shows up in the failure message instead of being dropped.
std::string ids(const Json& items, const std::map<std::string, std::string>& names)
{
    std::string out;
    for (const auto& item : items) {
        const auto id = item.value("id", std::string());
        const auto it = names.find(id);
        out += (out.empty() ? "" : " ") + (it == names.end() ? id : it->second);
    }
    return out;
}

} // namespace

// Qt Test runs the slots in the order they are declared, against one service whose data is kept
// between them. Customers added by one test are therefore still there for the next. The last test
// renames, revalues and deletes the lettered customers, so a test that expects their first state
// has to stand before it.
class TestServiceCrm : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StandInTeam> m_team;
    QString m_farhan, m_pooja;
    std::map<std::string, std::string> m_names; // id → the letter the cases name it by
    std::map<std::string, std::string> m_ids;   // letter → id

    HttpAnswer directory(const QString& query, const QString& cookie) const
    {
        return m_team->get(QStringLiteral("/customer-directory?") + query, cookie);
    }

    // Creates one customer and records its id in both maps, which must stay in step: m_names turns
    // answers into letters, m_ids turns letters into paths. A letter may be used once, since it
    // also forms the requestId. A failing QVERIFY2 leaves just this helper, so the caller carries
    // on and the letter stays unrecorded.
    void add(const std::string& letter, Json fields, const QString& cookie)
    {
        fields["interest"] = kProbe;
        fields["requestId"] = "probe-" + letter;
        const auto answer = m_team->post(QStringLiteral("/leads"), fields, cookie);
        QVERIFY2(answer.status == 200, answer.body.constData());
        const auto id = answer.json["id"].get<std::string>();
        m_names[id] = letter;
        m_ids[letter] = id;
    }

private slots:
    void initTestCase()
    {
        m_team = std::make_unique<StandInTeam>();
        QVERIFY2(m_team->ready(), qPrintable(m_team->failure()));
        m_farhan = m_team->login(QStringLiteral("farhan"), QString::fromLatin1(StandInTeam::kStaffPassword));
        m_pooja = m_team->login(QStringLiteral("pooja"), QString::fromLatin1(StandInTeam::kStaffPassword));
        QVERIFY(!m_farhan.isEmpty() && !m_pooja.isEmpty());
        const auto& owner = m_team->owner();
        // The values are chosen to collide. "Item 10" against "Item 2" tells number order from
        // text order; "Item 2" and "item 2 " tie once case and the trailing blank are ignored;
        // "a1" and "A01" tie because both digit runs are 1. Two customers share each of Surat and
        // Agra, G and H share a value, and several have no city or follow-up date. A changed field
        // here moves letters in many expected rows.
        add("A", {{"company", "Item 10"}, {"contact", "Bela"}, {"city", "Surat"}, {"valuePaise", 50000},
                  {"stage", "Qualified"}, {"followUp", "2026-12-30"}, {"businessType", "retailer"},
                  {"source", "Referral"}, {"categoryIds", {"women"}}, {"preferredBrands", {"Kurtis"}}},
            owner);
        add("B", {{"company", "Item 2"}, {"contact", "Asha"}, {"city", "agra"}, {"valuePaise", 0},
                  {"phone", "98765 43210"}, {"stage", "New enquiry"}, {"followUp", "2026-12-31"},
                  {"businessType", "wholesaler"}},
            owner);
        // C has no follow-up date but an open stage, while F and J below are undated and closed.
        // That difference is what the Unscheduled row tests.
        add("C", {{"company", "item 2 "}, {"contact", "Chetan"}, {"city", "Delhi"}, {"valuePaise", 20000},
                  {"stage", "Qualified"}},
            owner);
        add("D", {{"company", "Zeta Mart"}, {"contact", "Devi"}, {"valuePaise", 90000}, {"stage", "Negotiation"},
                  {"followUp", "2027-01-05"}, {"businessType", "both"}, {"categoryIds", {"women"}},
                  {"preferredBrands", {"Sarees"}}},
            owner);
        add("F", {{"company", "Alpha Traders"}, {"contact", "Farooq"}, {"city", "Surat"}, {"valuePaise", 1000000},
                  {"stage", "Lost"}, {"lostReason", "Price"}, {"source", "Other"}},
            owner);
        add("G", {{"company", "a1"}, {"contact", "Xa"}, {"city", "Bhopal"}, {"valuePaise", 10000},
                  {"followUp", "2027-01-30"}},
            owner);
        add("H", {{"company", "A01"}, {"contact", "Xb"}, {"city", "Agra"}, {"valuePaise", 10000}}, owner);
        // J is shared from the start with user-trainee. The private workspace case later adds its
        // own new member to this list.
        add("J", {{"company", "Juhi Sarees"}, {"contact", "Juhi"}, {"valuePaise", 300000}, {"stage", "Won"},
                  {"sharedWithUserIds", {"user-trainee"}}},
            owner);
        // The one lettered customer added with a teammate's cookie instead of the owner's. The
        // visibility tests turn on whether a given user can see it.
        add("I", {{"company", "Farhan Leads"}, {"contact", "Ishan"}, {"valuePaise", 400000}}, m_farhan);
    }

    // Qt Test calls this even when initTestCase has failed, and resetting an empty pointer does
    // nothing.
    void cleanupTestCase() { m_team.reset(); }

    void filtersAndSorts_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("expected");
        // Names compare naturally and case-blind; ties go by contact, then id.
        QTest::newRow("name ascending") << "sort=name_asc" << "G H F I B C A J D";
        // Descending reverses the names but not the tie-break: B still precedes C (Asha, Chetan)
        // and G precedes H (Xa, Xb). Simply reversing the ascending list would give C B and H G.
        QTest::newRow("name descending keeps ties ascending") << "sort=name_desc" << "D J A B C I F G H";
        QTest::newRow("contact") << "sort=contact_asc" << "B A C D F I J G H";
        // Customers with the same city go by name: H ("A01") precedes B ("Item 2") although B's
        // contact, Asha, sorts before Xb. I, J and D have no city and follow in name order.
        QTest::newRow("city: letter case ignored, empty last") << "sort=city_asc" << "H B G C F A I J D";
        QTest::newRow("value highest first") << "sort=value_desc" << "F I J D A C G H B";
        QTest::newRow("value lowest first") << "sort=value_asc" << "B G H C A D J I F";
        QTest::newRow("follow-up soonest, none last") << "sort=followup_asc" << "A B D G H F I C J";
        QTest::newRow("stage") << "stage=Qualified" << "C A";
        // A customer marked "both" also answers to the retailer filter, which brings in D. The
        // next row shows that this does not work in reverse: asking for "both" leaves out the
        // plain retailer A.
        QTest::newRow("retailers include both") << "businessType=retailer" << "A D";
        QTest::newRow("both only") << "businessType=both" << "D";
        QTest::newRow("city, any letter case") << "city=AGRA" << "H B";
        QTest::newRow("deals in") << "segment=women" << "A D";
        QTest::newRow("brand, any letter case") << "brand=sarees" << "D";
        QTest::newRow("source") << "source=Referral" << "A";
        QTest::newRow("added by a teammate") << "addedBy=user-staff" << "I";
        QTest::newRow("added by the owner workspace") << "addedBy=__owner__&stage=Won" << "J";
        // A is dated 2026-12-30 and B 2026-12-31, while D at 2027-01-05 must already count as
        // upcoming. The rows hold only while the service's today lies from 2026-12-31 to
        // 2027-01-04.
        QTest::newRow("due: overdue and today, open only") << "followup=Due" << "A B";
        QTest::newRow("upcoming") << "followup=Upcoming" << "D G";
        QTest::newRow("unscheduled, open only") << "followup=Unscheduled" << "H I C";
        // Naming a window, even All, drops the closed customers F (Lost) and J (Won). Without the
        // followup parameter they are listed, as the plain sort rows show.
        QTest::newRow("all windows: the open ones") << "followup=All&sort=name_asc" << "G H I B C A D";
        QTest::newRow("filters together") << "stage=Qualified&city=delhi" << "C";
        QTest::newRow("nothing matches") << "city=Shimla" << "";
    }

    void filtersAndSorts()
    {
        QFETCH(QString, query);
        QFETCH(QString, expected);
        // Rows without a sort of their own get name_asc, or followup_asc when they ask for a
        // window. The choice matters to the expected strings: Due by date gives "A B", but by name
        // it would give "B A", since Item 2 comes before Item 10.
        auto full = QStringLiteral("q=zqx&") + query;
        if (!query.contains(QLatin1String("sort="))) full += QStringLiteral("&sort=name_asc");
        if (query.contains(QLatin1String("followup")) && !query.contains(QLatin1String("sort=")))
            full.replace(QLatin1String("sort=name_asc"), QLatin1String("sort=followup_asc"));
        const auto answer = directory(full + QStringLiteral("&page=0"), m_team->owner());
        QVERIFY2(answer.status == 200, answer.body.constData());
        QCOMPARE(QString::fromStdString(ids(answer.json["items"], m_names)), expected);
        // The total must equal the number of expected letters, as these results fit on one page.
        // SkipEmptyParts makes the empty expectation count as 0; a plain split of an empty string
        // would yield one part.
        QCOMPARE(answer.json["total"], Json(expected.split(QLatin1Char(' '), Qt::SkipEmptyParts).size()));
    }

    // Digit runs as numbers of any length, other runs by UTF-16 code units after a Unicode lower
    // case, fewer runs first: the same order the desktop's own list sorts in.
    void namesSortNaturally()
    {
        // The contacts number the companies by their expected place, and the list is shuffled so
        // that insertion order cannot pass for sorting. "a1" precedes "a 1" because the run "a" is
        // shorter than "a ", "abc" precedes "abc1" by having fewer runs, and the twenty nines
        // exceed a 64-bit integer. The accented names come after Zebra, á before é by code unit.
        const std::vector<std::pair<std::string, std::string>> names{
            {"Zebra", "n09"}, {"abc1", "n06"}, {"Item 99999999999999999999", "n08"}, {"a 1", "n04"},
            {"élan", "n11"}, {"-x", "n01"}, {"Item 9", "n07"}, {"a1", "n03"}, {"ápple", "n10"},
            {"1abc", "n02"}, {"Élan", "n12"}, {"abc", "n05"}};
        std::map<std::string, std::string> letters;
        for (const auto& [company, contact] : names) {
            // These carry the interest nqz, not zqx, so they stay in the service without appearing
            // in the later queries on the lettered customers.
            const auto answer = m_team->post(
                QStringLiteral("/leads"),
                Json{{"company", company}, {"contact", contact}, {"interest", "nqz"}, {"requestId", "natural-" + contact}},
                m_team->owner());
            QVERIFY2(answer.status == 200, answer.body.constData());
            letters[answer.json["id"].get<std::string>()] = contact;
        }
        const auto order = [&](const char* sort) {
            const auto answer =
                directory(QStringLiteral("q=nqz&sort=%1&page=0").arg(QLatin1String(sort)), m_team->owner());
            return ids(answer.json["items"], letters);
        };
        // Élan and élan tie, and go by their contacts in both directions.
        QCOMPARE(order("name_asc"), std::string("n01 n02 n03 n04 n05 n06 n07 n08 n09 n10 n11 n12"));
        QCOMPARE(order("name_desc"), std::string("n11 n12 n10 n09 n08 n07 n06 n05 n04 n03 n02 n01"));
    }

    void searchReadsContactsPhonesAndRequirements_data()
    {
        QTest::addColumn<QString>("q");
        QTest::addColumn<QString>("expected");
        QTest::newRow("contact") << "chetan" << "C";
        // The texts go into the URL as they are, and a plus there stands for a blank. This row
        // searches for "98765 432", the beginning of the number as it was typed; the next finds
        // the same customer with the blank left out.
        QTest::newRow("phone written in groups") << "98765+432" << "B";
        QTest::newRow("phone in one piece") << "9876543210" << "B";
        QTest::newRow("company, blanks around") << "+++ZETA+" << "D";
        // The words come from two fields, the end of "Zeta Mart" and the contact "Devi", so the
        // search has to match across the company and the contact.
        QTest::newRow("company and contact together") << "mart+devi" << "D";
    }

    void searchReadsContactsPhonesAndRequirements()
    {
        QFETCH(QString, q);
        QFETCH(QString, expected);
        // There is no zqx here, so the search runs over the whole directory the owner sees. A demo
        // customer that matched would appear by its raw id and fail the comparison.
        const auto answer = directory(QStringLiteral("q=%1&sort=name_asc&stage=All&page=0").arg(q), m_team->owner());
        QVERIFY2(answer.status == 200, answer.body.constData());
        QCOMPARE(QString::fromStdString(ids(answer.json["items"], m_names)), expected);
    }

    void refusesValuesOutsideTheirLists_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("sort") << "sort=price_asc";
        QTest::newRow("stage") << "stage=Closed";
        QTest::newRow("window") << "followup=Tomorrow";
        QTest::newRow("business type") << "businessType=distributor";
        QTest::newRow("page") << "page=-1";
        QTest::newRow("search of 201 letters") << QStringLiteral("q=") + QString(201, QLatin1Char('a'));
    }

    void refusesValuesOutsideTheirLists()
    {
        QFETCH(QString, query);
        // An unknown value must be refused with a message, not ignored or replaced by a default,
        // which would return a plausible but wrong list.
        const auto answer = directory(query, m_team->owner());
        QCOMPARE(answer.status, 400);
        QVERIFY(!answer.error().empty());
    }

    void eachTeammateSeesTheirOwnSharedAndAllowedCustomers_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("expected");
        QTest::newRow("owner: all") << "owner" << "G H F I B C A J D";
        QTest::newRow("teammate: the company's and their own") << "farhan" << "G H F I B C A J D";
        QTest::newRow("another teammate: not a colleague's") << "pooja" << "G H F B C A J D";
        QTest::newRow("private workspace: own and shared") << "private" << "J";
        QTest::newRow("colleagues' but not the company's") << "colleagues" << "I";
    }

    void eachTeammateSeesTheirOwnSharedAndAllowedCustomers()
    {
        QFETCH(QString, who);
        QFETCH(QString, expected);
        QString cookie = who == QLatin1String("owner") ? m_team->owner() : who == QLatin1String("farhan") ? m_farhan : m_pooja;
        if (who == QLatin1String("private") || who == QLatin1String("colleagues")) {
            // Sharing with a new teammate needs their id: share J with them as the owner would.
            const bool colleagues = who == QLatin1String("colleagues");
            // Each of these two rows creates its own member, with an address built from the row's
            // name. The lookup below finds the private member by that address to learn the id that
            // sharing needs.
            cookie = m_team->teammate(QStringLiteral("Test ") + who, who + QStringLiteral("@crm.example"),
                                      Json{{"crm.view_company_customers", false},
                                           {"crm.view_other_staff_customers", colleagues}});
            QVERIFY(!cookie.isEmpty());
            if (!colleagues) {
                const auto team = m_team->get(QStringLiteral("/team"), m_team->owner());
                std::string memberId;
                for (const auto& member : team.json)
                    if (member.value("email", "") == "private@crm.example") memberId = member["id"];
                const auto j = m_team->get(QStringLiteral("/customer-directory/") + QString::fromStdString(m_ids["J"]),
                                           m_team->owner());
                // The new list names user-trainee again beside the new member, so that J's first
                // share is sent along with the second. The updatedAt comes from the read just
                // before, so the edit refers to the record's current state.
                const auto shared = m_team->send(
                    QStringLiteral("/leads/") + QString::fromStdString(m_ids["J"]), "PUT",
                    Json{{"sharedWithUserIds", {"user-trainee", memberId}}, {"updatedAt", j.json["updatedAt"]}},
                    m_team->owner());
                QVERIFY2(shared.status == 200, shared.body.constData());
            }
        }
        const auto answer = directory(QStringLiteral("q=zqx&sort=name_asc&page=0"), cookie);
        QVERIFY2(answer.status == 200, answer.body.constData());
        QCOMPARE(QString::fromStdString(ids(answer.json["items"], m_names)), expected);
        // One record, its history and the assistant follow the same rule.
        const auto hidden = m_team->get(QStringLiteral("/customer-directory/") + QString::fromStdString(m_ids["I"]), cookie);
        QCOMPARE(hidden.status, expected.contains(QLatin1Char('I')) ? 200 : 404);
        const auto history =
            m_team->get(QStringLiteral("/customer-directory/") + QString::fromStdString(m_ids["I"]) + "/activities", cookie);
        QCOMPARE(history.status, expected.contains(QLatin1Char('I')) ? 200 : 404);
        // The workspace snapshot's own list of customers keeps to the same ones.
        if (who == QLatin1String("private")) {
            // The snapshot takes no search, so it lists whatever this member can see, demo
            // customers included. Only the private row can compare it with the letters: J must be
            // the single customer in the list and in the summary's count.
            const auto snapshot = m_team->get(QStringLiteral("/bootstrap?catalogue=summary&mode=workspace"), cookie);
            QVERIFY2(snapshot.status == 200, snapshot.body.constData());
            QCOMPARE(QString::fromStdString(ids(snapshot.json["leads"], m_names)), expected);
            QCOMPARE(snapshot.json["customerSummary"]["total"], Json(1));
        }
    }

    void withoutTheRightToViewCustomersNothingIsListed()
    {
        const auto cookie = m_team->teammate(QStringLiteral("No Crm"), QStringLiteral("nocrm@crm.example"),
                                             Json{{"crm.view", false}});
        QVERIFY(!cookie.isEmpty());
        // Without crm.view the answer is 403 for the list and for a single record, unlike the 404
        // a user with that right gets for a customer outside their view.
        QCOMPARE(directory(QStringLiteral("q&sort=name_asc&stage=All&page=0"), cookie).status, 403);
        QCOMPARE(m_team->get(QStringLiteral("/customer-directory/cus-0001"), cookie).status, 403);
    }

    void contactNamesStayHiddenWithoutTheirRight()
    {
        const auto cookie = m_team->teammate(QStringLiteral("No Contacts"), QStringLiteral("nocontact@crm.example"),
                                             Json{{"crm.contact_person", false}});
        QVERIFY(!cookie.isEmpty());
        const auto answer = directory(QStringLiteral("q=zqx&sort=contact_asc&page=0"), cookie);
        QVERIFY(answer.status == 200 && !answer.json["items"].empty());
        for (const auto& item : answer.json["items"]) QCOMPARE(item["contact"], Json(""));
        // The owner finds C by this word. Here the search must find nothing, or a user could
        // confirm a hidden name by searching for it.
        QCOMPARE(directory(QStringLiteral("q=chetan&page=0"), cookie).json["total"], Json(0));
        // Sorting by the hidden names would order the list by what the user may not read.
        const auto idsOf = [](const Json& answer) {
            QStringList ids;
            for (const auto& item : answer["items"]) ids << QString::fromStdString(item["id"].get<std::string>());
            return ids;
        };
        const auto byName = idsOf(directory(QStringLiteral("sort=name_asc&page=0"), cookie).json);
        QVERIFY(byName.size() >= 3);
        // Without the right, sorting by contact must give exactly the order by name. The owner's
        // two orders are then required to differ, which shows that the data can tell the sorts
        // apart and that the match is not a coincidence.
        QCOMPARE(idsOf(directory(QStringLiteral("sort=contact_asc&page=0"), cookie).json), byName);
        QVERIFY(idsOf(directory(QStringLiteral("sort=contact_asc&page=0"), m_team->owner()).json) !=
                idsOf(directory(QStringLiteral("sort=name_asc&page=0"), m_team->owner()).json));
    }

    void pagesByOneHundredToTheLastPage()
    {
        const auto first = directory(QStringLiteral("q&sort=followup_asc&stage=All&page=0"), m_team->owner());
        QVERIFY2(first.status == 200, first.body.constData());
        const int total = first.json["total"].get<int>();
        QVERIFY2(total > 250, "the demo holds a few hundred customers");
        // Rounds up to whole pages: 251 customers give (251 + 99) / 100 = 3 pages, the last
        // holding 251 - 200 = 51, while 300 also give 3 with a full last page. The loop runs one
        // page further, which must be empty yet still report the same total.
        const int pages = (total + 99) / 100;
        std::set<std::string> seen;
        std::vector<Json> all;
        for (int page = 0; page <= pages; ++page) {
            const auto answer =
                directory(QStringLiteral("q&sort=followup_asc&stage=All&page=%1").arg(page), m_team->owner());
            QCOMPARE(answer.json["total"], Json(total));
            const auto expected = page < pages - 1 ? 100 : page == pages - 1 ? total - 100 * (pages - 1) : 0;
            QCOMPARE(int(answer.json["items"].size()), expected);
            for (const auto& item : answer.json["items"]) {
                // insert reports false for an id already seen, so a customer repeated on a later
                // page fails here. Together with the final size check this proves that no customer
                // is repeated or skipped between pages.
                QVERIFY(seen.insert(item["id"].get<std::string>()).second);
                all.push_back(item);
            }
        }
        QCOMPARE(int(seen.size()), total);
        // Dates ascend over the page boundaries, and customers without one close the list.
        bool undated = false;
        // The dates are written year first, so comparing them as text compares them in time. After
        // the first customer without a date, any dated one fails; before it, each date must be no
        // earlier than its predecessor.
        for (std::size_t i = 0; i < all.size(); ++i) {
            const auto date = all[i].value("followUp", std::string());
            if (date.empty()) undated = true;
            else QVERIFY2(!undated && (i == 0 || all[i - 1].value("followUp", std::string()) <= date), date.c_str());
        }
    }

    void dueWindowHoldsOpenCustomersUpToTheServicesToday()
    {
        const auto answer = directory(QStringLiteral("q&sort=followup_asc&stage=All&followup=Due&page=0"), m_team->owner());
        QVERIFY(answer.status == 200 && answer.json["total"].get<int>() > 10);
        // Both flags must end up true, so the window is shown to include today itself as well as
        // earlier days. A window holding only overdue customers would pass the checks inside the
        // loop.
        bool today = false, overdue = false;
        for (const auto& item : answer.json["items"]) {
            const auto date = item["followUp"].get<std::string>();
            QVERIFY(!date.empty() && date <= StandInService::kToday);
            today = today || date == StandInService::kToday;
            overdue = overdue || date < StandInService::kToday;
            QVERIFY(item["stage"] != Json("Won") && item["stage"] != Json("Lost"));
        }
        QVERIFY(today && overdue);
    }

    void theDueWindowCountsWhatTheWorkspaceCounts()
    {
        // The sidebar's badge reads the snapshot; the list reads the directory: they must agree.
        const auto snapshot = m_team->get(QStringLiteral("/bootstrap?catalogue=summary&mode=workspace"), m_team->owner());
        QVERIFY2(snapshot.status == 200, snapshot.body.constData());
        // Today is taken from the snapshot, not from the machine's clock, so the count uses the
        // service's own day.
        const std::string today = snapshot.json.value("today", std::string());
        int due = 0;
        for (const auto& lead : snapshot.json["leads"]) {
            const std::string stage = lead.value("stage", std::string());
            const std::string date = lead.value("followUp", std::string());
            // The test for an empty date is needed because an empty string compares below any date
            // and would otherwise count as due. The resulting number must match both the
            // directory's total and the snapshot's own summary.
            if (stage != "Won" && stage != "Lost" && !date.empty() && date <= today) ++due;
        }
        const auto answer = directory(QStringLiteral("q&sort=followup_asc&stage=All&followup=Due&page=0"), m_team->owner());
        QVERIFY(answer.status == 200);
        QCOMPARE(answer.json["total"].get<int>(), due);
        QCOMPARE(snapshot.json["customerSummary"]["due"].get<int>(), due);
    }

    void facetsLabelsAndStaffOptions()
    {
        const auto owner = directory(QStringLiteral("q&sort=name_asc&stage=All&page=0"), m_team->owner());
        const auto& facets = owner.json["facets"];
        const auto has = [](const Json& list, const char* value) {
            return std::find(list.begin(), list.end(), Json(value)) != list.end();
        };
        QCOMPARE(facets["stages"].size(), std::size_t(6));
        // The facet keeps the spellings apart, "Agra" from H and "agra" from B, although the city
        // filter ignores letter case and returns both customers for either.
        QVERIFY(has(facets["cities"], "Surat") && has(facets["cities"], "Agra") && has(facets["cities"], "agra"));
        QVERIFY(has(facets["segments"], "plus-size") && has(facets["brands"], "Kurtis"));
        QVERIFY(has(facets["sources"], "Tally") && has(facets["tallyGroups"], "Sundry Debtors"));
        QVERIFY(has(facets["businessTypes"], "both") && has(facets["addedBy"], "__owner__") &&
                has(facets["addedBy"], "user-staff"));
        QCOMPARE(owner.json["categoryLabels"]["plus-size"], Json("Plus Size"));
        // The category has no entry among the labels at all, rather than an empty one.
        QVERIFY(!owner.json["categoryLabels"].contains("unclassified"));
        std::set<std::string> staff;
        for (const auto& option : owner.json["staffOptions"]) staff.insert(option["name"].get<std::string>());
        QVERIFY(staff.count("Farhan Qureshi") && !staff.count("Harish Mehta"));
        // A teammate does not choose by who added a customer, nor see colleagues' names.
        const auto teammate = directory(QStringLiteral("q&sort=name_asc&stage=All&page=0"), m_pooja);
        // The teammate receives an empty array, not a missing field or null, so a reader can loop
        // over it without a special case.
        QCOMPARE(teammate.json["staffOptions"], Json::array());
        QVERIFY(!has(teammate.json["facets"]["addedBy"], "user-staff") ||
                teammate.json["total"].get<int>() < owner.json["total"].get<int>());
    }

    // The sorts made before are mended for what changed: the renamed, the revalued, the new and
    // the deleted customers take or leave their places.
    void changedCustomersTakeTheirNewPlaces()
    {
        const auto sorted = [&](const char* sort) {
            const auto answer = directory(QStringLiteral("q=zqx&sort=%1&page=0").arg(QLatin1String(sort)), m_team->owner());
            return QString::fromStdString(ids(answer.json["items"], m_names));
        };
        // Both orders are requested before the edits, so the later answers test sorts that were
        // already made and then had to change, not ones built fresh from the new data.
        QCOMPARE(sorted("name_asc"), QStringLiteral("G H F I B C A J D"));
        QCOMPARE(sorted("value_desc"), QStringLiteral("F I J D A C G H B"));
        // Reads the customer's updatedAt immediately before sending the change, so a second edit
        // to the same customer would not carry an outdated one.
        const auto edit = [&](const std::string& letter, const Json& fields) {
            const auto path = QStringLiteral("/customer-directory/") + QString::fromStdString(m_ids[letter]);
            auto body = fields;
            body["updatedAt"] = m_team->get(path, m_team->owner()).json["updatedAt"];
            const auto answer = m_team->send(QStringLiteral("/leads/") + QString::fromStdString(m_ids[letter]), "PUT",
                                             body, m_team->owner());
            QVERIFY2(answer.status == 200, answer.body.constData());
        };
        // C becomes "Item 11", which ends its tie with B and moves it behind A ("Item 10"). B's
        // new value of 2000000 lifts it from last to first by value. K, "Item 3" at 60000, lands
        // between B and A by name and between D and A by value. F, which led by value, disappears
        // from both orders.
        edit("C", {{"company", "Item 11"}});
        edit("B", {{"valuePaise", 2000000}});
        add("K", {{"company", "Item 3"}, {"contact", "Kiran"}, {"valuePaise", 60000}}, m_team->owner());
        QCOMPARE(m_team->send(QStringLiteral("/leads/") + QString::fromStdString(m_ids["F"]), "DELETE", nullptr,
                              m_team->owner())
                     .status,
                 200);
        QCOMPARE(sorted("name_asc"), QStringLiteral("G H I B K A C J D"));
        QCOMPARE(sorted("value_desc"), QStringLiteral("B I J D K A C G H"));
    }
};

// Gives the test a core application without a GUI. The moc output is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestServiceCrm)
#include "test_service_crm.moc"
