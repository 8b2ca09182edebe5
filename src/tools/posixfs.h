#pragma once

// The file system steps under the file operations (fileops.h), on POSIX
// calls: renames that never replace, copies that are checked before they
// count, and removals that take only what was copied. Paths are the bytes
// the system sees (QFile::encodeName). Results are 0 or an errno value.
//
// Renaming without replacing: renameat2 with RENAME_NOREPLACE tests and
// renames in one step. Local file systems have it (ext4, XFS, Btrfs, tmpfs,
// F2FS, FAT, exFAT, NTFS3, overlay); NFS, SMB and many FUSE file systems
// answer EINVAL. There a file is linked under the new name (link fails
// rather than replace) and then unlinked under the old; a folder takes the
// place of an empty folder made under the new name, which rename(2) replaces
// only while it is still empty. Where neither serves (a file system without
// hard links that also lacks the flag) the rename is refused with ENOTSUP.

#include <QByteArray>

#include <cerrno>

#include <sys/stat.h>
#include <sys/types.h>

#include <vector>

namespace posixfs {

// The copy read back does not match what was read from the source.
inline constexpr int kCopyDiffers = EBADMSG;
// The source changed while it was being copied.
inline constexpr int kSourceChanged = EBUSY;

// Renames From to To unless To exists (EEXIST). EINVAL also when From is a
// folder and To lies inside it; EXDEV across file systems.
int RenameNoReplace(const QByteArray &from, const QByteArray &to);
// The two stand-ins for file systems without RENAME_NOREPLACE (used by
// RenameNoReplace; open here for the tests).
int RenameByLink(const QByteArray &from, const QByteArray &to);
int RenameIntoPlaceholder(const QByteArray &from, const QByteArray &to);

// Makes Path and every missing folder above it.
int MakeFolders(const QByteArray &path);

// The device and inode of Path itself (a link is not followed); false when
// it does not exist.
bool Identity(const QByteArray &path, dev_t &dev, ino_t &ino);

// A copy of a file or folder made whole under a hidden temporary name in the
// target folder, checked, and then put under its name; whatever is not put
// in place is removed when it goes. For a move across file systems it also
// removes the source afterwards, but only what it copied, as it was copied.
class StagedCopy {
public:
    StagedCopy() = default;
    ~StagedCopy();
    StagedCopy(const StagedCopy &) = delete;
    StagedCopy &operator=(const StagedCopy &) = delete;

    // Copies From into Folder under a temporary name: every file is written,
    // flushed, read back from the disk and compared (size and CRC-32) with
    // what was read; modes, owners where allowed, and times follow the
    // source. Links are copied as links; other special files refuse the copy
    // (EOPNOTSUPP). On failure nothing of the copy is left.
    int Make(const QByteArray &from, const QByteArray &folder);
    // Puts the copy under To, never over an existing name (EEXIST leaves it
    // staged, for another name).
    int Place(const QByteArray &to);
    // After Place: removes the source, item by item, deepest first, taking
    // only what is still as it was copied; a folder that holds anything else
    // stays (ENOTEMPTY), and so does the rest of its path.
    int RemoveSource();

private:
    struct Item {
        QByteArray relative; // below the source ("" for the source itself)
        bool folder = false;
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        timespec mtime{};
    };
    int copyFile(const QByteArray &from, const QByteArray &to, const struct stat &st, const QByteArray &relative);
    int copyTree(const QByteArray &from, const QByteArray &to, const QByteArray &relative);
    void discard();

    QByteArray source_;
    QByteArray staged_;
    std::vector<char> buffer_;
    bool placed_ = false;
    std::vector<Item> items_;
};

} // namespace posixfs
