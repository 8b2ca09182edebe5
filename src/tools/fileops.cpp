#include "tools/fileops.h"

#include "metadata/bridge/bridge.h"
#include "script/filefunc.h"
#include "tools/posixfs.h"
#include "ui/main/core/langformat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Past this many taken names a collision counts as a refusal.
constexpr int kMaxCollisionNames = 9999;

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

QString clean(const QString &path)
{
    const QString stripped = StripLongPathPrefix(path);
    return QDir::cleanPath(QDir::isAbsolutePath(stripped) ? stripped : QDir::current().absoluteFilePath(stripped));
}

QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString nameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString joined(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// The canonical form of Path, which need not exist yet: its nearest existing
// folder resolved, the rest appended.
QString canonicalOf(const QString &path)
{
    QString existing = path;
    QString rest;
    while (!QFileInfo::exists(existing) && existing != QLatin1String("/")) {
        rest = rest.isEmpty() ? nameOf(existing) : joined(nameOf(existing), rest);
        existing = folderOf(existing);
    }
    const QString resolved = QFileInfo(existing).canonicalFilePath();
    return rest.isEmpty() ? resolved : joined(resolved.isEmpty() ? existing : resolved, rest);
}

bool isInsideOrSame(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(joined(folder, QString()));
}

bool isFolder(const QString &path)
{
    struct stat st;
    return ::lstat(encoded(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString reason(int code)
{
    return qt_error_string(code);
}

QString failure(const char *key, const QString &path, int code)
{
    switch (code) {
    case EEXIST:
        return LangFormat(QStringLiteral("str_fileop_exists"), {path});
    case ENOENT:
        return LangFormat(QStringLiteral("str_fileop_missing"), {path});
    case ENOTSUP:
        return LangFormat(QStringLiteral("str_fileop_nosafe"), {path});
    case posixfs::kCopyDiffers:
        return LangFormat(QStringLiteral("str_fileop_differs"), {path});
    case posixfs::kSourceChanged:
        return LangFormat(QStringLiteral("str_fileop_changed"), {path});
    default:
        return LangFormat(QString::fromLatin1(key), {path, reason(code)});
    }
}

const char *failureKey(int op)
{
    switch (op) {
    case FileOp::Move:
        return "str_fileop_move";
    case FileOp::Copy:
        return "str_fileop_copy";
    case FileOp::Delete:
        return "str_fileop_delete";
    default:
        return "str_fileop_rename";
    }
}

bool isCaseOnlyChange(const QString &source, const QString &target);
int renameCase(const QString &source, const QString &target);

// Renames Source to Target, or to the first free collision name when
// Collide; Taken receives the name used. A taken Target that is Source
// itself under another case (a case-folding file system) is renamed
// through a step name.
int renameFree(const QString &source, const QString &target, bool collide, QString &taken)
{
    const QByteArray from = encoded(source);
    for (int n = 1; n <= kMaxCollisionNames; ++n) {
        const QString name = n == 1 ? target : CollisionName(target, n);
        int e = posixfs::RenameNoReplace(from, encoded(name));
        if (e == EEXIST && n == 1 && isCaseOnlyChange(source, target)) {
            e = renameCase(source, target);
        }
        if (e != EEXIST || !collide) {
            taken = name;
            return e;
        }
    }
    return EEXIST;
}

int placeFree(posixfs::StagedCopy &copy, const QString &target, bool collide, QString &taken)
{
    for (int n = 1; n <= kMaxCollisionNames; ++n) {
        const QString name = n == 1 ? target : CollisionName(target, n);
        const int e = copy.Place(encoded(name));
        if (e != EEXIST || !collide) {
            taken = name;
            return e;
        }
    }
    return EEXIST;
}

// A change of letter case alone on a file system that folds case: the
// target "exists" as the source itself. Through a free temporary name, as a
// folding file system does not rename a name onto itself.
bool isCaseOnlyChange(const QString &source, const QString &target)
{
    if (folderOf(source) != folderOf(target) || nameOf(source).compare(nameOf(target), Qt::CaseInsensitive) != 0) {
        return false;
    }
    dev_t sd = 0, td = 0;
    ino_t si = 0, ti = 0;
    return posixfs::Identity(encoded(source), sd, si) && posixfs::Identity(encoded(target), td, ti) && sd == td &&
           si == ti;
}

int renameCase(const QString &source, const QString &target)
{
    const QString folder = folderOf(source);
    for (int n = 0; n < 100; ++n) {
        const QString step = joined(folder, QStringLiteral(".aurelo-case-%1-%2").arg(::getpid()).arg(n));
        int e = posixfs::RenameNoReplace(encoded(source), encoded(step));
        if (e == EEXIST) {
            continue;
        }
        if (e) {
            return e;
        }
        e = posixfs::RenameNoReplace(encoded(step), encoded(target));
        if (e) {
            posixfs::RenameNoReplace(encoded(step), encoded(source));
        }
        return e;
    }
    return EEXIST;
}

// Makes sure the desktop's data folder exists: without it Qt's trash puts
// the file into the current folder and says it succeeded.
void prepareTrash()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!data.isEmpty()) {
        QDir().mkpath(data);
    }
}

QString trashInfoOf(const QString &inTrash)
{
    // <trash>/files/<name> has its record in <trash>/info/<name>.trashinfo.
    const QString trash = folderOf(folderOf(inTrash));
    return joined(joined(trash, QStringLiteral("info")), nameOf(inTrash) + QStringLiteral(".trashinfo"));
}

enum class Trash { Done, None, Stranded };

// To the trash; None when there is none for this item (nothing moved).
Trash toTrash(const QString &path, QString &inTrash)
{
    prepareTrash();
    QString where;
    if (!QFile::moveToTrash(path, &where)) {
        return Trash::None;
    }
    if (QDir::isRelativePath(where)) {
        // Qt found no trash and used the current folder: undo that.
        const QString strayed = QDir::current().absoluteFilePath(where);
        if (posixfs::RenameNoReplace(encoded(strayed), encoded(path)) != 0) {
            inTrash = strayed;
            return Trash::Stranded;
        }
        QFile::remove(trashInfoOf(strayed));
        QDir().rmdir(folderOf(strayed));
        QDir().rmdir(folderOf(trashInfoOf(strayed)));
        return Trash::None;
    }
    inTrash = where;
    return Trash::Done;
}

int deleteForGood(const QString &path)
{
    const QByteArray bytes = encoded(path);
    const int r = isFolder(path) ? ::rmdir(bytes.constData()) : ::unlink(bytes.constData());
    return r == 0 ? 0 : (errno == EEXIST ? ENOTEMPTY : errno);
}

struct Call {
    int op;
    int flags;
    bool recordUndo;
    const TFileOpOptions &options;
    bool asked = false;    // the permanent-delete question was put
    bool mayErase = false; // and answered "yes"
};

TFileOpItem deleteOne(Call &call, const QString &source)
{
    TFileOpItem item;
    item.source = source;
    struct stat st;
    if (::lstat(encoded(source).constData(), &st) != 0) {
        item.code = errno;
    } else if (call.flags & FileOpFlag::AllowUndo) {
        QString inTrash;
        const Trash trashed = toTrash(source, inTrash);
        if (trashed == Trash::Stranded) {
            // Its name was taken meanwhile: it stays where Qt put it.
            item.code = EEXIST;
            item.target = inTrash;
            item.message = LangFormat(QStringLiteral("str_fileop_stranded"), {source, inTrash});
            return item;
        }
        if (trashed == Trash::Done) {
            item.target = inTrash;
            if (call.recordUndo) {
                PushFileUndo(call.options.undo ? *call.options.undo : UndoList(), source, inTrash,
                             call.options.undoKind ? call.options.undoKind : kUndoTrashed);
            }
            return item;
        }
        // No trash for it: only with the user's word, never silently.
        if (!call.asked) {
            call.asked = true;
            call.mayErase = call.options.confirmPermanentDelete && call.options.confirmPermanentDelete(source);
        }
        if (!call.mayErase) {
            item.code = kFileOpAborted;
            item.message = LangFormat(QStringLiteral("str_fileop_notrash"), {source});
            return item;
        }
        item.code = deleteForGood(source);
    } else {
        item.code = deleteForGood(source);
    }
    if (item.code) {
        item.message = failure(failureKey(FileOp::Delete), source, item.code);
    }
    return item;
}

// A folder as the source whose target lies in it or is it.
bool intoItself(const QString &source, const QString &target)
{
    if (!isFolder(source)) {
        return false;
    }
    const QString self = QFileInfo(source).canonicalFilePath();
    return isInsideOrSame(canonicalOf(target), self.isEmpty() ? source : self);
}

TFileOpItem moveOne(Call &call, const QString &source, const QString &target)
{
    TFileOpItem item;
    item.source = source;
    const bool collide = call.flags & FileOpFlag::RenameOnCollision;
    const char *key = failureKey(call.op);
    auto fail = [&](int code, const QString &path) {
        item.code = code;
        item.target.clear();
        item.message = failure(key, path, code);
        return item;
    };
    auto refuseIntoItself = [&] {
        item.code = EINVAL;
        item.target.clear();
        item.message = LangFormat(QStringLiteral("str_fileop_intoself"), {source});
        return item;
    };
    if (source == target && call.op != FileOp::Copy) {
        struct stat st;
        if (::lstat(encoded(source).constData(), &st) != 0) {
            return fail(errno, source);
        }
        item.target = target;
        return item;
    }
    int e = 0;
    if (call.op == FileOp::Copy) {
        struct stat st;
        if (::lstat(encoded(source).constData(), &st) != 0) {
            return fail(errno, source);
        }
        if (intoItself(source, target)) {
            return refuseIntoItself();
        }
        e = EXDEV; // a copy takes the road of a move across file systems
    } else {
        // The rename first: the kernel refuses a taken name and a folder
        // into itself, and most renames need nothing else.
        e = renameFree(source, target, collide, item.target);
        if (e == ENOENT) {
            struct stat st;
            if (::lstat(encoded(source).constData(), &st) != 0) {
                return fail(errno, source);
            }
            // The target's folder is missing. Checked before any folder is
            // made, which could land inside the source.
            if (intoItself(source, target)) {
                return refuseIntoItself();
            }
            if (const int made = posixfs::MakeFolders(encoded(folderOf(target)))) {
                return fail(made, folderOf(target));
            }
            e = renameFree(source, target, collide, item.target);
        }
        if (e == EINVAL && intoItself(source, target)) {
            return refuseIntoItself();
        }
        if (e == EXDEV && call.op == FileOp::Move && intoItself(source, target)) {
            return refuseIntoItself();
        }
    }
    if (e == EXDEV && call.op != FileOp::Rename) {
        // Another file system, or a copy: copy, check, put in place under
        // a free name, and for a move remove what was copied from the source.
        if (const int made = posixfs::MakeFolders(encoded(folderOf(target)))) {
            return fail(made, folderOf(target));
        }
        posixfs::StagedCopy copy;
        e = copy.Make(encoded(source), encoded(folderOf(target)));
        if (e) {
            return fail(e, source);
        }
        e = placeFree(copy, target, collide, item.target);
        if (e) {
            return fail(e, e == EEXIST ? target : source);
        }
        if (call.op == FileOp::Move) {
            if (const int left = copy.RemoveSource()) {
                // Both exist now, nothing is lost; the move did not happen
                // as asked, so it is no undo entry either.
                item.code = left;
                item.message = LangFormat(QStringLiteral("str_fileop_leftover"), {source, item.target, reason(left)});
                return item;
            }
        }
    } else if (e) {
        return fail(e, e == EEXIST ? target : source);
    }
    if (call.recordUndo && call.op != FileOp::Copy) {
        PushFileUndo(call.options.undo ? *call.options.undo : UndoList(), source, item.target,
                     call.options.undoKind ? call.options.undoKind : uint8_t(call.op));
    }
    return item;
}

} // namespace

QString FileOpMessage(int op, const QString &path, int code)
{
    return failure(failureKey(op), path, code);
}

QString CollisionName(const QString &fileName, int n)
{
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    const QString folder = fileName.left(slash + 1);
    const QString name = fileName.mid(slash + 1);
    qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) {
        dot = name.size();
    }
    return folder + name.left(dot) + QStringLiteral(" (%1)").arg(n) + name.mid(dot);
}

void PushFileUndo(TMetaDataList &undo, const QString &oldName, const QString &newName, uint8_t kind)
{
    auto entry = std::make_unique<TMetaData>();
    entry->unName = oldName;
    entry->SetFileName(newName);
    entry->_fop = kind;
    undo.push_back(std::move(entry));
}

int RestoreFromTrash(const QString &inTrash, const QString &original)
{
    if (const int e = posixfs::MakeFolders(encoded(folderOf(original)))) {
        return e;
    }
    if (const int e = posixfs::RenameNoReplace(encoded(inTrash), encoded(original))) {
        return e;
    }
    QFile::remove(trashInfoOf(inTrash));
    return 0;
}

TFileOpResult FileOperationEx(const QString &src, const QString &dst, int op, int flags, bool recordUndo,
                              const TFileOpOptions &options)
{
    TFileOpResult result;
    const QStringList sources = src.contains(QChar(0)) ? src.split(QChar(0), Qt::SkipEmptyParts) : QStringList{src};
    if (sources.isEmpty() || op < FileOp::Move || op > FileOp::Rename ||
        (op != FileOp::Delete && dst.trimmed().isEmpty())) {
        result.code = EINVAL;
        result.message = LangFormat(QString::fromLatin1(failureKey(op)), {src, reason(EINVAL)});
        return result;
    }
    Call call{op, flags, recordUndo, options};
    const bool intoFolder =
        (op == FileOp::Move || op == FileOp::Copy) && (sources.size() > 1 || dst.endsWith(QLatin1Char('/')));
    if (sources.size() == 1 && sources.front().isEmpty()) {
        result.code = EINVAL;
        result.message = LangFormat(QString::fromLatin1(failureKey(op)), {src, reason(EINVAL)});
        return result;
    }
    const QString target = op == FileOp::Delete ? QString() : clean(dst);
    for (const QString &raw : sources) {
        const QString source = clean(raw);
        TFileOpItem item;
        if (op == FileOp::Delete) {
            item = deleteOne(call, source);
        } else if (op == FileOp::Rename) {
            item = moveOne(call, source, joined(folderOf(source), nameOf(target)));
        } else {
            item = moveOne(call, source, intoFolder ? joined(target, nameOf(source)) : target);
        }
        if (item.code == kFileOpDone) {
            result.finalName = item.target;
        } else if (result.code == kFileOpDone || item.code == kFileOpAborted) {
            result.code = item.code;
            result.message = item.message;
        }
        const bool aborted = item.code == kFileOpAborted;
        result.items.push_back(std::move(item));
        if (aborted) {
            break;
        }
    }
    return result;
}

int FileOperation(const QString &src, const QString &dst, int op, int flags, bool recordUndo)
{
    return FileOperationEx(src, dst, op, flags, recordUndo).code;
}
