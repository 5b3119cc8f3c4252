#pragma once

// The binary form of method calls and their answers on the host's channels. Values: null, bools,
// 64-bit integers, doubles, UTF-8 texts, lists and maps with text keys. Decoding never trusts the
// bytes: every size is checked against what is left, nesting is bounded, and anything malformed
// decodes to nothing.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>

#include <optional>

namespace method_codec {

// Deepest nesting of lists and maps a message may hold.
inline constexpr int kMostDepth = 64;

// Values of other types are encoded as null.
[[nodiscard]] QByteArray encodeValue(const QVariant& value);
// The whole of the bytes must be one value. Null decodes as an invalid QVariant.
[[nodiscard]] std::optional<QVariant> decodeValue(QByteArrayView bytes);

struct MethodCall
{
    QString method;
    // Empty when the argument could not be decoded; the method name alone still says who answers.
    std::optional<QVariant> argument;
};

[[nodiscard]] QByteArray encodeMethodCall(const QString& method, const QVariant& argument);
[[nodiscard]] std::optional<MethodCall> decodeMethodCall(QByteArrayView bytes);

// An answer: a value, or an error with a code, an optional message and details. The empty answer
// (not implemented) is no envelope at all.
struct Envelope
{
    bool success = true;
    QVariant result;
    QString code;
    std::optional<QString> message;
    QVariant details;
};

[[nodiscard]] QByteArray encodeSuccess(const QVariant& result);
[[nodiscard]] QByteArray encodeError(const QString& code, const std::optional<QString>& message,
                                     const QVariant& details = {});
[[nodiscard]] std::optional<Envelope> decodeEnvelope(QByteArrayView bytes);

}  // namespace method_codec
