#include "api/native_channel.h"

#include <QHash>

namespace {

// Registered and called on the interface thread only.
QHash<QString, NativeMethodHandler>& handlers()
{
    static QHash<QString, NativeMethodHandler> registered;
    return registered;
}

}  // namespace

void registerNativeChannel(const QString& channel, NativeMethodHandler handler)
{
    if (handler) handlers().insert(channel, std::move(handler));
    else handlers().remove(channel);
}

bool hasNativeChannel(const QString& channel)
{
    return handlers().contains(channel);
}

QCoro::Task<NativeMethodAnswer> invokeNativeMethod(QString channel, QString method, Json argument)
{
    const auto it = handlers().constFind(channel);
    if (it == handlers().constEnd()) throw NativeChannelMissing(channel);
    // A copy: the handler may be replaced while its answer is awaited.
    const NativeMethodHandler handler = *it;
    co_return co_await handler(std::move(method), std::move(argument));
}
