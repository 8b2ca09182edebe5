// The tag verbs' options and their run of the batch frame.

#include "tagframe.h"

namespace toolprobe {

// Takes options off the argument list, then runs a step over the words left as files and reports
// each outcome. RunTagFrame listens to fileDone before it starts the run, so that no result is
// missed, and gives the finished line to Emit after the last step. The status is 1 when the report
// lists a failed file.
std::optional<QString> TakeOption(QStringList &args, const char *name)
{
    const qsizetype at = args.indexOf(QLatin1String(name));
    // An option as the last word has no value: with two words and the option at 1, 1 + 1 reaches
    // the size.
    if (at < 0 || at + 1 >= args.size()) {
        return std::nullopt;
    }
    const QString value = args[at + 1];
    args.remove(at, 2);
    return value;
}

bool TakeFlag(QStringList &args, const char *name)
{
    // Repeats go too, so none is later taken for a file name.
    return args.removeAll(QLatin1String(name)) > 0;
}

namespace {

const char *resultName(TBatchResult r)
{
    switch (r) {
    case TBatchResult::Written:
        return "written";
    case TBatchResult::Unchanged:
        return "unchanged";
    case TBatchResult::Failed:
        return "failed";
    case TBatchResult::Skipped:
        return "skipped";
    }
    return "?";
}

} // namespace

int RunTagFrame(Context &context, Json line, const QStringList &files, TToolRun::Step step,
                const TToolRunOptions &options, bool cancellable)
{
    TToolRun run(context.host, files, std::move(step), options);
    Json done = Json::array();
    QObject::connect(&run, &TToolRun::fileDone, [&done](const QString &fn, const TToolStep &s) {
        done.push_back(Json{{"file", Utf8(fn)}, {"result", resultName(s.result)}});
    });
    context.busy.SetCancellable(cancellable);
    const bool started = run.Start(false);
    while (run.StepOnce()) {
    }
    const TBatchReport &r = run.Report();
    line["started"] = started;
    line["files"] = std::move(done);
    line["written"] = r.written;
    line["unchanged"] = r.unchanged;
    line["failed"] = int(r.failed.size());
    context.Emit(std::move(line));
    return r.failed.isEmpty() ? 0 : 1;
}

} // namespace toolprobe
