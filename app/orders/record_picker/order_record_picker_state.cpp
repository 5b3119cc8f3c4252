/*
 * Keeps the search text, page and picks of a record list and turns service records into short
 * display texts. Typing starts a single-shot pause; its timeout, clearSearch() and the two page
 * moves all end in load(), which sends requestPath() and takes the answer only if no newer load
 * has started. A page move changes m_page before the request, and a failed request sets it back to
 * the page whose rows are still shown. Picks are stored apart from the rows, so a new search or
 * page leaves them alone. Loads, edits and pick changes emit changed(), and after close() later
 * answers are dropped.
 */
#include "orders/record_picker/order_record_picker_state.h"

#include "api/api_exception.h"
#include "api/record_reader.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "api/order_quantity.h"

#include <cmath>
#include <utility>

namespace {

// The customer and catalogue requests carry a page number but no size, so canGoOn() counts on the
// service dividing its results by these same sizes.
constexpr int kCustomerPage = 100;
constexpr int kArticlePage = 48;
// Beyond any real count; a wilder total from the service is held here rather than overflowing.
constexpr double kMostTotal = 1e12;

QString query(const QString& path, const std::vector<std::pair<QString, QString>>& items)
{
    QStringList parts;
    for (const auto& [key, value] : items) parts << pathSegment(key) + QLatin1Char('=') + pathSegment(value);
    return path + QLatin1Char('?') + parts.join(QLatin1Char('&'));
}

qint64 totalOf(const Json& answer)
{
    const std::optional<double> total = numberAt(answer, "total");
    if (!total || *total <= 0) return 0;
    // Held down while still a double, because converting one beyond the qint64 range is undefined.
    // 12.7 gives 12, and 5e15 gives 1000000000000.
    return qint64(std::min(std::floor(*total), kMostTotal));
}

QString nonBlank(const Json& record, const char* key)
{
    return trimmedTextAt(record, key);
}

// The service may send sizes and colours as one text or as a list.
QString listText(const Json& record, const char* key)
{
    const Json& value = valueAt(record, key);
    if (!value.is_array()) return trimmedTextAt(record, key);
    QStringList entries;
    // Entries that are blank once trimmed are left out, so "S", " ", "M" reads "S, M" without a
    // doubled comma.
    for (const Json& entry : value)
        if (const QString text = qs(jsonText(entry)).trimmed(); !text.isEmpty()) entries << text;
    return entries.join(QStringLiteral(", "));
}

}  // namespace

RecordPickerState::RecordPickerState(RecordPickerArgs args, QObject* parent)
    : QObject(parent), m_args(std::move(args))
{
    m_pause.setSingleShot(true);
    m_pause.setInterval(kSearchPauseMs);
    // The task that load() returns is dropped here: a QCoro task starts at once and carries on
    // without its handle.
    connect(&m_pause, &QTimer::timeout, this, [this] { load(true); });
}

RecordPickerMode RecordPickerState::mode() const
{
    // Asked first, so forOrders has no effect when customers is set.
    if (m_args.customers) return RecordPickerMode::Customers;
    return m_args.forOrders ? RecordPickerMode::OrderArticles : RecordPickerMode::CatalogueItems;
}

QString RecordPickerState::title() const
{
    return mode() == RecordPickerMode::Customers ? QStringLiteral("Choose customer")
                                                 : QStringLiteral("Add catalogue articles");
}

QString RecordPickerState::searchLabel() const
{
    return mode() == RecordPickerMode::Customers ? QStringLiteral("Search all customers")
                                                 : QStringLiteral("Search name, code, colour or size");
}

int RecordPickerState::pageSize() const
{
    return mode() == RecordPickerMode::Customers ? kCustomerPage : kArticlePage;
}

QString RecordPickerState::requestPath() const
{
    // Trimmed for the request alone; m_searchText keeps the text as typed, which setSearchText()
    // compares against.
    const QString q = m_searchText.trimmed();
    const QString page = QString::number(m_page);
    switch (mode()) {
    case RecordPickerMode::Customers:
        return query(QStringLiteral("/customer-directory"), {{"q", q}, {"page", page}});
    case RecordPickerMode::OrderArticles:
        // This lookup counts records instead of pages: zero-based page 2 asks for offset 96 with
        // limit 48.
        return query(QStringLiteral("/order-forms/lookup"),
                     {{"q", q},
                      {"limit", QString::number(kArticlePage)},
                      {"offset", QString::number(qint64(m_page) * kArticlePage)}});
    case RecordPickerMode::CatalogueItems:
        break;
    }
    return query(QStringLiteral("/catalogue/items"), {{"q", q}, {"page", page}, {"paged", "true"}});
}

void RecordPickerState::setSearchText(const QString& text)
{
    // Text equal to the current one starts no search, so a field that is merely written back to
    // costs no request.
    if (m_closed || text == m_searchText) return;
    m_searchText = text;
    // Starting a running timer begins its interval again, so a burst of typing ends in one load.
    m_pause.start();
    emit changed();
}

void RecordPickerState::clearSearch()
{
    if (m_closed) return;
    // A pause still running would fire later and send the same empty search a second time.
    m_pause.stop();
    m_searchText.clear();
    load(true);
}

QCoro::Task<void> RecordPickerState::load(bool reset)
{
    if (m_closed) co_return;
    // The object may be destroyed while the request is under way; the coroutine frame lives on and
    // needs a way to notice.
    const QPointer<RecordPickerState> self(this);
    if (reset) m_page = 0;
    // Numbers this load. If load 5 is still waiting when load 6 starts, the answer to 5 finds
    // m_generation at 6 and is dropped, whichever order the answers arrive in.
    const quint64 mine = ++m_generation;
    m_loading = true;
    m_error.reset();
    emit changed();

    const QPointer<SalesApi> api = m_args.api;
    // self must be tested first, since the other two conditions read members of the object.
    const auto current = [&] { return self && !m_closed && m_generation == mine; };
    try {
        // Thrown inside the try so that a vanished api ends like a failed request, with a message
        // and m_loading cleared.
        if (!api) throw ApiException(QStringLiteral("The workspace is closed."));
        const Json answer = co_await api->call(requestPath());
        // Leaves m_loading as it is: after a newer load has started, the flag belongs to that one.
        if (!current()) co_return;
        // Read into a local first, so an answer that cannot be read leaves the old rows in place.
        // The :: is needed because the class has its own records().
        std::vector<Json> items = ::records(answer, "items");
        m_records = std::move(items);
        m_total = totalOf(answer);
        m_shownPage = m_page;
    } catch (const ApiException& failure) {
        if (!current()) co_return;
        m_error = failure.message();
        // Going from page 2 to 3 and failing returns to 2, so pagingText() and the page buttons
        // agree with the rows on view.
        m_page = m_shownPage;
    } catch (const std::exception& failure) {
        if (!current()) co_return;
        m_error = failureText(failure);
        m_page = m_shownPage;
    }
    m_loading = false;
    emit changed();
}

void RecordPickerState::close()
{
    m_closed = true;
    m_pause.stop();
}

bool RecordPickerState::canGoBack() const
{
    // m_loading is true from construction, so neither direction is open until a first load has
    // ended.
    return !m_loading && m_page > 0;
}

bool RecordPickerState::canGoOn() const
{
    // With 48 to a page and 97 results, page 1 allows a next one (96 < 97) and page 2 does not
    // (144). Exactly 96 results end at page 1. The product is taken in 64 bits because totals may
    // reach 1e12.
    return !m_loading && (qint64(m_page) + 1) * pageSize() < m_total;
}

void RecordPickerState::previousPage()
{
    if (!canGoBack()) return;
    --m_page;
    load();
}

void RecordPickerState::nextPage()
{
    if (!canGoOn()) return;
    ++m_page;
    load();
}

QString RecordPickerState::pagingText() const
{
    return QStringLiteral("Page %1 · %2").arg(m_page + 1).arg(counted(m_total, QStringLiteral("result")));
}

bool RecordPickerState::isHeld(const Json& record) const
{
    // Matches on the text idOf() gives, so the caller's set must hold ids in that same form.
    return m_args.selected.contains(idOf(record));
}

bool RecordPickerState::isPicked(const Json& record) const
{
    return m_picked.contains(idOf(record));
}

bool RecordPickerState::canPickMore() const
{
    // Held records use up the limit too: with 150 held, 50 more can be picked.
    return pickedCount() + int(m_args.selected.size()) < kMostPicked;
}

bool RecordPickerState::pick(const Json& record)
{
    if (isHeld(record)) return false;
    // Comes before the limit test, so picking a picked record again still succeeds when the limit
    // is reached.
    if (isPicked(record)) return true;
    if (!canPickMore()) return false;
    const QString id = idOf(record);
    // The order list and the hash must change together: pickedRecords() walks the list and looks
    // each id up in the hash. The hash keeps the whole record, as its row may be gone by then.
    m_pickOrder << id;
    m_picked.insert(id, record);
    emit changed();
    return true;
}

void RecordPickerState::unpick(const Json& record)
{
    const QString id = idOf(record);
    if (!m_picked.remove(id)) return;
    m_pickOrder.removeAll(id);
    emit changed();
}

void RecordPickerState::toggle(const Json& record)
{
    if (isHeld(record)) return;
    if (isPicked(record)) unpick(record);
    else pick(record);
}

std::vector<Json> RecordPickerState::pickedRecords() const
{
    std::vector<Json> picked;
    picked.reserve(m_pickOrder.size());
    for (const QString& id : m_pickOrder) picked.push_back(m_picked.value(id));
    return picked;
}

QString RecordPickerState::addLabel() const
{
    return QStringLiteral("Add ") + counted(pickedCount(), QStringLiteral("selected article"));
}

bool RecordPickerState::isOwner() const
{
    return rights().owner();
}

Rights RecordPickerState::rights() const
{
    return Rights(m_args.api.data());
}

bool RecordPickerState::showStock() const
{
    const Right stock = mode() == RecordPickerMode::OrderArticles ? Right::ordersStockShowTally : Right::catalogueStock;
    return rights().ownerOr(stock, Unloaded::granted);
}

bool RecordPickerState::showRates() const
{
    return rights().ownerOr(Right::catalogueRates, Unloaded::refused);
}

bool RecordPickerState::showReserved() const
{
    if (mode() != RecordPickerMode::OrderArticles) return false;
    return rights().ownerOr(Right::ordersStockShowReserved, Unloaded::granted);
}

std::optional<double> RecordPickerState::stockQtyOf(const Json& article)
{
    // The sources are tried in turn: tallyBalance, then stock.balance, then stock.available if
    // there is no balance. A figure that cannot be read falls through to the status, where only
    // out_of_stock yields a number, and otherwise the stock is unknown.
    if (const auto tally = numberAt(article, "tallyBalance")) return tally;
    const Json* stock = fieldAt(article, "stock");
    if (!stock || !stock->is_object()) return std::nullopt;
    const Json* figure = fieldAt(*stock, "balance");
    if (!figure) figure = fieldAt(*stock, "available");
    if (figure) {
        if (figure->is_number()) return numberOf(*figure);
        if (const auto read = numberOf(*figure, NumberText::Read)) return read;
    }
    if (textAt(*stock, "status") == QLatin1String("out_of_stock")) return 0.0;
    return std::nullopt;
}

QString RecordPickerState::customerLine(const Json& customer)
{
    QStringList parts;
    for (const char* key : {"contact", "city"})
        if (const QString text = nonBlank(customer, key); !text.isEmpty()) parts << text;
    return parts.join(QStringLiteral(" · "));
}

std::vector<RecordDetail> RecordPickerState::articleDetails(const Json& article) const
{
    std::vector<RecordDetail> details;
    if (const QString sku = nonBlank(article, "sku"); !sku.isEmpty()) details.push_back({RecordDetail::Kind::Code, sku});
    if (const QString category = nonBlank(article, "category"); !category.isEmpty())
        details.push_back({RecordDetail::Kind::Category, category});
    // An article without a price gets no rate entry, even for those who may see rates.
    if (showRates() && fieldAt(article, "pricePaise"))
        details.push_back({RecordDetail::Kind::Rate,
                           money(valueAt(article, "pricePaise")) + QStringLiteral(" / ") + textAt(article, "unit")});
    if (const QString sizes = listText(article, "sizes"); !sizes.isEmpty())
        details.push_back({RecordDetail::Kind::Sizes, QStringLiteral("Sizes: ") + sizes});
    if (const QString colours = listText(article, "colors"); !colours.isEmpty())
        details.push_back({RecordDetail::Kind::Colours, QStringLiteral("Colours: ") + colours});
    return details;
}

std::optional<RecordStockTag> RecordPickerState::stockTag(const Json& article) const
{
    if (!showStock()) return std::nullopt;
    const std::optional<double> stock = stockQtyOf(article);
    // A dash marks an unknown stock, kept apart from a known zero. Negative stock reads as "0
    // Stock" below.
    if (!stock) return RecordStockTag{QStringLiteral("Stock: —"), RecordStockTag::Tone::Plain};
    if (*stock <= 0) return RecordStockTag{QStringLiteral("0 Stock"), RecordStockTag::Tone::Short};
    const std::optional<double> free = numberAt(article, "netAvailableQty");
    const bool reserved = showReserved() && free;
    QString text = QStringLiteral("Stock: ") + formatQty(*stock);
    if (const QString unit = trimmedTextAt(article, "unit"); !unit.isEmpty()) text += QLatin1Char(' ') + unitWord(*stock, unit);
    // The free figure is added only where it differs. Stock 10 with 4 free shows both figures,
    // with 10 free just the stock, and with 0 free the tag also turns Short.
    if (reserved && *free != *stock) text += QStringLiteral(" · Free: ") + formatQty(*free);
    return RecordStockTag{text, reserved && *free <= 0 ? RecordStockTag::Tone::Short : RecordStockTag::Tone::Free};
}

QString RecordPickerState::emptyText() const
{
    return mode() == RecordPickerMode::Customers ? QStringLiteral("No customers match this search.")
                                                 : QStringLiteral("No articles match this search.");
}
