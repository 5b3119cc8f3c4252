/*
 * Keeps the state of one voucher form and does its work: loading choices, filling lines, checking
 * and saving. The setters and coroutines store their result in members and mostly emit `changed`,
 * from which a view can redraw. Requests that only read go through `fetch`, which turns a failure
 * into text, and dialogs are called through the functions in `m_dialogs`. Since the object can be
 * destroyed or closed during any wait, coroutines hold a QPointer to it and test that, then
 * `gone()`, before touching members again. Generation counters drop late answers for a party or a
 * search that has since been replaced. `initState` has to run before `save`, because it sets the
 * ids the request carries.
 */
#include "sale_books/composer/sale_book_composer_state.h"

#include "api/api_exception.h"
#include "api/order_quantity.h"
#include "api/record_reader.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "orders/record_values.h"

#include <QDate>
#include <QElapsedTimer>
#include <QSet>
#include <QTimer>

#include <cmath>
#include <memory>
#include <variant>

namespace {

// Together these two bound the wait for a book refresh: 15 ticks of 2000 ms are about 30 seconds.
constexpr int kBooksPollMs = 2000;
constexpr int kBooksPollTicks = 15;
// Quantities are handled to three decimals, so a remainder this small is the noise of adding
// binary fractions and not goods still to send.
constexpr double kRemainderSlack = 0.001;
// Discounts are held in basis points, a hundredth of a percent each: 1000 is 10% and 10000 is the
// whole price.
constexpr qint64 kDiscountCapBps = 1000;
constexpr qint64 kWholeBps = 10000;
constexpr int kSearchLimit = 25;
constexpr int kScanLimit = 8;
constexpr int kConflictStatus = 409;
constexpr auto kDefaultBook = "Sales";
constexpr auto kDefaultLedger = "Sales";
constexpr auto kDefaultGodown = "Main Location";
// Searched for in the lowercased failure text by `save`, so it has to stay in lower case or it
// will never match.
constexpr auto kRemainderRefusal = "confirm keeping remaining items pending";

QString today()
{
    return dateOnly(QDate::currentDate());
}

// One answer or the failure's text, so that two requests in flight can be awaited one by one.
using Fetched = std::variant<Json, QString>;

// The arguments are taken by value because the coroutine outlives the caller's expression and
// needs its own copies. A QCoro task starts running when it is called, so two calls made before
// the first await are in flight together. No failure derived from std::exception leaves here as an
// exception, which lets a caller await one answer without abandoning the other.
QCoro::Task<Fetched> fetch(QPointer<SalesApi> api, QString path)
{
    try {
        if (!api) throw ApiException(QStringLiteral("The workspace is closed."));
        co_return Fetched(co_await api->call(path));
    } catch (const std::exception& failure) {
        co_return Fetched(failureText(failure));
    }
}

// A missing key or a value that is not an array gives an empty list. Items that are not strings
// are kept as their JSON text, so the number 7 becomes "7"; blank items are dropped, and the rest
// keep their surrounding spaces.
QStringList textList(const Json& answer, const char* key)
{
    QStringList texts;
    const Json* list = presentAt(answer, key);
    if (!list || !list->is_array()) return texts;
    for (const Json& item : *list) {
        const QString text = QString::fromStdString(item.is_string() ? item.get<std::string>() : item.dump());
        if (!text.trimmed().isEmpty()) texts << text;
    }
    return texts;
}

// A waiting run counts as running, so polling goes on for a refresh that has been queued but not
// begun.
bool runningStatus(const Json& answer)
{
    const QString status = textAt(valueAt(answer, "refreshRun"), "status");
    return status == QLatin1String("running") || status == QLatin1String("waiting");
}

// The whole trimmed text must be a number: " 30 " gives 30, while "30 days" and an empty field
// give nothing, which `buildForm` sends as null.
std::optional<qint64> creditDaysOf(const QString& typed)
{
    bool ok = false;
    const qint64 days = typed.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(days) : std::nullopt;
}

// For lists whose absence or bad shape may be treated as "none". Where an empty list would
// mislead, as with a party's open orders, `records` is called directly so that the failure shows.
std::vector<Json> recordsOrEmpty(const Json& answer, const char* key)
{
    try {
        return records(answer, key);
    } catch (const FormatError&) {
        return {};
    }
}

QString rightsRefusal()
{
    return QStringLiteral("Changing a line's rate needs the rate override permission; set the rate back or ask the owner.");
}

} // namespace

qint64 saleBookDiscountBps(const QString& typed)
{
    bool ok = false;
    const double percent = typed.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(percent) || percent <= 0) return 0;
    const double bps = std::min(percent, 100.0) * 100;
    // A typed 12.345 is 1234.4999… in binary; the nudge rounds its half as written.
    return std::min<qint64>(kWholeBps, std::llround(bps + 1e-7));
}

// Whole percents are written without decimals: 1000 gives "10". Anything else, such as 1250, goes
// through the hundredths format.
QString saleBookDiscountText(qint64 bps)
{
    if (bps % 100 == 0) return QString::number(bps / 100);
    return hundredthsText(bps);
}

// The three timers are children of this object and die with it. The poll timer repeats; the search
// and scan timers fire once per pause and read the text stored at that moment, not the text
// present when they were started.
SaleBookComposerState::SaleBookComposerState(SaleBookComposerSetup setup, QObject* parent)
    : QObject(parent), m_setup(std::move(setup)), m_booksRefreshTimer(new QTimer(this)),
      m_searchTimer(new QTimer(this)), m_scanTimer(new QTimer(this))
{
    m_voucherDate = today();
    m_booksRefreshTimer->setInterval(kBooksPollMs);
    connect(m_booksRefreshTimer, &QTimer::timeout, this, [this] { booksTick(); });
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(kSaleBookSearchPauseMs);
    connect(m_searchTimer, &QTimer::timeout, this, [this] { searchArticles(m_fields.search); });
    m_scanTimer->setSingleShot(true);
    m_scanTimer->setInterval(kSaleBookScanPauseMs);
    connect(m_scanTimer, &QTimer::timeout, this, [this] { lookupBarcode(m_scanText); });
    // Milliseconds since the first call, from a clock that does not jump when the system time is
    // changed. The shared pointer keeps the lambda copyable, and its copies share one clock. Being
    // a member, the clock can be replaced by another source of time.
    m_scanClock = [clock = std::make_shared<QElapsedTimer>()] {
        if (!clock->isValid()) clock->start();
        return clock->elapsed();
    };
}

SaleBookComposerState::~SaleBookComposerState() = default;

void SaleBookComposerState::setBooksPollIntervalForTests(int ms)
{
    m_booksRefreshTimer->setInterval(ms);
}

Rights SaleBookComposerState::rights() const
{
    return Rights(m_setup.api.data(), m_setup.isOwner);
}

// This and the two checks below pass for the owner or a holder of the right, and ask for refusal
// while the rights are not loaded.
bool SaleBookComposerState::showRates() const
{
    return rights().ownerOr(Right::catalogueRates, Unloaded::refused);
}

bool SaleBookComposerState::canOverrideRate() const
{
    return rights().ownerOr(Right::ordersOverrideRate, Unloaded::refused);
}

bool SaleBookComposerState::canExceedDiscountCap() const
{
    return rights().ownerOr(Right::quotationsDiscountUnlimited, Unloaded::refused);
}

// A record passed in without an id still fills the form but is saved as a new voucher, by POST and
// with a number asked for.
bool SaleBookComposerState::isEditing() const
{
    return m_setup.existing && presentAt(*m_setup.existing, "id");
}

// ---- Opening ---------------------------------------------------------------------------------

void SaleBookComposerState::initState()
{
    // A new voucher gets its id here, once, so repeated attempts to save it all name the same
    // voucher. The mutation id is likewise kept between attempts; only the confirmed retry in
    // `save` replaces it. Filling from the record comes before `loadBootstrap`, which puts its
    // number and book only into fields that are still blank.
    const bool hasId = m_setup.existing && presentAt(*m_setup.existing, "id");
    m_draftId = hasId ? textAt(*m_setup.existing, "id") : requestId();
    m_mutationId = requestId();
    if (m_setup.existing) fillFromExisting(*m_setup.existing);
    loadBootstrap();
    // Linked lines cannot be saved until the party's open orders are known, so a loaded voucher
    // that has a party asks for them at once.
    if (m_party && !idOf(*m_party).isEmpty()) fetchPartyPendingOrders(idOf(*m_party));
}

void SaleBookComposerState::fillFromExisting(const Json& voucher)
{
    m_fields.number = textAt(voucher, "number");
    const QString date = textAt(voucher, "voucherDate");
    m_voucherDate = date.isEmpty() ? today() : date;
    // Anything but "unit" is read as "pack", so the mode is one of exactly two values from here
    // on.
    m_entryMode = textAt(voucher, "entryMode") == QLatin1String("unit") ? QStringLiteral("unit") : QStringLiteral("pack");
    m_selectedBook = textAt(voucher, "tallyVoucherType");
    m_selectedClass = textAt(voucher, "tallyVoucherClass");
    // A blank ledger or godown takes the default name; `loadBootstrap` may still swap that for a
    // listed one.
    const QString ledger = textAt(voucher, "salesLedgerName");
    m_salesLedgerName = ledger.isEmpty() ? QString::fromLatin1(kDefaultLedger) : ledger;
    const QString godown = textAt(voucher, "godownName");
    m_godownName = godown.isEmpty() ? QString::fromLatin1(kDefaultGodown) : godown;
    m_fields.reference = textAt(voucher, "reference");
    m_fields.transport = textAt(voucher, "transportName");
    m_fields.agent = textAt(voucher, "agentName");
    m_fields.paymentTerms = textAt(voucher, "paymentTerms");
    m_fields.gstin = textAt(voucher, "gstin");
    m_fields.address = textAt(voucher, "address");
    m_fields.notes = textAt(voucher, "notes");
    m_fields.creditDays = textAt(voucher, "creditDays");
    const std::optional<double> bps = numberAt(voucher, "discountBps");
    m_fields.discount = saleBookDiscountText(bps ? std::llround(*bps) : 0);
    // The two flags fail in opposite directions when absent or not boolean: the remainder counts
    // as unconfirmed, so the user is asked, while syncing stays on unless the voucher says false.
    const Json& confirm = valueAt(voucher, "confirmPendingRemainder");
    m_confirmPendingRemainder = confirm.is_boolean() && confirm.get<bool>();
    const Json& sync = valueAt(voucher, "syncToTally");
    m_syncToTally = !(sync.is_boolean() && !sync.get<bool>());

    // The voucher stores its party as flat fields. They are put back into the shape of a customer
    // record, with `leadId` as `id` and `address` as `deliveryAddress`, so that later code can
    // treat a loaded party and a picked one alike.
    if (presentAt(voucher, "leadId")) {
        Json party = Json::object();
        party["id"] = us(textAt(voucher, "leadId"));
        for (const char* key : {"company", "contact", "phone", "city", "gstin"}) party[key] = us(textAt(voucher, key));
        party["deliveryAddress"] = us(textAt(voucher, "address"));
        m_party = party;
    }
    for (const Json& saved : recordsOrEmpty(voucher, "lines")) {
        SaleLineItem item;
        try {
            item.draft = OrderLineDraft::fromSavedJson(saved);
        } catch (const FormatError&) {
            continue;  // a spoiled line cannot be edited; the others can
        }
        item.lineId = textAt(saved, "lineId");
        item.sourceOrderId = textAt(saved, "sourceOrderId");
        item.sourceOrderNumber = textAt(saved, "sourceOrderNumber");
        item.sourceLineId = textAt(saved, "sourceLineId");
        // Remembers the rate each line was saved with, by line id. `typedRateWithoutRight` needs
        // it to let an overridden rate through when this user has not altered it.
        if (!item.lineId.isEmpty()) m_savedRates[item.lineId] = item.draft.ratePaise;
        m_lines.push_back(std::move(item));
    }
}

// Stops the timers so that no further poll, search or lookup begins after closing. Requests
// already in flight are not cancelled; their coroutines find out when they resume.
void SaleBookComposerState::dispose()
{
    m_disposed = true;
    m_booksRefreshTimer->stop();
    m_searchTimer->stop();
    m_scanTimer->stop();
}

// Loads the book, godown and ledger lists and, for a new voucher, the next number. The silent form
// is used by the refresh poll: it shows no loading state and reports no failure, leaving the
// earlier lists in place until a later tick succeeds.
QCoro::Task<void> SaleBookComposerState::loadBootstrap(bool silent)
{
    const QPointer<SaleBookComposerState> self(this);
    if (!silent) {
        m_loading = true;
        emit changed();
    }
    // Both asked at once; a failure of either applies nothing.
    QCoro::Task<Fetched> booksTask = fetch(m_setup.api, QStringLiteral("/sale-books/tally-books"));
    // Left empty when editing, since that voucher has its own number. The task is created before
    // the first await below, so both requests travel at the same time.
    std::optional<QCoro::Task<Fetched>> numberTask;
    if (!isEditing()) numberTask.emplace(fetch(m_setup.api, QStringLiteral("/sale-books/next-number")));
    const Fetched books = co_await std::move(booksTask);
    Fetched number = Json::object();
    if (numberTask) number = co_await std::move(*numberTask);
    // The pointer is tested first because `gone()` is itself a member call and needs a living
    // object.
    if (!self || gone()) co_return;

    std::optional<QString> failed;
    if (const auto* text = std::get_if<QString>(&books)) failed = *text;
    else if (const auto* numberText = std::get_if<QString>(&number)) failed = *numberText;
    if (!failed) {
        const Json& answer = std::get<Json>(books);
        m_saleBooks = recordsOrEmpty(answer, "saleBooks");
        // An empty list in the answer does not replace one loaded earlier, so the choices do not
        // vanish during a refresh.
        if (const QStringList listed = textList(answer, "godowns"); !listed.isEmpty()) m_godowns = listed;
        if (const QStringList listed = textList(answer, "salesLedgers"); !listed.isEmpty()) m_salesLedgers = listed;
        m_companyName = textAt(answer, "companyName");
        const Json& ready = valueAt(answer, "bridgeReady");
        m_bridgeReady = ready.is_boolean() && ready.get<bool>();
        // The flag is only ever cleared here, when the run is neither running nor waiting any
        // more; `booksTick` sees that and stops the timer.
        if (m_refreshingBooks && !runningStatus(answer)) m_refreshingBooks = false;
        const QString next = textAt(std::get<Json>(number), "nextNumber");
        // A number typed while the request was under way is kept; the proposed one goes only into
        // a blank field.
        if (m_fields.number.trimmed().isEmpty() && !next.isEmpty()) m_fields.number = next;
        if (m_selectedBook.isEmpty())
            m_selectedBook = m_saleBooks.empty() ? QString::fromLatin1(kDefaultBook) : textAt(m_saleBooks.front(), "name");
        // With a list loaded, the chosen name has to be in it. If the default "Main Location" is
        // held and the list has "Store A" and "Store B", "Store A" is taken. With no list the name
        // stays as it is. The ledger follows the same rule.
        if (!m_godowns.isEmpty() && !m_godowns.contains(m_godownName)) m_godownName = m_godowns.front();
        if (!m_salesLedgers.isEmpty() && !m_salesLedgers.contains(m_salesLedgerName))
            m_salesLedgerName = m_salesLedgers.front();
    } else if (!silent) {
        m_error = *failed;
    }
    if (!silent) m_loading = false;
    emit changed();
}

// The POST only starts the refresh. Its result is picked up by `booksTick`, which reloads the
// lists until the run ends or the tick limit is reached.
QCoro::Task<void> SaleBookComposerState::refreshTallyBooks()
{
    const QPointer<SaleBookComposerState> self(this);
    const QPointer<SalesApi> api = m_setup.api;
    m_refreshingBooks = true;
    m_error.reset();
    emit changed();
    try {
        if (!api) throw ApiException(QStringLiteral("The workspace is closed."));
        co_await api->call(QStringLiteral("/sale-books/tally-books/refresh"), QStringLiteral("POST"), Json::object());
    } catch (const std::exception& failure) {
        if (!self || gone()) co_return;
        m_refreshingBooks = false;
        m_error = failureText(failure);
        emit changed();
        co_return;
    }
    if (!self || gone()) co_return;
    // Stopping and zeroing the count gives a second refresh its full 15 ticks, even if an earlier
    // poll was still going.
    m_booksRefreshTimer->stop();
    m_booksTicks = 0;
    m_booksRefreshTimer->start();
}

QCoro::Task<void> SaleBookComposerState::booksTick()
{
    const QPointer<SaleBookComposerState> self(this);
    // Skipped ticks count as well, so slow answers do not stretch the limit beyond 15 intervals.
    ++m_booksTicks;
    // A tick that comes while the previous one still waits is skipped, so answers never overlap.
    if (!m_booksTickRunning) {
        m_booksTickRunning = true;
        co_await loadBootstrap(true);
        if (!self) co_return;
        // Cleared before the checks below, so that no path leaves the flag set and makes later
        // ticks skip their load.
        m_booksTickRunning = false;
    }
    if (gone() || !m_refreshingBooks || m_booksTicks >= kBooksPollTicks) {
        m_booksRefreshTimer->stop();
        // Reached with the flag still set only when the ticks ran out. The refresh is then shown
        // as finished although no answer said so.
        if (!gone() && m_refreshingBooks) {
            m_refreshingBooks = false;
            emit changed();
        }
    }
}

QCoro::Task<void> SaleBookComposerState::pickManualBookName()
{
    const QPointer<SaleBookComposerState> self(this);
    // Copied to a local so that the callable lives through the wait, whatever happens to this
    // object. The other dialog functions are held in the same way.
    const auto prompt = m_dialogs.bookName;
    if (!prompt) co_return;
    const std::optional<QString> name = co_await prompt(m_screen, m_selectedBook);
    if (!self || gone() || !name || name->trimmed().isEmpty()) co_return;
    m_selectedBook = name->trimmed();
    // The class belonged to the previous book, and a name typed by hand may have no record that
    // lists its classes.
    m_selectedClass.clear();
    emit changed();
}

// ---- Derived values -----------------------------------------------------------------------

std::optional<Json> SaleBookComposerState::selectedBookRecord() const
{
    // The first record with that name wins. A name typed by hand normally has no record, which
    // leaves `availableClasses` empty.
    for (const Json& book : m_saleBooks)
        if (textAt(book, "name") == m_selectedBook) return book;
    return std::nullopt;
}

QStringList SaleBookComposerState::availableClasses() const
{
    const std::optional<Json> book = selectedBookRecord();
    QStringList classes;
    if (book)
        for (const QString& name : textList(*book, "classes")) classes << name.trimmed();
    return classes;
}

// The selected book is appended when the list lacks it, so a typed name can still be shown as
// chosen: "Sales" and "Export" listed with "Retail" selected give three choices. Blank and
// repeated names are left out.
QStringList SaleBookComposerState::bookChoices() const
{
    QStringList choices;
    for (const Json& book : m_saleBooks) {
        const QString name = textAt(book, "name");
        if (!name.isEmpty() && !choices.contains(name)) choices << name;
    }
    if (!m_selectedBook.isEmpty() && !choices.contains(m_selectedBook)) choices << m_selectedBook;
    return choices;
}

QStringList SaleBookComposerState::ledgerChoices() const
{
    QStringList choices = m_salesLedgers;
    if (!m_salesLedgerName.isEmpty() && !choices.contains(m_salesLedgerName)) choices << m_salesLedgerName;
    // The current name was checked before being added, but the loaded list may itself hold a name
    // twice.
    choices.removeDuplicates();
    return choices;
}

QStringList SaleBookComposerState::godownChoices() const
{
    QStringList choices = m_godowns;
    if (!m_godownName.isEmpty() && !choices.contains(m_godownName)) choices << m_godownName;
    choices.removeDuplicates();
    return choices;
}

double SaleBookComposerState::totalQuantity() const
{
    double total = 0;
    for (const SaleLineItem& line : m_lines) total += line.draft.effectiveQuantity();
    // Rounded once, after the sum, so that 0.1 + 0.2 gives 0.3 without a binary tail.
    return roundQty3(total);
}

// The discount is read once and applied to each line before adding. If a line or the sum raises an
// ApiException the result is 0, not the part summed so far, which could pass for a real total.
qint64 SaleBookComposerState::totalPaise() const
{
    const qint64 bps = discountBps();
    qint64 total = 0;
    try {
        for (const SaleLineItem& line : m_lines) total = addPaise(total, line.draft.totalPaise(bps));
    } catch (const ApiException&) {
        return 0;
    }
    return total;
}

// An empty order list proves nothing by itself: it is also empty while loading and after a
// failure. `save` asks this before it relies on the remainder check.
bool SaleBookComposerState::openOrdersKnown() const
{
    return !m_loadingPartyOrders && !m_partyOrdersError;
}

// Tells whether an order that this voucher draws on would keep something undelivered. Sent
// quantities are added up per order line, so with 10 pending, voucher lines of 6 and 3 leave 1 and
// give true, while 6 and 4 give false. Orders with no line on the voucher are ignored.
bool SaleBookComposerState::hasPendingRemainderOnLinkedOrders() const
{
    if (m_openOrders.empty()) return false;
    std::map<QString, double> dispatched;
    QSet<QString> touched;
    for (const SaleLineItem& line : m_lines) {
        if (!line.isLinkedToOrder()) continue;
        // The key joins the order id and the line id, because a line id or product id alone could
        // recur in another order. It must be built like the one looked up below, including the
        // fall back to the product id when there is no line id.
        const QString key = line.sourceOrderId + QStringLiteral("::")
                            + (line.sourceLineId.isEmpty() ? line.draft.productId : line.sourceLineId);
        dispatched[key] += roundQty3(line.draft.effectiveQuantity());
        touched.insert(line.sourceOrderId);
    }
    if (touched.isEmpty()) return false;
    for (const Json& order : m_openOrders) {
        const QString orderId = textAt(order, "id");
        if (!touched.contains(orderId)) continue;
        for (const Json& line : recordsOrEmpty(order, "lines")) {
            const QString lineKey = presentAt(line, "lineId") ? textAt(line, "lineId") : textAt(line, "productId");
            const double pending = numberAt(line, "pendingQty").value_or(0);
            const auto sent = dispatched.find(orderId + QStringLiteral("::") + lineKey);
            // An order line that is not on the voucher counts as 0 sent, so leaving out one line
            // of a touched order is a remainder too. Sending more than is pending gives a negative
            // difference and passes.
            if (pending - (sent == dispatched.end() ? 0.0 : sent->second) > kRemainderSlack) return true;
        }
    }
    return false;
}

// An overridden rate needs the right unless it equals the rate the line was saved with. A line
// saved at 12500 paise passes at 12500 and is refused at 12000; a new line has no saved rate, so
// its override is refused.
bool SaleBookComposerState::typedRateWithoutRight() const
{
    if (canOverrideRate()) return false;
    for (const SaleLineItem& line : m_lines) {
        if (!line.draft.rateOverridden) continue;
        const auto saved = m_savedRates.find(line.lineId);
        if (line.lineId.isEmpty() || saved == m_savedRates.end() || saved->second != line.draft.ratePaise) return true;
    }
    return false;
}

// Builds the `form` part of the request from the current fields, trimming typed text. One line
// pulled from an order is enough to make the mode "from_sale_order", even among direct lines.
Json SaleBookComposerState::buildForm(bool confirmedRetry) const
{
    bool linked = false;
    Json lines = Json::array();
    for (const SaleLineItem& line : m_lines) {
        linked = linked || line.isLinkedToOrder();
        lines.push_back(line.toSaleBookLineJson());
    }
    const auto trimmedOr = [](const QString& text, const char* fallback) {
        const QString trimmed = text.trimmed();
        return us(trimmed.isEmpty() ? QString::fromLatin1(fallback) : trimmed);
    };
    Json form = Json::object();
    form["leadId"] = m_party ? us(idOf(*m_party)) : std::string();
    form["mode"] = linked ? "from_sale_order" : "direct";
    // A blank number is left out altogether instead of being sent as empty text.
    if (const QString number = m_fields.number.trimmed(); !number.isEmpty()) form["number"] = us(number);
    form["voucherDate"] = us(m_voucherDate);
    form["tallyVoucherType"] = us(m_selectedBook.trimmed());
    form["tallyVoucherClass"] = us(m_selectedClass.trimmed());
    form["salesLedgerName"] = trimmedOr(m_salesLedgerName, kDefaultLedger);
    form["godownName"] = trimmedOr(m_godownName, kDefaultGodown);
    form["reference"] = us(m_fields.reference.trimmed());
    form["transportName"] = us(m_fields.transport.trimmed());
    form["agentName"] = us(m_fields.agent.trimmed());
    form["paymentTerms"] = us(m_fields.paymentTerms.trimmed());
    if (const std::optional<qint64> days = creditDaysOf(m_fields.creditDays)) form["creditDays"] = *days;
    else form["creditDays"] = nullptr;
    form["gstin"] = us(m_fields.gstin.trimmed());
    form["address"] = us(m_fields.address.trimmed());
    form["notes"] = us(m_fields.notes.trimmed());
    form["discountBps"] = discountBps();
    form["entryMode"] = us(m_entryMode);
    // Either source is enough: the retry that `save` makes after a refusal, or the choice already
    // stored on the form.
    form["confirmPendingRemainder"] = confirmedRetry || m_confirmPendingRemainder;
    form["syncToTally"] = m_syncToTally;
    form["lines"] = lines;
    return form;
}

// ---- Saving -------------------------------------------------------------------------------

QCoro::Task<bool> SaleBookComposerState::ask(SaleBookQuestion question)
{
    // With no dialog function set, a question counts as declined, so nothing is confirmed without
    // the user.
    const auto asker = m_dialogs.ask;
    if (!asker) co_return false;
    co_return co_await asker(m_screen, std::move(question));
}

// Checks the form, asks about a remainder if needed, sends the voucher and handles a refusal. The
// checks run from the top and stop at the first failure, before anything is sent or marked busy.
// `forceConfirmPending` is true only on the retry this method makes itself.
QCoro::Task<void> SaleBookComposerState::save(bool forceConfirmPending)
{
    const QPointer<SaleBookComposerState> self(this);
    const QPointer<SalesApi> api = m_setup.api;
    const auto refuse = [this](const QString& text) {
        m_error = text;
        emit changed();
    };
    if (!m_party) co_return refuse(QStringLiteral("Choose a customer / Tally party first."));
    if (m_selectedBook.trimmed().isEmpty()) co_return refuse(QStringLiteral("Choose a Tally Sale Book first."));
    if (m_lines.empty()) co_return refuse(QStringLiteral("Add at least one item to this Sale Book entry."));
    // Exactly 10% (1000) passes for everyone; 10.01% gives 1001 and needs the right.
    if (discountBps() > kDiscountCapBps && !canExceedDiscountCap())
        co_return refuse(QStringLiteral("Owner approval is needed for a discount above 10%."));
    if (typedRateWithoutRight()) co_return refuse(rightsRefusal());
    bool linked = false;
    for (const SaleLineItem& line : m_lines) linked = linked || line.isLinkedToOrder();
    // Without the party's open orders the remainder check cannot tell what stays pending.
    if (linked && !openOrdersKnown())
        co_return refuse(QStringLiteral("The party's open Sale Orders are not loaded yet. Retry loading them before saving."));
    // The version the voucher was opened with. It goes out as `expectedVersion`, so an edit
    // without it is refused here instead of being sent with a guess.
    const std::optional<qint64> version =
        isEditing() ? wholeAt(*m_setup.existing, "version") : std::optional<qint64>();
    if (isEditing() && !version)
        co_return refuse(QStringLiteral("This voucher's version is not known. Go back and open it again before saving."));

    const bool confirmed = forceConfirmPending || m_confirmPendingRemainder;
    if (hasPendingRemainderOnLinkedOrders() && !confirmed) {
        // Named first: g++ 12 mishandles string literals in a braced list inside co_await.
        SaleBookQuestion question;
        question.title = QStringLiteral("Keep remaining Sale Order qty pending?");
        question.text = QStringLiteral("You are dispatching partial quantities from one or more Sale Orders. The remaining "
                                       "quantities will stay pending in the Sale Order Book for future dispatch.");
        question.decline = QStringLiteral("Review quantities");
        question.accept = QStringLiteral("Confirm & keep pending");
        const bool yes = co_await ask(std::move(question));
        if (!self || gone() || !yes) co_return;
        // Stored, not just used for this request: the form then carries the confirmation, and
        // another attempt after a failure does not ask again.
        m_confirmPendingRemainder = true;
    }

    // Set only after the question is answered, so a declined dialog has no busy state to undo. The
    // body is built after it too and takes the fields as they are now.
    m_busy = true;
    m_error.reset();
    emit changed();
    Json body = Json::object();
    QString path = QStringLiteral("/sale-books");
    QString method = QStringLiteral("POST");
    if (isEditing()) {
        path += QLatin1Char('/') + pathSegment(m_draftId);
        method = QStringLiteral("PUT");
        // An edit names the voucher in the path and sends the version; a new voucher sends its own
        // id in the body.
        body["mutationId"] = us(m_mutationId);
        body["expectedVersion"] = *version;
    } else {
        body["id"] = us(m_draftId);
        body["mutationId"] = us(m_mutationId);
    }
    body["form"] = buildForm(forceConfirmPending);

    std::optional<QString> failed;
    int status = 0;
    try {
        if (!api) throw ApiException(QStringLiteral("The workspace is closed."));
        co_await api->call(path, method, body);
        // Comes before the check on this object, so the rest of the workspace hears of a
        // successful save even if the composer was closed meanwhile. The pointer is tested again
        // because the API object may have gone during the wait.
        if (api) api->notifyWorkspaceChanged();
    } catch (const ApiException& failure) {
        // This handler has to stand before the general one, which could not supply the status that
        // marks a conflict.
        failed = failure.message();
        status = failure.status();
    } catch (const std::exception& failure) {
        failed = failureText(failure);
    }
    if (!self || gone()) co_return;
    m_busy = false;
    if (!failed) {
        // The callback comes last because it may lead to this composer being removed; no member is
        // touched after it.
        emit changed();
        if (m_setup.onSaved) m_setup.onSaved();
        co_return;
    }
    const bool remainderRefusal = failed->toLower().contains(QLatin1String(kRemainderRefusal));
    // A retry that was already confirmed shows its failure and does not ask again, so the
    // recursion below goes one level deep at most.
    if (forceConfirmPending || !remainderRefusal) {
        m_error = status == kConflictStatus
                      ? QStringLiteral("This voucher was changed elsewhere. Your entries are kept here; go back and "
                                       "open the voucher again to see the latest version before saving.")
                      : *failed;
        emit changed();
        co_return;
    }
    emit changed();
    SaleBookQuestion question;
    question.title = QStringLiteral("Confirm pending remainder");
    question.text = *failed;
    question.decline = QStringLiteral("Cancel");
    question.accept = QStringLiteral("Confirm & save");
    const bool again = co_await ask(std::move(question));
    if (!self || gone() || !again) co_return;
    m_confirmPendingRemainder = true;
    // The retry carries a changed form and goes out under a new mutation id. The draft id stays
    // the same, so it still concerns the same voucher. Calling `save` again repeats all the
    // checks, as fields may have changed while the dialog was open.
    m_mutationId = requestId();
    co_await save(true);
}

// ---- Party --------------------------------------------------------------------------------

void SaleBookComposerState::applyParty(const Json& record)
{
    // Values in the party's record replace what the form holds; where the record has none, the
    // typed text stays. An agent typed by hand therefore survives choosing a party without one,
    // but not a party with its own.
    m_party = record;
    const auto take = [&record](QString& field, const char* key) {
        field = presentAt(record, key) ? trimmedTextAt(record, key) : field.trimmed();
    };
    take(m_fields.gstin, "gstin");
    take(m_fields.address, "deliveryAddress");
    take(m_fields.transport, "preferredTransport");
    take(m_fields.agent, "agentName");
    take(m_fields.paymentTerms, "paymentTerms");
    if (presentAt(record, "creditDays")) m_fields.creditDays = textAt(record, "creditDays");
    // The previous party's orders must not be offered for the new one. The caller has to follow
    // with `fetchPartyPendingOrders` to fill the list again.
    m_openOrders.clear();
    m_partyOrdersError.reset();
}

QCoro::Task<void> SaleBookComposerState::chooseCustomer()
{
    const QPointer<SaleBookComposerState> self(this);
    const auto picker = m_dialogs.recordPicker;
    if (!picker || gone()) co_return;
    WorkspaceRecordPick pick;
    pick.customers = true;
    if (m_party) pick.selected << idOf(*m_party);
    const std::optional<std::vector<Json>> chosen = co_await picker(m_screen, m_setup.api, pick);
    if (!self || gone() || !chosen || chosen->empty()) co_return;
    const Json record = chosen->front();
    // Lines pulled from another party's orders would dispatch that party's goods to this one.
    int linked = 0;
    for (const SaleLineItem& line : m_lines) linked += line.isLinkedToOrder() ? 1 : 0;
    // Choosing the same party again keeps its pulled lines and asks nothing.
    if (linked > 0 && m_party && idOf(*m_party) != idOf(record)) {
        const QString oldParty = textAt(*m_party, "company");
        SaleBookQuestion question;
        question.title = QStringLiteral("Change party?");
        question.text = QStringLiteral("Remove the ") + counted(linked, QStringLiteral("line")) + QStringLiteral(" pulled from ")
                        + (oldParty.isEmpty() ? QStringLiteral("the previous party") : oldParty)
                        + QStringLiteral("'s sale orders?");
        question.decline = QStringLiteral("Keep previous party");
        question.accept = QStringLiteral("Remove & change party");
        const bool remove = co_await ask(std::move(question));
        if (!self || gone() || !remove) co_return;
        // Only pulled lines go; direct lines suit any party. Declining returns above this point,
        // with the old party and its lines untouched.
        std::erase_if(m_lines, [](const SaleLineItem& line) { return line.isLinkedToOrder(); });
    }
    applyParty(record);
    emit changed();
    co_await fetchPartyPendingOrders(idOf(record));
}

QCoro::Task<void> SaleBookComposerState::quickAddCustomer()
{
    const QPointer<SaleBookComposerState> self(this);
    const QPointer<SalesApi> api = m_setup.api;
    const auto editor = m_dialogs.newCustomer;
    if (!editor || !api || gone()) co_return;
    const bool saved = co_await editor(m_screen, *api);
    if (!self || gone() || !saved) co_return;
    // Saving a customer does not select it: the picker opens next, and the choice follows the
    // usual path with its question about pulled lines.
    co_await chooseCustomer();
}

QCoro::Task<void> SaleBookComposerState::fetchPartyPendingOrders(QString partyId)
{
    const QPointer<SaleBookComposerState> self(this);
    const QPointer<SalesApi> api = m_setup.api;
    // Each request takes a new number. If party A is request 1 and party B request 2, a late
    // answer to 1 no longer matches and is dropped, and the loading flag is left for request 2 to
    // clear.
    const qint64 generation = ++m_partyGeneration;
    m_loadingPartyOrders = true;
    m_partyOrdersError.reset();
    emit changed();
    const Fetched answer = co_await fetch(api, QStringLiteral("/sale-books/party-pending-orders/") + pathSegment(partyId));
    // Only the answer for the party chosen now fills the list.
    if (!self || gone() || generation != m_partyGeneration) co_return;
    if (const auto* failure = std::get_if<QString>(&answer)) {
        m_partyOrdersError = *failure;
    } else {
        try {
            // The strict reader is used on purpose: a malformed answer becomes an error and blocks
            // saving linked lines, where an empty list would look like nothing pending.
            m_openOrders = records(std::get<Json>(answer), "openOrders");
        } catch (const FormatError& spoiled) {
            m_partyOrdersError = failureText(spoiled);
        }
    }
    m_loadingPartyOrders = false;
    emit changed();
}

void SaleBookComposerState::retryPartyPendingOrders()
{
    if (m_party && !gone()) fetchPartyPendingOrders(idOf(*m_party));
}

// ---- Direct lines -------------------------------------------------------------------------

QCoro::Task<void> SaleBookComposerState::searchArticles(QString text)
{
    const QPointer<SaleBookComposerState> self(this);
    const QString query = text.trimmed();
    // Raised before the test for empty text, so that clearing the field also discards the answer
    // to a search still in flight.
    const qint64 generation = ++m_searchGeneration;
    if (query.isEmpty()) {
        m_searchResults.clear();
        m_searching = false;
        emit changed();
        co_return;
    }
    m_searching = true;
    emit changed();
    const Fetched answer = co_await fetch(m_setup.api, QStringLiteral("/order-forms/lookup?q=") + queryComponent(query)
                                                           + QStringLiteral("&limit=") + QString::number(kSearchLimit));
    // An overtaken search changes nothing.
    if (!self || gone() || generation != m_searchGeneration) co_return;
    // A failed search shows no message and leaves the earlier results standing.
    if (const auto* found = std::get_if<Json>(&answer)) m_searchResults = recordsOrEmpty(*found, "items");
    m_searching = false;
    emit changed();
}

QCoro::Task<void> SaleBookComposerState::lookupBarcode(QString text)
{
    const QPointer<SaleBookComposerState> self(this);
    const QString code = text.trimmed();
    // The busy flag is held until the variant picker closes, so a second scan during the lookup or
    // the dialog is ignored, not queued.
    if (code.isEmpty() || m_barcodeLookupBusy || gone()) co_return;
    m_barcodeLookupBusy = true;
    // When the lookup was started in another way, a pending pause timer would otherwise look up
    // the same code a second time.
    m_scanTimer->stop();
    m_searching = true;
    emit changed();
    const Fetched answer = co_await fetch(m_setup.api, QStringLiteral("/order-forms/lookup?barcode=") + queryComponent(code)
                                                           + QStringLiteral("&limit=") + QString::number(kScanLimit));
    if (!self) co_return;
    if (gone()) {
        m_barcodeLookupBusy = false;
        co_return;
    }
    if (const auto* failure = std::get_if<QString>(&answer)) {
        emit notice(*failure);
    } else {
        const std::vector<Json> items = recordsOrEmpty(std::get<Json>(answer), "items");
        if (items.empty()) {
            emit notice(QStringLiteral("No article matched barcode \"") + code + QStringLiteral("\"."));
        } else {
            // Field and trace are reset before the picker opens, so that the next scan is measured
            // from empty text and not as a continuation of this code. When nothing matched, the
            // typed code stays for correction.
            m_fields.barcode.clear();
            m_scanTrace.lastLength = 0;
            emit changed();
            // The first match is used. The code goes along so that the picker can tell which
            // barcode was scanned.
            co_await openVariantPicker(items.front(), code);
            if (!self) co_return;
        }
    }
    m_barcodeLookupBusy = false;
    if (gone()) co_return;
    m_searching = false;
    emit changed();
}

QCoro::Task<void> SaleBookComposerState::browseCatalogue()
{
    const QPointer<SaleBookComposerState> self(this);
    const QPointer<SalesApi> api = m_setup.api;
    const auto picker = m_dialogs.recordPicker;
    if (!picker || gone()) co_return;
    WorkspaceRecordPick pick;
    pick.forOrders = true;
    const std::optional<std::vector<Json>> chosen = co_await picker(m_screen, api, pick);
    if (!self || gone() || !chosen || chosen->empty()) co_return;
    m_busy = true;
    emit changed();
    Json ids = Json::array();
    // The picker's records serve only for their ids; the full articles are then requested by those
    // ids.
    for (const Json& record : *chosen) ids.push_back(us(idOf(record)));
    Json body = Json::object();
    body["ids"] = ids;
    std::vector<Json> items;
    try {
        if (!api) throw ApiException(QStringLiteral("The workspace is closed."));
        const Json answer = co_await api->call(QStringLiteral("/order-forms/articles"), QStringLiteral("POST"), body);
        if (!self || gone()) co_return;
        items = records(answer, "items");
    } catch (const std::exception& failure) {
        if (!self || gone()) co_return;
        m_busy = false;
        m_error = failureText(failure);
        emit changed();
        co_return;
    }
    // A single article goes to the variant picker for a closer choice; several are turned into
    // draft lines directly. Busy is lifted first so that it does not last as long as the dialog.
    if (items.size() == 1) {
        m_busy = false;
        emit changed();
        co_await openVariantPicker(items.front());
        co_return;
    }
    std::vector<OrderLineDraft> drafts;
    for (const Json& item : items) drafts.push_back(OrderLineDraft::fromProduct(item, m_entryMode, QStringLiteral("catalogue")));
    m_busy = false;
    mergeDirectLines(drafts);
}

QCoro::Task<void> SaleBookComposerState::openVariantPicker(Json article, std::optional<QString> scannedBarcode)
{
    const QPointer<SaleBookComposerState> self(this);
    const auto picker = m_dialogs.variantPicker;
    if (!picker || gone()) co_return;
    // Nothing may fire behind the open dialog: a late scan or search would change the form while
    // the user is choosing.
    m_scanTimer->stop();
    m_searchTimer->stop();
    OrderVariantPickerArgs args;
    args.api = m_setup.api;
    args.article = std::move(article);
    args.entryMode = m_entryMode;
    args.rateSource = QStringLiteral("catalogue");
    args.scannedBarcode = std::move(scannedBarcode);
    const std::optional<std::vector<OrderLineDraft>> picked = co_await picker(m_screen, std::move(args));
    if (!self || gone() || !picked || picked->empty()) co_return;
    mergeDirectLines(*picked);
}

// Adds drafts to the direct lines by copying those out, merging, and writing them back to their
// places. With lines direct, pulled, direct, `at` holds 0 and 2; the merged drafts return to those
// two positions and new ones go to the end. This relies on `mergeNewLines` keeping existing drafts
// in order and appending the rest.
void SaleBookComposerState::mergeDirectLines(const std::vector<OrderLineDraft>& drafts)
{
    // The merge of the order composer, over the direct lines only: a pulled line keeps its source.
    std::vector<std::size_t> at;
    std::vector<OrderLineDraft> direct;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].isLinkedToOrder()) continue;
        at.push_back(i);
        direct.push_back(m_lines[i].draft);
    }
    const std::size_t before = direct.size();
    // The last argument is the number of pulled lines, here 3 - 2 = 1 for the example above, so
    // that they count towards the line limit as well.
    const MergeOutcome outcome = mergeNewLines(direct, drafts, false, m_lines.size() - before);
    // Only the draft is replaced, so the line keeps its id and can still be matched with its saved
    // rate.
    for (std::size_t i = 0; i < before; ++i) m_lines[at[i]].draft = direct[i];
    for (std::size_t i = before; i < direct.size(); ++i) {
        SaleLineItem item;
        item.draft = direct[i];
        m_lines.push_back(std::move(item));
    }
    m_searchResults.clear();
    m_fields.search.clear();
    ++m_searchGeneration;
    emit changed();
    if (outcome.leftOut > 0)
        emit notice(counted(outcome.leftOut, QStringLiteral("line")) + QStringLiteral(" left out: a Sale Book entry holds at most ")
                    + QString::number(kMaxOrderLines) + QStringLiteral(" lines."));
}

QCoro::Task<void> SaleBookComposerState::openPullFromSaleOrderDialog()
{
    const QPointer<SaleBookComposerState> self(this);
    const auto pull = m_dialogs.pull;
    if (!pull || gone() || m_openOrders.empty()) co_return;
    PullRequest request;
    request.openOrders = Json::array();
    // The dialog works on copies of the orders and lines, so cancelling it leaves the voucher as
    // it was.
    for (const Json& order : m_openOrders) request.openOrders.push_back(order);
    request.currentLines = m_lines;
    request.partyCompany = m_party ? textAt(*m_party, "company") : QString();
    request.entryMode = m_entryMode;
    request.confirmPendingRemainder = m_confirmPendingRemainder;
    request.ratesVisible = showRates();
    const std::optional<PullOutcome> outcome = co_await pull(m_screen, std::move(request));
    if (!self || gone() || !outcome) co_return;
    // Only the order-linked lines are replaced; direct lines stay, ahead of the pulled ones.
    std::erase_if(m_lines, [](const SaleLineItem& line) { return line.isLinkedToOrder(); });
    // The limit covers direct and pulled lines together. With room for 2 and 5 lines pulled, the
    // first 2 are taken and the notice reports 3. The comparison comes first because the unsigned
    // subtraction would wrap around if the list were over the limit.
    const std::size_t room = m_lines.size() >= std::size_t(kMaxOrderLines) ? 0 : kMaxOrderLines - m_lines.size();
    const std::size_t taken = std::min(room, outcome->pulledLines.size());
    m_lines.insert(m_lines.end(), outcome->pulledLines.begin(), outcome->pulledLines.begin() + qsizetype(taken));
    // An outcome without lines only removes the earlier pulled ones; the confirmation and the
    // terms stay as they are.
    if (!outcome->pulledLines.empty()) {
        m_confirmPendingRemainder = outcome->confirmPendingRemainder;
        // Unlike `applyParty`, this fills blank fields only, so terms already on the form win over
        // those of the orders.
        const auto fill = [](QString& field, const QString& value) {
            if (field.trimmed().isEmpty() && !value.isEmpty()) field = value;
        };
        fill(m_fields.transport, outcome->transportName);
        fill(m_fields.agent, outcome->agentName);
        fill(m_fields.paymentTerms, outcome->paymentTerms);
        if (m_fields.creditDays.trimmed().isEmpty() && outcome->creditDays)
            m_fields.creditDays = QString::number(*outcome->creditDays);
    }
    emit changed();
    if (const std::size_t dropped = outcome->pulledLines.size() - taken; dropped > 0)
        emit notice(counted(qint64(dropped), QStringLiteral("line")) + QStringLiteral(" left out: a Sale Book entry holds at most ")
                    + QString::number(kMaxOrderLines) + QStringLiteral(" lines."));
}

void SaleBookComposerState::ignoreSaleOrders()
{
    // Drops the pulled lines and keeps the open orders loaded, so they can be pulled again later.
    std::erase_if(m_lines, [](const SaleLineItem& line) { return line.isLinkedToOrder(); });
    emit changed();
}

void SaleBookComposerState::removeLine(std::size_t index)
{
    // An index that no longer exists, for instance from a row drawn before another removal, is
    // ignored.
    if (index >= m_lines.size()) return;
    m_lines.erase(m_lines.begin() + qsizetype(index));
    emit changed();
}

void SaleBookComposerState::lineEdited()
{
    // The line itself has already been altered by the caller; this only announces it so that
    // totals and checks are drawn anew.
    emit changed();
}

// ---- Typing -------------------------------------------------------------------------------

void SaleBookComposerState::barcodeChanged(const QString& text)
{
    // Only text that arrives as a burst, as from a scanner, starts the timer. Each change stops it
    // first, so the lookup waits for the end of the code and does not run on its first half. No
    // `changed` is emitted for typing here.
    m_fields.barcode = text;
    const bool burst = noteScanChange(m_scanTrace, text, m_scanClock(), kSaleBookScanBurst);
    m_scanTimer->stop();
    if (burst) {
        m_scanText = text;
        m_scanTimer->start();
    }
}

void SaleBookComposerState::searchChanged(const QString& text)
{
    m_fields.search = text;
    // Each keystroke starts the pause again, so one search goes out for the last text and not one
    // per letter.
    m_searchTimer->stop();
    m_searchTimer->start();
}

bool SaleBookComposerState::scanTimerActive() const
{
    return m_scanTimer->isActive();
}

bool SaleBookComposerState::searchTimerActive() const
{
    return m_searchTimer->isActive();
}

// Takes a pointer to the member to write, so one setter serves all the text fields. Pass `redraw`
// as false when nothing else on the form depends on the value.
void SaleBookComposerState::setText(QString SaleBookFields::*field, const QString& value, bool redraw)
{
    m_fields.*field = value;
    if (redraw) emit changed();
}

void SaleBookComposerState::chooseBook(const QString& name)
{
    if (name == m_selectedBook) return;
    // The book has to be set before the next line, because `availableClasses` reads the selected
    // one. A class that the new book also offers is kept; any other is cleared.
    m_selectedBook = name;
    if (!availableClasses().contains(m_selectedClass)) m_selectedClass.clear();
    emit changed();
}

void SaleBookComposerState::chooseClass(const QString& name)
{
    m_selectedClass = name;
    emit changed();
}

void SaleBookComposerState::setSalesLedger(const QString& name)
{
    // Stored without `changed`, as is the godown below: a view that shows the name elsewhere will
    // not be told.
    m_salesLedgerName = name;
}

void SaleBookComposerState::setGodown(const QString& name)
{
    m_godownName = name;
}

void SaleBookComposerState::setVoucherDate(const std::optional<QString>& picked)
{
    // A dismissed or emptied date picker keeps the current date, so the voucher is not left
    // without one.
    if (!picked || picked->isEmpty()) return;
    m_voucherDate = *picked;
    emit changed();
}

void SaleBookComposerState::setEntryMode(const QString& mode)
{
    // Reduced to the same two values as when a voucher is loaded. Existing lines are not
    // converted; the mode is handed to lines added later.
    m_entryMode = mode == QLatin1String("unit") ? QStringLiteral("unit") : QStringLiteral("pack");
    emit changed();
}

void SaleBookComposerState::setSyncToTally(bool on)
{
    m_syncToTally = on;
    emit changed();
}

void SaleBookComposerState::setConfirmPendingRemainder(bool on)
{
    // While this is on, `save` skips its question about remaining quantities and sends the
    // confirmation with the form.
    m_confirmPendingRemainder = on;
    emit changed();
}
