#pragma once

// The file list as the folder walk and the tag scan see it: FileWorkers
// talks to the list through FileListPort, and this puts FileList behind it.
// Main thread only, like the list itself.

#include "ui/main/core/fileworkers.h"

class FileList;

class FileListAdapter : public FileListPort {
public:
    explicit FileListAdapter(FileList &list) : list_(list) {}

    int Count() const override;
    int ListFlood(const QStringList &names) override;
    // The entries never read, or read under another tag read mode than the
    // present one.
    std::vector<ScanJob> PendingReads() const override;
    int PendingReadsFrom(int position, int count, std::vector<ScanJob> &jobs) const override;
    bool GathersByPosition() const override { return true; }
    uint64_t Revision() const override;
    void ResetReadStamps() override;
    bool InstallRecord(uint64_t id, uint64_t version, std::unique_ptr<TMetaData> record) override;
    void Clear() override;

private:
    FileList &list_;
};
