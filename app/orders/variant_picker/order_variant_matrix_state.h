#pragma once

#include "api/json.h"
#include "orders/composer/order_line.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// What the caller hands the matrix; fixed while it is open.
struct OrderVariantMatrixArgs
{
    Json article;
    QString entryMode = QStringLiteral("unit");  // "pack" or "unit"
    QString rateSource = QStringLiteral("catalogue");
    // The form's lines of this article, in form order.
    std::vector<OrderLineDraft> existingLines;
    // Lines the answer may hold: the form's cap less its lines of other articles.
    int lineRoom = kMaxOrderLines;
};

// All of one article's order lines as a size by colour grid. A pair's count is boxes for a pack
// line and the quantity for a unit line. Pairs the user never touches keep their lines exactly as
// given; lines that have no cell in the grid pass through unchanged.
class OrderVariantMatrixDialogState
{
public:
    // Most boxes or pieces the arrows reach in one pair: the service's own bound.
    static constexpr double kMostPerPair = kMaxOrderQuantity;

    explicit OrderVariantMatrixDialogState(OrderVariantMatrixArgs args);

    QStringList sizes;   // columns in size order; a single empty label when none is known
    QStringList colors;  // rows in the order met; a single empty label when none is known
    QHash<QString, double> quantities;          // count per pair key; no entry: not ticked
    QHash<QString, OrderLineDraft> existingByKey;
    QString sizeText;
    QString colorText;

    [[nodiscard]] static QString cellKey(const QString& size, const QString& color);
    void addMatrixSize();
    void addMatrixColor();
    [[nodiscard]] QString barcodeForPair(const QString& size, const QString& color) const;
    [[nodiscard]] std::vector<OrderLineDraft> buildReconciledLines() const;

    // Cell actions.
    [[nodiscard]] std::optional<double> countOf(const QString& size, const QString& color) const;
    void setTicked(const QString& size, const QString& color, bool ticked);
    void stepUp(const QString& size, const QString& color);
    void stepDown(const QString& size, const QString& color);
    [[nodiscard]] bool canStepUp(const QString& size, const QString& color) const;
    // Whether the pair's count is in boxes.
    [[nodiscard]] bool packPair(const QString& size, const QString& color) const;

    [[nodiscard]] int cellCount() const { return int(sizes.size() * colors.size()); }
    [[nodiscard]] int selectedPairs() const;
    [[nodiscard]] bool allSelected() const;
    void toggleAll();
    [[nodiscard]] QString selectAllLabel() const;
    [[nodiscard]] QString selectedText() const;

    // Lines that have no cell and go into the answer as they are.
    [[nodiscard]] std::vector<OrderLineDraft> linesWithoutCell() const;
    [[nodiscard]] std::optional<QString> outsideGridText() const;
    // How many lines the answer would hold, and how many of them the form has no room for.
    [[nodiscard]] int answerSize() const;
    [[nodiscard]] int linesOverRoom() const;
    [[nodiscard]] bool canApply() const { return linesOverRoom() == 0; }
    [[nodiscard]] std::optional<QString> roomText() const;

    [[nodiscard]] QString title() const;
    [[nodiscard]] QString captionText() const { return captionFor(m_args.entryMode); }
    [[nodiscard]] static QString captionFor(const QString& entryMode);
    [[nodiscard]] static QString sizeHeading(const QString& size);
    [[nodiscard]] static QString colorHeading(const QString& color);

    [[nodiscard]] const OrderVariantMatrixArgs& args() const { return m_args; }

private:
    void takeExistingLines();
    [[nodiscard]] QSet<QString> gridKeys() const;

    OrderVariantMatrixArgs m_args;
    // Pairs whose count the user changed; the others keep their lines as they came.
    QSet<QString> m_touched;
    // Existing lines of a pair that could not join its first line exactly.
    std::vector<OrderLineDraft> m_unmerged;
};
