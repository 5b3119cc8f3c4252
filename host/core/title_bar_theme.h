#pragma once

// The desktop's light or dark preference, read from the appearance portal on the session bus and
// followed while it changes, and the title bar that shows it.
#include <QDBusConnection>
#include <QObject>
#include <QVariant>

class QDBusPendingCallWatcher;
class QDBusMessage;
class QWindow;

enum class ColorScheme { NoPreference = 0, PreferDark = 1, PreferLight = 2 };

// The portal's "color-scheme" value as either method answers it (a variant, or a variant in a variant
// from the older Read); anything but 1 or 2 is no preference.
[[nodiscard]] ColorScheme colorSchemeFromPortal(const QVariant& answer);

class ColorSchemeWatcher : public QObject
{
    Q_OBJECT

public:
    explicit ColorSchemeWatcher(const QDBusConnection& bus, QObject* parent = nullptr);

    // Subscribes to changes and asks for the current value without waiting for it; once only.
    void start();

    [[nodiscard]] ColorScheme scheme() const { return m_scheme; }
    // True once the first read has an answer or failed (no portal, no such setting).
    [[nodiscard]] bool isRead() const { return m_read; }

signals:
    // Every value the portal gave, the first answer and each change, also when it did not change.
    void schemeReceived(ColorScheme scheme);
    void readFinished();

private slots:
    void onSettingChanged(const QDBusMessage& message);

private:
    void read(const QString& method);
    void onReadAnswered(QDBusPendingCallWatcher* call, const QString& method);
    void receive(ColorScheme scheme);
    void finishRead();

    QDBusConnection m_bus;
    ColorScheme m_scheme = ColorScheme::NoPreference;
    bool m_started = false;
    bool m_read = false;
    bool m_changedBeforeRead = false;
};

// Dark or light title bar for the window on X11; no preference, or another platform, leaves it alone.
void applyTitleBarTheme(QWindow* window, ColorScheme scheme);
