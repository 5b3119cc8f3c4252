/*
 * Keeps the filters and page number of the activity log, asks the server for the matching page and
 * turns the answer into choices, totals and rows. `start` restores the stored filters and then
 * loads. A filter setter goes back to page 0 and loads, with typed search text waiting for a pause
 * first; each load stores the filters and emits `changed` at its beginning and again at its end if
 * no newer one has replaced it. The getters work from the last good answer, which stays in place
 * when a load fails. After `close` the setters do nothing and late answers are dropped.
 */
#include "crm_tools/employee_activity/employee_activity_state.h"

#include "api/api_exception.h"
#include "api/filter_store.h"
#include "api/record_reader.h"
#include "api/sales_api.h"
#include "api/values.h"

#include <QHash>
#include <QPointer>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace {

// Stands for no category filter: it is left out of both the request and the stored filters.
const QString kAll = QStringLiteral("all");
const QString kJoin = QStringLiteral(" · ");

// Built once, on the first call. An action missing here still gets a readable label from
// `humanActionLabel`.
const QHash<QString, QString>& actionLabels()
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("lead.created"), QStringLiteral("Added customer")},
        {QStringLiteral("lead.updated"), QStringLiteral("Updated customer")},
        {QStringLiteral("lead.deleted"), QStringLiteral("Deleted customer")},
        {QStringLiteral("lead.bulk_edited"), QStringLiteral("Bulk edited customers")},
        {QStringLiteral("lead.bulk_deleted"), QStringLiteral("Bulk deleted customers")},
        {QStringLiteral("lead.duplicate_blocked"), QStringLiteral("Blocked duplicate customer entry")},
        {QStringLiteral("followup.logged"), QStringLiteral("Logged follow-up")},
        {QStringLiteral("customer.category_created"), QStringLiteral("Created customer category")},
        {QStringLiteral("crm.contacts_imported"), QStringLiteral("Imported contacts")},
        {QStringLiteral("crm.google_connected"), QStringLiteral("Connected Google Contacts")},
        {QStringLiteral("crm.google_disconnected"), QStringLiteral("Disconnected Google Contacts")},
        {QStringLiteral("call_review.saved"), QStringLiteral("Saved customer from call review")},
        {QStringLiteral("product.created"), QStringLiteral("Added catalogue article")},
        {QStringLiteral("product.updated"), QStringLiteral("Updated catalogue article")},
        {QStringLiteral("catalogue.item_edited"), QStringLiteral("Edited article details")},
        {QStringLiteral("catalogue.barcodes_updated"), QStringLiteral("Updated item barcodes")},
        {QStringLiteral("catalogue.bulk_edited"), QStringLiteral("Bulk edited catalogue articles")},
        {QStringLiteral("catalogue.item_archived"), QStringLiteral("Moved article(s) to Archive")},
        {QStringLiteral("catalogue.item_unarchived"), QStringLiteral("Restored article(s) from Archive")},
        {QStringLiteral("catalogue.photo_saved"), QStringLiteral("Saved article photo")},
        {QStringLiteral("catalogue.photo_deleted"), QStringLiteral("Deleted article photo")},
        {QStringLiteral("catalogue.classified"), QStringLiteral("Classified stock group / article")},
        {QStringLiteral("catalogue.share_prepared"), QStringLiteral("Prepared catalogue share")},
        {QStringLiteral("catalogue.share_approved"), QStringLiteral("Approved catalogue share")},
        {QStringLiteral("catalogue.whatsapp_confirmed_by_user"), QStringLiteral("Confirmed WhatsApp catalogue share")},
        {QStringLiteral("quote.created"), QStringLiteral("Created quotation")},
        {QStringLiteral("order_form.created"), QStringLiteral("Created order form")},
        {QStringLiteral("order_form.updated"), QStringLiteral("Updated order form")},
        {QStringLiteral("team.member_created"), QStringLiteral("Added teammate")},
        {QStringLiteral("team.access_updated"), QStringLiteral("Updated staff access")},
        {QStringLiteral("team.profile_updated"), QStringLiteral("Updated staff profile")},
        {QStringLiteral("team.password_reset"), QStringLiteral("Reset staff password")},
        {QStringLiteral("quarn.pack_installed"), QStringLiteral("Installed Quarn pack")},
        {QStringLiteral("quarn.pack_rejected"), QStringLiteral("Rejected Quarn pack")},
        {QStringLiteral("quarn.pack_toggled"), QStringLiteral("Toggled Quarn pack")},
        {QStringLiteral("quarn.pack_uninstalled"), QStringLiteral("Uninstalled Quarn pack")},
        {QStringLiteral("quarn.extension_updated"), QStringLiteral("Updated Quarn extension")},
        {QStringLiteral("quarn.field_saved"), QStringLiteral("Saved Quarn custom field")},
        {QStringLiteral("quarn.field_deleted"), QStringLiteral("Deleted Quarn custom field")},
        {QStringLiteral("quarn.rule_saved"), QStringLiteral("Saved Quarn rule")},
        {QStringLiteral("quarn.rule_deleted"), QStringLiteral("Deleted Quarn rule")},
        {QStringLiteral("quarn.macro_saved"), QStringLiteral("Saved Quarn macro")},
        {QStringLiteral("quarn.macro_deleted"), QStringLiteral("Deleted Quarn macro")},
        {QStringLiteral("quarn.imported"), QStringLiteral("Imported Quarn configuration")},
    };
    return labels;
}

// A stored date counts only as a text that is not empty.
std::optional<QString> storedDate(const Json& stored, const char* key)
{
    const Json& value = valueAt(stored, key);
    // A number or null under the key counts as no date too, and the type is checked before `get`,
    // which would throw on it.
    if (!value.is_string() || value.get<std::string>().empty()) return std::nullopt;
    return QString::fromStdString(value.get<std::string>());
}

// Cuts the fraction off toward zero, 12.9 to 12 and -1.5 to -1. A value that cannot be read as a
// number gives `fallback`.
qint64 wholeOr(const Json& record, const char* key, qint64 fallback)
{
    const auto value = numberAt(record, key);
    return value ? qint64(std::trunc(*value)) : fallback;
}

// Keeps values unique. A value seen again takes the newer label but keeps its place, so the order
// is that of first appearance.
void addChoice(std::vector<ActivityChoice>& choices, const QString& value, const QString& label)
{
    const auto same = std::find_if(choices.begin(), choices.end(), [&](const ActivityChoice& c) { return c.value == value; });
    if (same != choices.end()) same->label = label;
    else choices.push_back({value, label});
}

// Gives the time in the zone of `now`, so the day header and the clock time agree with the
// reader's day: 20:00 UTC in a +05:30 zone becomes 01:30 on the next day. A stamp that does not
// parse gives nothing, and the row is then shown without a time.
std::optional<QDateTime> entryTime(const Json& item, const QDateTime& now)
{
    const QString stamp = textAt(item, "created_at").trimmed();
    QDateTime when = QDateTime::fromString(stamp, Qt::ISODateWithMs);
    if (!when.isValid()) when = QDateTime::fromString(stamp, Qt::ISODate);
    if (!when.isValid()) return std::nullopt;
    return when.toTimeZone(now.timeZone());
}

} // namespace

QString activityCategoryLabel(const QString& category)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("all"), QStringLiteral("All activity")},
        {QStringLiteral("customers"), QStringLiteral("Customers")},
        {QStringLiteral("catalogue"), QStringLiteral("Catalogue")},
        {QStringLiteral("sharing"), QStringLiteral("Sharing")},
        {QStringLiteral("quotes_orders"), QStringLiteral("Quotes & Orders")},
        {QStringLiteral("tally"), QStringLiteral("Tally Bridge")},
        {QStringLiteral("whatsapp"), QStringLiteral("WhatsApp")},
        {QStringLiteral("ai"), QStringLiteral("AI Assistant")},
        {QStringLiteral("team"), QStringLiteral("Staff Control")},
        {QStringLiteral("quarn"), QStringLiteral("Nabru Quarn")},
        {QStringLiteral("workspace"), QStringLiteral("Workspace")},
    };
    // An unknown category is shown under its own key.
    return labels.value(category, category);
}

QString categoryIcon(const QString& category)
{
    static const QHash<QString, QString> icons{
        {QStringLiteral("all"), QStringLiteral("insights")},
        {QStringLiteral("customers"), QStringLiteral("people")},
        {QStringLiteral("catalogue"), QStringLiteral("box")},
        {QStringLiteral("sharing"), QStringLiteral("share")},
        {QStringLiteral("quotes_orders"), QStringLiteral("receipt-long")},
        {QStringLiteral("tally"), QStringLiteral("refresh")},
        {QStringLiteral("whatsapp"), QStringLiteral("speech")},
        {QStringLiteral("ai"), QStringLiteral("sparkles")},
        {QStringLiteral("team"), QStringLiteral("shield")},
        {QStringLiteral("quarn"), QStringLiteral("puzzle")},
        {QStringLiteral("workspace"), QStringLiteral("sliders")},
    };
    return icons.value(category, QStringLiteral("history"));
}

// Known actions use the table. Others are built from the key: dots part the groups, underscores
// the words, and each word gets a capital first letter, so "stock_count.re_opened" becomes "Stock
// Count · Re Opened". Empty pieces are skipped, and an empty key gives an empty label.
QString humanActionLabel(const QString& action)
{
    if (const auto known = actionLabels().constFind(action); known != actionLabels().constEnd()) return *known;
    QStringList parts;
    for (const QString& part : action.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        QStringList words;
        for (const QString& piece : part.split(QLatin1Char('_'), Qt::SkipEmptyParts))
            words << piece.left(1).toUpper() + piece.mid(1);
        if (!words.isEmpty()) parts << words.join(QLatin1Char(' '));
    }
    return parts.join(kJoin);
}

EmployeeActivityState::EmployeeActivityState(SectionContext context, QObject* parent)
    : QObject(parent), m_context(std::move(context))
{
    // Each new keystroke starts the timer over, so a burst of typing ends in one request, sent
    // `kSearchPauseMs` after the last key.
    m_searchTimer.setSingleShot(true);
    m_searchTimer.setInterval(kSearchPauseMs);
    connect(&m_searchTimer, &QTimer::timeout, this, &EmployeeActivityState::firstPage);
}

EmployeeActivityState::~EmployeeActivityState()
{
    // The page may have closed it already; a second call changes nothing.
    close();
}

// The order matters: `load` stores the present filters, so loading first would overwrite the
// stored ones with the defaults before they were read.
void EmployeeActivityState::start()
{
    restoreFilters();
    load();
}

// The flag also ends a load that is still waiting: `load` checks it when the answer arrives and
// then returns without emitting.
void EmployeeActivityState::close()
{
    m_closed = true;
    m_searchTimer.stop();
}

void EmployeeActivityState::restoreFilters()
{
    // Without a live context this is a null value, which the next check turns away, so the filters
    // keep their defaults.
    const Json stored = m_context.alive() ? m_context.api().filters().get(QString::fromLatin1(kFilterKey)) : Json();
    if (!stored.is_object() || stored.empty()) return;
    m_employee = textAt(stored, "employee");
    m_action = textAt(stored, "action");
    const QString category = textAt(stored, "category");
    // A stored category no longer in the list falls back to all, as no chip could show it.
    m_category = kActivityCategories.contains(category) ? category : kAll;
    m_search = textAt(stored, "q");
    m_from = storedDate(stored, "from");
    m_to = storedDate(stored, "to");
}

void EmployeeActivityState::persistFilters()
{
    if (!m_context.alive()) return;
    // Only filters that differ from their defaults are written. With none set an empty object is
    // stored, which `restoreFilters` treats like nothing stored. The page number is not kept.
    Json values = Json::object();
    if (!m_employee.isEmpty()) values["employee"] = m_employee.toStdString();
    if (!m_action.isEmpty()) values["action"] = m_action.toStdString();
    if (m_category != kAll) values["category"] = m_category.toStdString();
    // Trimmed for storing and asking alone; `m_search` keeps the spaces as typed.
    if (const QString q = m_search.trimmed(); !q.isEmpty()) values["q"] = q.toStdString();
    if (m_from && !m_from->isEmpty()) values["from"] = m_from->toStdString();
    if (m_to && !m_to->isEmpty()) values["to"] = m_to->toStdString();
    m_context.api().filters().set(QString::fromLatin1(kFilterKey), std::move(values));
}

// With just the category "team" set, on the first page, this gives
// "/employee-activity?category=team&page=0". The page is counted from 0 and is sent even when no
// filter is set, so the query is never empty.
QString EmployeeActivityState::requestPath() const
{
    QStringList pairs;
    if (!m_employee.isEmpty()) pairs << QStringLiteral("employee=") + queryComponent(m_employee);
    if (!m_action.isEmpty()) pairs << QStringLiteral("action=") + queryComponent(m_action);
    if (m_category != kAll) pairs << QStringLiteral("category=") + queryComponent(m_category);
    if (const QString q = m_search.trimmed(); !q.isEmpty()) pairs << QStringLiteral("q=") + queryComponent(q);
    // No check for empty text is needed, as the setters and `storedDate` turn an empty date into
    // none.
    if (m_from) pairs << QStringLiteral("from=") + queryComponent(*m_from);
    if (m_to) pairs << QStringLiteral("to=") + queryComponent(*m_to);
    pairs << QStringLiteral("page=") + QString::number(m_page);
    return QStringLiteral("/employee-activity?") + pairs.join(QLatin1Char('&'));
}

QCoro::Task<void> EmployeeActivityState::load()
{
    if (!live()) co_return;
    // The object can be deleted while the call below waits, so after it `latest` tests this
    // pointer before it reads a member.
    const QPointer<EmployeeActivityState> self(this);
    // The date and search fields may start a load while another runs: only the newest one counts.
    const int generation = ++m_generation;
    m_loading = true;
    m_error.reset();
    // Sent before the wait, so the page shows progress and disables its controls while the request
    // runs.
    emit changed();
    persistFilters();
    // True while the object exists, is open and no newer load has begun. If load 4 is waiting when
    // load 5 starts, `m_generation` is 5 and the answer to 4 is ignored, even if it comes last.
    const auto latest = [&] { return self && !self->m_closed && self->m_generation == generation; };
    try {
        // The path is built before the wait, so filters changed later do not alter this request.
        Json answer = co_await m_context.api().call(requestPath());
        if (latest()) {
            // Thrown to the handler just below, so an answer of the wrong shape is shown like a
            // failed call and the previous answer is kept.
            if (!answer.is_object()) throw ApiException(QStringLiteral("The activity log answer could not be read."), 0);
            m_answer = std::move(answer);
            // Raised only for an accepted answer; the page compares it to decide whether the rows
            // must be drawn again.
            ++m_answerRevision;
        }
    } catch (const std::exception& failure) {
        if (latest()) m_error = failureText(failure);
    }
    // An overtaken load leaves `m_loading` set, since it now belongs to the newer load, which
    // clears it at its own end.
    if (!latest()) co_return;
    m_loading = false;
    emit changed();
}

QCoro::Task<void> EmployeeActivityState::clearFilters()
{
    if (!live()) co_return;
    const QPointer<EmployeeActivityState> self(this);
    // A search still waiting for its pause would otherwise send a request of its own beside the
    // load below.
    m_searchTimer.stop();
    m_employee.clear();
    m_action.clear();
    m_category = kAll;
    m_search.clear();
    m_from.reset();
    m_to.reset();
    m_page = 0;
    // Lets the page show the emptied filters before the stored ones are cleared and the new answer
    // is in.
    emit changed();
    co_await m_context.api().filters().clear(QString::fromLatin1(kFilterKey));
    // The object may have been deleted during the wait, hence the check before loading through the
    // pointer.
    if (self) co_await self->load();
}

// Uses the same tests as `requestPath`, so a search of spaces alone does not count as a filter.
bool EmployeeActivityState::hasActiveFilters() const
{
    return !m_employee.isEmpty() || !m_action.isEmpty() || m_category != kAll || !m_search.trimmed().isEmpty()
           || m_from.has_value() || m_to.has_value();
}

// Used after a change of filter, as page 7 of the old result may not exist in the new one.
void EmployeeActivityState::firstPage()
{
    m_page = 0;
    load();
}

void EmployeeActivityState::setSearchText(const QString& text)
{
    if (m_closed || text == m_search) return;
    m_search = text;
    // The page number stays until the timer fires and `firstPage` resets it; before that the shown
    // answer is still the old one.
    m_searchTimer.start();
    // No load has begun yet, but whether a filter is active may have changed, and with it the
    // button that clears them.
    emit changed();
}

void EmployeeActivityState::clearSearch()
{
    if (m_closed) return;
    // The load below already covers the change, so the waiting one is called off.
    m_searchTimer.stop();
    m_search.clear();
    firstPage();
}

void EmployeeActivityState::setCategory(const QString& category)
{
    if (m_closed) return;
    m_category = kActivityCategories.contains(category) ? category : kAll;
    firstPage();
}

// Takes an employee's id; an empty one means all employees.
void EmployeeActivityState::setEmployeeFilter(const QString& employee)
{
    if (m_closed) return;
    m_employee = employee;
    firstPage();
}

void EmployeeActivityState::setActionFilter(const QString& action)
{
    if (m_closed) return;
    m_action = action;
    firstPage();
}

void EmployeeActivityState::setFromDate(const std::optional<QString>& date)
{
    if (m_closed) return;
    // Empty text and no value both mean no limit on this side.
    m_from = date && !date->isEmpty() ? date : std::nullopt;
    firstPage();
}

void EmployeeActivityState::setToDate(const std::optional<QString>& date)
{
    if (m_closed) return;
    m_to = date && !date->isEmpty() ? date : std::nullopt;
    firstPage();
}

void EmployeeActivityState::toggleEmployee(const QString& employee)
{
    // A second tap on the same card lifts the filter: with "7" set, "7" gives an empty filter and
    // "8" switches to 8.
    setEmployeeFilter(employee == m_employee ? QString() : employee);
}

void EmployeeActivityState::previousPage()
{
    // Paging waits for the running load, unlike the filter setters: whether a further page exists
    // is judged from the last answer, so quick clicks could otherwise run past the end.
    if (m_closed || m_loading || !canGoPrevious()) return;
    --m_page;
    load();
}

void EmployeeActivityState::nextPage()
{
    if (m_closed || m_loading || !canGoNext()) return;
    ++m_page;
    load();
}

std::vector<ActivityChoice> EmployeeActivityState::employeeChoices() const
{
    // The "All" entry comes first and is present even without an answer, which the page's
    // `labelOf` relies on. "employeeTotals" is read second, so its name wins where both lists hold
    // the same id.
    std::vector<ActivityChoice> choices{{QString(), QStringLiteral("All employees")}};
    for (const char* key : {"employees", "employeeTotals"})
        for (const Json& employee : records(m_answer, key)) {
            const QString id = idOf(employee);
            if (!id.isEmpty()) addChoice(choices, id, textAt(employee, "name"));
        }
    // An employee the answer does not mention has no known name, so the id itself serves as the
    // label and the active filter stays visible.
    if (!m_employee.isEmpty() && std::none_of(choices.begin(), choices.end(), [&](const ActivityChoice& c) {
            return c.value == m_employee;
        }))
        choices.push_back({m_employee, m_employee});
    return choices;
}

std::vector<ActivityChoice> EmployeeActivityState::actionChoices() const
{
    std::vector<ActivityChoice> choices{{QString(), QStringLiteral("All actions")}};
    const Json& types = valueAt(m_answer, "actionTypes");
    if (types.is_array())
        for (const Json& type : types) {
            // Keys listed twice end up as one choice through `addChoice`; empty ones are skipped,
            // as the empty value already means all actions.
            const QString key = QString::fromStdString(jsonText(type));
            if (!key.isEmpty()) addChoice(choices, key, humanActionLabel(key));
        }
    // A stored key the answer does not list still filters: the choice says so.
    if (!m_action.isEmpty() && std::none_of(choices.begin(), choices.end(), [&](const ActivityChoice& c) {
            return c.value == m_action;
        }))
        choices.push_back({m_action, humanActionLabel(m_action)});
    return choices;
}

std::vector<Json> EmployeeActivityState::items() const
{
    return records(m_answer, "items");
}

std::vector<Json> EmployeeActivityState::employeeTotals() const
{
    return records(m_answer, "employeeTotals");
}

qint64 EmployeeActivityState::total() const
{
    // A missing or negative total counts as 0.
    return std::max<qint64>(0, wholeOr(m_answer, "total", 0));
}

qint64 EmployeeActivityState::pageCount() const
{
    // Rounds up: with a page size of 50, 101 entries give (101 + 49) / 50 = 3. No entries still
    // give 1, so the text reads "Page 1 of 1".
    return std::clamp<qint64>((total() + kPageSize - 1) / kPageSize, 1, kPageCountLimit);
}

bool EmployeeActivityState::canGoNext() const
{
    // Tests whether entries remain after this page: with a page size of 50 and 101 entries, page
    // index 1 has a next one (100 < 101) and index 2 has none (150 < 101 fails).
    return (m_page + 1) * kPageSize < total();
}

QString EmployeeActivityState::pageText() const
{
    // The index starts at 0 and the shown number at 1.
    return QStringLiteral("Page ") + QString::number(m_page + 1) + QStringLiteral(" of ") + QString::number(pageCount());
}

QString EmployeeActivityState::footerText() const
{
    // Counts what the answer gives as the total, not the rows on this page.
    return QString::number(total())
           + QStringLiteral(" recorded actions · Manual WhatsApp preparation does not confirm delivery.");
}

std::vector<ActivityRow> EmployeeActivityState::rows(const QDateTime& now) const
{
    std::vector<ActivityRow> rows;
    QString previousKey;
    for (const Json& item : items()) {
        ActivityRow row;
        row.item = item;
        const auto when = entryTime(item, now);
        const QString key = when ? formatDateKey(*when, now) : QString();
        // The header goes on the first entry of a run with the same day, so the days are grouped
        // only as far as the answer's order groups them. An entry without a readable time gets
        // none.
        if (!key.isEmpty() && key != previousKey) row.dayHeader = key;
        previousKey = key;
        row.icon = categoryIcon(textAt(item, "category"));
        row.title = textAt(item, "employee") + kJoin + humanActionLabel(textAt(item, "action"));
        // Facts that are missing are left out before joining, so no separator dangles: a record
        // name and a time alone give "Order 12 · 4:05 PM".
        QStringList facts;
        if (const QString record = trimmedTextAt(item, "record_name"); !record.isEmpty()) facts << record;
        if (const auto count = numberAt(item, "item_count")) facts << counted(qint64(std::trunc(*count)), QStringLiteral("item"));
        if (fieldAt(item, "phone_label")) facts << textAt(item, "phone_label") + QStringLiteral(" number");
        if (when) facts << formatTime(*when);
        row.subtitle = facts.join(kJoin);
        rows.push_back(std::move(row));
    }
    return rows;
}

QString EmployeeActivityState::formatDateKey(const QDateTime& when, const QDateTime& now)
{
    // Counts calendar days in the zone of `now`, not spans of 24 hours: an entry from 23:50 seen
    // at 00:10 is already "Yesterday". A day after today gives a negative count and is shown as a
    // date.
    const QDate day = when.toTimeZone(now.timeZone()).date();
    const qint64 days = day.daysTo(now.date());
    if (days == 0) return QStringLiteral("Today");
    if (days == 1) return QStringLiteral("Yesterday");
    return dateOnly(day);
}

QString EmployeeActivityState::formatTime(const QDateTime& when)
{
    const QTime time = when.time();
    // Hours 0 and 12 both leave 0 and are shown as 12: 00:05 gives "12:05 AM", 12:00 gives "12:00
    // PM" and 13:05 gives "1:05 PM". The time is read in the zone `when` carries, which
    // `entryTime` has already set.
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QString::number(hour) + QLatin1Char(':') + QStringLiteral("%1").arg(time.minute(), 2, 10, QLatin1Char('0'))
           + (time.hour() < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}
