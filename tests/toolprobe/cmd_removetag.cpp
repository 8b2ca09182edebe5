// toolprobe remove-tag --choices LIST [--keep-date] FILE...: the chosen tag
// kinds removed ("id3v1", "id3v2", "ape", "all", joined by "," or "+").

#include "tagframe.h"

#include "tools/tagremove.h"

#include <cstdio>

namespace toolprobe {

int CmdRemoveTag(Context &context, const QStringList &argsIn)
{
    QStringList args = argsIn;
    const auto choices = TakeOption(args, "--choices");
    const bool keepDate = TakeFlag(args, "--keep-date");
    const int choice = choices ? TagRemovalChoiceOf(*choices) : TagKinds::None;
    if (choice == TagKinds::None || args.isEmpty()) {
        std::fprintf(stderr, "usage: toolprobe remove-tag --choices id3v1,id3v2,ape|all [--keep-date] FILE...\n");
        return 2;
    }
    TWriteOptions options = Settings().WriteOptions();
    options.KeepDate = keepDate;
    TMetaDataList &undo = context.undo;
    TToolRunOptions o;
    o.undoKey = QStringLiteral("str_undo_change");
    return RunTagFrame(
        context, Json{{"verb", "remove-tag"}, {"choice", choice}}, args,
        [&](const QString &fn, int) {
            TToolStep s;
            s.result = RemoveTags(fn, choice, undo, options);
            return s;
        },
        o);
}

} // namespace toolprobe
