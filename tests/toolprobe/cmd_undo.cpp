// toolprobe undo: the Undo command over the run's undo list, entry by entry.

#include "toolprobe.h"

#include "tools/undoreplay.h"

#include <cstdio>

namespace toolprobe {

// Plays the run's undo list back through the context's host and prints one line with each entry's
// outcome. The entryDone handler is connected before Start so that no outcome is missed, and
// StepOnce is repeated until it has nothing left to do.
int CmdUndo(Context &context, const QStringList &args)
{
    if (!args.isEmpty()) {
        std::fprintf(stderr, "usage: toolprobe undo\n");
        return 2;
    }
    TUndoReplay replay(context.host);
    Json entries = Json::array();
    QObject::connect(&replay, &TUndoReplay::entryDone, [&entries](const TUndoOutcome &o) {
        entries.push_back(Json{{"kind", UndoKindName(o.kind)},
                               {"from", Utf8(o.from)},
                               {"to", Utf8(o.to)},
                               {"code", o.code},
                               {"message", Utf8(o.message)}});
    });
    const bool started = replay.Start(false);
    while (replay.StepOnce()) {
    }
    context.Emit(Json{{"verb", "undo"},
                      {"started", started},
                      {"undone", replay.Report().undone},
                      {"kept", replay.Report().kept},
                      {"entries", std::move(entries)}});
    // The status is 1 as soon as the report counts one entry as kept.
    return replay.Report().kept == 0 ? 0 : 1;
}

} // namespace toolprobe
