// nabru-bridge: the bridge a user runs on the computer that runs Tally. It takes a connection
// code made in Nabru (from standard input, so it never stands on a command line other users can
// read, or after --code), pairs with the workspace service the code names, then keeps in contact
// by a heartbeat every few seconds until it is stopped (Ctrl+C or SIGTERM), when it tells the
// service it went offline. The bridge credential it receives stays in memory only.
#include "cli/bridge_version.h"
#include "common/json.h"
#include "customisation/pack_signature.h"

#include <httplib.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>

namespace {

constexpr auto kCodePrefix = "NABRU1.";
constexpr std::size_t kMostCode = 4096;
constexpr auto kUsage = "usage: nabru-bridge [--code <connection code>]\n"
                        "Without --code the connection code is read from standard input.";
constexpr auto kCodeNotValid = "This connection code is not valid. Create a new code in Nabru.";
constexpr auto kNotHere = "This bridge connects only to a Nabru workspace on this computer (http://127.0.0.1).";
constexpr auto kUnreachable = "The workspace cannot be reached. Check that Nabru is running, then start the bridge again.";

struct Code
{
    std::string text;
    std::string workspace;
    int port = 0;
    std::string apiBase; // the path below the address, "/api" or "/nabru/api"
};

struct Failure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

std::string trimmed(std::string text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

Code readCode(const std::string& text)
{
    if (text.size() > kMostCode || text.rfind(kCodePrefix, 0) != 0) throw Failure(kCodeNotValid);
    const auto bytes = fromBase64Url(std::string_view(text).substr(std::string_view(kCodePrefix).size()));
    const auto content = bytes ? Json::parse(*bytes, nullptr, false) : Json();
    if (!content.is_object() || !content.value("backendUrl", Json()).is_string() ||
        !content.value("workspace", Json()).is_string() || !content.value("secret", Json()).is_string())
        throw Failure(kCodeNotValid);
    // The secret goes only to a service on this computer, never over a network in the clear.
    static const std::regex loopback(R"(http://127\.0\.0\.1:([0-9]{1,5})(/[A-Za-z0-9._~-]+)*/?)");
    const auto url = content["backendUrl"].get<std::string>();
    std::smatch match;
    if (!std::regex_match(url, match, loopback)) throw Failure(kNotHere);
    const int port = std::stoi(match[1].str());
    if (port < 1 || port > 65535) throw Failure(kNotHere);
    std::string path = url.substr(match.position(1) + match.length(1));
    while (!path.empty() && path.back() == '/') path.pop_back();
    return Code{text, content["workspace"].get<std::string>(), port, path + "/api"};
}

std::unique_ptr<httplib::Client> clientFor(const Code& code)
{
    auto client = std::make_unique<httplib::Client>("127.0.0.1", code.port);
    client->set_connection_timeout(std::chrono::seconds(5));
    client->set_read_timeout(std::chrono::seconds(15));
    client->set_write_timeout(std::chrono::seconds(15));
    return client;
}

// The service's own text of a refusal, else the plain one.
std::string refusalOf(const httplib::Result& result)
{
    if (!result) return kUnreachable;
    const auto answer = Json::parse(result->body, nullptr, false);
    if (answer.is_object() && answer.value("error", Json()).is_string()) return answer["error"].get<std::string>();
    return "The workspace refused the bridge (" + std::to_string(result->status) + ").";
}

struct Pairing
{
    std::string credential;
    std::string label;
    int heartbeatSeconds = 3;
};

Pairing pair(const Code& code)
{
    auto client = clientFor(code);
    const Json body{{"code", code.text}, {"version", kBridgeVersion}};
    const auto result = client->Post(code.apiBase + "/tally/bridge/pair", body.dump(), "application/json");
    if (!result || result->status != 200) throw Failure(refusalOf(result));
    const auto answer = Json::parse(result->body, nullptr, false);
    if (!answer.is_object() || !answer.value("credential", Json()).is_string()) throw Failure(kUnreachable);
    Pairing pairing;
    pairing.credential = answer["credential"].get<std::string>();
    pairing.label = answer.value("workspaceLabel", Json()).is_string() ? answer["workspaceLabel"].get<std::string>() : "";
    if (pairing.label.empty()) pairing.label = "your Nabru workspace";
    if (answer.value("heartbeatSeconds", Json()).is_number_integer())
        pairing.heartbeatSeconds = std::clamp(answer["heartbeatSeconds"].get<int>(), 1, 30);
    return pairing;
}

httplib::Result contact(const Code& code, const Pairing& pairing, const char* what)
{
    auto client = clientFor(code);
    const httplib::Headers headers{{"Authorization", "Bearer " + pairing.credential}};
    const Json body{{"workspace", code.workspace}};
    return client->Post(code.apiBase + "/tally/bridge/" + what, headers, body.dump(), "application/json");
}

// The heartbeat, on a thread of its own until told to stop. It ends the program (SIGUSR1 to the
// waiting main thread) when the service no longer knows the credential.
class Heartbeat
{
public:
    Heartbeat(const Code& code, const Pairing& pairing) : m_code(code), m_pairing(pairing) {}

    void start() { m_thread = std::thread([this] { run(); }); }
    void stop()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }
    [[nodiscard]] bool revoked() const { return m_revoked; }

private:
    void run()
    {
        bool reachable = true;
        std::unique_lock lock(m_mutex);
        while (!m_wake.wait_for(lock, std::chrono::seconds(m_pairing.heartbeatSeconds), [this] { return m_stopping; })) {
            lock.unlock();
            const auto result = contact(m_code, m_pairing, "heartbeat");
            lock.lock();
            if (result && (result->status == 401 || result->status == 403)) {
                std::cerr << refusalOf(result) << std::endl;
                m_revoked = true;
                kill(getpid(), SIGUSR1);
                return;
            }
            const bool now = result && result->status == 200;
            if (reachable && !now) std::cerr << "The workspace cannot be reached. The bridge keeps trying." << std::endl;
            if (!reachable && now) std::cout << "Connected again." << std::endl;
            reachable = now;
        }
    }

    const Code& m_code;
    const Pairing& m_pairing;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::atomic<bool> m_revoked{false};
};

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string text;
    if (args.size() == 2 && args[0] == "--code") {
        text = args[1];
    } else if (args.empty()) {
        if (isatty(STDIN_FILENO)) std::cerr << "Paste the connection code from Nabru, then press Enter:" << std::endl;
        std::getline(std::cin, text);
    } else {
        std::cerr << kUsage << std::endl;
        return 2;
    }
    // Stop requests are taken by the main thread alone, waiting for them below.
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) sigaddset(&stops, signal);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    try {
        const auto code = readCode(trimmed(text));
        const auto pairing = pair(code);
        std::cout << "Paired with " << pairing.label << ". Keep this window open while you work with Tally." << std::endl;
        Heartbeat heartbeat(code, pairing);
        heartbeat.start();
        int received = 0;
        sigwait(&stops, &received);
        heartbeat.stop();
        if (heartbeat.revoked()) return 1;
        contact(code, pairing, "offline");
        std::cout << "Bridge stopped." << std::endl;
        return 0;
    } catch (const Failure& failure) {
        std::cerr << failure.what() << std::endl;
        return 1;
    }
}
