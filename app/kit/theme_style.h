#pragma once

#include <QProxyStyle>

// Paints what a style sheet cannot: push buttons of every kind (the filled button's hover colour
// change over 160 ms, its rise and shadow), and lets menus and tooltips keep rounded corners.
class NabruStyle : public QProxyStyle
{
    Q_OBJECT

public:
    explicit NabruStyle(QStyle* base = nullptr);

    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                           const QWidget* widget) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};

class QPushButton;

// Gives a push button its kind's font, hover motion and shadow (the style does this when it
// polishes the button; a change of kind does it again).
void dressButton(QPushButton* button);

// The hover progress (0 at rest, 1 under the pointer) that the style paints a button with.
[[nodiscard]] qreal buttonHoverProgress(const QWidget* button);
