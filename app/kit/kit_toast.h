#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

class QLabel;
class QWidget;

// Shows a notice about the outcome of an action near the bottom of the screen's window, over the
// content, for 4 seconds. Notices that arrive meanwhile wait their turn. Returns at once; with no
// screen there is nothing to show.
void toast(QWidget* screen, const QString& text);

// Marks an area that notices must not cover, such as a dialog's action row: a notice that would
// stand over it goes up to stand above it.
void keepClearOfNotices(QWidget* area);

// The notices of one main window, shown one after another.
class ToastQueue : public QObject
{
    Q_OBJECT

public:
    static constexpr int displayMs = 4000;

    // The queue of the screen's main window, made on first use.
    [[nodiscard]] static ToastQueue* of(QWidget* screen);

    void post(const QString& text);
    // The notice on screen, empty when none.
    [[nodiscard]] QString current() const;
    [[nodiscard]] QStringList waiting() const { return m_waiting; }
    [[nodiscard]] QLabel* bubble() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class KeptClearWatch;
    explicit ToastQueue(QWidget* window);
    void showNext();
    void finish();
    void place();
    // The notice's place at the bottom of the host, raised above any area kept clear beneath it.
    [[nodiscard]] QRect clearOfMarkedAreas(QRect bubble) const;
    [[nodiscard]] QWidget* host() const;

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_host;
    QPointer<QLabel> m_bubble;
    QStringList m_waiting;
    QTimer m_timer;
};
