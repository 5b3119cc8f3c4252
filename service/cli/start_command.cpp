#include "cli/commands.h"

#include "cli/desktop_publication.h"

#include <httplib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <netinet/in.h>
#include <poll.h>
#include <regex>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <arpa/inet.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPreferredPort = 4317;
constexpr auto kStartWait = std::chrono::seconds(60);
constexpr auto kProduct = "Nabru Radod ER";

// The published origin, when a service answers /api/health there as ours.
std::optional<std::string> liveOrigin(const std::string& dataRoot)
{
    const auto record = readDesktopService(dataRoot);
    if (!record) return std::nullopt;
    const auto origin = (*record)["origin"].get<std::string>();
    std::smatch match;
    static const std::regex loopback(R"(http://127\.0\.0\.1:([0-9]{1,5}))");
    if (!std::regex_match(origin, match, loopback)) return std::nullopt;
    httplib::Client client("127.0.0.1", std::stoi(match[1].str()));
    client.set_connection_timeout(2);
    client.set_read_timeout(5);
    const auto answer = client.Get("/api/health");
    if (!answer || answer->status != 200) return std::nullopt;
    const auto health = Json::parse(answer->body, nullptr, false);
    if (!health.is_object() || health.value("product", std::string()) != kProduct) return std::nullopt;
    return origin;
}

bool portFree(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return free;
}

// Holds data/private/start.lock, so two starts on one data root never run two services.
// Waits for another start's lock in the kernel, woken by an alarm at the deadline.
class StartLock
{
public:
    explicit StartLock(const std::filesystem::path& file)
    {
        m_fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) throw std::runtime_error("Could not open " + file.string() + ".");
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) return;
        if (errno != EWOULDBLOCK && errno != EINTR) fail("Could not lock " + file.string() + ".");
        const auto limit = kStartWait + std::chrono::seconds(30);
        const auto deadline = Clock::now() + limit;
        struct sigaction wake{};
        wake.sa_handler = [](int) {};
        sigemptyset(&wake.sa_mask);
        // No SA_RESTART: the alarm breaks the wait.
        ::sigaction(SIGALRM, &wake, nullptr);
        ::alarm(unsigned(std::chrono::duration_cast<std::chrono::seconds>(limit).count()));
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) fail("Could not lock " + file.string() + ".");
            if (Clock::now() >= deadline) fail("Another start of the workspace service did not finish.");
        }
        ::alarm(0);
    }
    ~StartLock() { ::close(m_fd); }
    StartLock(const StartLock&) = delete;
    StartLock& operator=(const StartLock&) = delete;

private:
    [[noreturn]] void fail(const std::string& message)
    {
        ::alarm(0);
        ::close(m_fd);
        throw std::runtime_error(message);
    }

    int m_fd = -1;
};

// Starts `serve` in its own session, detached from this process (which exits
// at once), with no terminal and its output appended to the log. The service is
// handed `report`, a pipe's write end, as --ready-fd. Returns its pid.
pid_t spawnDetached(const std::string& self, const std::vector<std::string>& args, const std::filesystem::path& log,
                    int report)
{
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) throw std::runtime_error("Could not start the workspace service.");
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("Could not start the workspace service.");
    if (child == 0) {
        ::setsid();
        const pid_t service = ::fork();
        if (service == 0) {
            // A copy above the standard streams and without close-on-exec: the one the service keeps.
            const int ready = ::fcntl(report, F_DUPFD, 3);
            const int in = ::open("/dev/null", O_RDONLY);
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (ready < 0 || in < 0 || out < 0) ::_exit(127);
            ::dup2(in, STDIN_FILENO);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
            if (::chdir("/") != 0) ::_exit(127);
            auto all = args;
            all.push_back("--ready-fd");
            all.push_back(std::to_string(ready));
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(self.c_str()));
            for (const auto& arg : all) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            ::execv(self.c_str(), argv.data());
            ::_exit(127);
        }
        (void)!::write(channel[1], &service, sizeof service);
        ::_exit(0);
    }
    ::close(channel[1]);
    pid_t service = -1;
    if (::read(channel[0], &service, sizeof service) != sizeof service) service = -1;
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (service <= 0) throw std::runtime_error("Could not start the workspace service.");
    return service;
}

// The read end of the pipe a spawned service reports on.
class ReportPipe
{
public:
    ReportPipe()
    {
        if (::pipe2(m_ends, O_CLOEXEC) != 0) throw std::runtime_error("Could not start the workspace service.");
    }
    ~ReportPipe()
    {
        for (const int end : m_ends)
            if (end >= 0) ::close(end);
    }
    ReportPipe(const ReportPipe&) = delete;
    ReportPipe& operator=(const ReportPipe&) = delete;

    [[nodiscard]] int writeEnd() const { return m_ends[1]; }
    // Once the service holds its copy: the pipe ends when the service lets it go.
    void closeWriteEnd()
    {
        ::close(m_ends[1]);
        m_ends[1] = -1;
    }

    enum class Outcome { line, ended, timedOut };

    // Waits for the next line (into `line`), the end of the pipe or the deadline, whichever comes first.
    Outcome next(Clock::time_point deadline, std::string& line)
    {
        for (;;) {
            if (const auto end = m_buffer.find('\n'); end != std::string::npos) {
                line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return Outcome::line;
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return Outcome::timedOut;
            pollfd ready{m_ends[0], POLLIN, 0};
            const int polled = ::poll(&ready, 1, int(std::min<long long>(left, 60000)));
            if (polled < 0 && errno == EINTR) continue;
            if (polled == 0) continue;
            char chunk[4096];
            const auto got = polled < 0 ? -1 : ::read(m_ends[0], chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return Outcome::ended;
            // A report is one short line; anything longer is no report.
            if (m_buffer.size() + std::size_t(got) > kMaxReport) return Outcome::ended;
            m_buffer.append(chunk, std::size_t(got));
        }
    }

private:
    static constexpr std::size_t kMaxReport = 64 * 1024;
    int m_ends[2] = {-1, -1};
    std::string m_buffer;
};

struct StartResult
{
    std::optional<std::string> origin;
    bool exited = false; // the service ended without coming up
};

// Spawns the service and waits for what it reports: ready once it listens, or its
// failure, after which its end (the pipe closing) is awaited too.
StartResult startAndWait(const std::string& self, const std::string& dataRoot, const std::filesystem::path& log,
                         int port)
{
    ReportPipe report;
    spawnDetached(self, {"serve", "--data-root", dataRoot, "--port", std::to_string(port), "--publish"}, log,
                  report.writeEnd());
    report.closeWriteEnd();
    const auto deadline = Clock::now() + kStartWait;
    std::string line;
    auto outcome = report.next(deadline, line);
    if (outcome == ReportPipe::Outcome::line) {
        const auto told = Json::parse(line, nullptr, false);
        if (told.is_object() && told.contains("origin")) return {liveOrigin(dataRoot), false};
        while (outcome == ReportPipe::Outcome::line) outcome = report.next(deadline, line);
    }
    if (outcome == ReportPipe::Outcome::timedOut) return {};
    return {liveOrigin(dataRoot), true};
}

void printOrigin(const std::string& origin) { std::cout << Json{{"origin", origin}}.dump() << std::endl; }

} // namespace

int runStart(const std::vector<std::string>& args, const std::string& self)
{
    if (!args.empty()) {
        std::cerr << "start: takes no arguments." << std::endl;
        return 2;
    }
    const char* home = std::getenv("NABRU_DATA_HOME");
    if (!home || !*home) {
        std::cerr << "start: NABRU_DATA_HOME must name the data root." << std::endl;
        return 2;
    }
    // Absolute, because the service leaves this working folder behind.
    const std::string dataRoot = std::filesystem::absolute(home).lexically_normal().string();
    try {
        if (const auto origin = liveOrigin(dataRoot)) {
            printOrigin(*origin);
            return 0;
        }
        const auto privateFolder = std::filesystem::path(dataRoot) / "data" / "private";
        const auto logFolder = std::filesystem::path(dataRoot) / "data" / "logs";
        std::filesystem::create_directories(privateFolder);
        std::filesystem::create_directories(logFolder);
        ::chmod(privateFolder.c_str(), 0700);
        const StartLock lock(privateFolder / "start.lock");
        // Another start may have brought it up while this one waited for the lock.
        if (const auto origin = liveOrigin(dataRoot)) {
            printOrigin(*origin);
            return 0;
        }
        const auto log = logFolder / "workspace-service.log";
        const int port = portFree(kPreferredPort) ? kPreferredPort : 0;
        auto result = startAndWait(self, dataRoot, log, port);
        // The preferred port may have been taken between the test and the bind.
        if (!result.origin && result.exited && port != 0) result = startAndWait(self, dataRoot, log, 0);
        const auto& origin = result.origin;
        if (!origin) {
            std::cerr << "start: the workspace service did not come up; see " << log.string() << "." << std::endl;
            return 1;
        }
        printOrigin(*origin);
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "start: " << error.what() << std::endl;
        return 1;
    }
}
