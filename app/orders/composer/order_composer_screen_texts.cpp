/*
 * Works out the wording of the composer screen, and whether some of its parts show, from the state
 * or the records passed in. Nothing is kept between calls, so a text is only as fresh as its last
 * call and must be asked for again after a change. Where a function returns an optional, an empty
 * one means there is nothing to display.
 */
#include "orders/composer/order_composer_screen_texts.h"

#include "api/values.h"
#include "orders/composer/order_composer_state.h"
#include "api/order_quantity.h"
#include "orders/record_values.h"

namespace {

// A list under a key that is missing, null or of another shape counts as empty here: the screen
// only counts.
qsizetype countAt(const Json& map, const char* key)
{
    const Json* list = presentAt(map, key);
    return list && list->is_array() ? qsizetype(list->size()) : 0;
}

}  // namespace

// A number made only of blanks counts as none.
QString composerTitle(const OrderComposerState& state)
{
    const QString number = state.form().numberCtrl.trimmed();
    return number.isEmpty() ? QStringLiteral("New Order Form") : number;
}

// Whether a saved order exists decides here, so an unsaved form reads "New Draft" whatever has
// been entered.
QString composerStatusText(const OrderComposerState& state)
{
    return state.form().savedOrder ? textAt(*state.form().savedOrder, "status") : QStringLiteral("New Draft");
}

QString localDraftBannerText(const Json& draft)
{
    QString text = QStringLiteral("Unsaved local draft found");
    if (const QString company = textAt(draft, "company"); !company.isEmpty()) text += QStringLiteral(" for ") + company;
    // arg runs on this literal alone, before the joining, so a "%1" inside a company name stays
    // untouched.
    return text + QStringLiteral(" (%1 lines).").arg(countAt(draft, "lines"));
}

// The reason alone decides; the order's status is not read. A saved order without a reason gives
// no banner.
std::optional<QString> rejectionBannerText(const std::optional<Json>& savedOrder)
{
    if (!savedOrder) return std::nullopt;
    const QString reason = textAt(*savedOrder, "rejectionReason");
    if (reason.isEmpty()) return std::nullopt;
    const QString by = presentAt(*savedOrder, "rejectedByName") ? textAt(*savedOrder, "rejectedByName")
                                                                 : QStringLiteral("Owner");
    return QStringLiteral("Rejected by ") + by + QStringLiteral(": ") + reason
           + QStringLiteral("\nYou can edit items and re-submit for approval.");
}

QString customerButtonText(const std::optional<Json>& customer)
{
    if (!customer) return QStringLiteral("Choose customer");
    QStringList parts{textAt(*customer, "company")};
    // Empty parts are skipped so that no separator stands without text: a company with a contact
    // but no city reads "company · contact".
    for (const char* key : {"city", "contact"})
        if (const QString part = textAt(*customer, key); !part.isEmpty()) parts << part;
    return parts.join(QStringLiteral(" · "));
}

// The count adds both lists, so 4 frequent items and 3 brand articles give "(7)". Without a
// context the count is left out, while a context with empty lists shows "(0)".
QString historyButtonText(const std::optional<Json>& customerContext)
{
    QString text = QStringLiteral("Past orders & brands");
    if (customerContext)
        text += QStringLiteral(" (%1)").arg(countAt(*customerContext, "frequentItems")
                                            + countAt(*customerContext, "preferredBrandArticles"));
    return text;
}

// The leading empty choice lets the user clear the terms; paymentTermsLabel gives it a visible
// name.
QStringList paymentTermsChoices(const QString& current)
{
    QStringList choices{QString(),
                        QStringLiteral("Cash"),
                        QStringLiteral("Credit"),
                        QStringLiteral("Advance"),
                        QStringLiteral("Against Delivery"),
                        QStringLiteral("15 Days"),
                        QStringLiteral("30 Days"),
                        QStringLiteral("45 Days"),
                        QStringLiteral("60 Days"),
                        QStringLiteral("Against LR / Bilty")};
    // Terms outside the fixed list are added at the end so that an order carrying them can still
    // show them. The match is exact, so "credit" would become an extra entry beside "Credit".
    if (!current.isEmpty() && !choices.contains(current)) choices << current;
    return choices;
}

// Only the label changes; the value itself stays empty.
QString paymentTermsLabel(const QString& value)
{
    return value.isEmpty() ? QStringLiteral("Optional") : value;
}

// Days already entered keep the field visible under other terms, so "30" under "Cash" can still be
// seen and cleared. The literal must match the "Credit" entry in paymentTermsChoices.
bool creditDaysShown(const OrderComposerState& state)
{
    return state.form().paymentTerms == QLatin1String("Credit") || !state.form().creditDaysCtrl.trimmed().isEmpty();
}

bool stockOverrideShown(const OrderComposerState& state)
{
    return state.stockOverrideOffered();
}

QString composerSummaryText(const OrderComposerState& state)
{
    const OrderTotals sums = state.totals();
    const auto count = qsizetype(state.form().lines.size());
    QString text = counted(count, QStringLiteral("line")) + QStringLiteral(" · ");
    // Without boxes this part goes together with its separator, leaving the line count directly
    // before the quantity.
    if (sums.boxes >= 1) text += counted(sums.boxes, QStringLiteral("box"), QStringLiteral("boxes")) + QStringLiteral(" · ");
    return text + formatQty(sums.quantity) + QStringLiteral(" total qty");
}

// The right to see rates is checked first, so a user without it gets neither the amount nor a
// refusal. When the totals carry a refusal, its text takes the place of the amount, without the
// "Total: " prefix.
std::optional<QString> composerTotalText(const OrderComposerState& state)
{
    if (!state.showRates()) return std::nullopt;
    const OrderTotals sums = state.totals();
    if (sums.refusal) return *sums.refusal;
    return QStringLiteral("Total: ") + money(sums.totalPaise);
}
