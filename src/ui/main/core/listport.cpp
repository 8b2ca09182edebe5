#include "ui/main/core/listport.h"

#include "ui/main/core/filelist.h"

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
    jobs.reserve(size_t(list_.Count()));
    list_.ForEachPendingRead(CurrentReadStamp(), [&jobs](EntryId id, uint64_t version, const QString &fn) {
        jobs.push_back({id, version, fn});
    });
    return jobs;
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
