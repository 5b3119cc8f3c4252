/*
 * Turns what the studio's dialogs hold into JSON request bodies, and keeps the state document
 * behind the page in step with the service. The free functions work on drafts, texts and answers
 * without touching the state object. Its coroutines share one shape: signal that work has begun,
 * await the API call, check that the object still exists, then store the result or report the
 * failure. A change goes through mutate() to applyStateResponse(), which takes the new document
 * from the reply or starts a load(). Both of these advance m_loadNumber, and that is how an older
 * load learns that its answer no longer counts.
 */
#include "customisation/quarn_studio_state.h"

#include "api/api_exception.h"
#include "api/rights.h"
#include "api/sales_api.h"
#include "api/values.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

constexpr qint64 kDefaultOrder = 100;
constexpr qint64 kMaxOrder = 10000;
// One percent is 100 basis points, so 10000 is a discount of 100 %.
constexpr qint64 kMaxBasisPoints = 10000;

QString trimmedText(const QString& text) { return text.trimmed(); }

// The fallback covers a missing key and a null, but an empty text comes back as it is;
// packDescription() deals with that case itself.
QString present(const Json& answer, const char* key, const QString& fallback)
{
    const auto it = answer.find(key);
    if (it == answer.end() || it->is_null()) return fallback;
    return qs(jsonText(*it));
}

}  // namespace

QString underscoredKey(const QString& text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Trimming comes first, so blanks at the ends vanish instead of becoming underscores: "  Tax
    // No " gives "Tax_No".
    return text.trimmed().replace(blanks, QStringLiteral("_"));
}

qint64 displayOrder(const QString& text)
{
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    static const QRegularExpression hex(QStringLiteral("^[+-]?0[xX][0-9a-fA-F]+$"));
    const QString trimmed = text.trimmed();
    bool ok = false;
    qint64 value = kDefaultOrder;
    // Base 10 is explicit, so leading zeros do not change the base: "0010" is 10. A number too
    // large for 64 bits leaves ok false and ends up as the default, not as the maximum.
    if (decimal.match(trimmed).hasMatch()) value = trimmed.toLongLong(&ok, 10);
    else if (hex.match(trimmed).hasMatch()) {
        const bool negative = trimmed.startsWith(QLatin1Char('-'));
        QString digits = trimmed;
        if (digits.startsWith(QLatin1Char('+')) || negative) digits.remove(0, 1);
        // The sign is already gone, so mid(2) drops exactly the "0x". "0x1F" gives 31, and "-0x10"
        // gives -16, which the clamp below raises to 0.
        value = digits.mid(2).toLongLong(&ok, 16);
        if (negative) value = -value;
    }
    // Covers text that matched neither pattern, such as "" or "12.5", as well as an overflow,
    // where the conversion has overwritten value with 0. Only numbers that were read get clamped:
    // "20000" becomes 10000, while "abc" becomes 100.
    if (!ok) value = kDefaultOrder;
    return std::clamp<qint64>(value, 0, kMaxOrder);
}

qint64 listedSortOrder(const Json& definition)
{
    const auto it = definition.find("sortOrder");
    // A number held as text counts as no number here: "50" in quotes gives 100.
    if (it == definition.end() || !it->is_number()) return kDefaultOrder;
    const double order = it->get<double>();
    return std::isfinite(order) ? qint64(order) : kDefaultOrder;
}

std::optional<qint64> discountBasisPoints(const QString& text)
{
    // Digits may stand on either side of the point, so "15", "15." and ".5" pass. Exponents, a
    // percent sign and a decimal comma do not.
    static const QRegularExpression number(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    const QString trimmed = text.trimmed();
    if (!number.match(trimmed).hasMatch()) return std::nullopt;
    bool ok = false;
    const double percent = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(percent)) return std::nullopt;
    const double points = std::round(percent * 100.0);  // halves away from zero
    // The inner clamp works on the double, because converting one outside the range of qint64 is
    // undefined. Its limits lie one step beyond the real ones, and the outer clamp settles the
    // result: "12.5" gives 1250, "150" goes 15000, 10001, 10000, and "-3" goes -300, -1, 0.
    return std::clamp<qint64>(qint64(std::clamp(points, -1.0, double(kMaxBasisPoints) + 1)), 0, kMaxBasisPoints);
}

Json customFieldBody(const FieldDraft& draft)
{
    // Options are read for a dropdown only, so text left over from an earlier choice of type is
    // not sent; other types send an empty array. Blank pieces are skipped: "Red, ,Blue," gives
    // "Red" and "Blue".
    Json options = Json::array();
    if (draft.type == QLatin1String("dropdown"))
        for (const QString& piece : draft.options.split(QLatin1Char(',')))
            if (!piece.trimmed().isEmpty()) options.push_back(us(piece.trimmed()));
    Json body = Json::object();
    body["key"] = us(underscoredKey(draft.key));
    body["label"] = us(trimmedText(draft.label));
    body["target"] = us(draft.target);
    body["type"] = us(draft.type);
    body["options"] = options;
    // A boolean field starts as a real JSON false whatever the default text holds; the other
    // types, number and date included, send their default as text.
    if (draft.type == QLatin1String("boolean")) body["defaultValue"] = false;
    else body["defaultValue"] = us(trimmedText(draft.defaultValue));
    body["required"] = draft.required;
    body["showInPdf"] = draft.showInPdf;
    body["sortOrder"] = displayOrder(draft.sortOrder);
    return body;
}

Json macroBody(const MacroDraft& draft)
{
    Json body = Json::object();
    // Unlike field and rule keys, a macro's key is only trimmed, so blanks inside it stay.
    body["key"] = us(trimmedText(draft.key));
    body["scope"] = us(draft.scope);
    body["label"] = us(trimmedText(draft.label));
    body["template"] = us(trimmedText(draft.text));
    return body;
}

void RuleDraft::setTrigger(const QString& chosen)
{
    // Must be read before trigger is overwritten, or leaving row_style could not be noticed. Going
    // from "block" to row_style and on to "before_order_save" ends at "require_field", whereas a
    // move between two save triggers keeps the kind.
    const bool wasRowStyle = trigger == QLatin1String("row_style");
    trigger = chosen;
    if (chosen == QLatin1String("row_style")) kind = chosen;
    else if (wasRowStyle || kind == QLatin1String("row_style")) kind = QStringLiteral("require_field");
}

RuleBody ruleBody(const RuleDraft& draft)
{
    // The trigger alone decides this; for a row-style rule draft.kind is not looked at.
    const bool rowStyle = draft.trigger == QLatin1String("row_style");
    Json condition = Json::object();
    if (rowStyle && !draft.target.trimmed().isEmpty()) condition["target"] = us(draft.target.trimmed());
    // A match value counts only together with a field, so one typed without a field is dropped. A
    // field without a match value sends no "equals", and with neither the condition may be an
    // empty object.
    if (!draft.field.trimmed().isEmpty()) {
        condition["field"] = us(draft.field.trimmed());
        if (!draft.matchValue.trimmed().isEmpty()) condition["equals"] = us(draft.matchValue.trimmed());
    }
    Json action = Json::object();
    const QString message = draft.message.trimmed();
    if (rowStyle) {
        action["flagLabel"] = us(draft.badgeLabel.trimmed());
        action["badgeColor"] = us(draft.badgeColor);
    } else if (draft.kind == QLatin1String("require_field")) {
        action["requireField"] = us(draft.requireField.trimmed());
        if (!message.isEmpty()) action["blockMessage"] = us(message);
    } else if (draft.kind == QLatin1String("max_discount")) {
        const auto points = discountBasisPoints(draft.discount);
        // The one refusal in this function: the body stays empty and the text says why. Numbers
        // outside 0 to 100 are not refused but clamped by discountBasisPoints().
        if (!points) return {std::nullopt, QStringLiteral("Enter the maximum discount as a number, such as 15.")};
        action["maxDiscountBps"] = *points;
        if (!message.isEmpty()) action["blockMessage"] = us(message);
    } else {
        // Takes every kind not named above. A block always carries a message, while the two kinds
        // above leave blockMessage out when none was typed.
        action["block"] = true;
        action["blockMessage"] = message.isEmpty() ? std::string("Blocked by Nabru Quarn rule.") : us(message);
    }
    Json body = Json::object();
    body["key"] = us(underscoredKey(draft.key));
    body["name"] = us(draft.name.trimmed());
    body["trigger"] = us(draft.trigger);
    body["condition"] = condition;
    body["action"] = action;
    body["enabled"] = true;
    return {body, {}};
}

const std::vector<Choice>& fieldTargets()
{
    static const std::vector<Choice> targets{{QStringLiteral("customer"), QStringLiteral("Customers")},
                                             {QStringLiteral("article"), QStringLiteral("Catalogue Articles")},
                                             {QStringLiteral("quotation"), QStringLiteral("Quotations")},
                                             {QStringLiteral("order_form"), QStringLiteral("Order Forms")}};
    return targets;
}

const std::vector<Choice>& fieldTypes()
{
    static const std::vector<Choice> types{{QStringLiteral("text"), QStringLiteral("Text")},
                                           {QStringLiteral("number"), QStringLiteral("Number")},
                                           {QStringLiteral("currency"), QStringLiteral("Currency (INR)")},
                                           {QStringLiteral("date"), QStringLiteral("Date")},
                                           {QStringLiteral("dropdown"), QStringLiteral("Dropdown")},
                                           {QStringLiteral("boolean"), QStringLiteral("Yes / No Switch")}};
    return types;
}

const QStringList& macroScopes()
{
    static const QStringList scopes{QStringLiteral("All"),   QStringLiteral("Customer"),  QStringLiteral("Quotation"),
                                    QStringLiteral("Order"), QStringLiteral("Follow-up"), QStringLiteral("WhatsApp")};
    return scopes;
}

const std::vector<Choice>& ruleTriggers()
{
    static const std::vector<Choice> triggers{
        {QStringLiteral("before_customer_save"), QStringLiteral("Before customer save")},
        {QStringLiteral("after_customer_save"), QStringLiteral("After customer save")},
        {QStringLiteral("before_article_save"), QStringLiteral("Before article save")},
        {QStringLiteral("before_quote_save"), QStringLiteral("Before quotation save")},
        {QStringLiteral("before_order_save"), QStringLiteral("Before order save")},
        {QStringLiteral("row_style"), QStringLiteral("Row badge & highlight")}};
    return triggers;
}

// row_style is left out of this list because it is no free choice: RuleDraft::setTrigger() sets it
// along with the trigger.
const std::vector<Choice>& ruleKinds()
{
    static const std::vector<Choice> kinds{
        {QStringLiteral("require_field"), QStringLiteral("Require a field to be filled")},
        {QStringLiteral("max_discount"), QStringLiteral("Cap maximum discount %")},
        {QStringLiteral("block"), QStringLiteral("Block save when condition matches")}};
    return kinds;
}

// Texts a rule stores for the rows' badges (read back by parseQuarnHexColor), not colours this
// screen draws: the theme's palette does not hold them.
const QStringList& badgeColours()
{
    // Built on the first call, so a RuleDraft can be created at any time. The list must never be
    // empty, since RuleDraft takes its front() as the default colour.
    static const QStringList colours = [] {
        QStringList texts;
        for (const char* digits : {"234C3E", "94652B", "AD5445", "1F5F8B"}) texts << QLatin1Char('#') + QLatin1String(digits);
        return texts;
    }();
    return colours;
}

bool importsAsJson(const QString& filename) { return filename.toLower().endsWith(QLatin1String(".json")); }

PackDescription packDescription(const Json& answer, const QString& filename)
{
    // An answer that is not an object is read as an empty one, which gives an unverified
    // description made of the fallbacks.
    const Json map = answer.is_object() ? answer : Json::object();
    PackDescription description;
    // Only a JSON true counts as verified; a missing key, a null, the number 1 or the text "true"
    // all give false.
    description.verified = map.value("signatureVerified", Json()) == Json(true);
    description.format = present(map, "format", QStringLiteral("nqpk")).toUpper();
    description.version = present(map, "version", QStringLiteral("1.0.0"));
    description.scope = present(map, "targetScope", QString());
    description.name = present(map, "name", filename);
    description.description = present(map, "description", QString());
    description.packId = present(map, "packId", QStringLiteral("—"));
    description.publisher = present(map, "publisher", QStringLiteral("Corvelo Official"));
    description.fingerprint = present(map, "signatureFingerprint", QStringLiteral("—"));
    // An answer that names an empty text reads as missing, as the cards read them.
    if (description.version.isEmpty()) description.version = QStringLiteral("1.0.0");
    if (description.name.isEmpty()) description.name = filename;
    if (description.packId.isEmpty()) description.packId = QStringLiteral("—");
    if (description.publisher.isEmpty()) description.publisher = QStringLiteral("Corvelo Official");
    if (description.fingerprint.isEmpty()) description.fingerprint = QStringLiteral("—");
    return description;
}

QuarnStudioState::QuarnStudioState(const SectionContext& context, QObject* parent)
    : QObject(parent), m_context(context)
{
}

bool QuarnStudioState::canView() const { return m_context.can(Right::quarnView, Unloaded::owner); }
bool QuarnStudioState::canManage() const { return m_context.can(Right::quarnManage, Unloaded::owner); }

// These lists are returned by value, so one a caller holds does not follow the document; fetch it
// again after changed().
std::vector<Json> QuarnStudioState::extensions() const { return records(m_document, "extensions"); }
std::vector<Json> QuarnStudioState::customFields() const { return records(m_document, "customFields"); }
std::vector<Json> QuarnStudioState::macros() const { return records(m_document, "macros"); }
std::vector<Json> QuarnStudioState::rules() const { return records(m_document, "rules"); }
std::vector<Json> QuarnStudioState::packs() const { return records(m_document, "packs"); }

void QuarnStudioState::setBusy(bool busy)
{
    m_busy = busy;
    emit changed();
}

// Does not touch the busy flag, so mutate() and peekPack() lower it first, and the changed() sent
// here already shows the page as idle.
void QuarnStudioState::fail(const QString& message)
{
    m_error = message;
    emit changed();
    emit notice(message);
}

QCoro::Task<void> QuarnStudioState::load()
{
    if (!canView()) {
        // m_loading starts out true, so it has to be lowered here too, or a page without the right
        // would appear to load forever.
        m_loading = false;
        m_error = QStringLiteral("You do not have permission to view Nabru Quarn.");
        emit changed();
        co_return;
    }
    // Each load keeps its own number and compares it after the await. If load 4 is still running
    // when load 5 starts, answer 4 is dropped and m_loading is left for load 5 to lower.
    const quint64 number = ++m_loadNumber;
    m_loading = true;
    m_error.clear();
    emit changed();
    // The object may be destroyed while the call is awaited. The pointer lives in the coroutine's
    // frame and then turns null, so it must be tested before any member is touched.
    QPointer self(this);
    SalesApi& api = m_context.api();
    std::optional<Json> answer;
    QString failure;
    try {
        answer = co_await api.call(QStringLiteral("/quarn/state"));
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    // Gone, or overtaken by a later load or change: this answer is stale.
    if (!self || !m_context.alive() || number != m_loadNumber) co_return;
    m_loading = false;
    // After a failure the previous document stays in place beside the error; an answer that is not
    // an object replaces it with an empty one.
    if (answer) m_document = answer->is_object() ? *answer : Json::object();
    else m_error = failure;
    m_context.api().clearQuarnRuntime();
    emit changed();
}

// The parameters are taken by value because the coroutine outlives the caller's full expression;
// references could dangle after the await.
QCoro::Task<bool> QuarnStudioState::mutate(QString path, QString method, std::optional<Json> body, QString okMessage)
{
    if (!canManage()) {
        emit notice(QStringLiteral("Staff access does not include managing Nabru Quarn."));
        co_return false;
    }
    m_busy = true;
    m_error.clear();
    emit changed();
    QPointer self(this);
    SalesApi& api = m_context.api();
    std::optional<Json> reply;
    QString failure;
    try {
        reply = co_await api.call(path, method, std::move(body));
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    // False here does not say that the change was refused, only that the page is gone and nothing
    // can be shown.
    if (!self || !m_context.alive()) co_return false;
    m_busy = false;
    if (!reply) {
        fail(failure);
        co_return false;
    }
    // The new state is applied before the notice goes out, so a listener to the notice does not
    // find the old document, unless the reply held no state and a reload is still running.
    applyStateResponse(*reply);
    if (!okMessage.isEmpty()) emit notice(okMessage);
    emit changed();
    co_return true;
}

void QuarnStudioState::applyStateResponse(const Json& reply)
{
    m_context.api().clearQuarnRuntime();
    // A load still running started before this change: its answer would show the old state.
    ++m_loadNumber;
    // A reply that carries the whole state saves a second request. m_loading is lowered here
    // because a load overtaken by the new number returns without doing so.
    if (reply.is_object() && reply.contains("state") && reply["state"].is_object()) {
        m_document = reply["state"];
        m_loading = false;
        m_error.clear();
        emit changed();
        return;
    }
    // Not awaited: a QCoro task starts running at once, so mutate() can return true while the
    // reload is under way. The reload takes a number of its own: with load 4 running, the change
    // makes it 5 and the reload 6.
    load();
}

QCoro::Task<std::optional<PackDescription>> QuarnStudioState::peekPack(QString dataBase64, QString filename)
{
    setBusy(true);
    QPointer self(this);
    SalesApi& api = m_context.api();
    std::optional<Json> answer;
    QString failure;
    try {
        Json body = Json::object();
        body["dataBase64"] = us(dataBase64);
        answer = co_await api.call(QStringLiteral("/quarn/packs/peek"), QStringLiteral("POST"), std::move(body));
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!self || !m_context.alive()) co_return std::nullopt;
    // Set directly instead of through setBusy(), since both ways on from here send changed()
    // themselves.
    m_busy = false;
    if (!answer) {
        fail(failure);
        co_return std::nullopt;
    }
    emit changed();
    // The file name is not sent to the service; it only stands in when the answer gives no name.
    co_return packDescription(*answer, filename);
}

QCoro::Task<std::optional<QString>> QuarnStudioState::exportText()
{
    setBusy(true);
    QPointer self(this);
    SalesApi& api = m_context.api();
    std::optional<Json> answer;
    QString failure;
    try {
        answer = co_await api.call(QStringLiteral("/quarn/export"));
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!self || !m_context.alive()) co_return std::nullopt;
    setBusy(false);
    if (!answer) {
        // fail() is not used here, so m_error keeps whatever it held before the export.
        emit notice(failure);
        co_return std::nullopt;
    }
    co_return qs(answer->dump(2));
}
