#pragma once

#include "kit/kit_item_layout.h"

// A row of controls that wraps onto further rows: `across` apart within a row, `down` apart
// between rows, each control centred on the tallest of its row.
class WrapRow : public ItemListLayout
{
    Q_OBJECT

public:
    WrapRow(int across, int down, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSize() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] Qt::Orientations expandingDirections() const override { return {}; }
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply) const;

    int m_across;
    int m_down;
};
