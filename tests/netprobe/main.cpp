// netprobe COMMAND ARGS...: see --help.

#include "netprobe.h"

#include <algorithm>
#include <cstdio>

namespace netprobe {

namespace {

// The verbs register from static initializers in several source files, whose order among each
// other is not fixed. A static inside the function is built at the first call, so the list exists
// whichever file comes first.
std::vector<Command> &commandList()
{
    static std::vector<Command> list;
    return list;
}

void printHelp()
{
    std::printf("netprobe: the online engines from a shell, JSON out.\n\n"
                "usage: netprobe COMMAND ARGS...\n\ncommands:\n");
    for (const auto &c : Commands()) {
        std::printf("  %s\n", c.help.c_str());
    }
}

} // namespace

// The constant result gives NETPROBE_COMMAND a value to initialize its static with, which is what
// makes the call run.
bool RegisterCommand(const char *name, CommandFn fn, const char *help)
{
    commandList().push_back({name, fn, help});
    return true;
}

std::vector<Command> Commands()
{
    std::vector<Command> v = commandList();
    std::sort(v.begin(), v.end(), [](const Command &a, const Command &b) { return a.name < b.name; });
    return v;
}

} // namespace netprobe

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        netprobe::printHelp();
        // Help that was asked for succeeds; a call without arguments prints the same text but
        // counts as wrong usage.
        return args.empty() ? 2 : 0;
    }
    for (const auto &c : netprobe::Commands()) {
        if (c.name == args[0]) {
            // The verb gets its arguments without its own name, and its result is the exit code.
            return c.fn(std::vector<std::string>(args.begin() + 1, args.end()));
        }
    }
    std::fprintf(stderr, "netprobe: unknown command \"%s\" (see --help)\n", args[0].c_str());
    return 2;
}
