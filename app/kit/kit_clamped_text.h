#pragma once

#include "kit/kit_width_memo.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>

// The lines of a text wrapped at a width and cut after `maxLines`: the last line shown takes the
// rest of the text on one line, ending in an ellipsis when it runs on (one line: the whole text).
[[nodiscard]] QStringList clampedLines(const QString& text, const QFont& font, int maxLines, int width);

// Text wrapped at its width and cut after a number of lines, as `clampedLines` cuts it.
class ClampedText : public QWidget
{
    Q_OBJECT

public:
    ClampedText(int maxLines, const QColor& color, const QFont& font, QWidget* parent = nullptr);

    [[nodiscard]] QString text() const { return m_text; }
    void setText(const QString& text);
    // The lines as drawn at a width.
    [[nodiscard]] QStringList shownLines(int width) const;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Wrapping is the costly part and layouts ask again on every pass: the lines of the last few
    // widths are kept until the text or the font changes.
    [[nodiscard]] const QStringList& linesAt(int width) const;
    void forgetLines();

    int m_maxLines;
    QColor m_color;
    QString m_text;
    mutable WidthMemo<QStringList, 4> m_wrapped;
};
