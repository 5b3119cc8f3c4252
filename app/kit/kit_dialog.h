#pragma once

#include <QDialog>
#include <QMargins>
#include <QPixmap>
#include <QPointer>
#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// Size limits of the standard dialog for a window of that size.
struct DialogLimits
{
    int maxWidth = 820;
    int maxHeight = 0;
    QMargins margin;  // the least distance from the window's edges
};

[[nodiscard]] DialogLimits dialogLimits(QSize window, int keyboardInset = 0);
// Where a dialog card of that content size goes in the window: centred, within the limits. The
// height limit stands even where the window's margins would leave less.
// Resumes from the event loop once the dialog finished or was deleted (a dialog
// that deletes itself on closing emits no `finished`, and QCoro's own wait on
// that signal never resumes then). Answers the result, Rejected when it went away.
QCoro::Task<int> dialogFinished(QDialog* dialog);

[[nodiscard]] QRect dialogCardRect(QSize window, QSize content, int keyboardInset = 0);

// The standard dialog: title (and subtitle), close button, a scrolling body and one action row.
// It covers its window with a dimming layer and shows its card inside, so its limits follow the
// window. Rejected (no result) by the close button, Escape or, unless turned off, a click outside.
// Where the window system cannot blend a translucent window over the one behind it, the dialog
// draws the window's picture under its dimming layer itself.
class DialogFrame : public QDialog
{
    Q_OBJECT

public:
    DialogFrame(const QString& title, const QString& subtitle, QWidget* body, QWidget* actions, QWidget* parent);

    [[nodiscard]] QWidget* card() const { return m_card; }
    [[nodiscard]] QWidget* body() const { return m_body; }
    [[nodiscard]] QScrollArea* bodyArea() const { return m_scroll; }
    [[nodiscard]] QLabel* subtitleLabel() const { return m_subtitle; }
    [[nodiscard]] QToolButton* closeButton() const { return m_close; }
    void setActions(QWidget* actions);
    // A narrower card for small dialogs; the limits still apply.
    void setPreferredWidth(int width);
    void setBarrierDismissible(bool dismissible) { m_dismissible = dismissible; }
    // Whether the window system blends is asked each time the dialog shows, unless set here.
    void setWindowSystemBlends(std::optional<bool> blends) { m_blends = blends; }
    // True while the dialog draws the window behind it itself.
    [[nodiscard]] bool drawsBackdrop() const { return m_drawsBackdrop; }
    // The card's height around its body's content (header, lines, action row and the body's own
    // margins), and the width the content has in a card this wide: dialogs that fit a scrolling
    // part of their body to the window start from these.
    [[nodiscard]] int chromeHeight() const;
    [[nodiscard]] static int bodyContentWidth(int cardWidth);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void coverWindow();
    void placeCard();
    void grabBackdrop();
    [[nodiscard]] int contentHeight(int width) const;

    QPointer<QWidget> m_window;
    QWidget* m_card;
    QWidget* m_header;
    QWidget* m_bodyHolder;
    QWidget* m_body;
    QWidget* m_actionRow;
    QWidget* m_actions = nullptr;
    QScrollArea* m_scroll;
    QLabel* m_subtitle = nullptr;
    QToolButton* m_close;
    int m_preferredWidth = 0;
    bool m_dismissible = true;
    bool m_placing = false;
    std::optional<bool> m_blends;
    bool m_drawsBackdrop = false;
    bool m_regrabPending = false;
    QPixmap m_backdrop;
};
