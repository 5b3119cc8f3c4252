/*
 * Brings articles onto the order form, whether they were picked from records, found by name,
 * scanned, or edited in one article's variant matrix. Service answers land as JSON in
 * m_form.articleCache and become line drafts; picked and scanned lines pass through
 * mergeLinesIntoOrder, while the matrix rebuilds the line list itself. The slow steps are
 * coroutines, so after a co_await they check a QPointer to the state before touching members, and
 * gone() before changing the form. Three shared guards order the work: m_busy covers article
 * loads, scanBusy lets one scan or variant picker run at a time, and searchGeneration drops
 * answers to overtaken searches.
 */
#include "orders/composer/order_composer_state.h"

#include "api/api_exception.h"
#include "api/record_reader.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "orders/record_values.h"
#include "orders/composer/scan_burst.h"
#include "orders/composer/scanned_variant.h"
#include "api/size_colour.h"

#include <QSet>
#include <algorithm>
#include <QTimer>

namespace {

constexpr int kSearchPage = 50;
// A scan asks for up to 8 matches, but lookupAndAddBarcode takes the first one.
constexpr int kScanLimit = 8;
constexpr int kShortestScan = 4;
constexpr int kScanBurstGrowth = 2;
constexpr int kScanBurstGapMs = 90;
constexpr auto kArticlesPath = "/order-forms/articles";

// Keeps the ids in the order given; an empty list still sends an "ids" array, just with nothing in
// it.
Json idsBody(const QStringList& ids)
{
    Json list = Json::array();
    for (const QString& id : ids) list.push_back(us(id));
    Json body = Json::object();
    body["ids"] = list;
    return body;
}

// True when there is something to choose: at least two sizes, two colours or two barcode rows. One
// size with one colour is a single choice, so it counts as having no variants.
bool hasVariants(const Json& item)
{
    const QStringList sizes = splitVariantTokens(variantListText(valueAt(item, "sizes")));
    // Range expansion is switched off for colours, so a colour text is never spread out into
    // several the way a size range can be.
    const QStringList colors = splitVariantTokens(variantListText(valueAt(item, "colors")), {.expandRanges = false});
    return sizes.size() > 1 || colors.size() > 1 || variantBarcodeRows(item).size() > 1;
}

} // namespace

// Refused while an article load runs, and once the form holds kMaxOrderLines lines.
bool OrderComposerState::canChooseMoreArticles() const
{
    return !m_busy && m_form.lines.size() < std::size_t(kMaxOrderLines);
}

// Works out how much of each article the saved order already holds back. An order that was never
// saved, or that holds no stock, gives a rule with nothing held, so its lines are measured against
// the free stock alone.
StockOnlyRule OrderComposerState::stockOnlyRule() const
{
    StockOnlyRule rule;
    if (!m_form.savedOrder) return rule;
    // An accepted order's own quantities are already out of the free stock the service reports.
    const Json* reserved = presentAt(*m_form.savedOrder, "stockReserved");
    // A boolean stockReserved decides by itself; the status is read only when that flag is missing
    // or of another type. An order with status "Accepted" and stockReserved false therefore holds
    // nothing.
    const bool holds = reserved && reserved->is_boolean() ? reserved->get<bool>()
                                                          : textAt(*m_form.savedOrder, "status") == "Accepted";
    if (!holds) return rule;
    for (const Json& saved : records(*m_form.savedOrder, "lines")) {
        try {
            // Adds up, since an article may stand on several lines: saved quantities of 3 and 2
            // give 5 held. A missing quantity adds 0.
            rule.heldByOrder[textAt(saved, "productId")] += realAt(saved, "quantity").value_or(0);
        } catch (const FormatError&) {
            // A figure that cannot be read holds nothing.
        }
    }
    return rule;
}

bool OrderComposerState::beyondFreeStock(const OrderLineDraft& line) const
{
    // Only stock_only articles with a known free quantity can be beyond it; an unknown figure
    // never blocks a line.
    if (line.availabilityPolicy != QLatin1String("stock_only") || !line.netAvailableQty) return false;
    // The article's lines together, as the service sums them.
    double onForm = 0;
    // Two lines of one article with 4 and 3 are judged as 7, so each of them reports the same
    // result.
    for (const OrderLineDraft& other : m_form.lines)
        if (other.productId == line.productId) onForm += other.effectiveQuantity();
    return overFreeStock(stockOnlyRule(), line, onForm);
}

bool OrderComposerState::stockOverrideOffered() const
{
    if (!canOverrideStock()) return false;
    const StockOnlyRule rule = stockOnlyRule();
    // Totals are built once for the whole loop. The lookup with at() below throws for a missing
    // key, so this map must have an entry for every line's productId.
    const std::map<QString, double> onForm = quantitiesByArticle(m_form.lines);
    for (const OrderLineDraft& line : m_form.lines)
        if (line.availabilityPolicy == QLatin1String("stock_only") && line.netAvailableQty
            && overFreeStock(rule, line, onForm.at(line.productId)))
            return true;
    return false;
}

// The flag in the form may stay set after the quantities were lowered or the right was lost. It
// counts only while an override is still on offer.
bool OrderComposerState::overrideSent() const
{
    return m_form.overrideStockBlock && stockOverrideOffered();
}

// Cuts from the end, so the earliest lines survive, and tells the user how many were dropped. At
// or below the cap it changes and says nothing.
void OrderComposerState::capLines(std::vector<OrderLineDraft>& read)
{
    if (read.size() <= std::size_t(kMaxOrderLines)) return;
    // Counted before the erase, because afterwards the size no longer tells how many went.
    const int leftOut = int(read.size()) - kMaxOrderLines;
    read.erase(read.begin() + kMaxOrderLines, read.end());
    announce(leftOutPiece(leftOut) + QLatin1Char('.'));
}

// Loads whole article records under the busy flag. On success m_busy is still true, so the caller
// must clear it once the items are used; on failure this method clears it, stores the error text
// and returns no value.
QCoro::Task<std::optional<std::vector<Json>>> OrderComposerState::loadArticlesBusy(QStringList articleIds)
{
    const QPointer<OrderComposerState> self(this);
    const QPointer<SalesApi> api = m_setup.api;
    setBusy(true);
    try {
        // Thrown inside the try, so a closed workspace ends in the same error display as a failed
        // call.
        if (!api) throw ApiException(QStringLiteral("The workspace is closed."));
        // A local of the coroutine, so the body stays alive while the call is suspended.
        const Json body = idsBody(articleIds);
        const Json answer = co_await api->call(QString::fromLatin1(kArticlesPath), QStringLiteral("POST"), body);
        co_return records(answer, "items");
    } catch (const std::exception& failure) {
        if (self && !gone()) {
            m_error = failureText(failure);
            m_busy = false;
            emit changed();
        }
    }
    co_return std::nullopt;
}

// Returns a copy of the article, fetching it first when the cache lacks it. No value means either
// that the form went away or that the article stayed missing after the fetch; only the second case
// is announced.
QCoro::Task<std::optional<Json>> OrderComposerState::cachedArticle(QString articleId)
{
    const QPointer<OrderComposerState> self(this);
    if (!m_form.articleCache.count(articleId)) {
        const QStringList wanted(articleId);
        co_await refreshArticleMeta(wanted);
        if (!self || gone()) co_return std::nullopt;
    }
    // Copied out of the cache, so a caller may hold the record across its own dialogs while the
    // cache entry is replaced.
    std::optional<Json> found;
    if (const auto cached = m_form.articleCache.find(articleId); cached != m_form.articleCache.end())
        found.emplace(cached->second);
    else announce(articleUnavailableText());
    co_return found;
}

// Fills the form from a list of ids. Lines are appended without merging, so an article that comes
// back twice gets two lines.
QCoro::Task<void> OrderComposerState::seedArticles(QStringList articleIds)
{
    const QPointer<OrderComposerState> self(this);
    const std::optional<std::vector<Json>> items = co_await loadArticlesBusy(articleIds);
    if (!self || gone() || !items) co_return;

    int flagged = 0;
    int leftOut = 0;
    for (const Json& item : *items) {
        m_form.articleCache[idOf(item)] = item;
        OrderLineDraft line = OrderLineDraft::fromProduct(item, m_form.entryMode, m_form.rateSource);
        // The article is already cached at this point; only its line is left out. Since the
        // flagged count comes after this check, it covers just the lines that were really added.
        if (m_form.lines.size() >= std::size_t(kMaxOrderLines)) {
            ++leftOut;
            continue;
        }
        if (line.isZeroStockFlagged()) ++flagged;
        m_form.lines.push_back(std::move(line));
    }
    // Ends the busy state that loadArticlesBusy leaves on after a success.
    m_busy = false;
    emit changed();

    QStringList said;
    if (showTally() && flagged > 0)
        said << QStringLiteral("Flagged: ") + counted(flagged, "selected item", "selected items")
                    + QLatin1Char(' ') + countWord(flagged, QStringLiteral("has"), QStringLiteral("have")) + QStringLiteral(" 0 stock.");
    if (leftOut > 0) said << leftOutPiece(leftOut) + QLatin1Char('.');
    if (!said.isEmpty()) announce(said.join(QLatin1Char(' ')));
}

// Runs in two waits: the record picker first, then the load of the full articles, because only the
// ids are taken from the picked records. Cancelling the picker or choosing nothing leaves the form
// as it was.
QCoro::Task<void> OrderComposerState::chooseMoreArticles()
{
    const QPointer<OrderComposerState> self(this);
    const QPointer<SalesApi> api = m_setup.api;
    const OrderAddingDialogs::RecordPicker picker = m_dialogs.recordPicker;
    if (!picker || !canChooseMoreArticles()) co_return;
    WorkspaceRecordPick pick;
    pick.forOrders = true;
    const std::optional<std::vector<Json>> chosen = co_await picker(m_screen, api, pick);
    if (!self || gone() || !chosen || chosen->empty()) co_return;
    QStringList ids;
    for (const Json& record : *chosen) ids << idOf(record);

    const std::optional<std::vector<Json>> loaded = co_await loadArticlesBusy(ids);
    if (!self || gone() || !loaded) co_return;
    const std::vector<Json>& items = *loaded;

    // A single article with variants goes through the variant picker. With two or more articles no
    // picker opens, and each becomes one plain line even if it has variants.
    if (items.size() == 1 && hasVariants(items.front())) {
        co_await openVariantPickerForArticle(items.front());
        if (!self || gone()) co_return;
        // m_busy stayed on while the picker was open, which kept canChooseMoreArticles false for
        // that time.
        m_busy = false;
        emit changed();
        co_return;
    }
    std::vector<OrderLineDraft> made;
    made.reserve(items.size());
    for (const Json& item : items) {
        m_form.articleCache[idOf(item)] = item;
        made.push_back(OrderLineDraft::fromProduct(item, m_form.entryMode, m_form.rateSource));
    }
    // Cleared before the merge, because mergeLinesIntoOrder emits changed() and listeners should
    // then already see the form as idle.
    m_busy = false;
    mergeLinesIntoOrder(made);
}

// The common end of the picking and scanning paths. It merges the lines, refreshes open editors,
// ends the search and asks for a draft save.
void OrderComposerState::mergeLinesIntoOrder(const std::vector<OrderLineDraft>& newLines)
{
    const MergeOutcome outcome = mergeNewLines(m_form.lines, newLines, showTally());
    // An editor keeps its own text, so a line whose figures were changed by the merge would go on
    // showing the old ones. Without any editors there is nothing to refresh.
    if (!m_form.lineCtrls.empty() && !outcome.updatedLineIds.empty()) {
        const QSet<QString> updated(outcome.updatedLineIds.begin(), outcome.updatedLineIds.end());
        for (const OrderLineDraft& line : m_form.lines)
            if (updated.contains(line.lineId)) syncLineCtrls(line);
    }
    m_search.resetResults();
    m_search.searchCtrl.clear();
    scheduleDraftSave();
    emit changed();
    if (const QString text = mergeNotice(outcome); !text.isEmpty()) announce(text);
}

// Fetches one page of name matches. A blank query sends no request and just empties the results;
// loadMore appends the next page instead of replacing the list.
QCoro::Task<void> OrderComposerState::searchByItemName(QString text, bool loadMore)
{
    const QPointer<OrderComposerState> self(this);
    const QPointer<SalesApi> api = m_setup.api;
    const QString query = text.trimmed();
    if (query.isEmpty()) {
        m_search.resetResults();
        m_search.searching = false;
        m_search.searchLoadingMore = false;
        emit changed();
        co_return;
    }
    // Each request takes a new number and compares it after the wait. If search 5 answers after
    // search 6 was started, 5 no longer matches and is dropped, errors included.
    const qint64 generation = ++m_search.searchGeneration;
    // The next page starts after what is already shown: with 50 results on screen the offset is
    // 50.
    const qsizetype offset = loadMore ? qsizetype(m_search.searchResults.size()) : 0;
    (loadMore ? m_search.searchLoadingMore : m_search.searching) = true;
    emit changed();

    const QString path = QStringLiteral("/order-forms/lookup?q=") + pathSegment(query) + QStringLiteral("&limit=")
                         + QString::number(kSearchPage) + QStringLiteral("&offset=") + QString::number(offset);
    // The answer is gathered in locals and reaches m_search only after the generation check below.
    std::vector<Json> items;
    std::optional<qint64> total;
    bool more = false;
    std::optional<QString> failed;
    try {
        if (!api) throw ApiException(QStringLiteral("The workspace is closed."));
        const Json answer = co_await api->call(path);
        items = records(answer, "items");
        total = wholeAt(answer, "total");
        const Json* hasMore = presentAt(answer, "hasMore");
        // A missing or non-boolean hasMore counts as no further page.
        more = hasMore && hasMore->is_boolean() && hasMore->get<bool>();
    } catch (const std::exception& failure) {
        failed = failureText(failure);
    }
    // An overtaken search changes nothing at all.
    if (!self || gone() || m_search.searchGeneration != generation) co_return;
    if (!failed) {
        if (loadMore) m_search.searchResults.insert(m_search.searchResults.end(), items.begin(), items.end());
        else m_search.searchResults = std::move(items);
        // Without a total from the service, the number of results now held stands in, for example
        // 50 + 20 = 70 after a second page.
        m_search.searchTotal = total.value_or(qint64(m_search.searchResults.size()));
        m_search.searchHasMore = more;
        m_search.searchDone = true;
    }
    // Both flags go off, whichever one this call set: a fresh search that overtook a load-more
    // must also end that one's indicator, since the overtaken call returns without touching it.
    m_search.searching = false;
    m_search.searchLoadingMore = false;
    emit changed();
    // The results shown stay; the user learns why nothing new came.
    if (failed) announce(QStringLiteral("The article search failed: ") + *failed);
}

// Looks a barcode up and opens the variant picker for the first match. scanBusy is held from
// before the request until the picker closes, so further scans in that time are ignored.
QCoro::Task<void> OrderComposerState::lookupAndAddBarcode(QString text)
{
    const QPointer<OrderComposerState> self(this);
    const QPointer<SalesApi> api = m_setup.api;
    const QString code = text.trimmed();
    if (code.isEmpty() || m_search.scanBusy) co_return;
    m_search.scanBusy = true;
    // Stops a pending timer start, so the same burst is not looked up twice.
    m_scanTimer->stop();
    emit fieldFocusReleased();
    m_search.searching = true;
    emit changed();
    try {
        if (!api) throw ApiException(QStringLiteral("The workspace is closed."));
        const QString path = QStringLiteral("/order-forms/lookup?barcode=") + pathSegment(code) + QStringLiteral("&limit=")
                             + QString::number(kScanLimit);
        const Json answer = co_await api->call(path);
        if (!self) co_return;
        // The object still exists here, so the guard is released even though the form is finished
        // and nothing is shown any more.
        if (gone()) {
            m_search.scanBusy = false;
            co_return;
        }
        const std::vector<Json> items = records(answer, "items");
        if (items.empty()) {
            announce(QStringLiteral("No article matched barcode \"") + code + QStringLiteral("\"."));
        } else {
            const Json item = items.front();
            m_form.articleCache[idOf(item)] = item;
            // The field and its traced length are emptied together before the dialog opens. A
            // stale length would make the next scan be measured against text that is gone.
            m_search.scanCtrl.clear();
            m_search.lastScanLength = 0;
            m_search.searching = false;
            emit changed();
            co_await presentVariantPicker(item, code);
            if (!self) co_return;
        }
    } catch (const std::exception& failure) {
        // The object may have been destroyed during the wait that failed, so even scanBusy must
        // not be touched before this check.
        if (!self) co_return;
        if (!gone()) announce(failureText(failure));
    }
    m_search.scanBusy = false;
    if (gone()) co_return;
    m_search.searching = false;
    emit changed();
}

// Opens the variant picker for one article and merges what it returns. It does not take scanBusy;
// both callers hold it already.
QCoro::Task<void> OrderComposerState::presentVariantPicker(Json article, std::optional<QString> scannedCode)
{
    const QPointer<OrderComposerState> self(this);
    // Both timers stop, so no search or scan starts behind the open dialog.
    m_scanTimer->stop();
    m_searchTimer->stop();
    emit fieldFocusReleased();
    // Held here: the screen may hand in other dialogs while this one is open.
    const OrderAddingDialogs::VariantPicker picker = m_dialogs.variantPicker;
    if (!picker) co_return;

    OrderVariantPickerArgs args;
    args.api = m_setup.api;
    args.article = article;
    args.entryMode = m_form.entryMode;
    // The picker may call this after the form has closed, hence the guarded pointer instead of a
    // plain this.
    args.onArticleUpdated = [self](const Json& updated) {
        if (self && !self->gone()) self->m_form.articleCache[idOf(updated)] = updated;
    };
    args.rateSource = m_form.rateSource;
    args.scannedBarcode = scannedCode;
    const QString articleId = idOf(article);
    for (const OrderLineDraft& line : m_form.lines) {
        if (line.productId != articleId) continue;
        args.quantityOnForm += line.effectiveQuantity();
        // The first line of this article with a visible rate supplies it; later lines do not
        // replace it.
        if (showRates() && !line.rateHidden && !args.existingRatePaise) args.existingRatePaise = line.ratePaise;
    }
    // What a saved order holds reserved already sits inside the free stock the picker sees.
    const StockOnlyRule rule = stockOnlyRule();
    // With 5 on the form and 3 held by the saved order, the picker gets 2. With 2 on the form and
    // 3 held it gets 0, never a negative quantity.
    if (const auto held = rule.heldByOrder.find(articleId); held != rule.heldByOrder.end())
        args.quantityOnForm = std::max(0.0, args.quantityOnForm - held->second);
    const std::optional<std::vector<OrderLineDraft>> picked = co_await picker(m_screen, std::move(args));
    if (!self || gone()) co_return;
    if (picked && !picked->empty()) mergeLinesIntoOrder(*picked);
}

// Entry for an article chosen without a scan. It takes scanBusy itself and returns silently if
// that is set, which is why lookupAndAddBarcode, already holding it, calls presentVariantPicker
// directly.
QCoro::Task<void> OrderComposerState::openVariantPickerForArticle(Json article)
{
    const QPointer<OrderComposerState> self(this);
    if (m_search.scanBusy) co_return;
    m_search.scanBusy = true;
    m_form.articleCache[idOf(article)] = article;
    emit changed();
    try {
        co_await presentVariantPicker(article, std::nullopt);
    } catch (const std::exception& failure) {
        if (!self) co_return;
        if (!gone()) announce(failureText(failure));
    }
    if (!self) co_return;
    m_search.scanBusy = false;
    if (!gone()) emit changed();
}

// Lets the user edit all lines of one article together, then puts the answer back in the place of
// its old lines.
QCoro::Task<void> OrderComposerState::editArticleMatrix(QString articleId)
{
    const QPointer<OrderComposerState> self(this);
    const std::optional<Json> cached = co_await cachedArticle(articleId);
    if (!self || gone() || !cached) co_return;
    const OrderAddingDialogs::VariantMatrix matrix = m_dialogs.variantMatrix;
    if (!matrix) co_return;
    const Json record = *cached;
    OrderVariantMatrixArgs args;
    args.article = record;
    args.entryMode = m_form.entryMode;
    args.rateSource = m_form.rateSource;
    int othersNow = 0;
    for (const OrderLineDraft& line : m_form.lines) {
        if (line.productId == articleId) args.existingLines.push_back(line);
        else ++othersNow;
    }
    // The room is for all of this article's lines, existing ones included: the cap less the lines
    // of other articles.
    args.lineRoom = std::max(0, kMaxOrderLines - othersNow);
    const std::optional<std::vector<OrderLineDraft>> answer = co_await matrix(m_screen, std::move(args));
    // No answer leaves the form alone, whereas an answer with an empty list removes all of the
    // article's lines.
    if (!self || gone() || !answer) co_return;

    // The form may have changed while the dialog was open: work on the lines as they are now.
    QSet<QString> before;
    // Starts past the end, so if the article has no lines left, the answer is appended.
    std::size_t position = m_form.lines.size();
    for (std::size_t i = 0; i < m_form.lines.size(); ++i) {
        if (m_form.lines[i].productId != articleId) continue;
        if (before.isEmpty()) position = i;
        before.insert(m_form.lines[i].lineId);
    }
    // Lines already on the form are kept before new ones when the cap leaves no room for all.
    const int others = int(m_form.lines.size()) - int(before.size());
    // Surviving lines take their share first. With room for 5 and 4 answered lines already on the
    // form, 1 is left, so of two new lines the first is kept and the second counted as left out.
    int room = kMaxOrderLines - others;
    for (const OrderLineDraft& line : *answer)
        if (before.contains(line.lineId)) --room;
    std::vector<OrderLineDraft> kept;
    int leftOut = 0;
    for (const OrderLineDraft& line : *answer) {
        // Decided by lineId against the form as it is now; a line deleted during the dialog counts
        // as new here.
        if (!before.contains(line.lineId)) {
            if (room <= 0) {
                ++leftOut;
                continue;
            }
            --room;
        }
        kept.push_back(line);
    }

    std::vector<OrderLineDraft> rebuilt;
    rebuilt.reserve(others + kept.size());
    for (std::size_t i = 0; i < m_form.lines.size(); ++i) {
        // The insert comes before the old line is skipped, so the group lands where its first line
        // stood. Lines A1, B, A2 with the answer A3, A1 become A3, A1, B.
        if (i == position) rebuilt.insert(rebuilt.end(), kept.begin(), kept.end());
        if (m_form.lines[i].productId != articleId) rebuilt.push_back(std::move(m_form.lines[i]));
    }
    if (position >= m_form.lines.size()) rebuilt.insert(rebuilt.end(), kept.begin(), kept.end());
    m_form.lines = std::move(rebuilt);
    // The list was replaced as a whole, so editor state tied to the former lines is dropped.
    resetLineControllers();
    scheduleDraftSave();
    emit changed();
    if (leftOut > 0) announce(leftOutPiece(leftOut) + QLatin1Char('.'));
}

// Copies one line's rate and basis to every line of the same article, the given one included when
// it is on the form. It needs both the right to see rates and the right to change them.
void OrderComposerState::applyRateToAllProductLines(const OrderLineDraft& given)
{
    if (!canOverrideRate() || !showRates()) return;
    // A rate that was never shown is no rate to hand on.
    if (given.rateHidden) return;
    // Copied first, because given may refer to an element of m_form.lines that the loop below
    // rewrites.
    const QString articleId = given.productId;
    const QString name = given.name;
    const qint64 rate = given.ratePaise;
    const QString basis = given.rateBasis;
    int count = 0;
    for (OrderLineDraft& line : m_form.lines) {
        if (line.productId != articleId) continue;
        adoptRate(line, rate);
        line.rateBasis = basis;
        syncLineCtrls(line);
        ++count;
    }
    scheduleDraftSave();
    emit changed();
    announce(QStringLiteral("Applied rate to ") + QString::number(count) + QLatin1Char(' ') + name
             + QStringLiteral(" line(s)."));
}

// Restarts the timer on each change, so a search waits until typing pauses. Blank text skips the
// wait and clears the results at once.
void OrderComposerState::searchFieldChanged(const QString& text)
{
    m_search.searchCtrl = text;
    m_searchTimer->stop();
    if (!text.trimmed().isEmpty()) m_searchTimer->start();
    else searchByItemName(QString());
    emit changed();
}

void OrderComposerState::searchFieldSubmitted()
{
    // Otherwise the waiting timer would send the same query a second time.
    m_searchTimer->stop();
    searchByItemName(m_search.searchCtrl);
}

void OrderComposerState::clearSearch()
{
    m_searchTimer->stop();
    m_search.searchCtrl.clear();
    m_search.resetResults();
    m_search.searching = false;
    m_search.searchLoadingMore = false;
    emit changed();
}

void OrderComposerState::scanFieldChanged(const QString& text)
{
    m_search.scanCtrl = text;
    // The trace is copied out of m_search, updated by noteScanChange and written back, so that
    // every change is measured against the one before.
    ScanBurstTrace trace{m_search.lastScanKeyAt, m_search.lastScanLength};
    const bool burst = noteScanChange(trace, text, m_scanClock(), {kScanBurstGapMs, kScanBurstGrowth, kShortestScan});
    m_search.lastScanKeyAt = trace.lastKeyAt;
    m_search.lastScanLength = trace.lastLength;
    m_scanTimer->stop();
    // While a scan is running the trace is still kept up to date, but no new lookup is timed.
    if (!m_search.scanBusy && burst) {
        // The burst text is stored apart from scanCtrl, and any later change stops the timer
        // before it can fire with outdated text.
        m_scanTimerText = text;
        m_scanTimer->start();
    }
}

bool OrderComposerState::searchTimerActive() const
{
    return m_searchTimer->isActive();
}

bool OrderComposerState::scanTimerActive() const
{
    return m_scanTimer->isActive();
}
