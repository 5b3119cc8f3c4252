#pragma once

class QPainter;
class QSize;

// Two white chevrons on a 22 by 22 canvas, pointing up or down.
class CatalogueArrowPainter
{
public:
    explicit CatalogueArrowPainter(bool down) : m_down(down) {}

    // Draws at the painter's origin; the given size is ignored on purpose.
    void paint(QPainter& painter, const QSize& size) const;
    [[nodiscard]] bool shouldRepaint(const CatalogueArrowPainter& previous) const { return previous.m_down != m_down; }
    [[nodiscard]] bool down() const { return m_down; }

private:
    bool m_down;
};
