#pragma once

// List entries handed to the headless helpers: (entry id, record) pairs in
// view order. The records stay the list's and must outlive the call.

#include <utility>
#include <vector>

class TMetaData;

using TEntryRecords = std::vector<std::pair<int, const TMetaData *>>;
