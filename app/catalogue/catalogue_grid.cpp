#include "catalogue/catalogue_grid.h"

#include "api/record_reader.h"
#include "catalogue/article_card.h"
#include "catalogue/catalogue_browser_state.h"
#include "kit/theme.h"

#include <QEvent>
#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSpacing = Space::l;
constexpr int kHintWidth = 1000;

}  // namespace

int catalogueGridColumns(int width)
{
    if (width > 1000) return 4;
    if (width > 700) return 3;
    if (width > 440) return 2;
    return 1;
}

qreal catalogueCardWidth(int width)
{
    const int columns = catalogueGridColumns(width);
    return std::max(0.0, qreal(width - kSpacing * (columns - 1)) / columns);
}

CataloguePhotoGrid::CataloguePhotoGrid(CatalogueBrowserState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void CataloguePhotoGrid::setItems(const std::vector<Json>& items)
{
    QHash<QString, QList<ArticleCard*>> pool;
    for (ArticleCard* card : m_order) pool[card->articleId()].append(card);
    std::vector<ArticleCard*> order;
    order.reserve(items.size());
    for (const Json& record : items) {
        QList<ArticleCard*>& same = pool[idOf(record)];
        ArticleCard* card = same.isEmpty() ? nullptr : same.takeFirst();
        if (card) {
            card->setArticle(record);
        } else {
            card = new ArticleCard(m_state, record, this);
            card->QWidget::show();
        }
        order.push_back(card);
    }
    for (const QList<ArticleCard*>& left : std::as_const(pool))
        for (ArticleCard* gone : left) {
            gone->hide();
            gone->deleteLater();
        }
    m_order = std::move(order);
    updateGeometry();
    place();
}

ArticleCard* CataloguePhotoGrid::card(const QString& id) const
{
    const auto found = std::find_if(m_order.begin(), m_order.end(), [&id](ArticleCard* card) { return card->articleId() == id; });
    return found == m_order.end() ? nullptr : *found;
}

std::vector<QRect> CataloguePhotoGrid::boxes(int width, int* height) const
{
    std::vector<QRect> result;
    result.reserve(m_order.size());
    const int columns = catalogueGridColumns(width);
    const qreal cardWidth = catalogueCardWidth(width);
    int top = 0;
    int rowHeight = 0;
    for (size_t i = 0; i < m_order.size(); ++i) {
        const int column = int(i % columns);
        if (column == 0 && i > 0) {
            top += rowHeight + kSpacing;
            rowHeight = 0;
        }
        const int left = int(std::lround(column * (cardWidth + kSpacing)));
        const int right = int(std::lround(column * (cardWidth + kSpacing) + cardWidth));
        const int cardHeight = m_order[i]->heightForWidth(right - left);
        result.emplace_back(left, top, right - left, cardHeight);
        rowHeight = std::max(rowHeight, cardHeight);
    }
    if (height) *height = m_order.empty() ? 0 : top + rowHeight;
    return result;
}

int CataloguePhotoGrid::heightForWidth(int width) const
{
    int height = 0;
    (void)boxes(width, &height);
    return height;
}

QSize CataloguePhotoGrid::sizeHint() const
{
    return {kHintWidth, heightForWidth(kHintWidth)};
}

QSize CataloguePhotoGrid::minimumSizeHint() const
{
    return {0, 0};
}

void CataloguePhotoGrid::place()
{
    const std::vector<QRect> placed = boxes(width(), nullptr);
    for (size_t i = 0; i < m_order.size(); ++i)
        if (m_order[i]->geometry() != placed[i]) m_order[i]->setGeometry(placed[i]);
}

void CataloguePhotoGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

bool CataloguePhotoGrid::event(QEvent* event)
{
    // A card that grew or shrank (a note, a tag) moves the cards after it.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}
