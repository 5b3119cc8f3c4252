#include "kit/motion.h"

#include <QCoreApplication>
#include <QPointF>
#include <QProcess>
#include <QTimer>

namespace {

constexpr auto kGsettings = "gsettings";
constexpr int kReadLimitMs = 3000;

}  // namespace

MotionSettings& MotionSettings::instance()
{
    static MotionSettings settings;
    return settings;
}

void MotionSettings::setReducedMotion(bool reduced)
{
    m_explicit = true;
    apply(reduced);
}

void MotionSettings::apply(bool reduced)
{
    if (m_reduced == reduced) return;
    m_reduced = reduced;
    emit reducedMotionChanged(reduced);
}

void MotionSettings::readDesktopSetting()
{
    if (m_reading || m_explicit || !QCoreApplication::instance()) return;
    m_reading = true;
    // Owned by the application so it never outlives the event loop it reports to.
    auto* process = new QProcess(QCoreApplication::instance());
    connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus status) {
        m_reading = false;
        const QByteArray answer = process->readAllStandardOutput().trimmed();
        process->deleteLater();
        if (status != QProcess::NormalExit || code != 0 || m_explicit) return;
        if (answer == "false") apply(true);
        else if (answer == "true") apply(false);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        m_reading = false;
        process->deleteLater();
    });
    process->start(QString::fromLatin1(kGsettings),
                   {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations")});
    // A hung desktop bus must not keep a process around.
    QTimer::singleShot(kReadLimitMs, process, [process] {
        if (process->state() != QProcess::NotRunning) process->kill();
    });
}

QEasingCurve Motion::easeOutCubic()
{
    return QEasingCurve(QEasingCurve::OutCubic);
}

QEasingCurve Motion::easeInOut()
{
    // The standard ease-in-out: cubic Bézier (0.42, 0) (0.58, 1).
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}
