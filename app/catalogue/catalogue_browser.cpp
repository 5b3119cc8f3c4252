#include "catalogue/catalogue_browser.h"

#include "catalogue/catalogue_browser_state.h"
#include "catalogue/catalogue_page.h"
#include "catalogue/catalogue_selection_bar.h"
#include "kit/kit_toast.h"

#include <QVBoxLayout>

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
    connect(m_state, &CatalogueBrowserState::notice, this, [this](const QString& text) { toast(this, text); });
    // Bursts of changes (a load's start, its answer, the runtime) give one drawing.
    connect(m_state, &CatalogueBrowserState::changed, this, &CatalogueBrowser::queueRedraw);
    m_state->setWorkspaceRefresh(m_onRefresh);
    m_state->open();
    m_page = new CataloguePage(*this, this);
    m_body->addWidget(m_page);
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
        if (m_redrawQueued) redraw();
    }, Qt::QueuedConnection);
}

void CatalogueBrowser::redraw()
{
    m_redrawQueued = false;
    if (!m_page || m_state->closed()) return;
    m_page->redraw();
    publishSelectionShortcutAfterDraw(*this);
}

void CatalogueBrowser::publishSelectionShortcut(QWidget* control)
{
    if (m_onSelectionShortcut) m_onSelectionShortcut(control);
}

QCoro::Task<void> CatalogueBrowser::refreshWorkspace()
{
    if (m_onRefresh) co_await m_onRefresh();
}
