#pragma once

#include "http/http_call.h"
#include "http/service_context.h"

// The order routes that act on a listed order form as a whole (removal, a quick status move,
// queueing for Tally) and the workspace's order form defaults. Registered by addOrderRoutes.

void deleteOrderRoute(Call& call, ServiceContext& context);
void changeStatusRoute(Call& call, ServiceContext& context);
void syncTallyRoute(Call& call, ServiceContext& context);
void showSettingsRoute(Call& call, ServiceContext& context);
void saveSettingsRoute(Call& call, ServiceContext& context);

// One of the seven states an order form may be in.
[[nodiscard]] bool isOrderStatus(std::string_view status);
