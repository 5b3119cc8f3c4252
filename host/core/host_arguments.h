#pragma once

// The host's command line: captured as raw bytes before any Qt application object exists (Qt
// would take its own options such as "-platform" out of argv), decoded strictly, and handed to the
// application unchanged and in order.

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The one option the host reads itself; everything else belongs to the application.
constexpr std::string_view kVerifyCatalogueShareOption = "--verify-catalogue-share=";

// The longest argument converted, in UTF-16 code units: the rest of a longer one is cut off.
constexpr qsizetype kArgumentLimit = 32767;

constexpr int kExitClosed = 0;
constexpr int kExitWindowFailed = 1;
[[nodiscard]] constexpr int selfCheckExitCode(bool passed) { return passed ? 0 : 1; }

// The process's arguments as the system gave them, before anyone looked at them.
struct CapturedArguments
{
    std::string programName;
    std::vector<std::string> arguments;  // the program name excluded
};

[[nodiscard]] CapturedArguments captureArguments(int argc, const char* const* argv);

// Whether the bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing above
// U+10FFFF, no stray or missing continuation bytes.
[[nodiscard]] bool isStrictUtf8(std::string_view bytes);

// One argument as a UTF-8 text: at most kArgumentLimit UTF-16 code units of it; an invalid one,
// or one whose cut splits a surrogate pair, becomes "".
[[nodiscard]] std::string decodeArgument(std::string_view bytes);

// Every argument decoded, each in its place.
[[nodiscard]] std::vector<std::string> decodeArguments(const std::vector<std::string>& raw);

[[nodiscard]] QStringList toQStringList(const std::vector<std::string>& arguments);

// The folder of the self-check when the line asks for it: the rest of the first argument that
// begins with the option, exactly as written (it may be empty).
[[nodiscard]] std::optional<QString> verifyCatalogueShareFolder(const std::vector<std::string>& arguments);

// What the Qt application object is built with: the program name and nothing else, so Qt takes
// none of the application's arguments. Keeps the storage alive as long as the application.
class QtProgramArguments
{
public:
    explicit QtProgramArguments(std::string programName);
    QtProgramArguments(const QtProgramArguments&) = delete;
    QtProgramArguments& operator=(const QtProgramArguments&) = delete;

    [[nodiscard]] int& argc() { return m_argc; }
    [[nodiscard]] char** argv() { return m_argv; }

private:
    std::string m_programName;
    int m_argc = 1;
    char* m_argv[2] = {nullptr, nullptr};
};
