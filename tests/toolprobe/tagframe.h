#pragma once

// The tag verbs' shared part: their options taken off the line, and one run
// of the batch frame over the files, each file's outcome in the verb's line.

#include "toolprobe.h"

#include "tools/toolrun.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace toolprobe {

// Takes "--Name VALUE" off Args; nothing when it is not there (or has no
// value, which also leaves it on the line).
std::optional<QString> TakeOption(QStringList &args, const char *name);
// Takes "--Name" off Args.
bool TakeFlag(QStringList &args, const char *name);

// Runs Step over Files in the batch frame (one file per StepOnce) and emits
// Line with "started", "files" (file, result) and the frame's counts.
// Returns 0 when nothing failed.
int RunTagFrame(Context &context, Json line, const QStringList &files, TToolRun::Step step,
                const TToolRunOptions &options, bool cancellable = true);

} // namespace toolprobe
