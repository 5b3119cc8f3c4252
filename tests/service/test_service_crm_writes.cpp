// The stand-in's customer writes over real HTTP on loopback: what an editor may send, the rights
// every route checks, the refusal of a stale edit from a second session, retries with the same
// requestId, bulk delete and bulk edit, "Deals in" categories, stock groups, quick articles and
// their barcodes, and the assistant's texts. Every write is logged and moves the workspace version.
#include "support/stand_in_team.h"

#include <QtTest>

#include <functional>
#include <set>

namespace {

// Compared word for word with the 409 answer to a single edit, so a change in the service's
// wording has to be repeated here.
constexpr auto kStale = "This customer was changed by someone else since you opened it. Open it again to see the "
                        "changes, then repeat your edit.";
// The bulk edit counterpart of the text above. It speaks of "one of the selected customers"
// because a bulk edit is refused as a whole when a single version in it is out of date.
constexpr auto kStaleSelected = "One of the selected customers was changed by someone else since you opened it. Open "
                                "it again to see the changes, then repeat your edit.";

// A body that the create route accepts as it stands, so a test can change one field and know that
// the answer depends on that field alone. The value is in paise: 150000 is ₹1,500. Fields left out
// here, such as the email, notes and categories, are thereby shown to be optional.
Json customer(const std::string& company)
{
    return Json{{"company", company}, {"contact", "Test Contact"}, {"phone", "9812345678"}, {"valuePaise", 150000},
                {"stage", "New enquiry"}, {"source", "WhatsApp"}, {"language", "English"}, {"followUp", nullptr},
                {"interest", "crmw"}};
}

} // namespace

class TestServiceCrmWrites : public QObject
{
    Q_OBJECT

private:
    // Exists from initTestCase() to cleanupTestCase(). The helpers below use it without a null
    // check, so they may be called only between the two.
    std::unique_ptr<StandInTeam> m_team;
    // Session cookie of the second user. Requests sent with it act as another person than owner(),
    // which the stale edit and requestId tests depend on.
    QString m_farhan;
    // Only ever counts up, across slots and data rows, so the company names and email addresses
    // built from it don't repeat within a run.
    int m_serial = 0;

    const QString& owner() const { return m_team->owner(); }

    // The whole answer as text. It is good only for asking whether two readings are equal; which
    // of them is newer can't be told from it.
    std::string revision() const { return m_team->get(QStringLiteral("/workspace-version"), owner()).json.dump(); }
    // Takes the first entry of the log, so it relies on the service listing the newest first. It
    // gives an empty string when the log is empty or the answer isn't a list, which then fails the
    // caller's comparison with an action name.
    std::string lastAudit() const
    {
        const auto audit = m_team->get(QStringLiteral("/audit"), owner());
        return audit.json.is_array() && !audit.json.empty() ? audit.json[0].value("action", std::string()) : std::string();
    }

    // Returns the body without looking at the status, so it suits customers known to exist. Tests
    // that expect a 404 call get() themselves.
    Json read(const std::string& id, const QString& cookie) const
    {
        return m_team->get(QStringLiteral("/customer-directory/") + QString::fromStdString(id), cookie).json;
    }

    // Creates a customer as the owner and returns its id. Without an argument the body is null,
    // and a numbered default customer takes its place. If the service refuses, the answer is
    // printed and an empty id comes back, so a caller passing its own body should check the id
    // before building a path from it.
    std::string made(Json body = {})
    {
        if (body.is_null()) body = customer("Crm Writes " + std::to_string(++m_serial));
        const auto answer = m_team->post(QStringLiteral("/leads"), body, owner());
        if (answer.status != 200) qWarning() << answer.body;
        return answer.status == 200 ? answer.json["id"].get<std::string>() : std::string();
    }

    // The search text goes into the URL unencoded, so callers write a space as "+", as in
    // "field+check". The count comes from the answer's total and not from the number of rows on
    // the page.
    int countOf(const QString& q) const
    {
        return m_team->get(QStringLiteral("/customer-directory?q=") + q + QStringLiteral("&page=0"), owner())
            .json["total"]
            .get<int>();
    }

private slots:
    void initTestCase()
    {
        m_team = std::make_unique<StandInTeam>();
        QVERIFY2(m_team->ready(), qPrintable(m_team->failure()));
        m_farhan = m_team->login(QStringLiteral("farhan"), QString::fromLatin1(StandInTeam::kStaffPassword));
        QVERIFY(!m_farhan.isEmpty());
    }

    void cleanupTestCase() { m_team.reset(); }

    // Each row replaces one field of an otherwise accepted body. An error text means a 400 with
    // exactly that message; an empty one means the customer must be saved.
    void createChecksEveryField_data()
    {
        QTest::addColumn<QString>("field");
        // Held as JSON text so that a row can choose the type as well as the value: 10.5, "100" in
        // quotes, null and a list all reach the service as written.
        QTest::addColumn<QString>("value"); // JSON
        QTest::addColumn<QString>("error"); // empty: accepted
        // One character over the limit of 200. The quotes are part of the string, which makes it a
        // complete JSON text value and also lets it serve as an object key further down.
        const QString long201 = QStringLiteral("\"%1\"").arg(QString(201, QLatin1Char('x')));
        const QString long4001 = QStringLiteral("\"%1\"").arg(QString(4001, QLatin1Char('x')));
        QTest::newRow("no business name") << "company" << "null" << "Enter the business name.";
        // Three spaces count as no name at all, so a check for an empty string alone would not be
        // enough.
        QTest::newRow("blank business name") << "company" << "\"   \"" << "Enter the business name.";
        QTest::newRow("business name of 201") << "company" << long201 << "Keep the business name to 200 characters.";
        QTest::newRow("negative value") << "valuePaise" << "-1" << "Enter a non-negative opportunity value.";
        QTest::newRow("value with a fraction of a paisa") << "valuePaise" << "10.5" << "Enter a non-negative opportunity value.";
        QTest::newRow("value as text") << "valuePaise" << "\"100\"" << "Enter a non-negative opportunity value.";
        // Valid JSON and a finite double, but far beyond a 64-bit integer. The range has to be
        // checked before the number is converted, or the result would be meaningless.
        QTest::newRow("value beyond bounds") << "valuePaise" << "1e300" << "Enter a non-negative opportunity value.";
        QTest::newRow("negative credit limit") << "creditLimitPaise" << "-100" << "Enter a non-negative credit limit.";
        QTest::newRow("credit days with a fraction") << "creditDays" << "2.5"
                                                     << "Enter the credit days as a whole number from 0 to 3650.";
        QTest::newRow("credit days as words") << "creditDays" << "\"30 days\""
                                              << "Enter the credit days as a whole number from 0 to 3650.";
        QTest::newRow("unknown stage") << "stage" << "\"Closed\"" << "Choose a sales stage from the list.";
        QTest::newRow("unknown source") << "source" << "\"Instagram\"" << "Choose a customer source from the list.";
        QTest::newRow("unknown language") << "language" << "\"French\"" << "Choose English, Hindi or Hinglish.";
        QTest::newRow("unknown business type") << "businessType" << "\"distributor\"" << "Choose a business type from the list.";
        // The default body has no lost reason, so changing the stage alone is enough to trigger
        // the rule that ties the two fields together.
        QTest::newRow("lost without a reason") << "stage" << "\"Lost\"" << "Enter a lost reason when stage is Lost.";
        QTest::newRow("date in another form") << "followUp" << "\"31-12-2026\"" << "Enter the next follow-up date as YYYY-MM-DD.";
        // The shape is right but February 2026 has 28 days, so matching the pattern YYYY-MM-DD is
        // not enough; the date must exist in the calendar.
        QTest::newRow("no such day") << "followUp" << "\"2026-02-30\"" << "Enter the next follow-up date as YYYY-MM-DD.";
        QTest::newRow("not an email address") << "email" << "\"harish at example\""
                                              << "Enter a valid email address, or leave it empty.";
        QTest::newRow("notes of 4001") << "notes" << long4001 << "Keep the notes to 4000 characters.";
        // Builds ["98","98",...] with 21 entries. Each is far below 40 characters, so only the
        // number of entries can cause the refusal.
        QTest::newRow("21 extra phones") << "additionalPhones"
                                         << "[" + QStringList(21, QStringLiteral("\"98\"")).join(QLatin1Char(',')) + "]"
                                         << "Keep extra phone numbers to 20, each at most 40 characters.";
        QTest::newRow("unknown category") << "categoryIds" << "[\"no-such-category\"]"
                                          << "A chosen “Deals in” category no longer exists. Choose the categories again.";
        QTest::newRow("custom fields as a list") << "customFields" << "[1]" << "Custom fields must be a JSON object.";
        // The quoted 201-character text becomes the key, giving {"xxx...": 1}. The value and the
        // number of fields are within bounds, which leaves the name as the only thing to refuse.
        QTest::newRow("custom field name of 201") << "customFields" << QStringLiteral("{%1: 1}").arg(long201)
                                                  << "Keep custom fields to 100, their names to 200 and their values to "
                                                     "4000 characters.";
        QTest::newRow("sharing with a stranger") << "sharedWithUserIds" << "[\"user-nobody\"]"
                                                 << "Share customers only with teammates of this workspace.";
        // Accepted when a single customer is created, although bulkEditChangesAllOrNone() shows
        // the same source being refused in a bulk edit.
        QTest::newRow("accepted: Tally source") << "source" << "\"Tally\"" << "";
        QTest::newRow("accepted: shared with a teammate") << "sharedWithUserIds" << "[\"user-staff\"]" << "";
        QTest::newRow("accepted: no credit days") << "creditDays" << "null" << "";
    }

    // Runs once for each row above, and checks both the answer and whether a customer was really
    // stored.
    void createChecksEveryField()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, error);
        // Every row shares the prefix "Field Check", which the search below counts; the number
        // keeps the names apart.
        const auto company = "Field Check " + std::to_string(++m_serial);
        auto body = customer(company);
        body[field.toStdString()] = Json::parse(value.toStdString());
        // Counted afresh for each row, because rows accepted earlier have already added customers
        // with the same prefix.
        const auto before = countOf(QStringLiteral("field+check"));
        const auto answer = m_team->post(QStringLiteral("/leads"), body, owner());
        if (error.isEmpty()) {
            QVERIFY2(answer.status == 200, answer.body.constData());
            QCOMPARE(countOf(QStringLiteral("field+check")), before + 1);
        } else {
            QCOMPARE(answer.status, 400);
            QCOMPARE(QString::fromStdString(answer.error()), error);
            QCOMPARE(countOf(QStringLiteral("field+check")), before);
        }
    }

    // The service ties the lost reason to the stage: sent with another stage it is dropped and
    // stored as an empty string, and sent with Lost it is trimmed and kept.
    void lostReasonIsKeptOnlyWhileLost()
    {
        auto body = customer("Lost Reason Check");
        body["stage"] = "Qualified";
        body["lostReason"] = "Typed before the stage changed";
        const auto id = made(body);
        QVERIFY(!id.empty());
        auto stored = read(id, owner());
        QCOMPARE(stored["lostReason"], Json(""));
        // A PUT may carry just the fields to change, plus the updatedAt that was last read. The
        // spaces around "Price" are there to show the trimming.
        const auto lost = m_team->send(QStringLiteral("/leads/") + QString::fromStdString(id), "PUT",
                                       Json{{"stage", "Lost"}, {"lostReason", "  Price  "}, {"updatedAt", stored["updatedAt"]}},
                                       owner());
        QVERIFY2(lost.status == 200, lost.body.constData());
        QCOMPARE(read(id, owner())["lostReason"], Json("Price"));
    }

    // A client that got no answer sends the same request again with the same requestId. The
    // service must then repeat its first answer instead of creating a second customer.
    void aRetriedCreateMakesOneCustomer()
    {
        auto body = customer("Replay Traders");
        body["requestId"] = "5b3f0d5e-0000-4000-8000-000000000001";
        const auto first = m_team->post(QStringLiteral("/leads"), body, owner());
        const auto again = m_team->post(QStringLiteral("/leads"), body, owner());
        QVERIFY2(first.status == 200, first.body.constData());
        QCOMPARE(again.status, 200);
        // The equal id shows that the second answer describes the first customer; the count below
        // shows that no other one was stored beside it.
        QCOMPARE(again.json["id"], first.json["id"]);
        QCOMPARE(countOf(QStringLiteral("replay+traders")), 1);
        // Another user's same id is a request of its own.
        QCOMPARE(m_team->post(QStringLiteral("/leads"), body, m_farhan).status, 200);
        QCOMPARE(countOf(QStringLiteral("replay+traders")), 2);
        // A refused create keeps nothing: its retry, mended, goes through.
        auto refused = customer("Replay Refused");
        // "Closed" is not a stage, so this create fails. Had the service remembered the id for the
        // failed attempt, the corrected retry below would get the old refusal back instead of
        // being saved.
        refused["requestId"] = "5b3f0d5e-0000-4000-8000-000000000002";
        refused["stage"] = "Closed";
        QCOMPARE(m_team->post(QStringLiteral("/leads"), refused, owner()).status, 400);
        refused["stage"] = "Won";
        QCOMPARE(m_team->post(QStringLiteral("/leads"), refused, owner()).status, 200);
        QCOMPARE(countOf(QStringLiteral("replay+refused")), 1);
    }

    // Edits are guarded by updatedAt: a client sends back the value it read, and the service
    // refuses the edit with 409 if the customer has changed since.
    void aStaleEditFromASecondSessionIsRefused()
    {
        const auto id = made();
        const auto path = QStringLiteral("/leads/") + QString::fromStdString(id);
        const auto asOwner = read(id, owner());
        const auto asFarhan = read(id, m_farhan);
        // Both sessions must start from the same version, otherwise the refusal below would prove
        // nothing about the edit in between.
        QCOMPARE(asOwner["updatedAt"], asFarhan["updatedAt"]);
        // Saving "Surat" moves updatedAt, which makes the value held by the second session out of
        // date although that user did nothing.
        const auto first = m_team->send(path, "PUT", Json{{"city", "Surat"}, {"updatedAt", asOwner["updatedAt"]}}, owner());
        QVERIFY2(first.status == 200, first.body.constData());
        const auto second =
            m_team->send(path, "PUT", Json{{"city", "Pune"}, {"updatedAt", asFarhan["updatedAt"]}}, m_farhan);
        QCOMPARE(second.status, 409);
        QCOMPARE(QString::fromStdString(second.error()), QString::fromLatin1(kStale));
        const auto now = read(id, m_farhan);
        QCOMPARE(now["city"], Json("Surat"));
        // Read again, the edit goes through; without a version it is refused.
        QCOMPARE(m_team->send(path, "PUT", Json{{"city", "Pune"}, {"updatedAt", now["updatedAt"]}}, m_farhan).status, 200);
        // A missing version is a faulty request, 400, and not a conflict, 409. A client can't get
        // past the guard by leaving the field out.
        QCOMPARE(m_team->send(path, "PUT", Json{{"city", "Pune"}}, m_farhan).status, 400);
        // A logged conversation changes the follow-up: an edit read before it is stale too.
        const auto before = read(id, owner());
        // The conversation's nextFollowUp is written to the customer's followUp, so it moves
        // updatedAt just as an edit does. Otherwise the owner's form, opened earlier, could
        // overwrite the new date.
        const auto logged = m_team->post(path + QStringLiteral("/activities"),
                                         Json{{"note", "Called"}, {"nextFollowUp", "2027-01-02"}}, m_farhan);
        QVERIFY2(logged.status == 200, logged.body.constData());
        QCOMPARE(m_team->send(path, "PUT", Json{{"city", "Agra"}, {"updatedAt", before["updatedAt"]}}, owner()).status, 409);
        QCOMPARE(read(id, owner())["followUp"], Json("2027-01-02"));
    }

    // The requestId works for conversations as it does for creating customers: the retry gets an
    // identical answer and the history holds a single entry. The null nextFollowUp is accepted and
    // means that no date is set.
    void aRetriedConversationIsLoggedOnce()
    {
        const auto id = made();
        const auto path = QStringLiteral("/leads/") + QString::fromStdString(id) + QStringLiteral("/activities");
        const Json note{{"note", "Asked for samples"}, {"nextFollowUp", nullptr}, {"requestId", "conv-1"}};
        const auto first = m_team->post(path, note, owner());
        const auto again = m_team->post(path, note, owner());
        QVERIFY2(first.status == 200, first.body.constData());
        QCOMPARE(again.json, first.json);
        const auto history = m_team->get(QStringLiteral("/customer-directory/") + QString::fromStdString(id) + "/activities", owner());
        QCOMPARE(history.json["items"].size(), std::size_t(1));
        // A note of spaces only counts as empty, and one of 4001 characters is too long. Neither
        // request carries a requestId, so no earlier answer can be repeated for them.
        QCOMPARE(m_team->post(path, Json{{"note", "   "}}, owner()).status, 400);
        QCOMPARE(m_team->post(path, Json{{"note", std::string(4001, 'x')}}, owner()).status, 400);
    }

    // Each row is a request that a teammate with the given grants must be refused. "{}" leaves the
    // default rights in place, and a false value takes one right away. The JSON is written with
    // single quotes for jsonLiteral(), and $id and $stamp are filled in by the test with a real
    // customer and its current version.
    void rightsAreCheckedByTheService_data()
    {
        QTest::addColumn<QString>("grants");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        // Teammates by default may not delete, bulk edit, add categories or articles.
        QTest::newRow("delete") << "{}" << "DELETE" << "/leads/$id" << "";
        QTest::newRow("bulk delete") << "{}" << "POST" << "/leads/bulk-delete" << "{'ids':['$id'],'confirmed':true}";
        QTest::newRow("bulk edit") << "{}" << "PUT" << "/leads/bulk-edit"
                                   << "{'ids':['$id'],'versions':{'$id':'$stamp'},'fields':{'city':'Agra'}}";
        QTest::newRow("category") << "{}" << "POST" << "/customer-profile/categories" << "{'name':'Bridal'}";
        QTest::newRow("article") << "{}" << "POST" << "/products"
                                 << "{'name':'A','sku':'RIGHTS-1','category':'Kurtis','unit':'piece','minQty':1}";
        QTest::newRow("barcode") << "{}" << "POST" << "/catalogue/barcodes/auto-generate" << "{}";
        QTest::newRow("create") << "{'crm.create':false}" << "POST" << "/leads" << "{'company':'Not Allowed'}";
        QTest::newRow("edit") << "{'crm.edit':false}" << "PUT" << "/leads/$id" << "{'city':'Agra','updatedAt':'$stamp'}";
        QTest::newRow("staff sharing is the owner's")
            << "{}" << "PUT" << "/leads/$id" << "{'sharedWithUserIds':[],'updatedAt':'$stamp'}";
        // The teammate is given the right to bulk edit, so the 403 must come from the sharing
        // field and not from the route as a whole.
        QTest::newRow("bulk sharing is the owner's")
            << "{'crm.bulk_edit':true}" << "PUT" << "/leads/bulk-edit"
            << "{'ids':['$id'],'versions':{'$id':'$stamp'},'fields':{'sharedWithUserIds':[]}}";
        QTest::newRow("follow-ups") << "{'crm.followup':false}" << "POST" << "/leads/$id/activities" << "{'note':'x'}";
        QTest::newRow("assistant draft") << "{'ai.use':false}" << "POST" << "/assistant/draft" << "{'leadId':'$id'}";
        QTest::newRow("enquiry") << "{'ai.use':false}" << "POST" << "/assistant/enquiry" << "{'text':'Need kurtis'}";
        QTest::newRow("stock groups") << "{}" << "PUT" << "/catalogue/groups" << "{'groups':['Kurtis'],'audience':'men'}";
        QTest::newRow("team list") << "{}" << "GET" << "/team" << "";
    }

    // A refusal must come from the service itself, whatever a client would hide or show. Besides
    // the 403, the test checks that neither the workspace version nor the customer has moved.
    void rightsAreCheckedByTheService()
    {
        QFETCH(QString, grants);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, body);
        const auto id = made();
        const auto stamp = read(id, owner())["updatedAt"].get<std::string>();
        // Each row signs up a teammate of its own, because the grants differ; the number keeps the
        // names and email addresses apart.
        const auto tag = QString::number(++m_serial);
        const auto cookie = m_team->teammate(QStringLiteral("Rights ") + tag, QStringLiteral("rights%1@crm.example").arg(tag),
                                             jsonLiteral(grants.toUtf8().constData()));
        QVERIFY(!cookie.isEmpty());
        // Takes the text by value, so the replacements leave the row's own path and body
        // untouched. Both placeholders may occur more than once, as in the bulk edit rows.
        const auto fill = [&](QString text) {
            return text.replace(QLatin1String("$id"), QString::fromStdString(id))
                .replace(QLatin1String("$stamp"), QString::fromStdString(stamp));
        };
        // Read after the customer and the teammate have been set up, so that only the refused
        // request lies between this reading and the one below.
        const auto version = revision();
        // An empty body column is sent as a null Json, which is what the DELETE and GET rows use.
        const auto answer = m_team->send(fill(path), method.toLatin1(),
                                         body.isEmpty() ? Json() : jsonLiteral(fill(body).toUtf8().constData()), cookie);
        QCOMPARE(answer.status, 403);
        QVERIFY(!answer.error().empty());
        QCOMPARE(revision(), version);
        QCOMPARE(read(id, owner())["updatedAt"], Json(stamp));
    }

    void bulkDeleteNeedsConfirmationAndTakesTheHistory()
    {
        const auto a = made(), b = made(), kept = made();
        // Gives the first customer a history entry, so that the later 404 on its activities is
        // about a history that did exist.
        QVERIFY(m_team->post(QStringLiteral("/leads/") + QString::fromStdString(a) + "/activities", Json{{"note", "x"}}, owner()).status == 200);
        const Json unconfirmed{{"ids", {a, b}}};
        QCOMPARE(m_team->post(QStringLiteral("/leads/bulk-delete"), unconfirmed, owner()).status, 400);
        // The confirmation must be the JSON value true; a text such as "yes" doesn't count. An
        // empty list of ids is refused as well, even when confirmed.
        QCOMPARE(m_team->post(QStringLiteral("/leads/bulk-delete"), Json{{"ids", {a}}, {"confirmed", "yes"}}, owner()).status, 400);
        QCOMPARE(m_team->post(QStringLiteral("/leads/bulk-delete"), Json{{"ids", Json::array()}, {"confirmed", true}}, owner()).status, 400);
        const auto version = revision();
        // The first id is sent twice on purpose. The answer counts customers and not list entries,
        // so three ids give 2.
        const auto deleted = m_team->post(QStringLiteral("/leads/bulk-delete"), Json{{"ids", {a, b, a}}, {"confirmed", true}}, owner());
        QVERIFY2(deleted.status == 200, deleted.body.constData());
        QCOMPARE(deleted.json["deleted"], Json(2));
        QVERIFY(revision() != version);
        QCOMPARE(QString::fromStdString(lastAudit()), QStringLiteral("lead.bulk_deleted"));
        QCOMPARE(m_team->get(QStringLiteral("/customer-directory/") + QString::fromStdString(a), owner()).status, 404);
        QCOMPARE(m_team->get(QStringLiteral("/customer-directory/") + QString::fromStdString(a) + "/activities", owner()).status, 404);
        QCOMPARE(m_team->get(QStringLiteral("/customer-directory/") + QString::fromStdString(kept), owner()).status, 200);
        // Deleting what is gone already is no failure.
        QCOMPARE(m_team->post(QStringLiteral("/leads/bulk-delete"), Json{{"ids", {a}}, {"confirmed", true}}, owner()).json["deleted"], Json(0));
        // One by one as well.
        QCOMPARE(m_team->send(QStringLiteral("/leads/") + QString::fromStdString(kept), "DELETE", nullptr, owner()).status, 200);
        // A single delete of a customer that is already gone answers 404, whereas the bulk route
        // above answers success with a count of 0.
        QCOMPARE(m_team->send(QStringLiteral("/leads/") + QString::fromStdString(kept), "DELETE", nullptr, owner()).status, 404);
    }

    // A bulk edit carries one set of fields and a version for each customer. It is checked as a
    // whole first, and a single refusal leaves all the selected customers as they were.
    void bulkEditChangesAllOrNone()
    {
        // This customer starts with a category, a brand, a note and a follow-up, the second one
        // with none of them. The same edit can thus be watched on filled and on empty fields.
        auto first = customer("Bulk One");
        first["categoryIds"] = {"women"};
        first["preferredBrands"] = {"Kurtis"};
        first["notes"] = "Old note";
        first["followUp"] = "2027-01-10";
        const auto a = made(first), b = made(customer("Bulk Two"));
        // An object from customer id to updatedAt. It is used again for the refused edits below
        // and for the accepted one after them, which works only because a refusal doesn't move the
        // versions.
        auto versions = Json{{a, read(a, owner())["updatedAt"]}, {b, read(b, owner())["updatedAt"]}};
        const auto edit = [&](const Json& fields, const Json& stamps) {
            return m_team->send(QStringLiteral("/leads/bulk-edit"), "PUT",
                                Json{{"ids", {a, b}}, {"fields", fields}, {"versions", stamps}}, owner());
        };
        // Missing versions and an empty set of fields are both 400: the first would skip the stale
        // check, the second would change nothing.
        QCOMPARE(edit(Json{{"city", "Agra"}}, Json::object()).status, 400);
        QCOMPARE(edit(Json::object(), versions).status, 400);
        // In a bulk edit a null date is treated as a forgotten choice and refused, unlike in
        // customer(), where null simply means no date. Clearing the date takes the separate
        // clearFollowUp flag used below.
        QCOMPARE(QString::fromStdString(edit(Json{{"followUp", nullptr}}, versions).error()),
                 QStringLiteral("Pick the next follow-up date, or tick “Clear follow-up date”."));
        QCOMPARE(edit(Json{{"stage", "Lost"}}, versions).error(), std::string("Enter a lost reason when stage is Lost."));
        QCOMPARE(edit(Json{{"source", "Tally"}}, versions).status, 400);
        // An unknown field is refused rather than ignored, so a misspelt name can't pass for a
        // successful edit.
        QCOMPARE(edit(Json{{"colour", "red"}}, versions).status, 400);

        // Each mode field says how its value joins what is stored. Notes are appended on a new
        // line, categories are added without repeating "women", and "KURTIS" removes "Kurtis"
        // because case is ignored.
        const auto answer = edit(Json{{"stage", "Lost"}, {"lostReason", " Price "}, {"notes", "Called twice"},
                                      {"notesMode", "append"}, {"categoryIds", {"men", "women"}},
                                      {"categoryIdsMode", "add"}, {"preferredBrands", {"KURTIS"}},
                                      {"preferredBrandsMode", "remove"}, {"clearFollowUp", true},
                                      {"customFields", {{"grade", "A"}}}},
                                 versions);
        QVERIFY2(answer.status == 200, answer.body.constData());
        QCOMPARE(QString::fromStdString(lastAudit()), QStringLiteral("lead.bulk_edited"));
        const auto one = read(a, owner()), two = read(b, owner());
        // The answer lists the saved customers with their new versions, in the order sent.
        QCOMPARE(answer.json.value("updated", Json()), Json(2));
        // value() with a default turns a missing member into null, so a changed answer shows up as
        // a failed check and not as an exception.
        const Json saved = answer.json.value("leads", Json());
        QVERIFY(saved.is_array() && saved.size() == 2);
        QCOMPARE(saved[0].value("id", Json()), Json(a));
        QCOMPARE(saved[0].value("updatedAt", Json()), one["updatedAt"]);
        QCOMPARE(saved[1].value("updatedAt", Json()), two["updatedAt"]);
        QCOMPARE(saved[1].value("lostReason", Json()), Json("Price"));
        QCOMPARE(one["stage"], Json("Lost"));
        QCOMPARE(two["lostReason"], Json("Price"));
        // On the second customer, which had no notes, the same append gives just "Called twice",
        // without a leading line break.
        QCOMPARE(one["notes"], Json("Old note\nCalled twice"));
        QCOMPARE(two["notes"], Json("Called twice"));
        // The stored category stays in front and only the new one is put behind it, although the
        // request listed "men" first.
        QCOMPARE(one["categoryIds"], Json({"women", "men"}));
        QCOMPARE(one["preferredBrands"], Json::array());
        QCOMPARE(one["followUp"], Json(""));
        QCOMPARE(two["customFields"]["grade"], Json("A"));

        // One stale version and nothing changes, on either customer.
        const Json stale{{a, one["updatedAt"]}, {b, versions[b]}};
        // The first customer's version is current and only the second one's is old. Even so, the
        // first must not get the new city, which the check on its empty city confirms.
        const auto refused = edit(Json{{"city", "Jaipur"}}, stale);
        QCOMPARE(refused.status, 409);
        QCOMPARE(QString::fromStdString(refused.error()), QString::fromLatin1(kStaleSelected));
        QCOMPARE(read(a, owner())["city"], Json(""));
        // Leaving Lost clears the reason.
        const auto reopened = edit(Json{{"stage", "Qualified"}, {"followUp", "2027-02-01"}},
                                   Json{{a, one["updatedAt"]}, {b, two["updatedAt"]}});
        QVERIFY2(reopened.status == 200, reopened.body.constData());
        QCOMPARE(read(b, owner())["lostReason"], Json(""));
        QCOMPARE(read(b, owner())["followUp"], Json("2027-02-01"));
    }

    // A category name is compared without regard to case or outer spaces. Posting one that exists
    // returns its id instead of an error, so a client can simply use the id it gets back.
    void categoriesAnswerTheExistingIdForADuplicateName()
    {
        // This local hides the helper made(), which is why the last line of the test calls it
        // through this.
        const auto made = m_team->post(QStringLiteral("/customer-profile/categories"), Json{{"name", "Bridal Wear"}}, owner());
        QVERIFY2(made.status == 200, made.body.constData());
        const auto id = made.json["id"].get<std::string>();
        QVERIFY(!id.empty());
        const auto version = revision();
        const auto again = m_team->post(QStringLiteral("/customer-profile/categories"), Json{{"name", "  bridal WEAR "}}, owner());
        QCOMPARE(again.json["id"], Json(id));
        // The repeated name stored nothing, so other clients must not be told by a new version
        // that something changed.
        QCOMPARE(revision(), version);
        QCOMPARE(m_team->post(QStringLiteral("/customer-profile/categories"), Json{{"name", "WOMEN"}}, owner()).json["id"], Json("women"));
        QCOMPARE(m_team->post(QStringLiteral("/customer-profile/categories"), Json{{"name", " "}}, owner()).status, 400);
        const auto options = m_team->get(QStringLiteral("/customer-profile/options"), owner());
        // The options map each id to its name. The spelling is that of the first post, so the
        // later "bridal WEAR" didn't rename the category.
        QCOMPARE(options.json["categories"][id], Json("Bridal Wear"));
        // A customer may now deal in it.
        auto body = customer("Bridal House");
        body["categoryIds"] = {id};
        QVERIFY(!this->made(body).empty());
    }

    void stockGroupsRoundTrip()
    {
        const auto before = m_team->get(QStringLiteral("/catalogue/groups"), owner());
        QVERIFY2(before.status == 200 && !before.json["groups"].empty(), before.body.constData());
        const auto group = before.json["groups"][0]["name"].get<std::string>();
        // In the JSON library contains() looks up object keys, so the audiences are an object
        // keyed by audience id, and "men" is such an id.
        QVERIFY(before.json["audiences"].contains("men"));
        const auto put = m_team->send(QStringLiteral("/catalogue/groups"), "PUT", Json{{"groups", {group}}, {"audience", "men"}}, owner());
        QVERIFY2(put.status == 200, put.body.constData());
        const auto after = m_team->get(QStringLiteral("/catalogue/groups"), owner());
        for (const auto& entry : after.json["groups"])
            if (entry["name"] == group) QCOMPARE(entry["audience"], Json("men"));
        QCOMPARE(m_team->send(QStringLiteral("/catalogue/groups"), "PUT", Json{{"groups", {group}}, {"audience", "nobody"}}, owner()).status, 400);
    }

    // Tells a retry from a true duplicate. The same article with the same requestId gets 201 and
    // the first item again; without the requestId its code is already taken, which is 409.
    void quickArticlesRefuseADuplicateCodeAndReplay()
    {
        const auto items = m_team->get(QStringLiteral("/catalogue/items"), owner());
        // A code that the catalogue held before this test, so that a clash with older articles is
        // tried too and not only one with the article created here.
        const auto taken = items.json["items"][0]["sku"].get<std::string>();
        Json article{{"name", "Quick Kurti"}, {"sku", "QUICK-001"}, {"category", "Kurtis"}, {"fabric", "Rayon"},
                     {"sizes", "M, L"}, {"colors", "Red"}, {"unit", "piece"}, {"pricePaise", 45000},
                     {"taxBps", 500}, {"minQty", 1}, {"description", ""}, {"requestId", "article-1"}};
        const auto first = m_team->post(QStringLiteral("/products"), article, owner());
        QVERIFY2(first.status == 201, first.body.constData());
        const auto again = m_team->post(QStringLiteral("/products"), article, owner());
        QCOMPARE(again.status, 201);
        QCOMPARE(again.json["item"]["id"], first.json["item"]["id"]);
        article.erase("requestId");
        QCOMPARE(m_team->post(QStringLiteral("/products"), article, owner()).status, 409);
        article["sku"] = taken;
        const auto duplicate = m_team->post(QStringLiteral("/products"), article, owner());
        QCOMPARE(duplicate.status, 409);
        // The message has to name the code, so that the user can see which one is taken.
        QVERIFY(duplicate.error().find(taken) != std::string::npos);
        // A code not yet in use, so that the refusals below come from the one wrong value and not
        // from a clash, which would be 409.
        article["sku"] = "QUICK-002";
        // The first entry spells out the pair type, and the plain braces after it take theirs from
        // that. The values lie just outside what is allowed, such as a minimum quantity of 0 or a
        // price of -1; the packing quantity is sent as text.
        for (const auto& [key, value] : {std::pair<const char*, Json>{"minQty", 0}, {"taxBps", 10001},
                                         {"packingQuantity", "0"}, {"pricePaise", -1}}) {
            auto wrong = article;
            wrong[key] = value;
            QVERIFY2(m_team->post(QStringLiteral("/products"), wrong, owner()).status == 400, key);
        }
    }

    // Asks for five codes in a row without saving an article in between, so the service can't rely
    // on the catalogue alone to avoid handing out a code twice.
    void autoGeneratedBarcodesAreFreshOwnUseCodes()
    {
        std::set<std::string> seen;
        for (int i = 0; i < 5; ++i) {
            const auto answer = m_team->post(QStringLiteral("/catalogue/barcodes/auto-generate"), Json::object(), owner());
            QVERIFY2(answer.status == 200, answer.body.constData());
            const auto code = answer.json["barcode"].get<std::string>();
            QCOMPARE(code.size(), std::size_t(13));
            QCOMPARE(code[0], '2');
            int sum = 0;
            // The EAN-13 check digit: the first twelve digits are weighted 1, 3, 1, 3 and so on
            // from the left. For 200000000001 the sum is 2 * 1 + 1 * 3 = 5, so the last digit is
            // 10 - 5 = 5. The outer % 10 is for sums that end in 0, where 10 - 0 would otherwise
            // give 10.
            for (std::size_t d = 0; d < 12; ++d) sum += (code[d] - '0') * (d % 2 ? 3 : 1);
            QCOMPARE(code[12] - '0', (10 - sum % 10) % 10);
            // insert() reports false for a code that is in the set already, which makes a repeat
            // fail the test.
            QVERIFY(seen.insert(code).second);
        }
    }

    // The draft is put together from the stored contact, interest and stage, so the test looks for
    // a trace of each. Only the first name goes into the greeting: "Meena Shah" becomes "Hello
    // Meena".
    void assistantTextsAreBuiltFromTheRecord()
    {
        auto body = customer("Kesar Fabrics");
        body["contact"] = "Meena Shah";
        body["stage"] = "Quotation sent";
        body["interest"] = "Cotton sarees";
        const auto id = made(body);
        const auto english = m_team->post(QStringLiteral("/assistant/draft"), Json{{"leadId", id}, {"language", "English"}}, owner());
        QVERIFY2(english.status == 200, english.body.constData());
        const auto text = english.json["text"].get<std::string>();
        QVERIFY2(text.find("Hello Meena") != std::string::npos && text.find("Cotton sarees") != std::string::npos &&
                     text.find("quotation") != std::string::npos,
                 text.c_str());
        QVERIFY(english.json["label"].get<std::string>().find("English") != std::string::npos);
        const auto hindi = m_team->post(QStringLiteral("/assistant/draft"), Json{{"leadId", id}, {"language", "Hindi"}}, owner());
        QVERIFY(hindi.json["text"].get<std::string>().find("नमस्ते") != std::string::npos);
        QCOMPARE(m_team->post(QStringLiteral("/assistant/draft"), Json{{"leadId", id}, {"language", "French"}}, owner()).status, 400);
        // Leaves out the language and is still answered with 404, so it is the unknown customer
        // that gets reported.
        QCOMPARE(m_team->post(QStringLiteral("/assistant/draft"), Json{{"leadId", "cus-none"}}, owner()).status, 404);
        // The same request, the same text.
        QCOMPARE(m_team->post(QStringLiteral("/assistant/draft"), Json{{"leadId", id}, {"language", "English"}}, owner()).json, english.json);
    }

    // Texts as customers write them, with the phone number, value and city to be picked out.
    // Phones are expected as ten digits, without +91 or a leading zero.
    void enquiriesBecomeLeadDrafts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("phone");
        // The values below are wrapped in qint64() because Qt Test requires the type put into a
        // row to be exactly that of the column.
        QTest::addColumn<qint64>("paise");
        QTest::addColumn<QString>("city");
        // Indian grouping sets the commas differently, so they must be dropped and not read by
        // position: ₹1,50,000 is 150000 rupees, or 15000000 paise. The "20" before the boxes must
        // not be taken for the budget.
        QTest::newRow("rupee sign with Indian grouping")
            << "Hi, this is Ramesh from Shree Balaji Textiles, Surat. Need 20 boxes of rayon kurtis, budget ₹1,50,000. Call +91 98250 12345."
            << "9825012345" << qint64(15000000) << "Surat";
        // A lakh is 100000, so 2.5 lakh is 250000 rupees and 25000000 paise. The fraction has to
        // be kept until after the multiplication.
        QTest::newRow("lakh after the number") << "Bhai 2.5 lakh ka maal chahiye, Jaipur delivery. 9829011122"
                                                << "9829011122" << qint64(25000000) << "Jaipur";
        QTest::newRow("Rs. and a leading zero") << "Rs. 40000 order for leggings. Phone 09812345678" << "9812345678"
                                                << qint64(4000000) << "";
        // With nothing to find, the draft still has these fields, as empty texts and a value of 0,
        // and the text is not refused.
        QTest::newRow("nothing to pick up") << "Please send your catalogue" << "" << qint64(0) << "";
    }

    void enquiriesBecomeLeadDrafts()
    {
        QFETCH(QString, text);
        QFETCH(QString, phone);
        QFETCH(qint64, paise);
        QFETCH(QString, city);
        const auto answer = m_team->post(QStringLiteral("/assistant/enquiry"), Json{{"text", text.toStdString()}}, owner());
        QVERIFY2(answer.status == 200, answer.body.constData());
        // A reference into the answer, which lives until the end of the slot. The lead below is a
        // copy, so a company name can be filled in without touching it.
        const auto& draft = answer.json["draft"];
        QCOMPARE(QString::fromStdString(draft["phone"].get<std::string>()), phone);
        QCOMPARE(draft["valuePaise"].get<qint64>(), paise);
        QCOMPARE(QString::fromStdString(draft["city"].get<std::string>()), city);
        QCOMPARE(draft["stage"], Json("New enquiry"));
        // The draft saves as it stands once a business name is added.
        auto lead = draft;
        // Filled in only when the service found no business name, so a name that it did pick up is
        // posted unchanged.
        if (lead["company"] == Json("")) lead["company"] = "From An Enquiry";
        // The whole draft is posted back, which holds its fields to the same checks as a customer
        // typed in by hand.
        QCOMPARE(m_team->post(QStringLiteral("/leads"), lead, owner()).status, 200);
    }

    // Blank texts are refused like empty ones, and 8001 characters are too many.
    void enquiryRefusesEmptyOrHugeTexts()
    {
        QCOMPARE(m_team->post(QStringLiteral("/assistant/enquiry"), Json{{"text", "  "}}, owner()).status, 400);
        QCOMPARE(m_team->post(QStringLiteral("/assistant/enquiry"), Json{{"text", std::string(8001, 'a')}}, owner()).status, 400);
    }

    // Goes through the kinds of write one after another. After each, the workspace version must
    // have moved and the newest log entry must name the action.
    void everyCustomerWriteIsLoggedAndMovesTheVersion()
    {
        const auto id = made();
        const auto path = QStringLiteral("/leads/") + QString::fromStdString(id);
        struct Step
        {
            const char* action;
            // Stored as a function so that the request is sent inside the loop, between the two
            // readings of the version, and not while the list is being built.
            std::function<HttpAnswer()> write;
        };
        // The order matters: the edit and the conversation need the customer, so its deletion
        // comes last. The edit reads updatedAt only when it runs, which keeps its version current.
        // The category needs a name not used before, since a known one would be answered without a
        // write and the version would stay put.
        const std::vector<Step> steps{
            {"lead.created", [&] { return m_team->post(QStringLiteral("/leads"), customer("Logged Co"), owner()); }},
            {"lead.updated",
             [&] { return m_team->send(path, "PUT", Json{{"city", "Agra"}, {"updatedAt", read(id, owner())["updatedAt"]}}, owner()); }},
            {"followup.logged", [&] { return m_team->post(path + "/activities", Json{{"note", "Spoke"}}, owner()); }},
            {"customer.category_created",
             [&] { return m_team->post(QStringLiteral("/customer-profile/categories"), Json{{"name", "Logged Category"}}, owner()); }},
            {"lead.deleted", [&] { return m_team->send(path, "DELETE", nullptr, owner()); }},
        };
        for (const auto& step : steps) {
            const auto version = revision();
            const auto answer = step.write();
            QVERIFY2(answer.status == 200, answer.body.constData());
            QVERIFY2(revision() != version, step.action);
            // Read straight after the write, because lastAudit() sees only the newest entry.
            QCOMPARE(QString::fromStdString(lastAudit()), QString::fromLatin1(step.action));
        }
    }
};

// Supplies main() with a QCoreApplication, so the test runs without a display. The moc file has to
// be included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestServiceCrmWrites)
#include "test_service_crm_writes.moc"
