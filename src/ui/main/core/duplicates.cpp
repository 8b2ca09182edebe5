#include "ui/main/core/duplicates.h"

#include "metadata/metadata.h"
#include "script/pattern.h"

#include <QHash>

TDuplicatesResult FindDuplicates(const TEntryRecords &entries, const QString &fieldOrPattern, std::stop_token stop,
                                 const std::function<void(int, int)> &progress)
{
    TDuplicatesResult result;
    const bool isPattern = fieldOrPattern.contains(u'%');
    const int total = int(entries.size());

    // One pass with a hash of the case-folded value gives the groups that
    // comparing every pair would give: each group is opened by its first
    // entry and takes the later ones in list order.
    QHash<QString, size_t> groupOf;
    for (int i = 0; i < total; ++i) {
        if (stop.stop_requested()) {
            result.cancelled = true;
            break;
        }
        const auto &[id, md] = entries[size_t(i)];
        if (md != nullptr) {
            const QString value = isPattern ? ExpandPattern(fieldOrPattern, *md) : md->GetValue(fieldOrPattern);
            if (!value.isEmpty()) {
                const QString key = value.toCaseFolded();
                const auto it = groupOf.constFind(key);
                if (it == groupOf.constEnd()) {
                    groupOf.insert(key, result.groups.size());
                    result.groups.push_back(TDuplicateGroup{value, {id}});
                } else {
                    result.groups[it.value()].entries.push_back(id);
                }
            }
        }
        if (progress) {
            progress(i + 1, total);
        }
    }
    std::erase_if(result.groups, [](const TDuplicateGroup &g) { return g.entries.size() < 2; });
    return result;
}

TRowTree DuplicatesTree(const TDuplicatesResult &result)
{
    TRowTree tree(true);
    for (const TDuplicateGroup &group : result.groups) {
        tree.AppendGroup(group.caption, group.entries);
    }
    return tree;
}
