// metaprobe transform RULES FIELD VALUE [NAME=VALUE...]: the value after the
// transformation scripts of the file RULES, over a record of the given
// fields. RULES is a plain list, one line each:
//   script TARGET [case=N] [fmt=PATTERN]     starts a script (case 0-4)
//   replace FIND<TAB>REPLACE[<TAB>re cs ww]   adds an action to the last script
//   # comment

#include "metaprobe.h"

#include "metadata/metadata.h"
#include "script/settings.h"
#include "script/transform.h"

#include <QFile>
#include <QStringList>

#include <cstdio>

namespace {

// Appends to the script lists in the global settings and does not clear them first. Lines that
// start with neither "script " nor "replace " are passed over, which is how comments and blank
// lines are skipped. False means only that the file could not be opened.
bool loadRules(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return false;
    }
    auto &s = Settings();
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        // Drops the '\r' of files with Windows line ends. Left in, it would become part of the
        // last word, such as a target or a flag, which would then no longer match.
        const QString line = raw.endsWith(QLatin1Char('\r')) ? raw.chopped(1) : raw;
        if (line.startsWith(QLatin1String("script "))) {
            auto g = std::make_unique<TActGrp>();
            g->check = true;
            // The id is the group's index in the list. Actions refer to their group by this
            // number, so it must be taken before the push_back below.
            g->id = int(s.ActGroups.size());
            g->pos = g->id;
            const QStringList words = line.mid(7).split(QLatin1Char(' '));
            g->target = words.value(0);
            for (qsizetype i = 1; i < words.size(); ++i) {
                if (words[i].startsWith(QLatin1String("case="))) {
                    g->cc = int8_t(words[i].mid(5).toInt());
                } else if (words[i].startsWith(QLatin1String("fmt="))) {
                    // The pattern may contain spaces, so it takes the rest of the line: the words
                    // from here on are joined again and the 4 characters of "fmt=" cut off. "fmt=A
                    // - B" was split into three words and comes back as "A - B". That is why the
                    // loop stops here and case= has to stand before fmt=.
                    g->fmt = words.mid(i).join(QLatin1Char(' ')).mid(4);
                    break;
                }
            }
            s.ActGroups.push_back(std::move(g));
        } else if (line.startsWith(QLatin1String("replace ")) && !s.ActGroups.empty()) {
            // Tabs separate the parts, so the find and replace texts can contain spaces. value()
            // gives an empty string for a part that is not there: a line with only a find text
            // replaces with nothing and has no flags.
            const QStringList parts = line.mid(8).split(QLatin1Char('\t'));
            auto a = std::make_unique<TActItem>();
            a->idx = s.ActGroups.back()->id;
            a->str1 = parts.value(0);
            a->str2 = parts.value(1);
            const QStringList flags = parts.value(2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            a->re = flags.contains(QStringLiteral("re"));
            a->cs = flags.contains(QStringLiteral("cs"));
            a->ww = flags.contains(QStringLiteral("ww"));
            // Counts through the actions of all scripts and does not restart at 0 for each group.
            a->pos = int(s.ActItems.size());
            s.ActItems.push_back(std::move(a));
        }
    }
    return true;
}

// Loads the rules, builds a record from the optional NAME=VALUE arguments and prints the
// transformed value. Returns 2 for too few arguments and 1 when the rules file cannot be opened.
int transformCommand(const std::vector<std::string> &args)
{
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: metaprobe transform RULES FIELD VALUE [NAME=VALUE...]\n");
        return 2;
    }
    if (!loadRules(QString::fromStdString(args[0]))) {
        std::fprintf(stderr, "metaprobe: cannot read %s\n", args[0].c_str());
        return 1;
    }
    TMetaData m;
    for (size_t i = 3; i < args.size(); ++i) {
        const QString kv = QString::fromStdString(args[i]);
        const qsizetype eq = kv.indexOf(QLatin1Char('='));
        // Arguments without '=' or with nothing before it are skipped without a message.
        if (eq > 0) {
            m.SetValue(kv.left(eq), kv.mid(eq + 1));
        }
    }
    // The function takes the value first and the field name second, the reverse of the command
    // line, so args[2] comes before args[1].
    const QString result =
        ApplyTransformRules(QString::fromStdString(args[2]), QString::fromStdString(args[1]), &m);
    std::printf("%s\n", result.toStdString().c_str());
    return 0;
}

} // namespace

METAPROBE_COMMAND("transform", transformCommand,
                  "transform RULES FIELD VALUE [NAME=VALUE...]: the transformed value; RULES lines are\n"
                  "    'script TARGET [case=N] [fmt=PATTERN]' and 'replace FIND<TAB>REPLACE[<TAB>re cs ww]'");
