/*
 * Turns the raw parts of a request (body, query, cookies, path segments) into values handlers can
 * use, and writes their answers as JSON. Input refused here is thrown as an HttpError with status
 * 400, while a missing query parameter or cookie comes back as an empty string. Plain answers and
 * errors share one serialising path; a packed answer is compressed first and then sent with its
 * own headers. Nothing is kept between calls.
 */
#include "http/http_call.h"

#include "http/request_limits.h"

#include <zlib.h>

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

} // namespace

Json Call::bodyObject() const
{
    // Checked before parsing: a deep or wide document costs the parser before it could be refused.
    if (const auto problem = jsonShapeProblem(request.body); !problem.empty()) throw HttpError(400, problem);
    // With exceptions turned off, a syntax error yields a discarded value, which the next check
    // turns into a 400.
    auto body = Json::parse(request.body, nullptr, false);
    if (body.is_discarded()) throw HttpError(400, "The request body is not valid JSON.");
    if (!body.is_object()) throw HttpError(400, "The request body must be a JSON object.");
    return body;
}

std::string Call::query(const char* name) const
{
    return request.has_param(name) ? request.get_param_value(name) : std::string();
}

int pageParameter(const Call& call)
{
    const auto text = call.query("page");
    if (text.empty()) return 0;
    // Six digits at most, so the largest page is 999999 and std::stoi cannot overflow. A sign,
    // space or decimal point is refused too.
    if (text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
        throw HttpError(400, "The page must be a whole number from 0.");
    return std::stoi(text);
}

void sendJson(httplib::Response& response, const Json& answer, int status)
{
    response.status = status;
    // Invalid UTF-8 in a string is written as the replacement character; the default handler would
    // throw instead.
    response.set_content(answer.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
}

void sendError(httplib::Response& response, int status, const std::string& message)
{
    sendJson(response, Json{{"error", message}}, status);
}

bool takesGzip(const Call& call)
{
    return call.request.get_header_value("Accept-Encoding").find("gzip") != std::string::npos;
}

std::string gzipped(std::string_view text)
{
    z_stream stream{};
    // A window of 15 bits and 16 more: the gzip wrapper.
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("Could not pack the answer.");
    // deflateBound gives the worst-case packed size, so a single deflate call with Z_FINISH can
    // complete without growing the buffer.
    std::string out(deflateBound(&stream, uLong(text.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = uInt(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int rc = deflate(&stream, Z_FINISH);
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    // Checked only after deflateEnd, so the stream's memory is released on failure as well.
    if (rc != Z_STREAM_END) throw std::runtime_error("Could not pack the answer.");
    return out;
}

// Ask takesGzip before calling this: the request's Accept-Encoding is replaced here and no longer
// names gzip.
void sendPackedJson(Call& call, std::string packed)
{
    // The server owns the request: told the asker takes nothing packed, the library leaves the body as it is.
    auto& headers = const_cast<httplib::Request&>(call.request).headers;
    const auto [from, to] = headers.equal_range("Accept-Encoding");
    headers.erase(from, to);
    headers.emplace("Accept-Encoding", "identity");
    call.response.set_header("Content-Encoding", "gzip");
    call.response.status = 200;
    call.response.set_content(std::move(packed), "application/json");
}

std::string sessionToken(const httplib::Request& request)
{
    const auto header = request.get_header_value("Cookie");
    std::string_view rest = header;
    while (!rest.empty()) {
        const auto end = rest.find(';');
        const auto pair = trim(rest.substr(0, end));
        const auto equals = pair.find('=');
        // Split at the first "=", so a value may contain more of them: "nabru_session=a=b" gives
        // "a=b". The first matching cookie wins.
        if (equals != std::string_view::npos && trim(pair.substr(0, equals)) == kSessionCookie)
            return std::string(trim(pair.substr(equals + 1)));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return {};
}

std::string sessionCookieHeader(const std::string& token)
{
    return std::string(kSessionCookie) + "=" + token + "; HttpOnly; Path=/; SameSite=Strict";
}

std::string decodeSegment(std::string_view segment)
{
    std::string out;
    out.reserve(segment.size());
    for (std::size_t i = 0; i < segment.size(); ++i) {
        // Both digits must lie inside the segment; a cut-off or non-hex escape such as "%4" or
        // "%zz" is kept literally.
        if (segment[i] == '%' && i + 2 < segment.size()) {
            const int hi = hexValue(segment[i + 1]);
            const int lo = hexValue(segment[i + 2]);
            if (hi >= 0 && lo >= 0) {
                // "%2F" gives 2 * 16 + 15 = 47, a "/". Decoded output is not scanned again, so
                // "%2541" becomes "%41".
                out.push_back(char(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(segment[i]);
    }
    return out;
}
