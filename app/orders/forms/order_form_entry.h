#pragma once

#include "api/json.h"
#include "orders/composer/order_composer_screen.h"

#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QStringList>
#include <QWidget>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class OrderComposer;
class SalesApi;

// What screens outside the order folder open an order form with.
struct OrderFormRequest
{
    // Articles to add as lines (the catalogue's selection, in selection order).
    QStringList articleIds;
    std::optional<Json> initialCustomer;
    // The full record of an order form to edit; none for a new one.
    std::optional<Json> order;
    // The signed-in user: the local draft is kept per user and workspace.
    std::optional<Json> me;
    // The shell's refresh, run after every save and decision of the composer.
    std::function<QCoro::Task<void>()> refreshShell;
};

// Opens the order composer: with articles and no customer it first asks whether they go on a new
// order form or on one a customer already has. On a window at least 820 wide the composer is a
// dialog, narrower a full page. True when the composer closed after a save or a decision; false
// for every other ending (Back, a dismissed question, the calling screen closed).
QCoro::Task<bool> openOrderForm(QWidget* screen, SalesApi& api, OrderFormRequest request = {},
                                OrderComposerWiring wiring = orderComposerWiring());

// Where the composer stands while it is open: over the whole window, as a dialog card on a
// dimmed backdrop or as a full page. Ends with true after a save, false otherwise (also when the
// window goes away first).
class OrderComposerHost : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kDialogFrom = 820;
    static constexpr int kEdge = 14;
    static constexpr int kMaxWidth = 1040;
    static constexpr int kMaxHeight = 860;

    OrderComposerHost(QWidget* window, bool asDialog);
    ~OrderComposerHost() override;

    void setComposer(OrderComposer* composer);
    [[nodiscard]] OrderComposer* composer() const { return m_composer; }
    [[nodiscard]] bool asDialog() const { return m_asDialog; }
    // Closes with the outcome; only the first call counts.
    void finish(bool saved);
    [[nodiscard]] QFuture<bool> outcome() { return m_promise.future(); }
    // Where the composer stands inside the window.
    [[nodiscard]] QRect composerRect() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // It covers the page behind it: the keyboard stays inside, and Escape or Alt+Left go back.
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void place();

    QPointer<QWidget> m_window;
    QPointer<OrderComposer> m_composer;
    QPointer<QWidget> m_focusBefore;
    QWidget* m_card;
    bool m_asDialog;
    bool m_done = false;
    QPromise<bool> m_promise;
};
