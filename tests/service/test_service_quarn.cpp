// The stand-in's customisation studio over real HTTP on loopback: who may change it, what each
// entry may hold, sealed pack content, the pack file's signature (a good one installs; a tampered
// manifest, a key the service does not trust or no signature at all do not), the import and export
// of unsealed entries, and the save-time rules where customers, articles, quotations and orders
// are saved.
#include "customisation/pack_signature.h"
#include "support/stand_in_team.h"

#include "access/sha256.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One wording serves custom fields, macros and rules alike, so the pack test compares all three
// refusals with it.
constexpr auto kSealed = "Sealed pack content cannot be removed.";

// Builds one entry of each kind a pack can seal, with custom fields numbered from 0: two fields
// give pack_field_0 and pack_field_1. Other tests rely on the fixed texts. The tampering test
// looks for the name "Test pack", the import test clashes with the macro key PACK, and the sealing
// test addresses test-ext and pack_rule by key. Every test that installs such a pack also
// uninstalls it, so these keys are free again for the next.
Json manifest(const std::string& packId = "test.pack", int fields = 1)
{
    Json entries = Json::array();
    for (int i = 0; i < fields; ++i)
        entries.push_back(Json{{"key", "pack_field_" + std::to_string(i)}, {"label", "Pack field"}, {"target", "article"}});
    return Json{{"packId", packId},
                {"name", "Test pack"},
                {"version", "2.1.0"},
                {"publisher", "Test Publisher"},
                {"description", "Fields for the test."},
                {"extensions", Json::array({Json{{"key", "test-ext"}, {"name", "Test extension"}, {"enabled", true}}})},
                {"customFields", entries},
                {"macros", Json::array({Json{{"key", "PACK"}, {"label", "Pack macro"}, {"template", "Hello"}}})},
                {"rules", Json::array({Json{{"key", "pack_rule"},
                                            {"name", "Pack rule"},
                                            {"trigger", "row_style"},
                                            {"action", Json{{"flagLabel", "Pack"}}}}})}};
}

// The key doubles as the name. Without a condition an empty object is sent, so the rule is not
// narrowed to certain records.
Json rule(const std::string& key, const std::string& trigger, Json action, Json condition = Json::object())
{
    return Json{{"key", key}, {"name", key}, {"trigger", trigger}, {"condition", condition}, {"action", action}, {"enabled", true}};
}

} // namespace

class TestServiceQuarn : public QObject
{
    Q_OBJECT

private:
    // Made together with the test object, before initTestCase() hands the public half to the
    // service. The private half signs the packs, so both must stay the same pair for the whole
    // run.
    PackKeyPair m_key = newPackKeyPair();
    std::unique_ptr<StandInTeam> m_team;
    QString m_farhan;
    // Grows with every fresh() and is never set back, so no name is given out twice in a run.
    int m_serial = 0;

    [[nodiscard]] const QString& owner() const { return m_team->owner(); }
    // An empty cookie means the owner. The teammate's cookie is therefore checked in
    // initTestCase(): if it were empty, the test of his rights would quietly run as the owner.
    HttpAnswer send(const QString& path, const QByteArray& method, const Json& body, const QString& cookie = {}) const
    {
        return m_team->send(path, method, body, cookie.isEmpty() ? owner() : cookie);
    }
    // Returns a copy of the whole studio document. Tests compare two such copies to prove that a
    // refused request changed nothing anywhere, not just in the list it was aimed at.
    [[nodiscard]] Json state() const { return m_team->get(QStringLiteral("/quarn/state"), owner()).json; }
    // Writes the manifest as text, signs that text and encodes the finished pack as base64, the
    // form in which peek and install take it.
    [[nodiscard]] std::string packText(const Json& content) const
    {
        return base64Of(signedPack(content.dump(), m_key.privateKey));
    }
    // Counts up before use, so the first name ends in _1: "badge" as the second call gives
    // "badge_2".
    std::string fresh(const std::string& stem) { return stem + "_" + std::to_string(++m_serial); }
    // Rules are addressed by their key, while custom fields and macros go by the id the service
    // gave them. The answer is not checked here. Tests call this when they are done, because a
    // rule left behind would go on acting on the saves of later tests.
    void removeRule(const std::string& key) { send(QStringLiteral("/quarn/rules/") + QString::fromStdString(key), "DELETE", nullptr); }

private slots:
    void initTestCase()
    {
        // The service learns the key it trusts from its command line, in hexadecimal, so the key
        // pair has to exist before it is started.
        m_team = std::make_unique<StandInTeam>(
            QStringList{QStringLiteral("--quarn-trusted-key"), QString::fromStdString(toHex(std::string_view(m_key.publicKey)))});
        QVERIFY2(m_team->ready(), qPrintable(m_team->failure()));
        m_farhan = m_team->login(QStringLiteral("farhan"), QString::fromLatin1(StandInTeam::kStaffPassword));
        QVERIFY(!m_farhan.isEmpty());
    }
    void cleanupTestCase() { m_team.reset(); }

    // A teammate sees the studio but changes nothing in it; the state stays as it was.
    void teammatesMayLookButNotChange()
    {
        // Taken before the teammate tries anything; the comparison at the end covers both refused
        // requests.
        const auto before = state();
        QCOMPARE(m_team->get(QStringLiteral("/quarn/state"), m_farhan).status, 200);
        // The field is valid in itself, so the 403 can only come from the missing right.
        const Json field{{"key", "staff_try"}, {"label", "Staff"}, {"target", "customer"}};
        const auto refused = send(QStringLiteral("/quarn/custom-fields"), "POST", field, m_farhan);
        QCOMPARE(refused.status, 403);
        QCOMPARE(refused.error(), std::string("Staff access does not include managing Nabru Quarn."));
        // Peeking installs nothing, yet it needs the same right as changing the studio. The pack
        // is a good one, so nothing else could refuse it.
        QCOMPARE(send(QStringLiteral("/quarn/packs/peek"), "POST", Json{{"dataBase64", packText(manifest())}}, m_farhan).status,
                 403);
        QCOMPARE(state(), before);
    }

    // Each row breaks one rule and is otherwise complete, so the exact message shows which check
    // refused it. A row that lacked something else as well could be answered by another check
    // first.
    void entriesAreCheckedOnce_data()
    {
        QTest::addColumn<QString>("path");
        // Single quotes spare the rows a backslash before each quote; jsonLiteral() turns the text
        // into JSON before it is sent.
        QTest::addColumn<QString>("body");  // single quotes
        QTest::addColumn<QString>("refusal");
        QTest::newRow("field key with a blank") << "/quarn/custom-fields" << "{'key':'a b','label':'A','target':'customer'}"
                                                << "A field key may hold letters, digits, \"_\", \"-\" and \".\" only.";
        // Differs from the valid "customer" only in its capital letter, so record kinds are
        // compared exactly.
        QTest::newRow("unknown record kind") << "/quarn/custom-fields" << "{'key':'a','label':'A','target':'Customer'}"
                                             << "A custom field is for customer, article, quotation or order_form.";
        QTest::newRow("dropdown without options") << "/quarn/custom-fields"
                                                  << "{'key':'a','label':'A','target':'customer','type':'dropdown'}"
                                                  << "A dropdown needs at least one option.";
        // The bound is inclusive by its own message, and 10001 is the first number past it.
        QTest::newRow("display order past the bound")
            << "/quarn/custom-fields" << "{'key':'a','label':'A','target':'customer','sortOrder':10001}"
            << "A display order is a whole number from 0 to 10000.";
        // A number inside quotes is refused, not converted, even though 12 itself would be in
        // range.
        QTest::newRow("display order as text") << "/quarn/custom-fields"
                                               << "{'key':'a','label':'A','target':'customer','sortOrder':'12'}"
                                               << "A display order is a whole number from 0 to 10000.";
        // The label has 81 characters, one more than allowed.
        QTest::newRow("label too long") << "/quarn/custom-fields"
                                        << "{'key':'a','label':'" + QString(81, QLatin1Char('x')) + "','target':'customer'}"
                                        << "Keep A field label to 80 characters.";
        QTest::newRow("macro scope unknown") << "/quarn/macros" << "{'key':'F4','label':'A','template':'t','scope':'Email'}"
                                             << "A macro is shown in All, Customer, Quotation, Order, Follow-up or WhatsApp.";
        // Two blanks are there, but a template of blanks alone counts as none.
        QTest::newRow("macro without template") << "/quarn/macros" << "{'key':'F4','label':'A','template':'  '}"
                                                << "A macro template is required.";
        // 100 basis points are 1 %, so 10000 is the full 100 % and 10001 would be 100.01 %.
        QTest::newRow("discount cap past 100 %")
            << "/quarn/rules"
            << "{'key':'cap','name':'Cap','trigger':'before_quote_save','action':{'maxDiscountBps':10001}}"
            << "A maximum discount is a whole number of basis points from 0 to 10000.";
        QTest::newRow("discount cap as text")
            << "/quarn/rules" << "{'key':'cap','name':'Cap','trigger':'before_quote_save','action':{'maxDiscountBps':'15'}}"
            << "A maximum discount is a whole number of basis points from 0 to 10000.";
        // Either action would do alone; together they leave open what the rule is to do, so
        // exactly one is required. The next row covers the other side, none at all, with the same
        // message.
        QTest::newRow("two actions")
            << "/quarn/rules"
            << "{'key':'two','name':'Two','trigger':'before_order_save','action':{'block':true,'requireField':'city'}}"
            << "A rule's action requires a field, caps a discount or blocks the save: one of them.";
        QTest::newRow("no action") << "/quarn/rules" << "{'key':'none','name':'None','trigger':'before_order_save'}"
                                   << "A rule's action requires a field, caps a discount or blocks the save: one of them.";
        // A colour name is no substitute for the hexadecimal form, though the rest of the
        // row_style action is complete.
        QTest::newRow("badge colour") << "/quarn/rules"
                                      << "{'key':'b','name':'B','trigger':'row_style','action':{'flagLabel':'V','badgeColor':'red'}}"
                                      << "A badge colour is \"#\" and six hexadecimal digits.";
        QTest::newRow("unknown trigger") << "/quarn/rules" << "{'key':'t','name':'T','trigger':'after_order_save','action':{'block':true}}"
                                         << "A rule's trigger is not one the studio offers.";
    }
    void entriesAreCheckedOnce()
    {
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(QString, refusal);
        const auto before = state();
        const auto answer = send(path, "POST", jsonLiteral(body.toStdString().c_str()));
        QCOMPARE(answer.status, 400);
        QCOMPARE(QString::fromStdString(answer.error()), refusal);
        // The whole state is compared, so a refused entry that was stored in part would show here.
        QCOMPARE(state(), before);
    }

    // What is added is listed and, where it applies, reaches the runtime document; a key taken twice is refused.
    void entriesAreListedAndReachTheRuntime()
    {
        // The same key is posted twice on purpose below, so it must be new to the service for the
        // first post to succeed.
        const auto key = fresh("fresh_field");
        const Json field{{"key", key}, {"label", "Fresh"}, {"target", "customer"}, {"type", "number"}, {"sortOrder", 7}};
        const auto saved = send(QStringLiteral("/quarn/custom-fields"), "POST", field);
        QVERIFY2(saved.status == 200, saved.body.constData());
        // `fields` and `it` point into `saved`, which therefore has to stay alive and unchanged
        // until the id is read near the end of this test.
        const auto& fields = saved.json["state"]["customFields"];
        const auto it = std::find_if(fields.begin(), fields.end(), [&](const Json& f) { return f.value("key", "") == key; });
        QVERIFY(it != fields.end());
        QVERIFY(it->value("id", "").rfind("qf-", 0) == 0);
        // Exactly the same body again: the key is taken now, and the answer is a conflict, not a
        // silent replacement.
        const auto again = send(QStringLiteral("/quarn/custom-fields"), "POST", field);
        QCOMPARE(again.status, 409);

        const auto badge = fresh("badge");
        QCOMPARE(send(QStringLiteral("/quarn/rules"), "POST",
                      rule(badge, "row_style", Json{{"flagLabel", "VIP"}}, Json{{"target", "customer"}}))
                     .status,
                 200);
        // Read with the teammate's cookie: those who may not manage the studio still get the
        // document that carries its effects.
        const auto runtime = m_team->get(QStringLiteral("/quarn/runtime"), m_farhan).json;
        // Looks for a key in one list of the runtime document fetched above. It does not ask
        // again, so it cannot be used to see later changes.
        const auto has = [&](const char* list, const std::string& k) {
            for (const auto& entry : runtime[list])
                if (entry.value("key", "") == k) return true;
            return false;
        };
        QVERIFY(has("customFields", key));
        QVERIFY(has("rowRules", badge));
        // Switched off by its key, it leaves the rows.
        QCOMPARE(send(QStringLiteral("/quarn/rules/") + QString::fromStdString(badge), "PUT", Json{{"enabled", false}}).status, 200);
        for (const auto& entry : m_team->get(QStringLiteral("/quarn/runtime"), owner()).json["rowRules"])
            QVERIFY(entry.value("key", "") != badge);
        const auto id = it->value("id", "");
        QCOMPARE(send(QStringLiteral("/quarn/custom-fields/") + QString::fromStdString(id), "DELETE", nullptr).status, 200);
        // The id is gone after the first delete, so a second one finds nothing.
        QCOMPARE(send(QStringLiteral("/quarn/custom-fields/") + QString::fromStdString(id), "DELETE", nullptr).status, 404);
        removeRule(badge);
    }

    // A pack signed by the trusted key installs sealed; its content goes only with the pack.
    void signedPackInstallsSealed()
    {
        // The same bytes go to peek and then to install, so what was shown is what gets installed.
        const Json body{{"dataBase64", packText(manifest())}};
        const auto peek = send(QStringLiteral("/quarn/packs/peek"), "POST", body);
        QVERIFY2(peek.status == 200, peek.body.constData());
        QCOMPARE(peek.json["signatureVerified"], Json(true));
        QCOMPARE(peek.json["packId"], Json("test.pack"));
        // The fingerprint is worked out here from the public key and compared, so the service must
        // name the key that signed and not merely say that a signature fits.
        QCOMPARE(peek.json["signatureFingerprint"], Json(keyFingerprint(m_key.publicKey)));
        const auto installed = send(QStringLiteral("/quarn/packs/install"), "POST", body);
        QVERIFY2(installed.status == 200, installed.body.constData());
        const auto& now = installed.json["state"];
        // The ids are given out by the service, so they have to be looked up through the packId.
        // The manifest holds one field and one macro, so each loop has a single match.
        std::string fieldId, macroId;
        for (const auto& f : now["customFields"])
            if (f.value("packId", "") == "test.pack") fieldId = f.value("id", "");
        for (const auto& m : now["macros"])
            if (m.value("packId", "") == "test.pack") macroId = m.value("id", "");
        QVERIFY(!fieldId.empty() && !macroId.empty());

        // Fields and macros are addressed by id, the rule by key. All three must be refused in the
        // same words, since sealing does not depend on the kind of entry.
        for (const auto& path : {QStringLiteral("/quarn/custom-fields/") + QString::fromStdString(fieldId),
                                 QStringLiteral("/quarn/macros/") + QString::fromStdString(macroId),
                                 QStringLiteral("/quarn/rules/pack_rule")}) {
            const auto refused = send(path, "DELETE", nullptr);
            QCOMPARE(refused.status, 409);
            QCOMPARE(refused.error(), std::string(kSealed));
        }
        // Sealing a rule covers its switch too, not just its removal; the extension below is the
        // exception.
        QCOMPARE(send(QStringLiteral("/quarn/rules/pack_rule"), "PUT", Json{{"enabled", false}}).status, 409);
        // A sealed extension may be switched.
        QCOMPARE(send(QStringLiteral("/quarn/extensions/test-ext"), "PUT", Json{{"enabled", false}}).status, 200);

        // Switched off, the pack's fields leave the runtime; uninstalled, they leave the state.
        QCOMPARE(send(QStringLiteral("/quarn/packs/test.pack/enabled"), "PUT", Json{{"enabled", false}}).status, 200);
        for (const auto& f : m_team->get(QStringLiteral("/quarn/runtime"), owner()).json["customFields"])
            QVERIFY(f.value("packId", "") != "test.pack");
        // The way to be rid of sealed content: the delete that was refused for each entry is
        // granted for the pack as a whole.
        QCOMPARE(send(QStringLiteral("/quarn/packs/test.pack"), "DELETE", nullptr).status, 200);
        for (const char* list : {"extensions", "customFields", "macros", "rules", "packs"})
            for (const auto& entry : state()[list]) QVERIFY(entry.value("packId", "") != "test.pack");
    }

    // Each row spoils the pack in a different way, while the manifest stays readable JSON, so the
    // signature is what decides.
    void unverifiedPacksAreRefused_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("tampered manifest") << "tampered";
        QTest::newRow("key not trusted") << "stranger";
        QTest::newRow("unsigned") << "unsigned";
    }
    void unverifiedPacksAreRefused()
    {
        QFETCH(QString, how);
        // A stranger's pack is signed correctly, but with a pair made on the spot whose public
        // half the service was never given.
        auto bytes = signedPack(manifest("bad.pack").dump(), how == QLatin1String("stranger") ? newPackKeyPair().privateKey
                                                                                               : m_key.privateKey);
        if (how == QLatin1String("tampered")) {
            // Changes a letter after signing: "Test pack" becomes "Best pack". The length and the
            // JSON stay intact, so only the signature no longer fits. This needs the manifest to
            // lie in the pack as plain text and to keep that name.
            const auto at = bytes.find("Test pack");
            bytes[at] = 'B';
        } else if (how == QLatin1String("unsigned")) {
            // The signature is the last kPackSignatureBytes bytes of the pack. Overwriting them
            // with zeros, not cutting them off, keeps the length right, so the pack is not refused
            // merely for being too short.
            bytes.replace(bytes.size() - kPackSignatureBytes, kPackSignatureBytes, std::string(kPackSignatureBytes, '\0'));
        }
        const auto before = state();
        const Json body{{"dataBase64", base64Of(bytes)}};
        const auto peek = send(QStringLiteral("/quarn/packs/peek"), "POST", body);
        // Peek still answers 200, because it reports on a pack and leaves the verdict to the
        // reader; install below refuses the same bytes with 422.
        QCOMPARE(peek.status, 200);
        QCOMPARE(peek.json["signatureVerified"], Json(false));
        // No fingerprint is given in any of the three cases, so an unverified pack never appears
        // with a signer's mark.
        QCOMPARE(peek.json["signatureFingerprint"], Json(""));
        const auto install = send(QStringLiteral("/quarn/packs/install"), "POST", body);
        QCOMPARE(install.status, 422);
        QCOMPARE(install.error(), std::string("The pack's signature could not be verified, so it was not installed."));
        QCOMPARE(state(), before);
    }

    // The sign-pack command signs a manifest for a key kept in a file; what it writes installs.
    void theSignPackCommandMakesAnInstallablePack()
    {
        // The folder and all that was written into it are deleted when this goes out of scope,
        // also when a check leaves the test early.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QFile manifestFile(folder.filePath(QStringLiteral("manifest.json")));
        QVERIFY(manifestFile.open(QIODevice::WriteOnly));
        manifestFile.write(QByteArray::fromStdString(manifest("signed.by.command").dump()));
        // QFile buffers what is written; closing puts it on disk before the other process reads
        // it. The key file is closed for the same reason.
        manifestFile.close();
        QFile keyFile(folder.filePath(QStringLiteral("publisher.key")));
        QVERIFY(keyFile.open(QIODevice::WriteOnly));
        // The key is stored as hexadecimal text ending in a line break, as an editor would leave
        // it, so the command has to cope with that ending.
        keyFile.write(QByteArray::fromStdString(toHex(std::string_view(m_key.privateKey)) + "\n"));
        keyFile.close();
        QProcess command;
        // NABRU_TEST_SERVICE is a string literal set by the build. The signing command is the same
        // program as the service, started with other arguments.
        command.start(QStringLiteral(NABRU_TEST_SERVICE),
                      {QStringLiteral("sign-pack"), QStringLiteral("--manifest"), manifestFile.fileName(),
                       QStringLiteral("--out"), folder.filePath(QStringLiteral("out.nqpk")), QStringLiteral("--key"),
                       keyFile.fileName()});
        // Waits up to 30 seconds and gives false when time runs out or the program did not start;
        // the exit code means something only after this.
        QVERIFY(command.waitForFinished(30000));
        QCOMPARE(command.exitCode(), 0);
        const auto printed = Json::parse(command.readAllStandardOutput().toStdString(), nullptr, false);
        // The key file held only the private half, so the command must have derived the public one
        // from it. It has to match the key the service trusts.
        QCOMPARE(printed.value("publicKey", ""), toHex(std::string_view(m_key.publicKey)));
        QFile pack(folder.filePath(QStringLiteral("out.nqpk")));
        QVERIFY(pack.open(QIODevice::ReadOnly));
        const Json body{{"dataBase64", pack.readAll().toBase64().toStdString()}};
        QCOMPARE(send(QStringLiteral("/quarn/packs/peek"), "POST", body).json["signatureVerified"], Json(true));
        QCOMPARE(send(QStringLiteral("/quarn/packs/install"), "POST", body).status, 200);
        QCOMPARE(send(QStringLiteral("/quarn/packs/signed.by.command"), "DELETE", nullptr).status, 200);
    }

    // The statuses tell the stages apart: 400 for text that is empty or not base64, 413 for too
    // many bytes, and 422 for bytes that decode well but are no pack.
    void packUploadsAreBounded_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("status");
        QTest::newRow("not base64") << QByteArray("not*base64") << 400;
        QTest::newRow("no pack at all") << QByteArray(base64Of("just some bytes that are long enough to pass the header "
                                                                "and the signature length of a pack file, but no pack").c_str())
                                        << 422;
        QTest::newRow("empty") << QByteArray() << 400;
        // 4,194,308 characters are a multiple of four and decode to 3,145,731 bytes, three more
        // than 3 MiB. The text is valid base64, so only its size can refuse it.
        QTest::newRow("over 3 MiB") << QByteArray(4 * 1024 * 1024 + 4, 'A') << 413;
    }
    void packUploadsAreBounded()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, status);
        const auto answer = send(QStringLiteral("/quarn/packs/peek"), "POST", Json{{"dataBase64", text.toStdString()}});
        QCOMPARE(answer.status, status);
    }

    // The export holds the unsealed entries; importing it again replaces them by key and adds nothing.
    void exportImportsBackUnchanged()
    {
        // A sealed pack is installed first, so that the export has something to leave out and the
        // import something to clash with.
        QCOMPARE(send(QStringLiteral("/quarn/packs/install"), "POST", Json{{"dataBase64", packText(manifest("kept.pack"))}}).status,
                 200);
        const auto exported = m_team->get(QStringLiteral("/quarn/export"), owner()).json;
        QCOMPARE(exported["format"], Json("nbext"));
        // An entry that still carried "isSealed" would show that sealed content, or its marking,
        // had slipped into the export.
        for (const char* list : {"extensions", "customFields", "macros", "rules"})
            for (const auto& entry : exported[list]) QVERIFY(!entry.contains("isSealed"));
        // Sealed entries count as well, since the state lists them beside the others. Equal counts
        // before and after show that the import neither doubled an entry nor dropped one of the
        // pack's.
        const auto counts = [](const Json& s) {
            return std::vector<std::size_t>{s["customFields"].size(), s["macros"].size(), s["rules"].size()};
        };
        const auto before = counts(state());
        const auto imported = send(QStringLiteral("/quarn/import"), "POST", exported);
        QVERIFY2(imported.status == 200, imported.body.constData());
        QCOMPARE(counts(imported.json["state"]), before);
        // An import that would replace a sealed entry changes nothing.
        const auto clash = send(QStringLiteral("/quarn/import"), "POST",
                                Json{{"macros", Json::array({Json{{"key", "PACK"}, {"label", "Mine"}, {"template", "x"}}})}});
        // PACK is the macro key that manifest() gives the pack, so kept.pack must still be
        // installed when this is sent; it is removed only afterwards.
        QCOMPARE(clash.status, 409);
        QCOMPARE(send(QStringLiteral("/quarn/packs/kept.pack"), "DELETE", nullptr).status, 200);
    }

    // require_field and block refuse with the rule's message; max_discount lowers a discount to its cap.
    void rulesHoldWhereRecordsAreSaved()
    {
        // The dotted name leads into a nested object: customFields.gst_no is the key gst_no inside
        // the record's "customFields".
        QCOMPARE(send(QStringLiteral("/quarn/rules"), "POST",
                      rule("need_gst", "before_customer_save",
                           Json{{"requireField", "customFields.gst_no"}, {"blockMessage", "Add the GST number first."}}))
                     .status,
                 200);
        // Complete but for the field the rule asks for, so the 422 comes from the rule. The second
        // attempt adds just that field to a copy and is saved.
        const Json customer{{"company", "Rule Test Traders"}, {"contact", "Test Contact"}, {"phone", "9812345678"},
                            {"valuePaise", 150000},              {"stage", "New enquiry"},     {"source", "WhatsApp"},
                            {"language", "English"},             {"followUp", nullptr},        {"interest", "quarn"}};
        const auto refused = send(QStringLiteral("/leads"), "POST", customer);
        QCOMPARE(refused.status, 422);
        QCOMPARE(refused.error(), std::string("Add the GST number first."));
        Json filled = customer;
        filled["customFields"] = Json{{"gst_no", "24AAACR5055K1Z5"}};
        QCOMPARE(send(QStringLiteral("/leads"), "POST", filled).status, 200);
        // Must go before the test moves on, or every later customer without this field would be
        // refused.
        removeRule("need_gst");

        // No blockMessage is given this time, so the refusal below falls back on the service's
        // general wording.
        QCOMPARE(send(QStringLiteral("/quarn/rules"), "POST", rule("no_edits", "before_article_save", Json{{"block", true}})).status,
                 200);
        const auto article = send(QStringLiteral("/catalogue/items/itm-0001/edit"), "PUT", Json{{"fields", {{"name", "Renamed"}}}});
        QCOMPARE(article.status, 422);
        QCOMPARE(article.error(), std::string("Blocked by Nabru Quarn rule."));
        removeRule("no_edits");

        // 1500 basis points are 15 %. The quotation asks for 2500, or 25 %, and is saved with
        // 1500: this kind of rule corrects the value where the other two refuse the save.
        QCOMPARE(send(QStringLiteral("/quarn/rules"), "POST", rule("cap15", "before_quote_save", Json{{"maxDiscountBps", 1500}})).status,
                 200);
        const auto quote = send(QStringLiteral("/quotes"), "POST",
                                Json{{"requestId", fresh("rule-quote")},
                                     {"leadId", "cus-0001"},
                                     {"validUntil", "2099-01-14"},
                                     {"terms", "Ex-godown"},
                                     {"discountBps", 2500},
                                     {"lines", {{{"productId", "itm-0002"}, {"quantity", 4}, {"variant", ""}}}}});
        // On failure the first 300 bytes of the answer are printed, enough to show the reason
        // without flooding the log.
        QVERIFY2(quote.status == 200, quote.body.left(300).constData());
        // The default is null, which never equals 1500, so an answer without the discount fails as
        // well.
        QCOMPARE(quote.json.value("discountBps", Json()), Json(1500));
        removeRule("cap15");
    }
};

// As no window is needed, a QCoreApplication is enough. The .moc include below supplies the
// meta-object code for the class defined in this .cpp file.
QTEST_GUILESS_MAIN(TestServiceQuarn)
#include "test_service_quarn.moc"
