/*
 * Keeps one process-wide reduced-motion flag and builds the easing curves. The flag changes
 * through apply(), fed either by an explicit choice or by a desktop query that runs in a worker
 * and is handed back through a future watcher. An explicit choice wins over the query, whether it
 * comes before the query or while it runs.
 */
#include "kit/motion.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QPointF>
#include <QProcess>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>

namespace {

constexpr auto kGsettings = "gsettings";
// Limits each wait on its own: starting, finishing and ending after the kill can add up to 9 s,
// spent on the worker.
constexpr int kReadLimitMs = 3000;

}  // namespace

MotionSettings& MotionSettings::instance()
{
    static MotionSettings settings;
    return settings;
}

void MotionSettings::setReducedMotion(bool reduced)
{
    // Set before apply(), which returns early on an equal value: choosing the value already in
    // force still counts as a choice.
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
    // Asked on a worker: starting a process holds the starting thread until the program runs,
    // and at start-up that would be the interface thread, before its first frame.
    auto ask = []() -> std::optional<QByteArray> {
        QProcess process;
        process.start(QString::fromLatin1(kGsettings),
                      {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations")});
        if (!process.waitForStarted(kReadLimitMs)) return std::nullopt;
        // A hung desktop bus must not keep a process around.
        if (!process.waitForFinished(kReadLimitMs)) {
            process.kill();
            process.waitForFinished(kReadLimitMs);
            return std::nullopt;
        }
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return std::nullopt;
        // The tool ends its answer with a newline; trimming lets the comparison with "false" and
        // "true" match.
        return process.readAllStandardOutput().trimmed();
    };
    auto* reading = new QFutureWatcher<std::optional<QByteArray>>(this);
    connect(reading, &QFutureWatcher<std::optional<QByteArray>>::finished, this, [this, reading] {
        m_reading = false;
        const std::optional<QByteArray> answer = reading->result();
        reading->deleteLater();
        // Checked again because a choice may have been made while the process ran.
        if (!answer || m_explicit) return;
        if (*answer == "false") apply(true);
        else if (*answer == "true") apply(false);
    });
    // Set after connecting, so a query that ends at once cannot finish unnoticed.
    reading->setFuture(QtConcurrent::run(ask));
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
