#pragma once

// The host's one top-level window: placed for the screen nearest a point, created hidden with its
// title bar following the desktop's light or dark preference; the application builds its screens into it.
#include <QMainWindow>

class ColorSchemeWatcher;

class HostWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit HostWindow(QWidget* parent = nullptr);
    ~HostWindow() override;

    // Sizes and centres the window on the work area of the screen nearest the origin (which only picks
    // the screen), creates its native window and themes its title bar; false when no native window came.
    // The window stays hidden: showing it is the caller's.
    [[nodiscard]] bool create(const QString& title, const QPoint& origin, const QSize& logicalSize);

    // Closing the window then ends the application's event loop; off after construction, and then
    // closing or destroying the window quits nothing.
    void setQuitWhenClosed(bool quit);
    [[nodiscard]] bool quitWhenClosed() const { return m_quitWhenClosed; }

    [[nodiscard]] ColorSchemeWatcher* colorSchemeWatcher() const { return m_colorScheme; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyColorScheme();

    ColorSchemeWatcher* m_colorScheme = nullptr;
    bool m_quitWhenClosed = false;
};
