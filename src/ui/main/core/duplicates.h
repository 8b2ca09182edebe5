#pragma once

// The duplicates finder: groups of list entries that share the value of one
// field or pattern, compared without regard to case.

#include "ui/main/core/entryrecords.h"
#include "ui/main/core/rowtree.h"

#include <QString>

#include <functional>
#include <stop_token>
#include <vector>

struct TDuplicateGroup {
    QString caption;          // the value as the group's first entry has it
    std::vector<int> entries; // entry ids in list order, the first one first
};

struct TDuplicatesResult {
    std::vector<TDuplicateGroup> groups; // ordered by their first entries
    bool cancelled = false;
};

// The value of each entry is the expansion of FieldOrPattern when it holds
// "%", else the entry's value of that field. Every value held by more than one
// entry gives one group; empty values are never grouped. Progress is called
// with (entries done, all entries) once per entry. A stop request ends the
// search early: the result then groups only the entries read so far and is
// marked cancelled.
TDuplicatesResult FindDuplicates(const TEntryRecords &entries, const QString &fieldOrPattern, std::stop_token stop = {},
                                 const std::function<void(int, int)> &progress = {});

// The duplicates view: one group row per group, captioned with its value.
TRowTree DuplicatesTree(const TDuplicatesResult &result);
