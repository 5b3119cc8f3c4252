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
#include <QPaintEvent>
#include <QPainter>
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

QList<QFont> Workspace::firstFrameFonts()
{
    // Sizes and weights, not the texts: a font missing here is loaded when first drawn.
    const std::pair<qreal, int> used[] = {
        {TextSize::micro, Weight::bold},       {TextSize::label, Weight::semibold},
        {TextSize::label, Weight::regular},    {TextSize::label, Weight::bold},
        {TextSize::micro, Weight::semibold},   {TextSize::figureLarge, Weight::bold},
        {TextSize::body, Weight::regular},     {TextSize::micro, Weight::regular},
        {TextSize::headline, Weight::medium},  {TextSize::brandTag, Weight::semibold},
        {TextSize::tiny, Weight::bold},        {TextSize::small, Weight::semibold},
        {TextSize::small, Weight::regular},    {TextSize::body, Weight::bold},
        {TextSize::micro, Weight::medium},     {TextSize::statistic, Weight::bold},
        {TextSize::body, Weight::semibold},    {TextSize::headline, Weight::bold},
        {TextSize::lead, Weight::bold},        {TextSize::label, Weight::medium},
    };
    QList<QFont> fonts;
    for (const auto& [size, weight] : used) fonts.append(nabruFont(size, weight));
    return fonts;
}

QList<std::pair<QString, QColor>> Workspace::firstFrameMarks()
{
    return {
        {QStringLiteral("trend"), tone(Palette::onDark)},    {QStringLiteral("clock"), tone(Palette::primary)},
        {QStringLiteral("verified"), tone(Palette::primary)}, {QStringLiteral("bell"), tone(Palette::warning)},
        {QStringLiteral("arrow"), tone(Palette::primary)},    {QStringLiteral("arrow-out"), tone(Palette::onDark)},
        {QStringLiteral("plus"), tone(Palette::onDark)},
    };
}

Workspace::Workspace(SalesApi& api, Json data, WorkspaceState::Hooks hooks, QWidget* parent, Build build)
    : QWidget(parent), m_building(build == Build::inSteps)
{
    setObjectName(QStringLiteral("workspace-shell"));
    // Painted, not styled: a style sheet here would be weighed again for every widget of the shell.
    setAttribute(Qt::WA_OpaquePaintEvent);

    const QPointer<Workspace> self(this);
    hooks.confirmOnlineSave = [self](QString path) -> QCoro::Task<bool> {
        if (!self) return []() -> QCoro::Task<bool> { co_return false; }();
        return self->askToSaveOnline(std::move(path));
    };
    hooks.sectionKnown = [](SectionId id) { return findSection(id) != nullptr; };
    hooks.sectionAllowed = [](const WorkspaceState& state, SectionId id) { return pageAllowed(state, id); };
    m_state = std::make_unique<WorkspaceState>(api, std::move(data), std::move(hooks));
    // Built at the size it is shown at (the parent's, which it fills), so the layout for
    // the other width is never made and thrown away.
    if (parent) resize(parent->size());
    m_state->setWide(width() >= kWideFrom);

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

    // The drawer's panel is built when the drawer first opens: a wide shell never needs it.
    m_drawer = new ShellDrawer(this);
    connect(m_drawer, &ShellDrawer::openChanged, m_state.get(), &WorkspaceState::setDrawerOpen);

    m_tour = makeGuidedTour(*m_state, content);

    auto* palette = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), this);
    palette->setAutoRepeat(true);
    // The whole window: a page that covers the shell in it (the order composer) has the keys then.
    palette->setContext(Qt::WindowShortcut);
    connect(palette, &QShortcut::activated, this, [this] { openCommandPalette(*m_state, this); });
    connect(m_topBar, &ShellTopBar::openPalette, this, [this] { openCommandPalette(*m_state, this); });
    connect(m_topBar, &ShellTopBar::openNavigation, this, &Workspace::openDrawer);
    connect(m_topBar, &ShellTopBar::showGuide, this, [this] { restartGuidedTour(m_tour); });

    connect(m_state.get(), &WorkspaceState::changed, this, &Workspace::redraw);
    connect(m_state.get(), &WorkspaceState::notice, this, [this](const QString& text) { toast(this, text); });

    // The rail and the top bar were built just now from the same state.
    if (!m_building) {
        showFrame();
        return;
    }
    QTimer::singleShot(0, this, [this] {
        if (!m_state->alive()) return;
        m_building = false;
        // A page that fades in starts fully transparent: the first frame looks the same without
        // it, so the frame is drawn first and the page, its largest part, is built right after.
        m_pageAfterFirstFrame = motionAllowed();
        showFrame();
        // Taking the screen's place lays out and polishes the whole shell, which costs about as
        // much as building its page: a step of its own.
        QTimer::singleShot(0, this, [this] {
            if (m_state->alive()) emit ready();
        });
    });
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

void Workspace::paintEvent(QPaintEvent* event)
{
    QPainter(this).fillRect(event->rect(), tone(Palette::page));
    if (!m_pageAfterFirstFrame || m_pageQueued) return;
    m_pageQueued = true;
    // Queued behind this frame's drawing.
    QTimer::singleShot(0, this, [this] {
        m_pageAfterFirstFrame = false;
        if (!m_state->alive()) return;
        showPage();
        tourPageShown(m_tour);
    });
}

void Workspace::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_state->setWide(event->size().width() >= kWideFrom);
}

void Workspace::openDrawer()
{
    if (m_state->wide()) return;
    if (!m_drawer->panel()) {
        auto* panel = new NavigationPanel(*m_state, true, m_drawer);
        connect(panel, &NavigationPanel::chosen, this, &Workspace::closeDrawer);
        m_drawer->setPanel(panel);
    }
    m_drawer->open();
}

void Workspace::closeDrawer()
{
    m_drawer->close();
}

void Workspace::redraw()
{
    if (m_state->wide() && m_drawer->isOpen()) m_drawer->close();
    m_rail->rebuild();
    if (auto* panel = static_cast<NavigationPanel*>(m_drawer->panel())) panel->rebuild();
    m_topBar->rebuild();
    showFrame();
}

void Workspace::showFrame()
{
    m_railHolder->setVisible(m_state->wide());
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
    if (m_building || m_pageAfterFirstFrame) return;
    const SectionId section = m_state->section();
    const bool allowed = pageAllowed(*m_state, section);
    if (m_pages->child() && section == m_pageSection && allowed == m_pageAllowed) return;
    m_pageSection = section;
    m_pageAllowed = allowed;

    QWidget* page = allowed ? sectionPage(section)
                            : accessPanel([this] { m_state->go(kSettingsSection); });
    if (page->parentWidget() != m_pages) page->setParent(m_pages);

    // A new section fades in; the same section drawn again does not.
    const QString identity = QStringLiteral("workspace-page-%1").arg(sectionNumber(section));
    page->setObjectName(identity);
    m_pages->setChild(page, identity);
}

QWidget* Workspace::sectionPage(SectionId id)
{
    const Section* section = findSection(id);
    if (!section || !section->page) return unavailablePanel(sectionLabel(id));
    // Each page is made under the parent it is shown in: a tree moved to another parent
    // after it was polished is polished again, all of it.
    if (section->frame == SectionFrame::whole) {
        QWidget* body = section->page(sectionContextFor(*m_state, id), m_pages);
        return body ? body : unavailablePanel(sectionLabel(id));
    }

    // Header, a gap of 26, the customer hint and the body on one scrolling page.
    auto* scroll = new QScrollArea(m_pages);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget(scroll);
    // Given to the scroll area while empty: measured once laid out, not while it is built.
    scroll->setWidget(inner);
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
    QWidget* body = section->page(sectionContextFor(*m_state, id), inner);
    if (!body) {
        delete scroll;
        return unavailablePanel(sectionLabel(id));
    }
    if (body->parentWidget() != inner) body->setParent(inner);
    column->addWidget(body, 1);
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
