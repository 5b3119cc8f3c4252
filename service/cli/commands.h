#pragma once

#include <string>
#include <vector>

// The program's sub-commands; each returns the exit code.
int runServe(const std::vector<std::string>& args);
int runStart(const std::vector<std::string>& args, const std::string& self);
int runUpdateClient(const std::vector<std::string>& args);
