#pragma once

// Settings given on the command line as NAME=VALUE, by their variable names.

#include "metaprobe.h"

class TMetaData;

namespace metaprobe {

// False when the name is not a setting the reader or writer reads.
bool ApplySetting(const std::string &nameValue);
// The record as the read command prints it.
Json RecordJson(const TMetaData &md);

} // namespace metaprobe
