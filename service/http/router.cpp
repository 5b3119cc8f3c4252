/*
 * Finds the handler for a request by walking the registered routes in order, and turns errors
 * thrown on the way into JSON answers. Patterns are split once, when added; a request's path is
 * split and then decoded at dispatch. Nothing locks the route list, so routes must be added before
 * requests are served.
 */
#include "http/router.h"

#include "storage/store.h"

#include <iostream>

namespace {

std::vector<std::string_view> split(std::string_view path)
{
    // "/" gives one empty segment and "/a/" gives "a" and an empty one, so a trailing slash makes
    // a different path. Without a leading "/" there are no segments.
    std::vector<std::string_view> parts;
    if (path.empty() || path.front() != '/') return parts;
    path.remove_prefix(1);
    while (true) {
        const auto end = path.find('/');
        parts.push_back(path.substr(0, end));
        if (end == std::string_view::npos) break;
        path.remove_prefix(end + 1);
    }
    return parts;
}

} // namespace

std::vector<std::string> decodedSegments(std::string_view rawPath)
{
    std::vector<std::string> out;
    for (auto part : split(rawPath)) out.push_back(decodeSegment(part));
    return out;
}

void Router::add(std::string method, std::string_view pattern, Handler handler, Access access)
{
    Route route{std::move(method), {}, std::move(handler), access};
    for (auto part : split(pattern)) route.segments.emplace_back(part);
    m_routes.push_back(std::move(route));
}

void Router::dispatch(Store& store, std::string_view rawPath, const httplib::Request& request,
                      httplib::Response& response) const
{
    const auto segments = decodedSegments(rawPath);
    for (const auto& route : m_routes) {
        if (route.method != request.method || route.segments.size() != segments.size()) continue;
        std::vector<std::string> params;
        bool match = true;
        for (std::size_t i = 0; i < segments.size() && match; ++i) {
            if (route.segments[i].starts_with(':')) {
                // An empty segment fills no parameter: "/items/" does not fit "/items/:id".
                if (segments[i].empty()) match = false;
                else params.push_back(segments[i]);
            } else {
                match = route.segments[i] == segments[i];
            }
        }
        if (!match) continue;

        // The first route that fits settles the request; later ones are not tried, even when its
        // handler throws.
        Call call{request, response, std::move(params), std::nullopt, sessionToken(request)};
        try {
            store.noticeOutsideWrites();
            if (route.access == Access::session) {
                // On a read connection of its own: a write under way holds up no request.
                call.user = store.read([&](SqliteDb& db) { return sessionUser(db, call.token); });
                // Thrown inside the try, so it is answered below like a handler's own HttpError,
                // and the handler does not run.
                if (!call.user) throw HttpError(401, "Sign in to continue.");
            }
            route.handler(call);
        } catch (const HttpError& error) {
            sendError(response, error.status(), error.what());
        } catch (const std::exception& error) {
            // The error's own text goes to the log only; the client gets a general sentence.
            std::cerr << "request failed: " << request.method << " " << request.path << ": " << error.what()
                      << std::endl;
            sendError(response, 500, "The workspace service could not finish this request.");
        }
        return;
    }
    sendError(response, 404, "Not found.");
}
