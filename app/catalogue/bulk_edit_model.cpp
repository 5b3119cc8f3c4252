/*
 * Holds the data and rules behind a bulk edit of catalogue articles, without touching any widget.
 * The constructor seeds the start values from what the selected articles have in common, the
 * setters record ticks and input, and collect() turns the ticked attributes into checked JSON
 * fields or one error. begin() wraps those fields into a request body and marks the state busy.
 * The caller must then report the outcome through fail() or succeed(), because begin() gives
 * nothing while busy. The choice lists also vet the seeded unit and policy and a new rate mode.
 */
#include "catalogue/bulk_edit_model.h"

#include "api/api_exception.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "catalogue/catalogue_filter_values.h"
#include "catalogue/article_edit_model.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr int kCategoryChips = 12;
// In basis points, so 10000 is 100%.
constexpr qint64 kMostTaxBps = 10000;
// In paise, so 100000000 is ₹1,000,000.00.
constexpr qint64 kMostRatePaise = 100000000;
constexpr int kMostMinQty = 10000;
// A cut of 99% still leaves a hundredth of the rate.
constexpr double kLeastPercent = -99;
constexpr double kMostPercent = 1000;

// The audience key that is preselected whenever the catalogue lists it.
constexpr auto kUnclassified = "unclassified";

// match() finds a pattern anywhere in the text, so each pattern passed here needs its own ^ and $
// to cover the whole input.
bool matches(const QString& text, const char* pattern)
{
    const QRegularExpression expression(QString::fromLatin1(pattern));
    return expression.match(text).hasMatch();
}

bool isKey(const std::vector<BulkChoice>& choices, const QString& key)
{
    return std::any_of(choices.begin(), choices.end(), [&key](const BulkChoice& c) { return c.key == key; });
}

// The raw values of a key when every article has the same one; none when they differ or any is missing.
std::optional<Json> commonValue(const std::vector<Json>& articles, const char* key)
{
    if (articles.empty()) return std::nullopt;
    std::optional<Json> shared;
    for (const Json& article : articles) {
        if (!article.is_object() || !article.contains(key) || article.at(key).is_null()) return std::nullopt;
        const Json& value = article.at(key);
        // The first article sets the value the others are compared with. The comparison is on JSON
        // values, so the text "500" and the number 500 count as different.
        if (!shared) shared = value;
        else if (*shared != value) return std::nullopt;
    }
    return shared;
}

// The caller must have checked that the value is a number, since get() throws on a text. A
// fractional JSON number such as 1250.0 is divided as a double and gives "12.50".
QString twoDecimals(const Json& value)
{
    if (value.is_number_integer()) return hundredthsText(value.get<qint64>());
    return QString::number(value.get<double>() / 100.0, 'f', 2);
}

}  // namespace

const std::vector<BulkChoice>& bulkRateModes()
{
    static const std::vector<BulkChoice> modes{
        {QStringLiteral("exact"), QStringLiteral("Set exact rate (₹)")},
        {QStringLiteral("percent"), QStringLiteral("Adjust by % (+/-)")},
    };
    return modes;
}

// The keys go into the request as they are, so renaming one changes what is sent. The constructor
// also uses this list to reject a shared unit it does not know.
const std::vector<BulkChoice>& bulkUnits()
{
    static const std::vector<BulkChoice> units{
        {QStringLiteral("piece"), QStringLiteral("Piece")},
        {QStringLiteral("dozen"), QStringLiteral("Dozen")},
        {QStringLiteral("pack"), QStringLiteral("Pack")},
    };
    return units;
}

const std::vector<BulkChoice>& bulkPolicies()
{
    static const std::vector<BulkChoice> policies{
        {QStringLiteral("can_produce"), QStringLiteral("Can produce (Make-to-Order)")},
        {QStringLiteral("stock_only"), QStringLiteral("Stock only (Discontinued)")},
        {QStringLiteral("ask_owner"), QStringLiteral("Ask owner before booking")},
    };
    return policies;
}

// The keys spell the two bool values; the state itself keeps the choice as an optional bool, unset
// until one is made.
const std::vector<BulkChoice>& bulkArchiveStates()
{
    static const std::vector<BulkChoice> states{
        {QStringLiteral("false"), QStringLiteral("Active catalogue")},
        {QStringLiteral("true"), QStringLiteral("Move to Archive")},
    };
    return states;
}

// The availability policy passes isOwner() as the second argument where the others pass false, and
// rates passes none, so there the default of can() applies.
BulkEditRights bulkEditRights(const SalesApi& api)
{
    return {.tallyWrite = api.can(QStringLiteral("tally.write"), false),
            .classify = api.can(QStringLiteral("catalogue.classify"), false),
            .availabilityPolicy = api.can(QStringLiteral("catalogue.availability_policy"), api.isOwner()),
            .archive = api.can(QStringLiteral("catalogue.archive"), false),
            .rates = api.can(QStringLiteral("catalogue.rates"))};
}

QString bulkEditTitle(int count)
{
    return QStringLiteral("Bulk edit ") + counted(count, QStringLiteral("article"));
}

QString bulkEditCaption(int count)
{
    return QStringLiteral("Tick only the attributes you want to apply across all %1. "
                          "Unticked fields keep each article\u2019s existing value.")
        .arg(counted(count, QStringLiteral("selected article")));
}

QString bulkApplyText(int count, bool busy)
{
    // The + binds tighter than the ?:, so the count belongs to the idle text only.
    return busy ? QStringLiteral("Applying\u2026") : QStringLiteral("Apply to ") + counted(count, QStringLiteral("item"));
}

// Compares the trimmed display texts, so "Red " and "Red" agree. Unlike commonValue(), an article
// without the key does not end the search: it takes part as a JSON null.
QString commonText(const std::vector<Json>& articles, const char* key)
{
    if (articles.empty()) return {};
    std::optional<QString> shared;
    for (const Json& article : articles) {
        const Json value = article.is_object() && article.contains(key) ? article.at(key) : Json();
        const QString text = articleValueText(value).trimmed();
        if (!shared) shared = text;
        else if (*shared != text) return {};
    }
    return shared.value_or(QString());
}

// A shared value that is not a number, such as a text, gives an empty start value instead of an
// exception.
QString commonHundredths(const std::vector<Json>& articles, const char* key)
{
    const std::optional<Json> value = commonValue(articles, key);
    return value && value->is_number() ? twoDecimals(*value) : QString();
}

QString commonRaw(const std::vector<Json>& articles, const char* key)
{
    const std::optional<Json> value = commonValue(articles, key);
    return value ? qs(jsonText(*value)) : QString();
}

// Only start values are set here. Nothing is ticked yet, so a seeded text is not sent until its
// attribute is ticked. The rate is seeded in rupees, which fits the initial "exact" mode.
CatalogueBulkEditDialogState::CatalogueBulkEditDialogState(BulkEditInput input)
    : m_input(std::move(input)), m_rateMode(QStringLiteral("exact"))
{
    // Reads from m_input because the parameter has already been moved from.
    const auto& articles = m_input.articles;
    m_texts[BulkAttribute::Category] = commonText(articles, "category");
    m_texts[BulkAttribute::Colors] = commonText(articles, "colors");
    m_texts[BulkAttribute::Sizes] = commonText(articles, "sizes");
    m_texts[BulkAttribute::Fabric] = commonText(articles, "fabric");
    m_texts[BulkAttribute::PackingQuantity] = commonText(articles, "packingQuantity");
    m_texts[BulkAttribute::SetOf] = commonText(articles, "setOf");
    m_texts[BulkAttribute::Description] = commonText(articles, "description");
    m_texts[BulkAttribute::Rate] = commonHundredths(articles, "pricePaise");
    m_texts[BulkAttribute::MinQty] = commonRaw(articles, "minQty");
    m_texts[BulkAttribute::Tax] = commonHundredths(articles, "taxBps");

    const QString unit = commonText(articles, "unit");
    // Differing or unlisted units both start as "piece", since commonText() gives an empty text
    // when they differ and that is not a key.
    m_unit = isKey(bulkUnits(), unit) ? unit : QStringLiteral("piece");

    // An article without a policy books as make-to-order.
    std::vector<Json> policies;
    for (const Json& article : articles) {
        const QString policy = qs(stringAt(article, "availabilityPolicy")).trimmed();
        policies.push_back(Json{{"p", policy.isEmpty() ? "can_produce" : us(policy)}});
    }
    const QString policy = commonText(policies, "p");
    // Two articles with "stock_only" start as "stock_only"; one "stock_only" and one "ask_owner"
    // share nothing and start as "can_produce".
    m_policy = isKey(bulkPolicies(), policy) ? policy : QStringLiteral("can_produce");

    const AudienceChoices audiences = visibleAudiences();
    const bool hasUnclassified = std::any_of(m_input.audiences.begin(), m_input.audiences.end(),
                                             [](const auto& a) { return a.first == QLatin1String(kUnclassified); });
    // With neither an unclassified nor another visible audience, m_audience stays empty, and
    // collect() refuses an empty audience if it is ticked.
    if (hasUnclassified) m_audience = QString::fromLatin1(kUnclassified);
    else if (!audiences.empty()) m_audience = audiences.front().first;
}

// setTicked() relies on this, so an attribute without its right cannot become ticked. The audience
// also needs at least one entry besides the catch-all key, or there would be nothing to choose.
bool CatalogueBulkEditDialogState::offered(BulkAttribute attribute) const
{
    switch (attribute) {
    case BulkAttribute::Audience: return m_input.rights.classify && !visibleAudiences().empty();
    case BulkAttribute::AvailabilityPolicy: return m_input.rights.availabilityPolicy;
    case BulkAttribute::Archived: return m_input.rights.archive;
    case BulkAttribute::Rate:
    case BulkAttribute::Tax: return m_input.rights.rates;
    default: return true;
    }
}

AudienceChoices CatalogueBulkEditDialogState::visibleAudiences() const
{
    AudienceChoices shown;
    for (const auto& audience : m_input.audiences)
        if (audience.first != QLatin1String(kAllFilterKey)) shown.push_back(audience);
    return shown;
}

QStringList CatalogueBulkEditDialogState::categoryChips() const
{
    // mid() copes with short lists: 5 categories give 5 chips, 30 give the first 12.
    return m_input.categories.mid(0, kCategoryChips);
}

void CatalogueBulkEditDialogState::setTicked(BulkAttribute attribute, bool on)
{
    // Ticking an attribute that is not offered removes it from the set rather than being ignored.
    if (on && offered(attribute)) m_ticked.insert(attribute);
    else m_ticked.erase(attribute);
}

QString CatalogueBulkEditDialogState::text(BulkAttribute attribute) const
{
    const auto it = m_texts.find(attribute);
    return it == m_texts.end() ? QString() : it->second;
}

void CatalogueBulkEditDialogState::setText(BulkAttribute attribute, const QString& text)
{
    m_texts[attribute] = text;
}

// An unknown or unchanged mode returns early and so keeps the typed text.
void CatalogueBulkEditDialogState::setRateMode(const QString& mode)
{
    if (!isKey(bulkRateModes(), mode) || mode == m_rateMode) return;
    m_rateMode = mode;
    // The same text means something else in the other mode: a rate of 250.00 rupees left in place
    // would pass the percent check as a rise of 250%.
    m_texts[BulkAttribute::Rate].clear();
}

void CatalogueBulkEditDialogState::setCustomValues(Json values)
{
    // m_customValues stays an object whatever comes in, as collect() looks values up in it by key.
    m_customValues = values.is_object() ? std::move(values) : Json::object();
}

void CatalogueBulkEditDialogState::setCustomTicked(const QString& key, bool on)
{
    // Removing first keeps each key in the list at most once, even when it is ticked twice.
    m_customTicked.removeAll(key);
    if (on) m_customTicked.append(key);
}

// Checks run in a fixed order and the first failure ends them, so the user sees one message at a
// time. Nothing in the state changes; begin() is what stores the error.
CatalogueBulkEditDialogState::Collected CatalogueBulkEditDialogState::collect() const
{
    Collected out;
    Json& fields = out.fields;
    // Empties the fields already gathered, so a result with an error never carries half an edit.
    const auto refuse = [&out](const QString& message) {
        out.error = message;
        out.fields = Json::object();
        return out;
    };
    const auto trimmed = [this](BulkAttribute attribute) { return text(attribute).trimmed(); };

    if (ticked(BulkAttribute::Category)) {
        if (trimmed(BulkAttribute::Category).isEmpty())
            return refuse(QStringLiteral("Enter a group/category or uncheck Category."));
        fields["category"] = us(trimmed(BulkAttribute::Category));
    }
    // Colours, sizes, fabric and description may be blank: ticking one with no text sends an empty
    // text.
    if (ticked(BulkAttribute::Colors)) fields["colors"] = us(trimmed(BulkAttribute::Colors));
    if (ticked(BulkAttribute::Sizes)) fields["sizes"] = us(trimmed(BulkAttribute::Sizes));
    if (ticked(BulkAttribute::Fabric)) fields["fabric"] = us(trimmed(BulkAttribute::Fabric));
    if (ticked(BulkAttribute::PackingQuantity)) {
        const QString packing = trimmed(BulkAttribute::PackingQuantity);
        // Accepts "12" and "12.5" but not an empty text, "12." or "-1". The quantity is sent as
        // text, not as a number.
        if (!matches(packing, "^[0-9]+(\\.[0-9]{1,6})?$"))
            return refuse(QStringLiteral("Enter a valid numeric pieces per box (or uncheck it)."));
        fields["packingQuantity"] = us(packing);
    }
    if (ticked(BulkAttribute::SetOf)) {
        const QString setOf = trimmed(BulkAttribute::SetOf);
        // An empty text passes and is sent as such, while "0" and "012" fail because the first
        // digit must be 1 to 9.
        if (!setOf.isEmpty() && !matches(setOf, "^[1-9][0-9]{0,5}$"))
            return refuse(QStringLiteral("Enter a whole number 1\u2013999999 for Set of (or clear it)."));
        fields["setOf"] = us(setOf);
    }
    if (ticked(BulkAttribute::Description)) fields["description"] = us(trimmed(BulkAttribute::Description));
    if (ticked(BulkAttribute::Unit)) fields["unit"] = us(m_unit);
    if (ticked(BulkAttribute::MinQty)) {
        const QString minQty = trimmed(BulkAttribute::MinQty);
        // Digits only, and short enough that the number cannot overflow.
        const bool digits = matches(minQty, "^[0-9]{1,9}$");
        // Anything but digits becomes 0, which the range check below refuses, so both failures
        // share one message.
        const int value = digits ? minQty.toInt() : 0;
        if (value < 1 || value > kMostMinQty) return refuse(QStringLiteral("Enter a valid minimum quantity (1\u201310000)."));
        fields["minQty"] = value;
    }
    if (ticked(BulkAttribute::Tax) && offered(BulkAttribute::Tax)) {
        qint64 bps = 0;
        try {
            bps = parseHundredths(text(BulkAttribute::Tax));
        } catch (const FormatError& error) {
            // Input that cannot be parsed throws FormatError, which becomes the dialog's error
            // text here and does not leave collect().
            return refuse(QStringLiteral("Invalid tax %: ") + failureText(error));
        }
        if (bps > kMostTaxBps) return refuse(QStringLiteral("Enter a tax rate between 0% and 100%."));
        fields["taxBps"] = bps;
    }
    if (ticked(BulkAttribute::Rate) && offered(BulkAttribute::Rate) && m_rateMode == QLatin1String("exact")) {
        qint64 paise = 0;
        try {
            paise = parseHundredths(text(BulkAttribute::Rate));
        } catch (const FormatError& error) {
            return refuse(QStringLiteral("Invalid rate: ") + failureText(error));
        }
        if (paise < 1 || paise > kMostRatePaise) return refuse(QStringLiteral("Enter a positive rate above ₹0.01."));
        fields["pricePaise"] = paise;
    }
    if (ticked(BulkAttribute::Rate) && offered(BulkAttribute::Rate) && m_rateMode == QLatin1String("percent")) {
        const QString change = trimmed(BulkAttribute::Rate);
        const bool number = matches(change, "^[+-]?([0-9]{1,12}(\\.[0-9]*)?|\\.[0-9]+)$");
        const double percent = number ? change.toDouble() : 0;
        if (!number || percent < kLeastPercent || percent > kMostPercent)
            return refuse(QStringLiteral("Enter a rate % adjustment between -99 and +1000."));
        fields["priceAdjustPercent"] = percent;
    }
    if (ticked(BulkAttribute::Audience)) {
        const bool known = std::any_of(m_input.audiences.begin(), m_input.audiences.end(),
                                       [this](const auto& a) { return a.first == m_audience; });
        if (m_audience.isEmpty() || !known) return refuse(QStringLiteral("Select a visibility category or uncheck it."));
        fields["audience"] = us(m_audience);
    }
    if (ticked(BulkAttribute::AvailabilityPolicy)) fields["availabilityPolicy"] = us(m_policy);
    // A tick without a chosen state adds no field, so on its own it ends at the "Tick at least
    // one" refusal below.
    if (ticked(BulkAttribute::Archived) && m_archived) fields["archived"] = *m_archived;
    if (!m_customTicked.isEmpty()) {
        Json custom = Json::object();
        for (const QString& key : m_customTicked) {
            const auto it = m_customValues.find(us(key));
            // A ticked key without a value is sent as null rather than left out.
            custom[us(key)] = it == m_customValues.end() ? Json() : *it;
        }
        fields["customFields"] = std::move(custom);
    }
    if (fields.empty()) return refuse(QStringLiteral("Tick at least one attribute to update."));
    return out;
}

std::optional<Json> CatalogueBulkEditDialogState::begin()
{
    // A second call while a request is running gives nothing and leaves the error line alone.
    if (m_busy) return std::nullopt;
    Collected collected = collect();
    if (collected.error) {
        m_error = collected.error;
        return std::nullopt;
    }
    Json ids = Json::array();
    for (const Json& article : m_input.articles) ids.push_back(jsonText(article.is_object() ? article.value("id", Json()) : Json()));
    // Without the tally right the user has no tick to set, so deferSync is sent as true whatever
    // m_deferSync holds.
    Json body{{"ids", std::move(ids)},
              {"fields", std::move(collected.fields)},
              {"deferSync", tallyTickOffered() ? m_deferSync : true}};
    // A retry after a lost answer must not apply a percentage change twice; a changed edit is a
    // new request, or the service would answer it with the first one and apply nothing.
    const std::string asked = body.dump();
    // The comparison uses the body before requestId is added, as with the id inside it the texts
    // could not be compared. After fail(), an unchanged edit keeps its id, while changing the
    // minimum quantity from 5 to 6 takes a new one.
    if (m_requestId.isEmpty() || asked != m_requestBody) {
        m_requestId = requestId();
        m_requestBody = asked;
    }
    body["requestId"] = us(m_requestId);
    m_busy = true;
    m_error.reset();
    return body;
}

// Leaves m_requestId and m_requestBody in place, which is what lets a retry reuse the id.
void CatalogueBulkEditDialogState::fail(const QString& message)
{
    m_busy = false;
    m_error = message;
}

// Forgetting the id and body means that the same change asked for again on purpose, such as a
// second +10%, counts as a new request.
void CatalogueBulkEditDialogState::succeed()
{
    m_busy = false;
    m_error.reset();
    m_requestId.clear();
    m_requestBody.clear();
}
