#pragma once

#include "kit/kit_item_layout.h"

#include <QHash>
#include <QString>

// A row of controls that wraps onto further rows: `across` apart within a row, `down` apart
// between rows, each control centred on the tallest of its row. A control may keep the room of
// its widest text (and a hidden one its room in the row), so a changing count never moves a
// control to another row nor changes the height, and what stands below stays under the pointer.
class WrapRow : public ItemListLayout
{
    Q_OBJECT

public:
    WrapRow(int across, int down, QWidget* parent = nullptr);

    // Room for `widget` as if it showed `widest`; a hidden one keeps that room in its row.
    void keepRoomFor(QWidget* widget, const QString& widest);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSize() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] Qt::Orientations expandingDirections() const override { return {}; }
    void setGeometry(const QRect& rect) override;

private:
    // The item's size, or its kept room; invalid for a hidden item without kept room.
    [[nodiscard]] QSize roomOf(QLayoutItem* item) const;
    int arrange(const QRect& rect, bool apply) const;

    int m_across;
    int m_down;
    QHash<const QWidget*, QString> m_widest;
};
