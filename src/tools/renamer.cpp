/*
 * Builds a new name for each file from a pattern and its tags, then moves or copies the file
 * there, or only logs what would happen in a dry run. TRenamePattern turns a record into a
 * relative path; TRenamer feeds the files one by one through a TToolRun, whose callback renameOne
 * checks the target, acts, and then takes along companions and other folder content. The sets
 * filled on the way are shared by the steps: a dry run uses them to foresee earlier renames, a
 * real move to find emptied source folders after the last file. Start clears them, so each run
 * begins afresh.
 */
#include "tools/renamer.h"

#include "metadata/bridge/bridge.h"
#include "metadata/metainfo.h"
#include "script/filefunc.h"
#include "script/textutil.h"
#include "script/transform.h"
#include "tools/fileops.h"
#include "tools/toolrun.h"
#include "ui/main/core/langformat.h"
#include "ui/main/core/language.h"
#include "ui/main/core/resultslog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

namespace {

// The pattern's own "\" while it is expanded and transformed: the levels.
constexpr QChar kLevel(u'\u00A6');
// A "¦" that a value brings, while the levels are found: a Unicode
// noncharacter, which no tag is expected to hold, taken back to "¦" after.
constexpr QChar kValueLevel(u'\uFDD1');
// The longest relative name (characters) and component (bytes of UTF-8).
constexpr int kMaxRelative = 255;
constexpr int kMaxComponentBytes = 255;

// Images of the log's rows.
constexpr int kFileImage = 28;
constexpr int kCompanionImage = 29;
constexpr int kFolderImage = 30;

QString lang(const char *key)
{
    return GetLangStr(QString::fromLatin1(key));
}

QString withSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // A file directly under the root, such as "/x.mp3", has its slash at 0 and gets "/".
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString nameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The extension of a short name with its dot; empty when it has none.
QString extensionOf(const QString &shortName)
{
    const qsizetype dot = shortName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : shortName.mid(dot);
}

// Path without the extension of its last component.
QString withoutExtension(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // The dot must come after the last slash, or "/a.b/song" would lose part of its folder.
    return dot > slash ? path.left(dot) : path;
}

bool exists(const QString &path)
{
    struct stat st;
    // lstat, so a link that points nowhere still counts as a name in use.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool sameFile(const QString &a, const QString &b)
{
    struct stat sa, sb;
    // Device and inode decide, not the text: on a file system that ignores letter case, "Song.mp3"
    // and "song.mp3" are one file. Two hard links to a file match as well.
    return ::lstat(QFile::encodeName(a).constData(), &sa) == 0 && ::lstat(QFile::encodeName(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool isInside(const QString &path, const QString &folderWithSlash)
{
    // The slash at the end keeps "/a/bc" out of "/a/b/", and the size test rules out the folder
    // itself.
    return path.startsWith(folderWithSlash) && path.size() > folderWithSlash.size();
}

// S cut to at most Max UTF-16 units, never between the halves of a pair.
QString cutChars(const QString &s, int max)
{
    if (s.size() <= max) {
        return s;
    }
    qsizetype n = max;
    if (n > 0 && s[n - 1].isHighSurrogate()) {
        --n;
    }
    return s.left(n);
}

// The extension after the "--fileext" scripts, made safe as a name's end.
QString safeExtension(const QString &ext)
{
    if (ext.isEmpty()) {
        return ext;
    }
    if (ext.startsWith(QLatin1Char('.'))) {
        // The dot is set aside while the rest is cleaned. If nothing remains, it goes too, so that
        // no name ends in a bare dot from here.
        const QString rest = SanitizeFileName(ext.mid(1), true);
        return rest.isEmpty() ? QString() : QLatin1Char('.') + rest;
    }
    return SanitizeFileName(ext, true);
}

} // namespace

QString CutToUtf8Bytes(const QString &s, int maxBytes)
{
    // Counts the bytes each character needs in UTF-8 without converting: 1 below 0x80, 2 below
    // 0x800, 3 above, 4 for a surrogate pair. "aé" with a limit of 2 gives "a", since "é" would
    // bring the count to 3.
    int bytes = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char32_t c = s[i].unicode();
        int width = 1;
        qsizetype units = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            width = 4;
            units = 2;
        } else if (c >= 0x800) {
            width = 3;
        } else if (c >= 0x80) {
            width = 2;
        }
        if (bytes + width > maxBytes) {
            return s.left(i);
        }
        bytes += width;
        // Steps over the second half of a pair, which was counted with the first.
        i += units - 1;
    }
    return s;
}

QStringList CompanionItems(const QString &mask)
{
    QStringList items;
    // At most ten items are read from the mask.
    for (int i = 1; i <= 10; ++i) {
        const QString item = NthWord(i, mask, u"*;").trimmed();
        // An item is the end of a name, never a way into another folder.
        if (!item.isEmpty() && !item.contains(QLatin1Char('/'))) {
            items << item;
        }
    }
    return items;
}

TRenamePattern::TRenamePattern(const QString &pattern)
{
    QString p = pattern.trimmed();
    // Noted before the replacement below, after which no "\" is left to find.
    levels_ = p.contains(QLatin1Char('\\'));
    if (levels_) {
        // Only a "\" typed in the pattern becomes a level mark; one that comes from a tag is not
        // split on later.
        p.replace(QLatin1Char('\\'), kLevel);
    }
    compiled_ = TCompiledPattern(p);
}

QString TRenamePattern::expand(TMetaData &record, bool protectValues) const
{
    TransformRecord(record);
    if (protectValues) {
        // A "¦" from a tag (or the file's own name) is text, not a level.
        for (int i = 0; i < int(record.FieldsCount()); ++i) {
            const QString &value = record.Fields()[size_t(i)].value;
            if (value.contains(kLevel)) {
                QString v = value;
                v.replace(kLevel, kValueLevel);
                record.SetValueI(i, v);
            }
        }
        if (record.FileName().contains(kLevel)) {
            QString name = record.FileName();
            name.replace(kLevel, kValueLevel);
            record.SetFileName(name);
        }
    }
    return ApplyTransformRules(compiled_.Expand(record), QStringLiteral("--filename"), &record);
}

QString TRenamePattern::extension(const TMetaData &record) const
{
    QString shortName = record.ShortName();
    shortName.replace(kValueLevel, kLevel);
    return safeExtension(ApplyTransformRules(extensionOf(shortName), QStringLiteral("--fileext"), nullptr));
}

TNewName TRenamePattern::Name(TMetaData &record) const
{
    TNewName out;
    // What the pattern gives a file without tags (the counter may change it
    // from file to file).
    static const TMetaData noTags;
    const QString emptyText = ApplyTransformRules(compiled_.Expand(noTags), QStringLiteral("--filename"), nullptr);
    const QString name = expand(record, levels_);
    const QString ext = extension(record);
    // The same text as without tags means that nothing of this file reached the name, and many
    // files would get the same one. A pattern of fixed text alone ends here for that reason.
    if (name == emptyText) {
        out.kind = TNewName::Kind::NoTags;
        out.text = name;
        if (levels_) {
            out.text.replace(kLevel, QLatin1Char('/'));
            out.text.replace(kValueLevel, kLevel);
        }
        return out;
    }

    // Each level sanitised on its own; empty levels fall away. A "¦" of a
    // value stays its stand-in until the levels are final.
    const auto sanitised = [](QString level, bool keepTrailing) {
        level.replace(kValueLevel, kLevel);
        level = SanitizeFileName(level, keepTrailing);
        // These would stand for the current or the parent folder, so such a level is dropped like
        // an empty one.
        if (level == QLatin1String(".") || level == QLatin1String("..")) {
            return QString();
        }
        level.replace(kLevel, kValueLevel);
        return level;
    };
    QStringList levels;
    if (levels_) {
        const QStringList parts = name.split(kLevel, Qt::SkipEmptyParts);
        for (qsizetype j = 0; j < parts.size(); ++j) {
            // Only the last level passes true for keeping its trailing characters: the extension
            // still follows it, while the others end as folder names.
            const QString level = sanitised(parts[j], j == parts.size() - 1);
            if (!level.isEmpty()) {
                levels << level;
            }
        }
    } else {
        const QString level = sanitised(name, true);
        if (!level.isEmpty()) {
            levels << level;
        }
    }
    // The whole relative name cut to 255 characters, then each component to
    // 255 bytes with the extension.
    levels = cutChars(levels.join(kLevel), kMaxRelative).split(kLevel, Qt::SkipEmptyParts);
    // Reached when each level was cleaned away, for instance a name made only of "..".
    if (levels.isEmpty()) {
        out.kind = TNewName::Kind::Empty;
        return out;
    }
    // The last split is done, so a "¦" from a tag can no longer be mistaken for a level.
    for (QString &level : levels) {
        level.replace(kValueLevel, kLevel);
    }
    for (qsizetype j = 0; j + 1 < levels.size(); ++j) {
        levels[j] = CutToUtf8Bytes(levels[j], kMaxComponentBytes);
    }
    QString &last = levels.last();
    const int extBytes = int(ext.toUtf8().size());
    // The extension's bytes are set aside first, so that a long title is cut and not the file
    // type: ".flac" takes 5 and leaves 250 for the name.
    if (extBytes < kMaxComponentBytes) {
        last = CutToUtf8Bytes(last, kMaxComponentBytes - extBytes) + ext;
    } else {
        // An extension that fills the whole limit leaves no room for a name, so the two are cut as
        // one text.
        last = CutToUtf8Bytes(last + ext, kMaxComponentBytes);
    }
    out.relative = levels.join(QLatin1Char('/'));
    return out;
}

// Shows the expanded text as it is: unlike Name, it neither cleans nor cuts the levels and does
// not test for missing tags. The record is changed by expand here too.
QString TRenamePattern::Preview(TMetaData &record) const
{
    QString name = expand(record, levels_);
    if (levels_) {
        name.replace(kLevel, QLatin1Char('/'));
        name.replace(kValueLevel, kLevel);
    }
    return name + extension(record);
}

TRenamer::TRenamer(const TToolHost &host, QStringList files, TRenameOptions options, QObject *parent)
    : QObject(parent), host_(host), files_(std::move(files)), options_(std::move(options)),
      pattern_(options_.pattern)
{
    companions_ = CompanionItems(options_.companionMask);
    if (options_.restructure && !options_.basePath.trimmed().isEmpty()) {
        QString base = options_.basePath.trimmed();
        // Only "~" itself and "~/..." are expanded: "~/Music" keeps "/Music" behind the home
        // folder. A form such as "~name" stays relative and ends in the error below.
        if (base == QLatin1String("~") || base.startsWith(QLatin1String("~/"))) {
            base = QDir::homePath() + base.mid(1);
        }
        if (QDir::isAbsolutePath(base)) {
            base_ = withSlash(QDir::cleanPath(base));
        } else {
            // The error is kept and not raised here; renameOne then gives it as the reason for
            // each file that has a usable name.
            baseError_ = LangFormat(QStringLiteral("str_ren_relbase"), {base});
        }
    }
    TToolRunOptions o;
    // A dry run leaves the list rows alone and sets no undo key, as it has nothing to take back.
    if (options_.dryRun) {
        o.updateRows = false;
    } else {
        o.undoKey = QStringLiteral("str_undo_file");
    }
    // The callback and the handlers below use this object's fields; as the run is its child, it
    // does not outlive it.
    run_ = new TToolRun(
        host_, files_, [this](const QString &fileName, int index) { return renameOne(fileName, index); }, o, this);
    run_->SetPrologue([this] {
        if (host_.log) {
            host_.log->UpdateLogView(1, nullptr);
        }
    });
    connect(run_, &TToolRun::finished, this, [this](const TBatchReport &batch) {
        report_.cancelled = batch.cancelled;
        Q_EMIT finished(report_);
    });
}

TRenamer::~TRenamer() = default;

bool TRenamer::Start(bool autoStep)
{
    report_ = TRenameReport();
    sourceFolders_.clear();
    lastTargetFolder_.clear();
    planned_.clear();
    vacated_.clear();
    listings_.clear();
    return run_->Start(autoStep);
}

bool TRenamer::StepOnce()
{
    return run_->StepOnce();
}

bool TRenamer::Running() const
{
    return run_->Running();
}

int TRenamer::addRow(int parent, LogRow row)
{
    if (!host_.log) {
        return -1;
    }
    // A parent of -1 means a row of its own. Without a log each row number is -1, and callers pass
    // it on unchecked.
    return parent >= 0 ? host_.log->AddChildRow(parent, std::move(row)) : host_.log->AddRow(std::move(row));
}

QString TRenamer::shownOldName(const QString &fileName, bool withFolder) const
{
    if (!withFolder) {
        return nameOf(fileName);
    }
    const QString work = options_.workPath.isEmpty() ? QString() : withSlash(options_.workPath);
    // The work path is compared with its slash, so a folder whose name merely begins the same is
    // not cut.
    if (!work.isEmpty() && fileName.startsWith(work)) {
        return fileName.mid(work.size());
    }
    return fileName;
}

// A dry run changes nothing on disk, so it reads each folder once and looks
// names up in that listing: a library's dry run then costs no system call
// per file. A folder that cannot be listed is asked name by name.
bool TRenamer::present(const QString &path) const
{
    if (!options_.dryRun) {
        return exists(path);
    }
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const Listing &in = listing(slash <= 0 ? QStringLiteral("/") : path.left(slash));
    if (!in.listed) {
        return exists(path);
    }
    return in.names.contains(QFile::encodeName(path.mid(slash + 1)));
}

const TRenamer::Listing &TRenamer::listing(const QString &folder) const
{
    // A listing is kept until the next Start, so changes made on disk during a dry run go
    // unnoticed for folders already read.
    if (const auto it = listings_.constFind(folder); it != listings_.constEnd()) {
        return *it;
    }
    Listing l;
    // A folder its parent's listing lacks holds nothing: new folders of a
    // restructure cost no system call each.
    bool absent = false;
    if (folder != QLatin1String("/")) {
        const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
        const Listing &parent = listing(slash <= 0 ? QStringLiteral("/") : folder.left(slash));
        // The answer is taken from the parent's listing before the insert at the end, so no
        // reference is held while listings_ grows.
        absent = parent.listed && !parent.names.contains(QFile::encodeName(folder.mid(slash + 1)));
    }
    if (absent) {
        // Counts as listed and empty, so folders below it are found absent in turn without asking
        // the system.
        l.listed = true;
    } else if (DIR *d = ::opendir(QFile::encodeName(folder).constData())) {
        while (const dirent *e = ::readdir(d)) {
            l.names.insert(QByteArray(e->d_name));
        }
        ::closedir(d);
        l.listed = true;
    } else {
        // A folder that does not exist surely holds no names. After other errors, such as a
        // missing permission, nothing is known, and present() asks for each path.
        l.listed = errno == ENOENT || errno == ENOTDIR;
    }
    return *listings_.insert(folder, std::move(l));
}

// Taken: a file of that name is there (or, in a dry run, would be by then)
// and it is not Source itself under another letter case.
bool TRenamer::taken(const QString &source, const QString &target) const
{
    if (options_.dryRun) {
        // planned_ goes before vacated_, as a name given up may have been taken again. With a to b
        // and then c to a, "a" is free for c; a later d to a finds it planned and is refused.
        if (planned_.contains(target)) {
            return true;
        }
        if (vacated_.contains(target)) {
            return false;
        }
    }
    return present(target) && !sameFile(source, target);
}

TToolStep TRenamer::renameOne(const QString &fileName, int index)
{
    TToolStep step;
    // The default for each early way out and for the whole of a dry run; only a real operation, or
    // a name that needs no change, replaces it.
    step.result = TBatchResult::Skipped;
    step.reread = false;
    const bool dry = options_.dryRun;
    const bool withFolder = pattern_.HasLevels() || options_.restructure;
    LogRow row;
    row.tag = 0;
    row.imgidx = kFileImage;
    row.t2 = nameOf(fileName);

    std::unique_ptr<TMetaData> record =
        options_.readRecord ? options_.readRecord(fileName) : ReadMetaData(fileName, true);
    // An unreadable file goes on with an empty record that holds its name, so a pattern that uses
    // the file name can still work.
    if (!record) {
        record = std::make_unique<TMetaData>();
        record->SetFileName(fileName);
    }
    const TNewName name = pattern_.Name(*record);
    record.reset();

    if (name.kind != TNewName::Kind::Named) {
        const bool noTags = name.kind == TNewName::Kind::NoTags;
        row.tag = noTags ? -1 : 0;
        row.stext = name.text;
        row.t3 = lang(noTags ? "str_ren01" : "str_ren05");
        addRow(-1, std::move(row));
        ++report_.skipped;
        return finishStep(step, index);
    }

    const QString sourceFolder = withSlash(folderOf(fileName));
    // Without a base folder a restructure starts from the file's own folder, as a plain rename
    // does.
    const QString base = options_.restructure && !base_.isEmpty() ? base_ : sourceFolder;
    // The path is cleaned before the check below, which compares text and would be misled by a
    // ".." still in it.
    const QString target = QDir::cleanPath(base + name.relative);
    row.t2 = shownOldName(fileName, withFolder);
    row.ctext = withFolder ? base : QString();
    row.stext = name.relative;
    // Moves the row away, so each use must return at once.
    const auto fail = [&](const QString &hint) {
        row.t3 = lang("str_ren03");
        row.hint = hint;
        addRow(-1, std::move(row));
        ++report_.failed;
        return finishStep(step, index);
    };
    if (options_.restructure && !baseError_.isEmpty()) {
        return fail(baseError_);
    }
    // Never outside the base folder, whatever the name holds.
    if (!isInside(target, base)) {
        return fail(LangFormat(QStringLiteral("str_ren_outside"), {target}));
    }

    // Copying needs restructure; a plain rename moves whatever the copy option says.
    const int op = options_.restructure && options_.copy ? FileOp::Copy : FileOp::Move;
    const bool moveMode = options_.restructure && op == FileOp::Move;
    if (target == fileName) {
        row.t3 = lang(dry ? "str_ren04" : "str_ren06");
        const int at = addRow(-1, std::move(row));
        ++report_.unchanged;
        // A file that stays put still shows in a dry run what else its folder would send along; a
        // real run leaves that content alone at this point.
        if (dry && options_.restructure && options_.moveAll) {
            const bool isNew = moveMode && sourceFolders_.insert(sourceFolder).second;
            folderContent(fileName, target, base, at, op, isNew);
        }
        if (!dry) {
            step.result = TBatchResult::Unchanged;
        }
        return finishStep(step, index);
    }

    int at = -1;
    // A taken name is skipped and left as it is; no other name is tried here.
    if (taken(fileName, target)) {
        row.t3 = lang("str_ren02");
        at = addRow(-1, std::move(row));
        ++report_.skipped;
    } else if (dry) {
        planned_.insert(target);
        // A copy leaves the old name in use, so only a move frees it for later files.
        if (op == FileOp::Move) {
            vacated_.insert(fileName);
        }
        at = addRow(-1, std::move(row));
        companions(fileName, target, at, op);
    } else {
        // Called before the operation and only in a real run, while the file still has its old
        // name.
        if (options_.releaseFile) {
            options_.releaseFile(fileName);
        }
        TFileOpOptions fo;
        fo.undo = &host_.Undo();
        const TFileOpResult r = FileOperationEx(fileName, target, op, FileOpFlags::RenamerFile, true, fo);
        if (!r.Ok()) {
            row.t3 = lang("str_ren03");
            row.hint = r.message;
            at = addRow(-1, std::move(row));
            ++report_.failed;
        } else {
            // The operation may settle on another free name. That name goes to the log, the list
            // and the companions, so that they stay together with the file.
            const QString finalName = r.finalName.isEmpty() ? target : r.finalName;
            row.t3 = QStringLiteral("OK");
            // Another file took the name meanwhile: the log says where it went.
            row.stext = finalName.mid(base.size());
            at = addRow(-1, std::move(row));
            ++report_.renamed;
            if (op == FileOp::Move) {
                step.result = TBatchResult::Written;
                step.newName = finalName;
            } else {
                // After a copy the listed file is still the source, which has not changed.
                step.result = TBatchResult::Unchanged;
            }
            companions(fileName, finalName, at, op);
        }
    }
    // The folder is noted even when moveAll is off or the file was skipped, because
    // deleteEmptyFolders goes by this set. The insert also tells whether this is the first file
    // from that folder.
    const bool sourceFolderNew = moveMode && sourceFolders_.insert(sourceFolder).second;
    if (options_.restructure && options_.moveAll) {
        folderContent(fileName, target, base, at, op, sourceFolderNew);
    }
    return finishStep(step, index);
}

// Each way out of renameOne ends here, so the clean-up runs even when the last file was skipped or
// failed.
TToolStep TRenamer::finishStep(TToolStep step, int index)
{
    // The emptied source folders go after the last file of a run that was
    // not cancelled, inside the busy state.
    if (index == int(files_.size()) - 1 && !options_.dryRun && options_.restructure && !options_.copy &&
        options_.deleteEmpty) {
        deleteEmptyFolders();
    }
    return step;
}

void TRenamer::companions(const QString &source, const QString &target, int row, int op)
{
    // The mask items are put onto the path without its extension: "/a/song.flac" with the item
    // ".jpg" looks for "/a/song.jpg". Folder and name both follow the target.
    const QString base = withoutExtension(source);
    const QString newBase = withoutExtension(target);
    for (const QString &item : std::as_const(companions_)) {
        const QString from = base + item;
        if (!present(from)) {
            continue;
        }
        const QString to = newBase + item;
        LogRow child;
        child.tag = 1;
        child.imgidx = kCompanionImage;
        child.t2 = nameOf(from);
        child.stext = nameOf(to);
        // Equal paths occur when just the audio file's extension changes; the companion is then
        // listed but not touched.
        if (!options_.dryRun && from != to) {
            // Never onto another file: a companion whose name is taken stays.
            TFileOpOptions fo;
            fo.undo = &host_.Undo();
            const TFileOpResult r = FileOperationEx(from, to, op, FileOpFlags::RenamerCompanion, true, fo);
            // A failure shows only in the companion's own row; the file itself keeps its result
            // and the report its counts.
            if (!r.Ok()) {
                child.t3 = lang("str_ren03");
                child.hint = r.message;
            }
        }
        addRow(row, std::move(child));
    }
}

void TRenamer::folderContent(const QString &source, const QString &target, const QString &shownBase, int row,
                             int op, bool sourceFolderNew)
{
    const QString targetFolder = folderOf(target);
    if (op == FileOp::Copy) {
        // A copy leaves the content behind, so it may be wanted in several target folders; files
        // in a row with the same target bring it once. A move can take it away only once, with the
        // first file from the source folder.
        if (targetFolder == lastTargetFolder_) {
            return;
        }
        lastTargetFolder_ = targetFolder;
    } else if (!sourceFolderNew) {
        return;
    }
    const QString folder = folderOf(source);
    QDir dir(folder);
    // The names are read in full before the first operation, so moving entries away does not
    // disturb the loop.
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    // With the base "/m/" and the target folder "/m/A/B" this gives "A/B/"; a file placed directly
    // in the base gives an empty text.
    const QString relativeFolder = targetFolder.size() > shownBase.size() ? withSlash(targetFolder.mid(shownBase.size()))
                                                                          : QString();
    for (const QString &n : names) {
        if (n.startsWith(QLatin1Char('.'))) {
            continue;
        }
        const QString p = withSlash(folder) + n;
        if (!GetFileType(p).isEmpty()) {
            continue; // audio files go with their own names
        }
        if (options_.autoRename) {
            const QString ext = extensionOf(n);
            // Files with a companion's extension are left to companions(), which renames them
            // along with their audio file; here they would keep their old name.
            const bool companion = std::any_of(companions_.cbegin(), companions_.cend(), [&](const QString &item) {
                return !ext.isEmpty() && item.compare(ext, Qt::CaseInsensitive) == 0;
            });
            if (companion) {
                continue;
            }
        }
        // Never the target folder itself or one it lies in.
        if (targetFolder == p || targetFolder.startsWith(withSlash(p))) {
            continue;
        }
        const QString destination = withSlash(targetFolder) + n;
        // The target folder is the source folder, so the entry is in place already.
        if (destination == p) {
            continue;
        }
        LogRow child;
        child.tag = 0;
        child.imgidx = kCompanionImage;
        child.t2 = n;
        child.ctext = shownBase;
        child.stext = relativeFolder + n;
        if (!options_.dryRun) {
            // The text for success; the branch below replaces it if the operation fails.
            child.t3 = lang(op == FileOp::Copy ? "str_ren10" : "str_ren07");
            TFileOpOptions fo;
            fo.undo = &host_.Undo();
            const TFileOpResult r = FileOperationEx(p, destination, op, FileOpFlags::RenamerFolder, true, fo);
            if (!r.Ok()) {
                child.t3 = lang("str_ren03");
                child.hint = r.message;
            } else if (!r.finalName.isEmpty()) {
                child.stext = relativeFolder + nameOf(r.finalName);
            }
        }
        addRow(row, std::move(child));
    }
}

void TRenamer::deleteEmptyFolders()
{
    // A folder sorts before its subfolders, so going backwards removes "/m/A/B" first and may
    // leave "/m/A" empty for its own turn.
    for (auto it = sourceFolders_.rbegin(); it != sourceFolders_.rend(); ++it) {
        const QString folder = QDir::cleanPath(*it);
        const QFileInfo info(folder);
        // Hidden and system entries count as content here, so a folder whose dot files were left
        // behind by folderContent stays. A link to a folder is not removed either.
        if (!info.isDir() || info.isSymLink() ||
            !QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            continue;
        }
        LogRow row;
        row.tag = 0;
        row.imgidx = kFolderImage;
        row.t2 = folder;
        row.t3 = lang("str_ren09");
        TFileOpOptions fo;
        fo.undo = &host_.Undo();
        // A deletion has no target, hence the empty second path; the undo record lets the folder
        // come back with the files.
        const TFileOpResult r = FileOperationEx(folder, QString(), FileOp::Delete, FileOpFlags::TrashQuietly, true, fo);
        if (r.Ok()) {
            ++report_.foldersDeleted;
        } else {
            row.t3 = lang("str_ren03");
            row.hint = r.message;
        }
        addRow(-1, std::move(row));
    }
}
