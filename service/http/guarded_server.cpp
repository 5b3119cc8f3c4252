#include "http/guarded_server.h"

#include "http/request_limits.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Connections refused at the cap still need a thread to be told so.
constexpr std::size_t kSpareThreads = 32;
// Waits are cut into slices so that a stopping server is noticed.
constexpr std::chrono::milliseconds kSlice{100};
// After a refusal whose body was left unsent or unread, the rest is read and
// dropped for a moment: closing with unread input resets the connection, and the
// client could lose the answer.
constexpr std::chrono::milliseconds kLinger{1000};
constexpr std::size_t kLingerBytes = 4 * 1024 * 1024;
constexpr std::string_view kBusyBody = R"({"error":"The workspace service is busy. Try again soon."})";
// A new connection is judged as if it had already sent this much in this
// time: until it has had the time to show its pace, it is not taken for slow.
constexpr double kPaceCreditBytes = 1024;
constexpr double kPaceCreditSeconds = 0.25;

// An answer the service writes itself, for a request the library never sees.
struct PlainAnswer
{
    int status;
    std::string_view reason;
    std::string_view body;
};

thread_local bool t_closeAfterAnswer = false;
thread_local bool t_answerAsMade = false;

int remainingMs(Clock::time_point deadline, std::chrono::milliseconds cap)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return int(std::clamp(left, std::chrono::milliseconds(0), cap).count());
}

// Waits until the socket is ready for `events` or the deadline passes.
bool waitFor(socket_t sock, short events, Clock::time_point deadline)
{
    for (;;) {
        const int ms = remainingMs(deadline, std::chrono::hours(1));
        if (ms <= 0) return false;
        pollfd entry{sock, events, 0};
        const int ready = ::poll(&entry, 1, ms);
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

bool addressOf(const sockaddr_storage& address, std::string& ip, int& port)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    } else {
        return false;
    }
    ip = text;
    return true;
}

void endpoint(socket_t sock, bool peer, std::string& ip, int& port)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int rc = peer ? ::getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length)
                        : ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
    if (rc != 0 || !addressOf(address, ip, port)) {
        ip.clear();
        port = 0;
    }
}

std::string peerAddress(socket_t sock)
{
    std::string ip;
    int port = 0;
    endpoint(sock, true, ip, port);
    return ip;
}

std::string answerText(const PlainAnswer& answer, std::string_view extraHeaders = {})
{
    return "HTTP/1.1 " + std::to_string(answer.status) + " " + std::string(answer.reason) +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(answer.body.size()) + "\r\n" +
           std::string(extraHeaders) + "Connection: close\r\n\r\n" + std::string(answer.body);
}

void lingeringClose(socket_t sock)
{
    ::shutdown(sock, SHUT_WR);
    const auto until = Clock::now() + kLinger;
    std::size_t dropped = 0;
    char scratch[16384];
    while (dropped < kLingerBytes && waitFor(sock, POLLIN, until)) {
        const auto n = ::recv(sock, scratch, sizeof scratch, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        dropped += std::size_t(n);
    }
    ::close(sock);
}

// A thread for each connection, made as needed up to a cap; past it,
// connections wait their turn.
class GrowingPool final : public httplib::TaskQueue
{
public:
    explicit GrowingPool(std::size_t maxThreads) : m_maxThreads(maxThreads) {}

    void enqueue(std::function<void()> fn) override
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(fn));
        // Woken threads take jobs later: each job beyond the waiting threads gets a new one.
        if (m_jobs.size() > m_waiting && m_threads.size() < m_maxThreads) m_threads.emplace_back([this] { work(); });
        m_changed.notify_one();
    }

    void shutdown() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        for (auto& thread : m_threads) thread.join();
    }

private:
    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_waiting;
            m_changed.wait(lock, [this] { return !m_jobs.empty() || m_stopping; });
            --m_waiting;
            if (m_jobs.empty()) return;
            auto job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    const std::size_t m_maxThreads;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_threads;
    std::size_t m_waiting = 0;
    bool m_stopping = false;
};

// One connection's bytes. A request's head is read whole before the library
// sees any of it, within the request's deadline; the body follows under the
// same deadline, and the answer has its own. What has arrived of the request
// is told as it comes, and whether it is whole (or being answered).
class ConnectionStream final : public httplib::Stream
{
public:
    using Progress = std::function<void(std::size_t received, bool whole)>;

    ConnectionStream(socket_t sock, const GuardedServer::Limits& limits, Progress progress)
        : m_socket(sock), m_limits(limits), m_progress(std::move(progress))
    {
    }

    void startRequest()
    {
        m_buffer.erase(0, m_offset);
        m_offset = 0;
        m_scanned = 0;
        m_checkedLines = 0;
        m_readBy = Clock::now() + m_limits.request;
        m_writeBy.reset();
        m_expected.reset();
        m_refusal.reset();
        m_received = m_buffer.size();
        m_whole = false;
        report();
    }
    [[nodiscard]] bool hasBuffered() const { return m_offset < m_buffer.size(); }
    [[nodiscard]] bool failed() const { return m_failed; }
    // Why the head was refused, when its bytes made it clear; nothing when the
    // connection simply ended or ran out of time.
    [[nodiscard]] const std::optional<PlainAnswer>& refusal() const { return m_refusal; }

    // Reads the request's head whole; false when it did not come, or came
    // broken or too large (see refusal()).
    bool receiveHead()
    {
        for (;;) {
            const auto from = std::max(m_offset, m_scanned >= 3 ? m_scanned - 3 : 0);
            const auto end = m_buffer.find("\r\n\r\n", from);
            // The library would wait for a CR LF that never comes; a bare LF is answered at once.
            if (hasBareLineFeed(end == std::string::npos ? m_buffer.size() : end + 4))
                return refuse({400, "Bad Request",
                               R"({"error":"The request's lines must end with a carriage return and a line feed."})"});
            if (end != std::string::npos) {
                ignoreRanges(m_offset, end + 2);
                m_expected = end + 4 - m_offset + bodyLength(m_offset, end + 2);
                report();
                return true;
            }
            m_scanned = m_buffer.size();
            if (m_buffer.size() - m_offset > m_limits.headBytes) {
                if (m_buffer.find('\n', m_offset) == std::string::npos)
                    return refuse({414, "URI Too Long", R"({"error":"The request's address is too long."})"});
                return refuse({431, "Request Header Fields Too Large",
                               R"({"error":"The request's headers are too large."})"});
            }
            if (!waitFor(m_socket, POLLIN, m_readBy)) return headFailed();
            char chunk[8192];
            const auto n = ::recv(m_socket, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n == 0 && hasBuffered())
                return refuse(
                    {400, "Bad Request", R"({"error":"The request ended before its headers were complete."})"});
            if (n <= 0) return headFailed();
            m_buffer.append(chunk, std::size_t(n));
            m_received += std::size_t(n);
            report();
        }
    }

    bool is_readable() const override { return hasBuffered() || waitFor(m_socket, POLLIN, m_readBy); }
    bool is_writable() const override { return waitFor(m_socket, POLLOUT, writeDeadline()); }

    ssize_t read(char* ptr, size_t size) override
    {
        if (hasBuffered()) {
            const auto n = std::min(size, m_buffer.size() - m_offset);
            std::memcpy(ptr, m_buffer.data() + m_offset, n);
            m_offset += n;
            return ssize_t(n);
        }
        for (;;) {
            if (!waitFor(m_socket, POLLIN, m_readBy)) return fail();
            const auto n = ::recv(m_socket, ptr, size, MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n < 0) return fail();
            m_received += std::size_t(n);
            report();
            return n;
        }
    }

    ssize_t write(const char* ptr, size_t size) override
    {
        // Once answering, the request is decided: its connection no longer makes room for others.
        if (!m_whole) {
            m_whole = true;
            report();
        }
        const auto deadline = writeDeadline();
        std::size_t done = 0;
        while (done < size) {
            if (!waitFor(m_socket, POLLOUT, deadline)) return fail();
            const auto n = ::send(m_socket, ptr + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n < 0) return fail();
            done += std::size_t(n);
        }
        if (t_answerAsMade) m_writeBy.reset();
        return ssize_t(done);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { endpoint(m_socket, true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { endpoint(m_socket, false, ip, port); }
    socket_t socket() const override { return m_socket; }

private:
    ssize_t fail()
    {
        m_failed = true;
        return -1;
    }

    bool headFailed()
    {
        m_failed = true;
        return false;
    }

    bool refuse(PlainAnswer answer)
    {
        m_refusal = answer;
        return headFailed();
    }

    void report()
    {
        if (m_expected && m_received >= *m_expected) m_whole = true;
        m_progress(m_received, m_whole);
    }

    Clock::time_point writeDeadline() const
    {
        if (!m_writeBy) m_writeBy = Clock::now() + m_limits.answer;
        return *m_writeBy;
    }

    // A line feed without its carriage return in the head up to `end`.
    bool hasBareLineFeed(std::size_t end)
    {
        for (auto at = m_buffer.find('\n', std::max(m_offset, m_checkedLines)); at != std::string::npos && at < end;
             at = m_buffer.find('\n', at + 1)) {
            if (at == m_offset || m_buffer[at - 1] != '\r') return true;
        }
        m_checkedLines = std::max(m_checkedLines, std::min(end, m_buffer.size()));
        return false;
    }

    // True when the line at `start` names the header `name` (lower case, with its colon).
    bool lineNames(std::size_t start, std::size_t end, std::string_view name) const
    {
        if (start + name.size() > end) return false;
        for (std::size_t i = 0; i < name.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(m_buffer[start + i])) != name[i]) return false;
        return true;
    }

    // The body the head's Content-Length announces; none when it states none
    // or no valid one (such a request is refused from its headers).
    std::size_t bodyLength(std::size_t begin, std::size_t end) const
    {
        constexpr std::string_view kName = "content-length:";
        for (auto line = m_buffer.find("\r\n", begin); line != std::string::npos && line < end;
             line = m_buffer.find("\r\n", line + 2)) {
            const auto start = line + 2;
            if (!lineNames(start, end, kName)) continue;
            auto value = std::string_view(m_buffer).substr(start + kName.size());
            value = value.substr(0, value.find("\r\n"));
            const auto first = value.find_first_not_of(" \t");
            const auto last = value.find_last_not_of(" \t");
            if (first == std::string_view::npos) return 0;
            const auto length = declaredLength(value.substr(first, last - first + 1));
            return length < 0 ? 0 : std::size_t(std::min<long long>(length, 1LL << 40));
        }
        return 0;
    }

    // Every answer is a whole JSON document or photo: a Range header is renamed
    // in the head, so the library neither slices an answer nor refuses it.
    void ignoreRanges(std::size_t begin, std::size_t end)
    {
        for (auto line = m_buffer.find("\r\n", begin); line != std::string::npos && line < end;
             line = m_buffer.find("\r\n", line + 2)) {
            const auto start = line + 2;
            if (start + 6 > end) break;
            if (lineNames(start, end, "range:")) m_buffer.replace(start, 5, "X-Rng");
        }
    }

    const socket_t m_socket;
    const GuardedServer::Limits& m_limits;
    const Progress m_progress;
    std::string m_buffer;
    std::size_t m_offset = 0;
    std::size_t m_scanned = 0;
    std::size_t m_checkedLines = 0;
    std::size_t m_received = 0;
    std::optional<std::size_t> m_expected; // head and body, once the head is known
    Clock::time_point m_readBy;
    mutable std::optional<Clock::time_point> m_writeBy;
    std::optional<PlainAnswer> m_refusal;
    bool m_whole = false;
    bool m_failed = false;
};

// Bytes per second of the request under way, with the credit of a new connection.
double pace(std::size_t received, Clock::duration age)
{
    return (double(received) + kPaceCreditBytes) / (std::chrono::duration<double>(age).count() + kPaceCreditSeconds);
}

} // namespace

void writeAnswerAsItIsMade(httplib::Response&) { t_answerAsMade = true; }

void closeAfterThisAnswer(httplib::Response& response)
{
    response.set_header("Connection", "close");
    t_closeAfterAnswer = true;
}

GuardedServer::GuardedServer()
{
    const auto threads = m_limits.connections + kSpareThreads;
    new_task_queue = [threads] { return new GrowingPool(threads); };
    // Only named in the answers' Keep-Alive header; the waits are this class's own.
    set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(m_limits.keptAlive).count());
    set_keep_alive_max_count(m_limits.requestsPerConnection);
    // The library's default (port reuse) lets a second service listen on the same port and take
    // half of the first one's connections, and address reuse still lets two services that bind
    // at the same moment both listen. No reuse at all: a port in use is refused, and the start
    // command then takes another.
    set_socket_options([](socket_t) {});
}

void GuardedServer::widenBacklog()
{
    if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, SOMAXCONN);
}

bool GuardedServer::process_and_close_socket(socket_t sock)
{
    Entry entry;
    if (!admit(sock, peerAddress(sock), entry)) {
        const auto answer = answerText({503, "Service Unavailable", kBusyBody}, "Retry-After: 1\r\n");
        ::send(sock, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        lingeringClose(sock);
        return false;
    }
    serve(sock, entry);
    return true;
}

void GuardedServer::serve(socket_t sock, Entry entry)
{
    ConnectionStream stream(sock, m_limits,
                            [this, entry](std::size_t received, bool whole) { progress(entry, received, whole); });
    bool linger = false;
    for (std::size_t served = 0; served < m_limits.requestsPerConnection; ++served) {
        if (!stream.hasBuffered() && !waitForRequest(sock, entry, served == 0 ? m_limits.idle : m_limits.keptAlive)) break;
        setPhase(entry, Phase::receiving);
        stream.startRequest();
        if (!stream.receiveHead()) {
            if (stream.refusal() && !evicted(entry)) {
                const auto answer = answerText(*stream.refusal());
                stream.write(answer.data(), answer.size());
                linger = true;
            }
            break;
        }
        t_closeAfterAnswer = false;
        t_answerAsMade = false;
        bool closed = false;
        const bool ok = process_request(stream, served + 1 == m_limits.requestsPerConnection, closed, nullptr);
        if (t_closeAfterAnswer) {
            linger = true;
            break;
        }
        if (!ok || closed || stream.failed()) break;
    }
    forget(entry);
    if (linger) {
        lingeringClose(sock);
    } else {
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
    }
}

bool GuardedServer::admit(socket_t sock, const std::string& address, Entry& entry)
{
    std::lock_guard lock(m_mutex);
    std::size_t total = 0;
    std::size_t same = 0;
    for (const auto& connection : m_connections) {
        if (connection.evicted) continue;
        ++total;
        if (connection.address == address) ++same;
    }
    const auto now = Clock::now();
    const bool addressFull = same >= m_limits.connectionsPerAddress;
    if (addressFull || total >= m_limits.connections) {
        // The slowest request makes room: the fewest bytes for the time it has taken (an idle
        // connection sends none), the longest so among equals. One being answered never does.
        auto slowest = m_connections.end();
        double slowestPace = 0;
        for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
            if (it->evicted || it->phase == Phase::answering || (addressFull && it->address != address)) continue;
            const auto itPace = pace(it->received, now - it->since);
            if (slowest == m_connections.end() || itPace < slowestPace ||
                (itPace == slowestPace && it->since < slowest->since)) {
                slowest = it;
                slowestPace = itPace;
            }
        }
        if (slowest == m_connections.end()) return false;
        slowest->evicted = true;
        ::shutdown(slowest->socket, SHUT_RDWR);
    }
    entry = m_connections.insert(m_connections.end(), Connection{sock, address, Phase::waiting, false, now, 0});
    return true;
}

void GuardedServer::setPhase(Entry entry, Phase phase)
{
    std::lock_guard lock(m_mutex);
    entry->phase = phase;
    entry->since = Clock::now();
    entry->received = 0;
}

void GuardedServer::progress(Entry entry, std::size_t received, bool whole)
{
    std::lock_guard lock(m_mutex);
    entry->received = received;
    if (whole) entry->phase = Phase::answering;
}

bool GuardedServer::evicted(Entry entry)
{
    std::lock_guard lock(m_mutex);
    return entry->evicted;
}

bool GuardedServer::waitForRequest(socket_t sock, Entry entry, std::chrono::milliseconds wait)
{
    setPhase(entry, Phase::waiting);
    const auto until = Clock::now() + wait;
    for (;;) {
        if (evicted(entry) || stopping()) return false;
        const int ms = remainingMs(until, kSlice);
        if (ms <= 0) return false;
        pollfd ready{sock, POLLIN, 0};
        const int rc = ::poll(&ready, 1, ms);
        if (rc < 0 && errno != EINTR) return false;
        if (rc > 0) {
            std::lock_guard lock(m_mutex);
            if (entry->evicted) return false;
            entry->phase = Phase::receiving;
            entry->since = Clock::now();
            return true;
        }
    }
}

// Under the lock, so that no eviction reaches a socket number already reused.
void GuardedServer::forget(Entry entry)
{
    std::lock_guard lock(m_mutex);
    m_connections.erase(entry);
}
