/*
 * Hands the words after the sub-command to its function and returns that exit code; no sub-command
 * or an unknown one gives 2.
 */
#include "cli/commands.h"

#include <filesystem>
#include <iostream>

namespace {

constexpr auto kUsage = "usage: nabru-workspace-service serve [options] | start | update-client <command> ... | sign-pack --manifest <file> --out <file> [--key <file>]";

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cerr << kUsage << std::endl;
        return 2;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "serve") return runServe(rest);
    // The link names the running binary, which lets `start` execute this same program again.
    if (args[0] == "start") return runStart(rest, std::filesystem::read_symlink("/proc/self/exe").string());
    if (args[0] == "update-client") return runUpdateClient(rest);
    if (args[0] == "sign-pack") return runSignPack(rest);
    std::cerr << kUsage << std::endl;
    return 2;
}
