/*
 * Turns the words after `serve` into a ServeOptions, or throws at the first one it cannot accept.
 * The passwords are loaded from the environment first, so an option on the command line replaces
 * them. Each value is checked as it is read, while rules that join several options wait until the
 * loop has ended. An option given twice keeps its last value, except the trusted keys, which add
 * up.
 */
#include "cli/serve_options.h"

#include "common/field_text.h"
#include "common/text_util.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <regex>
#include <stdexcept>

namespace {

constexpr int kLargeCatalogue = 20000;

std::optional<std::string> environment(const char* name)
{
    // A variable set to empty text counts as unset, so it leaves the password without a value.
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

} // namespace

ServeOptions parseServeOptions(const std::vector<std::string>& args)
{
    ServeOptions options;
    options.ownerPassword = environment("NABRU_SEED_OWNER_PASSWORD");
    options.staffPassword = environment("NABRU_SEED_STAFF_PASSWORD");
    bool trustedKeyGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto& arg = args[i];
        // Takes the next word and moves the loop past it, so a branch must call it just once: in
        // `--port 80 --shared` it steps i onto 80 and the loop then goes on to --shared. The word
        // is taken whatever it looks like.
        const auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) throw std::invalid_argument(arg + " needs a value.");
            return args[++i];
        };
        if (arg == "--data-root") {
            options.dataRoot = value();
        } else if (arg == "--port") {
            const auto text = value();
            // The pattern shuts out signs, spaces and anything too long for std::stoi, so the
            // conversion cannot throw; 70000 has five digits and is stopped by the range test.
            if (!std::regex_match(text, std::regex("[0-9]{1,5}")) || std::stoi(text) > 65535)
                throw std::invalid_argument("--port needs a number from 0 to 65535.");
            options.port = std::stoi(text);
        } else if (arg == "--seed") {
            options.seed = value();
            // Sets two options at once, so order matters: `--seed large --articles 500` ends with
            // 500 articles, the other order with 20000.
            if (options.seed == "large") {
                // The demo workspace with a benchmark-sized catalogue.
                options.seed = "demo";
                options.articles = kLargeCatalogue;
            } else if (options.seed != "demo" && options.seed != "empty") {
                throw std::invalid_argument("--seed is demo, large or empty.");
            }
        } else if (arg == "--articles") {
            const auto text = value();
            if (!std::regex_match(text, std::regex("[0-9]{1,6}")) || std::stoi(text) < 1 || std::stoi(text) > 100000)
                throw std::invalid_argument("--articles needs a number from 1 to 100000.");
            options.articles = std::stoi(text);
        } else if (arg == "--customers") {
            const auto text = value();
            if (!std::regex_match(text, std::regex("[0-9]{1,6}")) || std::stoi(text) > 100000)
                throw std::invalid_argument("--customers needs a number from 0 to 100000.");
            options.customers = std::stoi(text);
        } else if (arg == "--orders") {
            const auto text = value();
            if (!std::regex_match(text, std::regex("[0-9]{1,6}")) || std::stoi(text) > 200000)
                throw std::invalid_argument("--orders needs a number from 0 to 200000.");
            options.orders = std::stoi(text);
        } else if (arg == "--today") {
            options.today = value();
            if (!std::regex_match(options.today, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}")))
                throw std::invalid_argument("--today needs a date as YYYY-MM-DD.");
        } else if (arg == "--shared") {
            options.shared = true;
        } else if (arg == "--owner") {
            options.owner = trimmed(value());
            if (!isEmailAddress(options.owner)) throw std::invalid_argument("--owner needs an email address.");
        } else if (arg == "--demo") {
            options.demo = true;
        } else if (arg == "--public-base-url") {
            options.publicBaseUrl = value();
        } else if (arg == "--publish") {
            options.publish = true;
        } else if (arg == "--ready-fd") {
            const auto text = value();
            // Numbers below 3 are the standard streams. F_GETFD fails for a descriptor that is not
            // open, so a wrong number is refused here and not at the first write.
            if (!std::regex_match(text, std::regex("[0-9]{1,4}")) || std::stoi(text) < 3 ||
                ::fcntl(std::stoi(text), F_GETFD) == -1)
                throw std::invalid_argument("--ready-fd needs an open file descriptor from 3 up.");
            options.readyFd = std::stoi(text);
        } else if (arg == "--owner-password") {
            options.ownerPassword = value();
        } else if (arg == "--staff-password") {
            options.staffPassword = value();
        } else if (arg == "--delivery-clock") {
            const auto text = value();
            if (text != "manual" && text != "real") throw std::invalid_argument("--delivery-clock is manual or real.");
            options.manualDeliveryClock = text == "manual";
        } else if (arg == "--test-controls") {
            options.testControls = true;
        } else if (arg == "--quarn-trusted-key") {
            const auto key = value();
            const bool hex = key.size() == 64 && key.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
            if (!hex) throw std::invalid_argument("--quarn-trusted-key needs an Ed25519 public key as 64 hex digits.");
            // Only the first key given clears the list, which drops the built-in key; later ones
            // are added. Two uses of the option therefore leave exactly those two keys, and none
            // leaves the built-in one.
            if (!trustedKeyGiven) options.quarnTrustedKeys.clear();
            trustedKeyGiven = true;
            options.quarnTrustedKeys.push_back(key);
        } else {
            throw std::invalid_argument("Unknown option " + arg + ".");
        }
    }
    // These checks come after the loop because options may stand in any order: `--owner` may
    // precede the `--shared` it depends on.
    if (options.dataRoot.empty()) throw std::invalid_argument("--data-root is required.");
    if (!options.shared && !options.owner.empty())
        throw std::invalid_argument("--owner is for the shared service; here the first sign-in makes the owner.");
    if (options.shared && options.manualDeliveryClock && !options.testControls)
        throw std::invalid_argument("--delivery-clock manual is for tests of the local service only.");
    return options;
}

std::string ServeOptions::businessDay() const
{
    if (!today.empty()) return today;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills this call's own struct, where localtime would share one between threads.
    // Years count from 1900 and months from 0, so 125, 2 and 7 become 2025-03-07.
    localtime_r(&now, &local);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return text;
}
