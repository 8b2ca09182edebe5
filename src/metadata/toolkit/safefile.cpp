#include "metadata/toolkit/safefile.h"

#include "metadata/toolkit/checksum.h"
#include "metadata/toolkit/nativename.h"

// What survives what.
//
// The death of the process (a crash, a kill, SIGXFSZ, the out-of-memory
// killer) at any moment of a save leaves the file as its old or its new
// version once the leftovers are cleaned up:
//  - A rewrite writes a temporary file beside the original and renames it
//    over it: the rename is atomic, the original is whole until then.
//  - An in-place change (a tag overwritten in its padding, a tag at the end
//    cut and written again) first writes a rollback record: the original
//    bytes of every range the save changes and the original size, closed by
//    a checksum. Only then is the file changed. A record found later is
//    replayed: the file gets its old bytes back. A record cut short by the
//    kill was never followed by a change of the file and is simply dropped.
//  - Where the record lives: with a pending-save folder set (the program
//    sets its settings folder), in the journal of the saving thread there,
//    written over the thread's last record, its magic written last so that
//    only a whole record is ever recognisable, and the magic overwritten once
//    the save is done. The journal names the file (path, device, inode), so
//    such a save lists nothing; the next start replays every journal no
//    living thread holds. Without a pending-save folder (a library user), the
//    record is a file of its own beside the file, found through the listing
//    in the settings folder or before the next save into that folder.
//  - Running saves hold a lock on their temporary file and their record, and
//    a thread on its journal, so that the cleanup of another thread or
//    program leaves them alone.
//
// What is flushed, and why no more: against power loss only the rewrite is
// durable. Its temporary file is flushed before the rename, because without
// that a crash of the system can leave the new name on an empty file; the
// folder is flushed once per save after the rename, which only makes the new
// name durable sooner. An in-place write is not atomic against power loss
// with or without a flush, so it gets none, and neither does the rollback
// record, in a journal or not: it guards against the process's death, where
// the page cache survives, and flushing it would cost every save a disk
// round trip for a case it cannot fully cover anyway. The journal is reused
// rather than made and removed per save for the same reason of cost: a
// record written into pages the file already has costs a fraction of one
// written into a new file.

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtEndian>
#include <QtCore/qalgorithms.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

constexpr int64_t kCopyBuffer = int64_t(1) << 20;

std::atomic<safefile_testing::MutationHook> g_mutationHook{nullptr};

// -1: go on; otherwise the number of bytes to write before dying.
int64_t beforeMutation(int64_t bytes)
{
    const auto hook = g_mutationHook.load(std::memory_order_relaxed);
    return hook ? hook(bytes) : -1;
}

[[noreturn]] void dieNow()
{
    ::raise(SIGKILL);
    ::_exit(137);
}

// Before a creation, truncation, rename or removal.
void mutationPoint()
{
    if (beforeMutation(0) >= 0) {
        dieNow();
    }
}

// Paths here may hold the bytes of names that are not UTF-8 (a link's
// target, a leftover beside such a file), kept by nativename.h.
QByteArray nativePath(const QString &p)
{
    return EncodeNativeName(p);
}

// The path whose bytes get replaced: a symbolic link's final target. A link
// that leads nowhere gives an empty path, so that it is never replaced by a
// plain file. A resolved path is canonical, and so is its folder, given
// through Folder when asked for (left alone otherwise). The target keeps its
// bytes: decoded as Qt decodes, a name that is not UTF-8 would name another
// file, which the save would then replace.
QString resolveTarget(const QString &dest, QString *folder = nullptr)
{
    QByteArray n = nativePath(dest);
    char buf[PATH_MAX];
    if (::realpath(n.constData(), buf) != nullptr) {
        const QString target = DecodeNativeName(QByteArrayView(buf));
        if (folder) {
            *folder = QFileInfo(target).absolutePath();
        }
        return target;
    }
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
    return DecodeNativeName(QByteArrayView(buf));
}

bool rawWriteAll(int fd, const char *p, int64_t n)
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
        if (r == 0) {
            return false;
        }
        p += r;
        n -= r;
        offset += r;
    }
    return true;
}

bool rawPwriteAll(int fd, const char *p, int64_t n, int64_t offset)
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

bool writeAll(int fd, const char *p, int64_t n)
{
    const int64_t cut = beforeMutation(n);
    if (cut >= 0) {
        rawWriteAll(fd, p, std::min(cut, n));
        dieNow();
    }
    return rawWriteAll(fd, p, n);
}

// Writes Parts one after the other from Offset, with as few calls as the
// system allows: each write call costs far more than the bytes it copies.
bool rawPwriteParts(int fd, const std::vector<QByteArrayView> &parts, int64_t offset)
{
    constexpr size_t kMaxVec = 64;
    struct iovec vec[kMaxVec];
    size_t first = 0;
    qsizetype skip = 0; // of parts[first], already written
    while (first < parts.size()) {
        size_t n = 0;
        int64_t asked = 0;
        for (size_t i = first; i < parts.size() && n < kMaxVec; ++i) {
            const qsizetype from = i == first ? skip : 0;
            if (parts[i].size() > from) {
                vec[n].iov_base = const_cast<char *>(parts[i].data() + from);
                vec[n].iov_len = size_t(parts[i].size() - from);
                asked += int64_t(vec[n].iov_len);
                ++n;
            }
        }
        if (n == 0) {
            return true;
        }
        const ssize_t w = ::pwritev(fd, vec, int(n), off_t(offset));
        if (w < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (w == 0 && asked > 0) {
            return false;
        }
        offset += w;
        // Step over what was written.
        int64_t left = w;
        while (first < parts.size() && left >= parts[first].size() - skip) {
            left -= parts[first].size() - skip;
            ++first;
            skip = 0;
        }
        skip += qsizetype(left);
    }
    return true;
}

// Writes the parts one after the other from Offset as one change of the file
// system.
bool pwriteAllParts(int fd, const std::vector<QByteArrayView> &parts, int64_t offset)
{
    int64_t total = 0;
    for (const QByteArrayView &p : parts) {
        total += p.size();
    }
    int64_t cut = beforeMutation(total);
    if (cut < 0) {
        return rawPwriteParts(fd, parts, offset);
    }
    for (const QByteArrayView &p : parts) {
        const int64_t n = std::min<int64_t>(cut, p.size());
        if (n > 0 && !rawPwriteAll(fd, p.data(), n, offset)) {
            return false;
        }
        offset += n;
        cut -= n;
    }
    dieNow();
}

bool pwriteAll(int fd, const char *p, int64_t n, int64_t offset)
{
    const int64_t cut = beforeMutation(n);
    if (cut >= 0) {
        rawPwriteAll(fd, p, std::min(cut, n), offset);
        dieNow();
    }
    return rawPwriteAll(fd, p, n, offset);
}

bool truncateTo(int fd, int64_t size)
{
    mutationPoint();
    return ::ftruncate(fd, off_t(size)) == 0;
}

void removeFile(const QString &path)
{
    mutationPoint();
    ::unlink(nativePath(path).constData());
}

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

// Leftovers of a save: ".NAME.<16 hex digits>.tmp" and "....rollback".
constexpr QLatin1StringView kTempSuffix(".tmp");
constexpr QLatin1StringView kRecordSuffix(".rollback");
constexpr QLatin1StringView kPendingSuffix(".pending");

QString randomHex()
{
    return QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

bool isHex16(QStringView s)
{
    if (s.size() != 16) {
        return false;
    }
    for (QChar c : s) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) {
            return false;
        }
    }
    return true;
}

// ".NAME.<16 hex>SUFFIX", as written by leftoverName.
bool isLeftoverName(QStringView name, QLatin1StringView suffix)
{
    const qsizetype n = name.size();
    const qsizetype tail = 1 + 16 + suffix.size();
    return n > tail + 1 && name.startsWith(u'.') && name.endsWith(suffix) && name[n - tail] == u'.' &&
           isHex16(name.mid(n - tail + 1, 16));
}

QString leftoverName(const QString &target, QLatin1StringView suffix)
{
    const QFileInfo fi(target);
    return QStringLiteral("%1/.%2.%3%4").arg(fi.absolutePath(), fi.fileName().left(64), randomHex(), suffix);
}

// Creates Path exclusively and locks it. A cleanup that removed the name
// between the creation and the lock leaves the file without a name: then it
// is given up (EEXIST, so that the caller tries another name).
int createLocked(const QString &path)
{
    mutationPoint();
    const int fd = ::open(nativePath(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return -1;
    }
    struct stat st {};
    if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
        ::close(fd);
        errno = EEXIST;
        return -1;
    }
    return fd;
}

// Opens an existing leftover and locks it without waiting; -1 when it is
// gone or a running save holds it.
int openUnlocked(const QString &path)
{
    const int fd = ::open(nativePath(path).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return -1;
    }
    struct stat st {};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink == 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// --- The listing of running saves in the settings folder -------------------

std::mutex g_pendingMutex;
QString g_pendingFolder;

// A file in the pending-save folder naming a folder a save is writing into,
// locked while the save runs and removed when it ends.
class PendingMark {
public:
    PendingMark() = default;
    ~PendingMark() { clear(); }
    PendingMark(const PendingMark &) = delete;
    PendingMark &operator=(const PendingMark &) = delete;

    void set(const QString &folder)
    {
        if (fd_ >= 0) {
            return;
        }
        QString list;
        {
            std::lock_guard<std::mutex> lock(g_pendingMutex);
            list = g_pendingFolder;
        }
        if (list.isEmpty()) {
            return;
        }
        ::mkdir(nativePath(list).constData(), 0700);
        for (int attempt = 0; attempt < 4 && fd_ < 0; ++attempt) {
            const QString name = list + u'/' + randomHex() + kPendingSuffix;
            const int fd = createLocked(name);
            if (fd < 0) {
                if (errno == EEXIST) {
                    continue;
                }
                return; // best effort: the folder sweep before a save still finds the leftovers
            }
            const QByteArray bytes = nativePath(folder);
            if (!writeAll(fd, bytes.constData(), bytes.size())) {
                ::close(fd);
                ::unlink(nativePath(name).constData());
                return;
            }
            fd_ = fd;
            path_ = name;
        }
    }
    void clear()
    {
        if (fd_ >= 0) {
            removeFile(path_);
            ::close(fd_);
            fd_ = -1;
            path_.clear();
        }
    }

private:
    int fd_ = -1;
    QString path_;
};

// --- Rollback records ------------------------------------------------------
//
// "MDXROLL1", device u64, inode u64, original size u64, path length u32, the
// file's path, range count u32, per range: offset u64, length u64, the
// original bytes; then the length of all that u64, its CRC-32 u32, "MDXEND!!".
// All little-endian.

constexpr char kRecordMagic[] = "MDXROLL1";
constexpr char kRecordEnd[] = "MDXEND!!";

// The bytes are a view: into the record read back, or, while a save writes
// its record, into the old bytes it read.
struct Range {
    int64_t offset = 0;
    QByteArrayView bytes;
};

struct Record {
    uint64_t dev = 0;
    uint64_t ino = 0;
    int64_t size = 0;
    QByteArray path;
    std::vector<Range> ranges;
};

void put64(QByteArray &out, uint64_t v)
{
    for (int i = 0; i < 8; ++i) {
        out.append(char((v >> (8 * i)) & 0xFF));
    }
}

void put32(QByteArray &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        out.append(char((v >> (8 * i)) & 0xFF));
    }
}

// Writes the record from offset 0: the fixed fields and the ranges' heads
// are put together here, the old bytes are written from where they lie. In
// one write for a record file of its own; with MagicLast (a journal that
// holds older records) the body goes first and the magic in a write of its
// own after it, so that the record is recognisable only once it is whole.
bool writeRecord(int fd, const Record &r, bool magicLast = false)
{
    QByteArray head(kRecordMagic, 8);
    put64(head, r.dev);
    put64(head, r.ino);
    put64(head, uint64_t(r.size));
    put32(head, uint32_t(r.path.size()));
    head.append(r.path);
    put32(head, uint32_t(r.ranges.size()));
    std::vector<QByteArray> rangeHeads(r.ranges.size());
    std::vector<QByteArrayView> parts;
    parts.reserve(2 * r.ranges.size() + 2);
    parts.emplace_back(head);
    for (size_t i = 0; i < r.ranges.size(); ++i) {
        const Range &g = r.ranges[i];
        put64(rangeHeads[i], uint64_t(g.offset));
        put64(rangeHeads[i], uint64_t(g.bytes.size()));
        parts.emplace_back(rangeHeads[i]);
        parts.emplace_back(g.bytes);
    }
    uint64_t body = 0;
    uint32_t crc = 0;
    for (const QByteArrayView &p : parts) {
        body += uint64_t(p.size());
        crc = Crc32(crc, p.data(), size_t(p.size()));
    }
    QByteArray tail;
    put64(tail, body);
    put32(tail, uint32_t(crc));
    tail.append(kRecordEnd, 8);
    parts.emplace_back(tail);
    if (!magicLast) {
        return pwriteAllParts(fd, parts, 0);
    }
    parts.front() = QByteArrayView(head).sliced(8);
    return pwriteAllParts(fd, parts, 8) && pwriteAll(fd, kRecordMagic, 8, 0);
}

// False for a record cut short or damaged. The record is parsed from its
// start and its trailer looked for where the parse ends; bytes after it are
// allowed only with Tail (a journal, where an older, longer record may have
// left them).
bool decodeRecord(const QByteArray &in, Record &r, bool tail = false)
{
    constexpr qsizetype kTrailer = 8 + 4 + 8;
    if (in.size() < 8 + 8 + 8 + 8 + 4 + 4 + kTrailer || !in.startsWith(QByteArrayView(kRecordMagic, 8))) {
        return false;
    }
    const qsizetype limit = in.size() - kTrailer; // no body goes past this
    qsizetype at = 8;
    bool ok = true;
    const auto getAt = [&](qsizetype pos, int bytes) {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) {
            v |= uint64_t(uint8_t(in[pos + i])) << (8 * i);
        }
        return v;
    };
    auto get = [&](int bytes) -> uint64_t {
        if (!ok || at + bytes > limit) {
            ok = false;
            return 0;
        }
        const uint64_t v = getAt(at, bytes);
        at += bytes;
        return v;
    };
    r.dev = get(8);
    r.ino = get(8);
    r.size = int64_t(get(8));
    const uint64_t pathLen = get(4);
    if (!ok || pathLen > uint64_t(limit - at)) {
        return false;
    }
    r.path = in.mid(at, qsizetype(pathLen));
    at += qsizetype(pathLen);
    const uint64_t count = get(4);
    for (uint64_t i = 0; ok && i < count; ++i) {
        Range g;
        g.offset = int64_t(get(8));
        const uint64_t len = get(8);
        if (!ok || len > uint64_t(limit - at) || g.offset < 0) {
            return false;
        }
        g.bytes = QByteArrayView(in).sliced(at, qsizetype(len));
        at += qsizetype(len);
        r.ranges.push_back(std::move(g));
    }
    if (!ok || r.size < 0 || (!tail && at + kTrailer != in.size())) {
        return false;
    }
    return getAt(at, 8) == uint64_t(at) && getAt(at + 8, 4) == Crc32(0, in.constData(), size_t(at)) &&
           QByteArrayView(in).sliced(at + 12, 8) == QByteArrayView(kRecordEnd, 8);
}

// Puts the original bytes back into the open file and its original size.
bool restoreRecord(int fd, const Record &r)
{
    bool ok = true;
    for (const Range &g : r.ranges) {
        ok = pwriteAll(fd, g.bytes.constData(), g.bytes.size(), g.offset) && ok;
    }
    return truncateTo(fd, r.size) && ok;
}

// Replays one record found on disk (a record file, or with Journal a
// thread's journal); true when the file was put back. The file goes once it
// needs keeping no more; a journal another thread or program holds is left
// alone.
bool replayRecordFile(const QString &recordPath, int &restored, bool journal = false)
{
    const int fd = openUnlocked(recordPath);
    if (fd < 0) {
        return false;
    }
    Fd rec(fd);
    struct stat st {};
    QByteArray bytes;
    if (::fstat(fd, &st) != 0 || st.st_size > (int64_t(1) << 31)) {
        return false;
    }
    bytes.resize(qsizetype(st.st_size));
    Record r;
    if (!preadAll(fd, bytes.data(), bytes.size(), 0) || !decodeRecord(bytes, r, journal)) {
        // Cut short: the save died while writing it, before touching the file
        // (or, in a journal, the last record was done with).
        removeFile(recordPath);
        return true;
    }
    Fd target(::open(r.path.constData(), O_RDWR | O_CLOEXEC | O_NONBLOCK));
    struct stat ts {};
    if (target.fd < 0) {
        if (errno == ENOENT) {
            removeFile(recordPath); // the file is gone: nothing to put back
        }
        return false;
    }
    if (::fstat(target.fd, &ts) != 0 || !S_ISREG(ts.st_mode) || uint64_t(ts.st_dev) != r.dev ||
        uint64_t(ts.st_ino) != r.ino) {
        // Another file under that name now: the record is not its own.
        removeFile(recordPath);
        return false;
    }
    if (!restoreRecord(target.fd, r)) {
        return false; // kept for the next try
    }
    removeFile(recordPath);
    ++restored;
    return true;
}

// --- The thread's journal ---------------------------------------------------
//
// With a pending-save folder set, an in-place save keeps its rollback record
// in a journal of its thread in that folder ("<16 hex>.journal") instead of a
// new file beside the audio file. The journal is made once and reused: a
// record is written at its start over the last one, and once the save is
// done its magic is overwritten. So every save writes into pages the file
// already has, and creates and removes nothing. The journal stays locked for
// the thread's life, so that no cleanup takes it while the thread lives; the
// thread's end removes it.

constexpr QLatin1StringView kJournalSuffix(".journal");
// Written over a record's magic once its save is done.
constexpr char kJournalIdle[] = "MDXIDLE!";
static_assert(sizeof(kJournalIdle) == sizeof(kRecordMagic));
// What a journal may keep after a save with a big record (an 8 MB cover
// moved); beyond it the file is cut back.
constexpr int64_t kJournalKeep = int64_t(4) << 20;

QString pendingFolder()
{
    std::lock_guard<std::mutex> lock(g_pendingMutex);
    return g_pendingFolder;
}

class Journal {
public:
    Journal() = default;
    ~Journal() { drop(true); }
    Journal(const Journal &) = delete;
    Journal &operator=(const Journal &) = delete;

    // The journal in the folder List, made when there is none yet; -1 when
    // it cannot be made.
    int open(const QString &list)
    {
        if (fd_ >= 0 && pid_ != ::getpid()) {
            // Inherited through fork(): the parent's, and its lock is shared.
            ::close(fd_);
            fd_ = -1;
            path_.clear();
        }
        if (fd_ >= 0 && folder_ != list) {
            drop(true); // the pending-save folder moved
        }
        if (fd_ >= 0) {
            return fd_;
        }
        ::mkdir(nativePath(list).constData(), 0700);
        for (int attempt = 0; attempt < 16; ++attempt) {
            const QString name = list + u'/' + randomHex() + kJournalSuffix;
            const int fd = createLocked(name);
            if (fd >= 0) {
                fd_ = fd;
                path_ = name;
                folder_ = list;
                pid_ = ::getpid();
                length_ = 0;
                return fd_;
            }
            if (errno != EEXIST) {
                return -1;
            }
        }
        return -1;
    }

    bool write(const Record &r)
    {
        int64_t length = 8 + 8 + 8 + 8 + 4 + r.path.size() + 4 + 8 + 4 + 8;
        for (const Range &g : r.ranges) {
            length += 16 + g.bytes.size();
        }
        length_ = std::max(length_, length);
        return writeRecord(fd_, r, true);
    }

    // The last record will never be needed: its magic goes. A journal that
    // cannot be made so is removed, record and all.
    void done()
    {
        if (!pwriteAll(fd_, kJournalIdle, 8, 0)) {
            drop(true);
            return;
        }
        if (length_ > kJournalKeep) {
            if (!truncateTo(fd_, kJournalKeep)) {
                drop(true);
                return;
            }
            length_ = kJournalKeep;
        }
    }

    // The last record must stay for the next start to replay: the journal is
    // let go, unlocked, and a new one made for the next save.
    void keep() { drop(false); }

private:
    void drop(bool remove)
    {
        if (fd_ < 0 || pid_ != ::getpid()) {
            return;
        }
        if (remove) {
            removeFile(path_); // while still locked
        }
        ::close(fd_);
        fd_ = -1;
        path_.clear();
    }

    int fd_ = -1;
    QString path_;
    QString folder_;
    pid_t pid_ = 0;
    int64_t length_ = 0; // what the journal's records have reached
};

thread_local Journal t_journal;

bool isJournalName(QStringView name)
{
    return name.endsWith(kJournalSuffix) && isHex16(name.first(name.size() - kJournalSuffix.size()));
}

// --- Folder sweeps ---------------------------------------------------------

std::mutex g_sweptMutex;
std::set<QString> g_swept;

int sweepFolder(const QString &folder)
{
    int restored = 0;
    DIR *d = ::opendir(nativePath(folder).constData());
    if (!d) {
        return 0;
    }
    std::vector<QString> temps;
    std::vector<QString> records;
    while (const dirent *e = ::readdir(d)) {
        if (e->d_name[0] != '.') {
            continue;
        }
        const QString name = DecodeNativeName(QByteArrayView(e->d_name));
        if (isLeftoverName(name, kTempSuffix)) {
            temps.push_back(folder + u'/' + name);
        } else if (isLeftoverName(name, kRecordSuffix)) {
            records.push_back(folder + u'/' + name);
        }
    }
    ::closedir(d);
    for (const QString &r : records) {
        replayRecordFile(r, restored);
    }
    for (const QString &t : temps) {
        const int fd = openUnlocked(t);
        if (fd >= 0) {
            removeFile(t);
            ::close(fd);
        }
    }
    return restored;
}

void sweepFolderOnce(const QString &folder)
{
    if (folder.isEmpty()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(g_sweptMutex);
        if (!g_swept.insert(folder).second) {
            return;
        }
    }
    sweepFolder(folder);
}

// --- Staged saves ------------------------------------------------------------

thread_local std::vector<StagedSave *> t_openSaves;

StagedSave *stagedFor(const QString &path);

} // namespace

struct StagedSave {
    QString path;   // as the writers name it
    QString target; // links resolved
    QString folder;
    bool failed = false;
    bool changed = false;
    int64_t baseLen = 0;
    int64_t size = 0;
    std::vector<std::pair<int64_t, QByteArray>> extents;
    std::unique_ptr<SafeRewrite> rewrite; // the base once a rewrite was staged
    PendingMark mark;
    // Bytes the file itself holds at an offset, as a writer of this save read
    // them: the commit takes its old bytes from here rather than reading them
    // again.
    std::vector<std::pair<int64_t, QByteArray>> fileBytes;
    // Buffers that staged extents view without owning them (fromRawData).
    std::vector<QByteArray> held;

    bool stageWrite(int64_t offset, const QByteArray &data)
    {
        if (failed || offset < 0 || offset > size || data.size() > size - offset) {
            return false;
        }
        if (!data.isEmpty()) {
            extents.emplace_back(offset, data);
            changed = true;
        }
        return true;
    }

    // Now over the file's Before (the same length). Before is taken as the
    // file's own bytes only when nothing staged so far lies over them, since
    // a writer reading through the staged view would have seen those instead.
    bool stageChanged(int64_t offset, const std::vector<QByteArray> &now, const QByteArray &before)
    {
        qsizetype total = 0;
        for (const QByteArray &piece : now) {
            total += piece.size();
        }
        if (failed || total != before.size()) {
            return false;
        }
        const int64_t end = offset + before.size();
        const bool fromFile = !rewrite && offset >= 0 && end <= baseLen &&
                              std::none_of(extents.begin(), extents.end(), [&](const auto &e) {
                                  return e.first < end && offset < e.first + e.second.size();
                              });
        if (offset < 0 || end > size) {
            return false;
        }
        // Pieces may view Before: it stays alive as long as they do.
        held.push_back(before);
        int64_t at = offset;
        for (const QByteArray &piece : now) {
            if (!stageWrite(at, piece)) {
                return false;
            }
            at += piece.size();
        }
        if (fromFile && !before.isEmpty()) {
            fileBytes.emplace_back(offset, before);
        }
        return true;
    }

    // The file's bytes over Length bytes at Offset when a writer handed them
    // over; a null view otherwise.
    QByteArrayView knownFileBytes(int64_t offset, int64_t length) const
    {
        for (const auto &[at, bytes] : fileBytes) {
            if (at <= offset && offset + length <= at + bytes.size()) {
                return QByteArrayView(bytes).sliced(qsizetype(offset - at), qsizetype(length));
            }
        }
        return {};
    }

    bool stageTail(int64_t offset, QByteArrayView tail)
    {
        if (failed || offset < 0 || offset > size) {
            return false;
        }
        baseLen = std::min(baseLen, offset);
        std::vector<std::pair<int64_t, QByteArray>> kept;
        for (auto &e : extents) {
            if (e.first < offset) {
                if (e.first + e.second.size() > offset) {
                    e.second.truncate(qsizetype(offset - e.first));
                }
                kept.push_back(std::move(e));
            }
        }
        extents = std::move(kept);
        if (!tail.isEmpty()) {
            extents.emplace_back(offset, tail.toByteArray());
        }
        size = offset + tail.size();
        changed = true;
        return true;
    }

    // A rewrite of the file, finished: it becomes the contents the save goes on from.
    bool adoptRewrite(SafeRewrite &rw)
    {
        if (failed || rw.fd_ < 0 || rw.failed_) {
            rw.rollback();
            return false;
        }
        mark.set(folder);
        auto mine = std::make_unique<SafeRewrite>(path);
        mine->target_ = rw.target_;
        mine->tempPath_ = rw.tempPath_;
        mine->fd_ = rw.fd_;
        mine->written_ = rw.written_;
        rw.fd_ = -1;
        rw.tempPath_.clear();
        rewrite = std::move(mine); // an earlier one is rolled back
        baseLen = size = rewrite->written_;
        extents.clear();
        fileBytes.clear();
        changed = true;
        return true;
    }

    bool commitRewrite()
    {
        const int fd = rewrite->fd_;
        for (const auto &[offset, bytes] : extents) {
            if (!pwriteAll(fd, bytes.constData(), bytes.size(), offset)) {
                return false;
            }
        }
        if (size != rewrite->written_ && !truncateTo(fd, size)) {
            return false;
        }
        return rewrite->commitNow();
    }

    // The staged extents as disjoint pieces in file order, a later extent
    // over an earlier one: views into the extents, nothing copied.
    std::vector<std::pair<int64_t, QByteArrayView>> pieces() const
    {
        std::map<int64_t, QByteArrayView> out;
        for (const auto &[offset, bytes] : extents) {
            const int64_t end = offset + bytes.size();
            // Cut what the new extent covers out of the pieces so far.
            auto it = out.lower_bound(offset);
            if (it != out.begin()) {
                auto before = std::prev(it);
                const int64_t beforeEnd = before->first + before->second.size();
                if (beforeEnd > offset) {
                    const QByteArrayView whole = before->second;
                    before->second = whole.first(qsizetype(offset - before->first));
                    if (beforeEnd > end) {
                        out.emplace(end, whole.sliced(qsizetype(end - before->first)));
                    }
                }
            }
            it = out.lower_bound(offset);
            while (it != out.end() && it->first < end) {
                const int64_t itEnd = it->first + it->second.size();
                if (itEnd > end) {
                    out.emplace(end, it->second.sliced(qsizetype(end - it->first)));
                }
                it = out.erase(it);
            }
            out.emplace(offset, QByteArrayView(bytes));
        }
        std::vector<std::pair<int64_t, QByteArrayView>> list;
        for (const auto &[offset, view] : out) {
            if (!view.isEmpty()) {
                list.emplace_back(offset, view);
            }
        }
        return list;
    }

    // Where the bytes View shows lay in the file, when they are a piece of
    // bytes a writer handed over as the file's own; -1 otherwise.
    int64_t movedFrom(QByteArrayView view) const
    {
        for (const auto &[at, bytes] : fileBytes) {
            const char *start = bytes.constData();
            if (!view.isEmpty() && view.data() >= start && view.data() + view.size() <= start + bytes.size()) {
                return at + (view.data() - start);
            }
        }
        return -1;
    }

    bool commitInPlace()
    {
        Fd f(::open(nativePath(target).constData(), O_RDWR | O_CLOEXEC | O_NONBLOCK));
        struct stat st {};
        if (f.fd < 0 || ::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            return false;
        }
        const int64_t origSize = int64_t(st.st_size);
        // The staged bytes are compared with the file's: only the runs that
        // differ are recorded and written (a tag rewritten in its place
        // mostly repeats itself, its pictures above all). The old bytes are
        // read once (or not at all, when the writer handed them over), and
        // the record and the writes are views into them and into the staged
        // bytes.
        std::vector<QByteArray> oldBytes;
        Record rec;
        rec.dev = uint64_t(st.st_dev);
        rec.ino = uint64_t(st.st_ino);
        rec.size = origSize;
        rec.path = nativePath(target);
        std::vector<std::pair<int64_t, QByteArrayView>> fresh;
        const auto list = pieces();
        oldBytes.reserve(list.size() + 1);
        for (const auto &[offset, now] : list) {
            const int64_t inOld = std::clamp<int64_t>(origSize - offset, 0, now.size());
            if (inOld > 0) {
                QByteArrayView old = knownFileBytes(offset, inOld);
                if (old.isNull()) {
                    QByteArray &read = oldBytes.emplace_back(qsizetype(inOld), Qt::Uninitialized);
                    if (!preadAll(f.fd, read.data(), inOld, offset)) {
                        return false;
                    }
                    old = read;
                }
                // Bytes the file holds elsewhere, moved here (a cover behind a
                // title whose length changed), differ almost everywhere: written
                // whole (unless they happen to be the same) rather than
                // searched for the few that stayed.
                const int64_t from = movedFrom(now);
                std::vector<std::pair<qsizetype, qsizetype>> runs;
                if (from < 0 || from == offset) {
                    runs = ChangedRuns(now.first(qsizetype(inOld)), old);
                } else if (std::memcmp(now.data(), old.data(), size_t(inOld)) != 0) {
                    runs.emplace_back(0, qsizetype(inOld));
                }
                for (const auto &[at, length] : runs) {
                    rec.ranges.push_back({offset + at, old.sliced(at, length)});
                    fresh.emplace_back(offset + at, now.sliced(at, length));
                }
            }
            if (inOld < now.size()) {
                fresh.emplace_back(offset + inOld, now.sliced(qsizetype(inOld)));
            }
        }
        // Bytes past the new end: kept in the record, since the cut loses them.
        if (size < origSize) {
            QByteArray &old = oldBytes.emplace_back(qsizetype(origSize - size), Qt::Uninitialized);
            if (!preadAll(f.fd, old.data(), old.size(), size)) {
                return false;
            }
            rec.ranges.push_back({size, QByteArrayView(old)});
        }
        if (fresh.empty() && size == origSize) {
            return true; // the save changes no byte
        }

        // The record goes into the thread's journal when the program keeps
        // one (the record names the file, so no mark is needed), otherwise
        // into a file of its own beside the file.
        const QString listFolder = pendingFolder();
        Journal *journal = !listFolder.isEmpty() && t_journal.open(listFolder) >= 0 ? &t_journal : nullptr;
        QString recordPath;
        std::unique_ptr<Fd> recFd;
        if (journal) {
            if (!journal->write(rec)) {
                journal->done();
                return false;
            }
        } else {
            mark.set(folder);
            int recordFd = -1;
            for (int attempt = 0; attempt < 16 && recordFd < 0; ++attempt) {
                recordPath = leftoverName(target, kRecordSuffix);
                recordFd = createLocked(recordPath);
                if (recordFd < 0 && errno != EEXIST) {
                    return false; // no record, no change: a read-only folder refuses the save
                }
            }
            if (recordFd < 0) {
                return false;
            }
            recFd = std::make_unique<Fd>(recordFd);
            if (!writeRecord(recordFd, rec)) {
                removeFile(recordPath);
                return false;
            }
        }
        // Runs that meet (a title, the cover it moved, the padding) go in one call.
        bool ok = true;
        std::vector<QByteArrayView> run;
        int64_t runStart = 0;
        for (size_t i = 0; ok && i < fresh.size(); ++i) {
            if (run.empty()) {
                runStart = fresh[i].first;
            }
            run.push_back(fresh[i].second);
            const int64_t end = fresh[i].first + fresh[i].second.size();
            if (i + 1 == fresh.size() || fresh[i + 1].first != end) {
                ok = pwriteAllParts(f.fd, run, runStart);
                run.clear();
            }
        }
        ok = ok && (size >= origSize || truncateTo(f.fd, size));
        if (!ok && !restoreRecord(f.fd, rec)) {
            // The record stays, for the next start to replay.
            if (journal) {
                journal->keep();
            }
            return false;
        }
        if (journal) {
            journal->done();
        } else {
            removeFile(recordPath);
        }
        return ok;
    }

    bool commit()
    {
        if (failed) {
            return false;
        }
        if (!changed) {
            return true;
        }
        return rewrite ? commitRewrite() : commitInPlace();
    }
};

namespace {

StagedSave *stagedFor(const QString &path)
{
    for (auto it = t_openSaves.rbegin(); it != t_openSaves.rend(); ++it) {
        if ((*it)->path == path || (*it)->target == path) {
            return *it;
        }
    }
    return nullptr;
}

} // namespace

SaveTransaction::SaveTransaction(const QString &path)
{
    if (StagedSave *outer = stagedFor(path)) {
        joined_ = outer;
        return;
    }
    own_ = std::make_unique<StagedSave>();
    own_->path = path;
    QString folder;
    own_->target = resolveTarget(path, &folder);
    if (folder.isEmpty() && !own_->target.isEmpty()) {
        folder = canonicalFolder(own_->target); // a new file
    }
    own_->folder = folder;
    sweepFolderOnce(own_->folder);
    own_->size = own_->baseLen = std::max<int64_t>(FileSizeOf(own_->target), 0);
    t_openSaves.push_back(own_.get());
}

SaveTransaction::~SaveTransaction()
{
    if (joined_) {
        if (!done_) {
            joined_->failed = true;
        }
        return;
    }
    t_openSaves.erase(std::remove(t_openSaves.begin(), t_openSaves.end(), own_.get()), t_openSaves.end());
}

bool SaveTransaction::commit()
{
    if (done_) {
        return false;
    }
    done_ = true;
    if (joined_) {
        return !joined_->failed;
    }
    t_openSaves.erase(std::remove(t_openSaves.begin(), t_openSaves.end(), own_.get()), t_openSaves.end());
    const bool ok = !own_->target.isEmpty() && own_->commit();
    own_->rewrite.reset();
    own_->mark.clear();
    return ok;
}

bool StagedViewOf(const QString &path, TStagedView &view)
{
    const StagedSave *s = stagedFor(path);
    if (!s || !s->changed) {
        return false;
    }
    view.basePath = s->rewrite ? s->rewrite->tempPath() : s->target;
    view.baseLen = s->baseLen;
    view.size = s->size;
    view.extents = s->extents;
    view.held = s->held;
    return true;
}

bool ReadStagedRange(int fd, const TStagedView &view, int64_t offset, int64_t length, char *out)
{
    if (offset < 0 || length < 0 || offset > view.size || length > view.size - offset) {
        return false;
    }
    const int64_t fromBase = std::max<int64_t>(0, std::min(offset + length, view.baseLen) - offset);
    if (fromBase > 0 && !preadAll(fd, out, fromBase, offset)) {
        return false;
    }
    std::memset(out + fromBase, 0, size_t(length - fromBase));
    for (const auto &[at, bytes] : view.extents) {
        const int64_t from = std::max(at, offset);
        const int64_t to = std::min<int64_t>(at + bytes.size(), offset + length);
        if (from < to) {
            std::memcpy(out + (from - offset), bytes.constData() + (from - at), size_t(to - from));
        }
    }
    return true;
}

void SetPendingSaveFolder(const QString &folder)
{
    std::lock_guard<std::mutex> lock(g_pendingMutex);
    g_pendingFolder = folder;
}

int RecoverPendingSaves(const QString &listFolder)
{
    int restored = 0;
    DIR *d = ::opendir(nativePath(listFolder).constData());
    if (!d) {
        return 0;
    }
    std::vector<QString> marks;
    std::vector<QString> journals;
    while (const dirent *e = ::readdir(d)) {
        const QString name = DecodeNativeName(QByteArrayView(e->d_name));
        if (name.endsWith(kPendingSuffix) && isHex16(name.left(name.size() - kPendingSuffix.size()))) {
            marks.push_back(listFolder + u'/' + name);
        } else if (isJournalName(name)) {
            journals.push_back(listFolder + u'/' + name);
        }
    }
    ::closedir(d);
    // The journals of threads that died in a save; a living thread holds its own.
    for (const QString &j : journals) {
        replayRecordFile(j, restored, true);
    }
    for (const QString &m : marks) {
        const int fd = openUnlocked(m); // a running save holds its own
        if (fd < 0) {
            continue;
        }
        Fd mark(fd);
        struct stat st {};
        QByteArray folder;
        if (::fstat(fd, &st) == 0 && st.st_size > 0 && st.st_size < PATH_MAX) {
            folder.resize(qsizetype(st.st_size));
            if (!preadAll(fd, folder.data(), folder.size(), 0)) {
                folder.clear();
            }
        }
        if (!folder.isEmpty()) {
            restored += CleanSaveLeftovers(DecodeNativeName(folder));
        }
        removeFile(m);
    }
    return restored;
}

int CleanSaveLeftovers(const QString &folder)
{
    {
        std::lock_guard<std::mutex> lock(g_sweptMutex);
        g_swept.insert(folder);
    }
    return sweepFolder(folder);
}

void safefile_testing::SetMutationHook(MutationHook hook)
{
    g_mutationHook.store(hook);
}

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
    if (StagedSave *s = stagedFor(target_)) {
        s->mark.set(s->folder);
    } else {
        const QString folder = canonicalFolder(target_);
        sweepFolderOnce(folder);
        auto mark = std::make_shared<PendingMark>();
        mark->set(folder);
        mark_ = std::move(mark);
    }
    // An unpredictable name, created exclusively: never an existing file.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = leftoverName(target_, kTempSuffix);
        const int fd = createLocked(name);
        if (fd >= 0) {
            fd_ = fd;
            tempPath_ = name;
            written_ = 0;
            failed_ = false;
            return true;
        }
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
    const QString folder = canonicalFolder(tempPath);
    if (folder.isEmpty() || folder != canonicalFolder(target_)) {
        return false;
    }
    const QByteArray n = nativePath(tempPath);
    if (::lstat(n.constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    int fd = ::open(n.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    (void)::flock(fd, LOCK_EX | LOCK_NB);
    fd_ = fd;
    tempPath_ = tempPath;
    written_ = int64_t(st.st_size);
    failed_ = false;
    return true;
}

bool SafeRewrite::write(QByteArrayView data)
{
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

bool SafeRewrite::copyFrom(const QString &source, int64_t offset, int64_t length)
{
    if (fd_ < 0 || failed_ || offset < 0 || length < 0) {
        failed_ = true;
        return false;
    }
    TStagedView staged;
    const bool viaStage = StagedViewOf(source, staged);
    Fd in(::open(nativePath(viaStage ? staged.basePath : source).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (in.fd < 0) {
        failed_ = true;
        return false;
    }
    QByteArray buf(int(std::min<int64_t>(kCopyBuffer, std::max<int64_t>(length, 1))), Qt::Uninitialized);
    while (length > 0) {
        const int64_t n = std::min<int64_t>(length, buf.size());
        const bool got =
            viaStage ? ReadStagedRange(in.fd, staged, offset, n, buf.data()) : preadAll(in.fd, buf.data(), n, offset);
        if (!got || !writeAll(fd_, buf.constData(), n)) {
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
    if (StagedSave *s = stagedFor(target_)) {
        // Part of a larger save: written when that one commits.
        const bool ok = s->adoptRewrite(*this);
        if (!ok) {
            s->failed = true;
        }
        return ok;
    }
    return commitNow();
}

bool SafeRewrite::commitNow()
{
    if (fd_ < 0 || failed_) {
        rollback();
        return false;
    }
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
    if (ok) {
        mutationPoint();
        ok = ::rename(nativePath(tempPath_).constData(), nativePath(target_).constData()) == 0;
    }
    // Closed only now: the lock keeps a cleanup from taking the file first.
    ok = (::close(fd_) == 0) && ok;
    fd_ = -1;
    if (!ok) {
        rollback();
        return false;
    }
    tempPath_.clear();
    // Make the rename itself durable sooner: once per save.
    Fd dir(::open(nativePath(QFileInfo(target_).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd >= 0) {
        (void)::fsync(dir.fd);
    }
    mark_.reset();
    return true;
}

void SafeRewrite::rollback()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!tempPath_.isEmpty()) {
        removeFile(tempPath_);
        tempPath_.clear();
    }
    mark_.reset();
}

int64_t FileSizeOf(const QString &path)
{
    TStagedView staged;
    if (StagedViewOf(path, staged)) {
        return staged.size;
    }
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
    TStagedView staged;
    const bool viaStage = StagedViewOf(path, staged);
    // Non-blocking: a named pipe must not stall the caller.
    Fd in(::open(nativePath(viaStage ? staged.basePath : path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (in.fd < 0) {
        return false;
    }
    struct stat st {};
    if (::fstat(in.fd, &st) != 0) {
        return false;
    }
    const int64_t size = viaStage ? staged.size : int64_t(st.st_size);
    if (offset > size || length > size - offset) {
        return false;
    }
    out.resize(qsizetype(length));
    const bool ok = viaStage ? ReadStagedRange(in.fd, staged, offset, length, out.data())
                             : preadAll(in.fd, out.data(), length, offset);
    if (!ok) {
        out.clear();
        return false;
    }
    return true;
}

bool ReadWholeFile(const QString &path, QByteArray &out, int64_t maxSize)
{
    const int64_t size = FileSizeOf(path);
    if (size < 0 || size > maxSize) {
        out.clear();
        return false;
    }
    return ReadFileRange(path, 0, size, out);
}

bool WriteInPlace(const QString &path, int64_t offset, const QByteArray &data)
{
    SaveTransaction save(path);
    StagedSave *s = stagedFor(path);
    return s && s->stageWrite(offset, data) && save.commit();
}

bool WriteInPlace(const QString &path, int64_t offset, QByteArrayView data)
{
    return WriteInPlace(path, offset, data.toByteArray());
}

std::vector<std::pair<qsizetype, qsizetype>> ChangedRuns(QByteArrayView now, QByteArrayView before)
{
    std::vector<std::pair<qsizetype, qsizetype>> runs;
    // Runs of changed bytes less than this apart are written as one.
    constexpr qsizetype kJoin = 256;
    const qsizetype n = std::min(now.size(), before.size());
    const char *a = now.data();
    const char *b = before.data();
    // The bytes that differ between two 8-byte words, as bits (the first
    // byte in the lowest bits).
    const auto diffWord = [&](qsizetype at) {
        return qFromLittleEndian<quint64>(a + at) ^ qFromLittleEndian<quint64>(b + at);
    };
    qsizetype i = 0;
    while (i < n) {
        // Equal stretches are skipped a block, then a word at a time: most of
        // a tag is unchanged.
        constexpr qsizetype kBlock = 4096;
        if (i + kBlock <= n && std::memcmp(a + i, b + i, size_t(kBlock)) == 0) {
            i += kBlock;
            continue;
        }
        if (i + 8 <= n) {
            const quint64 x = diffWord(i);
            if (x == 0) {
                i += 8;
                continue;
            }
            i += qCountTrailingZeroBits(x) / 8;
        } else if (a[i] == b[i]) {
            ++i;
            continue;
        }
        // A run starts at i; it ends at the last changed byte that is not
        // followed by another within kJoin bytes. Each window after the last
        // changed byte found is searched from its far end: a moved block
        // differs almost everywhere, so the first word looked at usually
        // moves the run on by a whole window.
        const qsizetype from = i;
        qsizetype last = i;
        for (;;) {
            const qsizetype limit = std::min(n, last + kJoin + 1);
            qsizetype found = -1;
            qsizetype j = limit;
            while (j > last + 1) {
                if (j - 8 > last) {
                    const quint64 x = diffWord(j - 8);
                    if (x != 0) {
                        found = j - 8 + (63 - qCountLeadingZeroBits(x)) / 8;
                        break;
                    }
                    j -= 8;
                } else {
                    --j;
                    if (a[j] != b[j]) {
                        found = j;
                        break;
                    }
                }
            }
            if (found < 0) {
                break;
            }
            last = found;
        }
        runs.emplace_back(from, last + 1 - from);
        i = last + 1;
    }
    return runs;
}

bool WriteChangedInPlace(const QString &path, int64_t offset, const QByteArray &now, const QByteArray &before)
{
    return WriteChangedInPlace(path, offset, std::vector<QByteArray>{now}, before);
}

std::vector<QByteArray> SplicePieces(const QByteArray &base, const InsertedBytes &inserts)
{
    std::vector<QByteArray> pieces;
    pieces.reserve(inserts.size() * 2 + 1);
    qsizetype from = 0;
    for (const auto &[at, bytes] : inserts) {
        if (at > from) {
            pieces.push_back(base.sliced(from, at - from));
        }
        pieces.push_back(bytes);
        from = at;
    }
    pieces.push_back(from == 0 ? base : base.sliced(from));
    return pieces;
}

bool WriteChangedInPlace(const QString &path, int64_t offset, const std::vector<QByteArray> &now,
                         const QByteArray &before)
{
    SaveTransaction save(path);
    StagedSave *s = stagedFor(path);
    return s && s->stageChanged(offset, now, before) && save.commit();
}

bool ReplaceTail(const QString &path, int64_t offset, QByteArrayView tail)
{
    SaveTransaction save(path);
    StagedSave *s = stagedFor(path);
    return s && s->stageTail(offset, tail) && save.commit();
}
