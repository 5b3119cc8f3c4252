/*
 * Writes a year of invented audit entries by walking day by day from the oldest date to yesterday.
 * On each working day every account present at that time gets a drawn number of entries, and each
 * entry's kind is drawn by weight from the table for that account. All draws come from one
 * generator with a constant seed, so adding, removing or reordering a draw changes every entry
 * after it. A mark in the database's metadata keeps a second call from writing the year again.
 */
#include "demo/demo_activity.h"

#include "access/accounts.h"
#include "demo/seed_random.h"
#include "storage/audit.h"
#include "storage/store.h"

#include <cstdio>
#include <functional>
#include <optional>

namespace {

constexpr int kDays = 365;
// Metadata key of the mark. With another key, a database that is already seeded would be seeded
// once more.
constexpr auto kSeededMark = "demoActivity";
// The former salesman left nine days ago.
constexpr int kFormerLeftDaysAgo = 9;

// One kind of log entry in a worker's table. Its weight counts only against the other rows of the
// same table.
struct Work
{
    const char* action;
    // Share of the draws: in kTrainee the weights add up to 61, so a follow-up with 20 comes up
    // about once in three entries.
    int weight;
    enum class Names { customer, article, quotation, order, voucher, pack, none } names;
    // A value above 0 must be at least 2, because the count is drawn from 2 up to it.
    int items = 0; // at most so many items counted, 0 for none
};

using Names = Work::Names;

// Used for both the present and the former salesman, so a change here alters the history of both.
const std::vector<Work> kSales{
    {"lead.created", 14, Names::customer},        {"lead.updated", 16, Names::customer},
    {"followup.logged", 24, Names::customer},     {"quote.created", 8, Names::quotation},
    {"order_form.created", 10, Names::order},     {"order_form.updated", 5, Names::order},
    {"catalogue.share_approved", 7, Names::customer, 24}, {"catalogue.share_prepared", 5, Names::customer},
    {"whatsapp.catalogue_sent", 4, Names::customer, 18},  {"call_review.saved", 3, Names::customer},
    {"lead.bulk_edited", 1, Names::none, 40},      {"lead.duplicate_blocked", 1, Names::customer},
};
const std::vector<Work> kTrainee{
    {"lead.created", 18, Names::customer},     {"lead.updated", 10, Names::customer},
    {"followup.logged", 20, Names::customer},  {"crm.contacts_imported", 2, Names::none, 120},
    {"catalogue.share_prepared", 6, Names::customer}, {"lead.duplicate_blocked", 2, Names::customer},
    {"quote.created", 3, Names::quotation},
};
const std::vector<Work> kDispatch{
    {"sale_book.created", 16, Names::voucher},          {"sale_book.updated", 4, Names::voucher},
    {"tally.sale_book_staged", 8, Names::voucher},      {"product.updated", 6, Names::article},
    {"catalogue.item_edited", 6, Names::article},       {"catalogue.photo_saved", 8, Names::article},
    {"catalogue.barcodes_updated", 5, Names::article},  {"catalogue.stock_count_queued", 4, Names::article},
    {"order_form.status_changed", 8, Names::order},
};
const std::vector<Work> kOwner{
    {"order_form.accepted", 14, Names::order},         {"order_form.rejected", 2, Names::order},
    {"quote.created", 5, Names::quotation},            {"product.created", 6, Names::article},
    {"catalogue.bulk_edited", 2, Names::none, 60},     {"catalogue.item_archived", 2, Names::none, 12},
    {"catalogue.classified", 2, Names::article},       {"tally.order_form_staged", 6, Names::order},
    {"lead.updated", 4, Names::customer},              {"quarn.field_saved", 1, Names::pack},
    {"quarn.rule_saved", 1, Names::pack},              {"quarn.pack_toggled", 1, Names::pack},
    {"team.access_updated", 1, Names::none},           {"order_form.settings_updated", 1, Names::none},
};

const std::vector<std::string> kPhoneLabels{"Mobile", "Work", "WhatsApp", "Home"};
const std::vector<std::string> kPacks{"Transport and LR number", "GST check before booking", "Agent commission",
                                      "Bale marking", "Festive rate list"};

// Needs a table with at least one row and positive weights. The result refers into that table, so
// the table must outlive it.
const Work& pickWork(SeedRandom& random, const std::vector<Work>& works)
{
    int sum = 0;
    for (const auto& work : works) sum += work.weight;
    // Each weight is taken off the roll until it reaches 0 or less. In kTrainee a roll of 30 goes
    // to 12, then 2, then -18, which picks the third row.
    int roll = random.between(1, sum);
    for (const auto& work : works)
        if ((roll -= work.weight) <= 0) return work;
    return works.back();
}

// Gives empty text when the key is missing or holds something other than text, so an odd record
// leaves an entry without a name instead of throwing.
std::string textAt(const Json& record, const char* key)
{
    const auto found = record.find(key);
    return found != record.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The shop is shut on Sundays.
bool isSunday(const std::string& date)
{
    int year = 0, month = 0, day = 0;
    // Text that does not parse as a date counts as a working day.
    if (std::sscanf(date.c_str(), "%d-%d-%d", &year, &month, &day) != 3) return false;
    // The Julian day number: 0 was a Monday.
    const int a = (14 - month) / 12, y = year + 4800 - a, m = month + 12 * a - 3;
    // January and February count as months 10 and 11 of the year before, which puts the leap day
    // at the year's end. For 2000-01-02 this gives 2451546, and the remainder by 7 is 6, a Sunday.
    const long julian = day + (153 * m + 2) / 5 + 365L * y + y / 4 - y / 100 + y / 400 - 32045;
    return julian % 7 == 6;
}

} // namespace

void seedDemoActivity(SqliteDb& db, const std::string& workspaceId, const std::string& today, const DemoTeam& team,
                      const std::vector<Json>& customers, const std::vector<Json>& articles)
{
    // Returns before anything is looked up, drawn or written.
    if (metaValue(db, kSeededMark) == "1") return;
    setMetaValue(db, kSeededMark, "1");
    // An id without an account gives an empty optional, and the day loop passes over that worker.
    const auto member = [&db](const char* id) { return findUser(db, id); };
    const auto owner = member(team.owner), sales = member(team.sales), trainee = member(team.trainee),
               dispatch = member(team.dispatch), former = member(team.former);
    SeedRandom random(0xac71u);
    // The empty check comes before the pick because an empty list has nothing to draw from. The
    // entry is still written, with an empty name.
    const auto name = [&](Names names) -> std::string {
        switch (names) {
        case Names::customer:
            return customers.empty() ? std::string() : textAt(random.pick(customers), "company");
        case Names::article:
            return articles.empty() ? std::string() : textAt(random.pick(articles), "name");
        // The document numbers are drawn from a range and not looked up, so an entry need not
        // match a stored document.
        case Names::quotation: return "QT-" + std::to_string(random.between(1001, 1899));
        case Names::order: return "SO-" + std::to_string(random.between(2001, 4899));
        case Names::voucher: return "SB-" + std::to_string(random.between(501, 1499));
        case Names::pack: return random.pick(kPacks);
        case Names::none: return {};
        }
        return {};
    };
    // Writes one entry. Times are drawn for each entry separately, so the entries of one day are
    // not in order of time. Minute 245 becomes T04:05, which is 9:35 in Surat.
    const auto record = [&](const UserRow& who, const Work& work, const std::string& date) {
        // Shop hours in Surat, 9:30 to 19:30 IST, as UTC.
        const int minute = random.between(4 * 60, 14 * 60);
        char at[32];
        std::snprintf(at, sizeof at, "T%02d:%02d:%02d.000Z", minute / 60, minute % 60, random.between(0, 59));
        AuditExtra extra;
        if (work.items > 0) extra.itemCount = random.between(2, work.items);
        // The string_view makes this compare the characters; two plain char pointers would compare
        // addresses.
        if (std::string_view(work.action) == "followup.logged" || std::string_view(work.action) == "call_review.saved")
            if (random.chance(60)) extra.phoneLabel = random.pick(kPhoneLabels);
        recordAudit(db, workspaceId, &who, work.action, name(work.names), date + at, extra);
    };
    struct Worker
    {
        // Points at one of the optionals above, which must stay alive as long as the table of
        // workers.
        const std::optional<UserRow>* who;
        const std::vector<Work>* works;
        int low, high;    // entries a working day
        // Both limits count backwards, so the last day is the smaller number. The former salesman
        // runs from 365 down to 9.
        int lastDaysAgo;  // the last day worked, in days before today
        int firstDaysAgo; // the first day worked
    };
    const std::vector<Worker> workers{
        {&owner, &kOwner, 1, 5, 1, kDays},          {&sales, &kSales, 3, 9, 1, kDays},
        {&trainee, &kTrainee, 2, 6, 1, 21},         {&dispatch, &kDispatch, 2, 7, 1, 196},
        {&former, &kSales, 2, 7, kFormerLeftDaysAgo, kDays},
    };
    // Counts down so that the oldest entries are written first, and stops at 1 so that today stays
    // empty.
    for (int daysAgo = kDays; daysAgo >= 1; --daysAgo) {
        const auto date = addDays(today, -daysAgo);
        if (isSunday(date)) continue;
        for (const auto& worker : workers) {
            // The account is tested first because it is dereferenced below. The trainee is skipped
            // at 22 days ago and starts at 21.
            if (!*worker.who || daysAgo > worker.firstDaysAgo || daysAgo < worker.lastDaysAgo) continue;
            const int count = random.between(worker.low, worker.high);
            for (int i = 0; i < count; ++i) record(**worker.who, pickWork(random, *worker.works), date);
        }
    }
}
