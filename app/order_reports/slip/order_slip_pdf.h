#pragma once

#include "api/json.h"
#include "kit/section_registry.h"

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>

#include <map>
#include <optional>
#include <vector>

class SalesApi;

// The printable slip of one order form, in its size-grid or detailed layout ("size_grid",
// "detailed"; none means the order's own). Rates are printed only when the order shows them and
// the user may see rates.
QCoro::Task<QByteArray> orderPdfBytes(SectionContext context, Json order, QString workspaceName,
                                      std::optional<QString> layoutOverride = std::nullopt);
// Writes the slip into the exports folder and completes with the file's path.
QCoro::Task<QString> exportOrderPdf(SectionContext context, Json order, QString workspaceName,
                                    std::optional<QString> layoutOverride = std::nullopt);
// The same for a screen that knows the client and the user's rate right but no section (the
// order composer).
QCoro::Task<QString> exportOrderSlip(QPointer<SalesApi> api, bool userSeesRates, Json order, QString workspaceName,
                                     std::optional<QString> layoutOverride = std::nullopt);

// What a slip is printed with besides the order.
struct OrderSlipSetup
{
    QString workspaceName;
    std::optional<QString> layoutOverride;
    // The user may see rates (owner or `catalogue.rates`); the order's own flag hides them too.
    bool userSeesRates = false;
    // The workspace's jurisdiction line under every page.
    QString jurisdictionNote;
};

struct OrderSlipAssets
{
    QImage wordmark;
    QString fontFamily;
};

// The slip's one TrueType font: the system's Arial when the file is there, else the bundled
// Manrope, with the Devanagari fallback; completes with its family.
QCoro::Task<QString> loadPdfFont();
QCoro::Task<OrderSlipAssets> loadOrderSlipAssets();
// The workspace's jurisdiction line for slips, from the order-form settings.
QCoro::Task<QString> orderSlipNote(QPointer<SalesApi> api);
// Lays the slip out and returns its bytes; any thread.
[[nodiscard]] QByteArray renderOrderSlip(const Json& order, const OrderSlipSetup& setup, const OrderSlipAssets& assets);
// The assets, then the slip drawn on a worker.
QCoro::Task<QByteArray> orderSlipBytes(Json order, OrderSlipSetup setup);
// The slip written under the order's number in the exports folder; a second export of the same
// order replaces its own file, never another order's whose number gives the same name.
QCoro::Task<QString> writeOrderSlip(Json order, OrderSlipSetup setup);

// The pieces of the slip, pure.

// "—" without an amount, else "INR " and the rupees with two decimals, no grouping.
[[nodiscard]] QString pdfAmount(std::optional<qint64> paise);
// Rates may be printed: the user may see them and the order does not hide them.
[[nodiscard]] bool slipShowsRates(const Json& order, bool userSeesRates);
// "size_grid" or "detailed" as printed: a size grid needs a line with a size.
[[nodiscard]] QString slipLayout(const Json& order, const std::optional<QString>& layoutOverride);
// The distinct trimmed sizes of the lines, in size order.
[[nodiscard]] QStringList slipSizes(const Json& order);
// Eight sizes or more go on landscape pages.
[[nodiscard]] bool slipLandscape(const Json& order);

// The lines of one article, colour, rate and entry mode on the size grid.
struct SizeGridGroup
{
    QString sku;
    QString name;
    QString colour;
    std::optional<qint64> rate;
    std::map<QString, double> sizes;
    double quantity = 0;
    qint64 amount = 0;
};
[[nodiscard]] std::vector<SizeGridGroup> sizeGridGroups(const Json& order);
// The cells of a size-grid row: serial, article, a count or "x" per size, pieces, then rate and
// amount when rates are shown.
[[nodiscard]] QStringList pdfSizeGridRow(const SizeGridGroup& group, int serial, const QStringList& sizes,
                                         bool showRates);
// The cells of a detailed row.
[[nodiscard]] QStringList pdfDetailedRow(const Json& line, int serial, bool showRates);
