// The stand-in's catalogue sharing family over real HTTP on loopback: the customers a share may
// go to (filters, facets, pages), the profile vocabularies, the review of a selection (numbering,
// the 50-article cap, captions made only of what the caller may see, the chosen number), the
// approval with its review token and its rights, the hand-over records, and deleting an audience.
#include "support/solid_png.h"
#include "support/stand_in_team.h"

#include <QtTest>
#include <QUrl>

#include <set>

namespace {

// Ids come back as a set, so comparisons ignore the order of the answer. A repeated id collapses
// into one entry, and a record without an id shows up as an empty string rather than being
// skipped.
std::set<std::string> idsOf(const Json& records)
{
    std::set<std::string> out;
    for (const auto& record : records) out.insert(record.value("id", std::string()));
    return out;
}

// Skipping empty parts makes an empty string give an empty set, which the "nothing matches" row
// relies on. Without it the set would hold one empty id and never equal an empty answer.
std::set<std::string> idSet(const QString& spaced)
{
    std::set<std::string> out;
    for (const auto& id : spaced.split(QLatin1Char(' '), Qt::SkipEmptyParts)) out.insert(id.toStdString());
    return out;
}

// Builds a complete, valid selection for one customer, so a test can break or change one key and
// know that the outcome comes from that change. The customer is also listed as the sole recipient,
// because a recipient list that leaves it out is refused.
Json selection(const std::string& customer, const Json& products, const Json& fields)
{
    return Json{{"customerId", customer}, {"recipientPhone", "primary"}, {"recipientIds", {customer}},
                {"productIds", products}, {"fields", fields},           {"photos", true},
                {"priceFormat", "plain"}, {"showRateLabel", true}};
}

// The rate code on whole rupees, rounded half up, digit by digit through the key word.
std::string coded(std::int64_t paise)
{
    // The position in the key is the digit: D is 0, R is 1, O is 2, V is 3, up to M for 9. For
    // 129950 paise, adding 50 and dividing by 100 gives 1300, which reads RVDD; 129949 gives 1299
    // and reads ROMM. The amount must not be negative, since a minus sign has no place in the key.
    const std::string key = "DROVEXPLUM";
    std::string out;
    for (const char digit : std::to_string((paise + 50) / 100)) out.push_back(key[std::size_t(digit - '0')]);
    return out;
}

// Rupees with Indian grouping and paise, for the rates of the demo (below ₹1,00,000).
std::string plainRate(std::int64_t paise)
{
    // Splits once at a thousand, so 129950 paise becomes 1299 rupees and 50 paise and prints as
    // ₹1,299.50. The zero padding matters: 100500 paise must read ₹1,005.00, not ₹1,5.0. From one
    // lakh rupees on, Indian grouping needs a second comma that this does not write.
    const auto rupees = paise / 100;
    char text[48];
    if (rupees >= 1000)
        std::snprintf(text, sizeof text, "₹%lld,%03lld.%02lld", (long long)(rupees / 1000), (long long)(rupees % 1000),
                      (long long)(paise % 100));
    else
        std::snprintf(text, sizeof text, "₹%lld.%02lld", (long long)rupees, (long long)(paise % 100));
    return text;
}

} // namespace

// Qt Test runs initTestCase first and then the private slots in the order they are declared, with
// each _data slot feeding the slot of the same name. They all talk to one running service, so
// changes stay for the slots that follow: one slot renames an article and adds a photo, and the
// last deletes the teens audience that an earlier one expects among the facets. Keep that order in
// mind when adding or moving a slot.
class TestServiceSharing : public QObject
{
    Q_OBJECT

private:
    // Created in initTestCase, not in the constructor, so that a failed start is reported as a
    // failed check. The helpers below use it without testing for null.
    std::unique_ptr<StandInTeam> m_team;
    // These strings hold session cookies, not names; passing one to a request decides whose rights
    // apply. An empty one means that signing in failed, which initTestCase turns into a failure.
    QString m_sharer;      // no rates (the staff default), no stock
    QString m_noPhotos;    // rates, no photos
    QString m_shareOnly;   // shares, may not approve
    QString m_noHandOver;  // approves, but neither by hand, nor as files, nor on WhatsApp
    QString m_oneAtATime;  // one customer per share
    QString m_noCustomers; // no crm.view
    QString m_classifier;  // may classify articles
    QString m_outsider;    // neither shares, approves nor sees customers
    QString m_staff;       // the seeded teammate with the staff defaults
    // A snapshot taken once during setup. Photos uploaded and names changed by later slots do not
    // show in it, so it is good for finding an article but not for reading its current state.
    Json m_articles;       // the owner's view of the first page of articles

    // Hands back the whole answer, status included, because many tests expect a refusal here.
    HttpAnswer preview(const Json& body, const QString& cookie) const
    {
        return m_team->post(QStringLiteral("/catalogue/sharing/preview"), body, cookie);
    }
    // The selection and the reviewed answer are separate arguments so that a test can pair a token
    // with a selection it was not issued for. When the reviewed object holds no token, an empty
    // one is sent.
    HttpAnswer approve(const Json& chosen, const Json& reviewed, const char* purpose, const QString& cookie) const
    {
        return m_team->post(QStringLiteral("/catalogue/sharing/approve"),
                            Json{{"selection", chosen},
                                 {"reviewToken", reviewed.value("reviewToken", std::string())},
                                 {"approved", true},
                                 {"purpose", purpose}},
                            cookie);
    }
    // Reviewed and approved in one go; null when a step failed.
    Json approved(const Json& chosen, const char* purpose, const QString& cookie) const
    {
        // The same cookie reviews and approves, because a token is refused when another user
        // presents it. Callers check is_object() on the result before reading from it.
        const auto reviewed = preview(chosen, cookie);
        if (reviewed.status != 200) return nullptr;
        const auto answer = approve(chosen, reviewed.json, purpose, cookie);
        return answer.status == 200 ? answer.json : Json();
    }
    Json article(const std::string& id) const
    {
        // Searches only the first page held in m_articles. An id that is not there gives null, and
        // reading its "sku" or "pricePaise" as a typed value then throws, so a wrong id cannot
        // pass unnoticed.
        for (const auto& item : m_articles)
            if (item.value("id", std::string()) == id) return item;
        return nullptr;
    }
    // An article of the first page whose photo count `wanted` accepts.
    template <typename Wanted>
    std::string articleWith(Wanted wanted) const
    {
        // Archived articles are passed over, and an article without a photo count is taken to have
        // none. The first match wins; an empty string means that nothing matched, so callers must
        // check before building a path from it.
        for (const auto& item : m_articles)
            if (!item.value("archived", false) && wanted(item.value("photoCount", 0))) return item.value("id", std::string());
        return {};
    }
    Json customers(const QString& query, const QString& cookie = {}) const
    {
        // Asks as the owner unless a cookie is given. A refusal comes back as an object with the
        // status and error in place of the customer list, so tests check for "customers" first and
        // print the whole object when it is missing.
        const auto answer =
            m_team->get(QStringLiteral("/catalogue/sharing/customers?") + query, cookie.isEmpty() ? m_team->owner() : cookie);
        return answer.status == 200 ? answer.json : Json{{"status", answer.status}, {"error", answer.error()}};
    }

private slots:
    void initTestCase()
    {
        // The filters below are counted on the demo's named customers alone.
        m_team = std::make_unique<StandInTeam>(QStringList{QStringLiteral("--customers"), QStringLiteral("0")});
        // When a check in initTestCase fails, Qt Test runs none of the test slots, so they may
        // rely on everything prepared here.
        QVERIFY2(m_team->ready(), qPrintable(m_team->failure()));
        // The grants list only what differs from the staff defaults. The first teammate, for
        // instance, is denied stock explicitly but has no rates simply because the defaults
        // withhold them. The warning names the teammate who failed, which the shared check further
        // down cannot do.
        const auto add = [&](const char* name, const char* email, const Json& grants) {
            const auto cookie = m_team->teammate(QString::fromLatin1(name), QString::fromLatin1(email), grants);
            if (cookie.isEmpty()) qWarning("the teammate %s could not be added", name);
            return cookie;
        };
        m_sharer = add("Sunil Verma", "sunil@kesarbagh.example", Json{{"catalogue.stock", false}});
        // Rates are granted here on top of the defaults, so that only the missing photo right sets
        // this teammate's previews apart where photos are concerned.
        m_noPhotos = add("Asha Pillai", "asha@kesarbagh.example", Json{{"catalogue.photos", false}, {"catalogue.rates", true}});
        m_shareOnly = add("Karan Gill", "karan@kesarbagh.example", Json{{"catalogue.approve", false}});
        m_noHandOver = add("Divya Menon", "divya@kesarbagh.example",
                           Json{{"catalogue.share_manual", false}, {"catalogue.share_export", false}, {"whatsapp.send", false}});
        m_oneAtATime = add("Rohit Bansal", "rohit@kesarbagh.example", Json{{"catalogue.share_multiple", false}});
        m_noCustomers = add("Nisha Rao", "nisha@kesarbagh.example", Json{{"crm.view", false}});
        m_classifier = add("Tarun Shah", "tarun@kesarbagh.example", Json{{"catalogue.classify", true}});
        m_outsider = add("Vikram Joshi", "vikram@kesarbagh.example",
                         Json{{"catalogue.share", false}, {"catalogue.approve", false}, {"crm.view", false}});
        m_staff = m_team->login(QStringLiteral("farhan"), QString::fromLatin1(StandInTeam::kStaffPassword));
        // Going through pointers checks the members themselves. One empty cookie ends the setup,
        // because a request sent with it would be refused for the wrong reason and could let a
        // test that expects a refusal pass.
        for (const auto* cookie : {&m_sharer, &m_noPhotos, &m_shareOnly, &m_noHandOver, &m_oneAtATime, &m_noCustomers,
                                   &m_classifier, &m_outsider, &m_staff})
            QVERIFY(!cookie->isEmpty());
        const auto page = m_team->get(QStringLiteral("/catalogue/items?paged=true"), m_team->owner());
        QCOMPARE(page.status, 200);
        m_articles = page.json["items"];
        // Later slots look up articles by id on this page and search it for one with at least
        // three photos and one with none, so it has to hold a fair number.
        QVERIFY(m_articles.size() >= 20);
    }

    void profileOptionsNameTheVocabularies()
    {
        const auto answer = m_team->get(QStringLiteral("/customer-profile/options"), m_staff);
        QCOMPARE(answer.status, 200);
        const auto& categories = answer.json["categories"];
        QCOMPARE(categories["women"], Json("Women"));
        QCOMPARE(categories["plus-size"], Json("Plus Size"));
        // Neither of these is something a customer can deal in, so a profile must not offer them.
        // The catalogue's own audience list differs: it does name "unclassified", as the last slot
        // checks.
        QVERIFY(!categories.contains("all") && !categories.contains("unclassified"));
        std::set<std::string> groups;
        for (const auto& group : answer.json["groups"]) groups.insert(group.value("name", std::string()));
        QVERIFY(groups.count("Kurtis") && groups.count("Sarees"));
        const auto& cities = answer.json["cities"];
        // The city is offered in its proper spelling, while the city filter below also accepts it
        // in lower case.
        QVERIFY(std::find(cities.begin(), cities.end(), Json("Jaipur")) != cities.end());
    }

    void sharingCustomersFilter_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("expected");
        // A customer of type "both" also counts as a wholesaler: cus-0006 and cus-0016 appear here
        // and are the whole result of the next row. The reverse does not hold, so asking for
        // "both" leaves the plain wholesalers out.
        QTest::newRow("wholesalers include both") << "businessType=wholesaler"
                                                  << "cus-0003 cus-0005 cus-0006 cus-0007 cus-0012 cus-0014 cus-0016 cus-0018";
        QTest::newRow("both only") << "businessType=both" << "cus-0006 cus-0016";
        QTest::newRow("deals in a custom audience") << "segment=plus-size" << "cus-0005 cus-0009";
        QTest::newRow("brand, any letter case") << "brand=sarees" << "cus-0003 cus-0007 cus-0012 cus-0013 cus-0018";
        QTest::newRow("city") << "city=jaipur" << "cus-0008";
        QTest::newRow("contact") << "q=rathore" << "cus-0008";
        // In a query string the plus sign stands for a blank, so the search text is "98290 11122".
        // It has to find the number stored as 9829011122, which means that blanks must not count
        // when phones are compared.
        QTest::newRow("phone written with a blank") << "q=98290+11122" << "cus-0008";
        QTest::newRow("company") << "q=SILKS" << "cus-0007";
        // Filters narrow each other. Of the five customers found by brand alone, cus-0013 drops
        // out because it is not among the wholesalers, which leaves these four.
        QTest::newRow("filters together") << "segment=women&businessType=wholesaler&brand=Sarees"
                                          << "cus-0003 cus-0007 cus-0012 cus-0018";
        QTest::newRow("nothing matches") << "city=Shimla" << "";
    }

    void sharingCustomersFilter()
    {
        QFETCH(QString, query);
        QFETCH(QString, expected);
        // A page of 50 holds every demo customer, so the ids can be compared as a whole and
        // hasMore must be false.
        const auto answer = customers(query + QStringLiteral("&page=0&pageSize=50"));
        QVERIFY2(answer.contains("customers"), answer.dump().c_str());
        QCOMPARE(idsOf(answer["customers"]), idSet(expected));
        // The total is checked apart from the ids because idsOf would hide a customer listed
        // twice.
        QCOMPARE(answer["total"], Json(idSet(expected).size()));
        QCOMPARE(answer["hasMore"], Json(false));
    }

    void sharingCustomersPageByFiftyAtMostWithFacets()
    {
        std::set<std::string> seen;
        int total = -1;
        for (int page = 0; page < 4; ++page) {
            // An empty value, "all" for the business type and a bare "q" without an equals sign
            // must all mean that no filter applies. If one of them were taken literally, the total
            // would fall short of 18.
            const auto answer = customers(QStringLiteral("city=&businessType=all&segment=&brand=&q&page=%1&pageSize=5").arg(page));
            QVERIFY2(answer.contains("customers"), answer.dump().c_str());
            total = answer["total"].get<int>();
            // With 18 customers in pages of five, the third page ends at 15 and still has more,
            // while the fourth would end at 20 and is the last.
            QCOMPARE(answer["hasMore"], Json((page + 1) * 5 < total));
            // insert() reports false for an id already seen, so a customer that turns up on two
            // pages fails here. Together with the count of 18 below, this shows that the pages
            // neither overlap nor leave anyone out.
            for (const auto& customer : answer["customers"]) QVERIFY(seen.insert(customer["id"].get<std::string>()).second);
        }
        QCOMPARE(total, 18);
        QCOMPARE(int(seen.size()), 18);

        // A size above 50 is answered, not refused, unlike a size of zero. All 18 customers fit on
        // this one page.
        const auto all = customers(QStringLiteral("pageSize=500"));
        QCOMPARE(all["customers"].size(), std::size_t(18));
        const auto& facets = all["facets"];
        // The business types are compared as a whole, order included, whereas the segments and
        // brands below need only contain the named entries and may grow with the demo data.
        QCOMPARE(facets["businessTypes"], Json({"both", "retailer", "wholesaler"}));
        for (const char* segment : {"women", "plus-size", "teens"})
            QVERIFY(std::find(facets["segments"].begin(), facets["segments"].end(), Json(segment)) != facets["segments"].end());
        QCOMPARE(all["categoryLabels"]["plus-size"], Json("Plus Size"));
        QVERIFY(std::find(facets["brands"].begin(), facets["brands"].end(), Json("Kids Wear")) != facets["brands"].end());

        // These two customers are picked out for their extra phones: one has a second number, the
        // other a list of two more. previewGoesToTheChosenNumber later sends to that second
        // number.
        Json jaipur, surya;
        for (const auto& customer : all["customers"]) {
            if (customer["id"] == "cus-0008") jaipur = customer;
            if (customer["id"] == "cus-0014") surya = customer;
        }
        QCOMPARE(jaipur["secondaryPhone"], Json("9414055667"));
        QCOMPARE(surya["additionalPhones"].size(), std::size_t(2));
        // Someone who may share need not know what a customer is worth or what was noted about
        // them, so those fields must be absent from the record, not merely empty.
        QVERIFY(!jaipur.contains("valuePaise") && !jaipur.contains("notes"));
    }

    void sharingCustomersRefuseWhatTheyCannotRead_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        QTest::newRow("page size not a number") << "pageSize=many" << 400;
        QTest::newRow("page size zero") << "pageSize=0" << 400;
        QTest::newRow("negative page") << "page=-1" << 400;
        QTest::newRow("unknown business type") << "businessType=shop" << 400;
        // One character over the limit of 100, so the row sits right at the edge.
        QTest::newRow("search too long") << "q=" + QString(101, QLatin1Char('a')) << 400;
        // A page past the end is a valid question with an empty answer, not an error.
        QTest::newRow("far page") << "page=900" << 200;
    }

    void sharingCustomersRefuseWhatTheyCannotRead()
    {
        QFETCH(QString, query);
        QFETCH(int, status);
        const auto answer = m_team->get(QStringLiteral("/catalogue/sharing/customers?") + query, m_team->owner());
        QCOMPARE(answer.status, status);
        if (status == 200) QCOMPARE(answer.json["customers"].size(), std::size_t(0));
        else QVERIFY(!answer.error().empty());
        // Without crm.view the list is refused even with no filters at all, so this 403 has
        // nothing to do with the query of the row.
        QCOMPARE(m_team->get(QStringLiteral("/catalogue/sharing/customers"), m_noCustomers).status, 403);
    }

    void refusalsSayWhatIsMissing_data()
    {
        QTest::addColumn<QString>("caller");
        QTest::addColumn<QString>("path"); // POST when a body is given
        QTest::addColumn<QString>("body"); // JSON
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error"); // empty: answered
        // This body has no selection and no review token. The rows that expect 403 therefore also
        // show that the rights are checked before the rest of the request; otherwise the missing
        // parts would be reported instead.
        const QString approval = QStringLiteral(R"({"approved": true, "purpose": "%1"})");
        // The messages are compared word for word, so rewording one in the service means changing
        // its row here.
        QTest::newRow("page size of 0") << "owner" << "/catalogue/sharing/customers?pageSize=0" << "" << 400
                                        << "The page size must be a whole number from 1 to 50.";
        QTest::newRow("search of 101") << "owner" << "/catalogue/sharing/customers?q=" + QString(101, QLatin1Char('a'))
                                       << "" << 400 << "Keep the q filter to 100 characters.";
        QTest::newRow("city of 201") << "owner" << "/catalogue/sharing/customers?city=" + QString(201, QLatin1Char('a'))
                                     << "" << 400 << "Keep the city filter to 200 characters.";
        QTest::newRow("neither shares nor approves") << "outsider" << "/catalogue/sharing/customers" << "" << 403
                                                     << "Catalogue sharing is not enabled for your account.";
        QTest::newRow("shares without customers") << "no customers" << "/catalogue/sharing/customers" << "" << 403
                                                  << "Customers are not enabled for your account.";
        QTest::newRow("profile options for an outsider") << "outsider" << "/customer-profile/options" << "" << 403
                                                         << "Customers are not enabled for your account.";
        // The profile vocabularies are open to someone who may share even without the customer
        // right. The outsider in the row above has neither and is turned away.
        QTest::newRow("profile options for a sharer without customers")
            << "no customers" << "/customer-profile/options" << "" << 200 << "";
        QTest::newRow("approval without the right") << "share only" << "/catalogue/sharing/approve" << approval.arg("api")
                                                    << 403 << "Approving catalogue shares is not enabled for your account.";
        // This caller may approve but lacks the right for each of the three purposes, so every
        // purpose has to be refused with its own message.
        QTest::newRow("approval for WhatsApp messages")
            << "no hand-over" << "/catalogue/sharing/approve" << approval.arg("api") << 403
            << "Sending on WhatsApp is not enabled for your account.";
        QTest::newRow("approval for WhatsApp Desktop")
            << "no hand-over" << "/catalogue/sharing/approve" << approval.arg("manual") << 403
            << "Sharing cards through WhatsApp Desktop is not enabled for your account.";
        QTest::newRow("approval for files") << "no hand-over" << "/catalogue/sharing/approve" << approval.arg("pdf") << 403
                                            << "Exporting catalogue files is not enabled for your account.";
        // The list repeats one id 51 times for a share that does not exist. Expecting 400 and not
        // 404 fixes two things: the bound is checked before the share is looked up, and it counts
        // the entries as sent, not the distinct articles.
        QTest::newRow("confirming 51 articles")
            << "owner" << "/catalogue/sharing/shr-none/confirmed"
            << QStringLiteral(R"({"productIds": [%1]})").arg(QStringList(51, QStringLiteral("\"itm-0001\"")).join(','))
            << 400 << "A share holds at most 50 articles.";
        QTest::newRow("preparing a missing share") << "owner" << "/catalogue/sharing/shr-none/prepared"
                                                   << approval.arg("manual") << 404 << "This share no longer exists.";
    }

    void refusalsSayWhatIsMissing()
    {
        QFETCH(QString, caller);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(int, status);
        QFETCH(QString, error);
        // A caller name that is not listed falls through to m_noHandOver, so a row with a new
        // caller needs its own branch here.
        const auto cookie = caller == "owner"          ? m_team->owner()
                            : caller == "outsider"     ? m_outsider
                            : caller == "no customers" ? m_noCustomers
                            : caller == "share only"   ? m_shareOnly
                                                       : m_noHandOver;
        // An empty body column means GET. A row that should post must therefore carry some JSON.
        const auto answer = body.isEmpty() ? m_team->get(path, cookie)
                                           : m_team->post(path, Json::parse(body.toStdString()), cookie);
        QCOMPARE(answer.status, status);
        QCOMPARE(QString::fromStdString(answer.error()), error);
    }

    void previewNumbersTheSelectionInItsOrderUpToFifty()
    {
        Json fifty = Json::array();
        // The ids run from itm-0050 down to itm-0001, so the list order and the id order disagree.
        // Article itm-0050 must come out as number 1, which would fail if the service sorted the
        // articles or numbered them by id.
        for (int n = 50; n >= 1; --n) fifty.push_back(QStringLiteral("itm-%1").arg(n, 4, 10, QLatin1Char('0')).toStdString());
        const auto answer = preview(selection("cus-0001", fifty, {"sku", "name"}), m_team->owner());
        QCOMPARE(answer.status, 200);
        const auto& items = answer.json["items"];
        QCOMPARE(items.size(), std::size_t(50));
        for (std::size_t i = 0; i < items.size(); ++i) {
            QCOMPARE(items[i]["number"], Json(i + 1));
            QCOMPARE(items[i]["id"], fifty[i]);
            // The line break after the number is part of the check: without it, "Item 1" would
            // also match the start of "Item 10".
            QVERIFY(items[i]["caption"].get<std::string>().starts_with("Item " + std::to_string(i + 1) + "\n"));
        }
        // Details keep their fixed order whatever order they are asked in.
        QCOMPARE(items[0]["details"][0]["label"], Json("Article name"));
        QCOMPARE(items[0]["details"][1]["label"], Json("Article code"));
        QCOMPARE(answer.json["customer"]["id"], Json("cus-0001"));
        QCOMPARE(answer.json["workspace"], Json("Kesarbagh Textile House, Surat"));

        // One article too many refuses the whole selection; it is not cut down to the first fifty.
        auto tooMany = fifty;
        tooMany.push_back("itm-0051");
        const auto refused = preview(selection("cus-0001", tooMany, {"name"}), m_team->owner());
        QCOMPARE(refused.status, 400);
        QCOMPARE(refused.error(), std::string("Share at most 50 articles at a time."));
        // A repeated article is a malformed request (400), while an article or customer that does
        // not exist is reported as not found (404).
        QCOMPARE(preview(selection("cus-0001", {"itm-0002", "itm-0002"}, {"name"}), m_team->owner()).status, 400);
        QCOMPARE(preview(selection("cus-0001", {"itm-0002", "itm-none"}, {"name"}), m_team->owner()).status, 404);
        QCOMPARE(preview(selection("cus-none", {"itm-0002"}, {"name"}), m_team->owner()).status, 404);
        QCOMPARE(preview(selection("cus-0001", Json::array(), {"name"}), m_team->owner()).status, 400);
        // With no details and no photos there would be nothing to send, so the selection is
        // refused even though its customer and article are valid.
        auto nothing = selection("cus-0001", {"itm-0002"}, Json::array());
        nothing["photos"] = false;
        QCOMPARE(preview(nothing, m_team->owner()).status, 400);
        QCOMPARE(preview(selection("cus-0001", {"itm-0002"}, {"name", "secret"}), m_team->owner()).status, 400);
    }

    void selectionsOutOfShapeAreRefused_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("status");
        // Each row holds only the key it breaks. The single quotes keep the rows readable but are
        // not valid JSON, which is why they are read through jsonLiteral and not parsed directly.
        QTest::newRow("customer id not text") << "{'customerId':17}" << 400;
        QTest::newRow("customer id too long") << "{'customerId':'" + QString(101, QLatin1Char('c')) + "'}" << 400;
        QTest::newRow("article ids not a list") << "{'productIds':'itm-0002'}" << 400;
        QTest::newRow("an article id not text") << "{'productIds':['itm-0002',3]}" << 400;
        QTest::newRow("photos by article not a map") << "{'selectedPhotos':['primary']}" << 400;
        QTest::newRow("photos of an article not a list") << "{'selectedPhotos':{'itm-0002':'primary'}}" << 400;
        QTest::newRow("details not a list") << "{'fields':'name'}" << 400;
        QTest::newRow("photos choice not true or false") << "{'photos':'yes'}" << 400;
        QTest::newRow("unknown rate format") << "{'priceFormat':'secret'}" << 400;
        // The number 1 must not pass for true; only real booleans are accepted.
        QTest::newRow("rate label choice not true or false") << "{'showRateLabel':1}" << 400;
        QTest::newRow("recipients not a list") << "{'recipientIds':'cus-0001'}" << 400;
    }

    void selectionsOutOfShapeAreRefused()
    {
        QFETCH(QString, change);
        QFETCH(int, status);
        auto body = selection("cus-0001", {"itm-0002"}, {"name"});
        // update() replaces the keys named in the row and adds those the base lacks, such as
        // selectedPhotos. The rest of the selection stays valid, so the refusal can only come from
        // the changed key.
        body.update(jsonLiteral(change.toUtf8().constData()));
        const auto answer = preview(body, m_team->owner());
        QCOMPARE(answer.status, status);
        QVERIFY(!answer.error().empty());
    }

    void selectionsBeyondTheirBoundsAreRefused()
    {
        Json many = Json::array();
        for (int n = 0; n < 1001; ++n) many.push_back("cus-" + std::to_string(n));
        // The customer itself is added after the 1001 made-up recipients. Without it the request
        // would also be refused for not including its own customer, and the 400 would say nothing
        // about the number of recipients.
        many.push_back("cus-0001");
        auto body = selection("cus-0001", {"itm-0002"}, {"name"});
        body["recipientIds"] = many;
        QCOMPARE(preview(body, m_team->owner()).status, 400);
        // Past any honest selection: refused before it is read.
        body["recipientIds"] = Json::array();
        // The recipients are reset first so that size alone is at fault: the padding adds 307,200
        // characters. The status must be 413 and not 400, which sets this refusal apart from those
        // for wrong contents.
        body["padding"] = std::string(300 * 1024, 'x');
        QCOMPARE(preview(body, m_team->owner()).status, 413);
    }

    void captionsCarryOnlyWhatTheCallerMaySee()
    {
        const std::string id = "itm-0002";
        // Without the rates or stock right, asking for them is refused outright.
        for (const char* field : {"price", "stock"}) {
            const auto refused = preview(selection("cus-0001", {id}, {"name", field}), m_sharer);
            QCOMPARE(refused.status, 403);
            QVERIFY(refused.error().find("not allowed") != std::string::npos);
            // The token is made up, yet the answer must be 403 and not the 409 of a token that
            // does not match. The caller's rights to the details are therefore checked before the
            // review token.
            QCOMPARE(approve(selection("cus-0001", {id}, {"name", field}), Json{{"reviewToken", "rv1.x"}}, "manual", m_sharer)
                         .status,
                     403);
        }
        const auto plain = preview(selection("cus-0001", {id}, {"name", "sku", "sizes", "description"}), m_sharer);
        QCOMPARE(plain.status, 200);
        const auto caption = plain.json["items"][0]["caption"].get<std::string>();
        // The search is case-sensitive, so both spellings of the word are tried. The caption is
        // printed on failure because an article's own description could also contain one of these
        // words.
        for (const char* hidden : {"₹", "Rate", "Stock", "stock"}) QVERIFY2(caption.find(hidden) == std::string::npos, caption.c_str());
        // Shows that the permitted details are really there; an empty caption would pass the
        // checks above as well.
        QVERIFY(caption.find(article(id)["sku"].get<std::string>()) != std::string::npos);

        const auto paise = article(id)["pricePaise"].get<std::int64_t>();
        auto rated = selection("cus-0001", {id}, {"price", "stock"});
        const auto owners = preview(rated, m_team->owner());
        QCOMPARE(owners.status, 200);
        const auto& details = owners.json["items"][0]["details"];
        QCOMPARE(details[0]["label"], Json("Rate"));
        const auto unit = article(id)["unit"].get<std::string>();
        const auto expected = plainRate(paise) + " per " + (unit == "dozen" ? "dozen" : unit);
        QCOMPARE(details[0]["value"], Json(expected));
        QCOMPARE(details[1]["label"], Json("Stock availability"));

        // With the rate in code and no choice made about its label, the label must stay hidden, so
        // that the caption does not reveal that the letters are a rate. The key is erased, not set
        // to false, to test that default.
        rated["priceFormat"] = "drovex_code";
        rated.erase("showRateLabel");
        const auto codedAnswer = preview(rated, m_team->owner());
        QCOMPARE(codedAnswer.json["items"][0]["details"][0]["value"], Json(coded(paise)));
        QCOMPARE(codedAnswer.json["items"][0]["details"][0]["showLabel"], Json(false));
        QVERIFY(codedAnswer.json["items"][0]["caption"].get<std::string>().find("Rate:") == std::string::npos);
        // Checks the helper against a fixed amount, so that a mistake in it cannot hide behind the
        // comparison with the service's answer above.
        QCOMPARE(coded(129950), std::string("RVDD"));
    }

    void photosGoOutOnlyWithThePhotoRightAndAsTicked()
    {
        // Three photos are needed so that two can be ticked besides the first, and so that their
        // order can be reversed.
        const auto several = articleWith([](int count) { return count >= 3; });
        QVERIFY(!several.empty());
        const auto photos = m_team->get(QString::fromStdString("/catalogue/items/" + several + "/photos"), m_team->owner());
        QCOMPARE(photos.status, 200);
        const auto& entries = photos.json["photos"];
        const auto second = entries[1]["id"].get<std::string>(), third = entries[2]["id"].get<std::string>();

        auto chosen = selection("cus-0001", {several}, {"name"});
        // With no photos ticked, only one goes out, under the fixed id "primary" and not under its
        // own id.
        const auto primaryOnly = preview(chosen, m_team->owner());
        QCOMPARE(primaryOnly.json["items"][0]["photos"].size(), std::size_t(1));
        QCOMPARE(primaryOnly.json["items"][0]["photos"][0]["photoId"], Json("primary"));

        // Ticked out of order: they go out in the article's order.
        chosen["selectedPhotos"] = Json{{several, {third, second}}};
        const auto ticked = preview(chosen, m_team->owner());
        QCOMPARE(ticked.status, 200);
        const auto& out = ticked.json["items"][0]["photos"];
        QCOMPARE(out.size(), std::size_t(2));
        QCOMPARE(out[0]["photoId"], Json(second));
        QCOMPARE(out[1]["photoId"], Json(third));
        QCOMPARE(out[0]["version"], entries[1]["version"]);
        // The article's photoVersion follows the first photo that is sent, here the second of the
        // article, and not the article's primary photo.
        QCOMPARE(ticked.json["items"][0]["photoVersion"], entries[1]["version"]);

        // A photo that is no longer there conflicts with the present state of the article (409).
        // Ticking photos for an article outside the selection, as below, is a malformed request
        // (400).
        chosen["selectedPhotos"] = Json{{several, {"photo-gone"}}};
        QCOMPARE(preview(chosen, m_team->owner()).status, 409);
        chosen["selectedPhotos"] = Json{{"itm-0003", {"primary"}}};
        QCOMPARE(preview(chosen, m_team->owner()).status, 400);

        // The missing photo right does not refuse the preview, unlike the missing rates or stock
        // right. The photos are left out and a warning tells the sender so; selection() asks for
        // photos by default, which is what triggers it.
        chosen.erase("selectedPhotos");
        const auto hidden = preview(chosen, m_noPhotos);
        QCOMPARE(hidden.status, 200);
        QCOMPARE(hidden.json["items"][0]["photos"], Json::array());
        QCOMPARE(hidden.json["items"][0]["photoVersion"], Json(""));
        QVERIFY(!hidden.json["warnings"].empty());
    }

    void previewGoesToTheChosenNumber()
    {
        auto chosen = selection("cus-0008", {"itm-0004"}, {"name"});
        chosen["recipientPhone"] = "secondary";
        const auto answer = preview(chosen, m_team->owner());
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.json["customer"]["id"], Json("cus-0008"));
        QCOMPARE(answer.json["recipientPhone"], Json("secondary"));
        // The service resolves the choice into an actual number, while the customer record beside
        // it keeps both numbers. The approved share below must carry the same resolved number, so
        // that it goes where the reviewer saw it going.
        QCOMPARE(answer.json["recipientNumber"], Json("9414055667"));
        QCOMPARE(answer.json["customer"]["phone"], Json("9829011122"));
        QCOMPARE(answer.json["customer"]["secondaryPhone"], Json("9414055667"));
        const auto share = approved(chosen, "manual", m_team->owner());
        QVERIFY(share.is_object());
        QCOMPARE(share["recipientPhone"], Json("secondary"));
        QCOMPARE(share["recipientNumber"], Json("9414055667"));

        // This customer has no second number. Asking for it is a conflict with the data (409),
        // whereas "both" is not a possible choice at all (400).
        auto none = selection("cus-0001", {"itm-0004"}, {"name"});
        none["recipientPhone"] = "secondary";
        QCOMPARE(preview(none, m_team->owner()).status, 409);
        none["recipientPhone"] = "both";
        QCOMPARE(preview(none, m_team->owner()).status, 400);

        auto several = selection("cus-0008", {"itm-0004"}, {"name"});
        several["recipientIds"] = {"cus-0008", "cus-0001"};
        // Two recipients need the right to share with several customers. The owner's request for
        // the same selection passes, so the refusal comes from that right alone.
        QCOMPARE(preview(several, m_oneAtATime).status, 403);
        QCOMPARE(preview(several, m_team->owner()).status, 200);
        // The list may name further customers, but it must include the one the selection is made
        // for.
        several["recipientIds"] = {"cus-0001"};
        QCOMPARE(preview(several, m_team->owner()).status, 400);
    }

    void approvalChecksTheApproveAndThePurposeRights_data()
    {
        QTest::addColumn<QString>("caller");
        QTest::addColumn<QString>("purpose");
        QTest::addColumn<int>("status");
        // Four callers for each of three purposes, and one row with an unknown purpose, make
        // thirteen rows. The staff defaults are expected to allow every purpose, so a changed
        // default shows up here.
        for (const char* purpose : {"api", "manual", "pdf"}) {
            QTest::addRow("owner, %s", purpose) << "owner" << purpose << 200;
            QTest::addRow("staff defaults, %s", purpose) << "staff" << purpose << 200;
            QTest::addRow("may not approve, %s", purpose) << "share only" << purpose << 403;
            QTest::addRow("no right for the road, %s", purpose) << "no hand-over" << purpose << 403;
        }
        QTest::addRow("unknown purpose") << "owner" << "sms" << 400;
    }

    void approvalChecksTheApproveAndThePurposeRights()
    {
        QFETCH(QString, caller);
        QFETCH(QString, purpose);
        QFETCH(int, status);
        const auto cookie = caller == "owner" ? m_team->owner()
                            : caller == "staff" ? m_staff
                            : caller == "share only" ? m_shareOnly
                                                     : m_noHandOver;
        const auto chosen = selection("cus-0002", {"itm-0005", "itm-0006"}, {"name", "sku"});
        // Every caller here may review, including those who may not approve. A 403 further down
        // therefore belongs to the approval itself.
        const auto reviewed = preview(chosen, cookie);
        QCOMPARE(reviewed.status, 200);
        const auto answer = approve(chosen, reviewed.json, purpose.toUtf8().constData(), cookie);
        QCOMPARE(answer.status, status);
        if (status != 200) {
            QVERIFY(!answer.error().empty());
            return;
        }
        QCOMPARE(answer.json["status"], Json("approved"));
        QCOMPARE(answer.json["purpose"], Json(purpose.toStdString()));
        QCOMPARE(answer.json["customer"]["id"], Json("cus-0002"));
        QCOMPARE(answer.json["items"].size(), std::size_t(2));
        QCOMPARE(answer.json["items"][1]["number"], Json(2));
        // What was approved must read exactly as it did in the review.
        QCOMPARE(answer.json["items"][1]["caption"], reviewed.json["items"][1]["caption"]);
        // The stored selection and the approver's id are internal to the service and must not
        // reach the client.
        QVERIFY(!answer.json.contains("selection") && !answer.json.contains("approvedById"));
    }

    void approvalRefusesAStaleOrForeignReview()
    {
        // The article must start without photos, so that the upload further down is a change the
        // review has not seen.
        const auto bare = articleWith([](int count) { return count == 0; });
        QVERIFY2(!bare.empty(), "no article without photos on the first page");
        // The two articles must differ, because a selection that repeats an article is refused. If
        // itm-0007 happens to be the one without photos, itm-0009 takes its place.
        const std::string renamed = bare == "itm-0007" ? "itm-0009" : "itm-0007";
        const auto chosen = selection("cus-0003", {bare, renamed}, {"name", "sku"});
        const auto reviewed = preview(chosen, m_team->owner());
        QCOMPARE(reviewed.status, 200);
        QCOMPARE(reviewed.json["items"][0]["photos"], Json::array());

        // Another selection, or another reviewer, does not match the token.
        auto other = chosen;
        other["fields"] = {"name"};
        QCOMPARE(approve(other, reviewed.json, "manual", m_team->owner()).status, 409);
        // The staff teammate may approve, so this refusal is not about rights: the token is bound
        // to the person who reviewed.
        const auto foreign = approve(chosen, reviewed.json, "manual", m_staff);
        QCOMPARE(foreign.status, 409);
        QVERIFY(foreign.error().find("reviewed selection") != std::string::npos);
        QCOMPARE(approve(chosen, Json{{"reviewToken", "made-up"}}, "manual", m_team->owner()).status, 409);

        // A photo added after the review is caught.
        const Json upload{{"data", solidPng(Qt::darkGreen).toBase64().toStdString()}, {"filename", "front.png"}, {"label", "Front"}};
        // Both this upload and the rename below stay in the service for the slots that follow.
        QCOMPARE(m_team->post(QString::fromStdString("/catalogue/items/" + bare + "/photos"), upload, m_team->owner()).status, 200);
        const auto photoChanged = approve(chosen, reviewed.json, "manual", m_team->owner());
        QCOMPARE(photoChanged.status, 409);
        QVERIFY2(photoChanged.error().find("photo changed") != std::string::npos, photoChanged.error().c_str());

        // So is a changed detail.
        const auto again = preview(chosen, m_team->owner());
        const Json rename{{"fields", {{"name", "Renamed After Review"}}}};
        QCOMPARE(m_team->send(QString::fromStdString("/catalogue/items/" + renamed + "/edit"), "PUT", rename, m_team->owner()).status,
                 200);
        const auto detailChanged = approve(chosen, again.json, "manual", m_team->owner());
        QCOMPARE(detailChanged.status, 409);
        QVERIFY2(detailChanged.error().find("details") != std::string::npos, detailChanged.error().c_str());

        // A review taken after both changes is accepted, and the share carries the new photo and
        // the new name.
        const auto fresh = preview(chosen, m_team->owner());
        const auto share = approve(chosen, fresh.json, "manual", m_team->owner());
        QCOMPARE(share.status, 200);
        QCOMPARE(share.json["items"][0]["photos"].size(), std::size_t(1));
        QVERIFY(share.json["items"][1]["caption"].get<std::string>().find("Renamed After Review") != std::string::npos);

        // Everything but the approved flag was accepted a moment ago, so the 400 can only come
        // from that flag being false.
        auto unticked = Json{{"selection", chosen}, {"reviewToken", fresh.json["reviewToken"]}, {"approved", false}, {"purpose", "manual"}};
        QCOMPARE(m_team->post(QStringLiteral("/catalogue/sharing/approve"), unticked, m_team->owner()).status, 400);
    }

    void handOverIsPreparedThenConfirmedItemByItem()
    {
        const auto share = approved(selection("cus-0004", {"itm-0008", "itm-0009", "itm-0010"}, {"name"}), "manual", m_staff);
        QVERIFY(share.is_object());
        const auto path = [&](const char* what) { return QString::fromStdString("/catalogue/sharing/" + share["id"].get<std::string>() + what); };
        const Json first{{"productIds", {"itm-0008"}}};
        // Confirming is refused until the share has been prepared, even for the person who
        // approved it.
        QCOMPARE(m_team->post(path("/confirmed"), first, m_staff).status, 409); // not prepared yet
        // The purpose has to be the one that was approved: a share approved for handing over by
        // hand cannot go out as a file.
        QCOMPARE(m_team->post(path("/prepared"), Json{{"purpose", "pdf"}}, m_staff).status, 409);
        const auto prepared = m_team->post(path("/prepared"), Json{{"purpose", "manual"}}, m_staff);
        QCOMPARE(prepared.status, 200);
        QCOMPARE(prepared.json["share"]["status"], Json("prepared"));
        // Preparing again is accepted, so a client that lost the first answer can simply repeat
        // the request.
        QCOMPARE(m_team->post(path("/prepared"), Json{{"purpose", "manual"}}, m_staff).status, 200);

        // One id from outside the share refuses the request, although itm-0008 does belong to it.
        QCOMPARE(m_team->post(path("/confirmed"), Json{{"productIds", {"itm-0008", "itm-0099"}}}, m_staff).status, 400);
        QCOMPARE(m_team->post(path("/confirmed"), Json{{"productIds", Json::array()}}, m_staff).status, 400);
        // Someone who could not have approved it may not confirm it; the owner may.
        QCOMPARE(m_team->post(path("/confirmed"), first, m_shareOnly).status, 403);
        const auto some = m_team->post(path("/confirmed"), first, m_team->owner());
        QCOMPARE(some.status, 200);
        // Items are confirmed one by one, but the share stays "prepared" while any of its three
        // items is open. The next call confirms the other two and thereby the share.
        QCOMPARE(some.json["share"]["status"], Json("prepared"));
        QCOMPARE(some.json["share"]["items"][0]["status"], Json("confirmed"));
        QCOMPARE(some.json["share"]["items"][1]["status"], Json("prepared"));
        const auto all = m_team->post(path("/confirmed"), Json{{"productIds", {"itm-0009", "itm-0010"}}}, m_staff);
        QCOMPARE(all.status, 200);
        QCOMPARE(all.json["share"]["status"], Json("confirmed"));
        QCOMPARE(m_team->post(QStringLiteral("/catalogue/sharing/shr-none/prepared"), Json{{"purpose", "manual"}}, m_staff).status,
                 404);
    }

    void aTeammateHandingOverAShareReadsNoRateItMayNotSee()
    {
        // The owner approves rates; a teammate with the staff defaults (no rates) may prepare it.
        const auto share = approved(selection("cus-0005", {"itm-0030"}, {"name", "price"}), "manual", m_team->owner());
        QVERIFY(share.is_object());
        // Kept as the owner saw it at approval, to compare with what the teammate and later the
        // owner read back.
        const auto rated = share["items"][0];
        QCOMPARE(rated["details"].size(), std::size_t(2));
        QVERIFY(rated["caption"].get<std::string>().find("\nRate: ₹") != std::string::npos);
        const auto path = [&](const char* what) { return QString::fromStdString("/catalogue/sharing/" + share["id"].get<std::string>() + what); };

        const auto prepared = m_team->post(path("/prepared"), Json{{"purpose", "manual"}}, m_staff);
        QCOMPARE(prepared.status, 200);
        const auto& seen = prepared.json["share"]["items"][0];
        // Only the name remains of the two details. The caption has to be rebuilt from what is
        // left, because the stored text contains the rate; dropping the detail alone would still
        // reveal it.
        QCOMPARE(seen["details"], Json::array({rated["details"][0]}));
        QCOMPARE(seen["caption"], Json("Item 1\n" + rated["details"][0]["value"].get<std::string>()));
        QCOMPARE(seen["status"], Json("prepared"));

        const auto confirmed = m_team->post(path("/confirmed"), Json{{"productIds", {"itm-0030"}}}, m_team->owner());
        QCOMPARE(confirmed.status, 200);
        // The owner still reads the full caption and details after the teammate's request. The
        // rate was therefore left out of that answer only and not removed from the stored share.
        QCOMPARE(confirmed.json["share"]["items"][0]["caption"], rated["caption"]);
        QCOMPARE(confirmed.json["share"]["items"][0]["details"], rated["details"]);
    }

    void deletingAnAudienceNeedsTheRightAndTheCountSeen()
    {
        const auto listed = m_team->get(QStringLiteral("/catalogue/audiences"), m_staff);
        QCOMPARE(listed.status, 200);
        QCOMPARE(listed.json["audiences"]["unclassified"], Json("Unclassified"));
        QVERIFY(!listed.json["audiences"].contains("all"));
        Json teens;
        for (const auto& entry : listed.json["custom"])
            if (entry["id"] == "teens") teens = entry;
        QVERIFY(teens.is_object() && teens["count"].get<int>() > 0);
        const auto before = teens["count"].get<int>();
        // Counted as the browser counts them (whatever it leaves out), before and after.
        const auto browsed = [&](const char* audience) {
            const auto page = m_team->get(QStringLiteral("/catalogue/items?paged=true&audience=") + QLatin1String(audience),
                                          m_team->owner());
            // A missing total gives -1, which the check below tells apart from a real count of
            // zero.
            return page.json.value("total", -1);
        };
        const auto unisexBefore = browsed("unisex");
        const auto teensBrowsed = browsed("teens");
        QVERIFY(unisexBefore >= 0 && teensBrowsed > 0);

        const auto remove = [&](const std::string& id, const Json& body, const QString& cookie) {
            return m_team->send(QString::fromStdString("/catalogue/audiences/" + id), "DELETE", body, cookie);
        };
        // The request repeats the time stamp and the count that the caller was shown. This lets
        // the service refuse a deletion decided on an outdated view, which the next checks try by
        // changing one value at a time.
        const Json body{{"replacementId", "unisex"}, {"updatedAt", teens["updatedAt"]}, {"count", before}};
        QCOMPARE(remove("teens", body, m_staff).status, 403);
        auto stale = body;
        stale["updatedAt"] = "2020-01-01T00:00:00.000Z";
        QCOMPARE(remove("teens", stale, m_classifier).status, 409);
        auto miscounted = body;
        miscounted["count"] = before + 1;
        QCOMPARE(remove("teens", miscounted, m_classifier).status, 409);
        // Articles cannot move to the audience being deleted, to one that does not exist, or to
        // "all", which is not an audience an article can belong to.
        for (const char* replacement : {"teens", "nowhere", "all"}) {
            auto wrong = body;
            wrong["replacementId"] = replacement;
            QCOMPARE(remove("teens", wrong, m_classifier).status, 400);
        }
        QCOMPARE(remove("men", Json{{"replacementId", "unisex"}}, m_team->owner()).status, 400);

        // The same body still works after all the refusals, so none of them may have changed the
        // audience, its time stamp or its count.
        const auto done = remove("teens", body, m_classifier);
        QCOMPARE(done.status, 200);
        QCOMPARE(done.json["reassigned"], Json(before));
        const auto after = m_team->get(QStringLiteral("/catalogue/audiences"), m_staff);
        QCOMPARE(idsOf(after.json["custom"]).count("teens"), std::size_t(0));
        QVERIFY(!after.json["audiences"].contains("teens"));
        // The articles must move and not vanish: with 10 browsed under unisex and 4 under teens
        // before, 14 must be found now. The browsed numbers are used on both sides because they
        // may differ from the audience's own count.
        QCOMPARE(browsed("unisex"), unisexBefore + teensBrowsed);
        QCOMPARE(remove("teens", body, m_classifier).status, 404);
    }
};

// Starts the tests with a QCoreApplication, so no display is needed. The generated .moc file must
// be included after it because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestServiceSharing)
#include "test_service_sharing.moc"
