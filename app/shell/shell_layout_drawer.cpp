/*
 * Slides a fixed-width panel in and out over the parent, using one animation of the panel's
 * position for both directions. open() and close() flip m_open before starting it, and the
 * finished handler reads that flag to hide the drawer only after a close. follow() keeps the
 * geometry in step with the parent, whose resizes arrive through the event filter.
 */
#include "shell/shell_layout_drawer.h"

#include "kit/motion.h"
#include "kit/theme.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>

namespace {
constexpr int kSlideMs = 220;
}

ShellDrawer::ShellDrawer(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("navigation-drawer"));
    hide();
    // The parent must not be null: it is watched here and measured in follow().
    parent->installEventFilter(this);
    m_slide = new QPropertyAnimation(this);
    m_slide->setPropertyName("pos");
    m_slide->setDuration(kSlideMs);
    m_slide->setEasingCurve(Motion::easeOutCubic());
    connect(m_slide, &QPropertyAnimation::finished, this, [this] {
        if (!m_open) hide();
    });
}

void ShellDrawer::setPanel(QWidget* panel)
{
    if (m_panel) m_panel->deleteLater();
    m_panel = panel;
    panel->setParent(this);
    m_slide->setTargetObject(panel);
    follow();
    panel->show();
}

void ShellDrawer::follow()
{
    setGeometry(parentWidget()->rect());
    if (m_panel) {
        m_panel->resize(kWidth, height());
        // A running slide owns the position, so a resize then changes only the panel's size.
        if (m_slide->state() != QAbstractAnimation::Running) m_panel->move(m_open ? 0 : -kWidth, 0);
    }
}

void ShellDrawer::open()
{
    if (m_open) return;
    m_open = true;
    follow();
    show();
    raise();
    if (m_panel) {
        m_slide->stop();
        if (motionAllowed()) {
            m_slide->setStartValue(QPoint(-kWidth, 0));
            m_slide->setEndValue(QPoint(0, 0));
            m_slide->start();
        } else {
            m_panel->move(0, 0);
        }
    }
    emit openChanged(true);
}

void ShellDrawer::close()
{
    if (!m_open) return;
    m_open = false;
    m_slide->stop();
    if (m_panel && motionAllowed() && isVisible()) {
        // Starts from the current position, so closing halfway through opening does not jump.
        m_slide->setStartValue(m_panel->pos());
        m_slide->setEndValue(QPoint(-kWidth, 0));
        m_slide->start();
    } else {
        hide();
    }
    emit openChanged(false);
}

bool ShellDrawer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) follow();
    return QWidget::eventFilter(watched, event);
}

void ShellDrawer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), tone(Palette::text, 0.4));
}

void ShellDrawer::mousePressEvent(QMouseEvent* event)
{
    if (!m_panel || !m_panel->geometry().contains(event->position().toPoint())) close();
}
