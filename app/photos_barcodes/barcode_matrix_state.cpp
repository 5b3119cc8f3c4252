/*
 * Keeps the working copy behind the barcode dialog: the base code, the split mode, the known and
 * ticked sizes and colours, and the rows. The article stays as it was opened and is only read.
 * Edits end in `touch`, which marks the state as edited and sends the signals the dialog redraws
 * from. New rows come from the generator through `regenerateRows` or are appended one by one.
 * Fetching a base, exporting and saving are coroutines, each with its own busy flag, and they
 * share one error text that the dialog shows.
 */
#include "photos_barcodes/barcode_matrix_state.h"

#include "api/api_exception.h"
#include "api/order_quantity.h"
#include "api/record_reader.h"
#include "api/rights.h"
#include "api/sales_api.h"
#include "api/size_colour.h"
#include "api/values.h"
#include "photos_barcodes/auto_barcode.h"
#include "photos_barcodes/barcode_stickers.h"
#include "photos_barcodes/variant_barcodes.h"
#include "photos_barcodes/variant_text.h"

#include <algorithm>

namespace {

// The pack modes a row may carry. Other text is not taken over: `fromRow` leaves the default in
// place, and `setRowPackMode` falls back to "box".
const QStringList kPackModes{QStringLiteral("box"), QStringLiteral("piece"), QStringLiteral("set"),
                             QStringLiteral("unit")};
const QStringList kSources{QStringLiteral("auto"), QStringLiteral("manual"), QStringLiteral("tally")};

bool knownMode(const QString& key)
{
    const auto& modes = barcodeSplitModes();
    return std::any_of(modes.begin(), modes.end(), [&](const BarcodeSplitMode& mode) { return mode.key == key; });
}

bool containsIgnoringCase(const QStringList& list, const QString& text)
{
    return list.contains(text, Qt::CaseInsensitive);
}

std::vector<Json> storedRows(const Json& article)
{
    try {
        return records(article, "variantBarcodes");
    } catch (const std::exception&) {
        // A list of another shape is a spoiled record: the dialog starts without rows.
        return {};
    }
}

void sortSizes(QStringList& sizes)
{
    // A stable sort, so labels that compare as equal keep the order in which they were added.
    std::stable_sort(sizes.begin(), sizes.end(),
                     [](const QString& a, const QString& b) { return compareSizeLabels(a, b) < 0; });
}

// Ticks are stored in the order of the clicks, the rows should follow the order of the chips. With
// S, M, L known, unticking S and ticking it again gives M, L, S; this returns S, M, L.
QStringList inOrderOf(const QStringList& known, const QStringList& ticked)
{
    QStringList out;
    for (const QString& entry : known)
        if (ticked.contains(entry)) out << entry;
    return out;
}

}  // namespace

BarcodeRowControllers BarcodeRowControllers::fromRow(const Json& row, int id)
{
    BarcodeRowControllers made;
    made.id = id;
    made.code = textAt(row, "code");
    made.size = textAt(row, "size");
    made.color = textAt(row, "color");
    // A quantity that is no number shows as 1, as the row would be saved.
    made.pieces = formatQty(numberAt(row, "packQty").value_or(1));
    // An unknown mode or source is skipped without an error, and the row keeps the member's
    // default.
    if (const QString mode = textAt(row, "packMode"); kPackModes.contains(mode)) made.packMode = mode;
    if (const QString source = textAt(row, "source"); kSources.contains(source)) made.source = source;
    return made;
}

// Turns the typed texts into the row that is saved or printed. The label is always worked out anew
// from size, colour, mode and quantity, so a label stored earlier is not carried along.
Json BarcodeRowControllers::toJson() const
{
    // Text that is no number counts as 1, and so does zero or less: "0" is read as 0 and raised to
    // 1 by the next line.
    double quantity = barcodes::readTypedNumber(pieces.trimmed()).value_or(1);
    if (quantity <= 0) quantity = 1;
    quantity = roundQty3(quantity);
    const QString trimmedSize = size.trimmed();
    const QString trimmedColor = color.trimmed();
    return Json{{"code", code.trimmed().toStdString()},
                {"size", trimmedSize.toStdString()},
                {"color", trimmedColor.toStdString()},
                {"packMode", packMode.toStdString()},
                {"packQty", quantity},
                {"label", variantBarcodeLabel(trimmedSize, trimmedColor, packMode, quantity).toStdString()},
                {"source", source.toStdString()}};
}

// Anything but an object is replaced by an empty one, so the lookups below find no fields instead
// of meeting another type. No signals are sent and nothing is marked as edited, even when rows are
// generated here.
ArticleBarcodeMatrixDialogState::ArticleBarcodeMatrixDialogState(SalesApi* api, Json article, QObject* parent)
    : QObject(parent), m_api(api), m_article(article.is_object() ? std::move(article) : Json::object())
{
    // The first of the three that gives a text becomes the base. An article with only the sku
    // "ab12" starts with "AB12".
    for (const char* key : {"barcode", "tallyBarcode", "sku"})
        if (const auto text = optionalTextAt(m_article, key)) {
            m_base = text->trimmed().toUpper();
            break;
        }
    const QString mode = textAt(m_article, "barcodeSplitMode");
    m_splitMode = knownMode(mode) ? mode : QString::fromLatin1(kDefaultBarcodeSplitMode);

    const std::vector<Json> stored = storedRows(m_article);
    m_allSizes = splitVariantTokens(variantListText(valueAt(m_article, "sizes")));
    m_allColors = splitVariantTokens(variantListText(valueAt(m_article, "colors")), {.expandRanges = false});
    // A stored row may name a size or colour the article does not list, and it needs a chip as
    // well. With M and L listed, a row with "XL" adds XL, while a row with "m" adds nothing
    // because case is ignored.
    for (const Json& row : stored) {
        if (const QString size = textAt(row, "size").trimmed(); !size.isEmpty() && !containsIgnoringCase(m_allSizes, size))
            m_allSizes << size;
        if (const QString color = textAt(row, "color").trimmed();
            !color.isEmpty() && !containsIgnoringCase(m_allColors, color))
            m_allColors << color;
    }
    // Sorted only now, after the sizes from the rows have joined. Colours keep the order in which
    // they were found.
    sortSizes(m_allSizes);
    m_tickedSizes = m_allSizes;
    m_tickedColors = m_allColors;

    // Stored rows are taken as they are and never recalculated on opening. Only an article without
    // any gets a generated first set, and that needs a base.
    if (!stored.empty()) {
        for (const Json& row : stored) appendRow(row);
    } else if (!m_base.isEmpty()) {
        const Json generated = generateVariantBarcodes(m_base, m_allColors, m_allSizes, m_splitMode, piecesPerBox(),
                                                       numberAt(m_article, "setOf", NumberText::Read).value_or(0));
        for (const Json& row : generated) appendRow(row);
    }
}

// The early return also ends the circle between field and state: text written into the field by
// `redraw` comes back here equal and causes no further signal. The text is kept as typed; trimming
// and upper case are applied when codes are made from it.
void ArticleBarcodeMatrixDialogState::setBase(const QString& text)
{
    if (text == m_base) return;
    m_base = text;
    touch();
}

// A tick that was there is removed, otherwise it is added at the end. The rows stay as they are
// until the next generation, unlike a change of split mode or box tag.
void ArticleBarcodeMatrixDialogState::toggleSize(const QString& size)
{
    if (!m_allSizes.contains(size)) return;
    if (!m_tickedSizes.removeOne(size)) m_tickedSizes << size;
    touch();
}

void ArticleBarcodeMatrixDialogState::toggleColor(const QString& color)
{
    if (!m_allColors.contains(color)) return;
    if (!m_tickedColors.removeOne(color)) m_tickedColors << color;
    touch();
}

// Gives null for an unknown id. The pointer is good only until rows are added or removed.
const BarcodeRowControllers* ArticleBarcodeMatrixDialogState::row(int id) const
{
    const auto it = std::find_if(m_rows.begin(), m_rows.end(), [id](const BarcodeRowControllers& r) { return r.id == id; });
    return it == m_rows.end() ? nullptr : &*it;
}

BarcodeRowControllers* ArticleBarcodeMatrixDialogState::editable(int id)
{
    // The cast is allowed because this method is not const, so the rows it finds are not const
    // objects either.
    return const_cast<BarcodeRowControllers*>(row(id));
}

double ArticleBarcodeMatrixDialogState::piecesPerBox() const
{
    return parsePackingNumber(m_article);
}

QString ArticleBarcodeMatrixDialogState::tallyBarcode() const
{
    return textAt(m_article, "tallyBarcode").trimmed();
}

QStringList ArticleBarcodeMatrixDialogState::tallyAliases() const
{
    QStringList aliases;
    const Json& list = valueAt(m_article, "tallyAliases");
    // Anything but a list names no alias.
    if (!list.is_array()) return aliases;
    for (const Json& alias : list) aliases << qs(jsonText(alias));
    return aliases;
}

bool ArticleBarcodeMatrixDialogState::showsPrice() const
{
    return Rights(m_api.data()).holds(Right::catalogueRates);
}

bool ArticleBarcodeMatrixDialogState::canSave() const
{
    return Rights(m_api.data()).ownerOr(Right::catalogueEdit, Unloaded::granted);
}

void ArticleBarcodeMatrixDialogState::appendRow(const Json& row)
{
    // Ids only count up and are not used again, even after the list was cleared. A card that waits
    // for its deletion thus holds an id that matches no new row and cannot change one by mistake.
    m_rows.push_back(BarcodeRowControllers::fromRow(row, m_nextId++));
}

void ArticleBarcodeMatrixDialogState::replaceRows(const Json& generated)
{
    m_rows.clear();
    for (const Json& row : generated) appendRow(row);
}

// The order matters to the dialog: the edited flag is up before any listener runs, and the new
// cards exist before `changed` updates the heading around them. Without `rowsToo` the cards are
// kept, which is what typing needs. Undoing an edit by hand does not take the flag down.
void ArticleBarcodeMatrixDialogState::touch(bool rowsToo)
{
    m_edited = true;
    if (rowsToo) emit rowsReplaced();
    emit changed();
}

// Replaces all rows with a fresh set for the ticked sizes and colours. With an empty base it only
// reports an error and leaves the rows untouched.
void ArticleBarcodeMatrixDialogState::regenerateRows()
{
    const QString base = m_base.trimmed().toUpper();
    if (base.isEmpty()) {
        m_error = QStringLiteral("Enter or Auto-Gen a base barcode first.");
        emit changed();
        return;
    }
    // The present rows are written out before they are replaced, so the generator can take them
    // into account. A row that it does not return is gone afterwards.
    Json existing = Json::array();
    for (const BarcodeRowControllers& r : m_rows) existing.push_back(r.toJson());
    VariantBarcodeOptions options;
    options.boxSuffix = m_boxTag;
    options.existing = std::move(existing);
    const Json generated = generateVariantBarcodes(base, inOrderOf(m_allColors, m_tickedColors),
                                                   inOrderOf(m_allSizes, m_tickedSizes), m_splitMode, piecesPerBox(),
                                                   numberAt(m_article, "setOf", NumberText::Read).value_or(0), options);
    m_error.reset();
    replaceRows(generated);
    touch(true);
}

// The mode is stored before the base is checked. Without a base the chosen chip therefore changes
// and the error appears, while the rows stay. `setBoxTag` works the same way.
void ArticleBarcodeMatrixDialogState::pickSplitMode(const QString& key)
{
    if (!knownMode(key)) return;
    m_splitMode = key;
    regenerateRows();
}

void ArticleBarcodeMatrixDialogState::setBoxTag(bool on)
{
    m_boxTag = on;
    regenerateRows();
}

void ArticleBarcodeMatrixDialogState::addManualRow()
{
    const QString base = m_base.trimmed().toUpper();
    // Numbered by the count of rows: base "nb12" with three rows gives "NB12-C4". Without a base
    // the code stays empty, and the row has to be filled in or removed before saving.
    const QString code = base.isEmpty() ? QString() : base + QStringLiteral("-C") + QString::number(m_rows.size() + 1);
    appendRow(Json{{"code", code.toStdString()},
                   {"size", m_tickedSizes.isEmpty() ? std::string() : m_tickedSizes.front().toStdString()},
                   {"color", m_tickedColors.isEmpty() ? std::string() : m_tickedColors.front().toStdString()},
                   {"packMode", "box"},
                   {"packQty", piecesPerBox()},
                   {"source", "manual"}});
    touch(true);
}

// Adds what is new and ticks everything named; it never removes a tick. With XL known, the tokens
// "xl" and "3XL" tick the existing XL and add 3XL.
void ArticleBarcodeMatrixDialogState::addCustomSizes(const QString& text)
{
    const QStringList tokens = splitVariantTokens(text);
    if (tokens.isEmpty()) return;
    for (const QString& token : tokens) {
        const auto known = std::find_if(m_allSizes.begin(), m_allSizes.end(),
                                        [&](const QString& s) { return s.compare(token, Qt::CaseInsensitive) == 0; });
        // The known spelling wins over the typed one, so ticks and list hold the same text.
        // `inOrderOf` compares exactly and would drop a tick spelled differently.
        const QString size = known == m_allSizes.end() ? token : *known;
        if (known == m_allSizes.end()) m_allSizes << size;
        if (!m_tickedSizes.contains(size)) m_tickedSizes << size;
    }
    // New sizes were appended at the end and have to be put in their place.
    sortSizes(m_allSizes);
    touch();
}

void ArticleBarcodeMatrixDialogState::addCustomColors(const QString& text)
{
    const QStringList tokens = splitVariantTokens(text, {.expandRanges = false});
    if (tokens.isEmpty()) return;
    for (const QString& token : tokens) {
        const auto known = std::find_if(m_allColors.begin(), m_allColors.end(),
                                        [&](const QString& c) { return c.compare(token, Qt::CaseInsensitive) == 0; });
        const QString color = known == m_allColors.end() ? token : *known;
        if (known == m_allColors.end()) m_allColors << color;
        if (!m_tickedColors.contains(color)) m_tickedColors << color;
    }
    touch();
}

// Sets the base directly and regenerates the rows. The signal that follows brings the new text
// into the dialog's field.
void ArticleBarcodeMatrixDialogState::useTallyBase()
{
    const QString tally = tallyBarcode();
    if (tally.isEmpty()) return;
    m_base = tally;
    regenerateRows();
}

void ArticleBarcodeMatrixDialogState::addAlias(const QString& alias)
{
    // An alias belongs to no size or colour, so both stay empty. The source "tally" lasts until
    // the code is edited.
    appendRow(Json{{"code", alias.toStdString()},
                   {"size", ""},
                   {"color", ""},
                   {"packMode", "box"},
                   {"packQty", piecesPerBox()},
                   {"source", "tally"}});
    touch(true);
}

// A changed code no longer is what was generated or read from Tally, so the source becomes
// "manual". Equal text returns before that, and edits to the other fields leave the source alone.
void ArticleBarcodeMatrixDialogState::setRowCode(int id, const QString& text)
{
    BarcodeRowControllers* r = editable(id);
    if (!r || r->code == text) return;
    r->code = text;
    r->source = QStringLiteral("manual");
    touch();
}

void ArticleBarcodeMatrixDialogState::setRowSize(int id, const QString& text)
{
    if (BarcodeRowControllers* r = editable(id); r && r->size != text) {
        r->size = text;
        touch();
    }
}

void ArticleBarcodeMatrixDialogState::setRowColor(int id, const QString& text)
{
    if (BarcodeRowControllers* r = editable(id); r && r->color != text) {
        r->color = text;
        touch();
    }
}

void ArticleBarcodeMatrixDialogState::setRowPieces(int id, const QString& text)
{
    if (BarcodeRowControllers* r = editable(id); r && r->pieces != text) {
        r->pieces = text;
        touch();
    }
}

// The pieces are not adapted to the new type; the number in the field stays as it was.
void ArticleBarcodeMatrixDialogState::setRowPackMode(int id, const QString& mode)
{
    if (BarcodeRowControllers* r = editable(id)) {
        r->packMode = kPackModes.contains(mode) ? mode : QStringLiteral("box");
        touch();
    }
}

void ArticleBarcodeMatrixDialogState::removeRow(int id)
{
    const auto it = std::find_if(m_rows.begin(), m_rows.end(), [id](const BarcodeRowControllers& r) { return r.id == id; });
    if (it == m_rows.end()) return;
    m_rows.erase(it);
    touch(true);
}

// Fetches a fresh base and regenerates the rows with it. A second call while one is running
// returns at once.
QCoro::Task<void> ArticleBarcodeMatrixDialogState::autoGenBase()
{
    if (m_generating) co_return;
    const QPointer<ArticleBarcodeMatrixDialogState> self(this);
    m_generating = true;
    m_error.reset();
    emit changed();
    // Result and failure are kept in locals, because this object may be destroyed during the wait.
    // Members are touched again only after the check on `self`.
    std::optional<QString> failure;
    QString barcode;
    try {
        if (!m_api) throw ApiException(QStringLiteral("The workspace is closed."));
        barcode = co_await autoGeneratedBarcode(*m_api);
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!self) co_return;
    // Lowered before the rows are regenerated, so the redraw that this causes already shows the
    // button as ready.
    m_generating = false;
    if (failure) {
        m_error = failure;
    } else if (!barcode.isEmpty()) {
        m_base = barcode;
        regenerateRows();
    }
    // Needed for the failed and the empty answer, where nothing else tells the dialog that the
    // work has ended.
    emit changed();
}

QCoro::Task<std::optional<QString>> ArticleBarcodeMatrixDialogState::printLabels()
{
    // One sheet at a time: a second press while one is written would race it for the same file.
    if (m_exporting) co_return std::nullopt;
    const QPointer<ArticleBarcodeMatrixDialogState> self(this);
    Json rows = Json::array();
    // Rows without a code are left out of the sheet, whereas `save` refuses them.
    for (const BarcodeRowControllers& r : m_rows)
        if (!r.code.trimmed().isEmpty()) rows.push_back(r.toJson());
    // Printing works on a copy that carries the base as it stands in the field, so changes not yet
    // saved appear on the stickers and the article itself is not altered.
    Json copy = m_article;
    copy["barcode"] = m_base.trimmed().toStdString();
    // A code too long to scan is named before anything is printed.
    for (const Json& printed : stickerRows(copy, rows))
        if (QString refusal = stickerCodeRefusal(textAt(printed, "code")); !refusal.isEmpty()) {
            m_error = std::move(refusal);
            emit changed();
            co_return std::nullopt;
        }
    // The right to see prices is asked before the wait, while the state is certain to exist. The
    // busy flag goes up only now, so the refusal above has no flag to take back.
    const bool price = showsPrice();
    m_exporting = true;
    emit changed();
    std::optional<QString> path;
    std::optional<QString> failure;
    try {
        path = co_await exportBarcodeLabelsPdf(std::move(copy), std::move(rows), price);
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!self) co_return std::nullopt;
    m_exporting = false;
    if (failure) m_error = failure;
    emit changed();
    co_return path;
}

// Checks all rows, sends them in one request and returns the article as saved. None means that a
// row was refused, the request failed, a save was already running or this object was destroyed
// meanwhile. An empty list of rows passes the checks and is sent as such.
QCoro::Task<std::optional<Json>> ArticleBarcodeMatrixDialogState::save()
{
    if (m_saving) co_return std::nullopt;
    const QString base = m_base.trimmed();
    Json rows = Json::array();
    QStringList seen;
    for (const BarcodeRowControllers& r : m_rows) {
        Json row = r.toJson();
        const QString code = textAt(row, "code");
        if (code.isEmpty()) {
            m_error = QStringLiteral("Remove empty barcode rows or enter a code.");
            emit changed();
            co_return std::nullopt;
        }
        // Codes are compared without regard to case: after "NB1-S" a row with "nb1-s" is refused,
        // and the message names the second spelling.
        if (seen.contains(code.toLower())) {
            m_error = QStringLiteral("Duplicate variant barcode \"") + code + QStringLiteral("\".");
            emit changed();
            co_return std::nullopt;
        }
        seen << code.toLower();
        rows.push_back(std::move(row));
    }
    const QPointer<ArticleBarcodeMatrixDialogState> self(this);
    // A guarded pointer of its own, since `m_api` cannot be read once this object is gone, and the
    // notice after the answer still needs the api.
    const QPointer<SalesApi> api = m_api;
    m_saving = true;
    m_error.reset();
    emit changed();

    Json body{{"barcode", base.toStdString()}, {"barcodeSplitMode", m_splitMode.toStdString()}, {"variantBarcodes", rows}};
    // The version the dialog was opened on: a save over someone else's change is refused.
    if (const Json* stamp = fieldAt(m_article, "updatedAt"); stamp && stamp->is_string()) body["updatedAt"] = *stamp;
    // A retry of the same save after a lost answer is recognised rather than refused as stale.
    const std::string sent = body.dump();
    // The text is compared before the request id is put into the body, otherwise no two would
    // match. When a request fails and the user presses save again unchanged, the same id goes out;
    // after one code was edited the texts differ and a new id is made.
    if (sent != m_requestBody) {
        m_requestBody = sent;
        m_requestId = requestId();
    }
    body["requestId"] = m_requestId.toStdString();
    const QString path = QStringLiteral("/catalogue/items/") + pathSegment(idOf(m_article)) + QStringLiteral("/barcodes");
    std::optional<Json> answer;
    std::optional<QString> failure;
    try {
        if (!api) throw ApiException(QStringLiteral("The workspace is closed."));
        Json got = co_await api->call(path, QStringLiteral("PUT"), body);
        // An answer of another shape is thrown into the handler below and reported like a failed
        // request.
        if (!got.is_object()) throw ApiException(QStringLiteral("The barcodes could not be saved. Try again."));
        answer = std::move(got);
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    // A save that went through is announced even when the dialog has closed meanwhile.
    if (answer && api) api->notifyWorkspaceChanged();
    if (!self) co_return std::nullopt;
    m_saving = false;
    if (failure) {
        m_error = failure;
        emit changed();
        co_return std::nullopt;
    }
    // Forgets the finished request, so a later save gets a new id even with the same content.
    m_requestBody.clear();
    Json result;
    // The article from the answer is preferred. Without one, the opened article is returned with
    // the three fields that were sent put in.
    if (const auto item = answer->find("item"); item != answer->end() && item->is_object()) {
        result = *item;
    } else {
        result = m_article;
        result["barcode"] = body["barcode"];
        result["barcodeSplitMode"] = body["barcodeSplitMode"];
        result["variantBarcodes"] = rows;
    }
    emit changed();
    co_return result;
}
