#pragma once

#include <string>
#include <vector>

// The program's sub-commands; each returns the exit code.
int runServe(const std::vector<std::string>& args);
int runStart(const std::vector<std::string>& args, const std::string& self);
int runUpdateClient(const std::vector<std::string>& args);
// Signs a Quarn pack manifest for a publisher's key kept in a file of its own (made when missing)
// and prints the public key that `serve --quarn-trusted-key` takes.
int runSignPack(const std::vector<std::string>& args);
