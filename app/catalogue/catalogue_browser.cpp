/*
 * Hosts the catalogue page in a widget and hands the shell a shortcut button for the current
 * selection. A change in the state object queues one redraw for a later event-loop turn; the
 * redraw lets the page draw itself, then compares a selection signature to decide whether a new
 * shortcut must be published. Publishing and the check that keeps the shortcut off the selection
 * bar each run one zero-delay timer later, because they depend on widgets already being placed.
 * Once the state is closed, these queued steps do nothing.
 */
#include "catalogue/catalogue_browser.h"

#include "catalogue/catalogue_browser_state.h"
#include "catalogue/catalogue_grid.h"
#include "catalogue/catalogue_page.h"
#include "catalogue/catalogue_marks.h"
#include "kit/kit_buttons.h"
#include "kit/kit_toast.h"
#include "kit/theme.h"

#include <QEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// "<n>:<selectedOnly>:<canSelect>": a new shortcut is handed over only when one of them changed.
QString shortcutSignature(const CatalogueBrowserState& state)
{
    const auto truth = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    // With three ids ticked, all items showing and selecting allowed, this gives "3:false:true".
    // Swapping one ticked article for another leaves it equal, which is enough because the
    // button's text shows only the count.
    return QStringLiteral("%1:%2:%3")
        .arg(state.selection().ids.size())
        .arg(truth(state.selection().selectedOnly), truth(state.canSelect()));
}

}  // namespace

CatalogueBrowser::CatalogueBrowser(Json& catalogueState, SelectionShortcut onSelectionShortcut, SalesApi& api,
                                   bool isOwner, Refresh onRefresh, QWidget* parent)
    : QWidget(parent),
      m_state(new CatalogueBrowserState(api, catalogueState, isOwner, this)),
      m_onSelectionShortcut(std::move(onSelectionShortcut)),
      m_onRefresh(std::move(onRefresh)),
      m_body(new QVBoxLayout(this))
{
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(0);
    // Both signals are connected before open(), which can already emit them while it runs.
    connect(m_state, &CatalogueBrowserState::notice, this, [this](const QString& text) { toast(this, text); });
    // Bursts of changes (a load's start, its answer, the runtime) give one drawing.
    connect(m_state, &CatalogueBrowserState::changed, this, &CatalogueBrowser::queueRedraw);
    m_state->setWorkspaceRefresh(m_onRefresh);
    m_state->open();
    m_page = new CataloguePage(*this, this);
    m_body->addWidget(m_page);
    // Draws at once and clears the flag that open() may have set through changed(), so the call
    // queued meanwhile finds nothing to do.
    redraw();
}

CatalogueBrowser::~CatalogueBrowser()
{
    // Written back while the shell's map is still there. A published shortcut
    // goes with the section's frame; the shell only holds a guarded pointer.
    m_state->close();
}

void CatalogueBrowser::queueRedraw()
{
    if (m_redrawQueued || m_state->closed()) return;
    m_redrawQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        // A direct redraw() since the queuing has cleared the flag and already shown the newest
        // state, so this turn is skipped.
        if (m_redrawQueued) redraw();
    }, Qt::QueuedConnection);
}

bool CatalogueBrowser::redrawQueued() const
{
    return m_redrawQueued || (m_page && m_page->grid() && m_page->grid()->building());
}

void CatalogueBrowser::redraw()
{
    m_redrawQueued = false;
    if (!m_page || m_state->closed()) return;
    m_page->redraw();
    publishSelectionShortcutAfterDraw();
    queueShortcutClearance();
}

void CatalogueBrowser::publishSelectionShortcut(QWidget* control)
{
    if (m_onSelectionShortcut) m_onSelectionShortcut(control);
}

QCoro::Task<void> CatalogueBrowser::refreshWorkspace()
{
    if (m_onRefresh) co_await m_onRefresh();
}

void CatalogueBrowser::publishSelectionShortcutAfterDraw()
{
    if (m_state->closed()) return;
    const QString signature = shortcutSignature(*m_state);
    // The stored signature starts out empty, so the first draw publishes even when there is no
    // button to offer. It is stored before the timer fires, so a second redraw in between does not
    // publish twice.
    if (m_state->selection().shortcutSignature == signature) return;
    m_state->selection().shortcutSignature = signature;
    // After the frame: the page's own drawing comes first.
    QTimer::singleShot(0, this, [this] { publishShortcutNow(); });
}

void CatalogueBrowser::publishShortcutNow()
{
    if (m_state->closed()) return;
    QWidget* control = shortcutButton();
    const QPointer<QWidget> previous = m_publishedShortcut;
    m_publishedShortcut = control;
    publishSelectionShortcut(control);
    // The shell has been given the successor by now, so the old button can go. deleteLater() keeps
    // it alive until control is back in the event loop, which matters when its own click led here.
    if (previous && previous != control) previous->deleteLater();
    // Read after publishing, since the shell may have moved the button into its own frame by then.
    // Installing the filter again on the same parent does not double it.
    if (control && control->parentWidget()) control->parentWidget()->installEventFilter(this);
    // The scroll area the page stands in moves the bar under the shortcut.
    for (QWidget* up = parentWidget(); up && !m_watchedScroll; up = up->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(up);
        if (!area) continue;
        // Only the nearest enclosing scroll area is connected, and once. The guarded pointer turns
        // null if that area is destroyed, and the next publishing then looks for another.
        m_watchedScroll = area;
        connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &CatalogueBrowser::queueShortcutClearance);
        connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, this, &CatalogueBrowser::queueShortcutClearance);
    }
    queueShortcutClearance();
}

void CatalogueBrowser::queueShortcutClearance()
{
    // One check serves a whole burst of scroll and resize events.
    if (m_clearanceQueued || !m_publishedShortcut) return;
    m_clearanceQueued = true;
    // After the layouts of this turn have placed the bar.
    QTimer::singleShot(0, this, [this] {
        m_clearanceQueued = false;
        keepShortcutClear();
    });
}

void CatalogueBrowser::keepShortcutClear()
{
    QWidget* shortcut = m_publishedShortcut;
    // Not yet taken by a frame: nothing floats.
    if (!shortcut || !m_page || m_state->closed() || shortcut->parentWidget() == this) return;
    bool covers = false;
    for (QWidget* bar : m_page->findChildren<QWidget*>(QStringLiteral("catalogue-selection-bar"))) {
        if (!bar->isVisible()) continue;
        // Both rectangles are in global coordinates because the two widgets have different
        // parents. A bar at (0, 700) sized 800 by 60 meets a shortcut at (600, 720) sized 180 by
        // 40, so the shortcut is hidden.
        const QRect barRect(bar->mapToGlobal(QPoint(0, 0)), bar->size());
        const QRect shortcutRect(shortcut->parentWidget()->mapToGlobal(shortcut->pos()), shortcut->size());
        covers = covers || barRect.intersects(shortcutRect);
    }
    // isHidden() reports the button's own flag, whereas isVisible() would also be false while an
    // ancestor is not shown. This is also what first shows a new button, which is created hidden.
    if (shortcut->isHidden() != covers) shortcut->setVisible(!covers);
}

bool CatalogueBrowser::eventFilter(QObject* watched, QEvent* event)
{
    if (m_publishedShortcut && watched == m_publishedShortcut->parentWidget() && event->type() == QEvent::Resize)
        queueShortcutClearance();
    return QWidget::eventFilter(watched, event);
}

QWidget* CatalogueBrowser::shortcutButton()
{
    const auto& selection = m_state->selection();
    // In the "selected only" view a button is offered even with no ids left, as the way back to
    // all items.
    if (!m_state->canSelect() || (selection.ids.isEmpty() && !selection.selectedOnly)) return nullptr;
    const QString text = selection.selectedOnly ? QStringLiteral("Show all items")
                                                : QStringLiteral("Review %1 selected").arg(selection.ids.size());
    // Parented to the page until the shell takes it, hidden meanwhile.
    QPushButton* button = filledButton(text, this);
    button->hide();
    button->setObjectName(QStringLiteral("catalogue-selection-shortcut"));
    button->setIcon(catalogueIcon(CatalogueMark::Checklist, tone(Palette::surface)));
    const QPointer<CatalogueBrowserState> guarded(m_state);
    connect(button, &QPushButton::clicked, this, [guarded] {
        if (guarded && !guarded->closed()) guarded->setSelectedOnly(!guarded->selection().selectedOnly);
    });
    return button;
}
