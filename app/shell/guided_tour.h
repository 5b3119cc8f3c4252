#pragma once

#include "shell/guide_store.h"
#include "shell/tour_steps.h"

#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QWidget>
#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QScrollBar;
class QVBoxLayout;
class GuideBubble;
class GuidePlacement;
class WorkspaceState;

// Short tips over the shell's page, one at a time, per section: dims the page around the current
// step's anchor and shows a bubble beside it. What was completed or skipped is kept in the
// progress file of the workspace user.
//
// The tour is the dimming layer itself: a child that covers `area` (the tour area every rectangle
// is measured in), lets the pointer through and stays above the page. The bubble is its sibling,
// so that it does take the pointer.
class GuidedTour : public QWidget
{
    Q_OBJECT

public:
    GuidedTour(std::shared_ptr<const FileGuideStore> store, QWidget* area);
    ~GuidedTour() override;

    // The shell switched sections; a new label shows that section's first open step.
    void setSection(const QString& label, std::vector<GuideStep> steps);
    void setLeftInset(qreal inset);
    // The bubble hides while the drawer is open and comes back when it closes.
    void setDrawerOpen(bool open);
    // The section's page came in after the area was shown (built after the first frame).
    void pageShown();

    // Shows the section's tips again; `all` forgets every section and the skip.
    void restart(bool all = false);
    // Restarts the nearest tour over an ancestor of `position`; nothing happens without one.
    static void restart(QWidget* position, bool all = false);

    // The bubble's buttons.
    QCoro::Task<void> advance();
    void back();
    QCoro::Task<void> skip();

    [[nodiscard]] const std::optional<GuideProgress>& progress() const { return m_progress; }
    [[nodiscard]] std::optional<int> current() const { return m_current; }
    [[nodiscard]] const std::optional<QRectF>& spotlight() const { return m_spotlight; }
    [[nodiscard]] bool saving() const { return m_saving; }
    // The current step's anchor is missing, hidden or out of view, and the tour keeps looking.
    [[nodiscard]] bool lookingForAnchor() const { return m_retry.isActive(); }
    [[nodiscard]] bool bubbleShown() const;
    // Null until a tip first shows.
    [[nodiscard]] QWidget* bubble() const;
    [[nodiscard]] const QString& sectionLabel() const { return m_label; }
    [[nodiscard]] QString stepIdAt(int index) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<void> load();
    void enterSection();
    void reveal();
    // The same at once, dropping a reveal still queued.
    void revealNow();
    void scrollIntoView(QWidget* anchor, int generation);
    // The section's tips are over: the areas the tour scrolled go back to where the user had them.
    void scrollBack();
    void queueMeasure();
    void measure();
    QCoro::Task<void> restartSaving(bool all);
    QCoro::Task<void> save();
    void redraw();
    void layoutBubble();
    GuideBubble* ensureBubble();
    void watchAnchor(QWidget* anchor);
    [[nodiscard]] QWidget* currentAnchor() const;
    [[nodiscard]] bool shown() const { return !m_ended; }
    // True while the keys are on the tip or the tour's layer.
    [[nodiscard]] bool holdsKeys() const;

    std::shared_ptr<const FileGuideStore> m_store;
    QPointer<GuideBubble> m_bubble;
    // What had the keys before the tip took them; they go back there when it closes.
    QPointer<QWidget> m_focusBefore;
    std::unique_ptr<GuidePlacement> m_placement;
    QString m_label;
    std::vector<GuideStep> m_steps;
    qreal m_inset = 0;
    bool m_drawerOpen = false;

    std::optional<GuideProgress> m_progress;
    std::optional<int> m_current;
    std::optional<QRectF> m_spotlight;
    bool m_saving = false;
    bool m_measureQueued = false;
    bool m_revealOnShow = false;
    bool m_revealQueued = false;
    int m_generation = 0;
    bool m_ended = false;
    std::vector<QPointer<QWidget>> m_watched;
    std::vector<QMetaObject::Connection> m_watchConnections;
    QTimer m_retry;
    // Each bar the tour moved in this section: its value before, and where the tour left it.
    struct Moved
    {
        QPointer<QScrollBar> bar;
        int before = 0;
        int placed = 0;
    };
    std::vector<Moved> m_moved;
};

// The shell's tour over `area`: follows the open section, the layout and the drawer of the workspace.
[[nodiscard]] GuidedTour* makeWorkspaceTour(WorkspaceState& state, QWidget* area);
