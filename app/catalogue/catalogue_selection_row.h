#pragma once

#include "kit/kit_item_layout.h"

#include <QHash>
#include <QString>

// A wrapping row, `across` apart and `down` between lines, each control centred on its line,
// whose line breaks are chosen for every count at its widest (and a hidden control in the room it
// keeps): ticking an article then never moves a control to another line nor changes the row's
// height, so what stands below it stays under the pointer.
class SteadyRow : public ItemListLayout
{
    Q_OBJECT

public:
    SteadyRow(int across, int down, QWidget* parent = nullptr);

    // Room for `widget` as if it showed `widest`; a hidden one keeps that room in its line.
    void keepRoomFor(QWidget* widget, const QString& widest);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSize() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] Qt::Orientations expandingDirections() const override { return {}; }
    void setGeometry(const QRect& rect) override;

private:
    // The item's widest size; invalid for a hidden item without kept room.
    [[nodiscard]] QSize roomOf(QLayoutItem* item) const;
    int arrange(const QRect& rect, bool apply) const;

    int m_across;
    int m_down;
    QHash<const QWidget*, QString> m_widest;
};
