#pragma once

#include "api/json.h"
#include "kit/kit_section_dialogs.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class SalesApi;

// One article line of a quotation draft; `key` tells the line apart from the others while
// lines come and go, so each keeps its own typed texts.
struct QuoteEditorLine
{
    quint64 key = 0;
    Json product;
    QString quantity;
    QString variant;
};

// The valid-until date a new quotation starts with: 14 calendar days after `today`
// (yyyy-mm-dd), whatever the clock does in between; today's date of this computer when
// `today` is no date.
[[nodiscard]] QString quoteValidUntil(const QString& today);

// Everything the quotation editor holds apart from its widgets: the customer, validity, the
// lines, the discount and terms, the live totals and the save.
class QuoteEditorState : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMostLines = 40;
    // The staff cap and the absolute cap of the discount, in basis points.
    static constexpr qint64 kStaffDiscountBps = 1000;
    static constexpr qint64 kMostDiscountBps = 10000;
    static constexpr auto kPath = "/quotes";

    QuoteEditorState(SalesApi& api, QuoteEditorInput input, QObject* parent = nullptr);

    std::vector<Json> availableLeads;
    std::vector<Json> availableProducts;
    QString leadId;
    QString today;
    QString validUntil;
    std::vector<QuoteEditorLine> lines;
    QString discount;
    QString terms;

    [[nodiscard]] bool saving() const { return m_saving; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    // The id every save of this draft goes out with, so a retry is recognised.
    [[nodiscard]] const QString& saveRequestId() const { return m_requestId; }
    // Whether anything was typed or chosen since the editor opened.
    [[nodiscard]] bool touched() const { return m_touched; }

    // Rates and amounts show only with the rates right; a discount above 10 % needs the
    // unlimited discount right (the owner flag while no access record is loaded).
    [[nodiscard]] bool ratesShown() const;
    [[nodiscard]] bool unlimitedDiscount() const;

    // subtotalPaise, discountPaise, taxPaise, totalPaise of what is typed now; unreadable
    // quantities count as 0 and an unreadable discount as 0 %.
    [[nodiscard]] Json preview() const;
    [[nodiscard]] qint64 previewDiscountBps() const;
    [[nodiscard]] bool canAddLine() const { return int(lines.size()) < kMostLines; }

    // Appends a line per article while there is room; returns how many were added.
    int addArticles(const std::vector<Json>& articles);
    // The first chosen customer becomes the quotation's, added to the choice when new.
    void chooseCustomers(const std::vector<Json>& customers);
    void chooseLead(const QString& id);
    void chooseValidUntil(const QString& date);
    // Another article for the line: its quantity starts again at that article's minimum.
    void chooseArticle(quint64 key, const QString& productId);
    void removeLine(quint64 key);
    void setQuantity(quint64 key, const QString& text);
    void setVariant(quint64 key, const QString& text);
    void setDiscount(const QString& text);
    void setTerms(const QString& text);

    // The POST body; throws FormatError / ApiException (status 0) for what is refused before sending.
    [[nodiscard]] Json requestBody() const;
    // Sends the draft; the saved quotation record, or none with `error` set.
    QCoro::Task<std::optional<Json>> save();

signals:
    // Lines came or went, or an article or customer changed: the editor redraws its lines.
    void linesChanged();
    // Any value, the totals, `saving` or `error` changed.
    void updated();

private:
    [[nodiscard]] QuoteEditorLine* line(quint64 key);
    void appendLine(const Json& article);
    void edited();

    QPointer<SalesApi> m_api;
    bool m_owner = false;
    QString m_requestId;
    quint64 m_nextKey = 1;
    bool m_saving = false;
    bool m_touched = false;
    std::optional<QString> m_error;
};

// The article's minimum quantity as the text a new line starts with.
[[nodiscard]] QString minimumQuantityText(const Json& article);
// A typed quantity as a whole number of at least 0; none when it is not one.
[[nodiscard]] std::optional<qint64> wholeQuantity(const QString& text);
