// toolprobe tag-copy FILE...: the files' full tag sets onto the run's tag
// clipboard (no file changes, the undo list stays).

#include "toolprobe.h"

#include "script/settings.h"
#include "tools/tagremove.h"

#include <cstdio>

namespace toolprobe {

int CmdTagCopy(Context &context, const QStringList &args)
{
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: toolprobe tag-copy FILE...\n");
        return 2;
    }
    context.clipboard = CopyTags(args, Settings().ReadOptions());
    Json held = Json::array();
    for (const auto &md : context.clipboard) {
        held.push_back(Json{{"file", Utf8(md->FileName())},
                            {"fields", int(md->FieldsCount())},
                            {"pictures", int(md->Pictures.size())}});
    }
    context.Emit(Json{{"verb", "tag-copy"}, {"clipboard", std::move(held)}});
    return 0;
}

} // namespace toolprobe
