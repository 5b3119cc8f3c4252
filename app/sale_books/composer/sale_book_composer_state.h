#pragma once

#include "api/json.h"
#include "api/rights.h"
#include "orders/composer/order_adding.h"
#include "orders/composer/order_line.h"
#include "orders/composer/scan_burst.h"
#include "sale_books/composer/sale_line_item.h"
#include "sale_books/pull/pull_from_sale_order.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QTimer;
class SalesApi;

// A yes-or-no question the composer asks: `accept` answers yes, anything else no.
struct SaleBookQuestion
{
    QString title;
    QString text;
    QString decline;
    QString accept;
};

// The dialogs the composer opens. The screen hands in the real ones; tests script them. A missing
// one answers "no" or "nothing chosen".
struct SaleBookComposerDialogs
{
    std::function<QCoro::Task<bool>(QWidget* screen, SaleBookQuestion question)> ask;
    // The manual book name: the trimmed text, or none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QWidget* screen, QString current)> bookName;
    OrderAddingDialogs::RecordPicker recordPicker;
    OrderAddingDialogs::VariantPicker variantPicker;
    // The customer editor for a new customer: true when it saved one.
    std::function<QCoro::Task<bool>(QWidget* screen, SalesApi& api)> newCustomer;
    // The pull from the party's open orders; none when cancelled.
    std::function<QCoro::Task<std::optional<PullOutcome>>(QWidget* screen, PullRequest request)> pull;
};

// What the composer is opened with.
struct SaleBookComposerSetup
{
    QPointer<SalesApi> api;
    bool isOwner = false;
    std::optional<Json> existing;  // the voucher to edit; none for a new one
    std::function<void()> onSaved;
};

// The voucher's text fields, as typed.
struct SaleBookFields
{
    QString number, reference, transport, agent, paymentTerms, creditDays, gstin, address, notes;
    QString discount = QStringLiteral("0");
    QString barcode, search;
};

// The voucher discount field's text as basis points: percent limited to 0..100, halves away
// from zero; a text that is no number gives 0.
[[nodiscard]] qint64 saleBookDiscountBps(const QString& typed);
// Basis points as the discount field starts: 1250 → "12.50", 500 → "5".
[[nodiscard]] QString saleBookDiscountText(qint64 bps);

// The scanner rule of the voucher's barcode field: a change within 70 ms of the previous one, or
// a text that grew by more than 3 characters, of more than 3 characters trimmed.
inline constexpr ScanBurstRule kSaleBookScanBurst{70, 4, 4};
inline constexpr int kSaleBookScanPauseMs = 140;
inline constexpr int kSaleBookSearchPauseMs = 220;

// The one state of the sale book voucher editor: form, Tally books, party and open orders, lines,
// and the save. Everything runs on the interface thread; an answer that comes after dispose()
// changes nothing.
class SaleBookComposerState : public QObject
{
    Q_OBJECT

public:
    explicit SaleBookComposerState(SaleBookComposerSetup setup, QObject* parent = nullptr);
    ~SaleBookComposerState() override;

    void setScreen(QWidget* screen) { m_screen = screen; }
    void setDialogs(SaleBookComposerDialogs dialogs) { m_dialogs = std::move(dialogs); }
    // Milliseconds of a steady clock for the scanner rule; tests replace it.
    void setScanClock(std::function<qint64()> clock) { m_scanClock = std::move(clock); }
    // The books refresh polls every 2 s; tests poll faster.
    void setBooksPollIntervalForTests(int ms);

    // Opening and closing.
    void initState();
    void dispose();
    QCoro::Task<void> loadBootstrap(bool silent = false);
    QCoro::Task<void> refreshTallyBooks();
    QCoro::Task<void> pickManualBookName();

    // The save, with its remainder questions.
    QCoro::Task<void> save(bool forceConfirmPending = false);

    // Party and open orders.
    QCoro::Task<void> chooseCustomer();
    QCoro::Task<void> quickAddCustomer();
    QCoro::Task<void> fetchPartyPendingOrders(QString partyId);
    void retryPartyPendingOrders();

    // Direct lines.
    QCoro::Task<void> searchArticles(QString text);
    QCoro::Task<void> lookupBarcode(QString code);
    QCoro::Task<void> browseCatalogue();
    QCoro::Task<void> openVariantPicker(Json article, std::optional<QString> scannedBarcode = std::nullopt);
    void mergeDirectLines(const std::vector<OrderLineDraft>& drafts);
    QCoro::Task<void> openPullFromSaleOrderDialog();
    // "Ignore Sale Orders (Direct Sale)": the order-linked lines go.
    void ignoreSaleOrders();
    void removeLine(std::size_t index);
    // A line card changed a line in place.
    void lineEdited();

    // The two fields' typing: the scanner rule and the search pause.
    void barcodeChanged(const QString& text);
    void searchChanged(const QString& text);
    [[nodiscard]] bool scanTimerActive() const;
    [[nodiscard]] bool searchTimerActive() const;

    // Form edits that redraw.
    void setText(QString SaleBookFields::*field, const QString& value, bool redraw = false);
    void chooseBook(const QString& name);
    void chooseClass(const QString& name);
    void setSalesLedger(const QString& name);
    void setGodown(const QString& name);
    void setVoucherDate(const std::optional<QString>& picked);
    void setEntryMode(const QString& mode);
    void setSyncToTally(bool on);
    void setConfirmPendingRemainder(bool on);

    // Derived values.
    [[nodiscard]] bool isEditing() const;
    [[nodiscard]] bool isOwner() const { return m_setup.isOwner; }
    [[nodiscard]] bool showRates() const;
    [[nodiscard]] bool canOverrideRate() const;
    [[nodiscard]] bool canExceedDiscountCap() const;
    [[nodiscard]] qint64 discountBps() const { return saleBookDiscountBps(m_fields.discount); }
    [[nodiscard]] bool hasPendingRemainderOnLinkedOrders() const;
    [[nodiscard]] std::optional<Json> selectedBookRecord() const;
    [[nodiscard]] QStringList availableClasses() const;
    [[nodiscard]] QStringList bookChoices() const;
    [[nodiscard]] QStringList ledgerChoices() const;
    [[nodiscard]] QStringList godownChoices() const;
    [[nodiscard]] double totalQuantity() const;
    [[nodiscard]] qint64 totalPaise() const;
    // The open orders are known for the party: loaded, not loading and not failed.
    [[nodiscard]] bool openOrdersKnown() const;
    // The service form of the voucher (the body's `form`).
    [[nodiscard]] Json buildForm(bool confirmedRetry) const;

    // Read access for the screen and tests.
    [[nodiscard]] const SaleBookFields& fields() const { return m_fields; }
    [[nodiscard]] const QString& draftId() const { return m_draftId; }
    [[nodiscard]] const QString& mutationId() const { return m_mutationId; }
    [[nodiscard]] const QString& voucherDate() const { return m_voucherDate; }
    [[nodiscard]] const QString& entryMode() const { return m_entryMode; }
    [[nodiscard]] bool syncToTally() const { return m_syncToTally; }
    [[nodiscard]] bool confirmPendingRemainder() const { return m_confirmPendingRemainder; }
    [[nodiscard]] const std::vector<Json>& saleBooks() const { return m_saleBooks; }
    [[nodiscard]] const QStringList& godowns() const { return m_godowns; }
    [[nodiscard]] const QStringList& salesLedgers() const { return m_salesLedgers; }
    [[nodiscard]] const QString& selectedBook() const { return m_selectedBook; }
    [[nodiscard]] const QString& selectedClass() const { return m_selectedClass; }
    [[nodiscard]] const QString& salesLedgerName() const { return m_salesLedgerName; }
    [[nodiscard]] const QString& godownName() const { return m_godownName; }
    [[nodiscard]] const QString& companyName() const { return m_companyName; }
    [[nodiscard]] bool bridgeReady() const { return m_bridgeReady; }
    [[nodiscard]] bool refreshingBooks() const { return m_refreshingBooks; }
    [[nodiscard]] const std::optional<Json>& party() const { return m_party; }
    [[nodiscard]] bool loadingPartyOrders() const { return m_loadingPartyOrders; }
    [[nodiscard]] const std::optional<QString>& partyOrdersError() const { return m_partyOrdersError; }
    [[nodiscard]] const std::vector<Json>& openOrders() const { return m_openOrders; }
    [[nodiscard]] std::vector<SaleLineItem>& lines() { return m_lines; }
    [[nodiscard]] const std::vector<SaleLineItem>& lines() const { return m_lines; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] bool searching() const { return m_searching; }
    [[nodiscard]] const std::vector<Json>& searchResults() const { return m_searchResults; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] bool barcodeLookupBusy() const { return m_barcodeLookupBusy; }
    [[nodiscard]] const ScanBurstTrace& scanTrace() const { return m_scanTrace; }

    // Tests set lines and open orders directly.
    void setLinesForTests(std::vector<SaleLineItem> lines) { m_lines = std::move(lines); }
    void setOpenOrdersForTests(std::vector<Json> orders) { m_openOrders = std::move(orders); }

signals:
    // Redraw.
    void changed();
    // A floating notice.
    void notice(const QString& text);

private:
    [[nodiscard]] Rights rights() const;
    [[nodiscard]] bool gone() const { return m_disposed; }
    void fillFromExisting(const Json& voucher);
    void applyParty(const Json& record);
    [[nodiscard]] QCoro::Task<bool> ask(SaleBookQuestion question);
    QCoro::Task<void> booksTick();
    // The lines on the voucher whose rate the user typed without the right to.
    [[nodiscard]] bool typedRateWithoutRight() const;

    SaleBookComposerSetup m_setup;
    SaleBookComposerDialogs m_dialogs;
    QPointer<QWidget> m_screen;
    SaleBookFields m_fields;
    QString m_mutationId;
    QString m_draftId;
    QString m_voucherDate;
    QString m_entryMode = QStringLiteral("pack");
    bool m_syncToTally = true;
    bool m_confirmPendingRemainder = false;
    std::vector<Json> m_saleBooks;
    QStringList m_godowns{QStringLiteral("Main Location")};
    QStringList m_salesLedgers{QStringLiteral("Sales")};
    QString m_selectedBook;
    QString m_selectedClass;
    QString m_salesLedgerName = QStringLiteral("Sales");
    QString m_godownName = QStringLiteral("Main Location");
    QString m_companyName;
    bool m_bridgeReady = false;
    bool m_refreshingBooks = false;
    QTimer* m_booksRefreshTimer;
    int m_booksTicks = 0;
    bool m_booksTickRunning = false;
    std::optional<Json> m_party;
    bool m_loadingPartyOrders = false;
    std::optional<QString> m_partyOrdersError;
    qint64 m_partyGeneration = 0;
    std::vector<Json> m_openOrders;
    std::vector<SaleLineItem> m_lines;
    // The rates of the saved lines as loaded, by line id: a rate kept is no rate typed.
    std::map<QString, qint64> m_savedRates;
    bool m_loading = true;
    bool m_busy = false;
    bool m_searching = false;
    qint64 m_searchGeneration = 0;
    std::vector<Json> m_searchResults;
    QTimer* m_searchTimer;
    QTimer* m_scanTimer;
    QString m_scanText;
    ScanBurstTrace m_scanTrace;
    std::function<qint64()> m_scanClock;
    bool m_barcodeLookupBusy = false;
    std::optional<QString> m_error;
    bool m_disposed = false;
};
