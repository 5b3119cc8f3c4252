// The stand-in service's catalogue writes, spoken to through the real client on
// loopback: edits that change only what was sent, stale and replayed saves, notes,
// bulk edits applied all or nothing, archive, classification, physical counts,
// stopping a Tally update, photo uploads and the rights each write enforces.
#include "api/data_paths.h"
#include "api/sales_api.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/signed_in_demo.h"
#include "support/solid_png.h"

#include <QUuid>
#include <QtTest>

namespace {

// initTestCase gives this both to the service it starts and to the staff sign-in, so the two uses
// have to stay the same value.
constexpr auto kStaffPassword = "Farhan-staff-2026";

// Used for any UTF-8 text that has to become a QString, such as ids, versions and statuses, not
// only for routes.
QString path(const std::string& text) { return QString::fromStdString(text); }

// The image travels as base64 text inside the JSON body. The filename stays photo.png whatever the
// bytes are, so a refusal of the wrong kind of file in photoUploads cannot come from the name.
Json upload(const QByteArray& bytes, const char* label = "")
{
    return Json{{"data", bytes.toBase64().toStdString()}, {"filename", "photo.png"}, {"label", label}, {"deferSync", true}};
}

} // namespace

// Qt Test runs the slots in the order they are declared, and all of them talk to one service
// started in initTestCase, so what one case saves is still there for the next. Most cases
// therefore write to articles of their own. A new case should pick unused ones: itm-0005, for
// example, ends bulkEditAppliesToAllOrNone at the highest rate, and itm-0021 stays archived after
// archiveAndRestore.
class TestStandInCatalogueWrites : public QObject
{
    Q_OBJECT

private:
    // Declared before m_demo so that it is destroyed after it; the service must not outlive its
    // data folder.
    TemporaryDataRoot m_home;
    // Built in initTestCase rather than with the test object, because signing in can fail and that
    // has to be reported as a test failure.
    std::unique_ptr<SignedInDemo> m_demo;
    // Both clients are borrowed from m_demo and are null before initTestCase and after
    // cleanupTestCase.
    SalesApi* m_owner = nullptr; // the demo owner
    SalesApi* m_staff = nullptr; // a seeded staff member
    // Filled once at the start, so it holds good only while no case changes an article's code.
    std::map<std::string, std::string> m_skus; // id → article code, to fetch one article by search
    // When several articles qualify this is the last one listed. It stays empty when none does,
    // which photoUploads checks before using it.
    std::string m_withoutPhotos;               // an active article with no photo yet

    // Sends one request as the owner and waits for its outcome, so the cases read as plain
    // sequences. A refusal comes back as an outcome too: look at ok() before reading value, and at
    // status() when a refusal is expected.
    TaskOutcome<Json> owner(const QString& route, const char* method = "GET", std::optional<Json> body = {})
    {
        return settle(m_owner->call(route, QString::fromLatin1(method), std::move(body)));
    }

    // The article as the catalogue list gives it (archived ones are not listed).
    std::optional<Json> article(const std::string& id)
    {
        // The search narrows the list but may match other articles as well, so the loop still
        // picks by id.
        const auto list = owner(QStringLiteral("/catalogue/items?q=") + path(m_skus[id]));
        // A failed list gives the same empty result as an article that is not listed, so callers
        // that need the article check has_value() first.
        if (!list.ok()) return std::nullopt;
        for (const auto& item : (*list.value)["items"])
            if (item.value("id", std::string()) == id) return item;
        return std::nullopt;
    }

    // The revision is compared as JSON text, so the test does not depend on whether it is a number
    // or a string. Only equality means anything here, not order.
    std::string revision() { return (*owner(QStringLiteral("/workspace-version")).value)["revision"].dump(); }

private slots:
    // When a check fails here Qt Test runs none of the cases, so they can rely on both clients and
    // on m_skus being filled.
    void initTestCase()
    {
        m_demo = std::make_unique<SignedInDemo>(StandInService::withPasswords({}, QString::fromLatin1(kStaffPassword)));
        QVERIFY2(m_demo->signIn(), qPrintable(m_demo->failure()));
        m_owner = &m_demo->api();
        m_staff = m_demo->signInAs(QStringLiteral("farhan"), QString::fromLatin1(kStaffPassword));
        QVERIFY2(m_staff, qPrintable(m_demo->failure()));
        const auto all = owner(QStringLiteral("/catalogue/items"));
        QVERIFY(all.ok());
        for (const auto& item : (*all.value)["items"]) {
            m_skus[stringAt(item, "id")] = stringAt(item, "sku");
            // Both signs of a photo must be missing. photoUploads expects the next upload to this
            // article to become its primary photo, which would not hold if one were already there.
            if (item.value("photoCount", 0) == 0 && stringAt(item, "photoVersion").empty())
                m_withoutPhotos = stringAt(item, "id");
        }
        // The cases below write to these active demo articles.
        for (int serial : {2, 3, 4, 5, 6, 10, 11, 12, 13, 14, 15, 20, 21, 30, 40, 41, 50, 60, 70})
            QVERIFY2(m_skus.contains(QStringLiteral("itm-%1").arg(serial, 4, 10, QLatin1Char('0')).toStdString()),
                     qPrintable(QString::number(serial)));
    }

    // The borrowed pointers are cleared before their owner goes, and the service stops here while
    // m_home still exists.
    void cleanupTestCase()
    {
        m_owner = nullptr;
        m_staff = nullptr;
        m_demo.reset();
    }

    // Follows one article through a first save, a replay, a stale save and a save that changes
    // nothing. Each step depends on the updatedAt and requestId left by the one before.
    void editChangesOnlySentFieldsAndReplays()
    {
        const auto before = article("itm-0002");
        QVERIFY(before.has_value());
        const auto revisionBefore = revision();
        // updatedAt names the state the edit was based on and requestId names the save itself. The
        // steps below vary one while keeping the other to show what each decides.
        const Json body{{"updatedAt", (*before)["updatedAt"]},
                        {"requestId", "req-edit-1"},
                        {"fields", {{"name", "  Renamed Kurti  "}, {"pricePaise", 75050}, {"sizes", "S, M ,, L"}}},
                        {"deferSync", true}};
        const auto saved = owner(QStringLiteral("/catalogue/items/itm-0002/edit"), "PUT", body);
        QVERIFY2(saved.ok(), qPrintable(saved.message()));
        const auto& item = (*saved.value)["item"];
        // The name was sent with two spaces at either end; they are trimmed before it is stored.
        QCOMPARE(item["name"], Json("Renamed Kurti"));
        QCOMPARE(item["pricePaise"], Json(75050));
        // "S, M ,, L" is split at the commas, each piece is trimmed and the empty one between the
        // two commas is dropped, which leaves three sizes.
        QCOMPARE(item["sizes"], (Json{"S", "M", "L"}));
        // The sku matters beyond this case: article() searches by the code remembered at the
        // start.
        for (const auto* kept : {"sku", "category", "colors", "description", "minQty", "note", "photos"})
            QVERIFY2(item[kept] == (*before)[kept], kept);
        // The new stamp is what makes the old updatedAt stale further down.
        QVERIFY(item["updatedAt"] != (*before)["updatedAt"]);
        QCOMPARE((*saved.value)["tallyWrite"]["status"], Json("staged"));
        QVERIFY(!(*saved.value)["tallyWrite"].value("message", std::string()).empty());
        QVERIFY(revision() != revisionBefore);

        // The client repeats a save whose answer it lost: the first answer, nothing saved twice.
        const auto replayed = owner(QStringLiteral("/catalogue/items/itm-0002/edit"), "PUT", body);
        QVERIFY2(replayed.ok(), qPrintable(replayed.message()));
        // The whole answer is compared, not just the status. The body still carries the old
        // updatedAt, so only the known requestId keeps this from being refused as stale.
        QCOMPARE(*replayed.value, *saved.value);

        // The same old updatedAt with a new request is a stale save.
        auto stale = body;
        stale["requestId"] = "req-edit-2";
        const auto refused = owner(QStringLiteral("/catalogue/items/itm-0002/edit"), "PUT", stale);
        QCOMPARE(refused.status(), 409);
        QVERIFY(!refused.message().isEmpty());
        QCOMPARE((*article("itm-0002"))["name"], Json("Renamed Kurti"));

        // Colours sent back as the JSON text of the stored list stay that list.
        const auto current = *article("itm-0002");
        // The dump turns a list of Red and Navy into the text ["Red","Navy"]. Splitting that at
        // commas, as the sizes above are split, would store brackets and quotes as part of the
        // colours, so the service has to recognise it as JSON.
        const Json unchanged{{"updatedAt", current["updatedAt"]}, {"requestId", "req-edit-3"},
                             {"fields", {{"colors", current["colors"].dump()}}}};
        const auto same = owner(QStringLiteral("/catalogue/items/itm-0002/edit"), "PUT", unchanged);
        QVERIFY2(same.ok(), qPrintable(same.message()));
        QCOMPARE((*same.value)["item"]["colors"], current["colors"]);
    }

    // The first two rows ask for deferral and still expect no write-back: the kind of field
    // decides whether there is one, and deferSync only decides between staged and queued.
    void editStagesTallyOnlyForTallyFields_data()
    {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<bool>("defer");
        QTest::addColumn<QString>("status"); // "" when no write-back
        QTest::newRow("policy only") << R"({"availabilityPolicy":"ask_owner"})" << true << "";
        QTest::newRow("custom field only") << R"({"customFields":{"season":"Winter"}})" << true << "";
        QTest::newRow("description, staged") << R"({"description":"New words"})" << true << "staged";
        QTest::newRow("description, at once") << R"({"description":"Other words"})" << false << "queued";
    }

    void editStagesTallyOnlyForTallyFields()
    {
        QFETCH(QString, fields);
        QFETCH(bool, defer);
        QFETCH(QString, status);
        const auto before = article("itm-0003");
        QVERIFY(before.has_value());
        // All rows edit the same article, so each reads a fresh updatedAt and makes up a new
        // requestId. A fixed id could bring back the first row's answer in place of a save.
        const Json body{{"updatedAt", (*before)["updatedAt"]},
                        {"requestId", QUuid::createUuid().toString().toStdString()},
                        {"fields", Json::parse(fields.toStdString())},
                        {"deferSync", defer}};
        const auto saved = owner(QStringLiteral("/catalogue/items/itm-0003/edit"), "PUT", body);
        QVERIFY2(saved.ok(), qPrintable(saved.message()));
        // With nothing to write back the key itself must be absent; an empty status would not do.
        QCOMPARE(saved.value->contains("tallyWrite"), !status.isEmpty());
        if (!status.isEmpty()) QCOMPARE(path(stringAt((*saved.value)["tallyWrite"], "status")), status);
    }

    // Each row breaks one rule, and its route says whether the single or the bulk edit is tested
    // with it.
    void fieldRefusals_data()
    {
        QTest::addColumn<QString>("route"); // "edit" or "bulk"
        QTest::addColumn<QString>("fields");
        QTest::addColumn<int>("status");
        QTest::newRow("no field") << "edit" << "{}" << 400;
        QTest::newRow("a field the dialog never edits") << "edit" << R"({"stock":{"status":"available"}})" << 400;
        QTest::newRow("rate of 0") << "edit" << R"({"pricePaise":0})" << 400;
        // Ten lakh rupees are 1,000,000 × 100 = 100,000,000 paise, and this is one paisa more.
        // bulkEditAppliesToAllOrNone saves exactly 100,000,000, so the limit itself is allowed.
        QTest::newRow("rate above ten lakh") << "bulk" << R"({"pricePaise":100000001})" << 400;
        QTest::newRow("minimum quantity 0") << "edit" << R"({"minQty":0})" << 400;
        // The minimum quantity must be a JSON number, unlike setOf and packingQuantity, which the
        // bulk edit takes as text.
        QTest::newRow("minimum quantity as text") << "edit" << R"({"minQty":"5"})" << 400;
        // Not empty as sent, but nothing is left after trimming.
        QTest::newRow("blank name") << "edit" << R"({"name":"   "})" << 400;
        QTest::newRow("set of a million") << "bulk" << R"({"setOf":"1000000"})" << 400;
        QTest::newRow("seven decimals per box") << "bulk" << R"({"packingQuantity":"12.1234567"})" << 400;
        // The tax is in hundredths of a percent: 10000 is 100 %, so 10001 is 100.01 %.
        QTest::newRow("tax above 100 %") << "bulk" << R"({"taxBps":10001})" << 400;
        QTest::newRow("percent below -99") << "bulk" << R"({"priceAdjustPercent":-99.5})" << 400;
        // Either field alone would be valid; together they leave open which rate is meant.
        QTest::newRow("rate and percent together") << "bulk" << R"({"pricePaise":100,"priceAdjustPercent":5})" << 400;
        QTest::newRow("unknown audience") << "bulk" << R"({"audience":"aliens"})" << 400;
        QTest::newRow("unknown unit") << "bulk" << R"({"unit":"metre"})" << 400;
        QTest::newRow("unknown policy") << "bulk" << R"({"availabilityPolicy":"maybe"})" << 400;
    }

    void fieldRefusals()
    {
        QFETCH(QString, route);
        QFETCH(QString, fields);
        QFETCH(int, status);
        const auto before = article("itm-0004");
        QVERIFY(before.has_value());
        const auto parsed = Json::parse(fields.toStdString());
        // The edit sends the current updatedAt, so it cannot be refused as stale and the field is
        // left as the reason. The bulk edit names its articles in the body and sends no updatedAt.
        const auto answer = route == QLatin1String("edit")
            ? owner(QStringLiteral("/catalogue/items/itm-0004/edit"), "PUT",
                    Json{{"updatedAt", (*before)["updatedAt"]}, {"requestId", "r"}, {"fields", parsed}})
            : owner(QStringLiteral("/catalogue/items/bulk-edit"), "PUT",
                    Json{{"ids", {"itm-0004", "itm-0005"}}, {"fields", parsed}, {"deferSync", true}});
        QCOMPARE(answer.status(), status);
        QVERIFY(!answer.message().isEmpty());
        // Comparing the whole article also catches a refused save that only moved updatedAt.
        QCOMPARE(*article("itm-0004"), *before);
    }

    void bulkEditAppliesToAllOrNone()
    {
        const auto a = article("itm-0010"), b = article("itm-0011"), c = article("itm-0012");
        QVERIFY(a && b && c);
        // The values come in the forms a bulk edit accepts: a comma list as text, an empty text to
        // clear a number, a decimal as text and a percentage in place of a rate.
        const Json fields{{"category", "Festive Kurtis"},
                          {"colors", " Red, Navy "},
                          {"setOf", ""},
                          {"packingQuantity", "12.5"},
                          {"priceAdjustPercent", 10}};
        // The known article comes first on purpose. A service that wrote each article as it
        // reached it would already have changed itm-0010 before meeting the unknown id.
        auto withUnknown = Json{{"ids", {"itm-0010", "itm-9999"}}, {"fields", fields}};
        QCOMPARE(owner(QStringLiteral("/catalogue/items/bulk-edit"), "PUT", withUnknown).status(), 404);
        QCOMPARE(*article("itm-0010"), *a);

        // itm-0010 is listed twice and must count once. Applied twice, the 10 % rise would take a
        // rate of 50000 to 60500 rather than 55000, which the price check below would catch.
        const Json body{{"ids", {"itm-0010", "itm-0011", "itm-0012", "itm-0010"}}, {"fields", fields}, {"deferSync", true}};
        const auto answer = owner(QStringLiteral("/catalogue/items/bulk-edit"), "PUT", body);
        QVERIFY2(answer.ok(), qPrintable(answer.message()));
        QCOMPARE((*answer.value)["updated"], Json(3));
        for (const auto& before : {*a, *b, *c}) {
            const auto after = article(before["id"].get<std::string>());
            QVERIFY(after.has_value());
            QCOMPARE((*after)["category"], Json("Festive Kurtis"));
            QCOMPARE((*after)["colors"], (Json{"Red", "Navy"}));
            // The empty text sent for setOf clears it, and a cleared set reads as 0.
            QCOMPARE((*after)["setOf"], Json(0));
            QCOMPARE((*after)["packingQuantity"], Json(12.5));
            // The raised rate is rounded to a whole paisa: 33333 becomes 36666.3 and is stored as
            // 36666.
            QCOMPARE((*after)["pricePaise"].get<std::int64_t>(),
                     std::llround(before["pricePaise"].get<double>() * 1.1));
            QCOMPARE((*after)["name"], before["name"]);
            QCOMPARE((*after)["fabric"], before["fabric"]);
            QCOMPARE((*after)["tallyWrite"]["status"], Json("staged"));
        }

        // A rise that would take one rate past ten lakh rupees changes no article.
        const auto cheap = article("itm-0004");
        // Puts itm-0005 exactly at the highest rate, so that any rise takes it over. The later
        // cases find it at this rate.
        QVERIFY(owner(QStringLiteral("/catalogue/items/bulk-edit"), "PUT",
                      Json{{"ids", {"itm-0005"}}, {"fields", {{"pricePaise", 100000000}}}})
                    .ok());
        // 100,000,000 raised by 10 % is 110,000,000, over the limit. itm-0004 is listed first and
        // could take the rise on its own, so its unchanged state shows that every rate is checked
        // before anything is written.
        const auto rise = owner(QStringLiteral("/catalogue/items/bulk-edit"), "PUT",
                                Json{{"ids", {"itm-0004", "itm-0005"}}, {"fields", {{"priceAdjustPercent", 10}}}});
        QCOMPARE(rise.status(), 400);
        QCOMPARE(*article("itm-0004"), *cheap);
        QCOMPARE((*article("itm-0005"))["pricePaise"], Json(100000000));
    }

    // Notes are guarded by a revision number of their own, apart from the article's updatedAt, so
    // that saving one does not make the other stale.
    void noteKeepsItsOwnRevision()
    {
        const auto before = article("itm-0006");
        QVERIFY(before.has_value());
        const auto revisionNow = (*before)["note"].value("revision", 0);
        const Json note{{"revision", revisionNow}, {"text", "  Ask for the colour card \n"}, {"pinned", false}};
        const auto saved = owner(QStringLiteral("/catalogue/items/itm-0006/note"), "PUT", note);
        QVERIFY2(saved.ok(), qPrintable(saved.message()));
        QCOMPARE((*saved.value)["note"]["revision"], Json(revisionNow + 1));
        // Unlike a name, the note keeps its outer spaces and its line break as typed.
        QCOMPARE((*saved.value)["note"]["text"], Json("  Ask for the colour card \n"));
        // If the note moved this stamp, the edit that follows with the old updatedAt would be
        // refused with 409.
        QCOMPARE((*article("itm-0006"))["updatedAt"], (*before)["updatedAt"]);

        // The same edit dialog saves its details after its note, with the updatedAt it opened with.
        const Json edit{{"updatedAt", (*before)["updatedAt"]}, {"requestId", "req-note-then-edit"},
                        {"fields", {{"description", "After the note"}}}};
        QVERIFY(owner(QStringLiteral("/catalogue/items/itm-0006/edit"), "PUT", edit).ok());

        // This note carries no requestId, so sending it again is judged by its revision alone,
        // which the first save has already moved on.
        QCOMPARE(owner(QStringLiteral("/catalogue/items/itm-0006/note"), "PUT", note).status(), 409);
        // The revision is brought up to date first, so the refusal is for the 4001 characters and
        // not for a stale save, which would be 409.
        auto tooLong = note;
        tooLong["revision"] = revisionNow + 1;
        tooLong["text"] = std::string(4001, 'a');
        QCOMPARE(owner(QStringLiteral("/catalogue/items/itm-0006/note"), "PUT", tooLong).status(), 400);
    }

    // Adds a requestId to the note save, which turns a repeat from a conflict into a replay of the
    // first answer. The article's note revision is followed throughout: one step for the first
    // save, none for the repeat or the refusals, one for the last save.
    void noteSaveRepeatedWithItsRequestIdGetsTheFirstAnswer()
    {
        const auto route = QStringLiteral("/catalogue/items/itm-0013/note");
        const auto revisionNow = (*article("itm-0013"))["note"].value("revision", 0);
        const Json note{{"revision", revisionNow}, {"text", "Sample sent to Anand"}, {"pinned", true},
                        {"requestId", "req-note-1"}};
        const auto saved = owner(route, "PUT", note);
        QVERIFY2(saved.ok(), qPrintable(saved.message()));
        QCOMPARE((*saved.value)["note"]["revision"], Json(revisionNow + 1));

        // The answer was lost and the client sends the same save again.
        const auto repeated = owner(route, "PUT", note);
        QVERIFY2(repeated.ok(), qPrintable(repeated.message()));
        QCOMPARE(*repeated.value, *saved.value);
        QCOMPARE((*article("itm-0013"))["note"]["revision"], Json(revisionNow + 1));

        // A new save from the old revision is still someone else's change meanwhile, and a
        // refused save keeps nothing, so its own retry is refused the same way.
        auto other = note;
        other["requestId"] = "req-note-2";
        other["text"] = "Overwritten";
        for (int attempt = 0; attempt < 2; ++attempt) QCOMPARE(owner(route, "PUT", other).status(), 409);
        QCOMPARE((*article("itm-0013"))["note"]["text"], Json("Sample sent to Anand"));

        // Another user's same requestId is a save of its own.
        const auto staffs = settle(m_staff->call(route, QStringLiteral("PUT"), note));
        // The answer is 409 and not 403, so staff may save notes. It is not the owner's stored
        // answer either, so request ids are kept apart by user.
        QCOMPARE(staffs.status(), 409);

        // Without a requestId the revision alone decides, as before.
        const Json plain{{"revision", revisionNow + 1}, {"text", "Second sample"}};
        // This save moves the note from revisionNow + 1 to revisionNow + 2, which makes the
        // identical one after it stale.
        QVERIFY(owner(route, "PUT", plain).ok());
        QCOMPARE(owner(route, "PUT", plain).status(), 409);
        QCOMPARE((*article("itm-0013"))["note"]["revision"], Json(revisionNow + 2));
    }

    // A cleared custom field arrives as its key with null: the key goes, the others stay.
    void customFieldSentAsNullIsRemoved_data()
    {
        // The id has a column of its own because the bulk route does not name the article.
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("id");
        QTest::newRow("edit") << "/catalogue/items/itm-0014/edit" << "itm-0014";
        QTest::newRow("bulk edit") << "/catalogue/items/bulk-edit" << "itm-0015";
    }

    void customFieldSentAsNullIsRemoved()
    {
        QFETCH(QString, route);
        QFETCH(QString, id);
        // Sends neither updatedAt nor requestId, so the saves below can follow one another without
        // reading the article again in between.
        const auto save = [&](const Json& customFields) {
            Json body{{"fields", {{"customFields", customFields}}}, {"deferSync", true}};
            // The braces make a list with one id, which is what the bulk edit takes; parentheses
            // would make a plain text.
            if (route.endsWith(QLatin1String("bulk-edit"))) body["ids"] = Json{id.toStdString()};
            return owner(route, "PUT", body);
        };
        QVERIFY(save(Json{{"colourway", "Indigo"}, {"lining", "Cotton"}}).ok());
        QCOMPARE((*article(id.toStdString()))["customFields"].value("colourway", ""), std::string("Indigo"));
        // Removes one key and changes the other in the same save, so the two effects have to work
        // side by side.
        const auto cleared = save(Json{{"colourway", nullptr}, {"lining", "Silk"}});
        QVERIFY2(cleared.ok(), qPrintable(cleared.message()));
        const auto fields = (*article(id.toStdString()))["customFields"];
        // The key itself must be gone; one kept with a null value would fail here.
        QVERIFY2(!fields.contains("colourway"), fields.dump().c_str());
        QCOMPARE(fields.value("lining", ""), std::string("Silk"));
        // Clearing what is not there changes nothing else.
        QVERIFY(save(Json{{"colourway", nullptr}}).ok());
        QCOMPARE((*article(id.toStdString()))["customFields"], fields);
    }

    void archiveAndRestore()
    {
        const Json archive{{"ids", {"itm-0020", "itm-0021"}}, {"archived", true}};
        const auto moved = owner(QStringLiteral("/catalogue/items/archive"), "POST", archive);
        QVERIFY2(moved.ok(), qPrintable(moved.message()));
        QCOMPARE((*moved.value)["updated"], Json(2));
        QVERIFY(!article("itm-0020") && !article("itm-0021"));
        // The count is of articles that changed, so archiving the same two again succeeds with 0.
        QCOMPARE((*owner(QStringLiteral("/catalogue/items/archive"), "POST", archive).value)["updated"], Json(0));
        QCOMPARE(owner(QStringLiteral("/catalogue/items/archive"), "POST", Json{{"ids", Json::array()}, {"archived", true}})
                     .status(),
                 400);
        // Only itm-0020 comes back. itm-0021 stays archived for the rest of the run, and article()
        // will not find it.
        const auto restored =
            owner(QStringLiteral("/catalogue/items/archive"), "POST", Json{{"ids", {"itm-0020"}}, {"archived", false}});
        QVERIFY(restored.ok());
        QVERIFY(article("itm-0020").has_value());
    }

    // The valid save at the end uses the same updatedAt as the refused one before it, so it also
    // shows that a refusal leaves the stamp alone.
    void classification()
    {
        const auto before = article("itm-0030");
        QVERIFY(before.has_value());
        // The innermost pairs form an object and the braces around it make items a list of one.
        // With one level fewer, items would be the object itself.
        const Json stale{{"items", {{{"id", "itm-0030"}, {"updatedAt", "2000-01-01T00:00:00.000Z"}}}}, {"audience", "men"}};
        QCOMPARE(owner(QStringLiteral("/catalogue/classification"), "PUT", stale).status(), 409);
        // The stamp is current here, so the 400 is for the audience: "all" cannot be given to an
        // article.
        const Json unknown{{"items", {{{"id", "itm-0030"}, {"updatedAt", (*before)["updatedAt"]}}}}, {"audience", "all"}};
        QCOMPARE(owner(QStringLiteral("/catalogue/classification"), "PUT", unknown).status(), 400);
        const Json body{{"items", {{{"id", "itm-0030"}, {"updatedAt", (*before)["updatedAt"]}}}}, {"audience", "unisex"}};
        QVERIFY(owner(QStringLiteral("/catalogue/classification"), "PUT", body).ok());
        QCOMPARE((*article("itm-0030"))["audience"], Json("unisex"));
    }

    // A count takes two requests: the preview returns what would be adjusted together with an id,
    // and the confirmation refers to that id instead of sending the count again.
    void physicalCountIsReviewedThenQueued()
    {
        const Json count{{"quantity", " 42 "}, {"date", "2026-12-31"}, {"godown", "Main Location"}, {"reason", "Count"}};
        const auto preview = owner(QStringLiteral("/catalogue/items/itm-0040/quantity-preview"), "POST", count);
        QVERIFY2(preview.ok(), qPrintable(preview.message()));
        const auto review = (*preview.value)["review"];
        // The quantity stays text, trimmed from " 42 ", and is not turned into a number.
        QCOMPARE(review["adjustment"]["quantity"], Json("42"));
        QCOMPARE(review["adjustment"]["godown"], Json("Main Location"));
        QVERIFY(!review.value("company", std::string()).empty());
        QVERIFY(review["before"].contains("balance"));
        const auto reviewId = review["id"];

        // Refusing an unapproved confirmation must not use up the preview, because the same
        // reviewId is confirmed further down.
        QCOMPARE(owner(QStringLiteral("/catalogue/items/itm-0040/quantity-confirm"), "POST",
                       Json{{"reviewId", reviewId}, {"approved", false}, {"deferSync", true}})
                     .status(),
                 400);
        // The preview belongs to itm-0040, so under another article its id counts as not found.
        QCOMPARE(owner(QStringLiteral("/catalogue/items/itm-0041/quantity-confirm"), "POST",
                       Json{{"reviewId", reviewId}, {"approved", true}, {"deferSync", true}})
                     .status(),
                 404);
        const Json confirm{{"reviewId", reviewId}, {"approved", true}, {"deferSync", true}};
        const auto queued = owner(QStringLiteral("/catalogue/items/itm-0040/quantity-confirm"), "POST", confirm);
        QVERIFY2(queued.ok(), qPrintable(queued.message()));
        // Kept to compare with the stamp after the retry: a second adjustment would have moved it.
        const auto firstStamp = (*article("itm-0040"))["updatedAt"];
        QCOMPARE((*article("itm-0040"))["tallyWrite"]["status"], Json("staged"));
        // A retried confirmation after a lost answer queues nothing twice.
        QVERIFY(owner(QStringLiteral("/catalogue/items/itm-0040/quantity-confirm"), "POST", confirm).ok());
        QCOMPARE((*article("itm-0040"))["updatedAt"], firstStamp);
    }

    void countRefusals_data()
    {
        QTest::addColumn<QString>("body");
        QTest::newRow("negative") << R"({"quantity":"-3","date":"2026-12-31","godown":"Main","reason":""})";
        QTest::newRow("a word") << R"({"quantity":"many","date":"2026-12-31","godown":"Main","reason":""})";
        // Well formed as a date but not in the calendar, so checking the pattern alone would let
        // it through.
        QTest::newRow("no such day") << R"({"quantity":"3","date":"2026-02-30","godown":"Main","reason":""})";
        QTest::newRow("no godown") << R"({"quantity":"3","date":"2026-12-31","godown":" ","reason":""})";
    }

    void countRefusals()
    {
        QFETCH(QString, body);
        // Goes only as far as the preview, so itm-0040 gets no second adjustment from these rows.
        const auto answer = owner(QStringLiteral("/catalogue/items/itm-0040/quantity-preview"), "POST",
                                  Json::parse(body.toStdString()));
        QCOMPARE(answer.status(), 400);
        QVERIFY(!answer.message().isEmpty());
    }

    // The edit changes the description because that is a field with a write-back; a policy or
    // custom field would leave nothing to stop.
    void stopPendingTallyUpdate()
    {
        const auto before = article("itm-0050");
        QVERIFY(before.has_value());
        QVERIFY(owner(QStringLiteral("/catalogue/items/itm-0050/edit"), "PUT",
                      Json{{"updatedAt", (*before)["updatedAt"]}, {"requestId", "req-stop"},
                           {"fields", {{"description", "To be stopped"}}}})
                    .ok());
        const auto stopped = owner(QStringLiteral("/catalogue/items/itm-0050/write-cancel"), "POST", Json::object());
        QVERIFY2(stopped.ok(), qPrintable(stopped.message()));
        QCOMPARE((*stopped.value)["tallyWrite"]["status"], Json("cancelled"));
        // Once cancelled there is no pending update left, so stopping again is a conflict and not
        // a silent success.
        QCOMPARE(owner(QStringLiteral("/catalogue/items/itm-0050/write-cancel"), "POST", Json::object()).status(), 409);
    }

    void photoUploads()
    {
        const auto bytes = solidPng(Qt::darkRed, {40, 30});
        const auto added = owner(QStringLiteral("/catalogue/items/itm-0060/photos"), "POST", upload(bytes, " Back "));
        QVERIFY2(added.ok(), qPrintable(added.message()));
        const auto photo = (*added.value)["photo"];
        QCOMPARE(photo["label"], Json("Back"));
        QCOMPARE((*added.value)["photoCount"], Json((*added.value)["photos"].size()));
        // Fetched by the id and version from the upload's answer. The bytes must match exactly, so
        // the service may not re-encode the picture.
        const auto served = settle(m_owner->itemPhoto(QStringLiteral("itm-0060"), path(stringAt(photo, "id")),
                                                      path(stringAt(photo, "version"))));
        QVERIFY2(served.ok(), qPrintable(served.message()));
        QCOMPARE(*served.value, bytes);

        // Any success is reported as 200, so the checks below need not care which success code the
        // service uses.
        const auto post = [this](const Json& body) {
            const auto answer = owner(QStringLiteral("/catalogue/items/itm-0060/photos"), "POST", body);
            return answer.ok() ? 200 : answer.status();
        };
        QCOMPARE(post(upload(QByteArray("GIF89a not a photo at all, only text"))), 415);
        // The space and the exclamation mark are outside the base64 alphabet, so this fails before
        // there are any bytes to judge.
        QCOMPARE(post(Json{{"data", "not base64!"}}), 400);
        // Begins with the real PNG signature so that it passes as a PNG and is refused for size: 8
        // + 2,097,152 bytes, just over 2 MiB.
        QCOMPARE(post(upload(QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(2 * 1024 * 1024, 'x'))), 413);

        // Up to 13 photos an article.
        int count = int((*added.value)["photos"].size());
        // Starts from the photos the article already has: with 2 after the first upload, 11 more
        // are sent. The hue moves by 20 each time, at most to 12 × 20 = 240, which stays within
        // the range of a hue and makes each picture different.
        for (; count < 13; ++count) QCOMPARE(post(upload(solidPng(QColor::fromHsv(count * 20, 200, 200), {8, 8}))), 200);
        // One more than 13 is refused as a conflict with the article's state, not as a bad
        // picture.
        QCOMPARE(post(upload(solidPng(Qt::blue, {8, 8}))), 409);

        // The first photo of an article becomes its primary one.
        QVERIFY(!m_withoutPhotos.empty());
        const auto first = owner(QStringLiteral("/catalogue/items/") + path(m_withoutPhotos) + QStringLiteral("/photos"),
                                 "POST", upload(bytes));
        QVERIFY2(first.ok(), qPrintable(first.message()));
        QCOMPARE((*first.value)["photo"]["id"], Json("primary"));
        QCOMPARE((*first.value)["photo"]["primary"], Json(true));
        QCOMPARE((*first.value)["photoVersion"], (*first.value)["photo"]["version"]);
        // The primary photo is read through its own call, by article and version, where the added
        // photo above was read by its id.
        const auto primary = settle(m_owner->photoVersion(path(m_withoutPhotos), path(stringAt(*first.value, "photoVersion"))));
        QVERIFY2(primary.ok(), qPrintable(primary.message()));
        QCOMPARE(*primary.value, bytes);
    }

    // Several bodies would be refused anyway, such as the count without a godown or the photo
    // whose data is no picture. Expecting 403 for them shows that rights are checked before the
    // body.
    void staffRightsAreEnforced_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("body");
        QTest::newRow("edit") << "/catalogue/items/itm-0007/edit" << "PUT" << R"({"fields":{"name":"X"}})";
        QTest::newRow("bulk edit") << "/catalogue/items/bulk-edit" << "PUT" << R"({"ids":["itm-0007"],"fields":{"fabric":"X"}})";
        QTest::newRow("archive") << "/catalogue/items/archive" << "POST" << R"({"ids":["itm-0007"],"archived":true})";
        QTest::newRow("classify") << "/catalogue/classification" << "PUT" << R"({"items":[{"id":"itm-0007"}],"audience":"men"})";
        QTest::newRow("count") << "/catalogue/items/itm-0007/quantity-preview" << "POST" << R"({"quantity":"1"})";
        QTest::newRow("stop") << "/catalogue/items/itm-0007/write-cancel" << "POST" << "{}";
        QTest::newRow("photo") << "/catalogue/items/itm-0007/photos" << "POST" << R"({"data":"AAAA"})";
        QTest::newRow("audience") << "/catalogue/audiences/festive" << "DELETE" << R"({"replacementId":"unclassified"})";
    }

    void staffRightsAreEnforced()
    {
        QFETCH(QString, route);
        QFETCH(QString, method);
        QFETCH(QString, body);
        const auto before = article("itm-0007");
        const auto answer = settle(m_staff->call(route, method, Json::parse(body.toStdString())));
        QCOMPARE(answer.status(), 403);
        QVERIFY(!answer.message().isEmpty());
        // Compares the optionals, so an article that vanished from the list would be noticed as
        // well as a changed one.
        QCOMPARE(article("itm-0007"), before);
    }

    void deletingAnAudienceMovesItsArticles()
    {
        // An unknown id gives 404 in the next check, so the 400 here means that men is known but
        // may not be deleted.
        QCOMPARE(owner(QStringLiteral("/catalogue/audiences/men"), "DELETE", Json{{"replacementId", "women"}}).status(), 400);
        QCOMPARE(owner(QStringLiteral("/catalogue/audiences/nobody"), "DELETE", Json{{"replacementId", "women"}}).status(),
                 404);
        const auto created = owner(QStringLiteral("/catalogue/audiences"), "POST", Json{{"name", "Wedding Guests"}});
        // Without this route there is nothing to delete, so the rest of the case is skipped and
        // not failed.
        if (created.status() == 404) QSKIP("this service does not add audiences yet");
        QVERIFY2(created.ok(), qPrintable(created.message()));
        const auto id = stringAt(*created.value, "id");
        const auto before = article("itm-0070");
        QVERIFY(before.has_value());
        // Makes itm-0070 the one article in the new audience, which is the number the deletions
        // below depend on.
        const Json classify{{"items", {{{"id", "itm-0070"}, {"updatedAt", (*before)["updatedAt"]}}}}, {"audience", id}};
        QVERIFY(owner(QStringLiteral("/catalogue/classification"), "PUT", classify).ok());

        const auto route = QStringLiteral("/catalogue/audiences/") + path(id);
        // count is how many articles the caller believes will move. It says 5 where there is 1, so
        // the deletion is refused and the audience stays for the next steps.
        QCOMPARE(owner(route, "DELETE", Json{{"replacementId", "women"}, {"count", 5}}).status(), 409);
        // An audience cannot be replaced by itself, since its articles would be left with one that
        // no longer exists.
        QCOMPARE(owner(route, "DELETE", Json{{"replacementId", id}}).status(), 400);
        const auto deleted = owner(route, "DELETE", Json{{"replacementId", "children"}, {"count", 1}});
        QVERIFY2(deleted.ok(), qPrintable(deleted.message()));
        QCOMPARE((*deleted.value)["reassigned"], Json(1));
        QCOMPARE((*article("itm-0070"))["audience"], Json("children"));
        // The count may be left out, and the 404 shows that the audience is really gone.
        QCOMPARE(owner(route, "DELETE", Json{{"replacementId", "children"}}).status(), 404);

        // A stock group that handed the deleted audience on now hands on its replacement.
        const auto second = owner(QStringLiteral("/catalogue/audiences"), "POST", Json{{"name", "Corporate Orders"}});
        QVERIFY(second.ok());
        const auto secondId = stringAt(*second.value, "id");
        const auto group = stringAt(*article("itm-0070"), "category");
        // Sets the audience on the stock group and not on an article, so the deletion that follows
        // has a group to update.
        QVERIFY(owner(QStringLiteral("/catalogue/groups"), "PUT", Json{{"groups", {group}}, {"audience", secondId}}).ok());
        QVERIFY(owner(QStringLiteral("/catalogue/audiences/") + path(secondId), "DELETE", Json{{"replacementId", "men"}}).ok());
        const auto groups = owner(QStringLiteral("/catalogue/groups"));
        QVERIFY(groups.ok());
        // Without this flag the case would pass even if the group were missing from the list,
        // because the loop would compare nothing.
        bool listed = false;
        for (const auto& entry : (*groups.value)["groups"])
            if (stringAt(entry, "name") == group) {
                listed = true;
                QCOMPARE(entry["audience"], Json("men"));
            }
        QVERIFY(listed);
    }
};

// Runs with a plain core application, so the tests need no display.
QTEST_GUILESS_MAIN(TestStandInCatalogueWrites)
#include "test_catalogue_writes_stand_in.moc"
