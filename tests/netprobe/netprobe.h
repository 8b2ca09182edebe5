#pragma once

// netprobe: a small program over the online engines for black-box checks
// from a shell, JSON out. One source per verb, each registering itself:
//
//   static int getCommand(const std::vector<std::string> &args) {...}
//   NETPROBE_COMMAND("get", getCommand, "get URL [...]: ...");

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace netprobe {

using Json = nlohmann::ordered_json;
using CommandFn = int (*)(const std::vector<std::string> &args);

struct Command {
    std::string name;
    CommandFn fn;
    std::string help;
};

bool RegisterCommand(const char *name, CommandFn fn, const char *help);
// Sorted by name.
std::vector<Command> Commands();

} // namespace netprobe

#define NETPROBE_CONCAT2(a, b) a##b
#define NETPROBE_CONCAT(a, b) NETPROBE_CONCAT2(a, b)
#define NETPROBE_COMMAND(name, fn, help)                                                                               \
    static const bool NETPROBE_CONCAT(netprobeCommand_, __COUNTER__) = netprobe::RegisterCommand(name, fn, help)
