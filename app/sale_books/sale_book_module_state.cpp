/*
 * Keeps the data, filters and page number behind the Sale Book page and exchanges them with the
 * server. A filter change goes back to the first page and loads the list; each load takes a
 * number, and an answer is applied only if no newer load has begun. Results are announced through
 * the changed signal, while failures go either into the stored error or out as a notice. start()
 * restores the saved filters and begins loading, and close() makes answers still on their way be
 * ignored. After a wait the coroutines test a guarded pointer before they touch the object again.
 * The free functions at the top turn voucher records into texts, colours and request bodies.
 */
#include "sale_books/sale_book_module_state.h"

#include "api/api_exception.h"
#include "api/filter_store.h"
#include "api/order_quantity.h"
#include "api/record_reader.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "kit/theme.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

const QString kAll = QStringLiteral("all");
const QString kLocal = QStringLiteral("local");
const QString kAttention = QStringLiteral("needs_attention");

// Shared by all instances and read when a refresh starts its timer, so a changed interval takes
// effect at the next refresh.
std::chrono::milliseconds booksPollInterval{SaleBookModuleState::kBooksPollMs};

// Cuts the fraction off towards zero: 3.9 gives 3 and -3.9 gives -3. The fallback is used when
// there is no number to read.
qint64 wholeOr(const Json& record, const char* key, qint64 fallback)
{
    const auto value = numberAt(record, key);
    return value ? qint64(std::trunc(*value)) : fallback;
}

QStringList textsOf(const Json& list)
{
    QStringList texts;
    if (!list.is_array()) return texts;
    for (const Json& element : list) texts << QString::fromStdString(jsonText(element));
    return texts;
}

// Only "running" and "waiting" count as unfinished. An answer without a run, or with another
// status, counts as done, and that is what ends the refreshing state in applyBooks().
bool runActive(const Json& answer)
{
    const Json& run = valueAt(answer, "refreshRun");
    if (!run.is_object()) return false;
    const QString status = textAt(run, "status");
    return status == QStringLiteral("running") || status == QStringLiteral("waiting");
}

} // namespace

// No status means the voucher was never handed over, so it is local. A status outside the known
// list is shown as needing attention rather than hidden, and so is "all", which is a filter choice
// and not a state a voucher can have.
QString saleBookSyncStatus(const Json& item)
{
    const QString status = textAt(valueAt(item, "tallySync"), "status").trimmed();
    if (status.isEmpty()) return kLocal;
    return kSaleBookSyncStatuses.contains(status) && status != kAll ? status : kAttention;
}

// The final line covers "local" as well as unknown keys; saleBookSyncStatus() has already turned
// unknown voucher states into the attention key.
QString saleBookSyncLabel(const QString& status)
{
    if (status == kAll) return QStringLiteral("All statuses");
    if (status == QStringLiteral("staged")) return QStringLiteral("Staged for Tally");
    if (status == QStringLiteral("queued")) return QStringLiteral("Queued for Bridge");
    if (status == QStringLiteral("synced")) return QStringLiteral("Synced to Tally");
    if (status == kAttention) return QStringLiteral("Tally attention");
    return QStringLiteral("Saved locally");
}

QRgb saleBookSyncColour(const QString& status)
{
    if (status == QStringLiteral("staged") || status == QStringLiteral("queued")) return Palette::warning;
    if (status == QStringLiteral("synced")) return Palette::primary;
    if (status == kAttention) return Palette::danger;
    return Palette::muted;
}

QString saleBookModeLabel(const QString& mode)
{
    if (mode == QStringLiteral("from_sale_order")) return QStringLiteral("From Sale Order");
    if (mode == QStringLiteral("direct")) return QStringLiteral("Direct Sale");
    return QStringLiteral("All entries");
}

// "Sales" is a fallback for display. saleBookSyncBody() sends the recorded type itself, not this
// name.
QString saleBookBookName(const Json& item)
{
    const QString book = textAt(item, "tallyVoucherType");
    return book.isEmpty() ? QStringLiteral("Sales") : book;
}

QString saleBookBookTag(const Json& item)
{
    const QString voucherClass = trimmedTextAt(item, "tallyVoucherClass");
    return voucherClass.isEmpty() ? saleBookBookName(item) : saleBookBookName(item) + QStringLiteral(" · ") + voucherClass;
}

// The line count falls back to 0, but a missing quantity is left out, so that it does not read as
// a quantity of nothing.
QStringList saleBookRowFacts(const Json& item)
{
    QStringList facts;
    facts << textAt(item, "voucherDate");
    facts << counted(wholeOr(item, "lineCount", 0), QStringLiteral("line"));
    if (const auto pieces = numberAt(item, "totalPieces")) facts << formatQty(*pieces) + QStringLiteral(" qty");
    return facts;
}

// Linked orders 12 and 15 give "SO: 12, 15"; a voucher without linked orders is labelled a direct
// sale.
QString saleBookOrdersTag(const Json& item)
{
    const QStringList numbers = textsOf(valueAt(item, "linkedOrderNumbers"));
    return numbers.isEmpty() ? QStringLiteral("Direct Sale") : QStringLiteral("SO: ") + numbers.join(QStringLiteral(", "));
}

// The voucher type is sent even when empty, while the other three fields go along only if they
// have text, so their absence tells the server that nothing was chosen.
Json saleBookSyncBody(const Json& item)
{
    Json body = Json::object();
    body["tallyVoucherType"] = textAt(item, "tallyVoucherType").toStdString();
    for (const char* key : {"tallyVoucherClass", "salesLedgerName", "godownName"})
        if (!textAt(item, key).isEmpty()) body[key] = valueAt(item, key);
    return body;
}

// Used twice: by the dialog while the user types and by deleteOne() before the request. The test
// for an empty number keeps an empty input from confirming a voucher that has none.
bool saleBookDeleteConfirmed(const QString& number, const QString& typed)
{
    return !number.isEmpty() && typed.trimmed().toLower() == number.toLower();
}

SaleBookModuleState::SaleBookModuleState(SectionContext context, QObject* parent)
    : QObject(parent), m_context(std::move(context))
{
    // Each keystroke restarts this single-shot timer, so a burst of typing leads to one load after
    // the pause. The page goes back to 0 just before that load, not while typing.
    m_searchTimer.setSingleShot(true);
    m_searchTimer.setInterval(kSearchPauseMs);
    connect(&m_searchTimer, &QTimer::timeout, this, [this] {
        m_page = 0;
        loadList();
    });
    connect(&m_booksTimer, &QTimer::timeout, this, [this] { pollBooks(); });
}

SaleBookModuleState::~SaleBookModuleState()
{
    close();
}

void SaleBookModuleState::setBooksPollIntervalForTests(std::chrono::milliseconds interval)
{
    booksPollInterval = interval;
}

void SaleBookModuleState::start()
{
    // Must come before loadAll(): loadList() builds its request from the filters and also saves
    // them, so loading first would overwrite the stored filters with the defaults.
    restoreFilters();
    loadAll();
    if (m_context.alive())
        m_workspace = connect(&m_context.api(), &SalesApi::workspaceChanges, this, [this] { loadAll(); });
}

// May run more than once, as the page calls it and so does the destructor: stopping a stopped
// timer or dropping a dropped connection does nothing. Requests on their way are not cancelled;
// their answers are discarded by the checks on the closed flag.
void SaleBookModuleState::close()
{
    m_closed = true;
    m_searchTimer.stop();
    m_booksTimer.stop();
    disconnect(m_workspace);
}

// These decide which buttons and amounts the page shows; deleteOne() and syncOneToTally() ask
// again before they send anything. The owner passes without a right of their own. Rates depend on
// the catalogue right, not on a Sale Book one.
bool SaleBookModuleState::isOwner() const { return m_context.owner(); }
bool SaleBookModuleState::canCreate() const { return isOwner() || m_context.can(Right::saleBookCreate, Unloaded::refused); }
bool SaleBookModuleState::canEdit() const { return isOwner() || m_context.can(Right::saleBookEdit, Unloaded::refused); }
bool SaleBookModuleState::canDelete() const { return isOwner() || m_context.can(Right::saleBookDelete, Unloaded::refused); }
bool SaleBookModuleState::canSyncTally() const { return isOwner() || m_context.can(Right::saleBookSyncTally, Unloaded::refused); }
bool SaleBookModuleState::showRates() const { return isOwner() || m_context.can(Right::catalogueRates, Unloaded::refused); }

QCoro::Task<void> SaleBookModuleState::loadAll()
{
    // Both start at once; each applies its own answer.
    auto books = loadBooks();
    auto list = loadList();
    // After this wait only the local task is used and no member, so no guarded pointer is needed
    // even if the object is gone by then.
    co_await books;
    co_await list;
}

// Sends only the filters that narrow the list, and the page, counted from 0, in each request.
// Searching " acme " with nothing else set gives "/sale-books?q=acme&page=0".
QString SaleBookModuleState::listRequestPath() const
{
    QStringList pairs;
    if (const QString q = m_search.trimmed(); !q.isEmpty()) pairs << QStringLiteral("q=") + queryComponent(q);
    if (!m_book.isEmpty()) pairs << QStringLiteral("tallyVoucherType=") + queryComponent(m_book);
    if (m_syncStatus != kAll) pairs << QStringLiteral("syncStatus=") + queryComponent(m_syncStatus);
    if (m_mode != kAll) pairs << QStringLiteral("mode=") + queryComponent(m_mode);
    pairs << QStringLiteral("page=") + QString::number(m_page);
    return QStringLiteral("/sale-books?") + pairs.join(QLatin1Char('&'));
}

QCoro::Task<void> SaleBookModuleState::loadList()
{
    if (!live()) co_return;
    const QPointer<SaleBookModuleState> self(this);
    // If load 5 starts while load 4 is waiting, the answer to 4 no longer matches and is dropped,
    // whichever arrives first. Load 4 does not clear the loading flag either, since that now
    // belongs to load 5.
    const int generation = ++m_listGeneration;
    m_loading = true;
    m_error.reset();
    emit changed();
    persistFilters();
    // The guarded pointer is tested first, because the other two tests read members that are gone
    // if the object is.
    const auto latest = [&] { return self && !self->m_closed && self->m_listGeneration == generation; };
    bool pastTheEnd = false;
    try {
        const Json answer = co_await m_context.api().call(listRequestPath());
        if (latest()) {
            applyList(answer);
            // A page emptied meanwhile (the last voucher of it deleted): show the last one left.
            pastTheEnd = m_items.empty() && m_page > 0;
        }
    } catch (const std::exception& failure) {
        if (latest()) m_error = failureText(failure);
    }
    if (!latest()) co_return;
    if (pastTheEnd) {
        // Steps back to the last page that has entries. On page 3 with a total of 40 and 20 a
        // page, (40 - 1) / 20 is 1, so page 1 is loaded. Taking at most m_page - 1 makes the page
        // fall on each retry, so the repetition ends at page 0 at the latest.
        m_page = m_total > 0 && m_pageSize > 0 ? std::min(m_page - 1, (m_total - 1) / m_pageSize) : 0;
        // The loading flag stays set during the retry, which has its own number and clears the
        // flag when it finishes.
        co_await loadList();
        co_return;
    }
    m_loading = false;
    emit changed();
}

// Bad or missing numbers get usable values: the total and page size fall back to the number of
// items received, and negatives become 0. A missing hasMore stays unset, not false, so that
// canGoNext() can work the answer out itself.
void SaleBookModuleState::applyList(const Json& answer)
{
    m_items = records(answer, "items");
    m_usedBooks = textsOf(valueAt(answer, "usedBooks"));
    m_pendingSyncCount = std::max<qint64>(0, wholeOr(answer, "pendingSyncCount", 0));
    m_total = std::max<qint64>(wholeOr(answer, "total", qint64(m_items.size())), 0);
    m_pageSize = std::max<qint64>(wholeOr(answer, "pageSize", qint64(m_items.size())), 0);
    const Json& more = valueAt(answer, "hasMore");
    m_hasMore = more.is_boolean() ? std::optional<bool>(more.get<bool>()) : std::nullopt;
}

QCoro::Task<void> SaleBookModuleState::loadBooks()
{
    if (!live()) co_return;
    const QPointer<SaleBookModuleState> self(this);
    // Counted apart from the list loads, so a new list request does not discard a books answer,
    // nor the other way round.
    const int generation = ++m_booksGeneration;
    try {
        const Json answer = co_await m_context.api().call(QStringLiteral("/sale-books/tally-books"));
        if (self && !self->m_closed && self->m_booksGeneration == generation) self->applyBooks(answer);
    } catch (const std::exception&) {
        // A failed books load keeps what was shown; the next load or poll tries again.
    }
}

void SaleBookModuleState::applyBooks(const Json& answer)
{
    std::vector<Json> books = records(answer, "saleBooks");
    m_saleBooks = std::move(books);
    m_companyName = textAt(answer, "companyName");
    const Json& ready = valueAt(answer, "bridgeReady");
    m_bridgeReady = ready.is_boolean() && ready.get<bool>();
    // An answer can end the refreshing state but never begin it. pollBooks() sees the cleared flag
    // and stops its timer, and so it does when an ordinary load brought the news first.
    if (m_refreshingBooks && !runActive(answer)) m_refreshingBooks = false;
    emit changed();
}

void SaleBookModuleState::restoreFilters()
{
    const Json stored = m_context.alive() ? m_context.api().filters().get(QString::fromLatin1(kFilterKey)) : Json();
    m_search = textAt(stored, "q");
    m_book = textAt(stored, "tallyVoucherType");
    const QString mode = textAt(stored, "mode");
    // Stored words are checked against the known lists, and one that is not there becomes "all",
    // so an odd stored value can't reach the request.
    m_mode = kSaleBookModes.contains(mode) ? mode : kAll;
    const QString status = textAt(stored, "syncStatus");
    m_syncStatus = kSaleBookSyncStatuses.contains(status) ? status : kAll;
}

// Called by each list load, so what is stored matches what was last asked for. Filters at their
// neutral value are left out, and so is the page number.
void SaleBookModuleState::persistFilters()
{
    if (!m_context.alive()) return;
    Json values = Json::object();
    if (const QString q = m_search.trimmed(); !q.isEmpty()) values["q"] = q.toStdString();
    if (!m_book.isEmpty()) values["tallyVoucherType"] = m_book.toStdString();
    if (m_mode != kAll) values["mode"] = m_mode.toStdString();
    if (m_syncStatus != kAll) values["syncStatus"] = m_syncStatus.toStdString();
    m_context.api().filters().set(QString::fromLatin1(kFilterKey), std::move(values));
}

QCoro::Task<void> SaleBookModuleState::clearFilters()
{
    if (!live()) co_return;
    const QPointer<SaleBookModuleState> self(this);
    // A search still waiting for its pause would otherwise start a second load after this one.
    m_searchTimer.stop();
    m_search.clear();
    m_book.clear();
    m_mode = kAll;
    m_syncStatus = kAll;
    m_page = 0;
    // Lets the controls show the cleared filters at once, before the wait for the store.
    emit changed();
    co_await m_context.api().filters().clear(QString::fromLatin1(kFilterKey));
    if (self) co_await self->loadList();
}

void SaleBookModuleState::setSearchText(const QString& text)
{
    if (m_closed || text == m_search) return;
    m_search = text;
    m_searchTimer.start();
    // Emitted before the load so that the clear button, which follows hasActiveFilters(), reacts
    // to the first letter.
    emit changed();
}

// A page number means nothing once the filter has changed, as the new result may have fewer pages.
void SaleBookModuleState::firstPage()
{
    m_page = 0;
    loadList();
}

void SaleBookModuleState::setBookFilter(const QString& book)
{
    if (m_closed) return;
    m_book = book.trimmed();
    firstPage();
}

void SaleBookModuleState::toggleBook(const QString& book)
{
    setBookFilter(book == m_book ? QString() : book);
}

void SaleBookModuleState::setModeFilter(const QString& mode)
{
    if (m_closed) return;
    m_mode = kSaleBookModes.contains(mode) ? mode : kAll;
    firstPage();
}

void SaleBookModuleState::setSyncStatusFilter(const QString& status)
{
    if (m_closed) return;
    m_syncStatus = kSaleBookSyncStatuses.contains(status) ? status : kAll;
    firstPage();
}

bool SaleBookModuleState::hasActiveFilters() const
{
    return !m_search.trimmed().isEmpty() || !m_book.isEmpty() || m_mode != kAll || m_syncStatus != kAll;
}

// Joins the books the server lists, the books that vouchers use and the current filter. Adding the
// filter keeps a restored choice selectable even before the books arrive. Empty names are removed,
// since an empty filter already stands for all books.
QStringList SaleBookModuleState::bookChoices() const
{
    QStringList names;
    for (const Json& book : m_saleBooks) names << textAt(book, "name");
    names << m_usedBooks << m_book;
    names.removeAll(QString());
    names.removeDuplicates();
    std::sort(names.begin(), names.end());
    return names;
}

// The server's own word comes first. Without it the count decides: with 45 entries and 20 a page,
// page 1 has a next one because 40 is less than 45, and page 2 has none because 60 is not. A page
// size of 0 allows no next page.
bool SaleBookModuleState::canGoNext() const
{
    if (m_hasMore) return *m_hasMore;
    return m_pageSize > 0 && (m_page + 1) * m_pageSize < m_total;
}

void SaleBookModuleState::previousPage()
{
    if (!canGoPrevious() || m_closed) return;
    --m_page;
    loadList();
}

void SaleBookModuleState::nextPage()
{
    if (!canGoNext() || m_closed) return;
    ++m_page;
    loadList();
}

QString SaleBookModuleState::pageText() const
{
    return QStringLiteral("Page %1 · %2").arg(m_page + 1).arg(counted(m_total, QStringLiteral("entry"), QStringLiteral("entries")));
}

// The request merely starts the refresh; its end is learned by polling. The refreshing flag
// therefore stays set when this returns and is cleared by applyBooks() or pollBooks(). If the
// request fails, no timer is started and the flag is cleared here.
QCoro::Task<void> SaleBookModuleState::refreshTallyBooks()
{
    if (m_refreshingBooks || !live()) co_return;
    const QPointer<SaleBookModuleState> self(this);
    m_refreshingBooks = true;
    m_error.reset();
    emit changed();
    try {
        co_await m_context.api().call(QStringLiteral("/sale-books/tally-books/refresh"), QStringLiteral("POST"),
                                      Json::object());
    } catch (const std::exception& failure) {
        if (!self || self->m_closed) co_return;
        m_refreshingBooks = false;
        m_error = failureText(failure);
        emit changed();
        co_return;
    }
    if (!self || self->m_closed) co_return;
    m_booksTimer.stop();
    // Starts the count anew, so that an earlier refresh doesn't use up part of this one's polls.
    m_pollCount = 0;
    m_pollRunning = false;
    m_booksTimer.start(booksPollInterval);
}

QCoro::Task<void> SaleBookModuleState::pollBooks()
{
    // A slow answer must not stack polls, nor count one that never ran.
    if (m_pollRunning || m_closed) co_return;
    const QPointer<SaleBookModuleState> self(this);
    m_pollRunning = true;
    ++m_pollCount;
    co_await loadBooks();
    if (!self) co_return;
    m_pollRunning = false;
    // Stops when an answer has shown the run to be over, or after the allowed number of polls.
    // Failed polls count too, because loadBooks() keeps its errors to itself; without the limit a
    // dead connection would leave the button disabled for good.
    if (m_closed || !m_refreshingBooks || m_pollCount >= kBooksPollLimit) {
        m_booksTimer.stop();
        if (m_closed) co_return;
        m_refreshingBooks = false;
        emit changed();
    }
}

QCoro::Task<std::optional<Json>> SaleBookModuleState::fullVoucher(QString id)
{
    const QPointer<SaleBookModuleState> self(this);
    try {
        // Thrown so that a workspace closed beforehand takes the same way out as a failed request:
        // the catch below, then an empty result.
        if (!live()) throw ApiException(QStringLiteral("The workspace is closed."));
        const Json answer = co_await m_context.api().call(QStringLiteral("/sale-books/") + pathSegment(id));
        if (self && !self->m_closed) {
            const Json& voucher = valueAt(answer, "voucher");
            // Accepts both shapes of answer: the voucher inside a "voucher" field, or the record
            // itself.
            co_return voucher.is_object() ? voucher : answer;
        }
    } catch (const std::exception& failure) {
        if (self && !self->m_closed) emit self->notice(failureText(failure));
    }
    co_return std::nullopt;
}

QCoro::Task<void> SaleBookModuleState::deleteOne(Json item, QString typed)
{
    const QString number = textAt(item, "number");
    // The right and the typed number are tested again here, so the deletion does not depend on the
    // dialog or on which buttons were shown.
    if (!canDelete() || !saleBookDeleteConfirmed(number, typed) || !live()) co_return;
    const QPointer<SaleBookModuleState> self(this);
    // A copy, because after the request the object may be gone. The workspace is still told of the
    // deletion then; only the list load and the notice are skipped.
    const SectionContext context = m_context;
    // The version as listed: a voucher changed meanwhile is not deleted unseen.
    const QString path = QStringLiteral("/sale-books/") + pathSegment(idOf(item)) + QStringLiteral("?expectedVersion=")
                         + queryComponent(textAt(item, "version"));
    try {
        co_await context.api().call(path, QStringLiteral("DELETE"));
        if (!context.alive()) throw ApiException(QStringLiteral("The workspace is closed."));
        context.api().notifyWorkspaceChanged();
        co_await context.refresh();
        if (self) co_await self->loadList();
        // Comes after the reload, so the message appears when the list has been asked for again. A
        // failed reload lands in the stored error inside loadList() and doesn't turn a done
        // deletion into a failure notice.
        if (self && !self->m_closed)
            emit self->notice(QStringLiteral("Deleted ") + number + QStringLiteral(" and restored stock."));
    } catch (const std::exception& failure) {
        if (self && !self->m_closed) emit self->notice(failureText(failure));
    }
}

// Works like deleteOne(), with its own copies of the voucher and the context, but does not refresh
// the shell. Success means that the voucher is queued, not that Tally has it, and the notice says
// so; the reloaded list brings its new status.
QCoro::Task<void> SaleBookModuleState::syncOneToTally(Json item)
{
    if (!canSyncTally() || !live()) co_return;
    const QPointer<SaleBookModuleState> self(this);
    const SectionContext context = m_context;
    const Json body = saleBookSyncBody(item);
    try {
        co_await context.api().call(QStringLiteral("/sale-books/") + pathSegment(idOf(item)) + QStringLiteral("/sync-tally"),
                                    QStringLiteral("POST"), body);
        if (!context.alive()) throw ApiException(QStringLiteral("The workspace is closed."));
        context.api().notifyWorkspaceChanged();
        if (self) co_await self->loadList();
        if (self && !self->m_closed)
            emit self->notice(textAt(item, "number") + QStringLiteral(" queued for Tally (")
                              + textAt(item, "tallyVoucherType") + QStringLiteral(")."));
    } catch (const std::exception& failure) {
        if (self && !self->m_closed) emit self->notice(failureText(failure));
    }
}
