#include "kit/kit_wrapped_label.h"

WrappedLabel::WrappedLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setWordWrap(true);
}

WrappedLabel::Measured WrappedLabel::measuredNow() const
{
    return {text(),         font(),          contentsMargins(), margin(),
            indent(),       frameWidth(),    minimumSize(),     logicalDpiY(),
            alignment(),    wordWrap(),      buddy() != nullptr, textFormat(),
            textInteractionFlags(), layoutDirection()};
}

int WrappedLabel::heightForWidth(int width) const
{
    // A label without text may hold a picture instead, which QLabel measures on its own; a width
    // left open depends on the maximum width too.
    if (text().isEmpty() || width < 0) return QLabel::heightForWidth(width);
    Measured now = measuredNow();
    if (!(now == m_measured)) {
        m_measured = std::move(now);
        m_heights.clear();
        m_fitsFrom.reset();
    }
    // A wider box never takes more lines: from the narrowest width known to give the height the
    // text has at any width (the least height QLabel keeps), every wider width gives it too.
    if (m_fitsFrom && width >= *m_fitsFrom && wordWrap()) return m_fitsHeight;
    const int height = m_heights.at(width, [this](int at) { return QLabel::heightForWidth(at); });
    if (wordWrap() && height == minimumSizeHint().height() && !(m_fitsFrom && *m_fitsFrom <= width)) {
        m_fitsFrom = width;
        m_fitsHeight = height;
    }
    return height;
}
