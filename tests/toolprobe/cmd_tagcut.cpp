// toolprobe tag-cut [--keep-date] FILE...: the files' full tag sets onto the
// run's tag clipboard, then every tag removed from them.

#include "tagframe.h"

#include "tools/tagremove.h"

#include <cstdio>

namespace toolprobe {

int CmdTagCut(Context &context, const QStringList &argsIn)
{
    QStringList args = argsIn;
    const bool keepDate = TakeFlag(args, "--keep-date");
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: toolprobe tag-cut [--keep-date] FILE...\n");
        return 2;
    }
    TWriteOptions options = Settings().WriteOptions();
    options.KeepDate = keepDate;
    context.clipboard.clear();
    TMetaDataList &undo = context.undo;
    TToolRunOptions o;
    o.undoKey = QStringLiteral("str_undo_change");
    return RunTagFrame(
        context, Json{{"verb", "tag-cut"}}, args,
        [&](const QString &fn, int) {
            TToolStep s;
            s.result = CutTags(fn, context.clipboard, undo, options);
            return s;
        },
        o);
}

} // namespace toolprobe
