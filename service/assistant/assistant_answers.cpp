/*
 * Answers the assistant's questions from the workspace's own records by matching fixed phrases.
 * replyTo normalises the question, tries commands, then photos, then questions, and hands over to
 * a function that builds a Reply, which made turns into the outgoing JSON. When a name fits
 * several customers, the reply carries choices and a pending intent; the next ask brings the
 * selection and that intent back, and chosen finishes the work. Customers are filtered by what the
 * user may see before they are matched or counted. Changes run through changeCustomer, which
 * writes the customer, a note and an audit entry.
 */
#include "assistant/assistant_answers.h"

#include "access/secure_random.h"
#include "catalogue/catalogue_article_fields.h"
#include "common/field_text.h"
#include "common/text_util.h"
#include "customers/customer_directory.h"
#include "customers/customer_fields.h"
#include "customers/customer_view.h"
#include "customers/customer_visibility.h"
#include "customisation/quarn_rules.h"
#include "demo/seed_random.h"
#include "http/http_call.h"
#include "orders/order_store.h"
#include "sharing/share_selection.h"
#include "storage/audit.h"
#include "storage/documents.h"
#include "storage/store.h"
#include "workspace/snapshot.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cctype>
#include <initializer_list>

namespace {

// How many customers an answer names, and how many a question back offers.
constexpr std::size_t kListed = 10;
// Further matches are counted in the reply's text but not offered.
constexpr std::size_t kChoices = 8;
// The longest part of a typed name, in bytes, that is searched for.
constexpr std::size_t kNeedle = 120;

constexpr auto kFollowUps = "Who should I follow up with today?";
constexpr auto kPipeline = "Show my pipeline summary";
constexpr auto kNoCustomers = "Customers are not enabled for your account, so I cannot look at any for you.";
constexpr auto kNoEdit = "Your workspace owner has not allowed you to edit customers, so I changed nothing.";

// An answer while it is being built. Many replies are written as Reply{text, label}, so these two
// must stay the first fields. The other fields default to an empty list or null, meaning that the
// answer has none.
struct Reply
{
    std::string text;
    std::string label;
    Json sourceIds = Json::array();
    Json choices = Json::array();
    Json contextNote = nullptr;
    Json action = nullptr;
    Json pending = nullptr;
};

AssistantReply made(Reply reply)
{
    // The pending intent is returned beside the message rather than inside it. The caller has to
    // keep it and pass it back with the selection.
    return AssistantReply{Json{{"text", std::move(reply.text)},
                               {"label", std::move(reply.label)},
                               {"sourceIds", std::move(reply.sourceIds)},
                               {"choices", std::move(reply.choices)},
                               {"contextNote", std::move(reply.contextNote)},
                               {"action", std::move(reply.action)}},
                          std::move(reply.pending)};
}

// ---- reading the question ---------------------------------------------------------------------

// Lower case, blanks collapsed, without the closing marks of a sentence.
std::string plain(const std::string& question)
{
    // Customer names go through this function too, so both sides of a comparison are in the same
    // form: "Show my  Pipeline?!" becomes "show my pipeline", and a name ending in "Ltd." matches
    // with or without its full stop.
    std::string out;
    for (const char c : lowered(trimmed(question))) {
        const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        if (!blank) out.push_back(c);
        else if (!out.empty() && out.back() != ' ') out.push_back(' ');
    }
    while (!out.empty() && (out.back() == '?' || out.back() == '.' || out.back() == '!' || out.back() == ' '))
        out.pop_back();
    return out;
}

// What follows the first of `prefixes` that `text` begins with; none when it begins with none.
std::optional<std::string> after(const std::string& text, std::initializer_list<const char*> prefixes)
{
    // The first match wins, not the longest, so where one prefix begins another the longer must be
    // listed first. The text is expected in the form plain gives it.
    for (const auto* prefix : prefixes)
        if (text.starts_with(prefix)) return trimmed(text.substr(std::string_view(prefix).size()));
    return std::nullopt;
}

bool mentions(const std::string& text, std::initializer_list<const char*> words)
{
    // This looks for parts of the text, not whole words, so "pipelines" also mentions "pipeline".
    return std::any_of(words.begin(), words.end(), [&](const char* word) { return text.find(word) != std::string::npos; });
}

// Splits "<name> to <rest>" at the last `word`.
std::optional<std::pair<std::string, std::string>> splitAtLast(const std::string& text,
                                                               std::initializer_list<const char*> words)
{
    // The last separator counts because a business name may contain one: "road to riches to won"
    // splits into "road to riches" and "won". The rightmost hit among all the words is taken,
    // whatever their order in the list.
    std::size_t best = std::string::npos, length = 0;
    for (const auto* word : words) {
        const auto at = text.rfind(word);
        if (at != std::string::npos && at > 0 && (best == std::string::npos || at > best)) {
            best = at;
            length = std::string_view(word).size();
        }
    }
    if (best == std::string::npos) return std::nullopt;
    return std::pair{trimmed(text.substr(0, best)), trimmed(text.substr(best + length))};
}

std::optional<std::string> stageNamed(const std::string& text)
{
    // Full stage names are tried before the short forms. The text must already be lower case; the
    // result has the spelling the records use, so "quoted" gives "Quotation sent".
    for (const auto* stage : kSalesStages)
        if (text == lowered(stage)) return std::string(stage);
    static constexpr std::array<std::pair<const char*, const char*>, 9> kAliases{{{"new", "New enquiry"},
                                                                                  {"enquiry", "New enquiry"},
                                                                                  {"quotation", "Quotation sent"},
                                                                                  {"quoted", "Quotation sent"},
                                                                                  {"negotiating", "Negotiation"},
                                                                                  {"negotiate", "Negotiation"},
                                                                                  {"qualify", "Qualified"},
                                                                                  {"win", "Won"},
                                                                                  {"lose", "Lost"}}};
    for (const auto& alias : kAliases)
        if (text == alias.first) return std::string(alias.second);
    return std::nullopt;
}

bool allDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string stageList()
{
    std::string out;
    // Commas join the stages, and " or " stands before the last, which makes the list read as a
    // sentence.
    for (std::size_t i = 0; i < std::size(kSalesStages); ++i)
        out += std::string(i == 0 ? "" : i + 1 == std::size(kSalesStages) ? " or " : ", ") + kSalesStages[i];
    return out;
}

// "today", "tomorrow", "in 3 days", "next week", 2027-01-15, 15-01-2027, 15/01/2027.
std::optional<std::string> dateNamed(const std::string& text, const std::string& today)
{
    if (text == "today") return today;
    if (text == "tomorrow") return addDays(today, 1);
    if (text == "day after tomorrow") return addDays(today, 2);
    if (text == "next week") return addDays(today, 7);
    if (const auto days = after(text, {"in "})) {
        const auto blank = days->find(' ');
        const auto count = days->substr(0, blank);
        const auto unit = blank == std::string::npos ? std::string() : days->substr(blank + 1);
        // At most three digits are accepted, so the number conversion cannot overflow. "in 2
        // weeks" gives the count 2 and the unit "weeks", hence 14 days.
        if (allDigits(count) && count.size() <= 3 && (unit == "days" || unit == "day" || unit == "weeks" || unit == "week"))
            return addDays(today, std::stoi(count) * (unit.starts_with("week") ? 7 : 1));
    }
    // From here on only the shape is tested, not whether the day exists in the calendar.
    if (text.size() == 10 && text[4] == '-' && allDigits(text.substr(0, 4))) return text;
    // The day comes first in this form, so 03/04/2027 is 3 April and becomes 2027-04-03. Both
    // separators must be the same character.
    if (text.size() == 10 && (text[2] == '-' || text[2] == '/' || text[2] == '.') && text[5] == text[2])
        return text.substr(6, 4) + "-" + text.substr(3, 2) + "-" + text.substr(0, 2);
    return std::nullopt;
}

int daysFrom(const std::string& from, const std::string& to)
{
    const auto day = [](const std::string& date) {
        const std::chrono::year_month_day ymd{std::chrono::year(std::stoi(date.substr(0, 4))),
                                              std::chrono::month(unsigned(std::stoi(date.substr(5, 2)))),
                                              std::chrono::day(unsigned(std::stoi(date.substr(8, 2))))};
        return std::chrono::sys_days(ymd);
    };
    // This test has to come before day is called, whose number conversion throws on text that is
    // not digits. The result is signed: from 2026-12-28 to 2027-01-02 is 5, and the other way
    // round is -5.
    if (!isCalendarDate(from) || !isCalendarDate(to)) return 0;
    return int((day(to) - day(from)).count());
}

// "28 Dec 2026".
std::string dayText(const std::string& date)
{
    static constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Text that is not a calendar date is returned unchanged. For the rest, the check keeps the
    // month between 1 and 12 and so the index inside the table.
    if (!isCalendarDate(date)) return date;
    const int month = std::stoi(date.substr(5, 2));
    return std::to_string(std::stoi(date.substr(8, 2))) + " " + kMonths[std::size_t(month - 1)] + " " + date.substr(0, 4);
}

std::string followUpText(const std::string& followUp, const std::string& today)
{
    if (followUp.empty()) return "none scheduled";
    // The sign tells the cases apart: -3 is overdue by 3 days, 0 is due today and 1 is tomorrow.
    const int days = daysFrom(today, followUp);
    if (days < 0) return "overdue since " + dayText(followUp) + " (" + countText(-days, "day") + ")";
    if (days == 0) return "due today";
    return days == 1 ? "tomorrow, " + dayText(followUp) : dayText(followUp) + " (in " + countText(days, "day") + ")";
}

// ---- the customers the user sees --------------------------------------------------------------

std::string companyOf(const Json& customer)
{
    const auto company = trimmed(customerText(customer, "company"));
    // A customer without a business name is called by the contact's name; when both are blank the
    // result is empty.
    return company.empty() ? trimmed(customerText(customer, "contact")) : company;
}

std::string placeAndStage(const Json& customer)
{
    const auto city = trimmed(customerText(customer, "city"));
    const auto stage = customerText(customer, "stage");
    return city.empty() ? stage : city + " · " + stage;
}

// The visible customers whose business name is `needle`; else those whose name holds it.
std::vector<DocumentRef> customersNamed(const Collection& customers, const CustomerViewer& viewer,
                                        const std::string& needle)
{
    std::vector<DocumentRef> exact, partial;
    for (const auto& document : customers) {
        // Hidden customers are skipped before any comparison, so they influence neither the count
        // nor the choices.
        if (!canSee(viewer, document->body)) continue;
        const auto company = plain(customerText(document->body, "company"));
        // An exact name beats longer ones: for "sunrise textiles", a customer called Sunrise
        // Textiles is found alone, although Sunrise Textiles Surat contains the same words. A
        // customer with no business name is not matched.
        if (company == needle) exact.push_back(document);
        else if (!company.empty() && company.find(needle) != std::string::npos) partial.push_back(document);
    }
    auto& found = exact.empty() ? partial : exact;
    // Sorting by name without regard to case gives the choices a steady order; customers with
    // equal names keep the order of the collection.
    std::stable_sort(found.begin(), found.end(), [](const DocumentRef& a, const DocumentRef& b) {
        return lowered(companyOf(a->body)) < lowered(companyOf(b->body));
    });
    return std::move(found);
}

Json choicesOf(const std::vector<DocumentRef>& found)
{
    Json choices = Json::array();
    // Each choice carries the id that selects the customer, and the place and stage that help tell
    // similar names apart.
    for (std::size_t i = 0; i < found.size() && i < kChoices; ++i)
        choices.push_back(Json{{"id", found[i]->id},
                               {"title", companyOf(found[i]->body)},
                               {"detail", placeAndStage(found[i]->body)}});
    return choices;
}

// ---- the answers ------------------------------------------------------------------------------

Reply followUps(const AssistantAsk& ask)
{
    if (!ask.rights.viewer.crm) return Reply{kNoCustomers, "Follow-ups"};
    // The Follow-ups section's own list: open customers due today or before, soonest first.
    DirectoryQuery query;
    query.followup = "Due";
    query.sort = "followup_asc";
    const auto page = directoryPage(ask.user.workspaceId, documentsOf(ask.db, ask.user.workspaceId, "customer"), query,
                                    ask.rights.viewer, ask.today, DirectoryLabels{});
    // The total covers the whole result, while the items are one page of it; the two can differ in
    // the tests below.
    const auto total = page["total"].get<std::int64_t>();
    Reply reply{{}, "Follow-ups"};
    reply.contextNote = "The same list as the Follow-ups section: open customers whose follow-up date is today or "
                        "earlier, the longest overdue first.";
    if (total == 0) {
        reply.text = "Nobody is due for a follow-up today, and nothing is overdue. Upcoming follow-ups are in the "
                     "Follow-ups section.";
        return reply;
    }
    std::int64_t overdue = 0;
    // Dates written as YYYY-MM-DD sort as text in calendar order, so a plain string comparison
    // finds the earlier ones.
    for (const auto& item : page["items"])
        if (customerText(item, "followUp") < ask.today) ++overdue;
    reply.text = countText(total, "customer") + (total == 1 ? " is" : " are") + " due for a follow-up today";
    // Overdue customers were counted on this page alone, so the number is mentioned only when the
    // page holds the full result.
    if (overdue > 0 && std::size_t(total) <= page["items"].size())
        reply.text += ", " + std::to_string(overdue) + " of them overdue";
    reply.text += ":";
    std::size_t listed = 0;
    for (const auto& item : page["items"]) {
        // The text names at most ten customers, and the source ids are those same customers in the
        // same order.
        if (listed == kListed) break;
        const auto contact = trimmed(customerText(item, "contact"));
        const auto city = trimmed(customerText(item, "city"));
        reply.text += "\n• " + companyOf(item) + (contact.empty() || contact == companyOf(item) ? "" : " (" + contact + ")") +
                      (city.empty() ? "" : ", " + city) + " — " + followUpText(customerText(item, "followUp"), ask.today);
        reply.sourceIds.push_back(customerText(item, "id"));
        ++listed;
    }
    // With 13 due and 10 listed, the line speaks of 3 more.
    if (std::size_t(total) > listed)
        reply.text += "\n…and " + std::to_string(std::size_t(total) - listed) + " more in the Follow-ups section.";
    return reply;
}

Reply pipeline(const AssistantAsk& ask)
{
    if (!ask.rights.viewer.crm) return Reply{kNoCustomers, "Pipeline"};
    std::vector<Json> visible;
    // The visibility filter runs before the totals, so the counts and amounts give away nothing
    // about customers the user cannot see.
    for (const auto& document : *documentsOf(ask.db, ask.user.workspaceId, "customer"))
        if (canSee(ask.rights.viewer, document->body)) visible.push_back(document->body);
    // The Pipeline's own totals, over the same customers.
    const auto summary = customerSummary(visible, ask.today);
    Reply reply{{}, "Pipeline"};
    reply.contextNote = "Counted over the customers you can see, as the Pipeline section counts them.";
    // An empty list is answered here instead of by a table of stages that are all zero.
    if (visible.empty()) {
        reply.text = "Your pipeline is empty: there are no customers yet. Add one from Customers and it will show "
                     "here.";
        return reply;
    }
    const auto open = summary["open"].get<std::int64_t>();
    const auto value = summary["value"].get<std::int64_t>();
    reply.text = "Your pipeline: " + countText(open, "open customer") +
                 (value > 0 ? " worth " + rupeeText(value) : std::string()) + ". By stage:";
    // Each stage gets a line, even at 0, in the order of kSalesStages. Lost shows its count
    // without an amount.
    for (const auto* stage : kSalesStages) {
        const auto& entry = summary["stages"][stage];
        const auto count = entry["count"].get<std::int64_t>();
        const auto worth = entry["value"].get<std::int64_t>();
        reply.text += "\n• " + std::string(stage) + ": " + std::to_string(count);
        if (worth > 0 && std::string_view(stage) != "Lost") reply.text += " (" + rupeeText(worth) + ")";
    }
    const auto due = summary["due"].get<std::int64_t>();
    if (due > 0) reply.text += "\n" + countText(due, "follow-up") + (due == 1 ? " is" : " are") + " due today or overdue.";
    return reply;
}

Reply about(const AssistantAsk& ask, const Document& customer)
{
    const auto& c = customer.body;
    const auto& viewer = ask.rights.viewer;
    const auto company = companyOf(c);
    const auto city = trimmed(customerText(c, "city"));
    Reply reply{company + (city.empty() ? "" : ", " + city), "Customer record"};
    const auto value = c.value("valuePaise", Json(0));
    reply.text += "\nStage: " + customerText(c, "stage");
    // A missing, non-integer or zero value leaves the opportunity out instead of showing an empty
    // amount.
    if (value.is_number_integer() && value.get<std::int64_t>() > 0)
        reply.text += " · opportunity " + rupeeText(value.get<std::int64_t>());
    // Whom to call and on which number: the contact details, for those who may see them.
    if (viewer.contactPerson) {
        const auto contact = trimmed(customerText(c, "contact"));
        const auto phone = trimmed(customerText(c, "phone"));
        if (!contact.empty() || !phone.empty())
            reply.text += "\nContact: " + contact + (contact.empty() || phone.empty() ? "" : " · ") + phone;
    }
    if (const auto interest = trimmed(customerText(c, "interest")); !interest.empty())
        reply.text += "\nLooking for: " + interest;
    // One record is asked for, and the text below presents it as the last activity.
    const auto activities = conversationRecords(ask.db, ask.user.workspaceId, customer.id, 1);
    if (!activities.empty()) {
        const auto& last = activities[0];
        const auto author = trimmed(customerText(last, "author"));
        // The first ten characters of the stamp are its date. An entry without an author is
        // credited to a teammate.
        reply.text += "\nLast activity: " + dayText(customerText(last, "at").substr(0, 10)) + ", " +
                      (author.empty() ? std::string("a teammate") : author) + ": " + customerText(last, "note");
    } else {
        reply.text += "\nLast activity: none logged yet";
    }
    reply.text += "\nFollow-up: " + followUpText(customerText(c, "followUp"), ask.today);
    // Two rights apply: view opens the order line, and rates adds the amount. The number, date and
    // status are shown without the second one.
    if (ask.rights.orders.view) {
        const auto orders = customerOrders(ask.db, ask.user, customer.id);
        if (orders.empty()) {
            reply.text += "\nOrders: none yet";
        } else {
            const auto& latest = orders.front();
            reply.text += "\nOrders: " + countText(std::int64_t(orders.size()), "order form") + ", the latest " +
                          customerText(latest, "number") + " of " + dayText(customerText(latest, "orderDate")) + " (" +
                          customerText(latest, "status");
            if (ask.rights.orders.rates && latest.value("totalPaise", Json()).is_number_integer())
                reply.text += ", " + rupeeText(latest["totalPaise"].get<std::int64_t>());
            reply.text += ")";
        }
    }
    // The id names the record the answer was drawn from.
    reply.sourceIds.push_back(customer.id);
    return reply;
}

// A change to one customer through the customer editor's checks, logged as the editor's is and
// as a note on the customer.
Reply changeCustomer(const AssistantAsk& ask, const Document& stored, const Json& fields, const std::string& what)
{
    // The right to edit is checked here, on the path each change takes, so actOn need not ask for
    // it.
    if (!ask.rights.customers.edit) return Reply{kNoEdit, "Not changed"};
    const auto& user = ask.user;
    const auto company = companyOf(stored.body);
    Json customer;
    try {
        CustomerWriter writer{user, ask.rights.customers.contactPerson, {}, {}};
        // The stored body is the base and fields holds just what changes; the result then passes
        // the workspace's before_customer_save check. No document is written until both have
        // accepted it.
        customer = quarnChecked(ask.db, user.workspaceId, "before_customer_save",
                                customerWithFields(fields, &stored.body, writer));
    } catch (const HttpError& refused) {
        // A 400 is a rule the user can act on, so its text becomes the answer. Any other status is
        // passed on and ends the request.
        if (refused.status() != 400) throw;
        return Reply{"I could not change " + company + ": " + refused.what(), "Not changed"};
    }
    // One stamp serves the customer, the note and the action, so a client can match them with each
    // other.
    const auto now = stampAfter(stored.body.value("updatedAt", ""));
    customer["updatedAt"] = now;
    putDocument(ask.db, user.workspaceId, "customer", stored.id, customer, now);
    const Json note{{"id", "act-" + secureRandomHex(8)},
                    {"customerId", stored.id},
                    {"company", customerText(customer, "company")},
                    {"note", what + " (through the assistant)."},
                    {"author", user.name},
                    {"authorId", user.id},
                    {"at", now},
                    {"nextFollowUp", customerText(customer, "followUp")}};
    // This function opens no transaction of its own; whether the customer, the note, the revision
    // and the audit entry stand or fall together is up to the caller's use of ask.db.
    putDocument(ask.db, user.workspaceId, "activity", note["id"].get<std::string>(), note, now);
    moveRevision(ask.db, user.workspaceId);
    recordAudit(ask.db, user.workspaceId, &user, "lead.updated", company + " · " + what + " (assistant)");
    Reply reply{"Done: " + what + ".", "Customer updated"};
    reply.sourceIds.push_back(stored.id);
    // The action type follows from the fields sent: a change that holds a stage is a stage move,
    // anything else a follow-up. Stage and follow-up are both reported as they now stand.
    reply.action = Json{{"type", fields.contains("stage") ? "customer.stage" : "customer.followUp"},
                        {"customerId", stored.id},
                        {"company", company},
                        {"stage", customerText(customer, "stage")},
                        {"followUp", customerText(customer, "followUp")},
                        {"updatedAt", now}};
    return reply;
}

// What a pending intent does to the customer chosen for it.
Reply actOn(const AssistantAsk& ask, const Document& customer, const Json& intent)
{
    // An intent without a kind is treated as a question about the customer, which changes nothing.
    const auto kind = storedText(intent, "intent", "about");
    if (kind == "stage") {
        // Lost needs a reason, and the reply shows the wording that supplies one. This is tested
        // before the current stage, so a customer already at Lost gets the same request when no
        // reason is given.
        if (storedText(intent, "stage") == "Lost" && storedText(intent, "lostReason").empty())
            return Reply{"To move " + companyOf(customer.body) + " to Lost I need the reason: say “Move " +
                             companyOf(customer.body) + " to Lost because …”.",
                         "Not changed"};
        Json fields{{"stage", storedText(intent, "stage")}};
        // The reason is passed on only when there is one, so other moves do not touch that field.
        if (!storedText(intent, "lostReason").empty()) fields["lostReason"] = intent["lostReason"];
        const auto before = customerText(customer.body, "stage");
        // A move to the current stage stops here, which keeps an empty change out of the notes and
        // the audit log. A new reason for a customer already at Lost is not stored either.
        if (before == storedText(intent, "stage"))
            return Reply{companyOf(customer.body) + " is already at " + before + "; I changed nothing.", "Not changed"};
        return changeCustomer(ask, customer, fields,
                              "moved " + companyOf(customer.body) + " from " + before + " to " + storedText(intent, "stage"));
    }
    if (kind == "followUp") {
        const auto date = storedText(intent, "date");
        return changeCustomer(ask, customer, Json{{"followUp", date}},
                              "set the next follow-up for " + companyOf(customer.body) + " to " + dayText(date));
    }
    return about(ask, customer);
}

// Finds the customer a question names and acts on it, or asks which one is meant.
// `name` (read lower-cased) as the user typed it, where it can be found in the question.
std::string asTyped(const AssistantAsk& ask, const std::string& name)
{
    // The name is located in the lower-cased question and cut from the original: in "Tell me about
    // Sunrise Textiles?" it starts at position 14. If blanks were collapsed inside the name it may
    // not be found, and the lower-case form is used.
    const auto at = lowered(ask.question).find(name);
    return at == std::string::npos ? name : ask.question.substr(at, name.size());
}

Reply withCustomer(const AssistantAsk& ask, const std::string& typed, const Json& intent)
{
    const auto name = asTyped(ask, typed);
    // The right to see customers is checked before the search, so the answer does not reveal
    // whether the name exists.
    if (!ask.rights.viewer.crm) return Reply{kNoCustomers, "Customers"};
    // The name has its typed capitals back, so it is normalised again for the search; the typed
    // form is kept for the replies.
    const auto needle = plain(name).substr(0, kNeedle);
    if (needle.empty()) return Reply{"Which customer do you mean? Give me the business name.", "Customers"};
    const auto customers = documentsOf(ask.db, ask.user.workspaceId, "customer");
    const auto found = customersNamed(*customers, ask.rights.viewer, needle);
    if (found.empty())
        return Reply{"I could not find a customer called “" + trimmed(name) + "” among the customers you can see.",
                     "Customers"};
    // A single match is acted on at once, without asking back, and that includes a stage move or a
    // new date.
    if (found.size() == 1) return actOn(ask, *found.front(), intent);
    Reply reply{countText(std::int64_t(found.size()), "customer") + " match “" + trimmed(name) + "”. Which one do you mean?",
                "Choose a customer"};
    if (found.size() > kChoices)
        reply.text += " Here are the first " + std::to_string(kChoices) + "; add more of the name to narrow it down.";
    reply.choices = choicesOf(found);
    // The whole intent, such as the stage with its reason or the date, waits with the choices, so
    // the user need not repeat the command after picking a customer.
    reply.pending = intent;
    return reply;
}

Reply chosen(const AssistantAsk& ask)
{
    const auto customers = documentsOf(ask.db, ask.user.workspaceId, "customer");
    // The selection is checked again against what the user may see now, since the customer may
    // have gone or been hidden after the choices were offered.
    const auto customer = visibleCustomer(*customers, *ask.selection, ask.rights.viewer);
    if (!customer) return Reply{"That customer is no longer available to you.", "Customers"};
    // A selection without a pending intent just shows the customer.
    return actOn(ask, *customer, ask.pending.is_object() ? ask.pending : Json{{"intent", "about"}});
}

Reply photos(const AssistantAsk& ask)
{
    Reply reply{{}, ask.images.size() == 1 ? "Photo" : "Photos"};
    for (std::size_t i = 0; i < ask.images.size(); ++i) {
        const auto& image = ask.images[i];
        const auto& facts = image.facts;
        // Numbers are put before the file names only when there are several images.
        reply.text += std::string(i == 0 ? "" : "\n") + (ask.images.size() > 1 ? std::to_string(i + 1) + ". " : "") +
                      image.filename + ": a " + facts.format + " " + (facts.format == "PNG" ? "picture" : "photo");
        // A size with a zero in it is left out of the text.
        if (facts.width > 0 && facts.height > 0)
            reply.text += " of " + std::to_string(facts.width) + " × " + std::to_string(facts.height) + " pixels (" +
                          (facts.width > facts.height ? "landscape" : facts.width < facts.height ? "portrait" : "square") +
                          ")";
        // The size is rounded up: 1024 bytes are 1 KB and 1025 bytes are 2 KB, so a file that is
        // not empty does not show as 0 KB.
        reply.text += ", " + std::to_string((image.bytes + 1023) / 1024) + " KB";
        // At most the first two colours are named, and none when the list is empty.
        if (!facts.colours.empty()) {
            reply.text += "; mostly " + facts.colours[0];
            if (facts.colours.size() > 1) reply.text += " with " + facts.colours[1];
        }
        reply.text += ".";
    }
    reply.text += "\nThat is all I can read from the files themselves: I cannot see what the photos show or read any "
                  "text in them.";
    reply.contextNote = "Read from each file: its format, its size in pixels and, for PNG pictures, the colours most of "
                        "its pixels are near.";
    return reply;
}

Reply notUnderstood()
{
    // The two quoted questions must stay phrases that replyTo recognises: one contains "follow
    // up", the other "pipeline".
    return Reply{std::string("I did not understand that. I can answer these questions: “") + kFollowUps + "”, “" +
                     kPipeline +
                     "” and “Tell me about <company>”. I can also move a customer to another stage (“Move <company> "
                     "to Negotiation”) or set a follow-up date (“Set follow-up for <company> to tomorrow”).",
                 "Not understood"};
}

Reply replyTo(const AssistantAsk& ask)
{
    // A selection goes before the text, because it answers the question asked back in the previous
    // reply.
    if (ask.selection) return chosen(ask);
    const auto text = plain(ask.question);
    // Commands first: "move X to negotiation" also mentions what a question would.
    if (const auto rest = after(text, {"move ", "mark ", "change the stage of ", "change stage of ", "set the stage of ",
                                       "set stage of "})) {
        auto target = *rest;
        std::string reason;
        if (const auto because = target.find(" because "); because != std::string::npos) {
            // The reason as typed, not lower-cased.
            const auto original = trimmed(ask.question);
            const auto at = lowered(original).rfind(" because ");
            // The 9 is the length of " because " with its blanks. If the word is not found in the
            // original text the reason stays empty, and a move to Lost is then answered with a
            // request for it.
            reason = at == std::string::npos ? std::string() : trimmed(original.substr(at + 9));
            while (!reason.empty() && (reason.back() == '.' || reason.back() == '!')) reason.pop_back();
            // The reason is cut off before the split, so a " to " inside it cannot be taken for
            // the one before the stage.
            target = trimmed(target.substr(0, because));
        }
        // Without a separator the command is incomplete, and the text falls through to the tests
        // below. With one, an unknown stage is answered with the list of stages.
        if (const auto parts = splitAtLast(target, {" to ", " as ", " into "})) {
            const auto stage = stageNamed(parts->second);
            if (!stage) return Reply{"Which stage? Choose " + stageList() + ".", "Not changed"};
            return withCustomer(ask, parts->first, Json{{"intent", "stage"}, {"stage", *stage}, {"lostReason", reason}});
        }
    }
    if (const auto rest = after(text, {"set follow-up for ", "set follow up for ", "set followup for ",
                                       "set the follow-up for ", "set next follow-up for ", "follow up with ",
                                       "follow-up with "})) {
        // "Set follow-up for Sunrise Textiles to tomorrow" splits into the name and "tomorrow".
        // "Follow up with Sunrise Textiles" has no date to split off, so it falls through and is
        // answered with the follow-up list.
        if (const auto parts = splitAtLast(*rest, {" to ", " on ", " for "})) {
            const auto date = dateNamed(parts->second, ask.today);
            if (!date)
                return Reply{"Give the follow-up date as YYYY-MM-DD, today, tomorrow or in a number of days.",
                             "Not changed"};
            return withCustomer(ask, parts->first, Json{{"intent", "followUp"}, {"date", *date}});
        }
    }
    // Photos come after the commands, so an attached image does not block a change, and before the
    // questions, so that with images attached they are what gets described.
    if (!ask.images.empty()) return photos(ask);
    if (mentions(text, {"follow up", "follow-up", "followup", "follow-ups", "who should i call"})) return followUps(ask);
    // This has to come before the name prefixes: "show my pipeline summary" begins with "show "
    // and would otherwise be looked up as a customer called "my pipeline summary".
    if (mentions(text, {"pipeline", "stage summary", "stages summary", "how many customers"})) return pipeline(ask);
    // "show me " stands before "show ", which would otherwise leave "me" at the front of the name.
    if (const auto name = after(text, {"tell me about ", "tell me more about ", "what about ", "about ", "who is ",
                                       "details of ", "details for ", "show me ", "show "}))
        return withCustomer(ask, *name, Json{{"intent", "about"}});
    return notUnderstood();
}

} // namespace

std::string rupeeText(std::int64_t paise)
{
    auto text = shareRateText(paise, "plain");
    // Whole rupees are shown without decimals; an amount with paise keeps both digits.
    if (text.ends_with(".00")) text.erase(text.size() - 3);
    return text;
}

AssistantReply answerQuestion(const AssistantAsk& ask) { return made(replyTo(ask)); }
