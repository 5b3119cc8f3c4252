#pragma once

#include "api/json.h"

#include <QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <stdexcept>
#include <variant>

// Named method channels to the host program: the host registers one handler per channel, the
// application calls a method with a JSON argument and gets exactly one answer back.

// The host refused the call: its error code and, when it gave one, a message for the user.
struct NativeMethodError
{
    QString code;
    std::optional<QString> message;
};

// The host has a handler for the channel but not for the method.
struct NativeMethodNotImplemented
{
};

using NativeMethodAnswer = std::variant<Json, NativeMethodError, NativeMethodNotImplemented>;
using NativeMethodHandler = std::function<QCoro::Task<NativeMethodAnswer>(QString method, Json argument)>;

// Nothing registered a handler for the channel: the host predates it.
class NativeChannelMissing : public std::runtime_error
{
public:
    explicit NativeChannelMissing(const QString& channel)
        : std::runtime_error("no handler for channel " + channel.toStdString()) {}
};

struct NabruHostMessenger;

// The host program's messenger: a channel without a handler of its own here goes to the host,
// encoded by the method codec. Null unbinds it.
void bindHostMessenger(const NabruHostMessenger* messenger);

// Registers the host's handler of a channel, replacing an earlier one; an empty handler removes it.
void registerNativeChannel(const QString& channel, NativeMethodHandler handler);
[[nodiscard]] bool hasNativeChannel(const QString& channel);
// Calls a method and completes with the host's answer; throws NativeChannelMissing without a
// handler here and without a host messenger. A failure the handler throws passes unchanged.
QCoro::Task<NativeMethodAnswer> invokeNativeMethod(QString channel, QString method, Json argument);
