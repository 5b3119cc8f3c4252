#include "http/http_service.h"

#include "access/password_hash.h"
#include "common/text_util.h"
#include "http/request_limits.h"
#include "http/routes.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <stdexcept>

namespace {

constexpr auto kStopPath = "/internal/desktop/stop";
constexpr auto kControlHeader = "X-Nabru-Desktop-Control";
constexpr auto kTooLarge = "The request is too large.";

// "https://host:1/x" → "https://host:1".
std::string originOf(const std::string& url)
{
    const auto scheme = url.find("://");
    if (scheme == std::string::npos) return {};
    return lowered(url.substr(0, url.find('/', scheme + 3)));
}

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
    : m_store(store), m_options(options), m_context{store, options, {}, {}, {}, {}}
{
    addAuthRoutes(m_router, m_context);
    addWorkspaceRoutes(m_router, m_context);
    addCustomerRoutes(m_router, m_context);
    addCatalogueRoutes(m_router, m_context);
    addQuoteRoutes(m_router, m_context);
    addOrderRoutes(m_router, m_context);
    addSharingRoutes(m_router, m_context);
    addQuarnRoutes(m_router, m_context);
    addSaleBookRoutes(m_router, m_context);
    addContactImportRoutes(m_router, m_context);
    addCallReviewRoutes(m_router, m_context);
    addAssistantRoutes(m_router, m_context);
    addAgentRoutes(m_router, m_context);
    addTallyBridgeRoutes(m_router, m_context);
    addTallySyncRoutes(m_router, m_context);
    addTallyPartyRoutes(m_router, m_context);
    addWorkspaceTransferRoutes(m_router, m_context);
    addWorkspaceMergeRoutes(m_router, m_context);

    m_server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response);
    });
    // Bodies are read here rather than by the library, so that a compressed body
    // is held to its route's limit once decoded too.
    const auto reading = [this](const httplib::Request& request, httplib::Response& response,
                                const httplib::ContentReader& reader) { readBodyAndHandle(request, response, reader); };
    m_server.Post(".*", reading);
    m_server.Put(".*", reading);
    m_server.Patch(".*", reading);
    m_server.Delete(".*", reading);
    // Decided before any body is read: the stop request carries none, and a
    // refused request is answered unread.
    m_server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        if (const auto refused = refusal(request)) {
            closeAfterThisAnswer(response);
            sendError(response, refused->status(), refused->what());
            return httplib::Server::HandlerResponse::Handled;
        }
        withoutBrotli(request);
        // The library reads no body of a read; left on the connection, it would be taken for the next request.
        if (!isWriteMethod(request.method) && declaredLength(request.get_header_value("Content-Length")) > 0)
            closeAfterThisAnswer(response);
        const std::string_view target = request.target;
        if (target.substr(0, target.find('?')) != kStopPath) return httplib::Server::HandlerResponse::Unhandled;
        if (request.method == "POST") handleStop(request, response);
        else sendError(response, 404, "Not found.");
        return httplib::Server::HandlerResponse::Handled;
    });
    m_server.set_payload_max_length(largestBodyLimit());
    // The library writes an answer's head and body apart; with Nagle's rule on a kept-alive
    // connection the body then waits for the client's delayed acknowledgement (about 40 ms).
    m_server.set_tcp_nodelay(true);
    // httplib's own refusals (oversized body, bad request line) also answer JSON.
    m_server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty()) return;
        if (response.status == 413) sendError(response, 413, kTooLarge);
        else if (response.status == 414) sendError(response, 414, "The request's address is too long.");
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
    m_server.widenBacklog();
    m_context.origin = "http://127.0.0.1:" + std::to_string(m_port);
    m_origins = {m_context.origin, "http://localhost:" + std::to_string(m_port)};
    if (const auto published = originOf(m_options.publicBaseUrl); !published.empty()) m_origins.push_back(published);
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

bool HttpService::ownOrigin(const std::string& origin) const
{
    return std::find(m_origins.begin(), m_origins.end(), lowered(origin)) != m_origins.end();
}

// The encoded path below the API base; empty outside it.
std::string_view HttpService::pathBelowBase(std::string_view target) const
{
    const auto rawPath = target.substr(0, target.find('?'));
    const auto base = m_options.apiBase();
    if (rawPath.starts_with(base) && rawPath.size() > base.size() && rawPath[base.size()] == '/')
        return rawPath.substr(base.size());
    return {};
}

std::optional<HttpError> HttpService::refusal(const httplib::Request& request) const
{
    if (request.version == "HTTP/1.1" && !request.has_header("Host"))
        return HttpError(400, "The request has no Host header.");
    if (!trustedHost(request)) return HttpError(403, "This workspace service answers only on its own address.");
    // A body is taken only with its length stated, so that its size is known before it is read.
    if (request.has_header("Transfer-Encoding"))
        return HttpError(411, "Send the request body with a Content-Length.");
    const auto path = pathBelowBase(request.target);
    const auto limit = bodyLimit(request.method, path);
    long long length = 0;
    if (request.get_header_value_count("Content-Length") > 1) return HttpError(400, "The Content-Length header is not valid.");
    if (request.has_header("Content-Length")) {
        length = declaredLength(request.get_header_value("Content-Length"));
        if (length < 0) return HttpError(400, "The Content-Length header is not valid.");
        if (std::size_t(length) > limit) return HttpError(413, kTooLarge);
    } else {
        // A request without a stated length has no body; the library would read one until the connection ends.
        const_cast<httplib::Request&>(request).headers.emplace("Content-Length", "0");
    }
    if (const auto coding = lowered(request.get_header_value("Content-Encoding"));
        !coding.empty() && coding != "gzip" && coding != "deflate" && coding != "br" && coding != "identity")
        return HttpError(415, "The request's content encoding is not supported.");
    if (!isWriteMethod(request.method)) return std::nullopt;
    // A page on another site may send a write to this address, but not read the answer.
    if (request.has_header("Origin") && !ownOrigin(request.get_header_value("Origin")))
        return HttpError(403, "This workspace service takes changes only from its own client.");
    if (!path.empty() && (length > 0 || request.has_header("Content-Type")) &&
        !isJsonContentType(request.get_header_value("Content-Type")))
        return HttpError(415, "Send the request body as application/json.");
    return std::nullopt;
}

void HttpService::readBodyAndHandle(const httplib::Request& request, httplib::Response& response,
                                    const httplib::ContentReader& reader)
{
    const auto limit = bodyLimit(request.method, pathBelowBase(request.target));
    std::string body;
    bool tooLarge = false;
    const bool read = reader([&](const char* data, std::size_t length) {
        if (body.size() + length > limit) {
            tooLarge = true;
            return false;
        }
        body.append(data, length);
        return true;
    });
    if (!read) {
        closeAfterThisAnswer(response);
        if (tooLarge) sendError(response, 413, kTooLarge);
        else if (response.status == 415) sendError(response, 415, "The request's content encoding is not supported.");
        else sendError(response, 400, "The request body could not be read.");
        return;
    }
    const_cast<httplib::Request&>(request).body = std::move(body);
    handle(request, response);
}

void HttpService::handle(const httplib::Request& request, httplib::Response& response)
{
    const auto path = pathBelowBase(request.target);
    if (path.empty()) {
        sendError(response, 404, "Not found.");
        return;
    }
    if (request.method != "HEAD") {
        m_router.dispatch(m_store, path, request, response);
        return;
    }
    // HEAD is answered as GET; the library leaves out the body by the request's method, so it is put back.
    struct AsGet
    {
        std::string& method;
        explicit AsGet(std::string& head) : method(head) { method = "GET"; }
        ~AsGet() { method = "HEAD"; }
        AsGet(const AsGet&) = delete;
        AsGet& operator=(const AsGet&) = delete;
    } asGet(const_cast<httplib::Request&>(request).method);
    m_router.dispatch(m_store, path, request, response);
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
