/*
 * Records a file's tags before a save changes them, and counts older records dropped to bound
 * picture memory.
 */
#include "metadata/bridge/undo.h"

#include "metadata/bridge/bridge.h"

#include <atomic>

namespace {

std::atomic<uint64_t> droppedEntries{0};

int64_t undoPictureBytes(const TMetaDataList &list)
{
    int64_t sum = 0;
    for (const auto &e : list) {
        if (e) {
            for (const auto &p : e->Pictures) {
                sum += p ? p->GetSize() : 0;
            }
        }
    }
    return sum;
}

} // namespace

TMetaDataList &UndoList()
{
    static TMetaDataList list;
    return list;
}

void PushUndoCopy(TMetaDataList &undo, const QString &fileName, bool ignorePics, const TReadOptions &options)
{
    // Checked before the new copy joins, and at most one entry goes, so the list can end above the
    // bound.
    if (!undo.empty() && undoPictureBytes(undo) > kUndoPictureBound) {
        undo.erase(undo.begin());
        droppedEntries.fetch_add(1, std::memory_order_relaxed);
    }
    auto copy = ReadMetaData(fileName, ignorePics, options);
    copy->unName.clear();
    if (ignorePics) {
        // Marks the pictures as not read, since an empty list alone would look like a file without
        // any.
        copy->PicturesCount = TMetaData::kPicturesUntouched;
    }
    undo.push_back(std::move(copy));
}

uint64_t UndoEntriesDropped()
{
    return droppedEntries.load(std::memory_order_relaxed);
}
