#include "title_bar_theme.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

const auto kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const auto kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const auto kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const auto kAppearanceGroup = QStringLiteral("org.freedesktop.appearance");
const auto kColorSchemeKey = QStringLiteral("color-scheme");
const auto kReadOne = QStringLiteral("ReadOne");
const auto kRead = QStringLiteral("Read");
// Read wraps the value once more than ReadOne; a deeper nesting is not the portal's.
constexpr int kMostVariantLayers = 2;

xcb_atom_t internAtom(xcb_connection_t* connection, xcb_intern_atom_cookie_t cookie)
{
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

ColorScheme colorSchemeFromPortal(const QVariant& answer)
{
    QVariant value = answer;
    for (int layer = 0; layer < kMostVariantLayers && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++layer)
        value = value.value<QDBusVariant>().variant();
    switch (value.metaType().id()) {
    case QMetaType::UInt:
    case QMetaType::Int:
    case QMetaType::UShort:
    case QMetaType::Short:
    case QMetaType::UChar:
        break;
    default:
        return ColorScheme::NoPreference;
    }
    switch (value.toInt()) {
    case int(ColorScheme::PreferDark):
        return ColorScheme::PreferDark;
    case int(ColorScheme::PreferLight):
        return ColorScheme::PreferLight;
    default:
        return ColorScheme::NoPreference;
    }
}

ColorSchemeWatcher::ColorSchemeWatcher(const QDBusConnection& bus, QObject* parent) : QObject(parent), m_bus(bus) {}

void ColorSchemeWatcher::start()
{
    if (m_started) return;
    m_started = true;
    if (!m_bus.isConnected()) {
        finishRead();
        return;
    }
    // Subscribed before the read so that a change while the read is under way is not missed; naming the
    // service lets only the portal's own connection send it.
    m_bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                  SLOT(onSettingChanged(QDBusMessage)));
    read(kReadOne);
}

void ColorSchemeWatcher::read(const QString& method)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface, method);
    message << kAppearanceGroup << kColorSchemeKey;
    auto* call = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [this, method](QDBusPendingCallWatcher* finished) { onReadAnswered(finished, method); });
}

void ColorSchemeWatcher::onReadAnswered(QDBusPendingCallWatcher* call, const QString& method)
{
    call->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *call;
    if (reply.isError()) {
        // Portals older than ReadOne answer only Read.
        if (method == kReadOne) {
            read(kRead);
            return;
        }
        finishRead();
        return;
    }
    // A change that came meanwhile is newer than this answer.
    if (!m_changedBeforeRead) receive(colorSchemeFromPortal(QVariant::fromValue(reply.value())));
    finishRead();
}

// Taken as the whole message: a slot naming QDBusVariant is not matched until that type is
// registered by name, and the first changes would go unseen.
void ColorSchemeWatcher::onSettingChanged(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() != 3 || arguments[0].toString() != kAppearanceGroup || arguments[1].toString() != kColorSchemeKey)
        return;
    if (!m_read) m_changedBeforeRead = true;
    receive(colorSchemeFromPortal(arguments[2]));
}

void ColorSchemeWatcher::receive(ColorScheme scheme)
{
    m_scheme = scheme;
    emit schemeReceived(scheme);
}

void ColorSchemeWatcher::finishRead()
{
    if (m_read) return;
    m_read = true;
    emit readFinished();
}

void applyTitleBarTheme(QWindow* window, ColorScheme scheme)
{
    // Without a native window there is nothing to mark, and asking for its id would make one.
    if (!window || !window->handle() || scheme == ColorScheme::NoPreference) return;
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return;
    static constexpr char kVariant[] = "_GTK_THEME_VARIANT";
    static constexpr char kUtf8[] = "UTF8_STRING";
    const auto variantCookie = xcb_intern_atom(connection, 0, sizeof kVariant - 1, kVariant);
    const auto utf8Cookie = xcb_intern_atom(connection, 0, sizeof kUtf8 - 1, kUtf8);
    const xcb_atom_t variant = internAtom(connection, variantCookie);
    const xcb_atom_t utf8 = internAtom(connection, utf8Cookie);
    if (variant == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE) return;
    const QByteArray value = scheme == ColorScheme::PreferDark ? QByteArrayLiteral("dark") : QByteArrayLiteral("light");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), variant, utf8, 8,
                        uint32_t(value.size()), value.constData());
    xcb_flush(connection);
}
