// The stand-in's catalogue import from its simulated Tally company over real HTTP on loopback, on
// the manual clock: the proposal for each stock item of a batch (missing tax, codes and names that
// clash in the batch or with the catalogue, overrides checked by the catalogue's own field rules),
// the commit bound to its preview token and made once per requestId, the photos of imported items
// put on their articles within their bounds, and who may do which.
#include "support/stand_in_team.h"

#include <QtTest>

#include <algorithm>

namespace {

// Photo jobs name the company by this name and by the GUID below, the catalogue job by name alone.
// An imported article keeps the GUID as its tallyCompanyGuid.
constexpr auto kDemoCompany = "Shree Ganesh Textiles 2026-27";
constexpr auto kDemoCompanyGuid = "4d1c9a72-5e3b-4f08-9a61-2b7e0c5d3f10-00000001";
// Read before and after commits, this count shows whether a refused or repeated commit wrote
// anything.
constexpr auto kArticleCount = "SELECT COUNT(*) FROM documents WHERE workspace_id = 'ws-kesarbagh' AND kind = 'article'";

// The GUID of the demo company's stock item `number` (its master id is 4000 + 3 × number).
std::string itemGuid(int number)
{
    // The number goes in twice, as four hex digits of its low 16 bits and as eight decimal digits:
    // item 20 ends in "0014-00000020", item 4000 in "0fa0-00004000". Such a GUID has 43
    // characters, so the buffer has room to spare.
    char text[64];
    std::snprintf(text, sizeof text, "7b3ea1-2c41-4d9a-8f06-5a19c3e7%04x-%08d", number & 0xffff, number);
    return text;
}

bool mentions(const Json& row, const char* words)
{
    // Looks for the words as a part of an issue, with case counting, so tests can quote just the
    // fixed part of a message. Entries that are not text are passed over, and a row without
    // "issues" mentions nothing.
    for (const auto& issue : row.value("issues", Json::array()))
        if (issue.is_string() && issue.get<std::string>().find(words) != std::string::npos) return true;
    return false;
}

} // namespace

// One service, one catalogue read and three teammates serve all cases. The usual path is
// preview(), then commit() with the token from that answer, then photoJob() and applyPhotos() for
// the same items. Imports stay in the catalogue for the cases that follow, so each case that
// commits takes item numbers of its own: 2 to 4, then 20, then 40 and 41. A new case should choose
// numbers not yet imported, or its rows will no longer be proposed as new articles.
class TestServiceTallyImport : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StandInTeam> m_team;
    QString m_importer; // tally.sync, catalogue.edit and catalogue.rates
    QString m_syncer;   // tally.sync and catalogue.rates, not catalogue.edit
    QString m_plain;    // no Tally right
    std::string m_batch; // the catalogue read every test previews
    // Shared by all kinds of id and never set back, so no id comes twice in a run: "job-1" may be
    // followed by "commit-2". A repeated id would be answered as a replay.
    int m_requests = 0;

    std::string fresh(const char* kind) { return std::string(kind) + "-" + std::to_string(++m_requests); }
    // Sent as the owner. It moves the manual clock with "advance" and switches the bridge's photo
    // folder with "photosEnabled".
    HttpAnswer simulate(const Json& body) const
    {
        return m_team->post(QStringLiteral("/integrations/tally/bridge/simulator"), body, m_team->owner());
    }
    // A job posted and moved to its end; its id.
    std::string finishedJob(const Json& request)
    {
        const auto id = fresh("job");
        const auto posted = m_team->post(QStringLiteral("/integrations/tally/bridge/jobs"),
                                         Json{{"requestId", id}, {"request", request}}, m_team->owner());
        // Jobs run only as the clock moves, and two steps are enough to finish one. A failure of
        // either call gives an empty id, which initTestCase() and the main photo test check.
        if (posted.status != 200 || simulate(Json{{"advance", 2}}).status != 200) return {};
        return id;
    }
    // The part that preview and commit have in common. Both build on it because a commit has to
    // name the same catalogue read and the same overrides as the preview that gave its token.
    Json source(const Json& overrides = Json::array()) const
    {
        return Json{{"companyJobId", nullptr}, {"catalogueJobId", m_batch}, {"overrides", overrides}};
    }
    // An empty cookie stands for the importer, the teammate who holds all three rights; commit()
    // and applyPhotos() do the same.
    HttpAnswer preview(const Json& overrides = Json::array(), const QString& cookie = {}) const
    {
        return m_team->post(QStringLiteral("/catalogue/imports/preview"), source(overrides),
                            cookie.isEmpty() ? m_importer : cookie);
    }
    Json rowOf(const Json& answer, const std::string& guid) const
    {
        for (const auto& row : answer.value("rows", Json::array()))
            if (row.value("guid", std::string()) == guid) return row;
        // An item that is not in the answer comes back as JSON null.
        return nullptr;
    }
    HttpAnswer commit(const Json& answer, const std::vector<std::string>& guids, const std::string& requestId,
                      const Json& overrides = Json::array(), const QString& cookie = {}) const
    {
        // The overrides have to be handed over again, since the token is bound to them and does
        // not replace them. The guids may be a choice from the previewed rows; the others are left
        // alone.
        auto body = source(overrides);
        body["previewToken"] = answer.value("previewToken", Json());
        body["requestId"] = requestId;
        body["itemGuids"] = guids;
        return m_team->post(QStringLiteral("/catalogue/imports/commit"), body, cookie.isEmpty() ? m_importer : cookie);
    }
    // The items need not be imported, or even exist: what cannot be read or placed shows up later
    // as the status of that item in applyPhotos().
    std::string photoJob(const std::vector<int>& numbers)
    {
        Json guids = Json::array();
        for (const int number : numbers) guids.push_back(itemGuid(number));
        return finishedJob(Json{{"operation", "photos"}, {"company", kDemoCompany}, {"companyGuid", kDemoCompanyGuid},
                                {"itemGuids", guids}});
    }
    HttpAnswer applyPhotos(const std::string& jobId, const QString& cookie = {}) const
    {
        return m_team->post(QStringLiteral("/catalogue/tally-photos/apply"), Json{{"jobId", jobId}},
                            cookie.isEmpty() ? m_importer : cookie);
    }

private slots:
    void initTestCase()
    {
        m_team = std::make_unique<StandInTeam>(QStringList{QStringLiteral("--delivery-clock"), QStringLiteral("manual")});
        QVERIFY2(m_team->ready(), qPrintable(m_team->failure()));
        // The three teammates differ by rights alone. The importer and the syncer are apart only
        // in catalogue.edit, so a route that refuses one and not the other is asking for that
        // right.
        m_importer = m_team->teammate(QStringLiteral("Zoya Khan"), QStringLiteral("zoya@kesarbagh.example"),
                                      Json{{"tally.sync", true}, {"catalogue.edit", true}, {"catalogue.rates", true}});
        m_syncer = m_team->teammate(QStringLiteral("Meera Joshi"), QStringLiteral("meera.joshi@kesarbagh.example"),
                                    Json{{"tally.sync", true}, {"catalogue.rates", true}});
        m_plain = m_team->teammate(QStringLiteral("Ajay Dutt"), QStringLiteral("ajay@kesarbagh.example"), Json::object());
        QVERIFY(!m_importer.isEmpty() && !m_syncer.isEmpty() && !m_plain.isEmpty());
        // Starting after master id 0 reads from the beginning. The job is read once, but each
        // preview compares it with the catalogue as it then stands, so rows change after an import
        // although the batch does not.
        m_batch = finishedJob(Json{{"operation", "catalogue"}, {"company", kDemoCompany}, {"afterMasterId", 0}});
        QVERIFY(!m_batch.empty());
    }

    // The numbers are lower limits, not exact counts. The kinds may overlap: an item without tax
    // can be ready as well, and each data row counts its own kind alone.
    void thePreviewFlagsWhatNeedsReview_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("least");
        QTest::newRow("no GST in Tally: tax not configured, still importable") << "tax" << 10;
        QTest::newRow("a code twice in the batch") << "batch code" << 2;
        QTest::newRow("a name twice in the batch") << "batch name" << 2;
        QTest::newRow("a code the catalogue holds for another article") << "catalogue code" << 1;
        QTest::newRow("only the Mrp price list's rate") << "mrp" << 5;
        QTest::newRow("ready to import") << "ready" << 250;
    }
    void thePreviewFlagsWhatNeedsReview()
    {
        QFETCH(QString, kind);
        QFETCH(int, least);
        const auto answer = preview();
        QCOMPARE(answer.status, 200);
        // All 312 items fit in one batch, which is why there is no master id to go on from below.
        QCOMPARE(answer.json["rows"].size(), std::size_t(312));
        QVERIFY(answer.json.value("previewToken", std::string()).size() >= 32);
        QVERIFY(answer.json["nextAfterMasterId"].is_null());
        int count = 0;
        for (const auto& row : answer.json["rows"]) {
            const auto& proposed = row["proposed"];
            QVERIFY(row["issues"].is_array());
            bool match = false;
            if (kind == "tax") {
                // Missing tax shows in two ways at once: no taxBps, and taxConfigured false. The
                // fallback true keeps a row that lacks the flag from being counted.
                match = !proposed.contains("taxBps") && proposed.value("taxConfigured", true) == false;
                // Missing tax must not be raised as an issue, because a row with issues cannot be
                // committed.
                if (match) QVERIFY2(!mentions(row, "tax"), row.dump().c_str());
            }
            if (kind == "batch code") match = mentions(row, "Another item of this batch has the article code");
            if (kind == "batch name") match = mentions(row, "Another item of this batch is named");
            if (kind == "catalogue code") match = mentions(row, "is already used by");
            // A rate from this list counts only when the row also says from which date it holds.
            if (kind == "mrp") match = row["source"].value("priceSource", std::string()) == "mrp_price_list" &&
                                       !row["source"].value("priceDate", std::string()).empty();
            // Ready takes all three: no issues, a whole-number price and an article that is new. A
            // row already imported is not counted even if nothing is wrong with it.
            if (kind == "ready") match = row["issues"].empty() && proposed["pricePaise"].is_number_integer() &&
                                         row.value("action", std::string()) == "New article";
            count += match ? 1 : 0;
        }
        // On failure the count found is printed, to be set against the least expected.
        QVERIFY2(count >= least, qPrintable(QString::number(count)));
    }

    // The fields are kept as JSON text so that a row can hold a value of the wrong type, such as a
    // price in quotes. A bad value is answered with 200 and an issue on its row, while a field
    // that may not be overridden refuses the whole request with 400.
    void overridesAreCheckedByTheArticleRules_data()
    {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("issue"); // empty: the row is ready
        QTest::newRow("a new name and a tax") << R"({"name":"Bandhani Georgette Saree Special","taxBps":500})" << 200 << "";
        QTest::newRow("a blank code") << R"({"sku":"  "})" << 200 << "Enter the article code.";
        QTest::newRow("a rate of nothing") << R"({"pricePaise":0})" << 200 << "Enter a rate from";
        // 10,000 stands for 100%, so 10001 is the first value past the limit.
        QTest::newRow("tax above 100%") << R"({"taxBps":10001})" << 200 << "tax rate";
        QTest::newRow("a unit the catalogue has not") << R"({"unit":"litre"})" << 200 << "Choose piece, dozen or pack";
        QTest::newRow("a minimum of none") << R"({"minQty":0})" << 200 << "minimum quantity";
        QTest::newRow("a price as text") << R"({"pricePaise":"12.50"})" << 200 << "Enter a rate from";
        QTest::newRow("a field the import does not change") << R"({"fabric":"Silk"})" << 400 << "";
    }
    void overridesAreCheckedByTheArticleRules()
    {
        QFETCH(QString, fields);
        QFETCH(int, status);
        QFETCH(QString, issue);
        const auto guid = itemGuid(1);
        const auto answer = preview(Json::array({Json{{"guid", guid}, {"fields", Json::parse(fields.toStdString())}}}));
        QCOMPARE(answer.status, status);
        // A refused request has no rows to look at.
        if (status != 200) return;
        const auto row = rowOf(answer.json, guid);
        if (issue.isEmpty()) {
            QVERIFY2(row["issues"].empty(), row.dump().c_str());
            // The name is fixed here because one row alone reaches this branch. Another row that
            // expects no issue would need its own expected name.
            QCOMPARE(row["proposed"].value("name", std::string()), std::string("Bandhani Georgette Saree Special"));
            // Giving a taxBps is enough to mark the tax as configured; the override does not set
            // that flag itself.
            QCOMPARE(row["proposed"].value("taxConfigured", false), true);
        } else {
            QVERIFY2(mentions(row, issue.toUtf8().constData()), row.dump().c_str());
        }
        // The same preview with another override binds another token.
        QVERIFY(answer.json.value("previewToken", std::string()) != preview().json.value("previewToken", std::string()));
        // An override of an item outside the batch is refused.
        QCOMPARE(preview(Json::array({Json{{"guid", "not-in-batch"}, {"fields", Json::object()}}})).status, 400);
    }

    void anOverrideClearsAClash()
    {
        const auto before = preview();
        std::string clashing;
        // A row with the clash as its single issue is needed, since a new code would leave other
        // issues standing. Without a break the last such row is taken.
        for (const auto& row : before.json["rows"])
            if (mentions(row, "is already used by") && row["issues"].size() == 1) clashing = row["guid"].get<std::string>();
        QVERIFY(!clashing.empty());
        // The new code must be free both in the batch and in the catalogue, or it would bring a
        // clash of its own. Being only a preview, it leaves the catalogue as it was.
        const auto after = preview(Json::array({Json{{"guid", clashing}, {"fields", {{"sku", "SGT-FIXED-0001"}}}}}));
        QCOMPARE(after.status, 200);
        QVERIFY2(rowOf(after.json, clashing)["issues"].empty(), rowOf(after.json, clashing).dump().c_str());
    }

    // First three commits that must be refused without writing, then one that is made and sent
    // twice, then a new preview and commit of the same items. The count of articles is checked
    // after each part.
    void theCommitIsBoundToItsPreviewAndMadeOnce()
    {
        const auto first = preview();
        std::vector<std::string> chosen{itemGuid(2), itemGuid(3), itemGuid(4)};
        // The chosen rows have to be ready, or the 409s below could come from their own issues
        // instead of from the token or the overrides.
        for (const auto& guid : chosen) QVERIFY2(rowOf(first.json, guid)["issues"].empty(), rowOf(first.json, guid).dump().c_str());
        const auto articlesBefore = readStandInNumber(m_team->service().dataRoot(), kArticleCount);

        // A token of another preview, other overrides than previewed, a row that needs review.
        auto forged = first.json;
        forged["previewToken"] = "0000";
        QCOMPARE(commit(forged, chosen, fresh("commit")).status, 409);
        // The token is genuine here, but it was given for a preview without overrides.
        QCOMPARE(commit(first.json, chosen, fresh("commit"), Json::array({Json{{"guid", chosen[0]}, {"fields", {{"taxBps", 0}}}}})).status,
                 409);
        std::string flagged;
        for (const auto& row : first.json["rows"])
            if (!row["issues"].empty()) flagged = row["guid"].get<std::string>();
        // One row that needs review refuses the whole commit: chosen[0] is ready, yet the count
        // below shows that it was not written either.
        QCOMPARE(commit(first.json, {chosen[0], flagged}, fresh("commit")).status, 409);
        QCOMPARE(readStandInNumber(m_team->service().dataRoot(), kArticleCount), articlesBefore);

        // Kept in a variable because the same id is sent twice. The refused commits above each
        // took a fresh one, so none of them could be answered as a replay.
        const auto requestId = fresh("commit");
        const auto made = commit(first.json, chosen, requestId);
        QCOMPARE(made.status, 200);
        QCOMPARE(made.json.value("imported", -1), 3);
        QCOMPARE(made.json.value("updated", -1), 0);
        const auto replayed = commit(first.json, chosen, requestId);
        QCOMPARE(replayed.status, 200);
        QCOMPARE(replayed.json, made.json);
        // Three more, not six: the repeated request returned the first answer and wrote nothing.
        QCOMPARE(readStandInNumber(m_team->service().dataRoot(), kArticleCount), articlesBefore + 3);

        // The articles name their Tally item and wait for nothing to be written back.
        const auto id = made.json["items"][0].value("id", std::string());
        // Looks at the article as stored, not at the commit's answer. The answer's first item has
        // to belong to chosen[0] for the comparison below to hold.
        const auto stored = m_team->service().storedArticle(QString::fromStdString(id));
        QVERIFY(stored.has_value());
        QCOMPARE(stored->value("tallyGuid", std::string()), chosen[0]);
        QCOMPARE(stored->value("tallyCompanyGuid", std::string()), std::string(kDemoCompanyGuid));
        // The fallback is a text, so a missing field fails here: tallyWrite has to be present and
        // null.
        QVERIFY(stored->value("tallyWrite", Json("missing")).is_null());

        // Checked again, the rows are up to date; importing them again changes nothing.
        const auto second = preview();
        for (const auto& guid : chosen)
            QCOMPARE(rowOf(second.json, guid).value("action", std::string()), std::string("Already up to date"));
        // A new token and a new id make this a commit in its own right, not a replay. Rows that
        // are up to date are accepted and counted as unchanged.
        const auto again = commit(second.json, chosen, fresh("commit"));
        QCOMPARE(again.status, 200);
        QCOMPARE(again.json.value("unchanged", -1), 3);
        QCOMPARE(readStandInNumber(m_team->service().dataRoot(), kArticleCount), articlesBefore + 3);
        const auto audit = m_team->get(QStringLiteral("/audit"), m_team->owner());
        QVERIFY(audit.body.contains("tally.catalogue_imported"));
    }

    // Of the rows not imported, only item 25 expects "not_linked". The others expect the reason
    // their photo could not be read, so that reason is reported ahead of the missing article.
    // Number 4000 lies far beyond the 312 items of the batch and gives a GUID of the right form
    // that belongs to no item.
    void photosOfImportedItemsGoOnTheirArticles_data()
    {
        QTest::addColumn<int>("number");     // the stock item
        QTest::addColumn<bool>("imported");  // committed before the photo job
        QTest::addColumn<QString>("status"); // of the first apply
        QTest::newRow("an imported item with a photo") << 20 << true << "added";
        QTest::newRow("an item not imported") << 25 << false << "not_linked";
        QTest::newRow("a file missing on the Tally computer") << 36 << false << "file_unavailable";
        QTest::newRow("a path outside the photo folder") << 62 << false << "folder_not_allowed";
        QTest::newRow("a file that is no picture") << 82 << false << "invalid_image";
        QTest::newRow("no attachment") << 27 << false << "no_attachment";
        QTest::newRow("a GUID Tally does not know") << 4000 << false << "item_missing";
    }
    void photosOfImportedItemsGoOnTheirArticles()
    {
        QFETCH(int, number);
        QFETCH(bool, imported);
        QFETCH(QString, status);
        std::string articleId;
        // The import comes before the photo job, so that the photo has an article to go to.
        if (imported) {
            const auto answer = preview();
            QVERIFY2(rowOf(answer.json, itemGuid(number))["issues"].empty(), rowOf(answer.json, itemGuid(number)).dump().c_str());
            const auto made = commit(answer.json, {itemGuid(number)}, fresh("commit"));
            QCOMPARE(made.status, 200);
            articleId = made.json["items"][0].value("id", std::string());
        }
        const auto job = photoJob({number});
        QVERIFY(!job.empty());
        const auto applied = applyPhotos(job);
        QCOMPARE(applied.status, 200);
        QCOMPARE(applied.json["items"].size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(applied.json["items"][0].value("status", std::string())), status);
        // The four counters have to add up to the one item sent, so an item is counted once: an
        // added photo gives 1 + 0 + 0 + 0, a failed read 0 + 0 + 0 + 1.
        QCOMPARE(applied.json.value("added", 0) + applied.json.value("updated", 0) + applied.json.value("unchanged", 0) +
                     applied.json.value("skipped", 0),
                 1);
        if (status != QStringLiteral("added")) return;
        // The photo is a real picture within the import's bounds, and applying it again changes nothing.
        const auto listed = m_team->get(QStringLiteral("/catalogue/items/") + QString::fromStdString(articleId) +
                                            QStringLiteral("/photos"),
                                        m_team->owner());
        QCOMPARE(listed.status, 200);
        QCOMPARE(listed.json["photos"].size(), std::size_t(1));
        // The photo is asked for by the version that the list gives.
        const auto version = QString::fromStdString(listed.json["photos"][0].value("version", std::string()));
        QVERIFY(!version.isEmpty());
        const auto photo = m_team->get(QStringLiteral("/catalogue/items/") + QString::fromStdString(articleId) +
                                           QStringLiteral("/photo?version=") + version,
                                       m_team->owner());
        QCOMPARE(photo.status, 200);
        // These are the eight bytes that open every PNG file, so the body is a picture and not an
        // error text. The next check holds it to 2 MiB, 2,097,152 bytes.
        QVERIFY(photo.body.startsWith("\x89PNG\r\n\x1a\n"));
        QVERIFY(photo.body.size() <= 2 * 1024 * 1024);
        // photoJob() reads the photo again under a new job id, so "unchanged" is the result for a
        // second read and not for the same job sent twice.
        QCOMPARE(applyPhotos(photoJob({number})).json["items"][0].value("status", std::string()), std::string("unchanged"));
        // Without a photo folder the bridge reads none.
        QCOMPARE(simulate(Json{{"photosEnabled", false}}).status, 200);
        QCOMPARE(applyPhotos(photoJob({number})).json["items"][0].value("status", std::string()), std::string("photos_disabled"));
        // The switch belongs to the shared service, so it has to be turned on again for the photo
        // cases that follow.
        QCOMPARE(simulate(Json{{"photosEnabled", true}}).status, 200);
    }

    // The limit is on the size of the file, which the test reaches through the picture's
    // dimensions: 800 × 600 is 480,000 pixels and stays within it, 1100 × 900 is 990,000 and goes
    // past it.
    void aPhotoBeyondTheBoundsIsSkipped_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("status");
        QTest::newRow("a camera picture within 2 MiB") << 40 << 800 << 600 << "added";
        QTest::newRow("a picture over 2 MiB") << 41 << 1100 << 900 << "invalid_image";
    }
    // Changes the stock item in the service's database before the photo job is posted, so that the
    // job meets the new size. Values are bound as text, with ?1 the GUID, ?2 the width and ?3 the
    // height; without the casts json_set would store the dimensions as strings instead of numbers.
    void aPhotoBeyondTheBoundsIsSkipped()
    {
        QFETCH(int, number);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, status);
        // The file on the Tally computer is that large.
        QVERIFY(changeStandInDatabase(m_team->service().dataRoot(),
                                      "UPDATE documents SET body = json_set(body, '$.photos[0].width', CAST(?2 AS INTEGER),"
                                      " '$.photos[0].height', CAST(?3 AS INTEGER)) WHERE workspace_id = 'ws-kesarbagh'"
                                      " AND kind = 'tally_stock_item' AND id = ?1",
                                      {QString::fromStdString(itemGuid(number)), QString::number(width), QString::number(height)}));
        const auto answer = preview();
        QVERIFY2(rowOf(answer.json, itemGuid(number))["issues"].empty(), rowOf(answer.json, itemGuid(number)).dump().c_str());
        // Both items are imported, so a skipped photo cannot be put down to a missing article.
        QCOMPARE(commit(answer.json, {itemGuid(number)}, fresh("commit")).status, 200);
        const auto applied = applyPhotos(photoJob({number}));
        QCOMPARE(applied.status, 200);
        QCOMPARE(QString::fromStdString(applied.json["items"][0].value("status", std::string())), status);
        // The fallback -1 matches neither expected count, so an answer without the counter fails.
        QCOMPARE(applied.json.value("skipped", -1), status == QStringLiteral("added") ? 0 : 1);
    }

    void anApplyNeedsAFinishedPhotoRead()
    {
        // Three ways not to be a finished photo read: this job is finished but read the catalogue
        // (400), the next was never posted (404), and the last is posted while the clock stands
        // still, so it has not run (409).
        QCOMPARE(applyPhotos(m_batch).status, 400);
        QCOMPARE(applyPhotos("never-posted").status, 404);
        const auto id = fresh("job");
        QCOMPARE(m_team->post(QStringLiteral("/integrations/tally/bridge/jobs"),
                              Json{{"requestId", id},
                                   {"request", {{"operation", "photos"}, {"company", kDemoCompany}, {"companyGuid", kDemoCompanyGuid},
                                                {"itemGuids", {itemGuid(30)}}}}},
                              m_team->owner())
                     .status,
                 200);
        QCOMPARE(applyPhotos(id).status, 409);
    }

    void everyImportRouteAsksForItsRight_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("allowed");
        // Three routes for three teammates make nine rows. The syncer may preview but neither
        // commit nor apply photos, since those change the catalogue.
        for (const auto* route : {"/catalogue/imports/preview", "/catalogue/imports/commit", "/catalogue/tally-photos/apply"}) {
            const auto tag = QString::fromLatin1(route);
            QTest::newRow(qPrintable("plain " + tag)) << "plain" << tag << false;
            QTest::newRow(qPrintable("syncer " + tag)) << "syncer" << tag << (tag == QStringLiteral("/catalogue/imports/preview"));
            QTest::newRow(qPrintable("importer " + tag)) << "importer" << tag << true;
        }
    }
    void everyImportRouteAsksForItsRight()
    {
        QFETCH(QString, who);
        QFETCH(QString, route);
        QFETCH(bool, allowed);
        const auto cookie = who == QStringLiteral("plain") ? m_plain : who == QStringLiteral("syncer") ? m_syncer : m_importer;
        // The body is empty on purpose. A teammate without the right must get 403 even so, which
        // means the right is checked before the content; one who has it may still be refused for
        // the empty body, so any status but 403 will do.
        const auto answer = m_team->post(route, Json::object(), cookie);
        if (allowed) QVERIFY2(answer.status != 403, answer.body.constData());
        else QCOMPARE(answer.status, 403);
    }
};

// The .moc file is included after this because the class with Q_OBJECT is declared in a .cpp file,
// where its generated code needs to see the class.
QTEST_GUILESS_MAIN(TestServiceTallyImport)
#include "test_service_tally_import.moc"
