#pragma once

#include "http/http_call.h"
#include "http/service_context.h"

// GET /order-forms/report: the order forms a user sees under the report's filters, as one row
// per order, one per line, and what accepted orders ask of each article variant against stock,
// with the filters' choices and the key figures. Money only for catalogue.rates, stock figures
// only for catalogue.stock.
void orderReportRoute(Call& call, ServiceContext& context);

// The most rows of each list one answer carries; the key figures count every match.
inline constexpr std::size_t kMaxReportOrders = 1000;
inline constexpr std::size_t kMaxReportItems = 2000;
