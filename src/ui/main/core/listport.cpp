#include "ui/main/core/listport.h"

#include "ui/main/core/filelist.h"

#include <algorithm>

int FileListAdapter::Count() const
{
    return list_.Count();
}

int FileListAdapter::ListFlood(const QStringList &names)
{
    return list_.ListFlood(names);
}

std::vector<ScanJob> FileListAdapter::PendingReads() const
{
    std::vector<ScanJob> jobs;
    PendingReadsFrom(0, list_.Count(), jobs);
    return jobs;
}

int FileListAdapter::PendingReadsFrom(int position, int count, std::vector<ScanJob> &jobs) const
{
    // Every entry is pending after a walk: one allocation, no copies.
    if (jobs.capacity() < size_t(list_.Count())) {
        jobs.reserve(size_t(list_.Count()));
    }
    const uint8_t stamp = CurrentReadStamp();
    const int end = std::min(list_.Count(), std::max(position, 0) + count);
    for (int i = std::max(position, 0); i < end; ++i) {
        const FileEntry &e = list_.At(i);
        if (e.record->_tag == 0 || e.record->_tag != stamp) {
            jobs.push_back({e.id, e.version, e.record->FileName()});
        }
    }
    return end;
}

uint64_t FileListAdapter::Revision() const
{
    return list_.Revision();
}

void FileListAdapter::ResetReadStamps()
{
    // The stamp is one of the keys the list keeps in place; clearing it is no
    // replacement, so a result of a scan still running stays valid.
    for (int i = 0; i < list_.Count(); ++i) {
        list_.KeysOf(i)._tag = 0;
    }
}

bool FileListAdapter::InstallRecord(uint64_t id, uint64_t version, std::unique_ptr<TMetaData> record)
{
    return list_.InstallRecord(id, version, std::move(record));
}

void FileListAdapter::Clear()
{
    list_.Clear();
}
