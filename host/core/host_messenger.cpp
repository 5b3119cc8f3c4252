/*
 * Routes messages from a bridge of plain function pointers to one handler per channel. deliver is
 * the entry the bridge holds: it wraps the raw reply pointer and its context in a HostReply, then
 * calls send to find and run the handler.
 */
#include "host_messenger.h"

// Shared by all copies of a HostReply, so an answer through one copy silences the others.
struct HostReply::State
{
    NabruReply reply = nullptr;
    void* context = nullptr;
    bool sent = false;
};

HostReply::HostReply(NabruReply reply, void* context) : m_state(std::make_shared<State>(State{reply, context, false})) {}

void HostReply::send(const QByteArray& answer) const
{
    if (!m_state || m_state->sent || !m_state->reply) return;
    // Set before the callback runs, so a send made from inside it does nothing.
    m_state->sent = true;
    m_state->reply(m_state->context, reinterpret_cast<const unsigned char*>(answer.constData()), size_t(answer.size()));
}

HostMessenger::HostMessenger()
{
    // The bridge keeps this object's address, so the messenger must stay where it is.
    m_bridge.context = this;
    m_bridge.send = &HostMessenger::deliver;
}

void HostMessenger::setMessageHandler(const QByteArray& channel, HostMessageHandler handler)
{
    if (handler) m_handlers.insert(channel, std::move(handler));
    else m_handlers.remove(channel);
}

void HostMessenger::send(const QByteArray& channel, const QByteArray& message, const HostReply& reply) const
{
    const auto it = m_handlers.constFind(channel);
    if (it == m_handlers.constEnd()) {
        reply.notImplemented();
        return;
    }
    // A copy: the handler may replace itself while it runs.
    const HostMessageHandler handler = *it;
    handler(message, reply);
}

void HostMessenger::deliver(void* context, const char* channel, const unsigned char* data, size_t size, NabruReply reply,
                            void* replyContext)
{
    const auto* messenger = static_cast<const HostMessenger*>(context);
    const HostReply answer(reply, replyContext);
    if (!channel) {
        answer.notImplemented();
        return;
    }
    // Both byte arrays copy their input, so a handler may keep them after this call returns.
    messenger->send(QByteArray(channel), QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), answer);
}
