#pragma once

#include "api/json.h"

#include <QElapsedTimer>
#include <QWidget>

#include <vector>

class ArticleCard;
class CatalogueBrowserState;
class KeyRowList;

// Cards in a row: 4 over 1000 wide, 3 over 700, 2 over 440, else 1.
[[nodiscard]] int catalogueGridColumns(int width);
// The width of each card when the grid is that wide.
[[nodiscard]] qreal catalogueCardWidth(int width);

// The photo grid: article cards left to right, wrapping into rows, 16 apart, as many to a row as
// its own width allows. Cards are kept by article id and updated in place between draws; cards of
// articles that left show the new ones, and cards still missing are built over the next frames.
// From the keyboard the grid is one Tab stop whose arrows move from card to card.
class CataloguePhotoGrid : public QWidget
{
    Q_OBJECT

public:
    explicit CataloguePhotoGrid(CatalogueBrowserState& state, QWidget* parent = nullptr);

    void setItems(const std::vector<Json>& items);
    // The card shown for an article id, or none.
    [[nodiscard]] ArticleCard* card(const QString& id) const;
    [[nodiscard]] int cardCount() const { return int(m_order.size()); }
    // Some cards of the page are still to be built.
    [[nodiscard]] bool building() const { return m_order.size() < m_items.size(); }
    [[nodiscard]] KeyRowList* keys() const { return m_keys; }
    // The page's drawing began in this turn: cards built in it share the turn's time with the rest.
    void startTurn();

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Card boxes for a width; the height of the whole grid comes back in `height`.
    [[nodiscard]] std::vector<QRect> boxes(int width, int* height) const;
    void place();
    // Places the page's cards in order, building new ones for a frame's time at most.
    void build();

    CatalogueBrowserState& m_state;
    KeyRowList* m_keys;
    std::vector<Json> m_items;
    // The card for each place of the page, once known; the placed ones are `m_order`.
    std::vector<ArticleCard*> m_assigned;
    std::vector<ArticleCard*> m_order;
    // Kept cards whose place is not reached yet.
    std::vector<ArticleCard*> m_waiting;
    // When building began in this turn of the event loop.
    QElapsedTimer m_turn;
    bool m_turnOpen = false;
    // The page needed only a few new cards: they are built at once.
    bool m_fewNew = false;
};
