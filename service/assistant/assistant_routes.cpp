// The assistant's conversation, its answers, the photos sent with questions and the records an
// answer refers to. Every route needs ai.chat; what an answer or a record shows is what the
// user's own screens would.
#include "assistant/assistant_answers.h"
#include "assistant/assistant_conversation.h"
#include "assistant/assistant_images.h"
#include "assistant/assistant_rights.h"
#include "catalogue/catalogue_article_fields.h"
#include "catalogue/catalogue_store.h"
#include "common/field_rules.h"
#include "common/field_text.h"
#include "common/request_values.h"
#include "common/text_util.h"
#include "customers/customer_visibility.h"
#include "http/replays.h"
#include "http/router.h"
#include "http/routes.h"
#include "http/service_context.h"
#include "orders/order_forms.h"
#include "orders/order_store.h"
#include "sharing/whatsapp_deliveries.h"
#include "storage/documents.h"
#include "storage/store.h"
#include "workspace/snapshot.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>

namespace {

constexpr std::size_t kMaxQuestion = 2000;
constexpr std::size_t kMaxSelection = 200;
constexpr std::size_t kMaxSources = 20;
// A longer id in a sources request is skipped like an unknown one, not refused.
constexpr std::size_t kMaxSourceId = 200;
constexpr auto kChatScope = "POST /assistant/chat";
constexpr auto kMissingPhoto = "This photo is no longer available.";
// A test holds a request for as long as it looks at the waiting client, then lets it go.
constexpr std::int64_t kMostDelaySeconds = 20;

// Tests only: how the next chat requests go wrong, so the client's failure and busy states can be
// seen. A change of the control releases a request that is waiting.
class ChatControl
{
public:
    struct Next
    {
        // 0 stands for no failure: the request waits out its delay and is then answered normally.
        int failStatus = 0;
        int delaySeconds = 0;
    };

    // Replaces whatever was set before. With neither a failure nor a delay there is nothing to act
    // out, so the count becomes 0 whatever was passed.
    void set(int failStatus, int delaySeconds, int count)
    {
        const std::lock_guard lock(m_mutex);
        m_next = {failStatus, delaySeconds};
        m_remaining = failStatus == 0 && delaySeconds == 0 ? 0 : count;
        // A waiting request compares this number with the one it started under, so even setting
        // the same values again releases it.
        ++m_generation;
        m_changed.notify_all();
    }

    [[nodiscard]] Json state() const
    {
        // The count drops as a request starts to wait, so while the last one is held this shows
        // remaining 0 and a null failStatus but waiting 1.
        const std::lock_guard lock(m_mutex);
        return Json{{"failStatus", m_remaining > 0 && m_next.failStatus ? Json(m_next.failStatus) : Json()},
                    {"delaySeconds", m_remaining > 0 ? m_next.delaySeconds : 0},
                    {"remaining", m_remaining},
                    {"waiting", m_waiting}};
    }

    // Takes the next request's part: waits as told (until the control changes), then answers
    // what it is to fail with, 0 for nothing.
    int apply()
    {
        // The wait gives the mutex up, so the control can be read and changed while requests are
        // held.
        std::unique_lock lock(m_mutex);
        if (m_remaining == 0) return 0;
        --m_remaining;
        // A copy, because `set` may replace m_next during the wait: a released request still fails
        // with the status it took at its start.
        const auto next = m_next;
        const auto generation = m_generation;
        ++m_waiting;
        // The predicate lets a spurious wakeup go back to waiting; a delay of 0 seconds returns at
        // once.
        m_changed.wait_for(lock, std::chrono::seconds(next.delaySeconds), [&] { return m_generation != generation; });
        --m_waiting;
        return next.failStatus;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    Next m_next;
    int m_remaining = 0;
    int m_waiting = 0; // requests held by a delay now
    std::uint64_t m_generation = 0;
};

void getConversation(Call& call, ServiceContext& context)
{
    requireAssistantChat(call);
    const auto& user = call.signedIn();
    const auto conversation =
        context.store.read([&](SqliteDb& db) { return storedConversation(db, user.workspaceId, user.id); });
    sendJson(call.response, conversationAnswer(conversation));
}

// The question as asked: visible text of 1 to 2,000 characters.
std::string questionOf(const Json& body)
{
    const auto message = "Ask a question of 1 to " + grouped(kMaxQuestion) + " characters.";
    const auto it = body.find("question");
    if (it == body.end() || !it->is_string()) throw HttpError(400, message);
    // The length is measured after trimming, so spaces around a question of exactly 2,000
    // characters do no harm, while one made of spaces only is refused as empty.
    const auto visible = visibleText(it->get<std::string>(), Lines::many);
    if (!visible) throw HttpError(400, "Type the question again: control characters (such as NUL) cannot be sent.");
    auto question = trimmed(*visible);
    if (question.empty() || characters(question) > kMaxQuestion) throw HttpError(400, message);
    return question;
}

// The choice the user picked from those offered, none when absent or null. A blank string is an
// error, not the same as none. The length is counted before trimming: a 200-character id with a
// space on either side counts 202 and is refused.
std::optional<std::string> selectionOf(const Json& body)
{
    const auto it = body.find("selection");
    if (it == body.end() || it->is_null()) return std::nullopt;
    if (!it->is_string() || trimmed(it->get<std::string>()).empty() || characters(it->get<std::string>()) > kMaxSelection)
        throw HttpError(400, "The selection must be the id of one of the offered choices.");
    return trimmed(it->get<std::string>());
}

// The order matters: the cheap checks come first, then the lookup of an earlier answer, then the
// photos, and the write last. Nothing is stored before the files are written, so a refusal up to
// there has nothing to undo.
void postChat(Call& call, ServiceContext& context, ChatControl& control)
{
    const auto rights = requireAssistantChat(call);
    const auto body = call.bodyObject();
    const auto question = questionOf(body);
    const auto selection = selectionOf(body);
    const auto requestId = bodyRequestId(body);
    if (requestId.empty()) throw HttpError(400, "Send the question with a requestId, so that a retry is answered once.");
    // Acts before the lookup and before anything is stored, so a request made to fail here leaves
    // no answer behind, and a retry with the same requestId can still be answered.
    if (const int status = control.apply(); status != 0)
        throw HttpError(status, "The assistant could not answer this time. Try again in a moment.");
    const auto& user = call.signedIn();
    const ReplayKey key{user, kChatScope, requestId};
    const auto sendReplay = [&](const Replay& replay) { sendJson(call.response, replay.answer, replay.status); };
    // A retry of an answered question ends here, before its photos are decoded or written again.
    // The lookup is only a shortcut: two requests with one id can both pass it, and answerOnce
    // settles which is applied.
    if (const auto first = context.store.read(
            [&](SqliteDb& db) { return findReplay(db, user.workspaceId, user.id, kChatScope, requestId); }))
        return sendReplay(*first);

    const auto incoming = incomingImages(body, rights.photos);
    // The photos' files first, each whole; the records name them once they are there.
    const auto images = writeImageFiles(context, user.workspaceId, incoming);
    // The file names are kept apart from the records because they are needed when the records are
    // not made.
    std::vector<std::string> written;
    for (const auto& image : images) written.push_back(image.file);
    // Set inside the callback, so after the write it tells whether this request made the answer or
    // was given one made by another.
    bool applied = false;
    std::vector<std::string> dropped;
    try {
        const auto replay = context.store.with([&](SqliteDb& db) {
            return answerOnce(db, key, [&] {
                applied = true;
                // One time serves the photos, both messages and the conversation, so the parts of
                // an exchange carry the same stamp.
                const auto now = stampAfter("");
                // Read inside the write and not earlier, so that the exchange is added to the
                // conversation as it stands now.
                auto conversation = storedConversation(db, user.workspaceId, user.id);
                const AssistantAsk ask{db,       user,      rights, context.today(), now, question,
                                       selection, conversation["pending"], images};
                auto reply = answerQuestion(ask);
                auto answer = std::move(reply.answer);
                // Null in the answer when no photo was sent, whereas the question's message below
                // is given the reference list either way.
                answer["images"] = images.empty() ? Json() : imageReferences(images);
                // Only the names are collected here; the files go after the write has returned,
                // since a write that failed would still need them.
                dropped = keepImages(db, user, images, now);
                // The conversation is moved from only now, after answerQuestion has used its
                // pending part; reply.pending goes in for the next question.
                appendExchange(db, user.workspaceId, user.id, std::move(conversation),
                               questionMessage(question, imageReferences(images), now), answerMessage(answer, now),
                               reply.pending, now);
                return answer;
            });
        });
        // Another request with the same id was answered meanwhile: these files belong to nothing.
        removeImageFiles(context, user.workspaceId, applied ? dropped : written);
        sendReplay(replay);
    } catch (...) {
        removeImageFiles(context, user.workspaceId, written);
        throw;
    }
}

void getImage(Call& call, ServiceContext& context)
{
    requireAssistantChat(call);
    const auto& user = call.signedIn();
    const auto image =
        context.store.read([&](SqliteDb& db) { return readOwnImage(context, db, user, call.params.at(0)); });
    // An unknown id, another user's photo and a lost file give the same 404, so the answer does
    // not tell whether someone else's photo exists.
    if (!image) throw HttpError(404, kMissingPhoto);
    call.response.status = 200;
    // Keeps a user's photo out of shared caches and the browser's own store; the next header holds
    // the browser to the stated content type instead of guessing one from the bytes.
    call.response.set_header("Cache-Control", "private, no-store");
    call.response.set_header("X-Content-Type-Options", "nosniff");
    call.response.set_content(image->bytes, image->mime);
}

// ---- referenced records -----------------------------------------------------------------------

std::vector<std::string> sourceIds(const Call& call)
{
    // Splits the comma-separated `ids`, trimming each and dropping blanks and repeats while
    // keeping the order of first mention: "a, b,,a" gives a and b.
    std::vector<std::string> ids;
    const auto text = call.query("ids");
    std::size_t start = 0;
    while (start <= text.size()) {
        // With no further comma the end is clipped to the text's length; start then becomes one
        // past it, which ends the loop. Empty text takes one pass and adds nothing.
        const auto end = std::min(text.find(',', start), text.size());
        auto id = trimmed(text.substr(start, end - start));
        if (!id.empty() && std::find(ids.begin(), ids.end(), id) == ids.end()) {
            // Tested only for an id about to be added, so repeats and blanks do not count: the
            // 21st different id is what gets refused.
            if (ids.size() == kMaxSources) throw HttpError(400, atMost("Ask for", kMaxSources, "records at a time."));
            ids.push_back(std::move(id));
        }
        start = end + 1;
    }
    return ids;
}

// Leaves a blank value out altogether, so the callers pass what they have without testing it; the
// value itself is stored untrimmed.
void put(Json& fields, const char* name, const std::string& value)
{
    if (!trimmed(value).empty()) fields[name] = value;
}

// Gives empty text for a value that is missing, not an integer, zero or negative, which `put` then
// leaves out, so no record shows an amount of nothing.
std::string rupeesOf(const Json& paise)
{
    if (!paise.is_number_integer() || paise.get<std::int64_t>() <= 0) return {};
    return rupeeText(paise.get<std::int64_t>());
}

Json customerSource(SqliteDb& db, const UserRow& user, const AssistantRights& rights, const Document& customer)
{
    const auto& c = customer.body;
    Json fields = Json::object();
    if (rights.viewer.contactPerson) {
        put(fields, "Contact", customerText(c, "contact"));
        put(fields, "Phone", customerText(c, "phone"));
    }
    put(fields, "City", customerText(c, "city"));
    put(fields, "Stage", customerText(c, "stage"));
    put(fields, "Opportunity value", rupeesOf(c.value("valuePaise", Json())));
    put(fields, "Follow-up", customerText(c, "followUp"));
    put(fields, "Looking for", customerText(c, "interest"));
    const auto activities = conversationRecords(db, user.workspaceId, customer.id, 1);
    // The first ten characters of the time are its date part. The separator makes the text
    // non-blank, so the field appears for an activity without a note too.
    if (!activities.empty())
        put(fields, "Last activity", customerText(activities[0], "at").substr(0, 10) + " · " + customerText(activities[0], "note"));
    const auto company = trimmed(customerText(c, "company"));
    return Json{{"id", customer.id},
                {"title", company.empty() ? trimmed(customerText(c, "contact")) : company},
                {"fields", std::move(fields)}};
}

Json orderSource(const AssistantRights& rights, const Document& order)
{
    const auto& o = order.body;
    Json fields = Json::object();
    put(fields, "Customer", storedText(o, "company"));
    put(fields, "Date", storedText(o, "orderDate"));
    put(fields, "Status", storedText(o, "status"));
    // Written as text like the other fields. It does not go through `put`, so a count of 0 is
    // shown.
    if (o.value("lineCount", Json()).is_number_integer()) fields["Lines"] = o["lineCount"].dump();
    // The total is added only for a user who may see order rates; without that right the field is
    // absent, not blank.
    if (rights.orders.rates) put(fields, "Total", rupeesOf(o.value("totalPaise", Json())));
    return Json{{"id", order.id}, {"title", "Order " + storedText(o, "number", order.id)}, {"fields", std::move(fields)}};
}

Json articleSource(const AssistantRights& rights, const Document& article)
{
    const auto& a = article.body;
    Json fields = Json::object();
    put(fields, "Code", storedText(a, "sku"));
    put(fields, "Category", storedText(a, "category"));
    put(fields, "Fabric", storedText(a, "fabric"));
    // Follows the catalogue's own rates right, which is separate from the one for orders.
    if (rights.catalogue.rates) put(fields, "Rate", rupeesOf(a.value("pricePaise", Json())));
    return Json{{"id", article.id}, {"title", storedText(a, "name")}, {"fields", std::move(fields)}};
}

void getSources(Call& call, ServiceContext& context)
{
    const auto rights = requireAssistantChat(call);
    const auto ids = sourceIds(call);
    const auto& user = call.signedIn();
    // One read covers the three kinds, and a kind the user may not view is not loaded at all.
    const auto items = context.store.read([&](SqliteDb& db) {
        Json items = Json::array();
        const auto customers = documentsOf(db, user.workspaceId, "customer");
        const auto orders = rights.orders.view ? documentsOf(db, user.workspaceId, kOrderKind) : nullptr;
        const auto articles = rights.catalogue.view ? documentsOf(db, user.workspaceId, kArticleKind) : nullptr;
        // Items come in the order the ids were asked for. Those not found are left out without a
        // mark, so a client must match by id and not by position.
        for (const auto& id : ids) {
            // An id the user may not see is left out, as one that does not exist.
            if (id.size() > kMaxSourceId) continue;
            // Kinds are tried in turn and the first match wins. An order the user may not see
            // falls through to the articles and, matching none there, adds nothing.
            if (const auto customer = visibleCustomer(*customers, id, rights.viewer)) {
                items.push_back(customerSource(db, user, rights, *customer));
            } else if (const auto order = orders ? orders->find(id) : nullptr; order && seesOrder(user, order->body)) {
                items.push_back(orderSource(rights, *order));
            } else if (const auto article = articles ? articles->find(id) : nullptr) {
                items.push_back(articleSource(rights, *article));
            }
        }
        return items;
    });
    sendJson(call.response, Json{{"items", items}});
}

// Tests only: {failStatus?, delaySeconds?, count?} for the next `count` chat requests; {} puts
// things right again and lets a waiting request go on. GET reads the control.
void simulate(Call& call, ChatControl& control)
{
    const auto body = call.bodyObject();
    // Absent and null both take the fallback; any other value must be a whole number within the
    // bounds, or the request fails with a message naming the key and its range.
    const auto number = [&](const char* key, std::int64_t low, std::int64_t high, std::int64_t fallback) {
        const auto it = body.find(key);
        if (it == body.end() || it->is_null()) return fallback;
        return wholeNumber(*it, low, high, lowToHigh(std::string("Give ") + key + " from", low, high, "."));
    };
    // A refusal or the one deliberate server status, 503: any other 5xx answer is a fault of the service.
    const auto status = number("failStatus", 400, 503, 0);
    // The range check has let through 400 to 503, so this removes the gap: 499 and 503 pass, 500
    // and 502 do not.
    if (status > 499 && status != 503) throw HttpError(400, "Give failStatus from 400 to 499, or 503.");
    // An empty body arrives here as no failure, no delay and a count of 1, which `set` turns into
    // a count of 0 and so clears the control.
    control.set(int(status), int(number("delaySeconds", 0, kMostDelaySeconds, 0)), int(number("count", 1, 10, 1)));
    sendJson(call.response, control.state());
}

} // namespace

void addAssistantRoutes(Router& router, ServiceContext& context)
{
    // Shared by the handlers, which hold it by value and so keep it alive after this function
    // returns. The context is held by reference and must outlive the router. Without the simulator
    // routes nothing sets the control, and `apply` returns 0 at once.
    const auto control = std::make_shared<ChatControl>();
    router.add("GET", "/assistant/conversation", [&context](Call& call) { getConversation(call, context); });
    router.add("POST", "/assistant/chat", [&context, control](Call& call) { postChat(call, context, *control); });
    router.add("GET", "/assistant/images/:id", [&context](Call& call) { getImage(call, context); });
    router.add("GET", "/assistant/sources", [&context](Call& call) { getSources(call, context); });
    // Only under --delivery-clock manual, which tests start the service with.
    if (serviceClock(context)->manual())
    {
        router.add("GET", "/assistant/simulator", [control](Call& call) { sendJson(call.response, control->state()); });
        router.add("POST", "/assistant/simulator", [control](Call& call) { simulate(call, *control); });
    }
}
