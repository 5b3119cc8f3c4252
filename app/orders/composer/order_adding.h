#pragma once

#include "api/json.h"
#include "orders/composer/order_line.h"
#include "orders/variant_picker/order_variant_matrix_state.h"
#include "orders/variant_picker/order_variant_picker_state.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QWidget;
class SalesApi;

// What the record picker is asked for.
struct WorkspaceRecordPick
{
    bool customers = false;
    bool forOrders = false;
    QStringList selected;
};

// The dialogs that adding articles opens. The composer screen hands in the real ones; a missing
// one is not offered.
struct OrderAddingDialogs
{
    // New lines of one article, or none when the picker closed without adding.
    using VariantPicker =
        std::function<QCoro::Task<std::optional<std::vector<OrderLineDraft>>>(QWidget* screen, OrderVariantPickerArgs args)>;
    // The chosen records in picking order, or none.
    using RecordPicker = std::function<QCoro::Task<std::optional<std::vector<Json>>>(
        QWidget* screen, QPointer<SalesApi> api, WorkspaceRecordPick pick)>;
    // The replacement of an article's lines (possibly empty), or none when cancelled.
    using VariantMatrix =
        std::function<QCoro::Task<std::optional<std::vector<OrderLineDraft>>>(QWidget* screen, OrderVariantMatrixArgs args)>;
    // The article as the variant barcode editor saved it, or none.
    using BarcodeEditor =
        std::function<QCoro::Task<std::optional<Json>>(QWidget* screen, QPointer<SalesApi> api, Json article)>;

    VariantPicker variantPicker;
    RecordPicker recordPicker;
    VariantMatrix variantMatrix;
    BarcodeEditor barcodeEditor;
};

// The stock-only rule as it applies to one form: what the saved order already holds reserved of
// each article (that quantity is inside its own free stock). A form may hold more than the free
// stock; the service refuses to submit or accept it without the override.
struct StockOnlyRule
{
    std::map<QString, double> heldByOrder;
};

// Whether `onForm` of a stock-only article is beyond its free stock (plus what the order holds).
[[nodiscard]] bool overFreeStock(const StockOnlyRule& rule, const OrderLineDraft& article, double onForm);
// Effective quantities of each article on the form.
[[nodiscard]] std::map<QString, double> quantitiesByArticle(const std::vector<OrderLineDraft>& lines);

struct MergeOutcome
{
    int added = 0;
    int updated = 0;
    int flagged = 0;
    int leftOut = 0;  // new variants beyond the line cap
    std::vector<QString> updatedLineIds;
};

// New lines join the first line of their variant that can take them, else are appended while the
// form holds fewer than 300 lines. A box line takes only whole boxes of its own packing; any other
// quantity stays a line of its own, so a scanned piece never counts as a box. `heldElsewhere`
// counts lines of the same document that take no merge but count toward the cap.
MergeOutcome mergeNewLines(std::vector<OrderLineDraft>& lines, const std::vector<OrderLineDraft>& newLines,
                           bool showTally, std::size_t heldElsewhere = 0);
// The notice of a merge; empty when there is nothing to say.
[[nodiscard]] QString mergeNotice(const MergeOutcome& outcome);

// Pieces of notices shared by the roads that add lines.
[[nodiscard]] QString leftOutPiece(int count);
// Why the matrix or the barcode editor could not open.
[[nodiscard]] QString articleUnavailableText();
