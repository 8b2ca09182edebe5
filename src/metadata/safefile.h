#pragma once

// File access shared by every reader and writer.
//
// A whole-file rewrite goes through SafeRewrite: the new contents are written
// to a temporary file created exclusively in the destination's own folder,
// flushed, given the original's permission bits and renamed over the
// destination. On any failure the destination is left byte for byte as it was.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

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
    QString target_;
    QString tempPath_;
    int fd_ = -1;
    int64_t written_ = 0;
    bool failed_ = false;
};

// Size of a file in bytes; -1 when it cannot be examined.
int64_t FileSizeOf(const QString &path);

// Reads Length bytes at Offset. False unless all of them were read.
bool ReadFileRange(const QString &path, int64_t offset, int64_t length, QByteArray &out);

// Reads a whole file when it is at most MaxSize bytes.
bool ReadWholeFile(const QString &path, QByteArray &out, int64_t maxSize = int64_t(1) << 31);

// Overwrites Data at Offset inside the file without changing its size.
// False (and nothing written) when the range does not lie inside the file.
bool WriteInPlace(const QString &path, int64_t offset, QByteArrayView data);

// Replaces everything from Offset to the end of the file by Tail. When the
// new tail cannot be written, the old one is restored. False on failure.
bool ReplaceTail(const QString &path, int64_t offset, QByteArrayView tail);
