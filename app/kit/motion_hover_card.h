#pragma once

#include "kit/kit_width_memo.h"
#include "kit/theme_shadow.h"

#include <QColor>
#include <QElapsedTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

// A white clickable card (corners 18) that lifts under the pointer: border of the hover tone and a
// stronger shadow while hovered, both changing over 150 ms. A click runs the tap action with a
// ripple inside the corners. With reduced motion it never lifts and changes at once.
class NabruHoverCard : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal liftHeight = 1.5;

    NabruHoverCard(QWidget* child, std::function<void()> onTap, QColor borderColor, QWidget* parent = nullptr);
    ~NabruHoverCard() override;

    [[nodiscard]] bool hovered() const { return m_hovered; }
    // 0 at rest, 1 fully hovered.
    [[nodiscard]] qreal progress() const { return m_progress; }
    [[nodiscard]] int lift() const;
    [[nodiscard]] QColor currentBorder() const;
    // The border while the pointer is away (a selected card's colour, for instance).
    void setBorderColor(const QColor& color);
    [[nodiscard]] ShadowLook currentShadow() const;
    [[nodiscard]] QWidget* body() const { return m_body; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override;
    [[nodiscard]] int heightForWidth(int width) const override;

signals:
    void tapped();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class BodyColumn;

    void aim(bool hovered);
    void show(qreal progress);
    void place();
    void tap();
    void paintBody();

    std::function<void()> m_onTap;
    QColor m_border;
    bool m_hovered = false;
    qreal m_progress = 0;
    QWidget* m_body;
    BodyColumn* m_column;
    DropShadow* m_shadow;
    // Heights of the last few widths asked: a grid asks every card again on each layout pass, at
    // several widths while a scroll bar comes and goes. Dropped whenever the body's column changes.
    mutable WidthMemo<int, 8> m_heights;
    QVariantAnimation m_animation;
    QVariantAnimation m_ripple;
    QPointF m_rippleCentre;
    bool m_pressed = false;
};
