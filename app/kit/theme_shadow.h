#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

// A soft shadow as the toolkit's elevation draws it: the colour, how far down it falls, its blur
// radius and the corner radius of the shape that casts it.
struct ShadowLook
{
    QColor color;
    qreal offsetY = 0;
    qreal blur = 0;
    qreal radius = 0;

    bool operator==(const ShadowLook&) const = default;
};

// Widgets paint only inside their own rectangle, so a shadow lives on a sibling placed just under
// its owner: it follows the owner's geometry, visibility and stacking and takes no input.
class DropShadow : public QWidget
{
    Q_OBJECT

public:
    // `shape` is the box that casts the shadow: the owner itself unless a child of it is given.
    explicit DropShadow(QWidget* owner, QWidget* shape = nullptr);

    void setLook(const ShadowLook& look);
    [[nodiscard]] const ShadowLook& look() const { return m_look; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Geometry and visibility follow at once; parent and stacking change a moment later, never
    // inside the destruction of the owner or its parent.
    void follow();
    void settleLater();
    void settle();
    [[nodiscard]] QWidget* wantedParent() const;
    [[nodiscard]] int reach() const;

    QPointer<QWidget> m_owner;
    QPointer<QWidget> m_shape;
    ShadowLook m_look;
    QImage m_cache;
    QSize m_cacheSize;
    ShadowLook m_cacheLook;
    // The mask filled with the shadow's colour: scrolling repaints often, the look rarely changes.
    QImage m_tinted;
    QColor m_tintedColor;
    bool m_settleQueued = false;
};

// The alpha mask of a rounded rectangle blurred as a shadow of that blur radius, with room around it.
[[nodiscard]] QImage shadowMask(QSizeF box, qreal cornerRadius, qreal blur, int margin);
