#pragma once

#include "orders/composer/order_composer_state.h"

#include <QPointer>
#include <QWidget>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class DateField;
class QColor;
class QFrame;
class QIcon;
class Dropdown;
class InputField;
class OrderComposer;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QuarnCustomFieldsEditor;
class SalesApi;
class KitSegments;

// Order management's slip export and WhatsApp share, which sits above the order folder and fills
// these when it registers; while one is empty the composer does not offer it. `userSeesRates`
// is the user's own rate right (owner or "catalogue.rates").
struct OrderSharingHooks
{
    // The slip written to the exports folder: its path.
    std::function<QCoro::Task<QString>(QPointer<SalesApi> api, bool userSeesRates, Json order, QString workspaceName,
                                       std::optional<QString> layout)>
        exportSlip;
    // The summary on the clipboard and the customer's chat opened; tells its own outcome.
    std::function<QCoro::Task<void>(QWidget* screen, bool userSeesRates, Json order, QString workspaceName)> share;
};

[[nodiscard]] OrderSharingHooks& orderSharingHooks();

// The pieces of the composer that other screens of the order folder build. One left empty is not
// offered (its button is absent, its area stays empty).
struct OrderComposerWiring
{
    // The item entry area, the zero-stock banner and the line list. Made once per screen; it
    // follows the state's changes itself and reads the width class from the screen.
    std::function<QWidget*(OrderComposer& screen, QWidget* parent)> itemArea;
    // The customer button, "New customer" and the history button.
    std::function<QCoro::Task<void>(OrderComposerState& state)> chooseCustomer;
    std::function<QCoro::Task<void>(OrderComposerState& state)> quickAddCustomer;
    std::function<QCoro::Task<void>(OrderComposerState& state)> openCustomerHistoryDrawer;
    // The record picker in customer mode: the chosen records, none when it closed without one.
    std::function<QCoro::Task<std::optional<std::vector<Json>>>(QWidget* screen, SalesApi& api)> pickCustomer;
    // The variant picker, record picker, matrix and barcode editor that adding articles opens.
    OrderAddingDialogs addingDialogs;
    // The slip menu, "WhatsApp" and "Save & WhatsApp".
    OrderSharingHooks sharing;
};

// A bordered notice on a pale ground in one of the two alert colours: a mark and the text.
[[nodiscard]] QFrame* composerBanner(const QString& name, const QIcon& icon, const QString& text, const QColor& ink,
                                     const QColor& ground, QWidget* parent);

// What the rest of the order folder hands the composer, as the order form entry and order management place it.
[[nodiscard]] OrderComposerWiring orderComposerWiring();

// The one screen on which an order form is composed, submitted, accepted or rejected: header bar,
// progress line, a scrolling body (banners, customer and details, items, closing fields) and the
// action bar. It owns its state, starts it when first shown and redraws after every change.
class OrderComposer : public QWidget
{
    Q_OBJECT

public:
    // Narrower than this the order details fold behind a toggle.
    static constexpr int kNarrowBelow = 760;

    explicit OrderComposer(OrderComposerSetup setup, OrderComposerWiring wiring = orderComposerWiring(),
                           QWidget* parent = nullptr);
    ~OrderComposer() override;

    [[nodiscard]] OrderComposerState& state() const { return *m_state; }
    [[nodiscard]] bool narrow() const;
    // Draws the screen from the state now (normally after every change).
    void redraw();
    // Back: closes at once, except that a saved order with unsaved edits asks first.
    QCoro::Task<void> goBack();
    // The customer chooser; once a customer is chosen the keys go on to adding articles.
    QCoro::Task<void> chooseCustomer();
    // Where the keys start when the composer shows, or none for its first field: a new form
    // without a customer starts on choosing one, once that can be chosen.
    [[nodiscard]] QWidget* startingFocus();

    [[nodiscard]] QWidget* bodyColumn() const { return m_body; }
    [[nodiscard]] QScrollArea* bodyArea() const { return m_scroll; }

signals:
    void widthClassChanged(bool narrow);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeCustomerPanel();
    QWidget* makeClosingPanel();
    QWidget* makeActionBar();
    void drawHeaderActions();
    void addSharingActions();
    void drawBanners();
    void drawCustomerRow();
    void drawDetails();
    void drawClosing();
    void drawActions();
    // The controls drawn anew stand in the Tab order where they stand on the screen.
    void placeDrawnStops();
    enum class FieldHeight { OneLine, TwoLines };
    InputField* textField(const QString& label, OrderComposerState::Text field, const QString& name,
                          FieldHeight height = FieldHeight::OneLine);
    void syncField(InputField* field, const QString& text, bool enabled);
    void runOnState(const std::function<QCoro::Task<void>(OrderComposerState&)>& operation);
    void save(const QString& status, OrderSaveOptions options);

    std::unique_ptr<OrderComposerState> m_state;
    OrderComposerWiring m_wiring;
    bool m_started = false;
    bool m_wasNarrow = false;
    bool m_redrawing = false;
    bool m_startOnCustomer = false;
    QPointer<QPushButton> m_chooseCustomer;

    QToolButton* m_back = nullptr;
    QLabel* m_title = nullptr;
    QHBoxLayout* m_statusRow = nullptr;
    QLayout* m_headerActions = nullptr;
    KitSegments* m_entryMode = nullptr;
    QWidget* m_progress = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_banners = nullptr;
    QWidget* m_customerRow = nullptr;
    QWidget* m_details = nullptr;
    QWidget* m_defaultsRow = nullptr;
    QCheckBox* m_saveDefaults = nullptr;
    QWidget* m_itemArea = nullptr;
    QWidget* m_closing = nullptr;
    QWidget* m_actionBar = nullptr;
    QVBoxLayout* m_actionColumn = nullptr;

    InputField* m_number = nullptr;
    DateField* m_orderDate = nullptr;
    DateField* m_deliveryDate = nullptr;
    InputField* m_reference = nullptr;
    QWidget* m_salesmanHolder = nullptr;
    Dropdown* m_salesmanChoice = nullptr;
    InputField* m_salesman = nullptr;
    InputField* m_orderBy = nullptr;
    InputField* m_agent = nullptr;
    InputField* m_transport = nullptr;
    Dropdown* m_paymentTerms = nullptr;
    InputField* m_creditDays = nullptr;
    InputField* m_gstin = nullptr;
    InputField* m_address = nullptr;
    InputField* m_discount = nullptr;
    Dropdown* m_layout = nullptr;
    InputField* m_notes = nullptr;
    InputField* m_terms = nullptr;
    QuarnCustomFieldsEditor* m_customFields = nullptr;
    QCheckBox* m_stockOverride = nullptr;
};
