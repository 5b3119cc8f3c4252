#pragma once

#include <QWidget>

class QHBoxLayout;

// The outline that every form field of the kit shares: field fill, corners 15, the label that
// rests inside and floats onto the top edge, and the outline of idle, focused and error states.
class FieldFrame : public QWidget
{
    Q_OBJECT

public:
    explicit FieldFrame(const QString& label, QWidget* parent = nullptr);

    // The editor or value inside the inner margin; an optional mark at the end.
    // `inset` is the editor's own margin before its text, so text and label line up.
    void setContent(QWidget* content, int inset = 0);
    void setTrailing(QWidget* trailing);

    [[nodiscard]] QString label() const { return m_label; }
    void setLabel(const QString& label);
    void setFloating(bool floating);
    void setFocused(bool focused);
    void setError(bool error);
    // Multi-line fields keep the resting label on the first line instead of the middle.
    void setLabelAtTop(bool top);
    // Shows the focused outline whenever `editor` has focus, for fields with no state of their own.
    void followFocusOf(QWidget* editor);

    [[nodiscard]] bool floating() const { return m_floating; }
    [[nodiscard]] bool focused() const { return m_focused; }
    [[nodiscard]] bool error() const { return m_error; }
    // The outline box inside the widget (the widget keeps room above it for the floating label).
    [[nodiscard]] QRectF outline() const;

signals:
    void pressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString m_label;
    QHBoxLayout* m_row;
    QWidget* m_content = nullptr;
    QWidget* m_trailing = nullptr;
    QWidget* m_followed = nullptr;
    bool m_floating = false;
    bool m_focused = false;
    bool m_error = false;
    bool m_hovered = false;
    bool m_labelAtTop = false;
};
