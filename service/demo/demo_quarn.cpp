/*
 * Gives a workspace its first customisation by building one state object and saving it once. The
 * owner's fields, macro and rules each pass through a checking function before addQuarnEntry puts
 * them into the state. A sample manifest is then signed with a fresh key, checked against that
 * key's public half and installed into the same state. Only the last call stores the result, so an
 * exception on the way leaves none of these additions saved.
 */
#include "demo/demo_quarn.h"

#include "access/sha256.h"
#include "customisation/pack_signature.h"
#include "customisation/quarn_entries.h"
#include "customisation/quarn_state.h"
#include "storage/documents.h"
#include "storage/store.h"

namespace {

// The manifest as plain Json, still unsigned; seedDemoQuarn turns it into text and signs that.
// Lists are written with Json::array because bare braces holding pairs that start with a string
// would become an object.
Json samplePackManifest()
{
    return Json{
        {"format", "nqpk"},
        {"packId", "corvelo.surat-wholesale"},
        {"name", "Surat Wholesale Essentials"},
        {"version", "1.2.0"},
        {"publisher", "Corvelo Official"},
        {"description", "A transporter field for order forms, a dispatch message and a badge for repeat buyers."},
        {"targetScope", "Textile wholesale"},
        {"extensions",
         Json::array({Json{{"key", "transport-desk"},
                           {"name", "Transport desk"},
                           {"category", "Logistics"},
                           {"description", "Keeps the transporter and LR number with every order form."},
                           {"enabled", true}}})},
        {"customFields",
         Json::array({Json{{"key", "transporter"}, {"label", "Transporter"}, {"target", "order_form"}, {"type", "text"},
                           {"sortOrder", 10}, {"showInPdf", true}}})},
        {"macros",
         Json::array({Json{{"key", "DISPATCH"},
                           {"scope", "WhatsApp"},
                           {"label", "Dispatch note"},
                           {"template", "Dear {{contact}}, your goods left Surat today by {{company}}'s transporter."}}})},
        {"rules",
         Json::array({Json{{"key", "repeat_buyer_badge"},
                           {"name", "Repeat buyer badge"},
                           {"trigger", "row_style"},
                           {"condition", Json{{"target", "customer"}, {"field", "stage"}, {"equals", "Won"}}},
                           {"action", Json{{"flagLabel", "Repeat buyer"}, {"badgeColor", "#1F5F8B"}}},
                           {"enabled", true}}})}};
}

} // namespace

void seedDemoQuarn(SqliteDb& db, const std::string& workspaceId)
{
    // Any stored state ends the seeding, whatever it contains, so customisation already kept in
    // the workspace is not overwritten.
    if (findDocument(db, workspaceId, kQuarnKind, "state")) return;
    auto state = quarnStateIn(db, workspaceId);
    addQuarnEntry(state, "customFields",
                  checkedCustomField(Json{{"key", "credit_terms"}, {"label", "Credit terms"}, {"target", "customer"},
                                          {"type", "dropdown"}, {"options", Json::array({"Cash", "Credit 15d", "Credit 30d"})},
                                          {"sortOrder", 20}}));
    addQuarnEntry(state, "customFields",
                  checkedCustomField(Json{{"key", "gsm"}, {"label", "Fabric GSM"}, {"target", "article"},
                                          {"type", "number"}, {"sortOrder", 30}, {"showInPdf", true}}));
    addQuarnEntry(state, "macros",
                  checkedMacro(Json{{"key", "PAYMENT"},
                                    {"scope", "Follow-up"},
                                    {"label", "Payment reminder"},
                                    {"template", "Dear {{contact}} ({{company}}), a gentle reminder of {{amount}} due on {{date}}."}}));
    // Matches customers whose stage is "Negotiation", while the sample pack's badge rule matches
    // "Won". A customer has one stage at a time, so the two badges do not meet on one row.
    addQuarnEntry(state, "rules",
                  checkedRule(Json{{"key", "negotiation_badge"},
                                   {"name", "Flag negotiations"},
                                   {"trigger", "row_style"},
                                   {"condition", Json{{"target", "customer"}, {"field", "stage"}, {"equals", "Negotiation"}}},
                                   {"action", Json{{"flagLabel", "Negotiating"}, {"badgeColor", "#94652B"}}}}));
    // Seeded switched off, so the workspace has a blocking rule to look at without it being
    // enabled from the start.
    addQuarnEntry(state, "rules",
                  checkedRule(Json{{"key", "city_required"},
                                   {"name", "City before saving"},
                                   {"trigger", "before_customer_save"},
                                   {"action", Json{{"requireField", "city"},
                                                   {"blockMessage", "Add the customer's city before saving."}}},
                                   {"enabled", false}}));
    const auto key = newPackKeyPair();
    // The signature covers the exact text from `dump()`, so the manifest must not be serialised
    // again between signing and checking. The key list holds just the public half of the pair made
    // above, in hex; a pack signed with another key would not match it.
    const auto pack = checkedPack(base64Of(signedPack(samplePackManifest().dump(), key.privateKey)),
                                  {toHex(std::string_view(key.publicKey))});
    installPack(state, pack, nowStamp());
    // The state must be complete by now, as nothing added to it later would be stored.
    keepQuarnState(db, workspaceId, state);
}
