#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

// A floating notice near the bottom of a window that stays until it is dismissed or its action
// is used: the text, the action and a button that dismisses it.
class UpdateNotice : public QWidget
{
    Q_OBJECT

public:
    // Shows the notice over `screen`'s window; `action` runs after the notice has closed.
    static UpdateNotice* show(QWidget* screen, const QString& text, const QString& actionText,
                              std::function<void()> action);

    [[nodiscard]] QString text() const;
    [[nodiscard]] QPushButton* actionButton() const { return m_action; }
    [[nodiscard]] QPushButton* closeButton() const { return m_close; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    UpdateNotice(QWidget* host, const QString& text, const QString& actionText, std::function<void()> action);
    void place();

    QLabel* m_text;
    QPushButton* m_action;
    QPushButton* m_close;
};
