// toolprobe tag-paste [--keep-date] FILE...: the run's tag clipboard written
// into the files: one record into all of them, or records 1..n into the
// first n files (the rest are left alone).

#include "tagframe.h"

#include "tools/tagremove.h"

#include <cstdio>

namespace toolprobe {

int CmdTagPaste(Context &context, const QStringList &argsIn)
{
    QStringList args = argsIn;
    const bool keepDate = TakeFlag(args, "--keep-date");
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: toolprobe tag-paste [--keep-date] FILE...\n");
        return 2;
    }
    TWriteOptions options = Settings().WriteOptions();
    options.KeepDate = keepDate;
    TMetaDataList &undo = context.undo;
    TToolRunOptions o;
    o.undoKey = QStringLiteral("str_undo_change");
    return RunTagFrame(
        context, Json{{"verb", "tag-paste"}, {"records", int(context.clipboard.size())}}, args,
        [&](const QString &fn, int index) {
            TToolStep s;
            const TMetaData *record = PasteSource(context.clipboard, index);
            s.result = record ? PasteTags(fn, *record, undo, options) : TBatchResult::Skipped;
            return s;
        },
        o);
}

} // namespace toolprobe
