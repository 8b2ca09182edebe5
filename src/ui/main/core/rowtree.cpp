/*
 * Builds and edits the rows of the file list, either flat or as groups with entry ids under them.
 * Each change keeps the file row count in step and marks the lookup index as stale; Locate
 * rebuilds it when next asked, so a long run of appends costs no index work. Removing is a special
 * case of Remap.
 */
#include "ui/main/core/rowtree.h"

#include <QSet>

void TRowTree::Clear(bool grouped)
{
    rows_.clear();
    grouped_ = grouped;
    fileRows_ = 0;
    invalidate();
}

void TRowTree::Append(int entryId, const QString &groupKey)
{
    if (!grouped_) {
        TopRow row;
        // The id must not be negative here, or the row would be taken for a group.
        row.entryId = entryId;
        rows_.push_back(std::move(row));
    } else {
        // Only the last group is compared: keys A, a, B, A make three groups, the first with two
        // files.
        if (rows_.empty() || rows_.back().groupKey.compare(groupKey, Qt::CaseInsensitive) != 0) {
            TopRow group;
            group.groupKey = groupKey;
            rows_.push_back(std::move(group));
        }
        rows_.back().children.push_back(entryId);
    }
    ++fileRows_;
    invalidate();
}

void TRowTree::AppendGroup(const QString &groupKey, const std::vector<int> &entryIds)
{
    if (entryIds.empty()) {
        return;
    }
    // Turns grouping on even for a tree made without it, so a later Append groups too.
    grouped_ = true;
    TopRow group;
    group.groupKey = groupKey;
    group.children = entryIds;
    rows_.push_back(std::move(group));
    fileRows_ += int(entryIds.size());
    invalidate();
}

TRowTree::Position TRowTree::Locate(int entryId) const
{
    // Const to the caller, yet it fills the cached index. An id that has several rows is found at
    // its last one, as a later insert replaces the earlier.
    if (!indexValid_) {
        index_.clear();
        index_.reserve(fileRows_);
        for (int t = 0; t < int(rows_.size()); ++t) {
            const TopRow &row = rows_[size_t(t)];
            if (!row.IsGroup()) {
                index_.insert(row.entryId, Position{t, -1});
                continue;
            }
            for (int c = 0; c < int(row.children.size()); ++c) {
                index_.insert(row.children[size_t(c)], Position{t, c});
            }
        }
        indexValid_ = true;
    }
    // An unknown id yields a default Position, which is invalid.
    return index_.value(entryId);
}

std::vector<int> TRowTree::EntriesInOrder() const
{
    std::vector<int> out;
    out.reserve(size_t(fileRows_));
    for (const TopRow &row : rows_) {
        if (row.IsGroup()) {
            out.insert(out.end(), row.children.begin(), row.children.end());
        } else {
            out.push_back(row.entryId);
        }
    }
    return out;
}

int TRowTree::Remove(const std::vector<int> &entryIds)
{
    if (entryIds.empty()) {
        return 0;
    }
    const QSet<int> gone(entryIds.begin(), entryIds.end());
    const int before = fileRows_;
    // Ids without a row are simply never met, so they do not add to the returned count.
    Remap([&gone](int id) { return gone.contains(id) ? -1 : id; });
    return before - fileRows_;
}

void TRowTree::Remap(const std::function<int(int)> &newId)
{
    std::vector<TopRow> kept;
    kept.reserve(rows_.size());
    int files = 0;
    for (TopRow &row : rows_) {
        if (!row.IsGroup()) {
            const int id = newId(row.entryId);
            if (id >= 0) {
                row.entryId = id;
                kept.push_back(std::move(row));
                ++files;
            }
            continue;
        }
        std::vector<int> children;
        children.reserve(row.children.size());
        for (int child : row.children) {
            const int id = newId(child);
            if (id >= 0) {
                children.push_back(id);
            }
        }
        // A group left without files is dropped. With children 4, 7, 9, where 7 maps to -1 and 9
        // to 8, the group stays with 4, 8. Groups with equal keys that become neighbours are not
        // joined.
        if (!children.empty()) {
            files += int(children.size());
            row.children = std::move(children);
            kept.push_back(std::move(row));
        }
    }
    rows_ = std::move(kept);
    fileRows_ = files;
    invalidate();
}
