/*
 * Requests the directory pages of lost customers one after another and gathers their rows into one
 * list, up to a fixed number of pages.
 */
#include "customers/lost_customers.h"

#include "api/sales_api.h"
#include "api/values.h"
#include "customers/customer_directory_state.h"

#include <QPointer>

QCoro::Task<std::optional<std::vector<Json>>> loadLostCustomers(SalesApi& api)
{
    const QPointer<SalesApi> client(&api);
    std::vector<Json> lost;
    for (int page = 0; page < CustomerDirectoryViewState::kMostPages; ++page) {
        // The client may be destroyed while a page is awaited, so it is checked before each
        // request.
        if (!client) co_return std::nullopt;
        const QString path = QStringLiteral("/customer-directory?q&sort=value_desc&stage=Lost&page=%1").arg(page);
        const Json answer = co_await client->call(path);
        if (!answer.is_object() || !answer.contains("items")) co_return std::nullopt;
        std::vector<Json> rows = records(answer, "items");
        const bool last = rows.empty();
        for (Json& row : rows) lost.push_back(std::move(row));
        const auto total = answer.find("total");
        // With a total of 120 and 50 rows a page, the third page is the last one requested.
        // Without a whole-number total, reading stops after the current page.
        if (last || total == answer.end() || !total->is_number_integer() ||
            qint64(lost.size()) >= total->get<qint64>())
            break;
    }
    co_return lost;
}
