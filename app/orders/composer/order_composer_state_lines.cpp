/*
 * Changes the lines already on the order form, one at a time and addressed by lineId. A typical
 * edit finds the line, changes a copy and hands it to commitLineEdit, which stores it, asks for a
 * draft save and emits changed(). Editor texts live apart from the line values, so text that
 * cannot be used yet stays in its field while the line keeps its last good value.
 */
#include "orders/composer/order_composer_state.h"

#include "api/api_exception.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "api/order_quantity.h"
#include "orders/record_values.h"
#include "api/size_colour.h"

#include <cmath>

namespace {

// A typed count above 0, or none.
std::optional<double> positiveNumber(const QString& typed)
{
    const std::optional<double> value = readPlainNumber(typed.trimmed());
    if (!value || !std::isfinite(*value) || *value <= 0) return std::nullopt;
    return value;
}

} // namespace

// Returns -1 for an unknown id. An index holds only until lines are added or removed, so it must
// be looked up again after a co_await.
int OrderComposerState::lineIndex(const QString& lineId) const
{
    for (std::size_t i = 0; i < m_form.lines.size(); ++i)
        if (m_form.lines[i].lineId == lineId) return int(i);
    return -1;
}

// One line at most is open: expanding another closes the first, and toggling the open one closes
// it.
void OrderComposerState::toggleLineExpanded(const QString& lineId)
{
    if (m_form.expandedLineId == lineId) m_form.expandedLineId.reset();
    else m_form.expandedLineId = lineId;
    emit changed();
}

// Does not check the index; callers get it from lineIndex and refuse negative values first.
bool OrderComposerState::commitLineEdit(std::size_t index, OrderLineDraft edited)
{
    m_form.lines[index] = std::move(edited);
    scheduleDraftSave();
    emit changed();
    return true;
}

// Gives a line a new rate and decides whether it counts as the user's own. It changes only the
// line passed in, so storing and drawing are left to the caller.
void OrderComposerState::adoptRate(OrderLineDraft& line, qint64 ratePaise) const
{
    if (line.rateHidden) {
        // The placeholder is no catalogue rate: take the real one when the article is known, else
        // none, so the typed rate counts as the user's own.
        line.catalogRatePaise = 0;
        const auto cached = m_form.articleCache.find(line.productId);
        if (cached != m_form.articleCache.end()) {
            try {
                line.catalogRatePaise = wholeAt(cached->second, "pricePaise").value_or(0);
            } catch (const FormatError&) {
                // An unreadable price stays unknown.
            }
        }
    }
    line.rateHidden = false;
    line.ratePaise = ratePaise;
    // With a catalogue rate of 12000 paise, 11500 is marked custom and 12000 catalogue. For a
    // hidden rate of an unknown article the catalogue side is 0, so any positive rate is custom.
    line.rateOverridden = ratePaise != line.catalogRatePaise;
    line.rateSource = line.rateOverridden ? QStringLiteral("custom") : QStringLiteral("catalogue");
}

// Only the sign of step matters, and anything not above 0 steps down by one. Packs count in boxes,
// other lines in single units.
bool OrderComposerState::stepLine(const QString& lineId, int step)
{
    const int at = lineIndex(lineId);
    if (at < 0 || !editable()) return false;
    OrderLineDraft next = m_form.lines[at];
    if (next.entryMode == QLatin1String("pack")) {
        if (step > 0) ++next.boxes;
        else if (next.boxes > 1) --next.boxes;
        // The quantity follows the boxes: going from 3 to 2 boxes of 12 gives 24. At 1 box a step
        // down changes nothing in the count.
        next.quantity = roundQty3(double(next.boxes) * next.piecesPerBox);
    } else if (step > 0) {
        next.quantity = roundQty3(next.quantity + 1);
    } else if (next.quantity > 1) {
        // Allowed only above 1, so the result stays positive: 1.5 becomes 0.5, while 1 is refused.
        next.quantity = roundQty3(next.quantity - 1);
    } else {
        return false;
    }
    if (!commitLineEdit(at, std::move(next))) return false;
    // Reads the stored line, because next has been moved from.
    syncLineCtrls(m_form.lines[at]);
    return true;
}

void OrderComposerState::removeLine(const QString& lineId)
{
    const int at = lineIndex(lineId);
    if (at < 0 || !editable()) return;
    // The expansion mark and the editor are removed with the line, so neither refers to an id that
    // is gone.
    if (m_form.expandedLineId == lineId) m_form.expandedLineId.reset();
    m_form.lines.erase(m_form.lines.begin() + at);
    m_form.lineCtrls.erase(lineId);
    scheduleDraftSave();
    emit changed();
}

void OrderComposerState::clearItems()
{
    if (m_disposed || !editable()) return;
    m_form.expandedLineId.reset();
    m_form.lineCtrls.clear();
    m_form.lines.clear();
    scheduleDraftSave();
    emit changed();
}

// Applies the text of one field. Returns false when the text is refused; in the number fields it
// is then still kept in the editor, so the user can go on typing.
bool OrderComposerState::editLine(const QString& lineId, LineField field, const QString& text)
{
    const int at = lineIndex(lineId);
    if (at < 0 || !editable()) return false;
    LineEditorCtrls& ctrls = ctrlsFor(m_form.lines[at]);
    OrderLineDraft next = m_form.lines[at];
    const QString trimmed = text.trimmed();
    const bool rates = showRates() && canOverrideRate();
    switch (field) {
    case LineField::Size:
        ctrls.sizeCtrl = text;
        next.size = trimmed;
        return commitLineEdit(at, std::move(next));
    case LineField::Color:
        ctrls.colorCtrl = text;
        next.color = trimmed;
        return commitLineEdit(at, std::move(next));
    case LineField::Note:
        ctrls.noteCtrl = text;
        next.lineNote = text;
        return commitLineEdit(at, std::move(next));
    case LineField::EntryMode:
        // Anything other than "pack" means unit entry. Switching to pack recomputes the quantity
        // from boxes, while switching to unit keeps the quantity as it is.
        next.entryMode = text == QLatin1String("pack") ? QStringLiteral("pack") : QStringLiteral("unit");
        if (next.entryMode == QLatin1String("pack")) next.quantity = roundQty3(double(next.boxes) * next.piecesPerBox);
        if (!commitLineEdit(at, std::move(next))) return false;
        ctrlsFor(m_form.lines[at]).syncFrom(m_form.lines[at]);
        return true;
    case LineField::Boxes: {
        ctrls.boxesCtrl = text;
        bool whole = false;
        const qint64 boxes = trimmed.toLongLong(&whole);
        // Whole boxes only: empty text, "2.5" or 0 leave the line's last count in force.
        if (!whole || boxes <= 0) return false;
        next.boxes = boxes;
        next.quantity = roundQty3(double(boxes) * next.piecesPerBox);
        if (!commitLineEdit(at, std::move(next))) return false;
        // Only the quantity text is rewritten. A full sync would also replace the text the user is
        // typing in the boxes field.
        ctrlsFor(m_form.lines[at]).quantityCtrl = formatQty(m_form.lines[at].quantity);
        return true;
    }
    case LineField::PiecesPerBox: {
        ctrls.piecesPerBoxCtrl = text;
        const auto perBox = positiveNumber(text);
        if (!perBox) return false;
        next.piecesPerBox = *perBox;
        // Pieces per box may be a fraction: 4 boxes of 2.5 give 10.
        next.quantity = roundQty3(double(next.boxes) * *perBox);
        if (!commitLineEdit(at, std::move(next))) return false;
        ctrlsFor(m_form.lines[at]).quantityCtrl = formatQty(m_form.lines[at].quantity);
        return true;
    }
    case LineField::Quantity: {
        ctrls.quantityCtrl = text;
        const auto quantity = positiveNumber(text);
        if (!quantity) return false;
        next.quantity = *quantity;
        return commitLineEdit(at, std::move(next));
    }
    case LineField::Unit:
        next.unit = trimmed.isEmpty() ? QStringLiteral("piece") : trimmed;
        return commitLineEdit(at, std::move(next));
    case LineField::Rate: {
        // Without both rights no rate is taken, so none can be sent.
        if (!rates) return false;
        ctrls.rateCtrl = text;
        qint64 paise = 0;
        try {
            paise = parseHundredths(trimmed);
        } catch (const std::exception&) {
            return false;
        }
        // A rate of 0 is refused like unreadable text, so the line keeps its former rate.
        if (paise <= 0) return false;
        adoptRate(next, paise);
        return commitLineEdit(at, std::move(next));
    }
    case LineField::RateBasis:
        if (!rates || trimmed.isEmpty()) return false;
        next.rateBasis = trimmed;
        return commitLineEdit(at, std::move(next));
    }
    return false;
}

bool OrderComposerState::canManageBarcodes() const
{
    return rights().ownerOr(Right::catalogueEdit, Unloaded::refused);
}

// Opens the barcode editor for a line's article and takes the saved values into the cache, and
// into the line if it has no barcode yet.
QCoro::Task<void> OrderComposerState::editLineBarcodes(QString lineId)
{
    const QPointer<OrderComposerState> self(this);
    const int at = lineIndex(lineId);
    if (at < 0) co_return;
    // Kept by value, since the line may move or vanish during the waits below.
    const QString articleId = m_form.lines[at].productId;
    const std::optional<Json> cached = co_await cachedArticle(articleId);
    if (!self || gone() || !cached) co_return;
    const OrderAddingDialogs::BarcodeEditor editor = m_dialogs.barcodeEditor;
    if (!editor) co_return;
    const Json record = *cached;
    const std::optional<Json> saved = co_await editor(m_screen, m_setup.api, record);
    if (!self || gone() || !saved || !saved->is_object()) co_return;
    // Starts from the cache entry as it is now, which may be newer than the record given to the
    // editor. Saved keys replace their old values and the others stay.
    Json merged = m_form.articleCache.count(articleId) ? m_form.articleCache[articleId] : record;
    for (const auto& [key, value] : saved->items()) merged[key] = value;
    m_form.articleCache[articleId] = merged;
    const QString code = textAt(*saved, "barcode").trimmed();
    // The line is looked up again after the dialog. A barcode it already carries is not replaced.
    if (const int now = lineIndex(lineId); now >= 0 && !code.isEmpty() && m_form.lines[now].barcode.isEmpty())
        m_form.lines[now].barcode = code;
    emit changed();
}
