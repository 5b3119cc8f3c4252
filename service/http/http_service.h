#pragma once

#include "http/guarded_server.h"
#include "http/router.h"
#include "http/service_context.h"

#include <httplib.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The HTTP side of the service: binds 127.0.0.1, serves the API under its base
// and the desktop stop request outside it.
class HttpService
{
public:
    HttpService(Store& store, const ServeOptions& options);

    // Binds the port (0: any); throws when it cannot. Returns the origin.
    std::string bind();
    // Blocks until stop().
    void listen();
    void stop();
    // True once the accept loop runs; a stop before then is lost.
    [[nodiscard]] bool listening() const { return m_server.is_running(); }

    // The control value the stop request must carry; empty refuses every stop request.
    void setControl(std::string control) { m_control = std::move(control); }
    void setStopRequested(std::function<void()> callback) { m_context.requestStop = std::move(callback); }
    void setLocalDevice(std::string id) { m_context.localDevice = std::move(id); }

private:
    void handle(const httplib::Request& request, httplib::Response& response);
    void readBodyAndHandle(const httplib::Request& request, httplib::Response& response,
                           const httplib::ContentReader& reader);
    // Why the request is refused from its request line and headers alone; nothing when it is not.
    [[nodiscard]] std::optional<HttpError> refusal(const httplib::Request& request) const;
    [[nodiscard]] std::string_view pathBelowBase(std::string_view target) const;
    [[nodiscard]] bool ownOrigin(const std::string& origin) const;
    void handleStop(const httplib::Request& request, httplib::Response& response);
    [[nodiscard]] bool trustedHost(const httplib::Request& request) const;

    Store& m_store;
    const ServeOptions& m_options;
    ServiceContext m_context;
    Router m_router;
    GuardedServer m_server;
    std::vector<std::string> m_origins; // lower case
    std::string m_control;
    int m_port = 0;
};
