// metaprobe COMMAND ARGS...: see --help.

#include "metaprobe.h"

#include <algorithm>
#include <cstdio>

namespace metaprobe {

namespace {

// The list is a local static because registrations run in the static initializers of other source
// files, whose order is not fixed. It is created on the first call, so it exists whichever
// registration comes first. A namespace-level variable could be used before its construction.
std::vector<Command> &commandList()
{
    static std::vector<Command> list;
    return list;
}
std::vector<TagsWriter> &tagsList()
{
    static std::vector<TagsWriter> list;
    return list;
}
std::vector<StreamWriter> &streamList()
{
    static std::vector<StreamWriter> list;
    return list;
}

// Works on its own copy, so the registered list keeps its order. Entries with equal keys may come
// out in either order, as std::sort is not stable.
template <typename T, typename Key> std::vector<T> sorted(std::vector<T> v, Key key)
{
    std::sort(v.begin(), v.end(), [&](const T &a, const T &b) { return key(a) < key(b); });
    return v;
}

void printHelp()
{
    std::printf("metaprobe: what the metadata library reads from files, as JSON.\n\n"
                "usage: metaprobe COMMAND ARGS...\n\ncommands:\n");
    for (const auto &c : Commands()) {
        std::printf("  %s\n", c.help.c_str());
    }
    std::printf("\ntag kinds under \"tags\" (present only when found):\n");
    for (const auto &t : TagsWriters()) {
        std::printf("  %s\n", t.help.c_str());
    }
    std::printf("\n\"stream\" by format code (the format reader's values under their own names):\n");
    for (const auto &s : StreamWriters()) {
        std::printf("  %s\n", s.help.c_str());
    }
}

} // namespace

// The constant true gives the macros a value to initialize a static with, which is what makes the
// call run before main. A name registered twice is stored twice.
bool RegisterCommand(const char *name, CommandFn fn, const char *help)
{
    commandList().push_back({name, fn, help});
    return true;
}
bool RegisterTags(const char *kind, TagsFn fn, const char *help)
{
    tagsList().push_back({kind, fn, help});
    return true;
}
bool RegisterStream(const char *code, StreamFn fn, const char *help)
{
    streamList().push_back({code, fn, help});
    return true;
}

std::vector<Command> Commands()
{
    return sorted(commandList(), [](const Command &c) { return c.name; });
}
std::vector<TagsWriter> TagsWriters()
{
    return sorted(tagsList(), [](const TagsWriter &t) { return t.kind; });
}
std::vector<StreamWriter> StreamWriters()
{
    return sorted(streamList(), [](const StreamWriter &s) { return s.code; });
}

} // namespace metaprobe

// Passes the first argument to the command of that name and returns its result as the exit code.
// Without arguments it prints the help and returns 2, while an explicit request for help returns
// 0.
int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        metaprobe::printHelp();
        return args.empty() ? 2 : 0;
    }
    // Names must match exactly, including case. The command's own name is cut off, so args[0]
    // inside a command is its first real argument.
    for (const auto &c : metaprobe::Commands()) {
        if (c.name == args[0]) {
            return c.fn(std::vector<std::string>(args.begin() + 1, args.end()));
        }
    }
    std::fprintf(stderr, "metaprobe: unknown command \"%s\" (see --help)\n", args[0].c_str());
    return 2;
}
