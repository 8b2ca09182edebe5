// toolprobe VERB ARGS... | toolprobe run SCRIPT: see --help.

#include "toolprobe.h"
#include "toolscript.h"

#include "ui/main/core/language.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <string>
#include <vector>

namespace toolprobe {

// The verbs that share the run's state (the undo list, the log): one line
// each, the function defined in cmd_<verb>.cpp.
#define TOOLPROBE_VERBS(X)                                                                                             \
    X("fileop", CmdFileop,                                                                                             \
      "fileop move|copy SRC... DST [--collide] [--no-undo]; fileop rename SRC NEWNAME [--collide] [--no-undo]; "       \
      "fileop delete SRC... [--permanent] [--no-undo] [--yes]")                                                        \
    X("undo", CmdUndo, "undo: plays the undo list back, last entry first")

// Turns a command line, or each line of a script, into a call of one verb function and its result
// into the exit status. main loads the messages and makes the single Context; runVerb picks the
// function from kVerbs or kPlainVerbs by the first word, and runScript calls runVerb line by line
// with that same Context, which is how an undo line finds what an earlier line did. Status 2 ends
// a script.
#define TOOLPROBE_DECLARE(name, fn, help) int fn(Context &context, const QStringList &args);
// The list is expanded here as declarations and again below as table rows, so a verb added to it
// gets both.
TOOLPROBE_VERBS(TOOLPROBE_DECLARE)

namespace {

struct Verb {
    const char *name;
    VerbFn fn;
    const char *help;
};

#define TOOLPROBE_ENTRY(name, fn, help) {name, fn, help},
const Verb kVerbs[] = {TOOLPROBE_VERBS(TOOLPROBE_ENTRY)};

// The verbs that stand alone: each gets its name and its words as given.
struct PlainVerb {
    const char *name;
    // The name is handed on because one function serves several names; no Context is passed, so
    // these verbs have no part in the undo list.
    int (*run)(const std::string &verb, const std::vector<std::string> &args);
};

const PlainVerb kPlainVerbs[] = {
    {"script-load", ScriptVerb},   {"script-save", ScriptVerb},  {"script-new", ScriptVerb},
    {"script-delete", ScriptVerb}, {"script-copy", ScriptVerb},  {"script-import", ScriptVerb},
    {"script-rename", ScriptVerb}, {"script-up", ScriptVerb},    {"script-down", ScriptVerb},
    {"script-check", ScriptVerb},  {"script-apply", ScriptVerb},
};

void printHelp()
{
    std::printf("toolprobe: the batch tools' engines on real files, one JSON line per verb.\n\n"
                "usage: toolprobe VERB ARGS...\n"
                "       toolprobe run SCRIPT   (one verb per line, one undo list; \"-\" reads stdin;\n"
                "                               blank lines and lines starting with # are skipped;\n"
                "                               double quotes hold blanks, \\ escapes inside them)\n\nverbs:\n");
    for (const Verb &v : kVerbs) {
        std::printf("  %s\n", v.help);
    }
    std::printf("  ");
    for (const PlainVerb &v : kPlainVerbs) {
        std::printf("%s ", v.name);
    }
    std::printf("(see tests/toolprobe/cmd_script.cpp)\n");
}

// Words of a script line: blanks separate, double quotes group.
QStringList splitLine(const QString &line)
{
    QStringList words;
    QString word;
    bool quoted = false;
    // Records that a quote was seen, so that "" still counts as a word: undo "" gives two words,
    // the second empty.
    bool any = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        // Only inside quotes does a backslash take the next character as it is: "a\"b" gives a"b.
        // Outside quotes it is an ordinary character.
        if (quoted && c == u'\\' && i + 1 < line.size()) {
            word += line[++i];
        } else if (c == u'"') {
            // Quotes may open in mid-word: a"b c"d becomes the one word ab cd.
            quoted = !quoted;
            any = true;
        } else if (!quoted && c.isSpace()) {
            if (any || !word.isEmpty()) {
                words << word;
            }
            word.clear();
            any = false;
        } else {
            word += c;
        }
    }
    // The last word has no blank after it, and a quote left open ends with the line.
    if (any || !word.isEmpty()) {
        words << word;
    }
    return words;
}

int runVerb(Context &context, QStringList words)
{
    // Needs at least one word; a trimmed script line that is not empty yields one.
    const QString name = words.takeFirst();
    // Set anew for each verb, so a --yes on one script line does not answer for the next.
    context.yes = words.removeAll(QStringLiteral("--yes")) > 0;
    for (const Verb &v : kVerbs) {
        if (name == QLatin1String(v.name)) {
            return v.fn(context, words);
        }
    }
    for (const PlainVerb &v : kPlainVerbs) {
        if (name == QLatin1String(v.name)) {
            std::vector<std::string> args;
            for (const QString &w : std::as_const(words)) {
                args.push_back(w.toStdString());
            }
            return v.run(name.toStdString(), args);
        }
    }
    std::fprintf(stderr, "toolprobe: unknown verb \"%s\" (see --help)\n", qPrintable(name));
    return 2;
}

int runScript(Context &context, const QString &script)
{
    QFile f;
    const bool open = script == QLatin1String("-") ? f.open(stdin, QIODevice::ReadOnly)
                                                   : (f.setFileName(script), f.open(QIODevice::ReadOnly));
    if (!open) {
        std::fprintf(stderr, "toolprobe: cannot read %s\n", qPrintable(script));
        return 2;
    }
    int status = 0;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) {
            continue;
        }
        const int s = runVerb(context, splitLine(line));
        // Status 2 stops the script at once; a 1 is remembered and the rest still runs, so lines
        // giving 0, 1, 0 end in 1.
        if (s == 2) {
            return 2;
        }
        status = std::max(status, s);
    }
    return status;
}

} // namespace

} // namespace toolprobe

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h")) {
        toolprobe::printHelp();
        // No arguments count as wrong usage, a request for help does not.
        return args.isEmpty() ? 2 : 0;
    }
    // The messages in the program's words, when the language file is found.
    Language().Load(QStringLiteral(MELODEX_LANG_DIR), QStringLiteral("English"), 1252);
    toolprobe::Context context;
    if (args[0] == QLatin1String("run")) {
        if (args.size() != 2) {
            std::fprintf(stderr, "usage: toolprobe run SCRIPT\n");
            return 2;
        }
        return toolprobe::runScript(context, args[1]);
    }
    return toolprobe::runVerb(context, args);
}
