// toolprobe rename --pattern P [--dry] [--base DIR] [--copy] [--companions MASK]
//                  [--move-all] [--delete-empty] [--scripts DIR] [--set NAME=VALUE]... FILE...
// One renamer run over the files, in the order given: the log rows (file rows
// and the rows under them), the list entries renamed, the undo list.
//
// --base and --copy switch restructuring on (so does --move-all and
// --delete-empty). The settings the renamer reads, by their settings-file
// names: RenameMask, RestructRootFolder, RestructType (0 move, 1 copy),
// RestructMode, RestructMoveAll, RestructDelEmpty, AutorenameSupport,
// RenameSupportExt, TrackFormat, DiscFormat, WorkPath. --scripts loads the
// transformation scripts of a folder.

#include "toolprobe.h"

#include "script/settings.h"
#include "tools/renamer.h"
#include "tools/scriptstore.h"

#include <QDir>

#include <cstdio>

namespace toolprobe {

namespace {

int usage(const char *why)
{
    std::fprintf(stderr,
                 "toolprobe rename: %s\nusage: toolprobe rename --pattern P [--dry] [--base DIR] [--copy] "
                 "[--companions MASK] [--move-all] [--delete-empty] [--scripts DIR] [--set NAME=VALUE]... FILE...\n",
                 why);
    return 2;
}

bool flag(const QString &value)
{
    return value == QLatin1String("1") || value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
           value.compare(QLatin1String("on"), Qt::CaseInsensitive) == 0;
}

// One --set; false for a name the renamer does not read.
bool setting(TRenameOptions &o, const QString &name, const QString &value)
{
    const auto is = [&](const char *n) { return name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0; };
    if (is("RenameMask")) {
        o.pattern = value;
    } else if (is("RestructRootFolder")) {
        o.basePath = value;
    } else if (is("RestructType")) {
        o.copy = value == QLatin1String("1");
    } else if (is("RestructMode")) {
        o.restructure = flag(value);
    } else if (is("RestructMoveAll")) {
        o.moveAll = flag(value);
    } else if (is("RestructDelEmpty")) {
        o.deleteEmpty = flag(value);
    } else if (is("AutorenameSupport")) {
        o.autoRename = flag(value);
    } else if (is("RenameSupportExt")) {
        o.companionMask = value;
    } else if (is("TrackFormat")) {
        Settings().TrackFormat = value;
    } else if (is("DiscFormat")) {
        Settings().DiscFormat = value;
    } else if (is("WorkPath")) {
        o.workPath = value;
        Settings().WorkPath = value;
    } else {
        return false;
    }
    return true;
}

} // namespace

int CmdRename(Context &context, const QStringList &argsIn)
{
    TRenameOptions o;
    bool patternGiven = false;
    QString scripts;
    QStringList files;
    for (qsizetype i = 0; i < argsIn.size(); ++i) {
        const QString &a = argsIn[i];
        const auto next = [&](QString &into) {
            if (i + 1 >= argsIn.size()) {
                return false;
            }
            into = argsIn[++i];
            return true;
        };
        QString value;
        if (a == QLatin1String("--pattern")) {
            if (!next(o.pattern)) {
                return usage("--pattern needs a pattern");
            }
            patternGiven = true;
        } else if (a == QLatin1String("--dry")) {
            o.dryRun = true;
        } else if (a == QLatin1String("--base")) {
            if (!next(o.basePath)) {
                return usage("--base needs a folder");
            }
            o.restructure = true;
        } else if (a == QLatin1String("--copy")) {
            o.copy = true;
            o.restructure = true;
        } else if (a == QLatin1String("--companions")) {
            if (!next(o.companionMask)) {
                return usage("--companions needs a mask");
            }
        } else if (a == QLatin1String("--move-all")) {
            o.moveAll = true;
            o.restructure = true;
        } else if (a == QLatin1String("--delete-empty")) {
            o.deleteEmpty = true;
            o.restructure = true;
        } else if (a == QLatin1String("--scripts")) {
            if (!next(scripts)) {
                return usage("--scripts needs a folder");
            }
        } else if (a == QLatin1String("--set")) {
            if (!next(value) || !value.contains(QLatin1Char('='))) {
                return usage("--set needs NAME=VALUE");
            }
            const qsizetype eq = value.indexOf(QLatin1Char('='));
            if (!setting(o, value.left(eq), value.mid(eq + 1))) {
                return usage("--set: the renamer reads no such setting");
            }
            patternGiven = patternGiven || value.left(eq).compare(QLatin1String("RenameMask"), Qt::CaseInsensitive) == 0;
        } else if (a.startsWith(QLatin1String("--"))) {
            return usage("unknown option");
        } else {
            files << QDir::current().absoluteFilePath(a);
        }
    }
    if (!patternGiven || files.isEmpty()) {
        return usage("a pattern and at least one file are needed");
    }
    if (!scripts.isEmpty()) {
        TScriptStore store(Settings().ActGroups, Settings().ActItems);
        store.SetFolder(scripts);
        store.LoadAll();
    }
    if (!o.basePath.isEmpty() && QDir::isRelativePath(o.basePath) && !o.basePath.startsWith(QLatin1Char('~'))) {
        o.basePath = QDir::current().absoluteFilePath(o.basePath);
    }
    TRenamer renamer(context.host, files, o);
    const bool started = renamer.Start(false);
    while (renamer.StepOnce()) {
    }
    const TRenameReport &r = renamer.Report();
    context.Emit(Json{{"verb", "rename"},
                      {"dry", o.dryRun},
                      {"started", started},
                      {"renamed", r.renamed},
                      {"unchanged", r.unchanged},
                      {"skipped", r.skipped},
                      {"failed", r.failed},
                      {"foldersDeleted", r.foldersDeleted}});
    return started && r.failed == 0 ? 0 : 1;
}

} // namespace toolprobe
