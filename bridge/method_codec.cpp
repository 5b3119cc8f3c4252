/*
 * Encodes QVariant trees as tagged, little-endian bytes and decodes them again. Encoding appends
 * to one growing byte array, and put calls itself for the items of lists and maps. Decoding moves
 * a Reader's cursor over borrowed bytes, and a step that fails yields nullopt, which ends the
 * reading of that value. A call is a text followed by one value; an answer is a kind byte followed
 * by its values. Neither carries a total length, so the decoders finish by checking that no bytes
 * are left over.
 */
#include "method_codec.h"

#include <QVariantList>
#include <QVariantMap>

#include <cstring>
#include <limits>

namespace method_codec {

namespace {

// The first byte of every value. put writes these and Reader::value switches on them, so a new tag
// needs both. kInt32 is only ever read: put writes every integer it can as kInt64.
enum Tag : unsigned char {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt32 = 3,
    kInt64 = 4,
    kDouble = 6,
    kText = 7,
    kList = 12,
    kMap = 13,
};

// The kind byte that opens an answer. It is apart from the tags, so 0 here means success, not
// null.
constexpr unsigned char kSuccess = 0;
constexpr unsigned char kError = 1;

// Lowest byte first whatever the machine's own order: 300 in two bytes becomes 0x2c 0x01.
void putFixed(QByteArray& out, quint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.append(char((value >> (8 * i)) & 0xff));
}

// Under 254 in one byte; then 254 and two bytes, or 255 and four.
void putSize(QByteArray& out, qsizetype size)
{
    // 253 is written as fd, 254 as fe fe 00, and 65536 as ff 00 00 01 00.
    if (size < 254) {
        out.append(char(size));
    } else if (size <= 0xffff) {
        out.append(char(254));
        putFixed(out, quint64(size), 2);
    } else {
        out.append(char(255));
        putFixed(out, quint64(size), 4);
    }
}

void putText(QByteArray& out, const QString& text)
{
    // The size counts UTF-8 bytes, not characters, so the text must be converted first: "é" is
    // written as 07 02 c3 a9.
    const QByteArray utf8 = text.toUtf8();
    out.append(char(kText));
    putSize(out, utf8.size());
    out.append(utf8);
}

void put(QByteArray& out, const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        out.append(char(value.toBool() ? kTrue : kFalse));
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        out.append(char(kInt64));
        // Going through a signed 64-bit value keeps the sign of the narrower types: -1 becomes
        // eight ff bytes.
        putFixed(out, quint64(value.toLongLong()), 8);
        return;
    case QMetaType::ULongLong:
        // Larger values do not fit kInt64 and fall through to a double, which may round them: 2^64
        // - 1 is sent as 2^64.
        if (value.toULongLong() <= quint64(std::numeric_limits<qint64>::max())) {
            out.append(char(kInt64));
            putFixed(out, value.toULongLong(), 8);
            return;
        }
        [[fallthrough]];
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        quint64 bits = 0;
        std::memcpy(&bits, &number, sizeof bits);
        out.append(char(kDouble));
        putFixed(out, bits, 8);
        return;
    }
    case QMetaType::QString:
        putText(out, value.toString());
        return;
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        out.append(char(kList));
        putSize(out, list.size());
        for (const QVariant& item : list) put(out, item);
        return;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        out.append(char(kMap));
        putSize(out, map.size());
        // QMap iterates in ascending key order, so the order of insertion does not affect the
        // bytes.
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            putText(out, it.key());
            put(out, it.value());
        }
        return;
    }
    default:
        // An invalid QVariant lands here too. A byte must be written in any case, since the
        // enclosing list or map has already announced its count.
        out.append(char(kNull));
    }
}

// Holds a view, so the bytes must outlive the reader; the values it returns are copies. A failed
// read may leave the cursor partway through a value, so reading cannot resume after one.
class Reader
{
public:
    explicit Reader(QByteArrayView bytes) : m_bytes(bytes) {}

    [[nodiscard]] bool atEnd() const { return m_at == m_bytes.size(); }
    [[nodiscard]] qsizetype left() const { return m_bytes.size() - m_at; }

    std::optional<unsigned char> byte()
    {
        if (left() < 1) return std::nullopt;
        return static_cast<unsigned char>(m_bytes[m_at++]);
    }

    std::optional<quint64> fixed(int bytes)
    {
        if (left() < bytes) return std::nullopt;
        quint64 value = 0;
        // The cast to unsigned char comes before widening: where char is signed, a byte of 0x80 or
        // more would otherwise set all the bits above it.
        for (int i = 0; i < bytes; ++i) value |= quint64(static_cast<unsigned char>(m_bytes[m_at + i])) << (8 * i);
        m_at += bytes;
        return value;
    }

    std::optional<qsizetype> size()
    {
        const auto first = byte();
        if (!first) return std::nullopt;
        if (*first < 254) return qsizetype(*first);
        const auto rest = fixed(*first == 254 ? 2 : 4);
        if (!rest) return std::nullopt;
        return qsizetype(*rest);
    }

    std::optional<QString> text()
    {
        const auto tag = byte();
        if (!tag || *tag != kText) return std::nullopt;
        return textBody();
    }

    // For callers that have already consumed the tag; text() checks the tag itself.
    std::optional<QString> textBody()
    {
        const auto length = size();
        if (!length || *length > left()) return std::nullopt;
        const QString text = QString::fromUtf8(m_bytes.sliced(m_at, *length));
        m_at += *length;
        return text;
    }

    // A value decoded as an invalid QVariant stands for null; nullopt is a malformed one.
    std::optional<QVariant> value(int depth)
    {
        const auto tag = byte();
        if (!tag) return std::nullopt;
        switch (*tag) {
        case kNull:
            return QVariant();
        case kTrue:
            return QVariant(true);
        case kFalse:
            return QVariant(false);
        case kInt32: {
            const auto bits = fixed(4);
            if (!bits) return std::nullopt;
            // Narrowed to 32 signed bits before widening, so fffffffe gives -2 and not 4294967294.
            // Callers then see the same type as for kInt64.
            return QVariant(qint64(qint32(quint32(*bits))));
        }
        case kInt64: {
            const auto bits = fixed(8);
            if (!bits) return std::nullopt;
            return QVariant(qint64(*bits));
        }
        case kDouble: {
            const auto bits = fixed(8);
            if (!bits) return std::nullopt;
            double number = 0;
            std::memcpy(&number, &*bits, sizeof number);
            return QVariant(number);
        }
        case kText: {
            const auto text = textBody();
            if (!text) return std::nullopt;
            return QVariant(*text);
        }
        case kList: {
            // The outermost value has depth 0, so 64 nested containers pass and the 65th is
            // refused. This bounds the recursion whatever the input holds.
            if (depth >= kMostDepth) return std::nullopt;
            const auto count = size();
            // Every item takes at least one byte: a count beyond what is left is a lie.
            if (!count || *count > left()) return std::nullopt;
            QVariantList list;
            list.reserve(*count);
            for (qsizetype i = 0; i < *count; ++i) {
                auto item = value(depth + 1);
                if (!item) return std::nullopt;
                list.append(std::move(*item));
            }
            return QVariant(list);
        }
        case kMap: {
            if (depth >= kMostDepth) return std::nullopt;
            const auto count = size();
            // A key alone takes two bytes, its tag and its size. With 7 bytes left, a count of 3
            // passes and 4 is refused; the reads below catch what this rough bound lets through.
            if (!count || *count > left() / 2) return std::nullopt;
            QVariantMap map;
            for (qsizetype i = 0; i < *count; ++i) {
                const auto key = text();
                if (!key) return std::nullopt;
                auto item = value(depth + 1);
                if (!item) return std::nullopt;
                // A repeated key replaces the earlier value, so the map may end up smaller than
                // its count.
                map.insert(*key, std::move(*item));
            }
            return QVariant(map);
        }
        default:
            return std::nullopt;
        }
    }

private:
    QByteArrayView m_bytes;
    // Stays between 0 and the size of the view, because every read checks left() before advancing.
    qsizetype m_at = 0;
};

}  // namespace

QByteArray encodeValue(const QVariant& value)
{
    QByteArray out;
    put(out, value);
    return out;
}

std::optional<QVariant> decodeValue(QByteArrayView bytes)
{
    Reader reader(bytes);
    auto value = reader.value(0);
    if (!value || !reader.atEnd()) return std::nullopt;
    return value;
}

QByteArray encodeMethodCall(const QString& method, const QVariant& argument)
{
    QByteArray out;
    putText(out, method);
    put(out, argument);
    return out;
}

std::optional<MethodCall> decodeMethodCall(QByteArrayView bytes)
{
    Reader reader(bytes);
    const auto method = reader.text();
    if (!method) return std::nullopt;
    MethodCall call{*method, reader.value(0)};
    // Leftover bytes void the argument but keep the method name, just as an undecodable argument
    // does.
    if (!reader.atEnd()) call.argument.reset();
    return call;
}

QByteArray encodeSuccess(const QVariant& result)
{
    QByteArray out(1, char(kSuccess));
    put(out, result);
    return out;
}

QByteArray encodeError(const QString& code, const std::optional<QString>& message, const QVariant& details)
{
    QByteArray out(1, char(kError));
    putText(out, code);
    // The null holds the message's place, so that details always come third. A present but empty
    // message stays a text and decodes as present.
    if (message) putText(out, *message);
    else out.append(char(kNull));
    put(out, details);
    return out;
}

std::optional<Envelope> decodeEnvelope(QByteArrayView bytes)
{
    Reader reader(bytes);
    const auto kind = reader.byte();
    // An empty answer ends here as well, so a caller that must tell it from a malformed one has to
    // check for emptiness first.
    if (!kind) return std::nullopt;
    Envelope envelope;
    if (*kind == kSuccess) {
        auto result = reader.value(0);
        if (!result) return std::nullopt;
        envelope.result = std::move(*result);
    } else if (*kind == kError) {
        envelope.success = false;
        const auto code = reader.text();
        if (!code) return std::nullopt;
        envelope.code = *code;
        auto message = reader.value(0);
        if (!message) return std::nullopt;
        // Text sets the message, null leaves it unset, and any other type makes the whole envelope
        // malformed.
        if (message->typeId() == QMetaType::QString) envelope.message = message->toString();
        else if (message->isValid()) return std::nullopt;
        auto details = reader.value(0);
        if (!details) return std::nullopt;
        envelope.details = std::move(*details);
    } else {
        return std::nullopt;
    }
    if (!reader.atEnd()) return std::nullopt;
    return envelope;
}

}  // namespace method_codec
