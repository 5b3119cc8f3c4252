#pragma once

#include <httplib.h>

#include <string>

namespace bench {

// The session cookie a sign-in answer sets, as a Cookie header's value; empty without one.
inline std::string cookieOf(const httplib::Result& result)
{
    if (!result) return {};
    const auto cookie = result->get_header_value("Set-Cookie");
    return cookie.substr(0, cookie.find(';'));
}

}  // namespace bench
