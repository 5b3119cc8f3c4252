/*
 * Keeps the state behind a customer chooser: which customers are listed, how they are filtered,
 * and which ones the caller has chosen. A change of filter or search ends in load(true), which
 * saves the filters, asks for page 0 and raises the generation, so answers to older requests are
 * recognised and dropped. Answers also bring facets and labels, from which the filter choices are
 * built, with the separately loaded options as fallback. Choosing works directly on the caller's
 * list, held by reference, which must therefore outlive this object. Whatever changes what is
 * shown emits updated(), and a choice also runs the owner's callback.
 */
#include "sharing/recipients/recipient_picker_state.h"

#include "api/api_exception.h"
#include "api/filter_store.h"
#include "api/record_reader.h"
#include "api/sales_api.h"
#include "api/values.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

// Beyond any real count; a wilder total from the service is held here.
constexpr double kMostTotal = 1e12;
const QString kAll = QStringLiteral("all");
const QString kPrimary = QStringLiteral("primary");

// The business types this code accepts. Any other text, the empty one included, is turned into
// "all" by the callers, so m_businessType holds one of these four.
bool knownBusinessType(const QString& value)
{
    return value == kAll || value == QLatin1String("retailer") || value == QLatin1String("wholesaler")
           || value == QLatin1String("both");
}

// The texts of a list, each once, blanks left out.
QStringList textsOf(const Json& list)
{
    // Keeps the order of first appearance: ["B", "", "A", "B"] gives B, A. Anything but an array
    // gives an empty list.
    QStringList texts;
    if (!list.is_array()) return texts;
    for (const Json& value : list) {
        const QString text = qs(jsonText(value));
        if (!text.isEmpty() && !texts.contains(text)) texts << text;
    }
    return texts;
}

const Json& listAt(const Json& map, const char* key)
{
    return valueAt(map, key);
}

}  // namespace

CatalogueRecipientPickerState::CatalogueRecipientPickerState(SalesApi* api, ChosenCustomers& selected,
                                                             std::function<void()> onChanged, bool allowMultiple,
                                                             QObject* parent)
    : QObject(parent), m_api(api), m_selected(selected), m_onChanged(std::move(onChanged)),
      m_allowMultiple(allowMultiple)
{
    // Single shot, so one pause leads to one load; setSearchText restarts it with each change, and
    // the search runs 300 ms after the last one.
    m_pause.setSingleShot(true);
    m_pause.setInterval(kSearchPauseMs);
    connect(&m_pause, &QTimer::timeout, this, [this] { load(true); });
}

CatalogueRecipientPickerState::~CatalogueRecipientPickerState()
{
    close();
}

// After this the public methods that would start a load return early, and a load already waiting
// finds m_closed set when it resumes. There is no way back: open() also returns at once.
void CatalogueRecipientPickerState::close()
{
    m_closed = true;
    m_pause.stop();
}

void CatalogueRecipientPickerState::open()
{
    if (m_closed) return;
    if (m_api) {
        // The saved filters must be in place before load(), because load() writes the current
        // fields back to the store; loading first would overwrite them with the defaults.
        const Json saved = m_api->filters().get(QString::fromLatin1(kFilterKey));
        if (saved.is_object() && !saved.empty()) {
            m_search = textAt(saved, "q").left(kSearchLimit);
            m_city = textAt(saved, "city");
            m_segment = textAt(saved, "segment");
            m_brand = textAt(saved, "brand");
            const QString type = textAt(saved, "businessType");
            // A stored type that is no longer known falls back to "all" instead of being sent with
            // the request.
            m_businessType = knownBusinessType(type) ? type : kAll;
        }
    }
    load(true);
    loadOptions();
}

QCoro::Task<void> CatalogueRecipientPickerState::loadOptions()
{
    // The object may be destroyed while the call is awaited, so its members may be touched only
    // after self has been checked.
    const QPointer<CatalogueRecipientPickerState> self(this);
    const QPointer<SalesApi> api = m_api;
    if (!api || m_closed) co_return;
    try {
        Json answer = co_await api->call(QStringLiteral("/customer-profile/options"));
        if (!self || m_closed || !answer.is_object()) co_return;
        m_options = std::move(answer);
        emit updated();
    } catch (const std::exception&) {
        // The filter buttons then offer what the list answers report.
    }
}

// Fetches one page. With reset the list starts over at page 0; without it the page in m_nextPage
// is appended. The part up to co_await runs at once in the caller, so loading() is already true
// when the call returns to it.
QCoro::Task<void> CatalogueRecipientPickerState::load(bool reset)
{
    if (m_closed) co_return;
    const QPointer<CatalogueRecipientPickerState> self(this);
    if (reset) {
        ++m_generation;
        m_nextPage = 0;
        m_customers.clear();
    }
    // Both are copied before the wait, since the members may have moved on by the time the answer
    // comes. For example, a load started at generation 4 is dropped if typing has raised it to 5
    // meanwhile.
    const quint64 mine = m_generation;
    const int page = m_nextPage;
    m_loading = true;
    m_error.reset();
    emit updated();
    // Runs for further pages too, so the store follows the filters of the latest request.
    saveFilters();

    const QPointer<SalesApi> api = m_api;
    // self comes first: the other two tests read members and would touch a destroyed object
    // without it.
    const auto current = [&] { return self && !m_closed && m_generation == mine; };
    try {
        // Thrown inside the try so that a missing service ends in the same error text and retry as
        // a failed call.
        if (!api) throw ApiException(QStringLiteral("The workspace is closed."));
        const Json answer = co_await api->call(requestPath(page));
        if (self) ++m_finishedLoads;
        // A dropped answer leaves m_loading and m_error alone, because they now belong to the
        // newer load or to the search pause.
        if (!current()) co_return;
        const std::vector<Json> arrived = records(answer, "customers");
        // Pages can overlap when the list shifts between two requests. Customers already held are
        // skipped by id: 50 held plus a page of 50 with one repeat gives 99.
        QSet<QString> known;
        for (const Json& customer : m_customers) known.insert(idOf(customer));
        for (const Json& customer : arrived) {
            const QString id = idOf(customer);
            if (known.contains(id)) continue;
            known.insert(id);
            m_customers.push_back(customer);
        }
        const std::optional<double> total = numberAt(answer, "total");
        // The clamp comes before the cast, as converting a double beyond the range of qint64 is
        // undefined. 12.7 becomes 12 and -3 becomes 0; without a total, the number of customers
        // loaded so far is used.
        m_total = total ? qint64(std::clamp(std::floor(*total), 0.0, kMostTotal)) : qint64(m_customers.size());
        // Only a boolean true counts; a missing value or one of another type ends the paging.
        m_hasMore = valueAt(answer, "hasMore") == Json(true);
        // An answer without facets keeps the earlier ones, so the filter choices don't vanish.
        if (const Json& facets = valueAt(answer, "facets"); facets.is_object()) m_facets = facets;
        if (const Json& labels = valueAt(answer, "categoryLabels"); labels.is_object()) m_categoryLabels = labels;
        // Advanced only on success, so after a failure the same page is asked for again.
        m_nextPage = page + 1;
    } catch (const std::exception& error) {
        if (self) ++m_finishedLoads;
        if (!current()) co_return;
        m_error = failureText(error);
    }
    m_loading = false;
    emit updated();
}

void CatalogueRecipientPickerState::saveFilters()
{
    if (!m_api) return;
    m_api->filters().set(QString::fromLatin1(kFilterKey), savedFilters());
}

// Holds only what differs from the defaults, so with no filter set it is an empty object, which
// open() passes over.
Json CatalogueRecipientPickerState::savedFilters() const
{
    Json saved = Json::object();
    if (const QString q = m_search.trimmed(); !q.isEmpty()) saved["q"] = us(q);
    if (!m_city.isEmpty()) saved["city"] = us(m_city);
    if (m_businessType != kAll) saved["businessType"] = us(m_businessType);
    if (!m_segment.isEmpty()) saved["segment"] = us(m_segment);
    if (!m_brand.isEmpty()) saved["brand"] = us(m_brand);
    return saved;
}

QString CatalogueRecipientPickerState::requestPath(int page) const
{
    // Each parameter is sent even when empty, then as a bare name without "=": with no city and no
    // type chosen the query begins "city&businessType=all".
    const std::pair<const char*, QString> parameters[] = {
        {"city", m_city},
        {"businessType", m_businessType.isEmpty() ? kAll : m_businessType},
        {"segment", m_segment},
        {"brand", m_brand},
        {"q", m_search.trimmed()},
        {"page", QString::number(page)},
        {"pageSize", QString::number(kPageSize)},
    };
    QStringList parts;
    for (const auto& [name, value] : parameters) {
        const QString encoded = queryComponent(value, "*");
        parts << (encoded.isEmpty() ? QString::fromLatin1(name) : QString::fromLatin1(name) + QLatin1Char('=') + encoded);
    }
    return QStringLiteral("/catalogue/sharing/customers?") + parts.join(QLatin1Char('&'));
}

void CatalogueRecipientPickerState::setSearchText(const QString& text)
{
    if (m_closed || text == m_search) return;
    m_search = text.left(kSearchLimit);
    m_pause.stop();
    // An answer still on its way belongs to the old text.
    ++m_generation;
    // Shown as loading during the pause already. This also holds back onScroll(), which would
    // otherwise append a page to the list of the old text.
    m_loading = true;
    m_pause.start();
    emit updated();
}

void CatalogueRecipientPickerState::submitSearch()
{
    if (m_closed) return;
    // Without the stop, the pending pause would run the same search a second time.
    m_pause.stop();
    load(true);
}

void CatalogueRecipientPickerState::clearSearch()
{
    if (m_closed) return;
    m_pause.stop();
    m_search.clear();
    load(true);
}

QString& CatalogueRecipientPickerState::filterRef(RecipientFilter which)
{
    switch (which) {
    case RecipientFilter::City: return m_city;
    case RecipientFilter::Segment: return m_segment;
    case RecipientFilter::Brand: break;
    }
    return m_brand;
}

const QString& CatalogueRecipientPickerState::filter(RecipientFilter which) const
{
    // filterRef() only picks a member and changes nothing, so the const cast lets both share one
    // mapping from filter to field.
    return const_cast<CatalogueRecipientPickerState*>(this)->filterRef(which);
}

void CatalogueRecipientPickerState::setFilter(RecipientFilter which, const QString& value)
{
    if (m_closed) return;
    filterRef(which) = value;
    load(true);
}

void CatalogueRecipientPickerState::setBusinessType(const QString& value)
{
    if (m_closed) return;
    m_businessType = knownBusinessType(value) ? value : kAll;
    load(true);
}

bool CatalogueRecipientPickerState::hasFilters() const
{
    return !m_city.isEmpty() || !m_segment.isEmpty() || !m_brand.isEmpty() || m_businessType != kAll
           || !m_search.trimmed().isEmpty();
}

void CatalogueRecipientPickerState::clearFilters()
{
    if (m_closed) return;
    // A pause still running would start a second load after the one below.
    m_pause.stop();
    m_search.clear();
    m_city.clear();
    m_segment.clear();
    m_brand.clear();
    m_businessType = kAll;
    if (m_api) m_api->filters().clear(QString::fromLatin1(kFilterKey));
    load(true);
}

QString CatalogueRecipientPickerState::filterTitle(RecipientFilter which)
{
    switch (which) {
    case RecipientFilter::City: return QStringLiteral("City");
    case RecipientFilter::Segment: return QStringLiteral("Deals in");
    case RecipientFilter::Brand: break;
    }
    return QStringLiteral("Brand");
}

// Merges the category names of both sources as texts. The labels from the list answers come second
// and win where both name the same key.
Json CatalogueRecipientPickerState::labelMap() const
{
    Json labels = Json::object();
    for (const Json* source : {&valueAt(m_options, "categories"), &m_categoryLabels}) {
        if (!source->is_object()) continue;
        for (auto it = source->begin(); it != source->end(); ++it) labels[it.key()] = jsonText(it.value());
    }
    return labels;
}

// Facets from the list answers take precedence, even as an empty array; the profile options serve
// only until an answer has brought that facet.
ProfileValues CatalogueRecipientPickerState::filterOptions(RecipientFilter which) const
{
    QStringList values;
    Json labels = Json::object();
    switch (which) {
    case RecipientFilter::City:
        if (listAt(m_facets, "cities").is_array()) values = textsOf(listAt(m_facets, "cities"));
        else values = textsOf(listAt(m_options, "cities"));
        break;
    case RecipientFilter::Segment:
        labels = labelMap();
        if (listAt(m_facets, "segments").is_array()) {
            values = textsOf(listAt(m_facets, "segments"));
        } else {
            for (auto it = labels.begin(); it != labels.end(); ++it)
                if (const QString key = qs(it.key()); !key.isEmpty()) values << key;
        }
        break;
    case RecipientFilter::Brand:
        if (listAt(m_facets, "brands").is_array()) {
            values = textsOf(listAt(m_facets, "brands"));
        } else if (const Json& groups = listAt(m_options, "groups"); groups.is_array()) {
            Json names = Json::array();
            for (const Json& group : groups) names.push_back(valueAt(group, "name"));
            values = textsOf(names);
        }
        break;
    }
    const QString& current = filter(which);
    // The chosen value stays on offer even when the current results no longer report it, so the
    // user can still see it.
    if (!current.isEmpty() && !values.contains(current)) values << current;
    ProfileValues options;
    for (const QString& value : values) {
        // labelMap() stores texts only, so get<std::string>() can't meet another type. A value
        // without a label, as with cities and brands, shows as itself.
        const QString label = labels.contains(us(value)) ? qs(labels[us(value)].get<std::string>()) : value;
        options.emplace_back(value, label);
    }
    return options;
}

QString CatalogueRecipientPickerState::filterButtonText(const QString& title, const QString& value,
                                                        const ProfileValues& options)
{
    if (value.isEmpty()) return title + QStringLiteral(": All");
    for (const auto& [key, label] : options)
        if (key == value) return title + QStringLiteral(": ") + label;
    return title + QStringLiteral(": ") + value;
}

std::vector<std::pair<QString, QString>> CatalogueRecipientPickerState::businessTypeItems() const
{
    const Json& reported = listAt(m_facets, "businessTypes");
    const QStringList types = textsOf(reported);
    // With no reported types at all, every item is offered. A reported list narrows them, but the
    // current type stays.
    const bool open = !reported.is_array();
    const auto holds = [&types](const char* type) { return types.contains(QLatin1String(type)); };
    const auto current = [this](const char* type) { return m_businessType == QLatin1String(type); };
    std::vector<std::pair<QString, QString>> items{{kAll, QStringLiteral("All customers")}};
    // A customer of type "both" also counts here and as a wholesaler, so a report of only ["both"]
    // still offers all four items.
    if (open || holds("retailer") || holds("both") || current("retailer"))
        items.emplace_back(QStringLiteral("retailer"), QStringLiteral("Retailer (includes both)"));
    if (open || holds("wholesaler") || holds("both") || current("wholesaler"))
        items.emplace_back(QStringLiteral("wholesaler"), QStringLiteral("Wholesaler (includes both)"));
    if (open || holds("both") || current("both")) items.emplace_back(QStringLiteral("both"), QStringLiteral("Both only"));
    return items;
}

QString CatalogueRecipientPickerState::businessTypeIdentity() const
{
    // With "all" chosen and only retailers reported there are two items, giving "rec-bt-all-2".
    return QStringLiteral("rec-bt-") + m_businessType + QLatin1Char('-') + QString::number(businessTypeItems().size());
}

std::vector<Json> CatalogueRecipientPickerState::shownRows() const
{
    std::vector<Json> rows;
    if (m_selectedOnly) {
        // Chosen customers are searched here without a request, since they may lie outside the
        // loaded pages. An empty search matches each of them.
        const QString needle = m_search.trimmed().toLower();
        for (const auto& [id, entry] : m_selected) {
            const QString haystack =
                (textAt(entry, "company") + QLatin1Char(' ') + textAt(entry, "contact") + QLatin1Char(' ')
                 + textAt(entry, "phone"))
                    .toLower();
            if (haystack.contains(needle)) rows.push_back(entry);
        }
        return rows;
    }
    std::vector<Json> others;
    // Chosen customers move to the front; within both groups the loaded order is kept.
    for (const Json& customer : m_customers) (chosen(idOf(customer)) ? rows : others).push_back(customer);
    rows.insert(rows.end(), others.begin(), others.end());
    return rows;
}

void CatalogueRecipientPickerState::setSelectedOnly(bool on)
{
    if (m_selectedOnly == on) return;
    m_selectedOnly = on;
    emit updated();
}

void CatalogueRecipientPickerState::onScroll(int distance)
{
    // m_loading keeps a burst of scroll events from asking for the same page twice. A distance of
    // 299 loads, 300 does not.
    if (m_closed || m_selectedOnly || distance >= kLoadAhead || !m_hasMore || m_loading) return;
    load();
}

void CatalogueRecipientPickerState::retry()
{
    load(m_customers.empty());
}

// The pointer leads into the chosen list and is valid only until that list next changes.
const Json* CatalogueRecipientPickerState::chosen(const QString& id) const
{
    for (const auto& [key, entry] : m_selected)
        if (key == id) return &entry;
    return nullptr;
}

QString CatalogueRecipientPickerState::phoneChoice(const Json& record) const
{
    const Json* entry = chosen(idOf(record));
    if (!entry) return kPrimary;
    const QString phone = textAt(*entry, "recipientPhone");
    return phone.isEmpty() ? kPrimary : phone;
}

void CatalogueRecipientPickerState::put(const QString& id, Json entry)
{
    // Replaces an existing entry where it stands, so a new number doesn't move the customer in the
    // chosen order.
    for (auto& [key, value] : m_selected) {
        if (key == id) {
            value = std::move(entry);
            return;
        }
    }
    m_selected.emplace_back(id, std::move(entry));
}

void CatalogueRecipientPickerState::tick(const Json& record, bool on)
{
    const QString id = idOf(record);
    if (on) {
        // In single choice the old customer gives way first, so the limit below is tested against
        // an empty list.
        if (!m_allowMultiple) m_selected.clear();
        if (!chosen(id) && m_selected.size() >= std::size_t(kMostChosen)) {
            emit notice(selectionLimitNotice());
            // Nothing was added, but listeners redraw from the actual choice, so a box the user
            // just ticked can be set back.
            changed();
            return;
        }
        Json entry = record;
        // Ticking a customer already chosen replaces the entry and so returns its number to
        // "primary".
        entry["recipientPhone"] = "primary";
        entry["primaryPhone"] = us(textAt(record, "phone"));
        put(id, std::move(entry));
        changed();
        return;
    }
    unchoose(id);
}

void CatalogueRecipientPickerState::unchoose(const QString& id)
{
    // An id that isn't chosen removes nothing, yet the change is still announced.
    std::erase_if(m_selected, [&id](const auto& chosenEntry) { return chosenEntry.first == id; });
    changed();
}

void CatalogueRecipientPickerState::choosePhone(const Json& record, const QString& phone)
{
    if (!m_allowMultiple) m_selected.clear();
    // One already chosen passes even at the limit, because put() then replaces its entry and the
    // count stays the same.
    if (!chosen(idOf(record)) && m_selected.size() >= std::size_t(kMostChosen)) {
        emit notice(selectionLimitNotice());
        changed();
        return;
    }
    Json entry = record;
    entry["primaryPhone"] = us(textAt(record, "phone"));
    entry["recipientPhone"] = us(phone);
    put(idOf(record), std::move(entry));
    changed();
}

void CatalogueRecipientPickerState::clearSelected()
{
    m_selected.clear();
    changed();
}

void CatalogueRecipientPickerState::changed()
{
    emit updated();
    // Listeners of updated() run before the owner's callback, which may be empty.
    if (m_onChanged) m_onChanged();
}

QString CatalogueRecipientPickerState::rowTitle(const Json& record)
{
    if (const auto company = optionalTextAt(record, "company")) return *company;
    if (const auto contact = optionalTextAt(record, "contact")) return *contact;
    return QStringLiteral("Customer");
}

// For a customer not chosen, with contact "Ana" and phone "555", this gives "Ana · primary · 555";
// a blank contact is left out together with its dot.
QString CatalogueRecipientPickerState::rowSubtitle(const Json& record) const
{
    QString line;
    const QString contact = textAt(record, "contact");
    if (!contact.trimmed().isEmpty()) line = contact + QStringLiteral(" · ");
    line += phoneChoice(record);
    const QString phone = textAt(record, "phone");
    line += phone.trimmed().isEmpty() ? QStringLiteral(" · No WhatsApp number") : QStringLiteral(" · ") + phone;
    return line;
}

bool CatalogueRecipientPickerState::hasSecondNumber(const Json& record)
{
    return !textAt(record, "secondaryPhone").isEmpty();
}
