#pragma once

#include "api/json.h"
#include "kit/kit_key_rows.h"
#include "kit/motion_hover_card.h"

#include <QPointer>

class CatalogueBrowserState;
class CataloguePhoto;
class ClampedText;
class FigureText;
class QAbstractButton;
class QCheckBox;
class QToolButton;
class QLabel;
class StockStatus;
class Tag;

// What a card shows beside the record itself: the user's permissions and the page's selection.
struct ArticleCardGates
{
    bool rates = false;
    bool stock = false;
    bool notes = false;
    bool bookingPolicy = false;
    bool canSelect = false;

    [[nodiscard]] bool operator==(const ArticleCardGates&) const = default;
};

// One article of the photo grid: the photo with the tick box and the photo count over it, then
// name, code and audience, rate, note, Tally and row-rule tags, size, stock and booking policy.
// Updated in place from a record; a click outside its own controls opens the detail panel.
class ArticleCard : public NabruHoverCard
{
    Q_OBJECT

public:
    ArticleCard(CatalogueBrowserState& state, const Json& record, QWidget* parent = nullptr);

    // Shows another copy of the article (or another article) without rebuilding the card.
    void setArticle(const Json& record);
    // Border, tick box and photo count from the page's selection.
    void refreshSelection();
    [[nodiscard]] const Json& article() const { return m_record; }
    // Enter opens the details, Space ticks the card where the page lets articles be chosen.
    [[nodiscard]] KeyRowActions keys();
    [[nodiscard]] QString articleId() const;

private:
    void fill();
    void openDetails();
    void tick(bool ticked);
    void pressPhotoChip();
    void pressViewButton();
    [[nodiscard]] bool selected() const;

    CatalogueBrowserState& m_state;
    Json m_record;
    ArticleCardGates m_gates;
    CataloguePhoto* m_photo;
    QWidget* m_tickPlate;
    QCheckBox* m_tick;
    QAbstractButton* m_photoChip;
    QToolButton* m_viewButton;
    ClampedText* m_name;
    QLabel* m_caption;
    QWidget* m_rateSlot;
    FigureText* m_rate;
    QWidget* m_noteSlot;
    ClampedText* m_note;
    QWidget* m_tallySlot;
    Tag* m_tally;
    QWidget* m_ruleSlot;
    Tag* m_rule;
    QWidget* m_sizeSlot;
    QLabel* m_size;
    StockStatus* m_stock;
    QLabel* m_stockHidden;
    QWidget* m_policySlot;
    Tag* m_policy;
};
