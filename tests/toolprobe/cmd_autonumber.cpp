// toolprobe autonumber [--disc] --start S [--reset] [--total] FILE...: the
// files numbered in the order given, each folder a group (as the list groups
// by folder).

#include "tagframe.h"

#include "tools/valuetools.h"

#include <QFileInfo>

#include <cstdio>

namespace toolprobe {

int CmdAutonumber(Context &context, const QStringList &argsIn)
{
    QStringList args = argsIn;
    TAutonumOptions a;
    a.disc = TakeFlag(args, "--disc");
    a.reset = TakeFlag(args, "--reset");
    a.total = TakeFlag(args, "--total");
    const auto start = TakeOption(args, "--start");
    if (!start || args.isEmpty()) {
        std::fprintf(stderr, "usage: toolprobe autonumber [--disc] --start S [--reset] [--total] FILE...\n");
        return 2;
    }
    a.start = *start;
    a.trackFormat = Settings().TrackFormat;
    a.discFormat = Settings().DiscFormat;
    std::vector<TAutonumRow> rows;
    QStringList folders;
    for (const QString &fn : std::as_const(args)) {
        const QString folder = QFileInfo(fn).absolutePath();
        if (!folders.contains(folder)) {
            folders << folder;
        }
        rows.push_back({fn, int(folders.indexOf(folder))});
    }
    const std::vector<TAutonumValue> plan = PlanAutonumbering(rows, a);
    const TWriteOptions options = Settings().WriteOptions();
    TMetaDataList &undo = context.undo;
    TToolRunOptions o;
    o.undoKey = QStringLiteral("str_undo_change");
    Json planned = Json::array();
    for (const TAutonumValue &v : plan) {
        planned.push_back(Json{{"number", Utf8(v.number)}, {"total", Utf8(v.total)}});
    }
    return RunTagFrame(
        context, Json{{"verb", "autonumber"}, {"plan", std::move(planned)}}, args,
        [&](const QString &fn, int index) {
            return RewriteTags(
                fn, [&](TMetaData &md) { ApplyAutonumber(md, a.disc, plan[size_t(index)]); }, undo, options);
        },
        o);
}

} // namespace toolprobe
