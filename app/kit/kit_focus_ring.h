#pragma once

#include <QPointer>
#include <QWidget>

// The theme's one focus ring: drawn around the control that has focus whenever it got there by
// the keyboard (Tab, arrows, a shortcut), over the window the control is in, so every focusable
// control shows where the keys will go without painting it itself. A click does not show it.
// Text fields are left out: their frame shows focus already.
class FocusRing : public QWidget
{
    Q_OBJECT

public:
    // Once, when the theme is applied.
    static void install();
    // The ring now shown, or nullptr; for tests.
    [[nodiscard]] static FocusRing* shown();
    [[nodiscard]] QWidget* target() const { return m_target; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    explicit FocusRing(QWidget* target);
    void follow();
    void watch(bool on);

    QPointer<QWidget> m_target;
};
