#pragma once

#include <QPointer>
#include <QWidget>

class QPropertyAnimation;

// The navigation drawer of the narrow layout: a dimmed backdrop over the shell
// and a panel that slides in from the left. A click on the backdrop closes it.
class ShellDrawer : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 304;

    explicit ShellDrawer(QWidget* parent);

    // The drawer takes ownership of the panel it shows.
    void setPanel(QWidget* panel);
    [[nodiscard]] QWidget* panel() const { return m_panel; }
    void open();
    void close();
    [[nodiscard]] bool isOpen() const { return m_open; }

signals:
    void openChanged(bool open);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    QPointer<QWidget> m_panel;
    QPropertyAnimation* m_slide = nullptr;
    bool m_open = false;
};
