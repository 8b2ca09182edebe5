#include "ui/main/core/folderwalk.h"

#include "metadata/formats.h"
#include "metadata/toolkit/nativename.h"

#include <QFile>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

// A folder of 100,000 files is walked in about the time the kernel needs to
// list it: the walk keeps names as the bytes the system gave, in one buffer
// per folder, sorts and filters them as bytes, and makes a QString only for a
// file it lists and a folder it enters. Everything else it allocates is kept
// from folder to folder.

namespace {

// getdents64 fills this much at a call; a folder of a few hundred names is
// read in one call and the empty one that ends it.
constexpr size_t kReadBufferSize = 64 * 1024;

// ext4 (with its usual hashed folders) sets a folder's read position to this
// once the last name is given; no name's own position can take it. A read
// that ends there needs no further call to learn that nothing follows.
constexpr uint64_t kExt4ReadEnd = INT64_MAX;
constexpr decltype(statfs::f_type) kExt4Magic = 0xEF53;

enum class Kind : uint8_t {
    Other, // a pipe, a device, a socket, a dangling link, or not found
    Folder,
    File, // a regular file, or a link to one
};

struct Entry {
    uint32_t offset = 0; // of the name in Level::names
    uint32_t length = 0;
    uint32_t index = 0; // in the order the folder gave the names
    Kind kind = Kind::Other;
    bool ascii = true;
};

// One folder's entries, sorted by name so the walk is the same every time.
struct Level {
    QByteArray native; // the path as the system knows it, with a trailing '/'
    QString path;      // the same decoded, with a trailing "/"
    std::string names; // each entry's name, ended by a NUL
    std::vector<Entry> entries;
    // Names that are not ASCII, decoded once when first needed (by index);
    // empty while the folder has none.
    std::vector<QString> decoded;
    size_t next = 0;

    const char *name(const Entry &e) const { return names.data() + e.offset; }

    // The name's text, bytes that are not UTF-8 kept (toolkit/nativename.h).
    const QString &decodedName(const Entry &e)
    {
        if (decoded.empty()) {
            decoded.resize(entries.size());
        }
        QString &s = decoded[e.index];
        if (s.isNull()) {
            s = DecodeNativeName(QByteArrayView(name(e), qsizetype(e.length)));
        }
        return s;
    }

    void clear()
    {
        names.clear();
        entries.clear();
        decoded.clear();
        next = 0;
    }
};

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

// For ASCII names this is QString::compare(CaseInsensitive) (which folds
// A-Z to a-z), then the code-unit order QString's operator< gives.
bool asciiNameLess(const char *a, size_t la, const char *b, size_t lb)
{
    const size_t n = std::min(la, lb);
    for (size_t i = 0; i < n; ++i) {
        const char ca = asciiLower(a[i]);
        const char cb = asciiLower(b[i]);
        if (ca != cb) {
            return ca < cb;
        }
    }
    if (la != lb) {
        return la < lb;
    }
    return std::memcmp(a, b, n) < 0;
}

void sortLevel(Level &level)
{
    std::sort(level.entries.begin(), level.entries.end(), [&level](const Entry &a, const Entry &b) {
        if (a.ascii && b.ascii) {
            return asciiNameLess(level.name(a), a.length, level.name(b), b.length);
        }
        const QString &na = level.decodedName(a);
        const QString &nb = level.decodedName(b);
        const int c = na.compare(nb, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : na < nb;
    });
}

// The supported extensions (with the dot, lower case), from the format table.
struct Extensions {
    std::vector<std::string> list;
    Extensions()
    {
        for (const TFormat &f : Formats()) {
            for (const char *e : f.extensions) {
                if (e) {
                    list.emplace_back(e);
                }
            }
        }
    }
};

// GetFileType's rule on the name's bytes: the part from the last dot, at
// most five characters, equal to a supported extension but for the case of
// ASCII letters. Such a part is ASCII, so it is the same in bytes as in the
// decoded name (a '.' byte is a '.' also among bytes that are not UTF-8).
bool supportedName(const char *name, size_t length)
{
    static const Extensions extensions;
    const void *found = ::memrchr(name, '.', length);
    if (!found) {
        return false;
    }
    const char *dot = static_cast<const char *>(found);
    const size_t n = size_t(name + length - dot);
    if (n > 5) {
        return false;
    }
    char lower[5];
    for (size_t i = 0; i < n; ++i) {
        if (static_cast<unsigned char>(dot[i]) >= 0x80) {
            return false;
        }
        lower[i] = asciiLower(dot[i]);
    }
    for (const std::string &e : extensions.list) {
        if (e.size() == n && std::memcmp(e.data(), lower, n) == 0) {
            return true;
        }
    }
    return false;
}

using FolderId = QPair<quint64, quint64>;

class Walker {
public:
    Walker(bool recurse, const TFolderWalkSink &sink, std::stop_token stop)
        : recurse_(recurse), sink_(sink), stop_(std::move(stop)), buffer_(new char[kReadBufferSize])
    {
    }

    TFolderWalkResult run(const QString &folder);

private:
    bool enter(Level &level);
    bool read(int fd, Level &level, bool ext4);
    bool isExt4(dev_t device, int fd);
    Level &nextLevel();
    void enterChild(Level &parent, const Entry &e);
    void listFile(Level &level, const Entry &e);

    const bool recurse_;
    const TFolderWalkSink &sink_;
    const std::stop_token stop_;
    const std::unique_ptr<char[]> buffer_;
    // A deque keeps a level in place while the ones below it are added; the
    // levels are reused from folder to folder, with what they allocated.
    std::deque<Level> levels_;
    size_t depth_ = 0;
    QSet<FolderId> entered_;
    std::vector<std::pair<dev_t, bool>> ext4Devices_;
    TFolderWalkResult result_;
};

Level &Walker::nextLevel()
{
    if (depth_ == levels_.size()) {
        levels_.emplace_back();
    }
    Level &level = levels_[depth_];
    level.clear();
    return level;
}

// Reads the folder at level.native; the level stays off the stack when the
// folder cannot be read or was entered before. Id is the folder's device and
// inode: a bind mount can show a folder inside itself without any symbolic
// link, so each folder is entered once.
bool Walker::enter(Level &level)
{
    const int fd = ::open(level.native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    bool ext4 = false;
    if (::fstat(fd, &st) == 0) {
        const FolderId id{quint64(st.st_dev), quint64(st.st_ino)};
        if (entered_.contains(id)) {
            ::close(fd);
            return false;
        }
        entered_.insert(id);
        ext4 = isExt4(st.st_dev, fd);
    }
    const bool read = this->read(fd, level, ext4);
    ::close(fd);
    if (!read) {
        return false;
    }
    sortLevel(level);
    ++depth_;
    if (sink_.folder) {
        sink_.folder(level.path);
    }
    return true;
}

// Reads one folder's entries straight from the directory (the entry's type
// comes with its name on most file systems, so a folder of files costs no
// call per file); only links and entries of unknown type are looked up.
bool Walker::read(int fd, Level &level, bool ext4)
{
    char *const buffer = buffer_.get();
    for (;;) {
        const ssize_t got = ::getdents64(fd, buffer, kReadBufferSize);
        if (got <= 0) {
            // An error ends the folder as readdir's would: with what was read.
            return true;
        }
        bool ended = false;
        for (ssize_t at = 0; at < got;) {
            const auto *d = reinterpret_cast<const struct dirent64 *>(buffer + at);
            at += d->d_reclen;
            // The last record carries the position the next read starts at.
            ended = ext4 && at == got && uint64_t(d->d_off) == kExt4ReadEnd;
            const char *name = d->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) {
                continue;
            }
            unsigned char type = d->d_type;
            if (type == DT_UNKNOWN || type == DT_LNK) {
                struct stat target {};
                bool link = type == DT_LNK;
                if (type == DT_UNKNOWN && ::fstatat(fd, name, &target, AT_SYMLINK_NOFOLLOW) == 0) {
                    link = S_ISLNK(target.st_mode);
                    type = S_ISDIR(target.st_mode) ? DT_DIR : (S_ISREG(target.st_mode) ? DT_REG : DT_UNKNOWN);
                }
                if (link) {
                    // A link to a folder is never entered (it may lead back
                    // up); a link to a file is a file.
                    const bool reached = ::fstatat(fd, name, &target, 0) == 0;
                    if (reached && S_ISDIR(target.st_mode)) {
                        continue;
                    }
                    type = reached && S_ISREG(target.st_mode) ? DT_REG : DT_UNKNOWN;
                }
            }
            const size_t length = std::strlen(name);
            Entry e;
            e.offset = uint32_t(level.names.size());
            e.length = uint32_t(length);
            e.index = uint32_t(level.entries.size());
            e.kind = type == DT_DIR ? Kind::Folder : (type == DT_REG ? Kind::File : Kind::Other);
            e.ascii = std::none_of(name, name + length, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
            level.names.append(name, length + 1);
            level.entries.push_back(e);
        }
        if (ended) {
            return true;
        }
    }
}

bool Walker::isExt4(dev_t device, int fd)
{
    for (const auto &[known, ext4] : ext4Devices_) {
        if (known == device) {
            return ext4;
        }
    }
    struct statfs fs {};
    const bool ext4 = ::fstatfs(fd, &fs) == 0 && fs.f_type == kExt4Magic;
    ext4Devices_.emplace_back(device, ext4);
    return ext4;
}

void Walker::enterChild(Level &parent, const Entry &e)
{
    const char *name = parent.name(e);
    QString decoded;
    if (e.ascii) {
        decoded = QLatin1StringView(name, qsizetype(e.length));
    } else {
        decoded = parent.decodedName(e);
        // A name that is not UTF-8 has no text Qt opens it through: the
        // folder and the names under it are not walked.
        if (HoldsEscapedBytes(decoded)) {
            if (sink_.unlisted) {
                sink_.unlisted(parent.path + decoded + u'/');
            }
            return;
        }
    }
    QByteArray native;
    native.reserve(parent.native.size() + qsizetype(e.length) + 1);
    native.append(parent.native).append(name, qsizetype(e.length)).append('/');
    QString path;
    path.reserve(parent.path.size() + decoded.size() + 1);
    path.append(parent.path).append(decoded).append(u'/');
    Level &child = nextLevel(); // parent stays in place (a deque)
    child.native = std::move(native);
    child.path = std::move(path);
    enter(child);
}

void Walker::listFile(Level &level, const Entry &e)
{
    if (!e.ascii) {
        // A name that is not UTF-8 has no text Qt's file classes open it
        // through (its bad bytes decode to U+FFFD, another name): it is
        // reported, not listed.
        const QString &decoded = level.decodedName(e);
        if (HoldsEscapedBytes(decoded)) {
            if (sink_.unlisted) {
                sink_.unlisted(level.path + decoded);
            }
            return;
        }
        ++result_.filesListed;
        if (sink_.file) {
            sink_.file(level.path + decoded);
        }
        return;
    }
    ++result_.filesListed;
    if (!sink_.file) {
        return;
    }
    // One allocation of the exact size; ASCII widens byte by byte.
    const qsizetype base = level.path.size();
    QString full(base + qsizetype(e.length), Qt::Uninitialized);
    QChar *out = full.data();
    std::copy_n(level.path.constData(), base, out);
    const char *name = level.name(e);
    for (uint32_t i = 0; i < e.length; ++i) {
        out[base + i] = QLatin1Char(name[i]);
    }
    sink_.file(full);
}

TFolderWalkResult Walker::run(const QString &folder)
{
    if (folder.isEmpty()) {
        return result_;
    }
    Level &root = nextLevel();
    root.native = QFile::encodeName(folder);
    if (!root.native.endsWith('/')) {
        root.native.append('/');
    }
    root.path = folder.endsWith(u'/') ? folder : folder + u'/';
    if (!enter(root)) {
        return result_;
    }
    result_.listed = true;
    while (depth_ > 0) {
        if (stop_.stop_requested()) {
            result_.stopped = true;
            break;
        }
        Level &level = levels_[depth_ - 1];
        if (level.next >= level.entries.size()) {
            --depth_;
            continue;
        }
        const Entry &e = level.entries[level.next++];
        if (e.kind == Kind::Folder) {
            if (recurse_) {
                enterChild(level, e);
            }
            continue;
        }
        ++result_.filesSeen;
        // A pipe or device named like an audio file would block its reader.
        if (e.kind == Kind::File && supportedName(level.name(e), e.length)) {
            listFile(level, e);
        }
    }
    return result_;
}

} // namespace

TFolderWalkResult WalkFolder(const QString &folder, bool recurse, const TFolderWalkSink &sink, std::stop_token stop)
{
    return Walker(recurse, sink, std::move(stop)).run(folder);
}
