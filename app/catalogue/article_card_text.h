#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>

// Text wrapped at its width and cut after a number of lines, the last one ending in an ellipsis
// when the text runs on (one line: the whole text on one line, cut).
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

private:
    int m_maxLines;
    QColor m_color;
    QString m_text;
};
