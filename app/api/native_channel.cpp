/*
 * Carries named method calls between the application and its host program. A call first looks for
 * a handler registered in this process; without one it is encoded and sent through the bound
 * messenger, and its coroutine waits on a future that the reply callback fulfils. Both routes end
 * in the same answer variant: a JSON value, an error, or not implemented. The handler table and
 * the messenger pointer are shared by the whole process, so one of them must be set before a call.
 */
#include "api/native_channel.h"

#include "host_bridge.h"
#include "method_codec.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QVariantList>
#include <QVariantMap>

#include <limits>

namespace {

// Registered and called on the interface thread only.
QHash<QString, NativeMethodHandler>& handlers()
{
    static QHash<QString, NativeMethodHandler> registered;
    return registered;
}

// Returned by reference so that binding can assign through it; null until a messenger is bound.
const NabruHostMessenger*& hostMessenger()
{
    static const NabruHostMessenger* bound = nullptr;
    return bound;
}

QVariant toVariant(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::boolean:
        return value.get<bool>();
    case Json::value_t::number_integer:
        return qint64(value.get<std::int64_t>());
    // Integers travel as signed 64-bit: 9223372036854775807 stays an integer, while
    // 9223372036854775808 turns into a double, and larger values may lose their low digits.
    case Json::value_t::number_unsigned: {
        const auto number = value.get<std::uint64_t>();
        if (number <= std::uint64_t(std::numeric_limits<qint64>::max())) return qint64(number);
        return double(number);
    }
    case Json::value_t::number_float:
        return value.get<double>();
    case Json::value_t::string:
        return QString::fromStdString(value.get<std::string>());
    case Json::value_t::array: {
        QVariantList list;
        for (const Json& item : value) list.append(toVariant(item));
        return list;
    }
    case Json::value_t::object: {
        QVariantMap map;
        // QVariantMap sorts by key, so the key order that Json keeps ends here.
        for (auto it = value.begin(); it != value.end(); ++it) map.insert(QString::fromStdString(it.key()), toVariant(it.value()));
        return map;
    }
    // JSON null lands here and becomes an invalid QVariant, which toJson turns back into null.
    default:
        return {};
    }
}

// Matches the exact type id; a value of a type not listed becomes null instead of failing.
Json toJson(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
        return std::int64_t(value.toLongLong());
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString().toStdString();
    case QMetaType::QVariantList: {
        Json list = Json::array();
        for (const QVariant& item : value.toList()) list.push_back(toJson(item));
        return list;
    }
    case QMetaType::QVariantMap: {
        Json map = Json::object();
        const QVariantMap entries = value.toMap();
        for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) map[it.key().toStdString()] = toJson(it.value());
        return map;
    }
    default:
        return nullptr;
    }
}

// Takes ownership of the promise passed as context, so it must run exactly once per call. The
// bytes are copied, so the buffer need not outlive this function.
void deliverReply(void* context, const unsigned char* data, size_t size)
{
    auto* promise = static_cast<QPromise<QByteArray>*>(context);
    promise->addResult(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    promise->finish();
    delete promise;
}

QCoro::Task<NativeMethodAnswer> sendToHost(const NabruHostMessenger* messenger, QString channel, QString method, Json argument)
{
    const QByteArray call = method_codec::encodeMethodCall(method, toVariant(argument));
    const QByteArray name = channel.toUtf8();
    auto* promise = new QPromise<QByteArray>;
    QFuture<QByteArray> future = promise->future();
    promise->start();
    // The messenger gets raw pointers into name and call; both live in the coroutine frame and
    // stay valid until the reply has arrived.
    messenger->send(messenger->context, name.constData(), reinterpret_cast<const unsigned char*>(call.constData()),
                    size_t(call.size()), &deliverReply, promise);
    const QByteArray reply = co_await future;
    // An empty reply is the sign for an unknown method, so it is tested before any decoding.
    if (reply.isEmpty()) co_return NativeMethodNotImplemented{};
    const auto envelope = method_codec::decodeEnvelope(reply);
    // An answer that cannot be read tells nothing more than a refusal without a message.
    if (!envelope) co_return NativeMethodError{QStringLiteral("unreadable_answer"), std::nullopt};
    if (!envelope->success) co_return NativeMethodError{envelope->code, envelope->message};
    co_return toJson(envelope->result);
}

}  // namespace

// Keeps the pointer only, so the messenger must stay alive while it is bound.
void bindHostMessenger(const NabruHostMessenger* messenger)
{
    hostMessenger() = messenger;
}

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
    // A handler registered here wins over the host messenger for the same channel.
    const auto it = handlers().constFind(channel);
    if (it == handlers().constEnd()) {
        const NabruHostMessenger* messenger = hostMessenger();
        if (!messenger) throw NativeChannelMissing(channel);
        co_return co_await sendToHost(messenger, std::move(channel), std::move(method), std::move(argument));
    }
    // A copy: the handler may be replaced while its answer is awaited.
    const NativeMethodHandler handler = *it;
    co_return co_await handler(std::move(method), std::move(argument));
}
