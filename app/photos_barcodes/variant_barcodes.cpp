/*
 * Builds an article's barcode rows from its base code, sizes, colours and split mode, and words
 * them for display. generateVariantBarcodes walks the size and colour pairs and hands each
 * candidate to a RowBuilder, which swaps in codes from existing manual or tally rows and drops
 * repeated codes. finish() then appends the kept rows that were not used. The two label functions
 * work on their own, one from loose values and one from a stored row.
 */
#include "photos_barcodes/variant_barcodes.h"

#include "api/order_quantity.h"
#include "photos_barcodes/variant_text.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <cmath>


namespace {

// A key's text; a missing or null value reads as the fallback.
QString textAt(const Json& row, const char* key, const QString& fallback = {})
{
    if (!row.is_object()) return fallback;
    const auto it = row.find(key);
    if (it == row.end() || it->is_null()) return fallback;
    return qs(jsonText(*it));
}

// Makes the match ignore case and outer spaces: " M ", "Navy" and "box" give "m::navy::box".
QString variantKey(const QString& size, const QString& colour, const QString& packMode)
{
    return size.trimmed().toLower() + QStringLiteral("::") + colour.trimmed().toLower() + QStringLiteral("::")
           + packMode.trimmed().toLower();
}

// Rejects NaN and infinity as well as 0 and below. Callers then put their own fallback in place.
bool positive(double value)
{
    return std::isfinite(value) && value > 0;
}

// Upper case with every run of other characters as one "-", none at the ends: "Navy Blue" gives
// NAVY-BLUE, "2*3" stays.
QString codeToken(const QString& label)
{
    // Only A to Z, digits and "*" survive, so "Café" gives CAF. A label with none of these gives
    // an empty token, and the caller leaves that part out of the code.
    static const QRegularExpression others(QStringLiteral("[^A-Z0-9*]+"));
    QString token = label.toUpper().replace(others, QStringLiteral("-"));
    while (token.startsWith(QLatin1Char('-'))) token.remove(0, 1);
    while (token.endsWith(QLatin1Char('-'))) token.chop(1);
    return token;
}

QStringList trimmedNonEmpty(const QStringList& labels)
{
    QStringList kept;
    for (const QString& label : labels)
        if (const QString trimmed = label.trimmed(); !trimmed.isEmpty()) kept << trimmed;
    // One empty label stands for "no sizes" or "no colours". Without it the nested loops would not
    // run, and an article with colours alone would get no rows.
    if (kept.isEmpty()) kept << QString();
    return kept;
}

// Construct it with the existing rows, call add() in the order the rows should appear, then call
// finish() once, since that moves the result out.
class RowBuilder
{
public:
    explicit RowBuilder(const Json& existing)
    {
        if (!existing.is_array()) return;
        for (const Json& row : existing) {
            if (!row.is_object()) continue;
            if (textAt(row, "code").trimmed().isEmpty()) continue;
            const QString source = textAt(row, "source", QStringLiteral("auto")).trimmed().toLower();
            // Automatic rows are dropped here because they are generated afresh. A row without a
            // source counts as automatic.
            if (source != QLatin1String("manual") && source != QLatin1String("tally")) continue;
            const QString key = variantKey(textAt(row, "size"), textAt(row, "color"),
                                           textAt(row, "packMode", QStringLiteral("box")));
            // The first row for a variant supplies its code. Later ones for the same variant still
            // go into m_kept and can be appended by finish().
            if (!m_overrides.contains(key)) m_overrides.insert(key, row);
            m_kept.push_back(row);
        }
    }

    // An existing row lends only its code and source. Quantity and label are worked out anew, so
    // they follow the current settings.
    void add(const QString& generatedCode, const QString& size, const QString& colour, const QString& packMode,
             double packQty)
    {
        const auto override = m_overrides.constFind(variantKey(size, colour, packMode));
        const bool overridden = override != m_overrides.constEnd();
        const QString code = (overridden ? textAt(*override, "code") : generatedCode).trimmed();
        // A code that is empty or already taken drops the whole row.
        if (!take(code)) return;
        const double quantity = positive(packQty) ? packQty : 1;
        Json row = Json::object();
        row["code"] = us(code);
        row["size"] = us(size.trimmed());
        row["color"] = us(colour.trimmed());
        row["packMode"] = us(packMode);
        row["packQty"] = roundQty3(quantity);
        row["label"] = us(variantBarcodeLabel(size, colour, packMode, quantity));
        row["source"] = overridden ? us(textAt(*override, "source", QStringLiteral("manual"))) : "auto";
        m_rows.push_back(std::move(row));
    }

    // The kept rows whose code no generated row took, unchanged.
    Json finish()
    {
        // A row whose code was used by add() is already in m_seen, so it is not listed twice.
        for (const Json& row : m_kept)
            if (take(textAt(row, "code").trimmed())) m_rows.push_back(row);
        return std::move(m_rows);
    }

private:
    // Tests and records in one step, so a code must be offered only when its row is really about
    // to be added.
    bool take(const QString& code)
    {
        if (code.isEmpty()) return false;
        const QString folded = code.toLower();
        if (m_seen.contains(folded)) return false;
        m_seen.insert(folded);
        return true;
    }

    QHash<QString, Json> m_overrides;
    std::vector<Json> m_kept;
    QSet<QString> m_seen;
    Json m_rows = Json::array();
};

}  // namespace

const std::vector<BarcodeSplitMode>& barcodeSplitModes()
{
    static const std::vector<BarcodeSplitMode> modes{
        {QStringLiteral("single"), QStringLiteral("Single")},
        {QStringLiteral("box"), QStringLiteral("Box-wise")},
        {QStringLiteral("piece"), QStringLiteral("Piece-wise")},
        {QStringLiteral("both"), QStringLiteral("Box + Piece")},
        {QStringLiteral("set"), QStringLiteral("Set-wise")},
    };
    return modes;
}

Json generateVariantBarcodes(const QString& baseText, const QStringList& colours, const QStringList& sizes,
                             const QString& splitMode, double piecesPerBox, double setSize,
                             const VariantBarcodeOptions& options)
{
    const QString base = baseText.trimmed().toUpper();
    // Without a base code the result is empty, and existing manual and tally rows are not returned
    // either.
    if (base.isEmpty()) return Json::array();
    const double perBox = positive(piecesPerBox) ? piecesPerBox : 1;
    const QString box = QStringLiteral("box");
    const QString piece = QStringLiteral("piece");
    const QString set = QStringLiteral("set");
    const bool boxRows = splitMode == box || splitMode == QLatin1String("both");
    const bool pieceRows = splitMode == piece || splitMode == QLatin1String("both");
    const bool setRows = splitMode == set;

    RowBuilder rows(options.existing);
    // One row for the whole article, with the bare base as its code and box packing. Sizes and
    // colours are ignored.
    if (splitMode == QLatin1String("single")) {
        rows.add(base, {}, {}, box, perBox);
    } else if (boxRows || pieceRows || setRows) {
        const QStringList sizeList = trimmedNonEmpty(sizes);
        const QStringList colourList = trimmedNonEmpty(colours);
        // Without a usable set size, a set is one box of each size: 3 sizes at 12 pieces give 36.
        // With no sizes the single empty label counts as one, giving 12.
        const double setQty = positive(setSize) ? setSize : roundQty3(double(sizeList.size()) * perBox);
        // Mode "both" keeps the ending whatever the option says, so its box code differs visibly
        // from the "-P" code.
        const QString boxEnding = splitMode == box && !options.boxSuffix ? QString() : QStringLiteral("-B");
        for (const QString& size : sizeList) {
            for (const QString& colour : colourList) {
                // Base AB12 with size M and colour Navy Blue gives AB12-M-NAVY-BLUE. In mode
                // "both" that becomes one code ending in -B and one in -P.
                QString stem = base;
                if (const QString token = codeToken(size); !token.isEmpty()) stem += QLatin1Char('-') + token;
                if (const QString token = codeToken(colour); !token.isEmpty()) stem += QLatin1Char('-') + token;
                if (boxRows) rows.add(stem + boxEnding, size, colour, box, perBox);
                if (pieceRows) rows.add(stem + QStringLiteral("-P"), size, colour, piece, 1);
                if (setRows) rows.add(stem + QStringLiteral("-S"), size, colour, set, setQty);
            }
        }
    }
    // An unknown split mode adds nothing above, so only the kept rows come back.
    return rows.finish();
}

// Without a size and colour only the packing is written. A packing other than piece, set or unit
// is worded as a box.
QString variantBarcodeLabel(const QString& size, const QString& colour, const QString& packMode, double packQty)
{
    QStringList variant;
    if (const QString trimmed = size.trimmed(); !trimmed.isEmpty()) variant << trimmed;
    if (const QString trimmed = colour.trimmed(); !trimmed.isEmpty()) variant << trimmed;
    const QString quantity = formatQty(packQty);
    QString kind;
    if (packMode == QLatin1String("piece")) kind = QStringLiteral("Piece");
    else if (packMode == QLatin1String("set")) kind = QStringLiteral("Set (") + quantity + QLatin1Char(')');
    else if (packMode == QLatin1String("unit")) kind = QStringLiteral("Unit");
    else kind = QStringLiteral("Box (") + quantity + QLatin1Char(')');
    return variant.isEmpty() ? kind : variant.join(QStringLiteral(" / ")) + QStringLiteral(" · ") + kind;
}

QString variantBarcodePackLabel(const Json& row)
{
    const QString mode = textAt(row, "packMode", QStringLiteral("box")).toLower();
    // A quantity that does not read as a number counts as one piece rather than failing a sticker.
    double quantity = 1;
    if (row.is_object()) {
        if (const auto it = row.find("packQty"); it != row.end() && it->is_number()) quantity = it->get<double>();
        else if (it != row.end() && it->is_string())
            quantity = barcodes::readTypedNumber(qs(it->get<std::string>()).trimmed()).value_or(1);
    }
    const QString written = formatQty(quantity);
    if (mode == QLatin1String("piece")) return QStringLiteral("1 Pc");
    if (mode == QLatin1String("set")) return QStringLiteral("1 Set = ") + written + QStringLiteral(" pcs");
    if (mode == QLatin1String("unit")) return QStringLiteral("Per Unit (") + written + QLatin1Char(')');
    // Reached for boxes only, so a box with a missing quantity also reads "1 Box".
    if (quantity == 1) return QStringLiteral("1 Box");
    return QStringLiteral("1 Box = ") + written + QStringLiteral(" pcs");
}
