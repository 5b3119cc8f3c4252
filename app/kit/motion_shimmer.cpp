/*
 * Paints a rounded block whose fill swings between two shades, driven by a repeating timer and a
 * colour blend. Each tick turns the flag and blends toward the shade it stands for. evaluate()
 * alone starts and stops the timer, on showing, hiding and a change of the reduced motion setting.
 */
#include "kit/motion_shimmer.h"

#include "kit/motion.h"
#include "kit/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kFlipMs = 850;
constexpr int kBlendMs = 650;

}  // namespace

NabruShimmer::NabruShimmer(int height, qreal radius, QWidget* parent)
    : QWidget(parent), m_radius(radius), m_fill(tone(restShade))
{
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_timer.setInterval(kFlipMs);
    connect(&m_timer, &QTimer::timeout, this, &NabruShimmer::flip);
    m_blend.setDuration(kBlendMs);
    m_blend.setEasingCurve(Motion::easeInOut());
    connect(&m_blend, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_fill = value.value<QColor>();
        update();
    });
    connect(&MotionSettings::instance(), &MotionSettings::reducedMotionChanged, this, [this] { evaluate(); });
}

void NabruShimmer::evaluate()
{
    if (motionAllowed() && isVisible()) {
        // Starting a running QTimer again would restart its interval, so a repeated call leaves
        // the beat alone.
        if (!m_timer.isActive()) m_timer.start();
        return;
    }
    m_timer.stop();
    if (m_blend.state() == QAbstractAnimation::Running) {
        m_blend.stop();
        // A blend cut short jumps to its target, so fill and flag agree when the ticking resumes.
        m_fill = tone(m_flag ? pulseShade : restShade);
        update();
    }
}

void NabruShimmer::flip()
{
    m_flag = !m_flag;
    // Starts from the fill as it stands; 650 ms of blend leave 200 ms of rest before the next
    // tick.
    m_blend.stop();
    m_blend.setStartValue(m_fill);
    m_blend.setEndValue(tone(m_flag ? pulseShade : restShade));
    m_blend.start();
}

void NabruShimmer::paintEvent(QPaintEvent*)
{
    fillRounded(this, m_fill, m_radius);
}

void NabruShimmer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    evaluate();
}

void NabruShimmer::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    evaluate();
}
