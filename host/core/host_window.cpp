#include "host_window.h"

#include "title_bar_theme.h"
#include "window_geometry.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QScreen>
#include <QWindow>

HostWindow::HostWindow(QWidget* parent) : QMainWindow(parent)
{
    setQuitWhenClosed(false);
}

void HostWindow::setQuitWhenClosed(bool quit)
{
    m_quitWhenClosed = quit;
    // Qt's own count of open windows must see this one while it may end the program (else closing any
    // other parentless window would end it) and never see it otherwise.
    setAttribute(Qt::WA_QuitOnClose, quit);
}

HostWindow::~HostWindow()
{
    if (m_quitWhenClosed) QCoreApplication::quit();
}

bool HostWindow::create(const QString& title, const QPoint& origin, const QSize& logicalSize)
{
    QScreen* screen = nearestScreen(origin);
    if (!screen) return false;
    setWindowTitle(title);
    // Created on its screen so that it gets that screen's pixel ratio; moves between screens later are Qt's.
    setScreen(screen);
    const QRect placement = hostWindowGeometryOnScreen(screen->availableGeometry(), screen->devicePixelRatio(),
                                                       logicalSize);
    // move() places the frame's corner; the frame comes from the window manager, outside the size.
    move(placement.topLeft());
    resize(placement.size());
    winId();
    if (!windowHandle() || !windowHandle()->handle()) return false;
    if (!m_colorScheme) {
        m_colorScheme = new ColorSchemeWatcher(QDBusConnection::sessionBus(), this);
        connect(m_colorScheme, &ColorSchemeWatcher::schemeReceived, this, &HostWindow::applyColorScheme);
        m_colorScheme->start();
    }
    applyColorScheme();
    return true;
}

void HostWindow::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    if (event->isAccepted() && m_quitWhenClosed) QCoreApplication::quit();
}

bool HostWindow::event(QEvent* event)
{
    const bool handled = QMainWindow::event(event);
    // A native window made anew starts without the title bar's mark.
    if (event->type() == QEvent::WinIdChange) applyColorScheme();
    return handled;
}

void HostWindow::applyColorScheme()
{
    if (m_colorScheme) applyTitleBarTheme(windowHandle(), m_colorScheme->scheme());
}
