/*
 * Turns the customer context from the service into rows for the history drawer and carries out
 * what the user does with them. The rows are built once, when the drawer state is created, with
 * the rights that hold at that time. Copying an order keeps the drawer open until its lines have
 * arrived, while picking or adding an article closes it first and goes on with the composer alone.
 * The actions therefore hold their own guarded pointer to the composer, as the drawer may be
 * deleted before they end.
 */
#include "orders/composer/order_customer_history.h"

#include "api/api_exception.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "kit/kit_section_dialogs.h"
#include "orders/composer/order_composer_state.h"
#include "api/order_quantity.h"
#include "orders/record_values.h"
#include "photos_barcodes/item_photos.h"

#include <QStringList>

#include <algorithm>

namespace {

const QString kJoin = QStringLiteral(" · ");

// A context comes from the service: a value of the wrong shape reads as absent, it never stops
// the drawer from opening.
std::optional<double> numberAt(const Json& map, const char* key)
{
    try {
        return realAt(map, key);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::vector<Json> listAt(const Json& context, const char* key)
{
    try {
        return records(context, key);
    } catch (const std::exception&) {
        return {};
    }
}

// A missing or misshapen count reads as 0.
QString countText(const Json& map, const char* key)
{
    const auto value = numberAt(map, key);
    return formatQty(value.value_or(0));
}

// The count given by the service wins. Without it the objects in the list are counted, so two
// lines and a null give 2.
int savedLineCount(const Json& order)
{
    if (const auto count = numberAt(order, "lineCount")) return int(*count);
    const Json* lines = presentAt(order, "lines");
    if (!lines || !lines->is_array()) return 0;
    return int(std::count_if(lines->begin(), lines->end(), [](const Json& line) { return line.is_object(); }));
}

// Keeps texts and numbers and skips blanks and other values: 38, " 40 ", "" and null give "38,
// 40".
QString sizesText(const Json& item)
{
    const Json* sizes = presentAt(item, "sizes");
    if (!sizes || !sizes->is_array()) return {};
    QStringList texts;
    for (const Json& size : *sizes)
        if (size.is_string() || size.is_number())
            if (const QString text = qs(jsonText(size)).trimmed(); !text.isEmpty()) texts << text;
    return texts.join(QStringLiteral(", "));
}

QString policyText(const Json& article)
{
    const QString policy = textAt(article, "availabilityPolicy");
    if (policy == QLatin1String("stock_only")) return QStringLiteral("Stock only · No reproduce");
    if (policy == QLatin1String("ask_owner")) return QStringLiteral("Ask office");
    // A missing or unknown policy also ends here.
    return QStringLiteral("Can produce");
}

} // namespace

// Anything but an object gives empty lists, and one bad list does not cost the others.
CustomerHistory CustomerHistory::from(const std::optional<Json>& context)
{
    CustomerHistory lists;
    if (!context || !context->is_object()) return lists;
    lists.recentOrders = listAt(*context, "recentOrders");
    lists.frequentItems = listAt(*context, "frequentItems");
    lists.preferredBrandArticles = listAt(*context, "preferredBrandArticles");
    return lists;
}

bool CustomerHistory::empty() const
{
    return recentOrders.empty() && frequentItems.empty() && preferredBrandArticles.empty();
}

HistoryRow recentOrderRow(const Json& order)
{
    HistoryRow row;
    row.title = textAt(order, "number") + QStringLiteral(" (") + textAt(order, "orderDate") + QLatin1Char(')');
    row.subtitle = counted(savedLineCount(order), QStringLiteral("line")) + QStringLiteral(" · ") + countText(order, "totalPieces")
                   + QStringLiteral(" qty");
    row.record = order;
    return row;
}

HistoryRow frequentItemRow(const Json& item)
{
    HistoryRow row;
    row.title = textAt(item, "sku") + kJoin + textAt(item, "name");
    row.subtitle = QStringLiteral("Ordered ") + countText(item, "orderCount") + QStringLiteral("x · Total ")
                   + countText(item, "totalQty");
    if (const QString sizes = sizesText(item); !sizes.isEmpty()) row.subtitle += QStringLiteral(" · Sizes: ") + sizes;
    row.record = item;
    return row;
}

HistoryRow newArrivalRow(const Json& article, const HistoryRights& rights)
{
    HistoryRow row;
    row.title = textAt(article, "sku") + kJoin + textAt(article, "name");
    const auto tally = numberAt(article, "tallyBalance");
    const auto free = numberAt(article, "netAvailableQty");
    // Nothing is flagged without the right to see the tally. With a tally of 20 and 0 free, the
    // row is flagged only if reserved stock may be shown too; otherwise it reads as 20 in stock,
    // so the hidden figure does not leak through the flag.
    row.zeroStock = rights.showTally && ((tally && *tally <= 0) || (rights.showReserved && free && *free <= 0));
    QStringList pieces;
    pieces << textAt(article, "category");
    if (rights.showRates) {
        const auto price = numberAt(article, "pricePaise");
        // A missing price is shown as a zero amount, and a fraction of a paisa is cut off.
        pieces << money(qint64(price.value_or(0)));
    }
    // Without a tally there is no stock text, even when the free quantity alone has flagged the
    // row.
    if (rights.showTally && tally)
        pieces << (row.zeroStock ? QStringLiteral("0 Stock") : QStringLiteral("Stock: ") + formatQty(*tally));
    if (rights.showPolicy) pieces << policyText(article);
    // Blank parts, such as a missing category, are dropped before joining so that no separator
    // stands alone.
    pieces.removeAll(QString());
    row.subtitle = pieces.join(kJoin);
    row.record = article;
    return row;
}

std::optional<Json> firstPhoto(const Json& article)
{
    const std::vector<Json> photos = itemPhotosList(article);
    if (photos.empty()) return std::nullopt;
    return photos.front();
}

namespace {

// A free function with its own guarded pointer, because the drawer that starts it has already
// closed and may be deleted during the waits.
QCoro::Task<void> pickArticle(QPointer<OrderComposerState> composer, QString articleId)
{
    if (!composer || composer->disposed() || articleId.isEmpty()) co_return;
    const QStringList ids{articleId};
    co_await composer->refreshArticleMeta(ids);
    // The article may have loaded now or been cached before; without either nothing opens.
    if (!composer || composer->disposed()) co_return;
    const auto cached = composer->form().articleCache.find(articleId);
    if (cached == composer->form().articleCache.end()) co_return;
    // Copied out of the cache, which may change while the picker is open.
    const Json article = cached->second;
    co_await composer->openVariantPickerForArticle(article);
}

QCoro::Task<void> addArticle(QPointer<OrderComposerState> composer, Json article)
{
    if (!composer || composer->disposed()) co_return;
    co_await composer->openVariantPickerForArticle(std::move(article));
}

} // namespace

// Only the recent orders are cut to a fixed number; the other two lists are shown in full.
CustomerHistoryDrawerState::CustomerHistoryDrawerState(OrderComposerState& composer, CustomerHistory lists,
                                                       QObject* parent)
    : QObject(parent), m_composer(&composer)
{
    if (composer.form().customer) m_company = textAt(*composer.form().customer, "company");
    const HistoryRights rights{composer.showRates(), composer.showTally(), composer.showReserved(), composer.showPolicy()};
    const std::size_t recent = std::min<std::size_t>(lists.recentOrders.size(), kRecentOrdersShown);
    for (std::size_t i = 0; i < recent; ++i) m_recent.push_back(recentOrderRow(lists.recentOrders[i]));
    for (const Json& item : lists.frequentItems) m_frequent.push_back(frequentItemRow(item));
    for (const Json& article : lists.preferredBrandArticles) m_arrivals.push_back(newArrivalRow(article, rights));
    // A form that cannot be saved takes no lines.
    const bool editable = composer.editable();
    m_copyOffered = editable;
    // Picking needs the variant picker to be wired as well; copying an order does without it.
    m_pickOffered = editable && static_cast<bool>(composer.addingDialogs().variantPicker);
}

// Null once the composer is disposed or deleted, so callers have to test it.
SalesApi* CustomerHistoryDrawerState::api() const
{
    return m_composer && !m_composer->disposed() ? m_composer->setup().api.data() : nullptr;
}

// Only the first call has an effect, so closed() is emitted once however many ways lead here.
void CustomerHistoryDrawerState::close()
{
    if (!m_open) return;
    m_open = false;
    m_copying.clear();
    emit closed();
}

bool CustomerHistoryDrawerState::copying(const Json& order) const
{
    return m_copying.contains(textAt(order, "id"));
}

// Fetches the saved order and merges its lines into the form. An order already being fetched is
// refused, but two different ones may run together: the first to succeed closes the drawer, and
// the other then finds it closed and adds nothing.
QCoro::Task<void> CustomerHistoryDrawerState::copyItems(Json order)
{
    const QString orderId = textAt(order, "id");
    if (!m_open || !m_copyOffered || orderId.isEmpty() || m_copying.contains(orderId)) co_return;
    const QPointer<CustomerHistoryDrawerState> self(this);
    const QPointer<OrderComposerState> composer = m_composer;
    const QPointer<SalesApi> api = composer ? composer->setup().api : nullptr;
    m_copying.insert(orderId);
    m_failure.reset();
    emit changed();
    // Collected here first, so an unreadable line halfway through leaves the form untouched.
    std::vector<OrderLineDraft> lines;
    std::optional<QString> failure;
    try {
        if (!api) throw ApiException(QStringLiteral("The workspace is closed."));
        const Json answer = co_await api->call(recordPath(QStringLiteral("/order-forms/"), order));
        for (const Json& saved : records(answer, "lines")) lines.push_back(OrderLineDraft::fromSavedJson(saved));
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    // The drawer is tested before its members are read; close() has already emptied the set of
    // running copies.
    if (!self || !m_open) co_return;
    m_copying.remove(orderId);
    if (!composer || composer->disposed()) {
        close();
        co_return;
    }
    if (failure) {
        // Nothing is copied and the drawer stays open, saying why.
        m_failure = failure;
        emit changed();
        co_return;
    }
    close();
    // Goes through the local pointer, since listeners to closed() may have removed the drawer by
    // now.
    composer->mergeLinesIntoOrder(lines);
}

// A frequent item only names its article, so the article itself is loaded before the variant
// picker can open. An item without that id closes the drawer and opens nothing.
QCoro::Task<void> CustomerHistoryDrawerState::pick(Json item)
{
    if (!m_open || !m_pickOffered) co_return;
    const QString articleId = textAt(item, "productId");
    // Taken before closing, so that nothing after it depends on the drawer.
    const QPointer<OrderComposerState> composer = m_composer;
    close();
    co_await pickArticle(composer, articleId);
}

// The row already holds the full article, so unlike pick() it needs no loading.
QCoro::Task<void> CustomerHistoryDrawerState::add(Json article)
{
    if (!m_open || !m_pickOffered) co_return;
    const QPointer<OrderComposerState> composer = m_composer;
    close();
    co_await addArticle(composer, std::move(article));
}
