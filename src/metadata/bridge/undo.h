#pragma once

// The undo copy a save takes of a file's tags before it changes anything.

#include "metadata/metadata.h"

#include <QString>

#include <cstdint>

struct TReadOptions;

// Reads FileName's tags as they are now (without pictures when ignorePics:
// a save that keeps the pictures needs none back) and appends them to Undo,
// first dropping the oldest entry when the pictures held pass
// kUndoPictureBound.
void PushUndoCopy(TMetaDataList &undo, const QString &fileName, bool ignorePics, const TReadOptions &options);

// How many entries the picture bound has dropped from undo lists in this
// process: a command that compares it before and after each file can tell
// the user that Undo no longer covers all it did.
uint64_t UndoEntriesDropped();
