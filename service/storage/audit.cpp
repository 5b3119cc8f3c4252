/*
 * Records what people do in a workspace as rows of the audit table and answers with the latest
 * entries or with a filtered page and its counts. A row gets its category from the action key when
 * it is written, and triggers on the table carry the write on to a text index and to counts per
 * day. prepareAuditLog has to run before the rest, since it adds the columns and builds the index,
 * the counts and the triggers. activityPage takes its totals from the day counts when there is no
 * search text, and otherwise from the matching rows themselves. Both ways must select the same
 * entries, so the two filter builders have to change together.
 */
#include "storage/audit.h"

#include "common/field_rules.h"
#include "storage/store.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace {

// The one table of categories: an exact key, or a prefix ending in "." or "_"; the longest match wins.
constexpr std::array<std::pair<std::string_view, std::string_view>, 23> kCategories{{
    {"lead.", "customers"},
    {"followup.", "customers"},
    {"customer.", "customers"},
    {"crm.", "customers"},
    {"call_review.", "customers"},
    {"product.", "catalogue"},
    {"catalogue.", "catalogue"},
    {"catalogue.share_", "sharing"},
    {"catalogue.whatsapp_", "sharing"},
    {"quote.", "quotes_orders"},
    {"order_form.", "quotes_orders"},
    {"sale_book.", "quotes_orders"},
    {"tally.", "tally"},
    {"whatsapp.", "whatsapp"},
    {"ai.", "ai"},
    {"assistant.", "ai"},
    {"team.", "team"},
    {"quarn.", "quarn"},
    {"workspace.", "workspace"},
    {"auth.", "workspace"},
    {"catalogue.photo_published", "tally"},
    {"catalogue.photo_publication_", "tally"},
    {"catalogue.stock_count_queued", "tally"},
}};
// Given to an action that fits no key of the table: "backup.done" fits none, so it counts as
// "workspace".
constexpr std::string_view kFallbackCategory = "workspace";
constexpr std::array<std::string_view, 10> kCategoryKeys{"customers", "catalogue", "sharing", "quotes_orders", "tally",
                                                         "whatsapp",  "ai",        "team",    "quarn",         "workspace"};

// Keys older data roots recorded, and the key each is read under now.
constexpr std::array<std::pair<std::string_view, std::string_view>, 39> kRenamed{{
    {"crm.customer_added", "lead.created"},
    {"crm.customer_updated", "lead.updated"},
    {"crm.customer_deleted", "lead.deleted"},
    {"crm.customers_bulk_edited", "lead.bulk_edited"},
    {"crm.customers_deleted", "lead.bulk_deleted"},
    {"crm.conversation_logged", "followup.logged"},
    {"crm.category_added", "customer.category_created"},
    {"catalogue.article_added", "product.created"},
    {"catalogue.archived", "catalogue.item_archived"},
    {"catalogue.restored", "catalogue.item_unarchived"},
    {"catalogue.photo_added", "catalogue.photo_saved"},
    {"catalogue.photo_removed", "catalogue.photo_deleted"},
    {"catalogue.photo_publication", "catalogue.photo_published"},
    {"catalogue.barcodes_saved", "catalogue.barcodes_updated"},
    {"catalogue.groups_classified", "catalogue.classified"},
    {"catalogue.audience_added", "catalogue.audience_created"},
    {"catalogue.tally_write_cancelled", "tally.write_cancelled"},
    {"catalogue.share_confirmed", "catalogue.whatsapp_confirmed_by_user"},
    {"catalogue.imported", "tally.catalogue_imported"},
    {"quotation.created", "quote.created"},
    {"order.created", "order_form.created"},
    {"order.updated", "order_form.updated"},
    {"order.accepted", "order_form.accepted"},
    {"order.rejected", "order_form.rejected"},
    {"order.deleted", "order_form.deleted"},
    {"order.status_changed", "order_form.status_changed"},
    {"order.tally_staged", "tally.order_form_staged"},
    {"order.settings_changed", "order_form.settings_updated"},
    {"sale_book.tally_staged", "tally.sale_book_staged"},
    {"team.member_added", "team.member_created"},
    {"team.access_changed", "team.access_updated"},
    {"quarn.switched", "quarn.rule_saved"},
    {"quarn.field_added", "quarn.field_saved"},
    {"quarn.field_removed", "quarn.field_deleted"},
    {"quarn.macro_added", "quarn.macro_saved"},
    {"quarn.macro_removed", "quarn.macro_deleted"},
    {"quarn.rule_added", "quarn.rule_saved"},
    {"quarn.rule_removed", "quarn.rule_deleted"},
    {"quarn.pack_removed", "quarn.pack_uninstalled"},
}};
// prepareAuditLog compares this with the value stored in the database and skips the rebuild when
// they are equal. A change to the renamed keys, the text index, the counts or their triggers
// reaches an existing database only if this value changes too.
constexpr auto kLogFormat = "3";

bool hasColumn(SqliteDb& db, const char* column)
{
    auto st = db.prepare("SELECT 1 FROM pragma_table_info('audit') WHERE name = ?1");
    st.bind(1, std::string_view(column));
    return st.step();
}

// "%" and "_" typed by a user are searched for as themselves.
std::string likePattern(std::string_view text)
{
    std::string pattern = "%";
    for (const char c : text) {
        // The backslash is escaped as well, because the LIKE conditions name it as their ESCAPE
        // character: 5%_a becomes %5\%\_a%.
        if (c == '%' || c == '_' || c == '\\') pattern += '\\';
        pattern += c;
    }
    return pattern + "%";
}

// A text the index can look up has a trigram, three characters.
constexpr std::size_t kTrigram = 3;

// The text as one phrase of the index's query language: every character stands for itself.
std::string phrase(std::string_view text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        // A quote inside an FTS5 string is written twice, or it would end the phrase early: a"b
        // becomes "a""b".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// The WHERE clause of a query and its values, in the order of their numbers.
struct Filter
{
    // Starts with the condition on ?1, which the builders set by hand together with the first
    // value; add then appends the rest. The value at index i belongs to parameter i + 1, so the
    // two members must grow together.
    std::string sql;
    std::vector<std::string> values;
    void add(const char* condition, std::string value)
    {
        // The value goes in first, so the new size is its parameter number: with the workspace
        // alone in the list, the first add yields ?2. Each "?#" of the condition becomes that same
        // number, which lets one search text serve four columns with a single bound value.
        values.push_back(std::move(value));
        const auto number = "?" + std::to_string(values.size());
        std::string clause = condition;
        for (std::size_t at = clause.find("?#"); at != std::string::npos; at = clause.find("?#"))
            clause.replace(at, 2, number);
        sql += " AND " + clause;
    }
    // The text must contain this filter's sql and bring no parameters of its own, as only these
    // values are bound. Limits and offsets are therefore written into the text as numbers.
    SqliteStatement prepared(SqliteDb& db, const std::string& text) const
    {
        auto st = db.prepare(text.c_str());
        for (std::size_t i = 0; i < values.size(); ++i) st.bind(int(i) + 1, values[i]);
        return st;
    }
};

// Selects rows of the audit table itself. Without withAction the chosen action is left out, so
// that a caller can also count the other actions that fit the remaining filters.
Filter filterOf(std::string_view workspaceId, const ActivityQuery& query, bool withAction)
{
    Filter filter;
    filter.sql = "WHERE workspace_id = ?1";
    filter.values.emplace_back(workspaceId);
    if (!query.employee.empty()) filter.add("user_id = ?#", query.employee);
    if (withAction && !query.action.empty()) filter.add("action = ?#", query.action);
    if (!query.category.empty() && query.category != "all") filter.add("category = ?#", query.category);
    // A bare day is a prefix of its stamps and sorts before them, so the first day is included
    // from its first moment.
    if (!query.from.empty()) filter.add("created_at >= ?#", query.from);
    // Stamps are "yyyy-mm-ddThh:mm…Z": every stamp of the last day sorts before the day followed by "U".
    if (!query.to.empty()) filter.add("created_at < ?#", query.to + "U");
    // The trigram index holds nothing shorter than three characters, so a MATCH for "ab" would
    // find no row; such a text goes through LIKE instead. Both conditions cover the same four
    // columns, and a column added to one belongs in the other.
    if (codePoints(query.text) >= kTrigram)
        filter.add("seq IN (SELECT rowid FROM audit_text WHERE audit_text MATCH ?#)", phrase(query.text));
    else if (!query.text.empty())
        filter.add("(actor LIKE ?# ESCAPE '\\' OR detail LIKE ?# ESCAPE '\\' OR action LIKE ?# ESCAPE '\\' "
                   "OR phone_label LIKE ?# ESCAPE '\\')",
                   likePattern(query.text));
    return filter;
}

// The filters the counts of a day can answer: all but the text. Stamps begin with their day, so a
// day from the first to the last is the stamps' range.
Filter dayCountFilter(std::string_view workspaceId, const ActivityQuery& query)
{
    // The chosen action is not applied here either: ActivityCounts::add compares it later, because
    // the list of actions needs the counts of the others too.
    Filter filter;
    filter.sql = "WHERE workspace_id = ?1";
    filter.values.emplace_back(workspaceId);
    if (!query.employee.empty()) filter.add("user_id = ?#", query.employee);
    if (!query.category.empty() && query.category != "all") filter.add("category = ?#", query.category);
    if (!query.from.empty()) filter.add("day >= ?#", query.from);
    // A day has no time part, so "<=" takes in the whole last day, just as the comparison with the
    // day followed by "U" does for stamps in filterOf.
    if (!query.to.empty()) filter.add("day <= ?#", query.to);
    return filter;
}

// The entries of a result per action (for the action choices) and, of the chosen action, per employee.
struct ActivityCounts
{
    std::map<std::string, std::int64_t> perAction;
    std::map<std::string, std::int64_t> perEmployee;
    std::int64_t total = 0;
    // Whether the rows counted are of the chosen action.
    bool add(const std::string& employee, const std::string& action, std::int64_t count, const std::string& chosen)
    {
        // Counted before the action is compared, so the choices keep the actions that were not
        // chosen. With "lead.created" chosen, 3 entries of it and 2 of "lead.updated" by one
        // employee give both actions in perAction, but a total of 3 and 3 for the employee.
        perAction[action] += count;
        if (!chosen.empty() && action != chosen) return false;
        total += count;
        perEmployee[employee] += count;
        return true;
    }
};

// itemOf reads these by position, from 0 for seq to 8 for phone_label. A new column goes at the
// end, or the positions there must move with it.
constexpr auto kItemColumns = "seq, created_at, user_id, actor, action, category, detail, item_count, phone_label";

// The name last recorded for an actor, for one who is no longer in the team.
std::string recordedName(SqliteDb& db, std::string_view workspaceId, const std::string& id)
{
    // The seq decides between entries with the same stamp. Without an entry for this id the name
    // is empty.
    auto st = db.prepare("SELECT actor FROM audit WHERE workspace_id = ?1 AND user_id = ?2 "
                         "ORDER BY created_at DESC, seq DESC LIMIT 1");
    st.bind(1, workspaceId).bind(2, id);
    return st.step() ? st.text(0) : std::string();
}

} // namespace

// Tries each key and keeps the longest that fits, so the order of the table does not matter.
// "catalogue.share_opened" fits "catalogue." with 10 characters and "catalogue.share_" with 16,
// and becomes "sharing". A key without "." or "_" at its end has to equal the action:
// "catalogue.photo_published" is "tally", while "catalogue.photo_saved" stays "catalogue". The
// result points into constant text and stays valid.
std::string_view auditCategory(std::string_view action)
{
    std::string_view best = kFallbackCategory;
    std::size_t bestLength = 0;
    for (const auto& [key, category] : kCategories) {
        const bool prefix = key.ends_with('.') || key.ends_with('_');
        const bool fits = prefix ? action.starts_with(key) : action == key;
        if (fits && key.size() > bestLength) {
            best = category;
            bestLength = key.size();
        }
    }
    return best;
}

// Checks against a list kept apart from the table of keys, so a new category has to be entered in
// both. The empty text and "all", which the filters read as no choice, are not categories here.
bool isAuditCategory(std::string_view category)
{
    return std::find(kCategoryKeys.begin(), kCategoryKeys.end(), category) != kCategoryKeys.end();
}

void prepareAuditLog(SqliteDb& db)
{
    // The columns come before the indexes, one of which names category. SQLite demands a default
    // for a NOT NULL column added to a table with rows; here the empty default also marks the rows
    // that still need a category below. item_count may be NULL, which means that no count was
    // given.
    if (!hasColumn(db, "category")) db.exec("ALTER TABLE audit ADD COLUMN category TEXT NOT NULL DEFAULT ''");
    if (!hasColumn(db, "item_count")) db.exec("ALTER TABLE audit ADD COLUMN item_count INTEGER");
    if (!hasColumn(db, "phone_label")) db.exec("ALTER TABLE audit ADD COLUMN phone_label TEXT NOT NULL DEFAULT ''");
    // Newest first within a workspace, and within each filter the owner uses most.
    db.exec("CREATE INDEX IF NOT EXISTS audit_when ON audit(workspace_id, created_at);"
            "CREATE INDEX IF NOT EXISTS audit_category ON audit(workspace_id, category, created_at);"
            "CREATE INDEX IF NOT EXISTS audit_employee ON audit(workspace_id, user_id, created_at);"
            "CREATE INDEX IF NOT EXISTS audit_action ON audit(workspace_id, action, created_at);"
            // The counts of a day replaced it: one index fewer to keep on every write.
            "DROP INDEX IF EXISTS audit_totals;");
    // The steps above run on each call and change nothing once they are done. What follows
    // rewrites old rows and rebuilds the index and the counts, so it runs once per format value.
    if (metaValue(db, "audit_log") == kLogFormat) return;
    // The dropped tables, the renames, the rebuilt tables and the new format value are committed
    // together. A run that is cut short leaves the old value in place, and the next call starts
    // the whole rebuild again.
    SqliteTransaction transaction(db);
    // The text index and the counts follow the log by triggers; made after the renames below, then filled whole.
    db.exec("DROP TRIGGER IF EXISTS audit_text_added; DROP TRIGGER IF EXISTS audit_text_removed;"
            "DROP TRIGGER IF EXISTS audit_text_changed; DROP TABLE IF EXISTS audit_text;"
            "DROP TRIGGER IF EXISTS audit_counts_added; DROP TRIGGER IF EXISTS audit_counts_removed;"
            "DROP TRIGGER IF EXISTS audit_counts_changed; DROP TABLE IF EXISTS audit_counts;");
    // Renaming comes before the categories, which are derived from the new key:
    // "catalogue.tally_write_cancelled" would fall under "catalogue", but as
    // "tally.write_cancelled" it falls under "tally". The triggers are already gone, so these
    // updates do not maintain an index that is about to be rebuilt. No new key is also an old one,
    // so the order of the pairs is free.
    for (const auto& [before, after] : kRenamed) {
        auto st = db.prepare("UPDATE audit SET action = ?2 WHERE action = ?1");
        st.bind(1, before).bind(2, after).run();
    }
    // The keys are collected and the reading statement is closed before the updates change the
    // very rows it selects. Each distinct key then needs one category lookup and one update, and
    // rows that already have a category keep it.
    std::vector<std::string> actions;
    {
        auto st = db.prepare("SELECT DISTINCT action FROM audit WHERE category = ''");
        while (st.step()) actions.push_back(st.text(0));
    }
    for (const auto& action : actions) {
        auto st = db.prepare("UPDATE audit SET category = ?2 WHERE action = ?1 AND category = ''");
        st.bind(1, action).bind(2, auditCategory(action)).run();
    }
    // Trigrams find any part of a word, as the search box promises, without reading every entry.
    db.exec("CREATE VIRTUAL TABLE audit_text USING fts5(actor, detail, action, phone_label, content='audit', "
            "content_rowid='seq', tokenize='trigram');"
            "CREATE TRIGGER audit_text_added AFTER INSERT ON audit BEGIN "
            "INSERT INTO audit_text(rowid, actor, detail, action, phone_label) "
            "VALUES (new.seq, new.actor, new.detail, new.action, new.phone_label); END;"
            "CREATE TRIGGER audit_text_removed AFTER DELETE ON audit BEGIN "
            "INSERT INTO audit_text(audit_text, rowid, actor, detail, action, phone_label) "
            "VALUES ('delete', old.seq, old.actor, old.detail, old.action, old.phone_label); END;"
            "CREATE TRIGGER audit_text_changed AFTER UPDATE ON audit BEGIN "
            "INSERT INTO audit_text(audit_text, rowid, actor, detail, action, phone_label) "
            "VALUES ('delete', old.seq, old.actor, old.detail, old.action, old.phone_label); "
            "INSERT INTO audit_text(rowid, actor, detail, action, phone_label) "
            "VALUES (new.seq, new.actor, new.detail, new.action, new.phone_label); END;"
            "INSERT INTO audit_text(audit_text) VALUES ('rebuild');");
    // The entries of each day per employee, action and category: the totals of a result without a
    // search text add up a few thousand of these instead of counting every entry.
    const std::string addOne = "INSERT INTO audit_counts VALUES (new.workspace_id, substr(new.created_at, 1, 10), "
                               "new.user_id, new.action, new.category, 1) "
                               "ON CONFLICT DO UPDATE SET entries = entries + 1;";
    // Names all five parts of the primary key of audit_counts, so it hits exactly the one row that
    // counted the old entry. The day is the first ten characters of the stamp, cut the same way
    // wherever a count is added or filled in.
    const std::string oldKey = " WHERE workspace_id = old.workspace_id AND day = substr(old.created_at, 1, 10) AND "
                               "user_id = old.user_id AND action = old.action AND category = old.category";
    // A row that falls to zero is deleted, so the counts hold no employee or action without
    // entries. When an entry changes, this runs on the old values before addOne runs on the new
    // ones: moving the only entry of action A to B removes A's row and gives B one more.
    const std::string takeOne = "UPDATE audit_counts SET entries = entries - 1" + oldKey +
                                "; DELETE FROM audit_counts" + oldKey + " AND entries <= 0;";
    // The upsert in addOne depends on this primary key to find an existing row. Workspace and day
    // lead the key, so a range of days lies together. The update trigger lists just the columns of
    // the key, as a change to the detail moves no count. The closing INSERT counts the rows
    // already there, after their renames and categories are settled.
    db.exec(("CREATE TABLE audit_counts(workspace_id TEXT NOT NULL, day TEXT NOT NULL, user_id TEXT NOT NULL, "
             "action TEXT NOT NULL, category TEXT NOT NULL, entries INTEGER NOT NULL, "
             "PRIMARY KEY (workspace_id, day, user_id, action, category)) WITHOUT ROWID;"
             "CREATE TRIGGER audit_counts_added AFTER INSERT ON audit BEGIN " + addOne + " END;"
             "CREATE TRIGGER audit_counts_removed AFTER DELETE ON audit BEGIN " + takeOne + " END;"
             "CREATE TRIGGER audit_counts_changed AFTER UPDATE OF workspace_id, user_id, action, category, created_at "
             "ON audit BEGIN " + takeOne + addOne + " END;"
             "INSERT INTO audit_counts SELECT workspace_id, substr(created_at, 1, 10), user_id, action, category, "
             "count(*) FROM audit GROUP BY 1, 2, 3, 4, 5;")
                .c_str());
    setMetaValue(db, "audit_log", kLogFormat);
    transaction.commit();
}

// Passes on an empty extra, which stores a NULL item count and an empty phone label.
void recordAudit(SqliteDb& db, std::string_view workspaceId, const UserRow* actor, std::string_view action,
                 std::string_view detail, std::string_view at)
{
    recordAudit(db, workspaceId, actor, action, detail, at, AuditExtra{});
}

// Writes the one row; the insert triggers update the text index and the day counts as part of the
// same statement. The actor's name is stored beside the id, so it can still be shown after the
// person has left the team. A null actor leaves both empty.
void recordAudit(SqliteDb& db, std::string_view workspaceId, const UserRow* actor, std::string_view action,
                 std::string_view detail, std::string_view at, const AuditExtra& extra)
{
    auto st = db.prepare(
        "INSERT INTO audit(workspace_id, user_id, actor, action, category, detail, item_count, phone_label, created_at) "
        "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    // Empty texts, not NULLs: a view without data would bind as NULL.
    const std::string none;
    st.bind(1, workspaceId).bind(2, actor ? actor->id : none).bind(3, actor ? actor->name : none);
    // The detail defaults to a view without data, and the copy into a string turns that into an
    // empty text.
    st.bind(4, action).bind(5, auditCategory(action)).bind(6, std::string(detail));
    // A count of 0 is stored as 0 and shown; only a missing count becomes NULL, which activityPage
    // leaves out of the item.
    if (extra.itemCount) st.bind(7, *extra.itemCount);
    else st.bindNull(7);
    st.bind(8, extra.phoneLabel).bind(9, at.empty() ? nowStamp() : std::string(at)).run();
}

// Shows the actor's name as it was recorded, whereas activityPage prefers the member's present
// name. To SQLite a negative limit means no limit.
Json auditEntries(SqliteDb& db, std::string_view workspaceId, int limit)
{
    auto st = db.prepare("SELECT seq, action, category, detail, actor, user_id, created_at FROM audit "
                         "WHERE workspace_id = ?1 ORDER BY created_at DESC, seq DESC LIMIT ?2");
    st.bind(1, workspaceId).bind(2, limit);
    Json entries = Json::array();
    while (st.step())
        entries.push_back(Json{{"id", "aud-" + std::to_string(st.integer(0))},
                               {"action", st.text(1)},
                               {"category", st.text(2)},
                               {"detail", st.text(3)},
                               {"actor", st.text(4)},
                               {"actor_id", st.text(5)},
                               {"created_at", st.text(6)}});
    return entries;
}

// The list of employees holds the whole team whatever the filters say, while the totals cover just
// those with matching entries. The search text decides which of two ways finds the counts and the
// page; both fill the same variables, and the code after them is shared.
Json activityPage(SqliteDb& db, std::string_view workspaceId, const ActivityQuery& query)
{
    std::map<std::string, std::string, std::less<>> names;
    Json employees = Json::array();
    for (const auto& member : listUsers(db, workspaceId)) {
        names[member.id] = member.name;
        employees.push_back(Json{{"id", member.id}, {"name", member.name}});
    }
    // A present member appears under today's name, even on entries recorded under an earlier one;
    // for others the recorded name stands.
    const auto nameOf = [&names](const std::string& id, std::string recorded) {
        const auto found = names.find(id);
        return found != names.end() ? found->second : std::move(recorded);
    };

    // Expects a row selected with kItemColumns. An empty name or label and a NULL count leave
    // their keys out of the item altogether.
    const auto itemOf = [&nameOf](const SqliteStatement& row) {
        Json item{{"id", "aud-" + std::to_string(row.integer(0))},
                  {"created_at", row.text(1)},
                  {"employee", nameOf(row.text(2), row.text(3))},
                  {"action", row.text(4)},
                  {"category", row.text(5)}};
        if (auto name = row.text(6); !name.empty()) item["record_name"] = std::move(name);
        if (!row.isNull(7)) item["item_count"] = row.integer(7);
        if (auto label = row.text(8); !label.empty()) item["phone_label"] = std::move(label);
        return item;
    };
    // Pages count from 0 and must not be negative, as the value becomes unsigned: page 2 starts
    // after 200 entries.
    const auto offset = std::size_t(query.page) * kActivityPageSize;
    ActivityCounts counts;
    Json items = Json::array();
    if (query.text.empty()) {
        // The counts without the action filter give the action choices and, for the rows of the
        // chosen action, the totals per employee.
        const auto broad = dayCountFilter(workspaceId, query);
        // The sum folds the days and categories together, leaving one row per employee and action
        // for ActivityCounts::add.
        auto counted = broad.prepared(
            db, "SELECT user_id, action, sum(entries) FROM audit_counts " + broad.sql + " GROUP BY user_id, action");
        while (counted.step()) counts.add(counted.text(0), counted.text(1), counted.integer(2), query.action);
        // A deep page skips index entries only: the table's rows are read for the page alone.
        const auto narrow = filterOf(workspaceId, query, true);
        auto page = narrow.prepared(db, std::string("SELECT ") + kItemColumns + " FROM audit " + narrow.sql +
                                            " ORDER BY created_at DESC, seq DESC LIMIT " +
                                            std::to_string(kActivityPageSize) + " OFFSET " + std::to_string(offset));
        while (page.step()) items.push_back(itemOf(page));
    } else {
        // One pass over the rows that hold the text counts them and ranks the page; the text
        // index's matches are read once, each row found by its number.
        const auto broad = filterOf(workspaceId, query, false);
        // The same test as in filterOf, and it has to stay so. NOT INDEXED keeps SQLite from
        // walking the audit table's own indexes, so it starts from the text matches and fetches
        // rows by number. A short text has no such matches, and there the planner may choose an
        // index.
        const bool indexed = codePoints(query.text) >= kTrigram;
        auto found = broad.prepared(db, std::string("SELECT seq, created_at, user_id, action FROM audit ") +
                                            (indexed ? "NOT INDEXED " : "") + broad.sql);
        // Holds the stamp first and the seq second, so comparing pairs gives the order that the
        // SQL gets from "created_at DESC, seq DESC".
        std::vector<std::pair<std::string, std::int64_t>> newest;
        while (found.step())
            if (counts.add(found.text(2), found.text(3), 1, query.action))
                newest.emplace_back(found.text(1), found.integer(0));
        // A page past the end gets no items, but the counts still stand. With 250 matches, page 2
        // runs from 200 to 250. The partial sort puts the newest 250 in order, since the page can
        // be cut out only when all entries before it are in place.
        if (offset < newest.size()) {
            const auto end = std::min(newest.size(), offset + kActivityPageSize);
            std::partial_sort(newest.begin(), newest.begin() + std::ptrdiff_t(end), newest.end(), std::greater<>());
            // At least one number and at most a page of them, all integers from the table, so they
            // can be joined into the text. An IN list gives no order, which is why the query sorts
            // again.
            std::string numbers;
            for (std::size_t i = offset; i < end; ++i)
                numbers += (numbers.empty() ? "" : ",") + std::to_string(newest[i].second);
            auto page = db.prepare((std::string("SELECT ") + kItemColumns + " FROM audit WHERE seq IN (" + numbers +
                                    ") ORDER BY created_at DESC, seq DESC")
                                       .c_str());
            while (page.step()) items.push_back(itemOf(page));
        }
    }
    // Busiest first; ties in the order of the ids, so pages agree.
    std::vector<std::pair<std::string, std::int64_t>> employeesByCount(counts.perEmployee.begin(),
                                                                       counts.perEmployee.end());
    std::stable_sort(employeesByCount.begin(), employeesByCount.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    Json totals = Json::array();
    for (const auto& entry : employeesByCount)
    {
        // Asks the log once for each person who is no longer a member.
        const auto known = names.find(entry.first);
        auto name = known != names.end() ? known->second : recordedName(db, workspaceId, entry.first);
        totals.push_back(Json{{"id", entry.first}, {"name", std::move(name)}, {"count", entry.second}});
    }
    // Built from perAction, so the choices stay complete when one action is chosen. The counts
    // only set the order and are not returned.
    std::vector<std::pair<std::string, std::int64_t>> actions(counts.perAction.begin(), counts.perAction.end());
    std::stable_sort(actions.begin(), actions.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    Json actionTypes = Json::array();
    for (const auto& entry : actions) actionTypes.push_back(entry.first);
    // Counts the matches of the chosen action over all pages, not the items of this one.
    const auto total = counts.total;

    return Json{{"items", std::move(items)},
                {"employeeTotals", std::move(totals)},
                {"employees", std::move(employees)},
                {"actionTypes", std::move(actionTypes)},
                {"total", total}};
}
