#pragma once

#include "api/json.h"
#include "api/rights.h"
#include "orders/composer/order_adding.h"
#include "orders/composer/order_article_search.h"
#include "orders/composer/order_composer_form.h"
#include "orders/composer/order_customer_choice.h"
#include "orders/composer/order_draft_keeper.h"
#include "orders/composer/order_line.h"
#include "orders/safe_text_prompt.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QTimer;
class QWidget;
class SalesApi;

// What the composer is opened with.
struct OrderComposerSetup
{
    QPointer<SalesApi> api;
    QString workspaceName;  // handed to the WhatsApp share of a saved order
    bool isOwner = false;   // the caller knows the user owns the workspace
    std::optional<Json> me;  // the signed-in user record (id, name, workspace_id)
    std::optional<Json> existing;  // the order to edit; none for a new form
    std::optional<Json> initialCustomer;
    QStringList articleIds;
    std::function<void()> onSaved;
    std::function<void()> onClose;
    // Told after every save, decision and conversion the service took, so that what the shell
    // counts (the orders waiting for approval) follows at once.
    std::function<void()> onWorkspaceChanged;
};

// Sums of the lines' own rounded amounts. When a sum leaves 64 bits the money values are 0 and
// `refusal` holds the text to show instead.
struct OrderTotals
{
    qint64 boxes = 0;
    qint64 discountPaise = 0;
    double quantity = 0;
    qint64 grossPaise = 0;
    qint64 taxPaise = 0;
    qint64 totalPaise = 0;
    std::optional<QString> refusal;
};

struct OrderSaveOptions
{
    bool closeOnSave = true;
    bool shareAfter = false;
};

// The order discount as typed, in basis points: a blank text counts as 0. Throws FormatError.
[[nodiscard]] qint64 readOrderDiscount(const QString& typed);
// Basis points as the discount field shows them: 1250 → "12.5", 1000 → "10", 5 → "0.05".
[[nodiscard]] QString discountText(qint64 bps);

// The state of one order form while it is composed: what it holds, how it loads, saves and is
// decided, and its local draft. Everything runs on the interface thread; an answer that comes
// after dispose() changes nothing, except that a save or decision that reached the service still
// deletes this composer's draft.
class OrderComposerState : public QObject
{
    Q_OBJECT

public:
    using ReasonPrompt = std::function<QCoro::Task<std::optional<QString>>(SafeTextPrompt prompt)>;
    using OrderShare = std::function<QCoro::Task<void>(QWidget* screen, Json order, QString workspaceName)>;
    using SlipExport = std::function<QCoro::Task<QString>(Json order, QString workspaceName, std::optional<QString> layout)>;

    explicit OrderComposerState(OrderComposerSetup setup, QObject* parent = nullptr);
    ~OrderComposerState() override;

    [[nodiscard]] const OrderComposerSetup& setup() const { return m_setup; }
    // The screen the prompt and notices belong to.
    void setScreen(QWidget* screen) { m_screen = screen; }
    // How a rejection reason is asked; the safe text prompt on the screen unless replaced.
    void setReasonPrompt(ReasonPrompt prompt) { m_reasonPrompt = std::move(prompt); }
    // Order management's WhatsApp share; without it "share after saving" does nothing.
    void setOrderShare(OrderShare share) { m_orderShare = std::move(share); }
    // Order management's slip export; without it the slip menu is not offered.
    void setSlipExport(SlipExport slip) { m_slipExport = std::move(slip); }

    // Start and loading.
    QCoro::Task<void> start();
    QCoro::Task<void> bootstrapMeta();
    void hydrateFromOrder(const Json& order, bool notify = true);
    QCoro::Task<void> loadExistingFull(QString orderId);
    QCoro::Task<void> refreshArticleMeta(QStringList articleIds);
    void applyCustomer(const Json& customer);
    QCoro::Task<void> fetchCustomerContext(QString customerId);

    // Saving and decisions.
    QCoro::Task<bool> save(QString status, OrderSaveOptions options = {});
    QCoro::Task<void> decision(QString word);
    QCoro::Task<void> convertToQuotation();
    // The slip of the order as last saved, in the chosen layout; "PDF exported: " and the path
    // while the screen is open, the failure's text otherwise.
    QCoro::Task<void> exportSlip(QString layout);
    // The order as last saved, on WhatsApp; the share tells its own outcome.
    QCoro::Task<void> shareSavedOrder();

    // Adding articles. The dialogs come from the screen; tests give scripted ones.
    void setAddingDialogs(OrderAddingDialogs dialogs) { m_dialogs = std::move(dialogs); }
    [[nodiscard]] const OrderAddingDialogs& addingDialogs() const { return m_dialogs; }
    QCoro::Task<void> seedArticles(QStringList articleIds);
    QCoro::Task<void> chooseMoreArticles();
    void mergeLinesIntoOrder(const std::vector<OrderLineDraft>& newLines);
    QCoro::Task<void> searchByItemName(QString text, bool loadMore = false);
    QCoro::Task<void> lookupAndAddBarcode(QString text);
    QCoro::Task<void> presentVariantPicker(Json article, std::optional<QString> scannedCode);
    QCoro::Task<void> openVariantPickerForArticle(Json article);
    QCoro::Task<void> editArticleMatrix(QString articleId);
    void applyRateToAllProductLines(const OrderLineDraft& line);
    [[nodiscard]] bool canChooseMoreArticles() const;
    [[nodiscard]] StockOnlyRule stockOnlyRule() const;
    // Whether the form's lines of this line's stock-only article ask, together, more than its
    // free stock (plus what a reserving saved order holds of it): the rule of the card, of the
    // override tick and of the service's refusal alike.
    [[nodiscard]] bool beyondFreeStock(const OrderLineDraft& line) const;
    // The override tick is offered: the user may override and some article is beyond free stock.
    [[nodiscard]] bool stockOverrideOffered() const;
    // What saves and decisions send: the tick, and only while it is offered.
    [[nodiscard]] bool overrideSent() const;

    // The name search and barcode fields: typing, Enter and the clear button.
    void searchFieldChanged(const QString& text);
    void searchFieldSubmitted();
    void clearSearch();
    void scanFieldChanged(const QString& text);
    [[nodiscard]] bool searchTimerActive() const;
    [[nodiscard]] bool scanTimerActive() const;
    // Milliseconds of a steady clock for scanner detection; tests replace it.
    void setScanClock(std::function<qint64()> clock) { m_scanClock = std::move(clock); }

    // Line text fields.
    LineEditorCtrls& ctrlsFor(const OrderLineDraft& line);
    void syncLineCtrls(const OrderLineDraft& line);
    void resetLineControllers();

    // Line card edits, by the line's local id. A change redraws and schedules a draft save; one
    // the rules refuse leaves the line as it was and answers false.
    enum class LineField { Size, Color, EntryMode, Boxes, PiecesPerBox, Quantity, Unit, Rate, RateBasis, Note };
    [[nodiscard]] int lineIndex(const QString& lineId) const;
    void toggleLineExpanded(const QString& lineId);
    bool stepLine(const QString& lineId, int step);
    void removeLine(const QString& lineId);
    // "Clear items": every line and its editing controls go at once.
    void clearItems();
    bool editLine(const QString& lineId, LineField field, const QString& text);
    QCoro::Task<void> editLineBarcodes(QString lineId);
    [[nodiscard]] bool canManageBarcodes() const;

    // Local drafts.
    void scheduleDraftSave();
    QCoro::Task<void> checkLocalDraft();
    void resumeLocalDraft();
    QCoro::Task<void> discardLocalDraft();
    void startFreshOrder();

    // Closing: pending draft changes are written, timers stop, later answers are dropped.
    void dispose();

    // Customer choice and the order history drawer (order_customer_choice.cpp).
    QCoro::Task<void> chooseCustomer();
    QCoro::Task<void> quickAddCustomer();
    QCoro::Task<void> openCustomerHistoryDrawer();
    // "New customer": an editable form, "crm.create" and a customer editor to open.
    [[nodiscard]] bool quickAddOffered() const;
    CustomerChoiceHooks customerHooks;

    // Tests and derived values.
    [[nodiscard]] bool isOwner() const;
    [[nodiscard]] bool canApprove() const;
    [[nodiscard]] bool canOverrideStock() const;
    [[nodiscard]] bool canOverrideRate() const;
    // Asked without the owner rule: "To Quotation", "New customer", the customer defaults tick.
    [[nodiscard]] bool canCreateQuotation() const;
    [[nodiscard]] bool canCreateCustomer() const;
    [[nodiscard]] bool canEditCustomer() const;
    [[nodiscard]] bool canCreate() const;
    [[nodiscard]] bool canWhatsApp() const;
    [[nodiscard]] bool canExport() const;
    [[nodiscard]] bool showRates() const;
    [[nodiscard]] bool showTally() const;
    [[nodiscard]] bool showReserved() const;
    [[nodiscard]] bool showPolicy() const;
    [[nodiscard]] qint64 discountBps() const;
    [[nodiscard]] bool editable() const;
    [[nodiscard]] OrderTotals totals() const;
    [[nodiscard]] QString draftScope() const;
    // A saved order whose form now differs from what was saved or opened: Back must ask.
    [[nodiscard]] bool differsFromSaved() const;
    [[nodiscard]] bool draftSavePending() const;

    // The composer screen.
    // Whether order management's share is there, so "Save & WhatsApp" can be offered.
    [[nodiscard]] bool sharesOrders() const { return static_cast<bool>(m_orderShare); }
    [[nodiscard]] bool exportsSlips() const { return static_cast<bool>(m_slipExport); }

    // The form, the article search and the local draft, to read. Screens change the form only
    // through the edits below, which schedule the draft save and redraw.
    [[nodiscard]] const OrderComposerForm& form() const { return m_form; }
    [[nodiscard]] const OrderArticleSearch& search() const { return m_search; }
    [[nodiscard]] const OrderDraftKeeper& drafts() const { return m_drafts; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] bool disposed() const { return m_disposed; }
    // Narrow windows fold the order details behind a toggle.
    [[nodiscard]] bool showDetails() const { return m_showDetails; }

    // The user's edits of the form; ignored while it is not editable. A text schedules the draft
    // save, and redraws when the form shows it elsewhere (title, totals, credit days).
    using Text = OrderComposerForm::Text;
    void edit(Text field, const QString& value);
    void editOrderDate(const std::optional<QString>& picked);
    void editDeliveryDate(const std::optional<QString>& picked);
    void chooseSalesman(std::size_t staffIndex);
    // Answers whether the values were taken (not while busy).
    bool editCustomFields(const Json& values);
    // The two ticks are read when saving; they change nothing else on the screen.
    void setOverrideStockBlock(bool on);
    void setSaveCustomerDefaults(bool on);
    void toggleDetails();

    // Tests set up a form and a search directly, without the edits' consequences.
    [[nodiscard]] OrderComposerForm& formForTests() { return m_form; }
    [[nodiscard]] OrderArticleSearch& searchForTests() { return m_search; }
    void setBusyForTests(bool on) { m_busy = on; }

signals:
    // Redraw.
    void changed();
    // A floating notice; also shown on the screen when there is one.
    void notice(const QString& text);
    // The entry fields give up the keyboard focus (a lookup or picker takes over).
    void fieldFocusReleased();

private:
    // What an edit sets off besides itself.
    enum class Follow { Draft, DraftAndRedraw, Redraw, Nothing };
    void afterEdit(Follow follow);
    void readFormFields(const Json& record);
    [[nodiscard]] bool gone() const { return m_disposed; }
    [[nodiscard]] Rights rights() const;
    void announce(const QString& text);
    void setBusy(bool on);
    // The service took a change: order management and the shell follow.
    void workspaceChanged(SalesApi* api);
    [[nodiscard]] Json saveForm(const QString& status, qint64 discount) const;
    [[nodiscard]] Json formSnapshot() const;
    [[nodiscard]] Json draftMap() const;
    void writeDraftNow();
    // The order articles of the ids, with `busy` on; none after a failure, shown in `error`.
    QCoro::Task<std::optional<std::vector<Json>>> loadArticlesBusy(QStringList articleIds);
    // The article's record from the cache or, when missing, the service; none said aloud.
    QCoro::Task<std::optional<Json>> cachedArticle(QString articleId);
    // Keeps the first lines up to the cap and says how many were left out.
    void capLines(std::vector<OrderLineDraft>& read);
    // A rate the user gave: shown and sent from now on, overridden unless it is the catalogue's.
    void adoptRate(OrderLineDraft& line, qint64 ratePaise) const;
    bool commitLineEdit(std::size_t index, OrderLineDraft edited);

    OrderComposerSetup m_setup;
    OrderComposerForm m_form;
    OrderArticleSearch m_search;
    OrderDraftKeeper m_drafts;
    bool m_busy = false;
    std::optional<QString> m_error;
    bool m_disposed = false;
    bool m_showDetails = false;
    QPointer<QWidget> m_screen;
    ReasonPrompt m_reasonPrompt;
    OrderShare m_orderShare;
    SlipExport m_slipExport;
    QTimer* m_searchTimer;
    QTimer* m_scanTimer;
    QString m_scanTimerText;
    std::function<qint64()> m_scanClock;
    OrderAddingDialogs m_dialogs;
    QString m_contextFor;
    std::optional<Json> m_savedSnapshot;
};
