// toolprobe VERB ARGS...: the batch tools' engines from a shell, JSON lines
// out. One source per engine; each adds its verbs to the table below.

#include "toolscript.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Verb {
    const char *name;
    int (*run)(const std::string &verb, const std::vector<std::string> &args);
};

const Verb kVerbs[] = {
    {"script-load", ScriptVerb},   {"script-save", ScriptVerb},  {"script-new", ScriptVerb},
    {"script-delete", ScriptVerb}, {"script-copy", ScriptVerb},  {"script-import", ScriptVerb},
    {"script-rename", ScriptVerb}, {"script-up", ScriptVerb},    {"script-down", ScriptVerb},
    {"script-check", ScriptVerb},  {"script-apply", ScriptVerb},
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
        std::printf("usage: toolprobe VERB ARGS...\nverbs:");
        for (const Verb &v : kVerbs) {
            std::printf(" %s", v.name);
        }
        std::printf("\n");
        return argc < 2 ? 2 : 0;
    }
    const std::string verb = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    for (const Verb &v : kVerbs) {
        if (verb == v.name) {
            return v.run(verb, args);
        }
    }
    std::fprintf(stderr, "toolprobe: unknown verb %s\n", verb.c_str());
    return 2;
}
