#pragma once

#include "sale_books/pull/pull_from_sale_order.h"

#include <QString>
#include <optional>
#include <vector>

// One pending line of an open sale order as the pull reads it. A number of the wrong kind reads
// as missing, so one spoiled value costs that value, never the dialog.
struct PullOrderLine
{
    QString key;      // the pick key: order id, "::", the line key
    QString lineKey;  // lineId, else productId
    QString productId;
    QString name, variant, sku, category, size, color;
    std::optional<QString> unit;
    QString rateBasis;
    std::optional<QString> entryMode;
    std::optional<qint64> ratePaise;
    qint64 taxBps = 0;
    std::optional<double> piecesPerBox;
    double orderedQty = 0;
    double dispatchedQty = 0;
    double pendingQty = 0;
    std::optional<double> availableStock;
    std::optional<double> suggestedDispatchQty;
};

struct PullOrder
{
    QString id, number, orderDate, status;
    QString transportName, agentName, paymentTerms;
    std::optional<qint64> creditDays;
    std::vector<PullOrderLine> lines;
};

// Where one line sits: its order and its place in that order.
struct PullAt
{
    std::size_t order = 0;
    std::size_t line = 0;
};

// The pull's picks without widgets: the quantity entries, the ticked lines and the remainder
// confirmation, the rules that change them and what applying them gives. The outcome holds only
// the pulled lines; the composer keeps its direct lines beside them.
class PullModel
{
public:
    explicit PullModel(const PullRequest& request);

    [[nodiscard]] const std::vector<PullOrder>& orders() const { return m_orders; }
    [[nodiscard]] const PullOrderLine& line(PullAt at) const { return m_orders[at.order].lines[at.line]; }
    [[nodiscard]] std::size_t lineCount() const { return m_entries.size(); }

    [[nodiscard]] const QString& entry(PullAt at) const { return m_entries[flat(at)]; }
    [[nodiscard]] bool picked(PullAt at) const { return m_picked[flat(at)]; }
    // The entry read as a number; empty or unreadable text counts as 0.
    [[nodiscard]] double entryValue(PullAt at) const;
    [[nodiscard]] double pickedQty(PullAt at) const;
    [[nodiscard]] double remaining(PullAt at) const;
    // The order has a ticked line whose entry is above 0.
    [[nodiscard]] bool dispatching(std::size_t order) const;
    // "Remaining 4 stays pending on SO-1" under a line of a dispatching order with a balance left.
    [[nodiscard]] std::optional<QString> remainderWarning(PullAt at) const;
    [[nodiscard]] bool offersRemainderConfirmation() const;
    [[nodiscard]] bool confirmRemainder() const { return m_confirm; }

    void fillFromLiveStock();
    void selectAllPending();
    void setTicked(PullAt at, bool ticked);
    void typeEntry(PullAt at, const QString& text);
    void setConfirmRemainder(bool confirmed) { m_confirm = confirmed; }

    [[nodiscard]] PullOutcome apply() const;

    // Texts of one line and one order card.
    [[nodiscard]] QString lineTitle(PullAt at) const;
    [[nodiscard]] QString figuresLine(PullAt at) const;
    [[nodiscard]] QString entryLabel(PullAt at) const;
    [[nodiscard]] QString orderHeading(std::size_t order) const;

private:
    [[nodiscard]] std::size_t flat(PullAt at) const { return m_starts[at.order] + at.line; }
    [[nodiscard]] SaleLineItem pulledLine(const PullOrder& order, const PullOrderLine& line, double quantity) const;

    std::vector<PullOrder> m_orders;
    std::vector<std::size_t> m_starts;
    std::vector<QString> m_entries;
    std::vector<char> m_picked;
    QString m_entryMode;
    bool m_ratesVisible = false;
    bool m_confirm = false;
    bool m_confirmAtStart = false;
};
