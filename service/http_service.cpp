#include "http_service.h"

#include "catalogue_write_routes.h"
#include "password_hash.h"
#include "routes.h"

#include <iostream>
#include <stdexcept>

namespace {

constexpr auto kStopPath = "/internal/desktop/stop";
constexpr auto kControlHeader = "X-Nabru-Desktop-Control";
constexpr std::size_t kMaxBody = 64 * 1024 * 1024;

// The library compresses brotli at its slowest quality (about a second for a
// half-megabyte catalogue answer); gzip suits every client and costs little.
// The server owns the request, so its header may be changed before answering.
void withoutBrotli(const httplib::Request& request)
{
    auto& headers = const_cast<httplib::Request&>(request).headers;
    const auto it = headers.find("Accept-Encoding");
    if (it == headers.end() || it->second.find("br") == std::string::npos) return;
    std::string kept;
    std::size_t start = 0;
    while (start <= it->second.size()) {
        const auto end = std::min(it->second.find(',', start), it->second.size());
        auto token = it->second.substr(start, end - start);
        token.erase(0, token.find_first_not_of(' '));
        if (!token.empty() && token.substr(0, token.find(';')) != "br") kept += (kept.empty() ? "" : ", ") + token;
        start = end + 1;
    }
    it->second = kept.empty() ? "identity" : kept;
}

} // namespace

HttpService::HttpService(Store& store, const ServeOptions& options)
    : m_store(store), m_options(options), m_context{store, options, {}, {}, {}}
{
    addAuthRoutes(m_router, m_context);
    addWorkspaceRoutes(m_router, m_context);
    addPreferenceRoutes(m_router, m_context);
    addPhotoRoutes(m_router, m_context);
    addCustomerRoutes(m_router, m_context);
    addCatalogueRoutes(m_router, m_context);
    addCatalogueWriteRoutes(m_router, m_context);
    addQuoteRoutes(m_router, m_context);
    addTeamRoutes(m_router, m_context);
    addAdminRoutes(m_router, m_context);

    const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response);
    };
    m_server.Get(".*", handler);
    m_server.Post(".*", handler);
    m_server.Put(".*", handler);
    m_server.Patch(".*", handler);
    m_server.Delete(".*", handler);
    // Decided before any body is read: the stop request carries none, and a
    // request from an untrusted host is refused unread.
    m_server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        if (!trustedHost(request)) {
            sendError(response, 403, "This workspace service answers only on its own address.");
            return httplib::Server::HandlerResponse::Handled;
        }
        withoutBrotli(request);
        const std::string_view target = request.target;
        if (target.substr(0, target.find('?')) != kStopPath) return httplib::Server::HandlerResponse::Unhandled;
        if (request.method == "POST") handleStop(request, response);
        else sendError(response, 404, "Not found.");
        return httplib::Server::HandlerResponse::Handled;
    });
    m_server.set_payload_max_length(kMaxBody);
    m_server.set_keep_alive_timeout(2);
    // The library writes an answer's head and body apart; with Nagle's rule on a kept-alive
    // connection the body then waits for the client's delayed acknowledgement (about 40 ms).
    m_server.set_tcp_nodelay(true);
    // httplib's own refusals (oversized body, bad request line) also answer JSON.
    m_server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty()) return;
        if (response.status == 413) sendError(response, 413, "The request is too large.");
        else if (response.status == 404) sendError(response, 404, "Not found.");
        else sendError(response, response.status, "The request could not be read.");
    });
    m_server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
        if (response.status >= 500) std::cerr << request.method << " " << request.path << " " << response.status << std::endl;
    });
}

std::string HttpService::bind()
{
    if (m_options.port == 0) {
        m_port = m_server.bind_to_any_port("127.0.0.1");
        if (m_port <= 0) throw std::runtime_error("Could not listen on 127.0.0.1.");
    } else {
        if (!m_server.bind_to_port("127.0.0.1", m_options.port))
            throw std::runtime_error("Could not listen on 127.0.0.1:" + std::to_string(m_options.port) + ".");
        m_port = m_options.port;
    }
    m_context.origin = "http://127.0.0.1:" + std::to_string(m_port);
    return m_context.origin;
}

void HttpService::listen() { m_server.listen_after_bind(); }

void HttpService::stop() { m_server.stop(); }

// A page in a browser that renames itself to 127.0.0.1 (DNS rebinding) still
// sends its own host name; the local service answers only its own address.
bool HttpService::trustedHost(const httplib::Request& request) const
{
    if (m_options.shared) return true;
    const auto host = request.get_header_value("Host");
    const auto port = ":" + std::to_string(m_port);
    return host.empty() || host == "127.0.0.1" + port || host == "localhost" + port;
}

void HttpService::handle(const httplib::Request& request, httplib::Response& response)
{
    const std::string_view target = request.target;
    const auto rawPath = target.substr(0, target.find('?'));
    const auto base = m_options.apiBase();
    if (rawPath.starts_with(base) && rawPath.size() > base.size() && rawPath[base.size()] == '/') {
        m_router.dispatch(m_store, rawPath.substr(base.size()), request, response);
        return;
    }
    sendError(response, 404, "Not found.");
}

void HttpService::handleStop(const httplib::Request& request, httplib::Response& response)
{
    const auto presented = request.get_header_value(kControlHeader);
    if (m_control.empty() || presented.empty() || !constantTimeEqual(presented, m_control)) {
        sendError(response, 403, "This request may not stop the workspace service.");
        return;
    }
    sendJson(response, Json{{"ok", true}});
    if (m_context.requestStop) m_context.requestStop();
}
