#include "ui/main/core/folderwalk.h"

#include "metadata/metainfo.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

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

bool readLevel(const QString &path, Level &level)
{
    const QDir dir(path);
    if (!dir.exists() || !dir.isReadable()) {
        return false;
    }
    level.path = path.endsWith(u'/') ? path : path + u'/';
    QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // A link to a folder is never entered (it may lead back up); a link
        // to a file is a file.
        if (info.isDir() && info.isSymLink()) {
            continue;
        }
        Entry e;
        e.name = info.fileName();
        e.isFolder = info.isDir();
        e.isFile = info.isFile();
        level.entries.push_back(std::move(e));
    }
    std::sort(level.entries.begin(), level.entries.end(), [](const Entry &a, const Entry &b) {
        const int c = a.name.compare(b.name, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    return true;
}

// A folder's device and inode: a bind mount can show a folder inside itself
// without any symbolic link, so each folder is entered once.
bool folderIdentity(const QString &path, QPair<quint64, quint64> &id)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return false;
    }
    id = {quint64(st.st_dev), quint64(st.st_ino)};
    return true;
}

} // namespace

TFolderWalkResult WalkFolder(const QString &folder, bool recurse, const TFolderWalkSink &sink, std::stop_token stop)
{
    TFolderWalkResult result;
    std::vector<Level> stack;
    QSet<QPair<quint64, quint64>> entered;

    const auto enter = [&](const QString &path) {
        QPair<quint64, quint64> id;
        if (folderIdentity(path, id)) {
            if (entered.contains(id)) {
                return false;
            }
            entered.insert(id);
        }
        Level level;
        if (!readLevel(path, level)) {
            return false;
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
