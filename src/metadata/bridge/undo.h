#pragma once

// The undo copy a save takes of a file's tags before it changes anything.

#include "metadata/metadata.h"

#include <QString>

struct TReadOptions;

// Reads FileName's tags as they are now (without pictures when ignorePics:
// a save that keeps the pictures needs none back) and appends them to Undo,
// first dropping the oldest entry when the pictures held pass
// kUndoPictureBound.
void PushUndoCopy(TMetaDataList &undo, const QString &fileName, bool ignorePics, const TReadOptions &options);
