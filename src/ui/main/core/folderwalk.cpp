#include "ui/main/core/folderwalk.h"

#include "metadata/metainfo.h"

#include <QFile>
#include <QSet>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace {

struct Entry {
    QString name;
    bool isFolder = false;
    bool isFile = false; // a regular file, or a link to one
};

// One folder's entries, sorted by name so the walk is the same every time.
struct Level {
    QString path; // with a trailing "/"
    std::vector<Entry> entries;
    size_t next = 0;
};

// Reads one folder's entries straight from the directory (the entry's type
// comes with its name on most file systems, so a folder of files costs no
// call per file); only links and entries of unknown type are looked up.
// Id is the folder's device and inode: a bind mount can show a folder
// inside itself without any symbolic link, so each folder is entered once.
bool readLevel(const QString &path, Level &level, QPair<quint64, quint64> &id, bool &known)
{
    const QByteArray native = QFile::encodeName(path);
    DIR *dir = ::opendir(native.constData());
    if (!dir) {
        return false;
    }
    struct stat st {};
    known = ::fstat(::dirfd(dir), &st) == 0;
    id = {quint64(st.st_dev), quint64(st.st_ino)};
    level.path = path.endsWith(u'/') ? path : path + u'/';
    QByteArray full = native.endsWith('/') ? native : native + '/';
    const qsizetype base = full.size();
    while (const dirent *d = ::readdir(dir)) {
        const char *name = d->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) {
            continue;
        }
        unsigned char type = d->d_type;
        if (type == DT_UNKNOWN || type == DT_LNK) {
            full.truncate(base);
            full.append(name);
            struct stat target {};
            bool link = type == DT_LNK;
            if (type == DT_UNKNOWN && ::lstat(full.constData(), &target) == 0) {
                link = S_ISLNK(target.st_mode);
                type = S_ISDIR(target.st_mode) ? DT_DIR : (S_ISREG(target.st_mode) ? DT_REG : DT_UNKNOWN);
            }
            if (link) {
                // A link to a folder is never entered (it may lead back up);
                // a link to a file is a file.
                const bool reached = ::stat(full.constData(), &target) == 0;
                if (reached && S_ISDIR(target.st_mode)) {
                    continue;
                }
                type = reached && S_ISREG(target.st_mode) ? DT_REG : DT_UNKNOWN;
            }
        }
        Entry e;
        e.name = QFile::decodeName(name);
        e.isFolder = type == DT_DIR;
        e.isFile = type == DT_REG;
        level.entries.push_back(std::move(e));
    }
    ::closedir(dir);
    std::sort(level.entries.begin(), level.entries.end(), [](const Entry &a, const Entry &b) {
        const int c = a.name.compare(b.name, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    return true;
}

} // namespace

TFolderWalkResult WalkFolder(const QString &folder, bool recurse, const TFolderWalkSink &sink, std::stop_token stop)
{
    TFolderWalkResult result;
    std::vector<Level> stack;
    QSet<QPair<quint64, quint64>> entered;

    const auto enter = [&](const QString &path) {
        Level level;
        QPair<quint64, quint64> id;
        bool known = false;
        if (!readLevel(path, level, id, known)) {
            return false;
        }
        if (known) {
            if (entered.contains(id)) {
                return false;
            }
            entered.insert(id);
        }
        if (sink.folder) {
            sink.folder(level.path);
        }
        stack.push_back(std::move(level));
        return true;
    };

    if (folder.isEmpty() || !enter(folder)) {
        return result;
    }
    result.listed = true;
    while (!stack.empty()) {
        if (stop.stop_requested()) {
            result.stopped = true;
            break;
        }
        Level &level = stack.back();
        if (level.next >= level.entries.size()) {
            stack.pop_back();
            continue;
        }
        const Entry &e = level.entries[level.next++];
        const QString full = level.path + e.name;
        if (e.isFolder) {
            if (recurse) {
                enter(full); // may grow the stack: level is not used after this
            }
            continue;
        }
        ++result.filesSeen;
        // A pipe or device named like an audio file would block its reader.
        if (e.isFile && !GetFileType(full).isEmpty()) {
            ++result.filesListed;
            if (sink.file) {
                sink.file(full);
            }
        }
    }
    return result;
}
