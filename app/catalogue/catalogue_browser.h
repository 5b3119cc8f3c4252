#pragma once

#include "api/json.h"

#include <QPointer>
#include <QWidget>
#include <QCoro/QCoroTask>

#include <functional>

class CatalogueBrowserState;
class CataloguePage;
class QVBoxLayout;
class SalesApi;

// The Catalogue page: owns its state, opens it when built and writes it back
// into the shell's catalogue map when it goes. The page's drawing lives in
// `body()` and is redone once per event-loop turn after the state changed.
class CatalogueBrowser : public QWidget
{
    Q_OBJECT

public:
    using SelectionShortcut = std::function<void(QWidget* control)>;
    using Refresh = std::function<QCoro::Task<void>()>;

    CatalogueBrowser(Json& catalogueState, SelectionShortcut onSelectionShortcut, SalesApi& api, bool isOwner,
                     Refresh onRefresh, QWidget* parent = nullptr);
    ~CatalogueBrowser() override;

    [[nodiscard]] CatalogueBrowserState& state() const { return *m_state; }
    // Where the page's content goes.
    [[nodiscard]] QVBoxLayout* body() const { return m_body; }
    [[nodiscard]] CataloguePage* page() const { return m_page; }
    void publishSelectionShortcut(QWidget* control);
    QCoro::Task<void> refreshWorkspace();

    // Draws the page from the state now (normally queued after a change).
    void redraw();
    // A drawing is queued, or the page is still building the cards of the last one.
    [[nodiscard]] bool redrawQueued() const;

private:
    void queueRedraw();
    // After a redraw: when the selection's signature changed, hands the shell its shortcut button
    // (or none) once the frame is drawn.
    void publishSelectionShortcutAfterDraw();
    void publishShortcutNow();
    [[nodiscard]] QWidget* shortcutButton();
    // The floating shortcut stands aside while it would cover the selection bar, whose own
    // controls do the same; checked after drawing, scrolling and resizing.
    void queueShortcutClearance();
    void keepShortcutClear();
    bool eventFilter(QObject* watched, QEvent* event) override;

    CatalogueBrowserState* m_state;
    SelectionShortcut m_onSelectionShortcut;
    Refresh m_onRefresh;
    QVBoxLayout* m_body;
    CataloguePage* m_page = nullptr;
    bool m_redrawQueued = false;
    bool m_clearanceQueued = false;
    QPointer<QObject> m_watchedScroll;
    // The last shortcut handed to the shell, so its successor replaces it rather than piling up.
    QPointer<QWidget> m_publishedShortcut;
};
