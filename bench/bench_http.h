#pragma once

#include "api/json.h"

#include <httplib.h>

#include <QElapsedTimer>
#include <QString>

#include <stdexcept>
#include <string>
#include <utility>

namespace bench {

// The session cookie a sign-in answer sets, as a Cookie header's value; empty without one.
inline std::string cookieOf(const httplib::Result& result)
{
    if (!result) return {};
    const auto cookie = result->get_header_value("Set-Cookie");
    return cookie.substr(0, cookie.find(';'));
}

// Requests signed in with one session cookie, each timed; GET or, for any other method, POST.
class TimedCaller
{
public:
    TimedCaller(const QString& origin, std::string cookie) : m_client(origin.toStdString()), m_cookie(std::move(cookie))
    {
        m_client.set_read_timeout(600, 0);
    }
    // The answer and how long it took in milliseconds; throws unless it is 200.
    std::pair<double, Json> send(const std::string& method, const std::string& path, const Json& body = nullptr)
    {
        const httplib::Headers headers{{"Cookie", m_cookie}};
        QElapsedTimer timer;
        timer.start();
        httplib::Result result = method == "GET" ? m_client.Get(path, headers)
                                                 : m_client.Post(path, headers, body.dump(), "application/json");
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (!result || result->status != 200)
            throw std::runtime_error(method + " " + path + " failed: " + (result ? result->body : std::string("no answer")));
        return {ms, Json::parse(result->body, nullptr, false)};
    }

private:
    httplib::Client m_client;
    std::string m_cookie;
};

}  // namespace bench
