#pragma once

#include "http/http_call.h"

#include <functional>
#include <string>
#include <vector>

class Store;

// Routes below the API base, matched segment by segment on the raw target so
// that an encoded "/" inside an id stays inside its segment.
class Router
{
public:
    using Handler = std::function<void(Call&)>;
    enum class Access { session, open };

    // `pattern` like "/catalogue/items/:id/photo".
    void add(std::string method, std::string_view pattern, Handler handler, Access access = Access::session);

    // Answers the request whose path below the base is `rawPath` (still encoded);
    // unknown routes get 404, missing sessions 401.
    void dispatch(Store& store, std::string_view rawPath, const httplib::Request& request,
                  httplib::Response& response) const;

private:
    struct Route
    {
        std::string method;
        std::vector<std::string> segments;
        Handler handler;
        Access access;
    };
    std::vector<Route> m_routes;
};

// "/a/b%2Fc" → {"a", "b/c"}.
[[nodiscard]] std::vector<std::string> decodedSegments(std::string_view rawPath);
