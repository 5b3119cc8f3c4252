#pragma once

#include "sale_books/composer/sale_line_item.h"

#include <QWidget>
#include <functional>
#include <optional>

class InputField;
class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QToolButton;
class Tag;

// The editable card of one dispatch line. It edits the line's draft in place and tells the
// screen through `onChanged`; it keeps no state of its own, so the screen rebuilds it freely.
// With rates shown but `rateEditable` false (no right to override a rate) the rate is shown as
// text and only the quantity is typed in.
class LineRowCard : public QWidget
{
    Q_OBJECT

public:
    LineRowCard(SaleLineItem& line, bool showRates, qint64 discountBps, std::function<void()> onChanged,
                std::function<void()> onRemove, QWidget* parent = nullptr, bool rateEditable = true);

    // Takes the line as it stands now (a merge may have changed it). The quantity entry is set
    // again only when the line's variant or quantity moved, the rate entry when its rate did, so
    // an entry being typed in is left alone.
    void refresh(qint64 discountBps);

    [[nodiscard]] InputField* quantityEntry() const { return m_quantity; }
    [[nodiscard]] InputField* rateEntry() const { return m_rate; }
    // The rate as text when it may not be typed in; null otherwise.
    [[nodiscard]] QLabel* rateShown() const { return m_rateShown; }
    [[nodiscard]] QLabel* amount() const { return m_amount; }
    [[nodiscard]] QToolButton* removeButton() const { return m_remove; }
    // Narrow cards put the entries under the description.
    [[nodiscard]] bool stacked() const;

    // What the card shows, worked out from the line.
    [[nodiscard]] static QString titleText(const SaleLineItem& line);
    [[nodiscard]] static QString sourceTagText(const SaleLineItem& line);  // empty for a direct line
    // None without a stock figure.
    [[nodiscard]] static std::optional<QString> stockTagText(const SaleLineItem& line);
    [[nodiscard]] static QString quantityText(const OrderLineDraft& draft);
    // Empty while the line has no rate of its own, so the entry asks for one.
    [[nodiscard]] static QString rateText(const OrderLineDraft& draft);
    // The read-only rate: "₹125 / piece", or "No rate" while the line has none.
    [[nodiscard]] static QString shownRateText(const OrderLineDraft& draft);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void editQuantity(const QString& text);
    void editRate(const QString& text);
    void refreshAmount();

    SaleLineItem& m_line;
    bool m_showRates = false;
    qint64 m_discountBps = 0;
    std::function<void()> m_onChanged;
    std::function<void()> m_onRemove;

    QBoxLayout* m_layout = nullptr;
    QHBoxLayout* m_controls = nullptr;
    int m_stretchAt = 0;
    QLabel* m_title = nullptr;
    InputField* m_quantity = nullptr;
    InputField* m_rate = nullptr;
    QLabel* m_rateShown = nullptr;
    QLabel* m_amount = nullptr;
    QToolButton* m_remove = nullptr;
    // What the entries were last set from.
    QString m_shownVariantKey;
    double m_shownQuantity = 0;
    qint64 m_shownRate = 0;
};
