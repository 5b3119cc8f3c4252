#pragma once

#include "api/json.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <QCoro/QCoroTask>

#include <map>
#include <vector>

class FieldFrame;
class KeyRowList;
class NabruLoading;
class OrderComposer;
class OrderComposerState;
class OrderLineCard;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// The middle of the composer: the entry row (barcode and name search fields, "Choose more
// articles", "Clear items"), the name search results, the zero-stock banner and the line cards
// or the empty state. It keeps nothing of its own and follows every change of the composer.
class OrderItemArea : public QWidget
{
    Q_OBJECT

public:
    OrderItemArea(OrderComposer& screen, QWidget* parent);

    [[nodiscard]] QLineEdit* scanEdit() const { return m_scanEdit; }
    [[nodiscard]] QLineEdit* searchEdit() const { return m_searchEdit; }
    // The cards in form order.
    [[nodiscard]] std::vector<OrderLineCard*> cards() const;

    void refresh();

private:
    QWidget* buildEntry();
    QWidget* buildResults();
    QWidget* resultRow(const Json& article, QWidget* parent);
    void syncEntry();
    void syncResults();
    void syncBanner();
    void syncCards();
    void askClearItems();
    [[nodiscard]] bool searchSettled() const;
    // Enter in the name search asked for its one match: added once the search has settled.
    void takeSingleResult();
    // The variant picker for a found article, then back to the search.
    QCoro::Task<void> addArticle(Json article);

    OrderComposer& m_screen;
    OrderComposerState& m_state;

    QWidget* m_entry = nullptr;
    FieldFrame* m_scanFrame = nullptr;
    QLineEdit* m_scanEdit = nullptr;
    QToolButton* m_lookup = nullptr;
    FieldFrame* m_searchFrame = nullptr;
    QLineEdit* m_searchEdit = nullptr;
    QToolButton* m_clearSearch = nullptr;
    QPushButton* m_chooseMore = nullptr;
    QPushButton* m_clearItems = nullptr;

    QFrame* m_results = nullptr;
    QWidget* m_resultsHead = nullptr;
    QLabel* m_count = nullptr;
    NabruLoading* m_searchMark = nullptr;
    QWidget* m_headDivider = nullptr;
    QScrollArea* m_rowsArea = nullptr;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_rowColumn = nullptr;
    QWidget* m_moreDivider = nullptr;
    QPushButton* m_loadMore = nullptr;
    QLabel* m_noMatch = nullptr;
    KeyRowList* m_resultKeys = nullptr;
    bool m_singleWanted = false;
    std::vector<Json> m_shownResults;
    bool m_rowsBuilt = false;

    QVBoxLayout* m_bannerSlot = nullptr;
    QString m_bannerText;
    QWidget* m_empty = nullptr;
    QVBoxLayout* m_cardColumn = nullptr;
    std::map<QString, QPointer<OrderLineCard>> m_cards;
    QStringList m_cardOrder;
};

// The composer's item area, as the composer's wiring places it.
[[nodiscard]] QWidget* makeOrderItemArea(OrderComposer& screen, QWidget* parent);
