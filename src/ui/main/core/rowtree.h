#pragma once

// The rows the file list shows, as plain data: file rows naming their list
// entries by id, under one group row per run of equal group keys when the
// list is grouped. The list model draws from it; it knows nothing of the
// entries themselves.

#include <QHash>
#include <QString>

#include <functional>
#include <vector>

class TRowTree {
public:
    // A row at the top level: a group row (entryId < 0) with its file rows,
    // or, in an ungrouped tree, a file row.
    struct TopRow {
        int entryId = -1;
        QString groupKey;
        std::vector<int> children; // entry ids, in view order
        bool IsGroup() const { return entryId < 0; }
    };
    // Where a file row is: its top-level row, and its place under it (-1 for
    // a file row at the top level).
    struct Position {
        int top = -1;
        int child = -1;
        bool IsValid() const { return top >= 0; }
    };

    explicit TRowTree(bool grouped = false) : grouped_(grouped) {}

    bool Grouped() const { return grouped_; }
    // Empties the tree and sets whether it groups.
    void Clear(bool grouped);

    // Adds a file row after the others. In a grouped tree it joins the last
    // group row while its key equals that row's key without regard to case,
    // else it opens a new group row: equal keys that are not next to each
    // other make two group rows with the same caption.
    void Append(int entryId, const QString &groupKey);
    // Adds a group row holding these entries, never joined with the one
    // before (the duplicates view). Nothing is added for no entries.
    void AppendGroup(const QString &groupKey, const std::vector<int> &entryIds);

    int TopCount() const { return int(rows_.size()); }
    const TopRow &Top(int index) const { return rows_[size_t(index)]; }
    int FileRowCount() const { return fileRows_; }
    // The file row of an entry; invalid when the entry has none.
    Position Locate(int entryId) const;
    // Entry ids of the file rows in tree order.
    std::vector<int> EntriesInOrder() const;

    // Removes the entries' file rows; a group row goes with its last file
    // row. Returns the number of file rows removed.
    int Remove(const std::vector<int> &entryIds);
    // Gives every file row the entry id NewId returns for its old one; a row
    // for which it returns a negative id is removed as by Remove.
    void Remap(const std::function<int(int)> &newId);

private:
    void invalidate() { indexValid_ = false; }

    std::vector<TopRow> rows_;
    bool grouped_ = false;
    int fileRows_ = 0;
    mutable QHash<int, Position> index_;
    mutable bool indexValid_ = false;
};
