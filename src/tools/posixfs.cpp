/*
 * Moves and copies go through direct system calls, with each failure handed back as an errno
 * value. A staged copy is used in the order Make, Place, RemoveSource: Make builds and checks the
 * copy under a temporary name while noting the identity, size and time of each source item, Place
 * renames it without replacing, and RemoveSource compares the source with those notes before it
 * unlinks. While staged_ is set there is a temporary copy that discard() must remove; placed_
 * stops that removal and opens the way for RemoveSource.
 */
#include "tools/posixfs.h"

#include "metadata/toolkit/checksum.h"

#include <QList>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace posixfs {

namespace {

constexpr size_t kChunk = size_t(1) << 20;
// Begins with a slash because it is appended straight to a folder; the six X are filled in by
// mkstemp, mkostemp or mkdtemp.
constexpr char kStagedTemplate[] = "/.aurelo-copy-XXXXXX";

QByteArray join(const QByteArray &folder, const QByteArray &name)
{
    // An empty name stands for the source itself in the list of copied items, so no slash is
    // added.
    if (name.isEmpty()) {
        return folder;
    }
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

QByteArray parentOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    // "/a" has its slash at 0 and gives "/", not an empty path.
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

bool sameTime(const timespec &a, const timespec &b)
{
    // The nanoseconds count too, so a second write within the same second is noticed where the
    // file system records it.
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Flushes a folder, so that a name put in it outlives a crash of the system
// before anything is removed elsewhere.
void syncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Best effort: the rename has already succeeded by then, so a failure here is not reported.
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Writes all of Size bytes at Data.
int writeAll(int fd, const char *data, size_t size)
{
    // write may take fewer bytes than asked, so the rest is offered again until none is left.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        data += n;
        size -= size_t(n);
    }
    return 0;
}

// Copies In to Out (both at offset 0), returning the CRC-32 and byte count
// of what was read.
int copyData(int in, int out, std::vector<char> &buffer, uint32_t &crc, off_t &copied)
{
    crc = 0;
    copied = 0;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (n == 0) {
            return 0;
        }
        // Summed from the buffer before it is written, so that verify compares the disk with what
        // the source gave and not with what the write call reported.
        crc = Crc32(crc, buffer.data(), size_t(n));
        copied += n;
        if (const int e = writeAll(out, buffer.data(), size_t(n))) {
            return e;
        }
    }
}

// Flushes Out, drops its pages from the cache so that the read comes from
// the disk where the file system allows it, and compares what it reads with
// the size and CRC-32 written.
int verify(int out, std::vector<char> &buffer, uint32_t crc, off_t size)
{
    if (::fsync(out) != 0) {
        return errno;
    }
    ::posix_fadvise(out, 0, 0, POSIX_FADV_DONTNEED);
    uint32_t back = 0;
    off_t read = 0;
    for (;;) {
        // Reads at its own offset, since the writes left the file position of the descriptor at
        // the end.
        const ssize_t n = ::pread(out, buffer.data(), buffer.size(), read);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (n == 0) {
            break;
        }
        back = Crc32(back, buffer.data(), size_t(n));
        read += n;
    }
    // Both must match: the byte count catches a short or longer file, the checksum changed content
    // of the same length.
    return read == size && back == crc ? 0 : kCopyDiffers;
}

// Mode, owner (only root may give files away; a failure is no failure of the
// copy) and times of St.
void takeAttributes(int fd, const struct stat &st)
{
    // The owner is set before the mode, because a change of owner can clear the set-user-ID and
    // set-group-ID bits that the mode then puts back.
    if (::geteuid() == 0) {
        (void)::fchown(fd, st.st_uid, st.st_gid);
    }
    ::fchmod(fd, st.st_mode & 07777);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(fd, times);
}

void takeAttributes(const QByteArray &path, const struct stat &st, bool link)
{
    // For a link the flag keeps the calls on the link itself; without it the owner and times of
    // whatever it points to would change.
    const int flags = link ? AT_SYMLINK_NOFOLLOW : 0;
    if (::geteuid() == 0) {
        (void)::fchownat(AT_FDCWD, path.constData(), st.st_uid, st.st_gid, flags);
    }
    if (!link) {
        ::chmod(path.constData(), st.st_mode & 07777);
    }
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, path.constData(), times, flags);
}

int readLink(const QByteArray &path, QByteArray &target)
{
    target.resize(256);
    for (;;) {
        const ssize_t n = ::readlink(path.constData(), target.data(), size_t(target.size()));
        if (n < 0) {
            return errno;
        }
        // readlink cuts a long target silently and adds no terminator, so a full buffer may hold
        // only part of it. A result of 256 bytes in the first buffer therefore leads to another
        // read with 512.
        if (n < target.size()) {
            target.resize(n);
            return 0;
        }
        target.resize(target.size() * 2);
    }
}

// Removes Path and everything below it without following links; only for
// what this program made itself (a staged copy).
void removeTree(int dirfd, const char *name)
{
    struct stat st;
    if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return;
    }
    if (!S_ISDIR(st.st_mode)) {
        ::unlinkat(dirfd, name, 0);
        return;
    }
    // O_NOFOLLOW makes the open fail if a link has replaced the folder since the check above.
    const int fd = ::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        if (DIR *d = ::fdopendir(fd)) {
            // The names are gathered first, so that nothing is removed from the folder while
            // readdir is still walking it.
            std::vector<QByteArray> names;
            while (const dirent *e = ::readdir(d)) {
                const QByteArray child(e->d_name);
                if (child != "." && child != "..") {
                    names.push_back(child);
                }
            }
            for (const QByteArray &child : names) {
                // Each child is reached through the open folder and not by a full path, so the
                // folder must stay open until the loop ends.
                removeTree(::dirfd(d), child.constData());
            }
            ::closedir(d);
        } else {
            ::close(fd);
        }
    }
    ::unlinkat(dirfd, name, AT_REMOVEDIR);
}

} // namespace

int RenameByLink(const QByteArray &from, const QByteArray &to)
{
    if (::link(from.constData(), to.constData()) != 0) {
        const int e = errno;
        // No hard links here: no way to rename without the risk of
        // replacing.
        return e == EPERM || e == EOPNOTSUPP || e == ENOSYS || e == EMLINK ? ENOTSUP : e;
    }
    // If the old name cannot be removed, the new one is taken back, so that the file does not stay
    // under two names.
    if (::unlink(from.constData()) != 0) {
        const int e = errno;
        ::unlink(to.constData());
        return e;
    }
    return 0;
}

int RenameIntoPlaceholder(const QByteArray &from, const QByteArray &to)
{
    // mkdir is the test for a free name: it fails with EEXIST for anything already there, even a
    // link that points nowhere.
    if (::mkdir(to.constData(), 0700) != 0) {
        return errno;
    }
    // rename(2) replaces a folder only while it is empty: ours, unless
    // someone filled it meanwhile, and then the rename fails.
    if (::rename(from.constData(), to.constData()) != 0) {
        const int e = errno;
        ::rmdir(to.constData());
        // A folder filled in the meantime means the name is taken, so callers see the same EEXIST
        // as from the other ways. The rmdir before it removes the placeholder only if it is still
        // empty.
        return e == ENOTEMPTY ? EEXIST : e;
    }
    return 0;
}

int RenameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    const int e = errno;
    if (e != EINVAL && e != ENOSYS && e != EOPNOTSUPP) {
        return e;
    }
    // The file system lacks the flag (or From is a folder and To is inside
    // it: the stand-ins fail then too).
    struct stat st;
    // lstat, so that a link to a folder is renamed as a file and not treated as a folder.
    if (::lstat(from.constData(), &st) != 0) {
        return errno;
    }
    return S_ISDIR(st.st_mode) ? RenameIntoPlaceholder(from, to) : RenameByLink(from, to);
}

int MakeFolders(const QByteArray &path)
{
    struct stat st;
    // stat follows links, so a link to a folder is accepted as the folder.
    if (::stat(path.constData(), &st) == 0) {
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    }
    QByteArray made;
    const QList<QByteArray> parts = path.split('/');
    for (const QByteArray &part : parts) {
        // "/a//b/" splits into "", "a", "", "b", "": the first empty part becomes the root, the
        // later ones are skipped.
        if (part.isEmpty()) {
            if (made.isEmpty()) {
                made = "/";
            }
            continue;
        }
        made = join(made, part);
        // EEXIST is accepted for a part that is already there, or that another process has just
        // made. If that part is a file, the next mkdir or the stat at the end reports it.
        if (::mkdir(made.constData(), 0777) != 0 && errno != EEXIST) {
            return errno;
        }
    }
    if (::stat(path.constData(), &st) != 0) {
        return errno;
    }
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

bool Identity(const QByteArray &path, dev_t &dev, ino_t &ino)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0) {
        return false;
    }
    dev = st.st_dev;
    ino = st.st_ino;
    return true;
}

StagedCopy::~StagedCopy()
{
    if (!placed_) {
        discard();
    }
}

void StagedCopy::discard()
{
    if (!staged_.isEmpty()) {
        removeTree(AT_FDCWD, staged_.constData());
        staged_.clear();
    }
}

// With an empty Relative, To is the target folder and the temporary name is chosen here; otherwise
// To is the full path inside a folder that is already staged. St must be the lstat result of From,
// as it is what the file is checked against.
int StagedCopy::copyFile(const QByteArray &from, const QByteArray &to, const struct stat &st,
                         const QByteArray &relative)
{
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return errno;
    }
    int out = -1;
    if (relative.isEmpty()) {
        // The source itself: a fresh temporary file beside the target.
        QByteArray name = to + kStagedTemplate;
        out = ::mkostemp(name.data(), O_CLOEXEC);
        if (out >= 0) {
            // Set as soon as the file exists, so that any later failure lets discard() remove it.
            staged_ = name;
        }
    } else {
        // The file must be new, and it stays private to its owner until the real mode is applied.
        // It is opened for reading too, because verify reads back through the same descriptor.
        out = ::open(to.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }
    if (out < 0) {
        const int e = errno;
        ::close(in);
        return e;
    }
    if (buffer_.size() != kChunk) {
        buffer_.resize(kChunk);
    }
    struct stat opened;
    uint32_t crc = 0;
    off_t copied = 0;
    int e = ::fstat(in, &opened) != 0 ? errno : 0;
    // Another file, or a link, may have taken the path between lstat and open; the inode of the
    // open file shows it.
    if (!e && (opened.st_dev != st.st_dev || opened.st_ino != st.st_ino)) {
        e = kSourceChanged;
    }
    if (!e) {
        e = copyData(in, out, buffer_, crc, copied);
    }
    if (!e) {
        e = verify(out, buffer_, crc, copied);
    }
    struct stat after;
    // The size is held against both the bytes read and the earlier lstat, so growth, truncation or
    // a rewrite during the copy refuses the result.
    if (!e && (::fstat(in, &after) != 0 || after.st_size != copied || after.st_size != st.st_size ||
               !sameTime(after.st_mtim, st.st_mtim))) {
        e = kSourceChanged;
    }
    if (!e) {
        // Attributes come after the last write, which would otherwise move the modification time
        // again. The item is noted only now, so an unchecked file never enters the list that
        // RemoveSource works from.
        takeAttributes(out, st);
        items_.push_back({relative, false, st.st_dev, st.st_ino, st.st_size, st.st_mtim});
    }
    ::close(out);
    ::close(in);
    return e;
}

int StagedCopy::copyTree(const QByteArray &from, const QByteArray &to, const QByteArray &relative)
{
    DIR *d = ::opendir(from.constData());
    if (!d) {
        return errno;
    }
    std::vector<QByteArray> names;
    // readdir returns null both at the end and on an error; a cleared errno tells the two apart.
    errno = 0;
    while (const dirent *e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    const int readError = errno;
    ::closedir(d);
    if (readError) {
        return readError;
    }
    for (const QByteArray &name : names) {
        const QByteArray source = join(from, name);
        const QByteArray target = join(to, name);
        const QByteArray rel = relative.isEmpty() ? name : relative + '/' + name;
        struct stat st;
        if (::lstat(source.constData(), &st) != 0) {
            return errno;
        }
        int e = 0;
        if (S_ISDIR(st.st_mode)) {
            // Made with full owner rights, as a source folder without write permission would
            // otherwise refuse its own contents in the copy.
            if (::mkdir(target.constData(), 0700) != 0) {
                return errno;
            }
            // A folder is noted before what it holds; RemoveSource relies on this order when it
            // walks the list backwards.
            items_.push_back({rel, true, st.st_dev, st.st_ino, st.st_size, st.st_mtim});
            e = copyTree(source, target, rel);
            // Only after the contents are in, since each new entry changes the folder's
            // modification time and the final mode may forbid writing.
            if (!e) {
                takeAttributes(target, st, false);
            }
        } else if (S_ISREG(st.st_mode)) {
            e = copyFile(source, target, st, rel);
        } else if (S_ISLNK(st.st_mode)) {
            QByteArray link;
            e = readLink(source, link);
            if (!e && ::symlink(link.constData(), target.constData()) != 0) {
                e = errno;
            }
            if (!e) {
                takeAttributes(target, st, true);
                items_.push_back({rel, false, st.st_dev, st.st_ino, st.st_size, st.st_mtim});
            }
        } else {
            // A device, pipe or socket: nothing a copy can carry.
            e = EOPNOTSUPP;
        }
        if (e) {
            return e;
        }
    }
    return 0;
}

int StagedCopy::Make(const QByteArray &from, const QByteArray &folder)
{
    // Drops an earlier copy that was not placed. One that was placed is not touched, since Place
    // cleared staged_.
    discard();
    items_.clear();
    placed_ = false;
    source_ = from;
    struct stat st;
    if (::lstat(from.constData(), &st) != 0) {
        return errno;
    }
    int e = 0;
    if (S_ISDIR(st.st_mode)) {
        QByteArray name = folder + kStagedTemplate;
        if (!::mkdtemp(name.data())) {
            return errno;
        }
        staged_ = name;
        items_.push_back({QByteArray(), true, st.st_dev, st.st_ino, st.st_size, st.st_mtim});
        e = copyTree(from, staged_, QByteArray());
        if (!e) {
            takeAttributes(staged_, st, false);
        }
    } else if (S_ISREG(st.st_mode)) {
        e = copyFile(from, folder, st, QByteArray());
    } else if (S_ISLNK(st.st_mode)) {
        QByteArray link;
        e = readLink(from, link);
        // A free temporary name for the link, as mkstemp would pick one.
        for (int attempt = 0; !e && attempt < 100; ++attempt) {
            // mkstemp finds a free name by making a file, which must go again before the link can
            // be made there. Another process may take the name in between; symlink then fails with
            // EEXIST and the next attempt picks a new one.
            QByteArray name = folder + kStagedTemplate;
            const int fd = ::mkstemp(name.data());
            if (fd < 0) {
                e = errno;
                break;
            }
            ::close(fd);
            ::unlink(name.constData());
            if (::symlink(link.constData(), name.constData()) == 0) {
                staged_ = name;
                takeAttributes(staged_, st, true);
                items_.push_back({QByteArray(), false, st.st_dev, st.st_ino, st.st_size, st.st_mtim});
                break;
            }
            if (errno != EEXIST) {
                e = errno;
            }
        }
        // All hundred names were lost to others: no error was noted, yet nothing is staged.
        if (!e && staged_.isEmpty()) {
            e = EEXIST;
        }
    } else {
        e = EOPNOTSUPP;
    }
    if (e) {
        discard();
    }
    return e;
}

int StagedCopy::Place(const QByteArray &to)
{
    // Nothing was made, or it is in place already.
    if (staged_.isEmpty() || placed_) {
        return EINVAL;
    }
    // On failure neither field changes, so the caller may try again with another name.
    const int e = RenameNoReplace(staged_, to);
    if (e == 0) {
        placed_ = true;
        staged_.clear();
        syncFolder(parentOf(to));
    }
    return e;
}

int StagedCopy::RemoveSource()
{
    if (!placed_) {
        return EINVAL;
    }
    int first = 0;
    // With "", "a" and "a/x" in the list, the order is "a/x", "a" and then the source itself, so
    // that each folder can be empty by its turn.
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
        const QByteArray path = join(source_, it->relative);
        struct stat st;
        if (::lstat(path.constData(), &st) != 0) {
            continue; // gone already
        }
        int e = 0;
        if (it->folder) {
            // A folder is compared by device and inode only: removing its contents has just
            // changed its time, and rmdir itself refuses one that still holds something.
            if (!S_ISDIR(st.st_mode) || st.st_dev != it->dev || st.st_ino != it->ino) {
                e = kSourceChanged;
            } else if (::rmdir(path.constData()) != 0) {
                // POSIX allows either error for a folder that is not empty; callers get one.
                e = errno == EEXIST ? ENOTEMPTY : errno;
            }
        } else if (st.st_dev != it->dev || st.st_ino != it->ino || st.st_size != it->size ||
                   !sameTime(st.st_mtim, it->mtime)) {
            // Written since it was copied: its new bytes are nowhere else.
            e = kSourceChanged;
        } else if (::unlink(path.constData()) != 0) {
            e = errno;
        }
        // The walk goes on after a failure, and the first error, the one nearest the cause, is
        // returned.
        if (e && !first) {
            first = e;
        }
    }
    return first;
}

} // namespace posixfs
