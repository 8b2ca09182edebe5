// toolprobe format --fields F --pattern P FILE...: format value, the pattern
// written into the listed fields ("--TAG" for all, "-NAME" leaves one out).

#include "tagframe.h"

#include "tools/valuetools.h"

#include <cstdio>

namespace toolprobe {

int CmdFormat(Context &context, const QStringList &argsIn)
{
    QStringList args = argsIn;
    const auto fields = TakeOption(args, "--fields");
    const auto pattern = TakeOption(args, "--pattern");
    if (!fields || !pattern || args.isEmpty()) {
        std::fprintf(stderr, "usage: toolprobe format --fields F --pattern P FILE...\n");
        return 2;
    }
    const QStringList list = SplitFieldList(*fields);
    const TWriteOptions options = Settings().WriteOptions();
    TMetaDataList &undo = context.undo;
    TToolRunOptions o;
    o.undoKey = QStringLiteral("str_undo_change");
    return RunTagFrame(
        context, Json{{"verb", "format"}, {"fields", Utf8(list.join(u';'))}, {"pattern", Utf8(*pattern)}}, args,
        [&](const QString &fn, int) {
            return RewriteTags(
                fn, [&](TMetaData &md) { FormatFieldValues(md, list, *pattern); }, undo, options);
        },
        o);
}

} // namespace toolprobe
