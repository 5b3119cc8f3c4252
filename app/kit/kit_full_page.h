#pragma once

#include <QDialog>
#include <QPointer>

class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

// A page pushed over the whole window: a title bar with a back button, the title and the page's
// own actions, and the body under it. Back, Escape and Alt+Left close it (rejected); the keyboard
// stays inside while it covers the page behind. Open it with `open()` and await `dialogFinished`.
class FullPage : public QDialog
{
    Q_OBJECT

public:
    FullPage(const QString& title, QWidget* from);

    void setTitle(const QString& title);
    [[nodiscard]] QString title() const;
    // The widget under the title bar; the page takes it.
    void setBody(QWidget* body);
    [[nodiscard]] QWidget* body() const { return m_body; }
    // A control at the end of the title bar.
    void addAction(QWidget* action);
    [[nodiscard]] QToolButton* backButton() const { return m_back; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void cover();

    QPointer<QWidget> m_window;
    QVBoxLayout* m_column;
    QHBoxLayout* m_bar;
    QToolButton* m_back;
    QLabel* m_title;
    QWidget* m_body = nullptr;
};
