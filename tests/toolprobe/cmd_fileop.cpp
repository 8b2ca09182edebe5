// toolprobe fileop move|copy SRC... DST, rename SRC NEWNAME, delete SRC...:
// one FileOperationEx call (several sources joined as the file list joins
// them; DST a folder then).

#include "toolprobe.h"

#include "tools/fileops.h"

#include <cstdio>

namespace toolprobe {

int CmdFileop(Context &context, const QStringList &argsIn)
{
    QStringList args = argsIn;
    const bool collide = args.removeAll(QStringLiteral("--collide")) > 0;
    const bool noUndo = args.removeAll(QStringLiteral("--no-undo")) > 0;
    const bool permanent = args.removeAll(QStringLiteral("--permanent")) > 0;
    const QString opName = args.isEmpty() ? QString() : args.takeFirst();
    const int op = opName == QLatin1String("move")     ? FileOp::Move
                   : opName == QLatin1String("copy")   ? FileOp::Copy
                   : opName == QLatin1String("rename") ? FileOp::Rename
                   : opName == QLatin1String("delete") ? FileOp::Delete
                                                       : 0;
    const qsizetype needed = op == FileOp::Delete ? 1 : 2;
    if (!op || args.size() < needed || (op == FileOp::Rename && args.size() != 2)) {
        std::fprintf(stderr, "usage: toolprobe fileop move|copy SRC... DST | rename SRC NEWNAME | delete SRC... "
                             "[--collide] [--no-undo] [--permanent] [--yes]\n");
        return 2;
    }
    QString dst;
    if (op != FileOp::Delete) {
        dst = args.takeLast();
    }
    int flags = FileOpFlag::Silent | FileOpFlag::NoConfirmation | FileOpFlag::NoConfirmMkdir;
    if (collide) {
        flags |= FileOpFlag::RenameOnCollision;
    }
    if (!permanent) {
        flags |= FileOpFlag::AllowUndo;
    }
    TFileOpOptions options;
    options.undo = &context.undo;
    options.confirmPermanentDelete = context.host.confirmPermanentDelete;
    const TFileOpResult r = FileOperationEx(args.join(QChar(0)), dst, op, flags, !noUndo, options);
    Json items = Json::array();
    for (const TFileOpItem &item : r.items) {
        items.push_back(Json{{"source", Utf8(item.source)},
                             {"target", Utf8(item.target)},
                             {"code", item.code},
                             {"message", Utf8(item.message)}});
    }
    context.Emit(Json{{"verb", "fileop"},
                      {"op", Utf8(opName)},
                      {"code", r.code},
                      {"final", Utf8(r.finalName)},
                      {"message", Utf8(r.message)},
                      {"items", std::move(items)}});
    return r.Ok() ? 0 : 1;
}

} // namespace toolprobe
