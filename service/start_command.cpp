/*
 * Finds the workspace service running for a data root, or starts one, and prints its origin as
 * JSON. runStart looks for a live service, takes a file lock, looks again, and only then spawns
 * `serve` and polls until the published origin passes a health check. The lock is held until the
 * outcome is known, so a start that waited finds the finished service instead of spawning a second
 * one. The exit code is 0 with an origin, 2 for a wrong call or a missing data root, and 1 when
 * starting fails.
 */
#include "commands.h"

#include "desktop_publication.h"

#include <httplib.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <netinet/in.h>
#include <regex>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <arpa/inet.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPreferredPort = 4317;
// Applies to each spawn, and runStart may spawn twice.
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
    // The whole text must match, so another host or a trailing slash counts as no live service.
    if (!std::regex_match(origin, match, loopback)) return std::nullopt;
    httplib::Client client("127.0.0.1", std::stoi(match[1].str()));
    client.set_connection_timeout(2);
    client.set_read_timeout(5);
    const auto answer = client.Get("/api/health");
    if (!answer || answer->status != 200) return std::nullopt;
    // With exceptions off, broken JSON becomes a discarded value, which the object test below
    // turns away.
    const auto health = Json::parse(answer->body, nullptr, false);
    // The port may have passed to another program since the origin was published, so a 200 alone
    // is not enough.
    if (!health.is_object() || health.value("product", std::string()) != kProduct) return std::nullopt;
    return origin;
}

// Tests by binding and letting go again, so the answer can be out of date by the time the service
// binds. runStart covers that with a second attempt.
bool portFree(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Lets a port with only old, closing connections count as free; one with a listener still
    // fails to bind.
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
class StartLock
{
public:
    explicit StartLock(const std::filesystem::path& file)
    {
        // The lock belongs to the open file, so close-on-exec matters: a service that inherited
        // the descriptor would keep the lock for as long as it ran.
        m_fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) throw std::runtime_error("Could not open " + file.string() + ".");
        // 60 + 30 = 90 seconds, longer than one full wait for a service.
        const auto deadline = Clock::now() + kStartWait + std::chrono::seconds(30);
        // Tries without blocking and sleeps between attempts, since a blocking flock could not
        // keep to the deadline.
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) throw std::runtime_error("Could not lock " + file.string() + ".");
            if (Clock::now() > deadline) throw std::runtime_error("Another start of the workspace service did not finish.");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    // Closing the descriptor releases the lock; the file stays for the next start.
    ~StartLock() { ::close(m_fd); }
    StartLock(const StartLock&) = delete;
    StartLock& operator=(const StartLock&) = delete;

private:
    int m_fd = -1;
};

// Starts `serve` in its own session, detached from this process (which exits
// at once), with no terminal and its output appended to the log. Returns its pid.
pid_t spawnDetached(const std::string& self, const std::vector<std::string>& args, const std::filesystem::path& log)
{
    // Carries the service's pid back from the process in between. Close-on-exec keeps the service
    // from holding the pipe open.
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) throw std::runtime_error("Could not start the workspace service.");
    // Forks twice: the first child opens a new session, forks the service and exits. The service
    // is then no child of this process and no session leader, so it does not pick up a controlling
    // terminal.
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("Could not start the workspace service.");
    if (child == 0) {
        ::setsid();
        const pid_t service = ::fork();
        if (service == 0) {
            const int in = ::open("/dev/null", O_RDONLY);
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (in < 0 || out < 0) ::_exit(127);
            ::dup2(in, STDIN_FILENO);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
            // `self` is executed after this, so a relative path would be looked up from the root
            // folder.
            if (::chdir("/") != 0) ::_exit(127);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(self.c_str()));
            for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            ::execv(self.c_str(), argv.data());
            ::_exit(127);
        }
        (void)!::write(channel[1], &service, sizeof service);
        ::_exit(0);
    }
    ::close(channel[1]);
    pid_t service = -1;
    // A short read means the first child ended before reporting. A failed second fork reports -1,
    // and both end in the error below.
    if (::read(channel[0], &service, sizeof service) != sizeof service) service = -1;
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (service <= 0) throw std::runtime_error("Could not start the workspace service.");
    return service;
}

// Signal 0 only tests that the process exists; EPERM means it does, under another user.
bool running(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// With no origin, `exited` separates a service that ended from one that ran out of time.
struct StartResult
{
    std::optional<std::string> origin;
    bool exited = false; // the service ended without coming up
};

StartResult startAndWait(const std::string& self, const std::string& dataRoot, const std::filesystem::path& log,
                         int port)
{
    const auto pid = spawnDetached(
        self, {"serve", "--data-root", dataRoot, "--port", std::to_string(port), "--publish"}, log);
    const auto deadline = Clock::now() + kStartWait;
    while (Clock::now() < deadline) {
        if (auto origin = liveOrigin(dataRoot)) return {origin, false};
        // Looks once more after the process is gone, as an origin may have gone live since the
        // check above.
        if (!running(pid)) return {liveOrigin(dataRoot), true};
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // On timeout the spawned process is left running and `exited` stays false, so runStart does
    // not try again.
    return {};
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
        // Must stay a named variable: a temporary would release the lock at the end of this line.
        const StartLock lock(privateFolder / "start.lock");
        // Another start may have brought it up while this one waited for the lock.
        if (const auto origin = liveOrigin(dataRoot)) {
            printOrigin(*origin);
            return 0;
        }
        const auto log = logFolder / "workspace-service.log";
        // Port 0 lets the system choose a free one; the real port is then learnt from the
        // published origin.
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
