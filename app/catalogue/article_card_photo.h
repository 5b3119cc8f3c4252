#pragma once

#include "api/json.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class CataloguePhoto;
class NabruHoverCard;
class QCheckBox;
class QToolButton;
class SalesApi;

// The photo count over a card's photo: a collections mark and white text on a dark chip.
class PhotoCountChip : public QAbstractButton
{
    Q_OBJECT

public:
    explicit PhotoCountChip(QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The square photo area at the top of a card: the photo tile inside the card's top corners, the
// tick box on a white plate at the top left and the photo count at the bottom left.
class ArticleCardPhoto : public QWidget
{
    Q_OBJECT

public:
    ArticleCardPhoto(SalesApi& api, const Json& record, NabruHoverCard* card, QWidget* parent = nullptr);

    [[nodiscard]] CataloguePhoto* tile() const { return m_tile; }
    [[nodiscard]] QWidget* tickPlate() const { return m_tickPlate; }
    [[nodiscard]] QCheckBox* tickBox() const { return m_tick; }
    [[nodiscard]] PhotoCountChip* photoChip() const { return m_chip; }
    // Top right: inspect the one photo, or open the gallery of several.
    [[nodiscard]] QToolButton* viewButton() const { return m_view; }
    // Places the controls again after one of them changed its size or visibility.
    void placeControls();

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override { return width; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CataloguePhoto* m_tile;
    QWidget* m_rim;
    QWidget* m_tickPlate;
    QCheckBox* m_tick;
    PhotoCountChip* m_chip;
    QToolButton* m_view;
};
