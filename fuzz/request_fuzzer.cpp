// libFuzzer target for the service's request path: the library's request parser, the service's
// refusals from the head, the body reading and its JSON shape checks, the router and every
// route's body reader, with the real routes and a real store of the demo workspace.
//
// The service runs in this process on a loopback port; each input becomes one request on a
// connection of its own. An input reads like a request, with what the fuzzer cannot know filled in:
//
//     METHOD TARGET [WHO]
//     Name: value            (any number of header lines, up to the first empty line)
//
//     body
//
// WHO is "owner" (the default: the demo workspace's owner is signed in), "staff" (a demo
// teammate), "nobody" (no session); any other word is sent as the HTTP version, signed in as the
// owner. The fuzzer adds Host, the session cookie, Content-Type (unless given), Content-Length and
// Connection: close, and drops a Connection header of the input; it reads the answer by its
// length, as the service may keep the connection open after a request it could not read.
//
// A finding is a crash, a sanitizer report, or an answer 500 or above other than a deliberate 503
// (an exception no route expected): this program stops on it, and libFuzzer keeps the input.
// `request_fuzzer <file>...` replays inputs; with NABRU_FUZZ_VERBOSE set it prints each answer's status.

#include "access/accounts.h"
#include "access/secure_random.h"
#include "cli/serve_options.h"
#include "demo/seed.h"
#include "http/http_service.h"
#include "storage/store.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// A route that takes longer than this under the sanitizers is a finding of its own (a hang).
constexpr int kAnswerSeconds = 30;
constexpr auto kToday = "2026-12-31";

struct Service
{
    std::filesystem::path root;
    ServeOptions options;
    std::optional<Store> store;
    std::optional<HttpService> http;
    std::thread listener;
    int port = 0;
    std::string ownerToken;
    std::string staffToken;
    bool verbose = false; // NABRU_FUZZ_VERBOSE: each answer's status and request line, for reading a finding
};

// Made once and never destroyed: the server's threads may still run while the program exits.
Service* g_service = nullptr;

constexpr auto kRootPrefix = "nabru-fuzz-";

// A run that stopped on a finding left its data root behind; those of runs no longer alive go.
void removeLeftRoots(const std::filesystem::path& base)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(base, error)) {
        const auto name = entry.path().filename().string();
        if (!name.starts_with(kRootPrefix)) continue;
        const auto pid = std::atoi(name.c_str() + std::strlen(kRootPrefix));
        if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) std::filesystem::remove_all(entry.path(), error);
    }
}

std::filesystem::path freshRoot()
{
    // On a memory file system when there is one: every write waits for its data to reach the disk.
    std::string base = "/dev/shm";
    if (access(base.c_str(), W_OK) != 0) {
        const char* tmp = std::getenv("TMPDIR");
        base = tmp && *tmp ? tmp : "/tmp";
    }
    removeLeftRoots(base);
    std::string pattern = base + "/" + kRootPrefix + std::to_string(::getpid()) + "-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("request_fuzzer: mkdtemp");
        std::abort();
    }
    return pattern;
}

// Sessions made in the store, so that a request that signs out, or changes a password, costs
// the next inputs nothing.
void openSessions(Service& service)
{
    service.store->with([&](SqliteDb& db) {
        service.ownerToken.clear();
        service.staffToken.clear();
        if (const auto owner = findDemoUser(db); owner && owner->active) {
            service.ownerToken = secureRandomHex(32);
            insertSession(db, service.ownerToken, owner->id);
        }
        for (const auto& user : listUsers(db, kDemoWorkspaceId)) {
            if (!user.active || user.role == "owner" || user.demoLogin) continue;
            service.staffToken = secureRandomHex(32);
            insertSession(db, service.staffToken, user.id);
            break;
        }
    });
}

void removeRoot()
{
    if (!g_service) return;
    g_service->http->stop();
    if (g_service->listener.joinable()) g_service->listener.join();
    std::error_code ignored;
    std::filesystem::remove_all(g_service->root, ignored);
}

void start()
{
    std::signal(SIGPIPE, SIG_IGN);
    auto* service = new Service;
    service->root = freshRoot();
    service->options.dataRoot = service->root.string();
    service->options.seed = "demo";
    service->options.today = kToday;
    service->options.manualDeliveryClock = true;
    service->verbose = std::getenv("NABRU_FUZZ_VERBOSE") != nullptr;
    service->store.emplace(service->options.dataRoot);
    applySeed(*service->store, service->options, kToday);
    service->http.emplace(*service->store, service->options);
    const auto origin = service->http->bind();
    service->port = std::stoi(origin.substr(origin.rfind(':') + 1));
    service->listener = std::thread([service] { service->http->listen(); });
    while (!service->http->listening()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    openSessions(*service);
    g_service = service;
    std::atexit(removeRoot);
}

bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view nextLine(std::string_view& rest)
{
    const auto end = rest.find('\n');
    auto line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

std::string withoutLineBreaks(std::string_view text)
{
    std::string out;
    for (const char c : text)
        if (c != '\r' && c != '\n') out.push_back(c);
    return out;
}

struct Request
{
    std::string method;
    std::string head; // the whole head, up to and with its empty line
    std::string body;
    bool signedIn = false;
};

Request requestFrom(std::string_view input, const Service& service)
{
    Request request;
    auto rest = input;
    auto line = nextLine(rest);
    // METHOD TARGET [WHO]
    const auto firstSpace = line.find(' ');
    request.method = std::string(line.substr(0, firstSpace));
    std::string_view target = firstSpace == std::string_view::npos ? std::string_view("/") : line.substr(firstSpace + 1);
    std::string_view who = "owner";
    if (const auto lastSpace = target.rfind(' '); lastSpace != std::string_view::npos) {
        who = target.substr(lastSpace + 1);
        target = target.substr(0, lastSpace);
    }
    std::string version = "HTTP/1.1";
    std::string token;
    if (who == "staff") {
        token = service.staffToken;
    } else if (who != "nobody") {
        token = service.ownerToken;
        if (who != "owner") version = std::string(who);
    }
    request.signedIn = !token.empty();

    auto& head = request.head;
    head = request.method + " " + std::string(target) + " " + withoutLineBreaks(version) + "\r\n";
    head += "Host: 127.0.0.1:" + std::to_string(service.port) + "\r\n";
    if (!token.empty()) head += std::string("Cookie: ") + kSessionCookie + "=" + token + "\r\n";
    bool typed = false;
    while (!rest.empty()) {
        line = nextLine(rest);
        if (line.empty()) break;
        const auto name = line.substr(0, line.find(':'));
        if (sameName(name, "Connection")) continue;
        typed = typed || sameName(name, "Content-Type");
        head += std::string(line) + "\r\n";
    }
    request.body = std::string(rest);
    if (!typed) head += "Content-Type: application/json\r\n";
    head += "Content-Length: " + std::to_string(request.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    return request;
}

bool sendAll(int socket, std::string_view bytes)
{
    while (!bytes.empty()) {
        const auto sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue; // the fuzzer's own timer signal
        if (sent <= 0) return false; // refused early: the service closed its side
        bytes.remove_prefix(std::size_t(sent));
    }
    return true;
}

// Where the answer that begins `answer` ends (after any 100 Continue before it), or npos while it
// is not all there. An answer of unknown length ends with the connection.
std::size_t answerEnd(std::string_view answer, bool head)
{
    std::size_t at = 0;
    while (true) {
        const auto headEnd = answer.find("\r\n\r\n", at);
        if (headEnd == std::string_view::npos) return std::string_view::npos;
        const auto lines = answer.substr(at, headEnd + 2 - at);
        const auto bodyStart = headEnd + 4;
        if (lines.size() > 9 && lines[9] == '1') { // 1xx: the answer follows
            at = bodyStart;
            continue;
        }
        std::optional<std::size_t> length;
        bool chunked = false;
        auto rest = lines.substr(lines.find("\r\n") + 2);
        while (!rest.empty()) {
            const auto lineEnd = rest.find("\r\n");
            const auto line = rest.substr(0, lineEnd);
            rest = rest.substr(lineEnd + 2);
            const auto colon = line.find(':');
            if (colon == std::string_view::npos) continue;
            auto value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
            if (sameName(line.substr(0, colon), "Content-Length")) length = std::stoul(std::string(value));
            if (sameName(line.substr(0, colon), "Transfer-Encoding")) chunked = value.find("chunked") != value.npos;
        }
        if (head) return bodyStart;
        if (chunked) {
            const auto last = answer.find("\r\n0\r\n\r\n", bodyStart - 2);
            return last == std::string_view::npos ? std::string_view::npos : last + 7;
        }
        if (!length) return std::string_view::npos;
        return answer.size() >= bodyStart + *length ? bodyStart + *length : std::string_view::npos;
    }
}

// Connects to the service on loopback. A signal (the fuzzer's own timer) may interrupt connect,
// which then goes on by itself: its end is waited for, not started again.
bool connectLoopback(int socket, int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
    if (errno != EINTR) return false;
    pollfd ready{socket, POLLOUT, 0};
    int polled = 0;
    do {
        polled = ::poll(&ready, 1, kAnswerSeconds * 1000);
    } while (polled < 0 && errno == EINTR);
    if (polled <= 0) return false;
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
        errno = error;
        return false;
    }
    return true;
}

// The answer, read as far as it goes: the service may keep the connection open after it.
std::string exchange(const Service& service, const Request& request)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket < 0) {
        std::perror("request_fuzzer: socket");
        std::abort();
    }
    timeval timeout{kAnswerSeconds, 0};
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (!connectLoopback(socket, service.port)) {
        std::perror("request_fuzzer: connect");
        std::abort();
    }
    if (sendAll(socket, request.head)) (void)sendAll(socket, request.body);
    std::string answer;
    char buffer[16384];
    while (answerEnd(answer, request.method == "HEAD") == std::string::npos) {
        const auto got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got > 0) {
            answer.append(buffer, std::size_t(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            std::cerr << "request_fuzzer: no whole answer within " << kAnswerSeconds << " s to:\n"
                      << request.head << std::endl;
            std::abort();
        }
        break; // closed: with or without an answer
    }
    // Closed with a reset, so that no connection waits out its time in the kernel: an input a
    // few milliseconds long would otherwise use up the loopback's ports.
    const linger reset{1, 0};
    setsockopt(socket, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(socket);
    return answer;
}

// The status of the final answer (after any 100 Continue); 0 when there was none.
int statusOf(std::string_view answer)
{
    while (answer.starts_with("HTTP/")) {
        const auto space = answer.find(' ');
        if (space == std::string_view::npos || answer.size() < space + 4) return 0;
        const auto code = answer.substr(space + 1, 3);
        if (code.find_first_not_of("0123456789") != std::string_view::npos) return 0;
        const int status = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
        if (status >= 200) return status;
        const auto end = answer.find("\r\n\r\n");
        if (end == std::string_view::npos) return 0;
        answer.remove_prefix(end + 4);
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto& service = *g_service;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    auto request = requestFrom(input, service);
    auto answer = exchange(service, request);
    auto status = statusOf(answer);
    if (status == 401 && request.signedIn) {
        // The input (or one before it) ended the session: again with fresh ones.
        openSessions(service);
        request = requestFrom(input, service);
        answer = exchange(service, request);
        status = statusOf(answer);
    }
    if (service.verbose) std::cerr << "request_fuzzer: " << status << " " << request.head.substr(0, request.head.find('\r')) << std::endl;
    if (status >= 500 && status != 503) {
        std::cerr << "request_fuzzer: answer " << status << " to:\n"
                  << request.head << request.body << "\n---- answer:\n"
                  << answer.substr(0, 4096) << std::endl;
        std::abort();
    }
    return 0;
}
