/*
 * Reads byte ranges from files and changes files in three ways: by a full rewrite through a
 * temporary file, by overwriting bytes in place, and by exchanging the tail. SafeRewrite goes
 * through open or adopt, then write and copyFrom, then commit; fd_ and tempPath_ show how far it
 * has come, and a failed write or copy blocks the commit. The free functions open, check and close
 * their file within a single call. Beneath them lie loops that carry on after short or interrupted
 * transfers.
 */
#include "metadata/safefile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int64_t kCopyBuffer = int64_t(1) << 20;

QByteArray nativePath(const QString &p)
{
    return QFile::encodeName(p);
}

// The path whose bytes get replaced: a symbolic link's final target. A link
// that leads nowhere gives an empty path, so that it is never replaced by a
// plain file.
QString resolveTarget(const QString &dest)
{
    QByteArray n = nativePath(dest);
    char buf[PATH_MAX];
    if (::realpath(n.constData(), buf) != nullptr) {
        return QFile::decodeName(QByteArray(buf));
    }
    // realpath also fails for a name that does not exist yet, which is a legal destination. lstat
    // looks at the link itself, so only a link without a reachable target is turned away here.
    struct stat st {};
    if (::lstat(n.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        return QString();
    }
    return dest;
}

// The process's umask, read without changing it (umask() would, for every
// thread at once).
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        const QByteArray all = status.readAll();
        const qsizetype at = all.indexOf("\nUmask:");
        if (at >= 0) {
            bool ok = false;
            // The 7 skips the line break and "Umask:". From "\nUmask:\t0022\n" the piece "\t0022"
            // is left, trimmed and read as octal.
            const mode_t m = mode_t(all.mid(at + 7, all.indexOf('\n', at + 1) - at - 7).trimmed().toUInt(&ok, 8));
            if (ok) {
                return m & 0777;
            }
        }
    }
    return 022;
}

// The folder a path lies in, with its links resolved; empty when it does not exist.
QString canonicalFolder(const QString &path)
{
    const QString dir = QFileInfo(path).absolutePath();
    char buf[PATH_MAX];
    if (::realpath(nativePath(dir).constData(), buf) == nullptr) {
        return QString();
    }
    return QFile::decodeName(QByteArray(buf));
}

// A single write may take fewer bytes than asked, so pointer and remainder advance by what was
// really written. An interrupted call is repeated; after any other error part of the data may
// already be in the file.
bool writeAll(int fd, const char *p, int64_t n)
{
    while (n > 0) {
        ssize_t w = ::write(fd, p, size_t(std::min<int64_t>(n, kCopyBuffer)));
        if (w < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        p += w;
        n -= w;
    }
    return true;
}

bool preadAll(int fd, char *p, int64_t n, int64_t offset)
{
    while (n > 0) {
        ssize_t r = ::pread(fd, p, size_t(std::min<int64_t>(n, kCopyBuffer)), off_t(offset));
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // Zero means the end of the file with bytes still owed. It has to count as a failure, as
        // the loop would otherwise never finish.
        if (r == 0) {
            return false;
        }
        p += r;
        n -= r;
        offset += r;
    }
    return true;
}

// Works at explicit positions and leaves the descriptor's own file position alone.
bool pwriteAll(int fd, const char *p, int64_t n, int64_t offset)
{
    while (n > 0) {
        ssize_t w = ::pwrite(fd, p, size_t(std::min<int64_t>(n, kCopyBuffer)), off_t(offset));
        if (w < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        p += w;
        n -= w;
        offset += w;
    }
    return true;
}

// Owns one descriptor and closes it when the scope ends, on early returns too. Copying is ruled
// out because two owners would close the same number twice; a failed open (-1) may be held and is
// not closed.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
};

} // namespace

// The link is resolved once, here. An empty result makes both open and adopt refuse later.
SafeRewrite::SafeRewrite(const QString &dest) : target_(resolveTarget(dest)) {}

SafeRewrite::~SafeRewrite()
{
    rollback();
}

bool SafeRewrite::open()
{
    if (fd_ >= 0) {
        return true;
    }
    if (target_.isEmpty()) {
        return false;
    }
    // Only a regular file (or a new name) may be replaced: renaming over a
    // folder or a device would fail late or do harm.
    struct stat st {};
    if (::stat(nativePath(target_).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        return false;
    }
    const QFileInfo fi(target_);
    const QString dir = fi.absolutePath();
    // An unpredictable name, created exclusively: never an existing file.
    for (int attempt = 0; attempt < 16; ++attempt) {
        // The temporary file shares the target's folder because rename cannot cross file systems.
        // Cutting the name to 64 UTF-16 units bounds it in UTF-8 to 192 bytes plus 22 for dots,
        // hex digits and suffix, 214 in all, below the usual limit of 255.
        const QString name = QStringLiteral("%1/.%2.%3.tmp")
                                 .arg(dir, fi.fileName().left(64))
                                 .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
        const QByteArray n = nativePath(name);
        int fd = ::open(n.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            fd_ = fd;
            tempPath_ = name;
            written_ = 0;
            failed_ = false;
            return true;
        }
        // Only a name already taken is worth another try; a missing folder or denied access would
        // fail the same way each time.
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

bool SafeRewrite::adopt(const QString &tempPath)
{
    if (fd_ >= 0 || target_.isEmpty() || tempPath.isEmpty()) {
        return false;
    }
    struct stat st {};
    if (::stat(nativePath(target_).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        return false;
    }
    // Both folders are compared with their links resolved, so two spellings of one folder still
    // match.
    const QString folder = canonicalFolder(tempPath);
    if (folder.isEmpty() || folder != canonicalFolder(target_)) {
        return false;
    }
    const QByteArray n = nativePath(tempPath);
    // lstat refuses a symbolic link as the temporary file, and O_NOFOLLOW below refuses one that
    // appears after this check.
    if (::lstat(n.constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    int fd = ::open(n.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    fd_ = fd;
    tempPath_ = tempPath;
    written_ = int64_t(st.st_size);
    failed_ = false;
    return true;
}

bool SafeRewrite::write(QByteArrayView data)
{
    // A failure is remembered: the temporary file may then hold half a block, so further writes
    // are refused and commit rolls back.
    if (fd_ < 0 || failed_) {
        return false;
    }
    if (!writeAll(fd_, data.data(), data.size())) {
        failed_ = true;
        return false;
    }
    written_ += data.size();
    return true;
}

// The source may be the target itself, as the target keeps its old contents until commit renames
// over it. A call with bad arguments also marks the rewrite as failed.
bool SafeRewrite::copyFrom(const QString &source, int64_t offset, int64_t length)
{
    if (fd_ < 0 || failed_ || offset < 0 || length < 0) {
        failed_ = true;
        return false;
    }
    Fd in(::open(nativePath(source).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (in.fd < 0) {
        failed_ = true;
        return false;
    }
    // The buffer is no larger than the job needs. A copy of 3,000,000 bytes takes rounds of
    // 1,048,576, 1,048,576 and 902,848.
    QByteArray buf(int(std::min<int64_t>(kCopyBuffer, std::max<int64_t>(length, 1))), Qt::Uninitialized);
    while (length > 0) {
        const int64_t n = std::min<int64_t>(length, buf.size());
        if (!preadAll(in.fd, buf.data(), n, offset) || !writeAll(fd_, buf.constData(), n)) {
            failed_ = true;
            return false;
        }
        offset += n;
        length -= n;
        written_ += n;
    }
    return true;
}

bool SafeRewrite::commit()
{
    if (fd_ < 0 || failed_) {
        rollback();
        return false;
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the target's
    // name on a file with incomplete contents.
    bool ok = ::fsync(fd_) == 0;
    struct stat st {};
    if (ok && ::stat(nativePath(target_).constData(), &st) == 0) {
        ok = S_ISREG(st.st_mode) && ::fchmod(fd_, st.st_mode & 07777) == 0;
        if (ok && (::geteuid() == 0)) {
            // Keep the owner when we are allowed to; best effort otherwise.
            (void)::fchown(fd_, st.st_uid, st.st_gid);
        }
    } else if (ok && errno == ENOENT) {
        // A new file gets the usual permissions, not the private ones of the
        // temporary file.
        ok = ::fchmod(fd_, 0666 & ~currentUmask()) == 0;
    }
    // close stands first so that it runs even when an earlier step failed. Clearing fd_ keeps
    // rollback from closing the number again.
    ok = (::close(fd_) == 0) && ok;
    fd_ = -1;
    if (!ok || ::rename(nativePath(tempPath_).constData(), nativePath(target_).constData()) != 0) {
        rollback();
        return false;
    }
    // With the name forgotten, the destructor's rollback has nothing left to remove.
    tempPath_.clear();
    // Make the rename itself durable.
    Fd dir(::open(nativePath(QFileInfo(target_).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The new file is already in place, so the result stays true whether or not the folder can be
    // flushed.
    if (dir.fd >= 0) {
        (void)::fsync(dir.fd);
    }
    return true;
}

// Can be called repeatedly, since each step clears the state it acted on. It touches only the
// temporary file.
void SafeRewrite::rollback()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!tempPath_.isEmpty()) {
        ::unlink(nativePath(tempPath_).constData());
        tempPath_.clear();
    }
}

int64_t FileSizeOf(const QString &path)
{
    struct stat st {};
    if (::stat(nativePath(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return -1;
    }
    return int64_t(st.st_size);
}

bool ReadFileRange(const QString &path, int64_t offset, int64_t length, QByteArray &out)
{
    out.clear();
    if (offset < 0 || length < 0 || length > (int64_t(1) << 31)) {
        return false;
    }
    // Non-blocking: a named pipe must not stall the caller.
    Fd in(::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (in.fd < 0) {
        return false;
    }
    struct stat st {};
    // The offset is checked first, so the subtraction cannot go negative, and no sum of offset and
    // length can overflow. With 100 bytes, offset 90 and length 20, 20 > 10 refuses the read.
    if (::fstat(in.fd, &st) != 0 || offset > st.st_size || length > st.st_size - offset) {
        return false;
    }
    out.resize(qsizetype(length));
    if (!preadAll(in.fd, out.data(), length, offset)) {
        out.clear();
        return false;
    }
    return true;
}

bool ReadWholeFile(const QString &path, QByteArray &out, int64_t maxSize)
{
    // The size is checked before any memory is set aside. Folders and devices report -1 and fail
    // here too.
    const int64_t size = FileSizeOf(path);
    if (size < 0 || size > maxSize) {
        out.clear();
        return false;
    }
    return ReadFileRange(path, 0, size, out);
}

bool WriteInPlace(const QString &path, int64_t offset, QByteArrayView data)
{
    Fd f(::open(nativePath(path).constData(), O_RDWR | O_CLOEXEC));
    if (f.fd < 0 || offset < 0) {
        return false;
    }
    struct stat st {};
    // Data may end exactly at the end of the file but not beyond it, which is what keeps the size
    // unchanged.
    if (::fstat(f.fd, &st) != 0 || offset > st.st_size || data.size() > st.st_size - offset) {
        return false;
    }
    return pwriteAll(f.fd, data.data(), data.size(), offset) && ::fsync(f.fd) == 0;
}

bool ReplaceTail(const QString &path, int64_t offset, QByteArrayView tail)
{
    Fd f(::open(nativePath(path).constData(), O_RDWR | O_CLOEXEC));
    if (f.fd < 0 || offset < 0) {
        return false;
    }
    struct stat st {};
    if (::fstat(f.fd, &st) != 0 || offset > st.st_size) {
        return false;
    }
    const int64_t oldLen = st.st_size - offset;
    if (oldLen > (int64_t(1) << 31)) {
        return false;
    }
    // The old tail is held in memory for the restore, hence the 2 GiB limit above, and must be
    // read before the first byte is overwritten.
    QByteArray old(qsizetype(oldLen), Qt::Uninitialized);
    if (!preadAll(f.fd, old.data(), oldLen, offset)) {
        return false;
    }
    // Writing comes before cutting. With 1000 bytes, offset 900 and a tail of 40, bytes 900 to 939
    // are replaced and the file is cut to 940; a longer tail has already grown the file.
    if (pwriteAll(f.fd, tail.data(), tail.size(), offset) &&
        ::ftruncate(f.fd, off_t(offset + tail.size())) == 0 && ::fsync(f.fd) == 0) {
        return true;
    }
    // Put the old tail back: the file must stay as it was.
    (void)pwriteAll(f.fd, old.constData(), oldLen, offset);
    (void)::ftruncate(f.fd, off_t(offset + oldLen));
    (void)::fsync(f.fd);
    return false;
}
