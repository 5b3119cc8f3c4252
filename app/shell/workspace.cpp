#include "shell/workspace.h"

#include "api/sales_api.h"
#include "kit/kit_toast.h"
#include "kit/kit_text.h"
#include "kit/motion_loading.h"
#include "kit/motion_transition.h"
#include "shell/navigation.h"
#include "shell/section_header.h"
#include "shell/sections.h"
#include "shell/shell_layout_drawer.h"
#include "shell/shell_layout_pages.h"
#include "shell/shell_layout_rebuild.h"
#include "shell/shell_layout_panels.h"
#include "shell/shell_layout_save_question.h"
#include "shell/shell_layout_top_bar.h"
#include "kit/motion.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kRailWidth = 240;
constexpr int kRailMargin = Space::m;

}  // namespace

QString Workspace::identity(const SalesApi& api, const Json& data)
{
    const Json user = data.is_object() && data.contains("user") ? data["user"] : Json::object();
    const QString id = user.is_object() && user.contains("id") ? qs(jsonText(user["id"])) : QString();
    return api.address() + QLatin1Char(':') + id;
}

Workspace::Workspace(SalesApi& api, Json data, WorkspaceState::Hooks hooks, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("workspace-shell"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#workspace-shell { background: %1; }").arg(tone(Palette::page).name()));

    const QPointer<Workspace> self(this);
    hooks.confirmOnlineSave = [self](QString path) -> QCoro::Task<bool> {
        if (!self) return []() -> QCoro::Task<bool> { co_return false; }();
        return self->askToSaveOnline(std::move(path));
    };
    hooks.sectionKnown = [](SectionId id) { return findSection(id) != nullptr; };
    hooks.sectionAllowed = [](const WorkspaceState& state, SectionId id) { return pageAllowed(state, id); };
    m_state = std::make_unique<WorkspaceState>(api, std::move(data), std::move(hooks));

    auto* frame = new QHBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);

    m_railHolder = new QWidget(this);
    auto* railLayout = new QVBoxLayout(m_railHolder);
    railLayout->setContentsMargins(kRailMargin, kRailMargin, 0, kRailMargin);
    m_rail = new NavigationPanel(*m_state, false, m_railHolder);
    m_rail->setFixedWidth(kRailWidth);
    railLayout->addWidget(m_rail);
    frame->addWidget(m_railHolder);

    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(kRailMargin, kRailMargin, kRailMargin, 0);
    column->setSpacing(Space::sm);
    m_topBar = new ShellTopBar(*m_state, content);
    column->addWidget(m_topBar);
    m_busy = new NabruProgress({.animate = true, .height = 4}, content);
    m_busy->setObjectName(QStringLiteral("workspace-busy"));
    column->addWidget(m_busy);
    m_banner = new QWidget(content);
    m_banner->setLayout(new QVBoxLayout());
    m_banner->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_banner);
    m_pages = new NabruPageTransition(Motion::pageFadeMs, content);
    column->addWidget(m_pages, 1);
    frame->addWidget(content, 1);

    m_drawer = new ShellDrawer(this);
    m_drawer->setPanel(new NavigationPanel(*m_state, true));
    connect(m_drawer, &ShellDrawer::openChanged, m_state.get(), &WorkspaceState::setDrawerOpen);
    connect(static_cast<NavigationPanel*>(m_drawer->panel()), &NavigationPanel::chosen, this, &Workspace::closeDrawer);

    m_tour = makeGuidedTour(*m_state, content);

    auto* palette = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), this);
    palette->setAutoRepeat(true);
    palette->setContext(Qt::WidgetWithChildrenShortcut);
    connect(palette, &QShortcut::activated, this, [this] { openCommandPalette(*m_state, this); });
    connect(m_topBar, &ShellTopBar::openPalette, this, [this] { openCommandPalette(*m_state, this); });
    connect(m_topBar, &ShellTopBar::openNavigation, this, &Workspace::openDrawer);
    connect(m_topBar, &ShellTopBar::showGuide, this, [this] { restartGuidedTour(m_tour); });

    connect(m_state.get(), &WorkspaceState::changed, this, &Workspace::redraw);
    connect(m_state.get(), &WorkspaceState::notice, this, [this](const QString& text) { toast(this, text); });

    m_state->setWide(width() >= kWideFrom);
    redraw();
}

Workspace::~Workspace()
{
    m_state->end();
    for (auto* question : findChildren<SaveOnlineQuestion*>()) question->reject();
    // The panels, the tour and the pages hold the state: they go before it does.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

void Workspace::retire()
{
    m_state->end();
    // An open save question answers "keep editing" so its save is refused.
    for (auto* question : findChildren<SaveOnlineQuestion*>()) question->reject();
    hide();
    deleteLater();
}

void Workspace::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_firstFrame) return;
    m_firstFrame = false;
    // After the first frame has been drawn.
    QTimer::singleShot(0, this, [this] {
        m_state->firstFrameShown();
        if (m_state->alive()) checkForUpdatesAtStartup(this, [this] { m_state->go(kSettingsSection); });
    });
}

void Workspace::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_state->setWide(event->size().width() >= kWideFrom);
}

void Workspace::openDrawer()
{
    if (!m_state->wide()) m_drawer->open();
}

void Workspace::closeDrawer()
{
    m_drawer->close();
}

void Workspace::redraw()
{
    const bool wide = m_state->wide();
    m_railHolder->setVisible(wide);
    if (wide && m_drawer->isOpen()) m_drawer->close();
    m_rail->rebuild();
    static_cast<NavigationPanel*>(m_drawer->panel())->rebuild();
    m_topBar->rebuild();
    m_busy->setVisible(m_state->busy());
    showNotice();
    showPage();
}

void Workspace::showNotice()
{
    discardLayoutItems(m_banner->layout());
    const auto notice = m_state->storageNotice();
    m_banner->setVisible(notice.has_value());
    if (notice)
        m_banner->layout()->addWidget(storageBanner(*notice, [this] { m_state->dismissStorageNotice(); }, m_banner));
}

void Workspace::showPage()
{
    const SectionId section = m_state->section();
    const bool allowed = pageAllowed(*m_state, section);
    if (m_pages->child() && section == m_pageSection && allowed == m_pageAllowed) return;
    m_pageSection = section;
    m_pageAllowed = allowed;

    QWidget* page = allowed ? sectionPage(section)
                            : accessPanel([this] { m_state->go(kSettingsSection); });

    // A new section fades in; the same section drawn again does not.
    const QString identity = QStringLiteral("workspace-page-%1").arg(sectionNumber(section));
    page->setObjectName(identity);
    m_pages->setChild(page, identity);
}

QWidget* Workspace::sectionPage(SectionId id)
{
    const Section* section = findSection(id);
    QWidget* body = section && section->page ? section->page(sectionContextFor(*m_state, id), nullptr) : nullptr;
    if (!body) return unavailablePanel(sectionLabel(id));
    if (section->frame == SectionFrame::whole) return body;

    // Header, a gap of 26, the customer hint and the body on one scrolling page.
    auto* scroll = new QScrollArea();
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget(scroll);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(Space::xxs, Space::ml, Space::xxs, Space::xxl);
    column->setSpacing(0);
    if (QWidget* header = makeSectionHeaderFor(id, *m_state, inner)) column->addWidget(header);
    column->addWidget(gap(26, inner));
    if (section->frame == SectionFrame::underHeaderWithHint) {
        auto* hint = caption(QString(), inner);
        hint->setObjectName(QStringLiteral("customer-hint"));
        hint->setWordWrap(true);
        const auto follow = [this, hint] {
            const QString text = customerHint(*m_state);
            hint->setText(text);
            hint->setVisible(!text.isEmpty());
        };
        follow();
        connect(m_state.get(), &WorkspaceState::snapshotChanged, hint, follow);
        column->addWidget(hint);
    }
    body->setParent(inner);
    column->addWidget(body, 1);
    scroll->setWidget(inner);
    return scroll;
}

QCoro::Task<bool> Workspace::askToSaveOnline(QString path)
{
    Q_UNUSED(path);
    const QPointer<Workspace> self(this);
    if (!m_state->alive()) co_return false;
    const bool confirmed = co_await SaveOnlineQuestion::ask(this);
    co_return confirmed && self && self->m_state->alive();
}
