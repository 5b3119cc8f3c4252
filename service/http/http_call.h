#pragma once

#include "access/accounts.h"
#include "common/json.h"

#include <httplib.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A failure a handler answers with: status and the `error` text.
class HttpError : public std::runtime_error
{
public:
    HttpError(int status, const std::string& message) : std::runtime_error(message), m_status(status) {}
    [[nodiscard]] int status() const { return m_status; }

private:
    int m_status;
};

// One request as the handlers see it.
struct Call
{
    const httplib::Request& request;
    httplib::Response& response;
    std::vector<std::string> params; // the ":name" segments of the route, decoded
    std::optional<UserRow> user;     // the session's user on protected routes
    std::string token;               // the session token presented, if any

    // The body as a JSON object; 400 when it is not one.
    [[nodiscard]] Json bodyObject() const;
    [[nodiscard]] std::string query(const char* name) const;
    [[nodiscard]] const UserRow& signedIn() const { return *user; }
};

// The `page` query parameter counted from 0 (0 when absent); 400 when it is no whole number.
[[nodiscard]] int pageParameter(const Call& call);

void sendJson(httplib::Response& response, const Json& answer, int status = 200);
void sendError(httplib::Response& response, int status, const std::string& message);

// Whether the asker takes an answer packed with gzip.
[[nodiscard]] bool takesGzip(const Call& call);
// `text` packed with gzip at the fastest level, for an answer made as it is asked for.
[[nodiscard]] std::string gzipped(std::string_view text);
// Answers `packed`, a JSON text already packed with gzip, as it is: the library packs nothing again.
void sendPackedJson(Call& call, std::string packed);

constexpr auto kSessionCookie = "nabru_session";
// The `nabru_session` value among the request's cookies, empty when none.
[[nodiscard]] std::string sessionToken(const httplib::Request& request);
[[nodiscard]] std::string sessionCookieHeader(const std::string& token);

// Percent-decodes one path segment once ("+" stays "+").
[[nodiscard]] std::string decodeSegment(std::string_view segment);
