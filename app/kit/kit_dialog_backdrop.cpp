#include "kit/kit_dialog_backdrop.h"

#include <QGuiApplication>
#include <QLibrary>

#include <cstdint>
#include <cstdlib>

#if QT_CONFIG(xcb)
#include <qguiapplication_platform.h>
#endif

namespace {

#if QT_CONFIG(xcb)
// The few xcb calls asked for, looked up in the library the xcb platform has loaded already, so the
// program links no X library of its own. Both replies carry one 32-bit value after the X11 reply
// header.
struct XcbCookie
{
    unsigned int sequence;
};

struct XcbValueReply
{
    std::uint8_t responseType;
    std::uint8_t pad;
    std::uint16_t sequence;
    std::uint32_t length;
    std::uint32_t value;
};

using InternAtom = XcbCookie (*)(xcb_connection_t*, std::uint8_t onlyIfExists, std::uint16_t length, const char* name);
using GetSelectionOwner = XcbCookie (*)(xcb_connection_t*, std::uint32_t selection);
using ValueReply = XcbValueReply* (*)(xcb_connection_t*, XcbCookie, void** error);

// The X screen the program shows on: the number after the dot of the display name.
int screenNumber()
{
    const QString display = qEnvironmentVariable("DISPLAY");
    const qsizetype colon = display.lastIndexOf(QLatin1Char(':'));
    const qsizetype dot = display.indexOf(QLatin1Char('.'), colon + 1);
    bool ok = false;
    const int number = dot > 0 ? display.mid(dot + 1).toInt(&ok) : 0;
    return ok ? number : 0;
}

// A compositing manager owns the selection _NET_WM_CM_S<screen> while it runs.
bool compositorRunning(xcb_connection_t* connection)
{
    static QLibrary xcb(QStringLiteral("xcb"), 1);
    const auto internAtom = reinterpret_cast<InternAtom>(xcb.resolve("xcb_intern_atom"));
    const auto internAtomReply = reinterpret_cast<ValueReply>(xcb.resolve("xcb_intern_atom_reply"));
    const auto getOwner = reinterpret_cast<GetSelectionOwner>(xcb.resolve("xcb_get_selection_owner"));
    const auto getOwnerReply = reinterpret_cast<ValueReply>(xcb.resolve("xcb_get_selection_owner_reply"));
    // Not able to ask: the dialogs draw their own backdrop, which looks right either way.
    if (!internAtom || !internAtomReply || !getOwner || !getOwnerReply) return false;

    const auto answer = [connection](ValueReply read, XcbCookie cookie) -> std::uint32_t {
        void* error = nullptr;
        XcbValueReply* reply = read(connection, cookie, &error);
        const std::uint32_t value = reply ? reply->value : 0;
        std::free(reply);
        std::free(error);
        return value;
    };
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screenNumber());
    // Only an existing name: an atom that was never made has no owner.
    const std::uint32_t atom =
        answer(internAtomReply, internAtom(connection, 1, std::uint16_t(name.size()), name.constData()));
    return atom != 0 && answer(getOwnerReply, getOwner(connection, atom)) != 0;
}
#endif

}  // namespace

bool windowSystemBlends(QStringView platform, bool compositorRunning)
{
    return platform != u"xcb" || compositorRunning;
}

bool windowSystemBlends()
{
    const QString platform = QGuiApplication::platformName();
    bool running = false;
#if QT_CONFIG(xcb)
    if (platform == QLatin1String("xcb")) {
        const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        running = x11 && x11->connection() && compositorRunning(x11->connection());
    }
#endif
    return windowSystemBlends(platform, running);
}
