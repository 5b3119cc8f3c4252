/*
 * Builds JSON bodies for orders and vouchers and sends them through one StandInTeam, which every
 * request passes. A typical test picks ids with articles(), books them with acceptedOrder(), wraps
 * voucherLine() and form() in newVoucher(), hands that to post(), and compares stockOf() before
 * and after. The cookie decides who acts: voucher calls take it from the test, while articles,
 * stock and orders are handled as the owner. The running team and the serial behind fresh() are
 * the shared state.
 */
#pragma once

// What the sale book tests of the stand-in share: the demo with its owner and teammates, and
// the orders, vouchers and stock figures they build and read over HTTP.
#include "support/stand_in_team.h"

#include <QtTest>

#include <string>
#include <vector>

class SaleBookFixture
{
public:
    // A test that passes its own arguments replaces these two; they are not added to its list.
    explicit SaleBookFixture(const QStringList& extraArgs = {QStringLiteral("--delivery-clock"), QStringLiteral("manual")})
        : m_team(extraArgs)
    {
    }

    [[nodiscard]] bool ready() const { return m_team.ready(); }
    [[nodiscard]] StandInTeam& team() { return m_team; }
    [[nodiscard]] const QString& owner() const { return m_team.owner(); }

    HttpAnswer send(const QString& path, const QByteArray& method, const Json& body, const QString& cookie) const
    {
        return m_team.send(path, method, body, cookie);
    }
    HttpAnswer get(const QString& path, const QString& cookie) const { return m_team.get(path, cookie); }

    // All prefixes share one serial: fresh("ord-sb") and then fresh("mut") give ord-sb-1 and
    // mut-2. The ids are unique within one fixture only, as another starts again at 1.
    QString fresh(const char* what) { return QStringLiteral("%1-%2").arg(QLatin1String(what)).arg(++m_serial); }

    // Priced articles sold by the piece that any order may take, with a counted stock.
    [[nodiscard]] std::vector<std::string> articles(std::size_t count) const
    {
        std::vector<std::string> out;
        // Reads at most ten pages, offsets 0 to 900, and may return fewer ids than asked for, so
        // check the size before indexing.
        for (int offset = 0; out.size() < count && offset < 1000; offset += 100) {
            const auto page = get(QStringLiteral("/order-forms/lookup?q=&limit=100&offset=%1").arg(offset), owner());
            for (const auto& item : page.json.value("items", Json::array())) {
                // The default stands in for a missing key only. A stock of null stays null, hence
                // the is_object() test below.
                const auto stock = item.value("stock", Json::object());
                if (out.size() < count && stringAt(item, "availabilityPolicy") == "can_produce" &&
                    stringAt(item, "unit") == "piece" && item.value("pricePaise", 0) > 0 && stock.is_object() &&
                    stringAt(stock, "status") != "unknown" && stock.value("balance", Json()).is_number())
                    out.push_back(stringAt(item, "id"));
            }
        }
        return out;
    }

    [[nodiscard]] double stockOf(const std::string& articleId) const
    {
        const auto answer = send(QStringLiteral("/order-forms/articles"), "POST", Json{{"ids", {articleId}}}, owner());
        // -1e9 means "no figure", either for an article that was not found or for one without a
        // balance. Two such results compare as equal, so an unchanged stock proves something only
        // if the figure is real.
        if (answer.json.value("items", Json::array()).empty()) return -1e9;
        return answer.json["items"][0]["stock"].value("balance", -1e9);
    }

    static Json orderLine(const std::string& productId, double quantity)
    {
        return Json{{"productId", productId}, {"entryMode", "unit"}, {"boxes", 1}, {"piecesPerBox", 1},
                    {"quantity", quantity},   {"unit", "piece"},     {"rateBasis", "piece"}};
    }

    // An accepted order of `leadId` for the lines, as the owner books it; its record.
    Json acceptedOrder(const std::string& leadId, const std::vector<std::pair<std::string, double>>& lines)
    {
        // Starts as an array so that no lines are sent as [] and not as null.
        Json items = Json::array();
        for (const auto& line : lines) items.push_back(orderLine(line.first, line.second));
        const Json body{{"id", fresh("ord-sb").toStdString()},
                        {"mutationId", fresh("mut").toStdString()},
                        {"form",
                         {{"leadId", leadId}, {"discountBps", 0}, {"overrideStockBlock", true}, {"status", "Accepted"},
                          {"lines", items}}}};
        const auto answer = send(QStringLiteral("/order-forms"), "POST", body, owner());
        // Anything but 200 gives a null Json. Check it before use: voucherLine() takes a null
        // order as "no order" and would quietly build a direct line.
        return answer.status == 200 ? answer.json : Json();
    }

    [[nodiscard]] Json order(const std::string& id) const
    {
        return get(QStringLiteral("/order-forms/") + QString::fromStdString(id), owner()).json;
    }

    // A voucher line: direct, or dispatching line `lineIndex` of `order`.
    static Json voucherLine(const std::string& productId, double quantity, const Json& order = {}, std::size_t lineIndex = 0)
    {
        auto line = orderLine(productId, quantity);
        // The default argument is a null Json, which makes the line direct.
        if (order.is_object()) {
            line["sourceOrderId"] = order["id"];
            line["sourceOrderNumber"] = order["number"];
            // lineIndex must be a line the order really has, as reading a const array by index is
            // not bounds-checked.
            line["sourceLineId"] = order["lines"][lineIndex]["id"];
        }
        return line;
    }

    static Json form(const std::string& leadId, Json lines, bool confirm = true)
    {
        return Json{{"leadId", leadId},       {"voucherDate", "2026-12-30"}, {"tallyVoucherType", "Sales"},
                    {"salesLedgerName", "Sales"}, {"godownName", "Main Location"}, {"discountBps", 0},
                    {"entryMode", "unit"},    {"confirmPendingRemainder", confirm}, {"syncToTally", true},
                    {"lines", std::move(lines)}};
    }

    // A new voucher's body with fresh ids.
    Json newVoucher(Json voucherForm)
    {
        // Each call draws two new serials. Posting the same body twice therefore repeats both ids,
        // while a second voucher needs a second call.
        return Json{{"id", fresh("sb-test").toStdString()}, {"mutationId", fresh("mut").toStdString()},
                    {"form", std::move(voucherForm)}};
    }

    HttpAnswer post(const Json& body, const QString& cookie) const
    {
        return send(QStringLiteral("/sale-books"), "POST", body, cookie);
    }
    HttpAnswer put(const std::string& id, const Json& body, const QString& cookie) const
    {
        return send(QStringLiteral("/sale-books/") + QString::fromStdString(id), "PUT", body, cookie);
    }
    HttpAnswer remove(const std::string& id, std::int64_t version, const QString& cookie) const
    {
        // The version travels in the query and the body is null.
        return send(QStringLiteral("/sale-books/%1?expectedVersion=%2").arg(QString::fromStdString(id)).arg(version),
                    "DELETE", nullptr, cookie);
    }

private:
    StandInTeam m_team;
    int m_serial = 0;
};
