#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <list>
#include <unordered_map>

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
    // The picture last drawn, kept while size and look stay: it outlives its place in the cache.
    QImage m_tinted;
    QSize m_tintedSize;
    ShadowLook m_tintedLook;
    int m_tintedMargin = 0;
    bool m_settleQueued = false;
};

// The alpha mask of a rounded rectangle blurred as a shadow of that blur radius, with room around it.
[[nodiscard]] QImage shadowMask(QSizeF box, qreal cornerRadius, qreal blur, int margin);
// The same mask blurred in one piece, however large: what `shadowMask` draws, only slower.
[[nodiscard]] QImage blurredShadowMask(QSizeF box, qreal cornerRadius, qreal blur, int margin);

// The shadow pictures of the whole program, made once per size and look and shared by every
// shadow that draws the same one (a page of cards has a handful of sizes). The least recently used
// go once the pictures pass the limit. Interface thread only.
class ShadowCache
{
public:
    static constexpr qsizetype defaultLimit = 32 * 1024 * 1024;

    static ShadowCache& instance();

    // The blurred box of that size in the look's colour made opaque, `margin` around it; the
    // look's own opacity is the painter's. The look's offset plays no part: it only moves it.
    [[nodiscard]] QImage tinted(QSize box, const ShadowLook& look, int margin);

    // What the kept pictures take, in bytes, and the most they may take.
    [[nodiscard]] qsizetype bytes() const { return m_bytes; }
    [[nodiscard]] qsizetype limit() const { return m_limit; }
    void setLimit(qsizetype bytes);
    [[nodiscard]] int count() const { return int(m_entries.size()); }
    void clear();

private:
    struct Key
    {
        QSize box;
        qreal radius = 0;
        qreal blur = 0;
        int margin = 0;
        QRgb color = 0;  // 0 for the bare mask

        bool operator==(const Key&) const = default;
    };
    struct KeyHash
    {
        size_t operator()(const Key& key) const noexcept;
    };
    struct Entry
    {
        QImage image;
        qsizetype bytes = 0;
        std::list<Key>::iterator used;
    };

    [[nodiscard]] const QImage* find(const Key& key);
    void keep(const Key& key, const QImage& image);
    void trim();

    std::unordered_map<Key, Entry, KeyHash> m_entries;
    // Most recently used first.
    std::list<Key> m_order;
    qsizetype m_bytes = 0;
    qsizetype m_limit = defaultLimit;
};
