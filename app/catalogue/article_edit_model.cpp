/*
 * Turns an article's JSON into editor texts and turns typed texts back into the smallest request
 * that carries the user's changes. The table in articleEditFields ties editors, typed texts and
 * request keys together by position. articleFieldText gives a field's starting text, and
 * changedArticleFields compares what was typed with that same text, so display and comparison must
 * keep using one function. EditRequestKeeper gives repeated requests a stable id, and the
 * remaining functions build request bodies, paths and messages. Apart from the keeper, nothing
 * here holds state that changes.
 */
#include "catalogue/article_edit_model.h"

#include "api/api_exception.h"
#include "api/record_reader.h"
#include "api/values.h"

#include <QRegularExpression>

namespace {

constexpr auto kRateKey = "pricePaise";
constexpr auto kMinQtyKey = "minQty";
constexpr auto kPackingKey = "packingQuantity";
constexpr auto kWholeNumberRefusal = "Enter the minimum order quantity as a whole number.";

// The pattern admits an optional sign and digits, so empty text and "12.5" are refused. Digits too
// large for 64 bits, such as "99999999999999999999", pass the pattern but leave ok false and get
// the same refusal.
qint64 readWholeNumber(const QString& text)
{
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    bool ok = false;
    const qint64 number = whole.match(text).hasMatch() ? text.toLongLong(&ok) : 0;
    if (!ok) throw ApiException(QString::fromLatin1(kWholeNumberRefusal));
    return number;
}

// Sizes and colours are stored as lists and edited as "S, M, L": unchanged when the typed text
// names the same entries in the same order.
bool sameEntries(const Json& stored, const QString& text)
{
    // Both sides are trimmed and stripped of empty entries before comparing, so "S,M, ,L" equals a
    // stored list of S, M and L. Another order or another letter case counts as a change.
    QStringList typed;
    for (const QString& part : text.split(QLatin1Char(',')))
        if (!part.trimmed().isEmpty()) typed << part.trimmed();
    QStringList kept;
    for (const Json& entry : stored)
        if (const QString shown = qs(jsonText(entry)).trimmed(); !shown.isEmpty()) kept << shown;
    return typed == kept;
}

// The service merges custom fields key by key: a key left out keeps its stored value.
Json customFieldsSent(const Json& original, const Json& edited)
{
    // Because of that merge, a removed field has to be named. Stored {a: 1, b: 2} edited to {a: 1}
    // is sent as {a: 1, b: null}. A field already stored as null is not added.
    Json sent = edited.is_object() ? edited : Json::object();
    const Json stored = valueAt(original, "customFields");
    if (stored.is_object())
        for (const auto& [key, value] : stored.items())
            if (!value.is_null() && !sent.contains(key)) sent[key] = nullptr;
    return sent;
}

// Rate and minimum quantity become numbers, and other fields go as strings, including sizes and
// colours that are stored as lists. A rate that does not read is rethrown as ApiException, the
// same type the minimum quantity uses.
Json newValue(const char* key, const QString& text)
{
    if (qstrcmp(key, kRateKey) == 0) {
        try {
            return Json(parseHundredths(text));
        } catch (const FormatError& error) {
            throw ApiException(failureText(error));
        }
    }
    if (qstrcmp(key, kMinQtyKey) == 0) return Json(readWholeNumber(text));
    return Json(us(text));
}

}  // namespace

const std::vector<ArticleEditField>& articleEditFields()
{
    // The position of an entry is its index in ArticleEditInput::texts, so a field added or moved
    // here moves its editor and its text along with it.
    static const std::vector<ArticleEditField> fields{
        {"name", "Article name"},
        {"sku", "Article code"},
        {"category", "Stock group"},
        {"sizes", "Size"},
        {"colors", "Colour"},
        {kPackingKey, "Default quantity · pieces per box"},
        {"setOf", "Set of"},
        {"description", "Description", 3},
        {kRateKey, "Rate excluding GST"},
        {kMinQtyKey, "Minimum order quantity"},
    };
    return fields;
}

QString articleItemPath(const Json& article, const char* action)
{
    const QString id = qs(jsonText(valueAt(article, "id")));
    return QStringLiteral("/catalogue/items/") + pathSegment(id) + QLatin1Char('/') +
           QString::fromLatin1(action);
}

QString articleValueText(const Json& value)
{
    if (!value.is_array()) return qs(jsonText(value));
    QStringList entries;
    for (const Json& entry : value) entries << qs(jsonText(entry));
    return entries.join(QStringLiteral(", "));
}

QString articleTextAt(const Json& article, const char* key)
{
    return articleValueText(valueAt(article, key));
}

QString articleFieldText(const Json& article, const char* key)
{
    const Json stored = valueAt(article, key);
    if (qstrcmp(key, kRateKey) == 0) {
        // An article without a rate shows an empty field, so saving other changes sends no rate.
        if (!stored.is_number()) return {};
        // The stored number counts hundredths: 12550 is shown as "125.50".
        return hundredthsText(stored.get<qint64>());
    }
    return articleValueText(stored);
}

const QStringList& bookingPolicies()
{
    static const QStringList policies{QStringLiteral("can_produce"), QStringLiteral("stock_only"),
                                      QStringLiteral("ask_owner")};
    return policies;
}

// An unknown value gets the label of can_produce, the same policy that initialBookingPolicy falls
// back to.
QString bookingPolicyLabel(const QString& policy)
{
    if (policy == QLatin1String("stock_only")) return QStringLiteral("Stock only (Discontinued / no fresh production)");
    if (policy == QLatin1String("ask_owner")) return QStringLiteral("Ask owner before booking");
    return QStringLiteral("Can produce (Make-to-Order)");
}

// A missing or unknown policy reads as the first one offered. The fallback is shown but not
// stored, since changedArticleFields sends a policy only when it differs from this starting value.
QString initialBookingPolicy(const Json& article)
{
    const QString stored = qs(jsonText(valueAt(article, "availabilityPolicy"))).trimmed();
    return bookingPolicies().contains(stored) ? stored : bookingPolicies().front();
}

// Each field passes a chain of tests and is sent only if none of them finds it unchanged. An empty
// object means there is nothing to save.
Json changedArticleFields(const Json& original, const QString& initialPolicy, const ArticleEditInput& input)
{
    Json fields = Json::object();
    const auto& table = articleEditFields();
    for (size_t i = 0; i < table.size(); ++i) {
        const char* key = table[i].key;
        if (!input.rates && qstrcmp(key, kRateKey) == 0) continue;
        // Callers must supply a text for each table entry: a missing one reads as empty and would
        // count as a cleared field.
        const QString text = i < input.texts.size() ? input.texts[i].trimmed() : QString();
        // Only what the user edited goes out: a stored number shown as text, or an empty
        // minimum left as it was, is not a change.
        if (text == articleFieldText(original, key).trimmed()) continue;
        const Json stored = valueAt(original, key);
        // Catches lists that were merely retyped with other spacing, which the text comparison
        // above takes for a change.
        if (stored.is_array() && sameEntries(stored, text)) continue;
        // A cleared packing quantity is left out, so the stored one stays. A cleared minimum
        // quantity goes on to newValue and is refused there.
        if (text.isEmpty() && qstrcmp(key, kPackingKey) == 0) continue;
        Json value = newValue(key, text);
        // Compares again after reading, since different text can mean the same number: "05" typed
        // over a stored minimum of 5 is no change.
        if (value.is_number() && stored.is_number() && value == stored) continue;
        fields[key] = std::move(value);
    }
    // Touched custom fields are sent even when their values ended up as they were stored.
    if (input.customValues) fields["customFields"] = customFieldsSent(original, *input.customValues);
    if (input.policy && *input.policy != initialPolicy) fields["availabilityPolicy"] = us(*input.policy);
    return fields;
}

// Only the latest request is remembered. Sending A, A, B, A gives the ids 1, 1, 2, 3: the last A
// follows a different request and so counts as new.
QString EditRequestKeeper::idFor(const Json& request)
{
    std::string text = request.dump();
    if (!m_lastRequest || *m_lastRequest != text) {
        m_lastRequest = std::move(text);
        m_id = requestId();
    }
    return m_id;
}

void EditRequestKeeper::forget()
{
    // With no remembered text, the next idFor call creates a new id even for identical content.
    m_lastRequest.reset();
    m_id.clear();
}

Json articleEditBody(const Json& working, const QString& requestId, const Json& fields, bool deferSync)
{
    Json body = Json::object();
    body["updatedAt"] = valueAt(working, "updatedAt");
    body["requestId"] = us(requestId);
    body["fields"] = fields;
    body["deferSync"] = deferSync;
    return body;
}

Json articleNoteBody(qint64 revision, const QString& text, bool pinned)
{
    Json body = Json::object();
    body["revision"] = revision;
    body["text"] = us(text);
    body["pinned"] = pinned;
    return body;
}

// Works on a copy, so the note passed in stays without an id and can be compared again on a retry.
Json articleNoteBody(const Json& note, const QString& requestId)
{
    Json body = note;
    body["requestId"] = us(requestId);
    return body;
}

// Without a note object the defaults apply: empty text, pinned, revision 0. Inside a note, a
// pinned value that is not a boolean also reads as true, and a revision that is not a whole number
// as 0.
ArticleNoteStart articleNoteStart(const Json& article)
{
    ArticleNoteStart start;
    const Json note = valueAt(article, "note");
    if (!note.is_object()) return start;
    start.text = qs(jsonText(valueAt(note, "text")));
    const Json pinned = valueAt(note, "pinned");
    start.pinned = pinned.is_boolean() ? pinned.get<bool>() : true;
    const Json revision = valueAt(note, "revision");
    start.revision = revision.is_number_integer() ? revision.get<qint64>() : 0;
    return start;
}

QString barcodeHeading(const Json& article)
{
    // The first value that is not null wins, in this order. With both barcodes null and the sku
    // "A1" the heading is "Barcodes · A1".
    for (const char* key : {"barcode", "tallyBarcode", "sku"}) {
        const Json value = valueAt(article, key);
        if (!value.is_null()) return QStringLiteral("Barcodes · ") + qs(jsonText(value));
    }
    return QStringLiteral("Barcodes · Not set");
}

QString barcodeCaption(const Json& article)
{
    const Json codes = valueAt(article, "variantBarcodes");
    QString text = QString::number(codes.is_array() ? codes.size() : 0) + QStringLiteral(" variant barcode(s) configured");
    const QString tally = qs(jsonText(valueAt(article, "tallyBarcode")));
    if (!tally.isEmpty()) text += QStringLiteral(" · Tally: ") + tally;
    return text;
}

// Replaces whole top-level values and does not merge inside them: a returned variantBarcodes list
// takes the place of the old one, a returned null overwrites, and keys not returned keep their
// value.
Json mergedArticle(const Json& working, const Json& returned)
{
    Json merged = working;
    if (returned.is_object())
        for (const auto& [key, value] : returned.items()) merged[key] = value;
    return merged;
}

// Counts the codes in the returned article alone, so a result without a variantBarcodes list
// reports 0 even if the working copy holds some.
QString barcodeSavedMessage(const Json& returned)
{
    const Json codes = valueAt(returned, "variantBarcodes");
    return QStringLiteral("Barcodes updated cleanly (") + QString::number(codes.is_array() ? codes.size() : 0) +
           QStringLiteral(" variant code(s)).");
}

QString detailSavedMessage(const Json& answer)
{
    const Json message = valueAt(valueAt(answer, "tallyWrite"), "message");
    const QString text = qs(jsonText(message));
    // An empty message also falls back to the fixed text, so a successful save does not show a
    // blank line.
    return text.isEmpty() ? QStringLiteral("Item changes saved.") : text;
}
