#include "catalogue/catalogue_grid.h"

#include "api/record_reader.h"
#include "catalogue/article_card.h"
#include "catalogue/catalogue_browser_state.h"
#include "kit/kit_key_rows.h"
#include "kit/theme.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSpacing = Space::l;
constexpr int kHintWidth = 1000;
// A page of new cards takes longer to build than a frame lasts: they are built in page order,
// a frame's worth at a time, the first rows first. A page needing only a few is built at once.
constexpr qint64 kBuildNs = 5'000'000;
constexpr qsizetype kAtOnce = 8;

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

CataloguePhotoGrid::CataloguePhotoGrid(CatalogueBrowserState& state, QWidget* parent)
    : QWidget(parent), m_state(state), m_keys(new KeyRowList(this))
{
    m_keys->setColumns([this] { return catalogueGridColumns(width()); });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void CataloguePhotoGrid::setItems(const std::vector<Json>& items)
{
    std::vector<ArticleCard*> cards = std::move(m_order);
    cards.insert(cards.end(), m_waiting.begin(), m_waiting.end());
    m_order.clear();
    m_waiting.clear();
    m_keys->clear();
    m_items = items;
    m_assigned.assign(items.size(), nullptr);
    // The same article keeps its card.
    QHash<QString, QList<ArticleCard*>> pool;
    for (ArticleCard* card : cards) pool[card->articleId()].append(card);
    QSet<ArticleCard*> taken;
    for (size_t i = 0; i < items.size(); ++i) {
        const auto same = pool.find(idOf(items[i]));
        if (same == pool.end() || same->isEmpty()) continue;
        m_assigned[i] = same->takeFirst();
        taken.insert(m_assigned[i]);
    }
    // Cards of articles that went show the new ones, in page order: building a card costs far
    // more than filling one, and a search replaces the whole page.
    QList<ArticleCard*> spare;
    for (ArticleCard* card : cards)
        if (!taken.contains(card)) spare.append(card);
    for (size_t i = 0; i < items.size() && !spare.isEmpty(); ++i)
        if (!m_assigned[i]) m_assigned[i] = spare.takeFirst();
    for (ArticleCard* gone : std::as_const(spare)) {
        gone->hide();
        gone->deleteLater();
    }
    m_fewNew = std::count(m_assigned.begin(), m_assigned.end(), nullptr) <= kAtOnce;
    build();
    // Cards kept for a place not reached yet wait out of sight.
    for (size_t i = m_order.size(); i < items.size(); ++i)
        if (m_assigned[i]) {
            m_assigned[i]->hide();
            m_waiting.push_back(m_assigned[i]);
        }
    updateGeometry();
    place();
}

void CataloguePhotoGrid::startTurn()
{
    if (!m_turnOpen) m_turn.start();
    m_turnOpen = true;
}

void CataloguePhotoGrid::build()
{
    // Another drawing in the same turn shares the turn's time.
    startTurn();
    bool made = false;
    while (m_order.size() < m_items.size()) {
        const size_t i = m_order.size();
        ArticleCard* card = m_assigned[i];
        if (card) {
            card->setArticle(m_items[i]);
            if (card->isHidden()) card->QWidget::show();
        } else {
            // The last few of a large page too wait for the next frame once this one's time is up.
            if (!m_fewNew && (made || !m_order.empty()) && m_turn.nsecsElapsed() > kBuildNs) break;
            card = m_assigned[i] = new ArticleCard(m_state, m_items[i], this);
            card->QWidget::show();
            made = true;
        }
        m_order.push_back(card);
        m_keys->add(card, card->keys());
        std::erase(m_waiting, card);
    }
    if (building()) QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
    else m_turnOpen = false;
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
    // Measured at the width it has once it has one: every card measured at a width never shown
    // would be wrapped again for nothing.
    return {kHintWidth, heightForWidth(width() > 0 && testAttribute(Qt::WA_Resized) ? width() : kHintWidth)};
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
        m_turnOpen = false;
        if (building()) build();
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}
