#pragma once

#include "cli/serve_options.h"

#include <functional>
#include <memory>
#include <string>

class DeliveryClock;
class Store;

// What every route may read about the running service.
struct ServiceContext
{
    Store& store;
    const ServeOptions& options;
    std::string origin;      // http://127.0.0.1:<port>
    std::string localDevice; // stable per data root
    std::function<void()> requestStop;
    // The service clock that deliveries and photo publications move on (sharing/whatsapp_deliveries.h).
    std::shared_ptr<DeliveryClock> clock;

    [[nodiscard]] std::string publicBaseUrl() const
    {
        return options.publicBaseUrl.empty() ? origin + "/nabru" : options.publicBaseUrl;
    }
    [[nodiscard]] std::string today() const { return options.businessDay(); }
};
