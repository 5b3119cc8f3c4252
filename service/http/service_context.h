#pragma once

#include "cli/serve_options.h"

#include <functional>
#include <string>

class Store;

// What every route may read about the running service.
struct ServiceContext
{
    Store& store;
    const ServeOptions& options;
    std::string origin;      // http://127.0.0.1:<port>
    std::string localDevice; // stable per data root
    std::function<void()> requestStop;

    [[nodiscard]] std::string publicBaseUrl() const
    {
        return options.publicBaseUrl.empty() ? origin + "/nabru" : options.publicBaseUrl;
    }
    [[nodiscard]] std::string today() const { return options.businessDay(); }
};
