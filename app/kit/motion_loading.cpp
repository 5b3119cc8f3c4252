/*
 * Draws a circular loading mark and pairs it with a percentage label. The painter works from a
 * phase, an optional value and a base colour: without a value the arc's length and start follow
 * the phase, with one the arc shows the value. NabruLoading owns the looping animation that
 * supplies the phase, and evaluate() alone starts or stops it after a change of value, visibility
 * or motion setting. NabruProgress forwards its value to the mark and the label together.
 */
#include "kit/motion_loading.h"

#include "kit/motion.h"
#include "kit/theme.h"

#include <QApplication>
#include <QConicalGradient>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr qreal kTau = 2 * std::numbers::pi;
constexpr int kCycleMs = 1800;
constexpr qreal kCompactBelow = 38;
constexpr qreal kLightAbove = 0.56;
constexpr QRgb kDeepTarget = Palette::loadingDeep;
constexpr QRgb kBrightTarget = Palette::loadingBright;
constexpr QRgb kAccentLight = Palette::accentLight;
constexpr QRgb kAccent = Palette::accent;
constexpr QRgb kDiscEnd = Palette::loadingDisc;
// Below kCompactBelow, so the mark inside NabruProgress is drawn in the compact form: track, arc
// and head dot, without glow, disc or wings.
constexpr int kProgressMark = 24;
constexpr int kProgressGap = Space::s;
constexpr qreal kProgressTextSize = TextSize::small;

QColor faded(QColor color, qreal opacity)
{
    // Scales the alpha the colour already has: 0.5 faded by 0.88 becomes 0.44.
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

qreal channel(qreal c)
{
    // Turns an sRGB component into linear light, which the weights in luminance() need.
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

qreal luminance(const QColor& color)
{
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

qreal degrees(qreal radians)
{
    return radians * 180.0 / std::numbers::pi;
}

// Qt turns angles counter-clockwise; the mark is specified clockwise on a y-down screen.
void drawClockwiseArc(QPainter& painter, qreal radius, qreal start, qreal sweep)
{
    const QRectF ring(50 - radius, 50 - radius, 2 * radius, 2 * radius);
    // Qt takes sixteenths of a degree, counter-clockwise when positive: a clockwise quarter turn
    // becomes -90 * 16 = -1440.
    painter.drawArc(ring, int(std::lround(-degrees(start) * 16)), int(std::lround(-degrees(sweep) * 16)));
}

void fillDisc(QPainter& painter, QPointF centre, qreal radius, const QBrush& brush)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    painter.drawEllipse(centre, radius, radius);
}

QPainterPath wing(bool left)
{
    // Mirrors the shape about x = 50: the outer edge is at 37 for the left wing and 63 for the
    // right, and both share the edge from (50, 52.5) to (50, 64).
    const qreal side = left ? -1 : 1;
    QPainterPath path(QPointF(50, 64));
    path.lineTo(50 + side * 13, 40.5);
    path.quadTo(50 + side * 11, 36.5, 50 + side * 6.5, 38);
    path.lineTo(50, 52.5);
    path.closeSubpath();
    return path;
}

}  // namespace

bool NabruStudioPainter::compact(const QSizeF& size)
{
    return std::min(size.width(), size.height()) < kCompactBelow;
}

bool NabruStudioPainter::lightMode(const QColor& base)
{
    // Judges the base colour, not the background: a light base selects the variant drawn mostly in
    // faded whites.
    return luminance(base) > kLightAbove;
}

std::pair<qreal, qreal> NabruStudioPainter::arc(qreal phase, std::optional<double> value)
{
    // Starts at twelve o'clock and runs clockwise: 0.25 ends at three o'clock. Values outside 0 to
    // 1 are clamped.
    if (value) return {-std::numbers::pi / 2, std::clamp(*value, 0.0, 1.0) * kTau};
    const qreal phi = kTau * phase;
    // The sweep grows from 0.15 of a turn at phase 0 to 0.69 at phase 0.5 and shrinks back. The
    // start gains exactly one turn per cycle, so phase 1 looks like phase 0 and the loop has no
    // jump.
    const qreal sweep = (0.15 + 0.54 * (0.5 - 0.5 * std::cos(phi))) * kTau;
    const qreal start = phi - std::numbers::pi / 2 + 0.38 * std::sin(phi);
    return {start, sweep};
}

void NabruStudioPainter::paint(QPainter& painter, const QRectF& box, qreal phase, std::optional<double> value, const QColor& base)
{
    const bool small = compact(box.size());
    const bool light = lightMode(base);
    const qreal phi = kTau * phase;
    const QColor white = tone(Palette::surface);
    const QColor deep = light ? faded(white, 0.88) : mix(base, tone(kDeepTarget), 0.45);
    const QColor bright = light ? white : mix(base, tone(kBrightTarget), 0.58);
    const QColor accent = tone(light ? kAccentLight : kAccent);
    const qreal radius = small ? 40 : 41.5;
    const qreal width = small ? 8.2 : 5.2;
    const auto [start, sweep] = arc(phase, value);
    const qreal head = start + sweep;
    const QPointF headPoint(50 + radius * std::cos(head), 50 + radius * std::sin(head));
    const QPointF centre(50, 50);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on the drawing uses a 100 by 100 square centred in the box, sized by the shorter
    // side: a box of 100 by 60 gives a scale of 0.6.
    const qreal side = std::min(box.width(), box.height());
    painter.translate(box.center());
    painter.scale(side / 100.0, side / 100.0);
    painter.translate(-50, -50);

    if (!small) {
        QRadialGradient glow(centre, 50);
        glow.setColorAt(0, faded(bright, 0.105 + 0.025 * std::sin(phi)));
        glow.setColorAt(1, faded(bright, 0));
        fillDisc(painter, centre, 50, glow);
    }

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(faded(base, light ? 0.20 : 0.10), width));
    painter.drawEllipse(centre, radius, radius);

    // At a value of 0 just the track is drawn; otherwise the round caps and the head dot would
    // still show as a mark.
    if (sweep > 0.004) {
        if (!small) {
            QRadialGradient headGlow(headPoint, 1.9 * width);
            headGlow.setColorAt(0, faded(accent, 0.42));
            headGlow.setColorAt(1, faded(accent, 0));
            fillDisc(painter, headPoint, 1.9 * width, headGlow);
        }
        // Position of the arc's leading end in the gradient, as part of a turn. The gradient
        // begins 0.04 of a turn before the arc and g lies 0.04 past its head, which leaves the
        // round caps coloured: a sweep of 0.25 has its head at 0.29 and g at 0.33. The cap of 0.98
        // keeps g before the last stop at 1.
        const qreal g = std::clamp(sweep / kTau + 0.08, 0.08, 0.98);
        const qreal begin = start - kTau * 0.04;
        // Qt's sweep runs counter-clockwise: stop t of the clockwise gradient sits at 1 - t.
        QConicalGradient gradient(centre, -degrees(begin));
        const auto stop = [&gradient](qreal t, const QColor& color) { gradient.setColorAt(std::clamp(1.0 - t, 0.0, 1.0), color); };
        // With a value the arc is nearly solid from its start; without one it begins faint, like a
        // tail.
        stop(0, faded(deep, value ? 0.88 : 0.18));
        stop(0.36 * g, deep);
        stop(0.8 * g, bright);
        stop(0.94 * g, accent);
        stop(g, accent);
        stop(1, faded(deep, 0));
        painter.setPen(QPen(QBrush(gradient), width, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        drawClockwiseArc(painter, radius, start, sweep);
        fillDisc(painter, headPoint, 0.36 * width, faded(white, light ? 0.95 : 0.88));
    }

    if (!small) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(faded(base, light ? 0.10 : 0.055), 1.2));
        painter.drawEllipse(centre, 30.5, 30.5);
        if (!value) {
            painter.setPen(QPen(faded(bright, light ? 0.55 : 0.36), 1.8, Qt::SolidLine, Qt::RoundCap));
            // Turns against the outer arc, as its start falls while phi grows; its length swings
            // between 0.14 and 0.32 of a turn.
            drawClockwiseArc(painter, 30.5, std::numbers::pi / 2 - 0.65 * phi, (0.14 + 0.18 * (0.5 + 0.5 * std::sin(phi))) * kTau);
        }
        if (!light) fillDisc(painter, QPointF(50, 51.4), 21.5, faded(deep, 0.08));
        QLinearGradient disc(QPointF(28.5, 28.5), QPointF(71.5, 71.5));
        disc.setColorAt(0, light ? faded(white, 0.22) : white);
        disc.setColorAt(1, light ? faded(white, 0.10) : tone(kDiscEnd));
        fillDisc(painter, centre, 21.5, disc);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(light ? faded(white, 0.34) : faded(bright, 0.18), 1.1));
        painter.drawEllipse(centre, 21.5, 21.5);

        painter.save();
        // The wings swell between 0.985 and 1.015 of their size around the centre, and keep still
        // once there is a value.
        const qreal breath = value ? 1.0 : 0.985 + 0.03 * (0.5 + 0.5 * std::sin(phi));
        painter.translate(centre);
        painter.scale(breath, breath);
        painter.translate(-centre);
        painter.setPen(Qt::NoPen);
        for (const bool left : {true, false}) {
            QLinearGradient fill(QPointF(left ? 37 : 63, 37), QPointF(50, 64));
            fill.setColorAt(0, light ? faded(white, 0.7) : accent);
            fill.setColorAt(0.5, light ? white : bright);
            fill.setColorAt(1, light ? faded(white, 0.85) : deep);
            painter.setBrush(fill);
            painter.drawPath(wing(left));
        }
        painter.restore();
    }
    painter.restore();
}

QString progressText(std::optional<double> value)
{
    if (!value) return {};
    // 0.256 gives "26%", and 1.7 is clamped to "100%".
    return QString::number(std::lround(std::clamp(*value, 0.0, 1.0) * 100)) + QLatin1Char('%');
}

NabruLoading::NabruLoading(LoadingOptions options, QWidget* parent)
    : QWidget(parent), m_animate(options.animate), m_value(options.value)
{
    setFixedSize(options.size, options.size);
    setAccessibleName(QStringLiteral("Loading"));
    setAccessibleDescription(progressText(m_value));
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setDuration(kCycleMs);
    m_animation.setLoopCount(-1);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& phase) {
        // A value announced while the animation is not running must not overwrite the still phase
        // set by evaluate().
        if (m_animation.state() != QAbstractAnimation::Running) return;
        m_phase = phase.toReal();
        update();
    });
    connect(&MotionSettings::instance(), &MotionSettings::reducedMotionChanged, this, [this] { evaluate(); });
    evaluate();
}

void NabruLoading::setAnimate(bool animate)
{
    m_animate = animate;
    evaluate();
}

void NabruLoading::setValue(std::optional<double> value)
{
    if (value == m_value) return;
    m_value = value;
    setAccessibleDescription(progressText(m_value));
    evaluate();
    // Needed besides evaluate(), which repaints just when the phase returns to still: a resting
    // mark must show its new value too.
    update();
}

void NabruLoading::setColor(const QColor& color)
{
    m_color = color;
    update();
}

QColor NabruLoading::baseColor() const
{
    if (m_color.isValid()) return m_color;
    // Under a style sheet palettes do not flow down to children, so the nearest widget that set a
    // palette of its own gives the text colour in force here.
    for (const QWidget* widget = this; widget; widget = widget->parentWidget())
        if (widget->testAttribute(Qt::WA_SetPalette) && (widget->palette().resolveMask() & (1ULL << QPalette::WindowText)))
            return widget->palette().color(QPalette::WindowText);
    // The application's palette comes next, then the primary tone if even that gives no valid
    // colour.
    const QColor text = QApplication::palette().color(QPalette::WindowText);
    return text.isValid() ? text : tone(Palette::primary);
}

bool NabruLoading::running() const
{
    return m_animation.state() == QAbstractAnimation::Running;
}

void NabruLoading::evaluate()
{
    // Just the exact value 1 ends the movement; 0.999 still counts as under way.
    const bool finished = m_value && *m_value == 1.0;
    const bool move = m_animate && motionAllowed() && isVisible() && !finished;
    if (move) {
        if (!running()) m_animation.start();
        return;
    }
    m_animation.stop();
    // A stopped mark rests at one fixed phase rather than wherever the animation was, and repaints
    // only if it was elsewhere.
    if (m_phase != NabruStudioPainter::stillPhase) {
        m_phase = NabruStudioPainter::stillPhase;
        update();
    }
}

void NabruLoading::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    NabruStudioPainter::paint(painter, QRectF(rect()), m_phase, m_value, baseColor());
}

void NabruLoading::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // evaluate() reads isVisible(), so showing and hiding must both call it: a mark does not start
    // before it is shown, nor keep ticking while hidden.
    evaluate();
}

void NabruLoading::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    evaluate();
}

void NabruLoading::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // baseColor() may come from a palette, so a palette change can alter the whole mark.
    if (event->type() == QEvent::PaletteChange) update();
}

NabruProgress::NabruProgress(ProgressOptions options, QWidget* parent)
    : QWidget(parent), m_mark(new NabruLoading({kProgressMark, options.animate, options.value}, this)), m_text(new QLabel(this))
{
    // A requested height under 24 is raised to 24, so the mark is not cut off.
    setFixedHeight(std::max(options.height, kProgressMark));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kProgressGap);
    row->addWidget(m_mark, 0, Qt::AlignVCenter);
    row->addWidget(m_text, 0, Qt::AlignVCenter);
    row->addStretch(1);
    m_text->setFont(nabruFont(kProgressTextSize, Weight::semibold));
    setTextColor(m_text, tone(Palette::primary));
    // The mark already has this value and ignores it; the call is for the label, which has no text
    // or visibility set yet.
    setValue(options.value);
}

void NabruProgress::setValue(std::optional<double> value)
{
    m_mark->setValue(value);
    m_text->setText(progressText(value));
    // Without a value there is no percentage to show, and the mark alone stands in the row.
    m_text->setVisible(value.has_value());
}

void NabruProgress::setAnimate(bool animate)
{
    m_mark->setAnimate(animate);
}

QString NabruProgress::text() const
{
    // isHidden() tells whether the label was hidden explicitly, so the text is reported even
    // before the window is on screen.
    return m_text->isHidden() ? QString() : m_text->text();
}
