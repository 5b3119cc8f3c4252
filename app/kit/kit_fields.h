#pragma once

#include "kit/kit_item_layout.h"

// The layout of a form's fields: two columns when the width it is given is more than 530, else
// one. Fields flow left to right and then down, 16 apart across and 18 apart down.
class Fields : public ItemListLayout
{
    Q_OBJECT

public:
    static constexpr int twoColumnsAbove = 530;
    static constexpr int columnGap = 16;
    static constexpr int rowGap = 18;

    explicit Fields(QWidget* parent = nullptr);

    // Each child's width for an available width w: (w - 16) / 2 above 530, else w.
    [[nodiscard]] static qreal childWidth(qreal available);
    [[nodiscard]] static int columns(qreal available);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSize() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply) const;
};
