#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <list>
#include <mutex>
#include <string>

// The library's server with connections handled so that a few slow or idle
// clients cannot take the service from everyone else: each connection has its
// own thread up to a cap, a request must arrive whole within a deadline (not
// per line), idle connections are closed after a short wait, and one address
// holds a bounded share of the connections. A full service makes room for a
// new connection by closing the one whose request comes slowest (an idle one
// sends nothing); only when every connection is being answered is it refused.
class GuardedServer : public httplib::Server
{
public:
    struct Limits
    {
        std::size_t connections = 256;
        std::size_t connectionsPerAddress = 128;
        std::size_t requestsPerConnection = 100;
        // Waiting for a new connection's first request.
        std::chrono::milliseconds idle{10000};
        // Waiting for the next request after an answer: longer than a client keeps an unused
        // connection (ours 30 s), so that the client closes it first and never sends a request
        // on a connection the service is closing. Floods of idle connections are met by eviction.
        std::chrono::milliseconds keptAlive{40000};
        std::chrono::milliseconds request{10000}; // head and body, from its first byte
        std::chrono::milliseconds answer{10000};  // writing the answer
        std::size_t headBytes = 32 * 1024;
    };

    GuardedServer();
    [[nodiscard]] const Limits& limits() const { return m_limits; }
    // After binding: the library listens with a backlog of 5, too few for a
    // client opening its connections at once.
    void widenBacklog();

private:
    enum class Phase
    {
        waiting,   // for a request
        receiving, // a request, not yet whole
        answering, // a whole request: never closed to make room
    };
    struct Connection
    {
        socket_t socket;
        std::string address;
        Phase phase = Phase::waiting;
        bool evicted = false;
        std::chrono::steady_clock::time_point since; // the phase's start
        std::size_t received = 0;                   // bytes of the request being received
    };
    using Entry = std::list<Connection>::iterator;

    bool process_and_close_socket(socket_t sock) override;
    void serve(socket_t sock, Entry entry);
    [[nodiscard]] bool admit(socket_t sock, const std::string& address, Entry& entry);
    void setPhase(Entry entry, Phase phase);
    void progress(Entry entry, std::size_t received, bool whole);
    [[nodiscard]] bool evicted(Entry entry);
    [[nodiscard]] bool waitForRequest(socket_t sock, Entry entry, std::chrono::milliseconds wait);
    void forget(Entry entry);
    [[nodiscard]] bool stopping() const { return svr_sock_ == INVALID_SOCKET; }

    Limits m_limits;
    std::mutex m_mutex;
    std::list<Connection> m_connections;
};

// Called while answering a request whose body is left unread (refused from its
// headers): the connection closes after this answer instead of reading the
// rest as the next request.
void closeAfterThisAnswer(httplib::Response& response);

// Called while answering a request whose answer is written as its work goes on, a line at a
// time (the commit of an upload): each write is held to the answer's deadline on its own, so a
// long answer is not cut while its lines keep coming.
void writeAnswerAsItIsMade(httplib::Response& response);
