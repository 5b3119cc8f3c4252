#include "catalogue/article_rows.h"

#include "api/sales_api.h"
#include "api/values.h"
#include "catalogue/article_edit_model.h"
#include "catalogue/catalogue_browser_state.h"
#include "kit/kit_text.h"
#include "kit/theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr auto kDash = "—";

// A field as the catalogue shows it: lists (sizes, colours) as their entries joined by commas.
QString shownOrDash(const Json& record, const char* key)
{
    const QString text = articleTextAt(record, key);
    // The blank test trims but the result does not: "  " becomes the dash, while " M, L" keeps its
    // leading space.
    return text.trimmed().isEmpty() ? QString::fromUtf8(kDash) : text;
}

QString notSet()
{
    return QStringLiteral("Not set");
}

}  // namespace

QString articleAttributes(const Json& record)
{
    return QStringList{QStringLiteral("Size: ") + shownOrDash(record, "sizes"),
                       QStringLiteral("Colours: ") + shownOrDash(record, "colors"),
                       QStringLiteral("Pieces per box: ") + shownOrDash(record, "packingQuantity"),
                       QStringLiteral("Set of: ") + shownOrDash(record, "setOf")}
        .join(QLatin1Char('\n'));
}

// The list has one entry when rates are hidden and two otherwise, so a caller must check its
// length before reading the unit.
QStringList articleRate(const Json& record, bool canRates)
{
    if (!canRates) return {QStringLiteral("Rates hidden")};
    // A rate of 0 that the service sent is a rate; a missing one is not, and must not read as free.
    const bool present = record.is_object() && record.contains("pricePaise") && record["pricePaise"].is_number();
    const QString amount = present ? money(record["pricePaise"]) : notSet();
    return {amount, QStringLiteral("/ ") + articleTextAt(record, "unit")};
}

QStringList articleTerms(const Json& record, bool canRates)
{
    QStringList lines{QStringLiteral("Minimum: ") + articleTextAt(record, "minQty")};
    if (!canRates) return lines;
    // A missing tax is not a tax of 0 %.
    const bool configured = !(record.is_object() && record.value("taxConfigured", Json(true)) == Json(false));
    const bool present = record.is_object() && record.contains("taxBps") && record["taxBps"].is_number();
    lines << QStringLiteral("Tax: ") + (configured && present ? taxPercent(record["taxBps"].get<double>()) : notSet());
    return lines;
}

// The shortest form drops needless zeros, so a whole number comes out without a point and gets
// ".0" added: 0 gives "0.0%", 1825 gives "18.25%".
QString taxPercent(double basisPoints)
{
    QString text = QString::number(basisPoints / 100.0, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
    return text + QLatin1Char('%');
}

// A record without an audience, a key the page does not list and a null label all end in the same
// fallback.
QString audienceLabel(const Json& record, const Json& audiences)
{
    const std::string key = us(articleTextAt(record, "audience"));
    if (!key.empty() && audiences.is_object()) {
        const auto it = audiences.find(key);
        if (it != audiences.end() && !it->is_null()) return qs(jsonText(*it));
    }
    return QStringLiteral("Unclassified");
}

bool canSeeRates(const CatalogueBrowserState& state)
{
    return state.api().can(QStringLiteral("catalogue.rates"));
}

bool canSeeStock(const CatalogueBrowserState& state)
{
    return state.api().can(QStringLiteral("catalogue.stock"));
}

// Either right is enough; visibleNote relies on this check before it reads the note.
bool canSeeNotes(const CatalogueBrowserState& state)
{
    return state.can(QStringLiteral("catalogue.notes.view")) || state.can(QStringLiteral("catalogue.notes"));
}

bool canSeeBookingPolicy(const CatalogueBrowserState& state)
{
    return state.api().can(QStringLiteral("orders.stock_show_policy")) || state.can(QStringLiteral("catalogue.availability_policy"));
}

// Empty can mean no note or no right to see it, and the caller cannot tell which. The note is a
// nested value whose "text" entry is read.
QString visibleNote(const CatalogueBrowserState& state, const Json& record)
{
    if (!record.is_object() || !record.contains("note") || !canSeeNotes(state)) return {};
    return articleTextAt(record["note"], "text");
}

QWidget* articleInfo(const CatalogueBrowserState& state, const Json& record, QWidget* parent)
{
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Space::hair);
    // Hands the label back so that the caller can name it. The column owns the label.
    const auto line = [&](const QString& text, int weight) {
        auto* label = bodyText(text, column);
        // Record text never reads as markup.
        label->setTextFormat(Qt::PlainText);
        if (weight != Weight::regular) {
            QFont font = label->font();
            font.setWeight(QFont::Weight(weight));
            label->setFont(font);
        }
        layout->addWidget(label);
        return label;
    };
    const QString name = articleTextAt(record, "name");
    const QString sku = articleTextAt(record, "sku");
    line(name, Weight::semibold)->setObjectName(QStringLiteral("articleName"));
    // An article without a code has no code line to show.
    if (!sku.trimmed().isEmpty() && sku != name) line(QStringLiteral("Code: ") + sku, Weight::regular)->setObjectName(QStringLiteral("articleCode"));
    line(shownOrDash(record, "category"), Weight::regular)->setObjectName(QStringLiteral("articleGroup"));
    auto* audience = caption(audienceLabel(record, state.audiences()), column);
    // This label does not go through the line helper, so it needs its own plain-text setting.
    audience->setTextFormat(Qt::PlainText);
    audience->setObjectName(QStringLiteral("articleAudience"));
    layout->addWidget(audience);
    const QString note = visibleNote(state, record);
    if (!note.isEmpty()) line(QStringLiteral("Note: ") + note, Weight::semibold)->setObjectName(QStringLiteral("articleNote"));
    return column;
}
