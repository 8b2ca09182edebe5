#pragma once

// File access shared by every reader and writer, and the machinery that makes
// a save all or nothing, even when the process dies in the middle of it.
//
// A whole-file rewrite goes through SafeRewrite: the new contents are written
// to a temporary file created exclusively in the destination's own folder,
// flushed, given the original's permission bits and renamed over the
// destination. On any failure the destination is left byte for byte as it was.
//
// A save of one file is a SaveTransaction: the writers' in-place writes, tail
// replacements and rewrites are staged, and the file is changed only when the
// save commits, once, so that a tag that fails to save leaves every other tag
// of the file unwritten too. In-place changes are protected by a rollback
// record written first, into the thread's journal in the pending-save folder
// or, when none is set, beside the file (see safefile.cpp for what is
// flushed and why).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

struct StagedSave;

class SafeRewrite {
public:
    // Dest may be a symbolic link: its target is what gets replaced.
    explicit SafeRewrite(const QString &dest);
    ~SafeRewrite(); // rolls back unless committed
    SafeRewrite(const SafeRewrite &) = delete;
    SafeRewrite &operator=(const SafeRewrite &) = delete;

    // Creates the temporary file. False when the folder is not writable or
    // the destination exists but is not a regular file.
    bool open();
    // Takes over a file already written in the destination's own folder as
    // the temporary file (it is removed again on rollback). False when it lies
    // elsewhere or is not a regular file.
    bool adopt(const QString &tempPath);
    bool isOpen() const { return fd_ >= 0; }
    bool write(QByteArrayView data);
    // Copies Length bytes of the file Source from Offset (1 MiB buffers);
    // false when fewer bytes are there.
    bool copyFrom(const QString &source, int64_t offset, int64_t length);
    int64_t written() const { return written_; }
    const QString &tempPath() const { return tempPath_; }
    const QString &targetPath() const { return target_; }

    // Flushes, copies the destination's permission bits, renames over it and
    // flushes the folder. False (destination unchanged) on any failure.
    bool commit();
    // Removes the temporary file.
    void rollback();

private:
    friend struct StagedSave;
    bool commitNow();

    QString target_;
    QString tempPath_;
    int fd_ = -1;
    int64_t written_ = 0;
    bool failed_ = false;
    std::shared_ptr<void> mark_; // this rewrite's entry in the pending-save listing
};

// Size of a file in bytes; -1 when it cannot be examined.
int64_t FileSizeOf(const QString &path);

// Reads Length bytes at Offset. False unless all of them were read.
bool ReadFileRange(const QString &path, int64_t offset, int64_t length, QByteArray &out);

// Reads a whole file when it is at most MaxSize bytes.
bool ReadWholeFile(const QString &path, QByteArray &out, int64_t maxSize = int64_t(1) << 31);

// Overwrites Data at Offset inside the file without changing its size.
// False (and nothing written) when the range does not lie inside the file.
// Only the bytes that differ from the file's are written (and recorded for
// a rollback), so a whole tag may be passed when little of it changes.
bool WriteInPlace(const QString &path, int64_t offset, QByteArrayView data);
// The same without a copy: the save holds on to Data (shared) until it ends.
bool WriteInPlace(const QString &path, int64_t offset, const QByteArray &data);
template <qsizetype N> bool WriteInPlace(const QString &path, int64_t offset, const char (&data)[N])
{
    return WriteInPlace(path, offset, QByteArrayView(data));
}

// Where Now differs from Before (compared over the shorter of the two): runs
// of (offset, length), nearby runs joined.
std::vector<std::pair<qsizetype, qsizetype>> ChangedRuns(QByteArrayView now, QByteArrayView before);

// WriteInPlace for a range whose old bytes the caller has just read from the
// file in this save (Before): the save holds on to both (shared) and takes
// its old bytes from Before instead of reading them again, unless something
// staged earlier lies over the range. Only the bytes Now changes are written
// and recorded, as with WriteInPlace. False when the two differ in length.
bool WriteChangedInPlace(const QString &path, int64_t offset, const QByteArray &now, const QByteArray &before);
// The same with Now in consecutive pieces, so that bytes a save keeps but
// moves (a picture behind a title that grew) need not be copied into one new
// buffer: a piece may be a QByteArray::fromRawData view into Before. False
// when the pieces together differ in length from Before.
bool WriteChangedInPlace(const QString &path, int64_t offset, const std::vector<QByteArray> &now,
                         const QByteArray &before);

// Bytes a buffer leaves out, to be written from where they lie: (where in the
// buffer they belong, the bytes), in order.
using InsertedBytes = std::vector<std::pair<qsizetype, QByteArray>>;
// Base with Inserts put in their places, as consecutive pieces (views into
// Base, no copy) for the pieces form of WriteChangedInPlace.
std::vector<QByteArray> SplicePieces(const QByteArray &base, const InsertedBytes &inserts);

// Replaces everything from Offset to the end of the file by Tail. When the
// new tail cannot be written, the old one is restored. False on failure.
bool ReplaceTail(const QString &path, int64_t offset, QByteArrayView tail);

// One save of one file. While it lives, WriteInPlace, ReplaceTail and a
// SafeRewrite of that file made on this thread are staged instead of written,
// and reads of the file through this library (TFileStream, ReadFileRange,
// FileSizeOf, SafeRewrite::copyFrom) see the staged contents. Commit writes
// them; destroying it uncommitted discards them, the file untouched.
//
// A transaction opened while another one of the same file is open on this
// thread joins it: its commit only reports success, and discarding it makes
// the outer one fail. Before the first save into a folder, the leftovers of a
// save killed there earlier are cleaned up (CleanSaveLeftovers).
class SaveTransaction {
public:
    explicit SaveTransaction(const QString &path);
    ~SaveTransaction();
    SaveTransaction(const SaveTransaction &) = delete;
    SaveTransaction &operator=(const SaveTransaction &) = delete;

    // Writes everything staged. False (file unchanged) on any failure.
    bool commit();

private:
    std::unique_ptr<StagedSave> own_;
    StagedSave *joined_ = nullptr;
    bool done_ = false;
};

// The contents a save in progress on this thread has staged for a file: the
// first BaseLen bytes of BasePath, overlaid in order by Extents, Size bytes in
// all. False when no save of Path has staged anything.
struct TStagedView {
    QString basePath;
    int64_t baseLen = 0;
    int64_t size = 0;
    std::vector<std::pair<int64_t, QByteArray>> extents;
    std::vector<QByteArray> held; // what extents view without owning it
};
bool StagedViewOf(const QString &path, TStagedView &view);
// Length bytes at Offset of a staged view whose base file is open as Fd.
bool ReadStagedRange(int fd, const TStagedView &view, int64_t offset, int64_t length, char *out);

// The folder in which saves list themselves while they run, so that the next
// start finds what a killed one left (the settings folder). In-place saves
// keep their rollback records there, in a journal per thread that the
// thread's end removes. Empty: not listed, records beside the files.
void SetPendingSaveFolder(const QString &folder);
// Replays the records of the journals in ListFolder that no living thread
// holds, then the rollback records and stale temporary files of every folder
// listed there by a save that did not finish, and removes them and the
// listing. Returns the number of files put back. Runs at start-up, on the
// main thread, before any read.
int RecoverPendingSaves(const QString &listFolder);
// The same for one folder: rollback records replayed, stale temporary files
// removed; files another running save holds are left alone.
int CleanSaveLeftovers(const QString &folder);

namespace safefile_testing {
// Called before each change this library makes to the file system (a write
// of Bytes bytes, or 0 for a creation, truncation, rename or removal). It
// returns -1 to go on, or how many of the bytes to write before the process
// kills itself: the kill-anywhere tests use it in a child process.
using MutationHook = int64_t (*)(int64_t bytes);
void SetMutationHook(MutationHook hook);
} // namespace safefile_testing
