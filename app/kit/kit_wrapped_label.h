#pragma once

#include "kit/kit_width_memo.h"

#include <QFont>
#include <QLabel>
#include <QList>
#include <QMargins>
#include <QSize>
#include <QString>

#include <optional>
#include <utility>

// A word-wrapped label that keeps the heights it measured for the last few widths. Layouts ask a
// wrapped label for its height at a width many times while they settle, and each answer lays the
// text out again. A kept height serves only while everything the measuring reads is as it was
// (text, font, margins, alignment, wrapping, format, the screen's resolution): any change
// measures afresh.
class WrappedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit WrappedLabel(const QString& text = QString(), QWidget* parent = nullptr);

    [[nodiscard]] int heightForWidth(int width) const override;

private:
    // What QLabel's measuring depends on besides the width.
    struct Measured
    {
        QString text;
        QFont font;
        QMargins contents;
        int margin = 0;
        int indent = 0;
        int frame = 0;
        QSize minimum;
        int dpi = 0;
        Qt::Alignment alignment;
        bool wordWrap = false;
        bool buddy = false;
        Qt::TextFormat format = Qt::AutoText;
        Qt::TextInteractionFlags interaction;
        Qt::LayoutDirection direction = Qt::LeftToRight;

        bool operator==(const Measured&) const = default;
    };
    [[nodiscard]] Measured measuredNow() const;

    mutable Measured m_measured;
    mutable WidthMemo<int, 8> m_heights;
    // The narrowest width known to hold the text in its least height, and that height.
    mutable std::optional<int> m_fitsFrom;
    mutable int m_fitsHeight = 0;
};
