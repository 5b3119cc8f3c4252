#pragma once

#include <QEasingCurve>
#include <QObject>

// Whether the desktop asks for reduced motion. Every moving element of the kit reads it and
// follows its changes; tests set it directly.
class MotionSettings : public QObject
{
    Q_OBJECT

public:
    static MotionSettings& instance();

    [[nodiscard]] bool reducedMotion() const { return m_reduced; }
    // An explicit choice; a later answer from the desktop no longer overrides it.
    void setReducedMotion(bool reduced);
    // Asks the desktop once, without waiting (GNOME's enable-animations); a missing tool or key
    // leaves the flag as it is.
    void readDesktopSetting();
    // While the desktop's answer is awaited.
    [[nodiscard]] bool readingDesktopSetting() const { return m_reading; }

signals:
    void reducedMotionChanged(bool reduced);

private:
    MotionSettings() = default;
    void apply(bool reduced);

    bool m_reduced = false;
    bool m_explicit = false;
    bool m_reading = false;
};

[[nodiscard]] inline bool motionAllowed() { return !MotionSettings::instance().reducedMotion(); }

// Curves of the kit's animations.
namespace Motion {
inline constexpr int pageFadeMs = 160;
inline constexpr int buttonMs = 160;
inline constexpr int hoverCardMs = 150;
[[nodiscard]] QEasingCurve easeOutCubic();
[[nodiscard]] QEasingCurve easeInOut();
}  // namespace Motion
