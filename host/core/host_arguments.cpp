#include "host_arguments.h"

#include <cstdint>
#include <utility>

namespace {

// The length of the well-formed sequence that starts at `at`, or 0 when none does.
qsizetype sequenceLength(std::string_view bytes, qsizetype at)
{
    const auto byte = [&](qsizetype i) { return static_cast<std::uint8_t>(bytes[size_t(i)]); };
    const auto size = qsizetype(bytes.size());
    const auto lead = byte(at);
    if (lead < 0x80) return 1;

    // The allowed range of the second byte narrows for the leads that could start an overlong
    // form, a surrogate or a code point above U+10FFFF.
    qsizetype length = 0;
    std::uint8_t low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead == 0xE0) { length = 3; low = 0xA0; }
    else if (lead == 0xED) { length = 3; high = 0x9F; }
    else if (lead >= 0xE1 && lead <= 0xEF) length = 3;
    else if (lead == 0xF0) { length = 4; low = 0x90; }
    else if (lead == 0xF4) { length = 4; high = 0x8F; }
    else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
    else return 0;

    if (at + length > size) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (qsizetype i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    return length;
}

}  // namespace

CapturedArguments captureArguments(int argc, const char* const* argv)
{
    CapturedArguments captured;
    if (!argv || argc <= 0) return captured;
    if (argv[0]) captured.programName = argv[0];
    captured.arguments.reserve(size_t(argc - 1));
    for (int i = 1; i < argc; ++i) captured.arguments.emplace_back(argv[i] ? argv[i] : "");
    return captured;
}

bool isStrictUtf8(std::string_view bytes)
{
    for (qsizetype at = 0; at < qsizetype(bytes.size());) {
        const auto length = sequenceLength(bytes, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string decodeArgument(std::string_view bytes)
{
    qsizetype units = 0;
    for (qsizetype at = 0; at < qsizetype(bytes.size());) {
        // What lies behind the cut is never converted, valid or not.
        if (units == kArgumentLimit) return std::string(bytes.substr(0, size_t(at)));
        const auto length = sequenceLength(bytes, at);
        if (length == 0) return {};
        units += length == 4 ? 2 : 1;
        // A cut inside a surrogate pair leaves half a character: not a valid text.
        if (units > kArgumentLimit) return {};
        at += length;
    }
    return std::string(bytes);
}

std::vector<std::string> decodeArguments(const std::vector<std::string>& raw)
{
    std::vector<std::string> decoded;
    decoded.reserve(raw.size());
    for (const auto& argument : raw) decoded.push_back(decodeArgument(argument));
    return decoded;
}

QStringList toQStringList(const std::vector<std::string>& arguments)
{
    QStringList list;
    list.reserve(qsizetype(arguments.size()));
    for (const auto& argument : arguments)
        list.append(QString::fromUtf8(argument.data(), qsizetype(argument.size())));
    return list;
}

std::optional<QString> verifyCatalogueShareFolder(const std::vector<std::string>& arguments)
{
    for (const auto& argument : arguments) {
        if (!std::string_view(argument).starts_with(kVerifyCatalogueShareOption)) continue;
        const auto folder = std::string_view(argument).substr(kVerifyCatalogueShareOption.size());
        return QString::fromUtf8(folder.data(), qsizetype(folder.size()));
    }
    return std::nullopt;
}

QtProgramArguments::QtProgramArguments(std::string programName)
    : m_programName(std::move(programName))
{
    m_argv[0] = m_programName.data();
}
