#pragma once

// A file opened once for reading, through which the readers fetch the few
// byte ranges they need. Others may read the file meanwhile. Reads never
// allocate more than the bytes really there. A file image held in memory
// serves the same way (fuzzing, tests).
//
// The readers ask for many small pieces near both ends of a file (tag
// headers and footers, frame headers): small reads are served from a few
// windows of the file read once, so a whole folder scan costs a handful of
// system calls per file.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

struct TStagedView;

class TFileStream {
public:
    TFileStream() = default;
    explicit TFileStream(const QString &path) { open(path); }
    ~TFileStream() { close(); }
    TFileStream(const TFileStream &) = delete;
    TFileStream &operator=(const TFileStream &) = delete;

    // Opens a regular file (links followed); false when it cannot be read.
    // During a save of the file on this thread (SaveTransaction), it shows
    // the contents the save has staged so far.
    bool open(const QString &path);
    // Serves Data as the file's contents, under the given name.
    void openBytes(const QByteArray &data, const QString &name = QString());
    void close();
    bool isOpen() const { return fd_ >= 0 || memory_; }
    const QString &fileName() const { return fileName_; }
    // The operating-system handle; -1 when closed or in memory.
    int handle() const { return fd_; }
    // Size when opened; -1 when closed.
    int64_t size() const { return size_; }
    // Last-write and creation times when opened, in milliseconds since the
    // Unix epoch; INT64_MIN when the system does not tell (or in memory).
    int64_t modifiedMs() const { return mtimeMs_; }
    int64_t createdMs() const { return btimeMs_; }

    // Exactly Length bytes at Offset; false (Out empty) when fewer are there.
    // Out's own block is filled when it has room and nobody else holds it.
    bool readAt(int64_t offset, int64_t length, QByteArray &out) const;
    // Exactly Length bytes at Offset into Out (room for them is the caller's);
    // false when fewer are there. Large ranges go straight into Out.
    bool readInto(int64_t offset, int64_t length, char *out) const;
    // The same without filling a window: for a few small reads scattered
    // through the middle of a file (page headers passed over), where a window
    // would read many times the bytes wanted.
    bool readDirect(int64_t offset, int64_t length, char *out) const;
    // Up to Length bytes at Offset: fewer at the end of the file, none past it.
    QByteArray readUpTo(int64_t offset, int64_t length) const;
    // As readInto, for a small read at a boundary whose bytes on both sides
    // the readers look at next (the end of a leading tag: its padding before,
    // the first audio frame after): a window filled for it starts Lead bytes
    // before Offset, so one window serves both.
    bool readNear(int64_t offset, int64_t length, char *out, int64_t lead) const;

    // What the walk over the ID3v2 tags at the start found on this open file
    // (id3v2prefix.cpp): the readers at both ends and the stream readers all
    // ask for it, and the contents do not change while the file is open.
    struct PrefixMemo {
        bool known = false;
        int64_t end = 0;
        bool shortHeader = false;
        bool overrun = false;
    };
    PrefixMemo &prefixMemo() const { return prefix_; }

private:
    // Both reads above; FillWindow says whether a window may be filled for it.
    bool readRange(int64_t offset, int64_t length, char *out, bool fillWindow, int64_t lead = 0) const;
    struct Window {
        int64_t start = 0;
        QByteArray bytes;
        bool holds(int64_t offset, int64_t length) const
        {
            return !bytes.isEmpty() && offset >= start && offset + length <= start + bytes.size();
        }
    };
    // Bytes at Offset from a window, loading one when the range is small;
    // nullptr when the range must be read directly. A window loaded in the
    // middle of the file starts Lead bytes before Offset.
    const char *windowed(int64_t offset, int64_t length, int64_t lead = 0) const;

    int fd_ = -1;
    bool memory_ = false;
    // The contents a save in progress on this thread has staged for the file.
    std::shared_ptr<const TStagedView> staged_;
    QByteArray data_;
    int64_t size_ = -1;
    QString fileName_;
    int64_t mtimeMs_ = INT64_MIN;
    int64_t btimeMs_ = INT64_MIN;
    mutable Window head_, tail_, moving_[2];
    mutable int lastMoving_ = 0;
    mutable PrefixMemo prefix_;
};
