/*
 * Keeps a quotation draft as typed text and chosen records and turns it into two results: preview
 * counts unreadable input as zero so the totals can follow the typing, while requestBody throws on
 * it. Changes to the draft end in edited, which marks it touched and emits updated; when the
 * lines, an article or the searched customer change, linesChanged goes out first. save builds the
 * body, posts it and keeps a failure as text, with m_saving shutting out a second save meanwhile.
 */
#include "sale_books/quote_editor/quote_editor_state.h"

#include "api/api_exception.h"
#include "api/record_reader.h"
#include "api/rights.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "sale_books/quotations_model.h"

#include <QDate>

#include <algorithm>

namespace {

constexpr int kValidDays = 14;
// The most pieces the service takes on a line; more would only overflow the preview.
constexpr qint64 kMostPreviewQuantity = 1'000'000;

QString idText(const Json& record)
{
    return textAt(record, "id");
}

}  // namespace

// Counts in calendar days across month ends: from the 25th of a 31-day month it gives the 8th of
// the next.
QString quoteValidUntil(const QString& today)
{
    QDate day = QDate::fromString(today, Qt::ISODate);
    if (!day.isValid()) day = QDate::currentDate();
    return dateOnly(day.addDays(kValidDays));
}

QString minimumQuantityText(const Json& article)
{
    // value() throws on anything but an object, so other records are passed on as null. Where
    // plainNumber gives no text, the minimum is 1.
    const QString text = plainNumber(article.is_object() ? article.value("minQty", Json()) : Json());
    return text.isEmpty() ? QStringLiteral("1") : text;
}

// Accepts plain digits with blanks around them: " 12 " gives 12, while "-3", "1.5", "1,000" and an
// empty text give none.
std::optional<qint64> wholeQuantity(const QString& text)
{
    const QString digits = text.trimmed();
    // Any number of 18 digits fits into qint64, whose largest value has 19, so the conversion
    // below cannot overflow.
    if (digits.isEmpty() || digits.size() > 18) return std::nullopt;
    for (const QChar c : digits)
        if (c < u'0' || c > u'9') return std::nullopt;
    return digits.toLongLong();
}

// Only the two lists are moved out of the input; its other members are still read afterwards. The
// first customer is preselected, and no signal is sent, so the new draft counts as untouched.
QuoteEditorState::QuoteEditorState(SalesApi& api, QuoteEditorInput input, QObject* parent)
    : QObject(parent), availableLeads(std::move(input.customers)), availableProducts(std::move(input.articles)),
      today(input.today), m_api(&api), m_owner(input.owner), m_requestId(requestId())
{
    discount = QStringLiteral("0");
    terms = QStringLiteral("Confirm the size and colour assortment before order acceptance.");
    if (!availableLeads.empty()) leadId = idText(availableLeads.front());
    validUntil = quoteValidUntil(today);
    // Either every article gets a line up to the limit, so 50 articles give 40 lines with all 50
    // still on offer, or just the first one does.
    if (input.allArticlesAsLines) {
        for (const Json& article : availableProducts)
            if (canAddLine()) appendLine(article);
    } else if (!availableProducts.empty()) {
        appendLine(availableProducts.front());
    }
}

bool QuoteEditorState::ratesShown() const
{
    return Rights(m_api, m_owner).holds(Right::catalogueRates, Unloaded::owner);
}

bool QuoteEditorState::unlimitedDiscount() const
{
    return Rights(m_api, m_owner).holds(Right::quotationsDiscountUnlimited, Unloaded::owner);
}

// Limits the discount to 0 to 100 % only: 150 % previews as 10000 basis points. The staff cap is
// left to requestBody, so 25 % shows in the totals even where saving refuses it.
qint64 QuoteEditorState::previewDiscountBps() const
{
    try {
        return std::clamp<qint64>(parsePercentHundredths(discount), 0, kMostDiscountBps);
    } catch (const std::exception&) {
        return 0;
    }
}

Json QuoteEditorState::preview() const
{
    std::vector<Json> priced;
    for (const QuoteEditorLine& entry : lines) {
        const qint64 quantity = wholeQuantity(entry.quantity).value_or(0);
        // 1,000,000 pieces are still priced, 1,000,001 count as 0. The typed text stays as it is.
        priced.push_back(Json{{"product", entry.product}, {"quantity", quantity <= kMostPreviewQuantity ? quantity : 0}});
    }
    return previewQuote(priced, previewDiscountBps());
}

// Keys only go up and are not reused, so an old key cannot reach a newer line. The limit is
// checked by the callers, and they send the signals.
void QuoteEditorState::appendLine(const Json& article)
{
    lines.push_back({m_nextKey++, article, minimumQuantityText(article), QString()});
}

// Null when the line is gone, which can happen while its panel still waits to be redrawn. The
// pointer is valid only until lines are added or removed.
QuoteEditorLine* QuoteEditorState::line(quint64 key)
{
    const auto it = std::find_if(lines.begin(), lines.end(), [key](const QuoteEditorLine& l) { return l.key == key; });
    return it == lines.end() ? nullptr : &*it;
}

void QuoteEditorState::edited()
{
    m_touched = true;
    emit updated();
}

// An article picked again gets another line but no second entry in the choice. With 39 lines and
// three picked articles, one is added and 1 returned. The signals go out once, after the loop.
int QuoteEditorState::addArticles(const std::vector<Json>& articles)
{
    int added = 0;
    for (const Json& article : articles) {
        if (!canAddLine()) break;
        const QString id = idText(article);
        const bool known = std::any_of(availableProducts.begin(), availableProducts.end(),
                                       [&id](const Json& p) { return idText(p) == id; });
        if (!known) availableProducts.push_back(article);
        appendLine(article);
        ++added;
    }
    if (added > 0) {
        emit linesChanged();
        edited();
    }
    return added;
}

void QuoteEditorState::chooseCustomers(const std::vector<Json>& customers)
{
    if (customers.empty()) return;
    const Json& first = customers.front();
    const QString id = idText(first);
    const bool known = std::any_of(availableLeads.begin(), availableLeads.end(),
                                   [&id](const Json& lead) { return idText(lead) == id; });
    if (!known) availableLeads.push_back(first);
    leadId = id;
    // The editor refills its customer dropdown on this signal, although no line has changed.
    emit linesChanged();
    edited();
}

void QuoteEditorState::chooseLead(const QString& id)
{
    leadId = id;
    edited();
}

// Dates in yyyy-mm-dd form sort as text in calendar order, so a string comparison is enough. A
// refused date sends no signal.
void QuoteEditorState::chooseValidUntil(const QString& date)
{
    // Never before today, never cleared.
    if (date.isEmpty() || (!today.isEmpty() && date < today)) return;
    validUntil = date;
    edited();
}

// The typed assortment text stays with the line. An unknown key or article changes nothing.
void QuoteEditorState::chooseArticle(quint64 key, const QString& productId)
{
    QuoteEditorLine* entry = line(key);
    if (!entry) return;
    const auto it = std::find_if(availableProducts.begin(), availableProducts.end(),
                                 [&productId](const Json& p) { return idText(p) == productId; });
    if (it == availableProducts.end()) return;
    entry->product = *it;
    entry->quantity = minimumQuantityText(*it);
    emit linesChanged();
    edited();
}

void QuoteEditorState::removeLine(quint64 key)
{
    if (lines.size() <= 1) return;
    const auto before = lines.size();
    std::erase_if(lines, [key](const QuoteEditorLine& l) { return l.key == key; });
    if (lines.size() == before) return;
    emit linesChanged();
    edited();
}

// Stores the text unchecked, so half-typed input is kept. linesChanged is not sent, as a redraw
// would replace the field during typing.
void QuoteEditorState::setQuantity(quint64 key, const QString& text)
{
    if (QuoteEditorLine* entry = line(key)) {
        entry->quantity = text;
        edited();
    }
}

void QuoteEditorState::setVariant(quint64 key, const QString& text)
{
    if (QuoteEditorLine* entry = line(key)) {
        entry->variant = text;
        edited();
    }
}

void QuoteEditorState::setDiscount(const QString& text)
{
    discount = text;
    edited();
}

void QuoteEditorState::setTerms(const QString& text)
{
    terms = text;
    edited();
}

// Checks the discount first, then the lines in order, and throws at the first problem, so one
// message is shown at a time.
Json QuoteEditorState::requestBody() const
{
    const qint64 discountBps = parsePercentHundredths(discount);
    const bool unlimited = unlimitedDiscount();
    // Without the unlimited right 1000 basis points pass and 1001 are refused; with it the limit
    // is 10000.
    if (discountBps > kMostDiscountBps || (discountBps > kStaffDiscountBps && !unlimited))
        throw ApiException(unlimited ? QStringLiteral("Discount must be between 0 and 100%.")
                                     : QStringLiteral("Sales users can apply up to 10% discount unless granted "
                                                      "unlimited discount permission."),
                           0);
    Json body_lines = Json::array();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QuoteEditorLine& entry = lines[i];
        const auto quantity = wholeQuantity(entry.quantity);
        // Counted from 1 to match the "Article 1" headings in the editor.
        if (!quantity)
            throw FormatError(QStringLiteral("Enter a whole number as the quantity of article %1.").arg(i + 1).toStdString());
        body_lines.push_back(Json{{"productId", us(idText(entry.product))},
                                  {"quantity", *quantity},
                                  {"variant", us(entry.variant.trimmed())}});
    }
    return Json{{"requestId", us(m_requestId)},
                {"leadId", us(leadId)},
                {"validUntil", us(validUntil)},
                {"terms", us(terms.trimmed())},
                {"discountBps", discountBps},
                {"lines", std::move(body_lines)}};
}

QCoro::Task<std::optional<Json>> QuoteEditorState::save()
{
    if (m_saving || !m_api) co_return std::nullopt;
    const QPointer<QuoteEditorState> self(this);
    const QPointer<SalesApi> api = m_api;
    // Set before the first wait, so a second call returns at once; the old error is cleared for
    // the new attempt.
    m_saving = true;
    m_error.reset();
    emit updated();
    std::optional<Json> saved;
    std::optional<QString> failure;
    try {
        // Built inside the try, so input refused here reaches the error line the same way as a
        // failed call.
        const Json body = requestBody();
        saved = co_await api->call(QString::fromLatin1(kPath), QStringLiteral("POST"), body);
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    // Closed meanwhile: the answer has no one to go to.
    if (!self) co_return std::nullopt;
    m_saving = false;
    m_error = failure;
    // Sent before the result is returned, so the editor already shows the error when its own save
    // resumes.
    emit updated();
    co_return saved;
}
