#pragma once

// The host's side of the messenger the application library calls: one handler per channel name,
// each message answered exactly once on the interface thread. Nobody listening means the empty
// answer, which the application reads as "not implemented".
#include "host_bridge.h"

#include <QByteArray>
#include <QHash>

#include <functional>
#include <memory>

class HostReply
{
public:
    HostReply() = default;
    HostReply(NabruReply reply, void* context);

    // Sends the answer; every later call does nothing, so a message is answered once.
    void send(const QByteArray& answer) const;
    void notImplemented() const { send({}); }

private:
    struct State;
    std::shared_ptr<State> m_state;
};

using HostMessageHandler = std::function<void(const QByteArray& message, const HostReply& reply)>;

class HostMessenger
{
public:
    HostMessenger();
    HostMessenger(const HostMessenger&) = delete;
    HostMessenger& operator=(const HostMessenger&) = delete;

    // Replaces the channel's handler; an empty one removes it.
    void setMessageHandler(const QByteArray& channel, HostMessageHandler handler);

    // What the application library is given; lives as long as this messenger.
    [[nodiscard]] const NabruHostMessenger* bridge() const { return &m_bridge; }

    // The same road as the library's calls, for the host's own tests.
    void send(const QByteArray& channel, const QByteArray& message, const HostReply& reply) const;

private:
    static void deliver(void* context, const char* channel, const unsigned char* data, size_t size, NabruReply reply,
                        void* replyContext);

    QHash<QByteArray, HostMessageHandler> m_handlers;
    NabruHostMessenger m_bridge{};
};
