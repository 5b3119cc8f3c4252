#include "shell/guided_tour.h"

#include "kit/guide_anchor.h"
#include "kit/kit_buttons.h"
#include "kit/kit_clear_scroll.h"
#include "kit/kit_cover_focus.h"
#include "kit/kit_toast.h"
#include "kit/kit_text.h"
#include "kit/kit_wrapped_label.h"
#include "kit/motion.h"
#include "shell/sections.h"
#include "kit/theme.h"
#include "kit/theme_shadow.h"
#include "shell/tour_placement.h"
#include "api/workspace_state.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QCoreApplication>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

constexpr auto kTopBar = 73.0;
constexpr auto kSpotGrowth = 5.0;
constexpr auto kScrollAlignment = 0.2;
constexpr auto kScrollMs = 180;
constexpr auto kCardRadius = 18.0;
constexpr auto kCardMargin = 20;
constexpr auto kNoticeText = "Your guide preference could not be saved. Tips may appear again next time.";
constexpr auto kLastStepText = "Open another section whenever you\u2019re ready. Its tips will appear there.";
// How often a current step whose anchor is not on the page looks for it again: pages that load
// first and place their controls afterwards still get their tip.
constexpr auto kAnchorRetryMs = 400;

// A label of the bubble: word-wrapped, in a kit colour and size with its line height.
QLabel* bubbleText(const QString& text, QRgb color, qreal size, int weight, qreal lineHeight, QWidget* parent)
{
    auto* label = new WrappedLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    styleLabel(label, tone(color), nabruFont(size, weight), lineHeight);
    return label;
}

// Walks up from `widget` and finds the first ancestor with a tour over it.
GuidedTour* tourAbove(QWidget* widget)
{
    for (QWidget* at = widget; at; at = at->parentWidget())
        if (auto* tour = at->findChild<GuidedTour*>(QString(), Qt::FindDirectChildrenOnly)) return tour;
    return nullptr;
}

}  // namespace

// The white card of the current step: header with "Skip tour", title, text, the closing hint on
// the last step and the Back / Next buttons. Its content scrolls when it does not fit.
class GuideBubble : public QWidget
{
public:
    explicit GuideBubble(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("guide-card"));
        setAccessibleName(QStringLiteral("Guided tour"));
        m_shadow = new DropShadow(this);
        m_shadow->setLook({tone(Palette::text, 0.24), 8, 24, kCardRadius});

        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        m_scroll = new ClearScrollArea(this);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Its buttons are the tip's stops, not the area they scroll in.
        m_scroll->setFocusPolicy(Qt::NoFocus);
        outer->addWidget(m_scroll);

        m_content = new QWidget;
        auto* column = new QVBoxLayout(m_content);
        column->setContentsMargins(kCardMargin, kCardMargin, kCardMargin, kCardMargin);
        column->setSpacing(0);

        auto* header = new QHBoxLayout;
        header->setSpacing(Space::s);
        m_header = bubbleText({}, Palette::muted, TextSize::micro, Weight::semibold, 1.3, m_content);
        header->addWidget(m_header, 1);
        m_skip = textButton(QStringLiteral("Skip tour"), m_content);
        m_skip->setObjectName(QStringLiteral("guide-skip"));
        header->addWidget(m_skip);
        column->addLayout(header);
        column->addSpacing(Space::s);

        m_title = bubbleText({}, Palette::text, TextSize::figureLarge, Weight::bold, 1.2, m_content);
        column->addWidget(m_title);
        column->addSpacing(Space::s);
        m_text = bubbleText({}, Palette::text, TextSize::body, Weight::regular, 1.5, m_content);
        column->addWidget(m_text);
        m_last = bubbleText(QString::fromUtf8(kLastStepText), Palette::muted, TextSize::micro, Weight::regular, 1.4, m_content);
        column->addSpacing(Space::sm);
        column->addWidget(m_last);
        column->addSpacing(Space::l);

        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(Space::m);
        buttons->addStretch();
        m_back = outlinedButton(QStringLiteral("Back"), m_content);
        m_back->setObjectName(QStringLiteral("guide-back"));
        buttons->addWidget(m_back);
        m_next = filledButton(QStringLiteral("Next"), m_content);
        m_next->setObjectName(QStringLiteral("guide-next"));
        buttons->addWidget(m_next);
        column->addLayout(buttons);
        m_scroll->setWidget(m_content);

        m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        m_escape->setContext(Qt::WidgetWithChildrenShortcut);
    }

    void present(const QString& header, const GuideStep& step, bool first, bool last, bool saving)
    {
        m_header->setText(header);
        m_title->setText(QString::fromUtf8(step.title));
        m_text->setText(QString::fromUtf8(step.text));
        m_last->setVisible(last);
        m_back->setVisible(!first);
        m_next->setText(last ? QStringLiteral("Done here") : QStringLiteral("Next"));
        for (QPushButton* button : {m_skip, m_back, m_next}) button->setEnabled(!saving);
        setAccessibleDescription(m_title->text() + QStringLiteral(". ") + m_text->text());
    }

    // The content's height at that width, before any scrolling.
    [[nodiscard]] int contentHeight(int width) const
    {
        return m_content->layout()->totalHeightForWidth(width);
    }

    [[nodiscard]] QPushButton* skipButton() const { return m_skip; }
    [[nodiscard]] QPushButton* backButton() const { return m_back; }
    [[nodiscard]] QPushButton* nextButton() const { return m_next; }
    [[nodiscard]] QShortcut* escape() const { return m_escape; }

protected:
    void paintEvent(QPaintEvent*) override { fillRounded(this, tone(Palette::surface), kCardRadius); }

    // The tip holds the keyboard while it shows: Tab goes round its own buttons, never to the page
    // behind it, where a key would act on what the dimming hides.
    bool focusNextPrevChild(bool next) override
    {
        focusRoundWithin(this, next);
        return true;
    }

private:
    DropShadow* m_shadow = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QLabel* m_header = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_text = nullptr;
    QLabel* m_last = nullptr;
    QPushButton* m_skip = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_next = nullptr;
    QShortcut* m_escape = nullptr;
};

GuidedTour::GuidedTour(std::shared_ptr<const FileGuideStore> store, QWidget* area)
    : QWidget(area), m_store(std::move(store))
{
    setObjectName(QStringLiteral("guide-spotlight"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(area->rect());
    area->installEventFilter(this);

    m_retry.setInterval(kAnchorRetryMs);
    connect(&m_retry, &QTimer::timeout, this, &GuidedTour::queueMeasure);

    hide();
    load();
}

GuidedTour::~GuidedTour()
{
    // Cancels every pending reveal and measure.
    ++m_generation;
    m_ended = true;
    if (m_bubble) m_bubble->deleteLater();
}

void GuidedTour::setSection(const QString& label, std::vector<GuideStep> steps)
{
    if (label == m_label) return;
    m_label = label;
    m_steps = std::move(steps);
    // The page of the section left behind is not scrolled back.
    m_moved.clear();
    enterSection();
}

void GuidedTour::setLeftInset(qreal inset)
{
    if (inset == m_inset) return;
    m_inset = inset;
    queueMeasure();
    redraw();
}

void GuidedTour::setDrawerOpen(bool open)
{
    if (open == m_drawerOpen) return;
    m_drawerOpen = open;
    redraw();
    if (!open) reveal();
}

void GuidedTour::pageShown()
{
    if (m_current && !m_ended) reveal();
}

QString GuidedTour::stepIdAt(int index) const
{
    return stepId(m_label, m_steps.at(static_cast<std::size_t>(index)));
}

bool GuidedTour::bubbleShown() const
{
    return m_bubble && m_bubble->isVisible();
}

QWidget* GuidedTour::bubble() const
{
    return m_bubble;
}

GuideBubble* GuidedTour::ensureBubble()
{
    // Built when a tip first shows: most starts show none, and the card costs as much as a
    // small page.
    if (m_bubble) return m_bubble;
    m_bubble = new GuideBubble(parentWidget());
    m_bubble->hide();
    connect(m_bubble->nextButton(), &QPushButton::clicked, this, [this] { advance(); });
    connect(m_bubble->backButton(), &QPushButton::clicked, this, &GuidedTour::back);
    connect(m_bubble->skipButton(), &QPushButton::clicked, this, [this] { skip(); });
    connect(m_bubble->escape(), &QShortcut::activated, this, [this] { skip(); });
    return m_bubble;
}

QCoro::Task<void> GuidedTour::load()
{
    const QPointer<GuidedTour> self(this);
    GuideProgress progress;
    try {
        progress = co_await m_store->read();
    } catch (const std::exception&) {
        // An unreadable progress starts the user afresh.
        progress = {};
    }
    if (!self || !self->shown()) co_return;
    m_progress = std::move(progress);
    enterSection();
}

void GuidedTour::enterSection()
{
    ++m_generation;
    m_spotlight.reset();
    m_current.reset();
    if (m_progress && !m_progress->skipped) {
        for (int i = 0; i < static_cast<int>(m_steps.size()); ++i) {
            if (!m_progress->completed.contains(stepIdAt(i))) {
                m_current = i;
                break;
            }
        }
    }
    redraw();
    reveal();
}

void GuidedTour::reveal()
{
    const int generation = ++m_generation;
    const QPointer<GuidedTour> self(this);
    m_revealQueued = true;
    // After the next frame, so that a page built for this section is laid out.
    QTimer::singleShot(0, this, [self, generation] {
        if (!self || self->m_generation != generation) return;
        self->m_revealQueued = false;
        if (!self->shown() || !self->m_current) return;
        QWidget* anchor = self->currentAnchor();
        if (anchor && anchor->isVisible()) {
            self->scrollIntoView(anchor, generation);
            return;
        }
        // A window or page not shown yet, or still being built, has nothing to scroll by: the
        // anchor is revealed once it shows (the measuring that looks for it again sees to that).
        self->m_revealOnShow = true;
        self->measure();
    });
}

void GuidedTour::revealNow()
{
    const int generation = ++m_generation;
    m_revealOnShow = false;
    m_revealQueued = false;
    if (!shown() || !m_current) return;
    if (QWidget* anchor = currentAnchor(); anchor && anchor->isVisible()) scrollIntoView(anchor, generation);
    else measure();
}

void GuidedTour::scrollIntoView(QWidget* anchor, int generation)
{
    // Layouts still waiting to run would leave the areas' scroll ranges short: the anchor would
    // stay where it is on a busy machine and scroll on an idle one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    auto* group = new QParallelAnimationGroup(this);
    // Innermost area first; an outer area sees the anchor where the inner scroll will leave it.
    QPoint shift;
    for (QWidget* at = anchor->parentWidget(); at && at != parentWidget(); at = at->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(at);
        if (!area) continue;
        QWidget* viewport = area->viewport();
        const QRect box(anchor->mapTo(viewport, QPoint(0, 0)) - shift, anchor->size());
        const auto target = [](QScrollBar* bar, int start, int extent, int view) {
            const int wanted = bar->value() + start - qRound(kScrollAlignment * (view - extent));
            return std::clamp(wanted, bar->minimum(), std::max(bar->minimum(), bar->maximum()));
        };
        QPoint moved;
        const std::pair<QScrollBar*, int> bars[] = {
            {area->verticalScrollBar(), target(area->verticalScrollBar(), box.top(), box.height(), viewport->height())},
            {area->horizontalScrollBar(), target(area->horizontalScrollBar(), box.left(), box.width(), viewport->width())}};
        for (const auto& [bar, value] : bars) {
            if (bar->maximum() <= bar->minimum() || bar->value() == value) continue;
            (bar == area->verticalScrollBar() ? moved.ry() : moved.rx()) = value - bar->value();
            const auto known = std::find_if(m_moved.begin(), m_moved.end(), [bar](const Moved& m) { return m.bar == bar; });
            if (known == m_moved.end()) m_moved.push_back({bar, bar->value(), value});
            else known->placed = value;
            if (!motionAllowed()) {
                bar->setValue(value);
                continue;
            }
            auto* animation = new QPropertyAnimation(bar, "value", group);
            animation->setDuration(kScrollMs);
            animation->setEasingCurve(Motion::easeOutCubic());
            animation->setEndValue(value);
            group->addAnimation(animation);
        }
        shift += moved;
    }

    const QPointer<GuidedTour> self(this);
    const auto done = [self, generation] {
        if (self && self->shown() && self->m_generation == generation) self->measure();
    };
    if (group->animationCount() == 0) {
        delete group;
        done();
        return;
    }
    connect(group, &QAbstractAnimation::finished, this, done);
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void GuidedTour::scrollBack()
{
    for (const Moved& moved : std::exchange(m_moved, {})) {
        // Stopped first: a scroll still running would land after the return.
        for (auto* animation : findChildren<QPropertyAnimation*>())
            if (animation->targetObject() == moved.bar) animation->stop();
        // A bar the user scrolled since stays where the user put it.
        if (moved.bar && moved.bar->value() == moved.placed) moved.bar->setValue(moved.before);
    }
}

QWidget* GuidedTour::currentAnchor() const
{
    if (!m_current || !parentWidget()) return nullptr;
    const QString id = QString::fromUtf8(m_steps.at(static_cast<std::size_t>(*m_current)).anchor);
    return GuideAnchor::find(parentWidget(), id);
}

void GuidedTour::measure()
{
    if (!m_current) return;
    std::optional<QRectF> spot;
    QWidget* area = parentWidget();
    QWidget* anchor = currentAnchor();
    // An anchor that was missing or hidden when its step began is revealed once it is there.
    if (m_revealOnShow && !m_revealQueued && anchor && anchor->isVisible()) {
        revealNow();
        return;
    }
    watchAnchor(anchor);
    if (anchor && area) {
        const QRectF a(QPointF(anchor->mapTo(area, QPoint(0, 0))), QSizeF(anchor->size()));
        const QRectF visible(QPointF(m_inset, kTopBar), QPointF(area->width(), area->height()));
        if (a.right() > visible.left() && a.left() < visible.right() && a.bottom() > kTopBar
            && a.top() < visible.bottom()) {
            spot = a.intersected(visible)
                       .adjusted(-kSpotGrowth, -kSpotGrowth, kSpotGrowth, kSpotGrowth)
                       .intersected(QRectF(area->rect()));
        }
    }
    // Keep looking while the anchor is not on the page yet.
    if (spot) m_retry.stop();
    else if (!m_retry.isActive()) m_retry.start();
    if (spot == m_spotlight) return;
    m_spotlight = spot;
    redraw();
}

void GuidedTour::queueMeasure()
{
    if (!m_current || m_measureQueued) return;
    m_measureQueued = true;
    const QPointer<GuidedTour> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->m_measureQueued = false;
        if (self->shown()) self->measure();
    });
}

void GuidedTour::watchAnchor(QWidget* anchor)
{
    for (const auto& widget : m_watched)
        if (widget) widget->removeEventFilter(this);
    m_watched.clear();
    // The anchor and every box around it: a scroll, a relayout or a hidden page moves one of them.
    for (const auto& connection : m_watchConnections) disconnect(connection);
    m_watchConnections.clear();
    for (QWidget* at = anchor; at && at != parentWidget(); at = at->parentWidget()) {
        at->installEventFilter(this);
        m_watched.emplace_back(at);
        // A page that is replaced goes away without hiding first.
        m_watchConnections.push_back(connect(at, &QObject::destroyed, this, &GuidedTour::queueMeasure));
    }
}

bool GuidedTour::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    if (watched == parentWidget()) {
        if (type == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            queueMeasure();
            redraw();
        } else if (type == QEvent::ScreenChangeInternal) {
            queueMeasure();
        } else if (type == QEvent::Show && (m_revealOnShow || m_revealQueued)) {
            // Within the showing itself, so the window's first picture already has the anchor
            // where the tour puts it.
            revealNow();
        }
    } else if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show || type == QEvent::Hide) {
        // An anchor on a page not shown yet is revealed the moment its page shows.
        QWidget* anchor = type == QEvent::Show && m_revealOnShow ? currentAnchor() : nullptr;
        if (anchor && anchor->isVisible()) revealNow();
        else queueMeasure();
    }
    return QWidget::eventFilter(watched, event);
}

void GuidedTour::restart(QWidget* position, bool all)
{
    if (auto* tour = tourAbove(position)) tour->restart(all);
}

void GuidedTour::restart(bool all)
{
    if (m_saving || !m_progress) return;
    restartSaving(all);
}

QCoro::Task<void> GuidedTour::restartSaving(bool all)
{
    const int generation = ++m_generation;
    if (all) {
        m_progress = GuideProgress{};
    } else {
        const QString prefix = m_label + QLatin1Char('/');
        std::erase_if(m_progress->completed, [&prefix](const QString& id) { return id.startsWith(prefix); });
    }
    m_saving = true;
    m_current.reset();
    m_spotlight.reset();
    redraw();

    const QPointer<GuidedTour> self(this);
    co_await save();
    if (!self || !self->shown()) co_return;
    m_saving = false;
    if (m_generation == generation) {
        if (!m_steps.empty()) m_current = 0;
        reveal();
    }
    redraw();
}

QCoro::Task<void> GuidedTour::advance()
{
    if (!m_current || m_saving || !m_progress) co_return;
    const int generation = m_generation;
    m_progress->completed.insert(stepIdAt(*m_current));
    m_saving = true;
    redraw();

    const QPointer<GuidedTour> self(this);
    co_await save();
    if (!self || !self->shown()) co_return;
    m_saving = false;
    if (m_generation == generation && m_current) {
        const int next = *m_current + 1;
        if (next < static_cast<int>(m_steps.size())) m_current = next;
        else m_current.reset();
        m_spotlight.reset();
        if (!m_current) scrollBack();
        reveal();
    }
    redraw();
}

void GuidedTour::back()
{
    if (m_saving || !m_current || *m_current <= 0) return;
    m_current = *m_current - 1;
    m_spotlight.reset();
    redraw();
    reveal();
}

QCoro::Task<void> GuidedTour::skip()
{
    if (m_saving || !m_progress) co_return;
    ++m_generation;
    m_progress->skipped = true;
    m_current.reset();
    m_spotlight.reset();
    scrollBack();
    m_saving = true;
    redraw();

    const QPointer<GuidedTour> self(this);
    co_await save();
    if (!self || !self->shown()) co_return;
    m_saving = false;
    redraw();
}

QCoro::Task<void> GuidedTour::save()
{
    const QPointer<GuidedTour> self(this);
    const std::shared_ptr<const FileGuideStore> store = m_store;
    const GuideProgress progress = m_progress.value_or(GuideProgress{});
    try {
        co_await store->write(progress);
    } catch (const std::exception&) {
        // The change stays in memory for as long as the tour lives.
        if (self && self->shown() && self->parentWidget()) toast(self->parentWidget(), QString::fromUtf8(kNoticeText));
    }
}

bool GuidedTour::holdsKeys() const
{
    const QWidget* focused = QApplication::focusWidget();
    return focused && (isAncestorOf(focused) || (m_bubble && (m_bubble == focused || m_bubble->isAncestorOf(focused))));
}

void GuidedTour::redraw()
{
    const bool visible = m_current && m_spotlight && !m_drawerOpen && !m_ended;
    if (!m_current) m_retry.stop();
    if (!visible) {
        m_placement.reset();
        const bool heldKeys = holdsKeys();
        if (m_bubble) m_bubble->hide();
        hide();
        // The keys leave with the tip instead of staying on its hidden buttons.
        if (heldKeys) {
            QWidget* next = m_focusBefore && m_focusBefore->isVisible() ? m_focusBefore.data()
                                                                         : firstFocusWithin(parentWidget());
            if (next) next->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    const int index = *m_current;
    const int count = static_cast<int>(m_steps.size());
    const QString header = m_label + QStringLiteral(" · %1/%2").arg(index + 1).arg(count);
    const bool wasShown = ensureBubble()->isVisible();
    m_bubble->present(header, m_steps.at(static_cast<std::size_t>(index)), index == 0, index == count - 1, m_saving);
    layoutBubble();
    setGeometry(parentWidget()->rect());
    // Above the page when it appears, but not above what opened over it later (the palette).
    if (!wasShown) {
        QWidget::show();
        raise();
        m_bubble->show();
        m_bubble->raise();
        if (!holdsKeys()) m_focusBefore = QApplication::focusWidget();
        if (!m_saving) m_bubble->nextButton()->setFocus(Qt::OtherFocusReason);
    }
    update();
}

void GuidedTour::layoutBubble()
{
    m_placement = std::make_unique<GuidePlacement>(*m_spotlight, m_inset);
    const QSizeF limits = m_placement->sizeLimits(QSizeF(parentWidget()->size()));
    const int width = std::max(1, int(limits.width()));
    const int height = std::max(1, std::min(int(limits.height()), m_bubble->contentHeight(width)));
    const QRectF box = m_placement->position(QSizeF(width, height));
    m_bubble->setGeometry(box.toRect());
}

void GuidedTour::paintEvent(QPaintEvent*)
{
    if (!m_spotlight) return;
    QPainter painter(this);
    GuideSpotlightPainter(*m_spotlight, m_placement.get()).paint(painter, QRectF(rect()));
}

GuidedTour* makeWorkspaceTour(WorkspaceState& state, QWidget* area)
{
    auto store = std::make_shared<const FileGuideStore>(state.guideFilePath());
    auto* tour = new GuidedTour(std::move(store), area);
    const QPointer<WorkspaceState> guard(&state);
    const auto follow = [guard, tour] {
        if (!guard) return;
        const SectionId section = guard->section();
        tour->setLeftInset(guard->tourLeftInset());
        tour->setSection(sectionLabel(section), guideSteps(section, guard->owner()));
        tour->setDrawerOpen(guard->drawerOpen());
    };
    QObject::connect(&state, &WorkspaceState::changed, tour, follow);
    follow();
    return tour;
}
