/*
 * Moves cover pictures between picture files, the tag editor and audio files. The editor half has
 * the picture loader check the bytes before it hands them to TEditorModel; no audio file is
 * written there. The batch half handles one audio file per call: it reads the record, finds or
 * names the picture file, saves, and tells the outcome as a TBatchResult. Both halves share the
 * size-limited reader, the all-or-nothing writer and the choice of extension by content. Viewer
 * copies live in one static list until it is cleared.
 */
#include "ui/main/core/covers.h"

#include "metadata/bridge/bridge.h"
#include "metadata/toolkit/picturekind.h"
#include "script/filefunc.h"
#include "script/pattern.h"
#include "script/picture.h"
#include "script/settings.h"
#include "script/textutil.h"
#include "ui/main/core/editormodel.h"
#include "ui/main/core/language.h"
#include "ui/main/core/patternname.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <memory>
#include <vector>

namespace {

// The picture loader's text for a picture it could not decode.
bool Decoded(const QString &info)
{
    // Failure comes back as text, not as a flag, so the prefix must stay in step with the loader's
    // wording.
    return !info.isEmpty() && !info.startsWith(QLatin1String("Corrupted data"));
}

bool ReadPictureFile(const QString &fileName, QByteArray *bytes)
{
    QFile f(fileName);
    // The size is checked before reading, so an oversized file is not pulled into memory; exactly
    // 64 MiB still passes.
    if (!f.open(QIODevice::ReadOnly) || f.size() > MaxCoverFileBytes) {
        return false;
    }
    *bytes = f.readAll();
    // readAll returns what it got before an error, so the error state tells a short read from a
    // whole one.
    return f.error() == QFileDevice::NoError;
}

bool WriteFileBytes(const QString &fileName, const QByteArray &bytes)
{
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves an
    // existing picture as it was. The result of write needs no check: commit fails after a write
    // error.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly)) {
        return false;
    }
    f.write(bytes);
    return f.commit();
}

// Owns the viewer copies. Destroying a QTemporaryFile deletes its file, so a copy lasts as long as
// its entry here.
std::vector<std::unique_ptr<QTemporaryFile>> &TempFiles()
{
    static std::vector<std::unique_ptr<QTemporaryFile>> files;
    return files;
}

} // namespace

TPictureAdd AddPictureBytes(TEditorModel &editor, const QByteArray &bytes, bool remember)
{
    TPictureAdd r;
    if (bytes.size() <= 8) {
        return r;
    }
    QString mime;
    r.info = LoadPictureInfo(bytes, nullptr, &mime);
    if (!Decoded(r.info)) {
        // The box keeps what it shows; the text says what was wrong.
        r.status = TPictureAddStatus::Undecodable;
        return r;
    }
    // SetCoverPicture leaves the description and info text alone, so both are set here, or those
    // of the former picture would stay with the new one.
    editor.SetCoverPicture(bytes, mime);
    editor.SetCoverDescription(QString());
    editor.SetCoverInfo(r.info);
    if (remember) {
        Settings().LastPictureFile = editor.CurrentFile();
    }
    r.status = TPictureAddStatus::Added;
    return r;
}

TPictureAdd AddPictureFile(TEditorModel &editor, const QString &fileName)
{
    QByteArray bytes;
    if (!ReadPictureFile(fileName, &bytes)) {
        TPictureAdd r;
        r.status = TPictureAddStatus::CannotOpen;
        return r;
    }
    return AddPictureBytes(editor, bytes, true);
}

QString PictureFileExt(const TEmbeddedArt &picture)
{
    // Content wins over the stored MIME type: PNG bytes labelled image/jpeg give ".png".
    switch (SniffPicture(picture.PData)) {
    case TPictureKind::Jpeg:
        return QStringLiteral(".jpg");
    case TPictureKind::Png:
        return QStringLiteral(".png");
    case TPictureKind::Gif:
        return QStringLiteral(".gif");
    case TPictureKind::Bmp:
        return QStringLiteral(".bmp");
    case TPictureKind::Webp:
        return QStringLiteral(".webp");
    case TPictureKind::Unknown:
        break;
    }
    if (picture.MIME.compare(QLatin1String("image/webp"), Qt::CaseInsensitive) == 0) {
        return QStringLiteral(".webp");
    }
    return ExtFromMimeType(picture.MIME.toLower());
}

QString CoverSaveName(const QString &coverName, TMetaData &record)
{
    return SanitizeFileName(ExpandNamePattern(coverName, record), true);
}

QString SavePictureFile(const TEmbeddedArt &picture, const QString &chosen)
{
    if (chosen.isEmpty() || picture.PData.isEmpty() || picture.IsPartial()) {
        return {};
    }
    QString name = chosen;
    if (!HasFileExtension(name)) {
        name += PictureFileExt(picture);
    }
    return WriteFileBytes(name, picture.PData) ? name : QString();
}

QString FullSizeCoverFile(const TEmbeddedArt &picture)
{
    if (picture.PData.isEmpty() || picture.IsPartial()) {
        return {};
    }
    // The run of X is replaced by a unique part; the extension stays last so that the desktop can
    // pick a viewer by it.
    auto file = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("full-cover-XXXXXX") +
                                                                        PictureFileExt(picture)));
    // flush pushes the buffered bytes out, so a full disk shows up here. On failure the unique_ptr
    // deletes the object and its file.
    if (!file->open() || file->write(picture.PData) != picture.PData.size() || !file->flush()) {
        return {};
    }
    file->close();
    static bool removeAtExit = false;
    if (!removeAtExit && QCoreApplication::instance()) {
        // Removed as the application ends; the statics' end is the fallback.
        removeAtExit = true;
        qAddPostRoutine(RemoveCoverTempFiles);
    }
    const QString name = file->fileName();
    // Storing the object keeps the closed file on disk; letting it go out of scope would delete it
    // before the viewer opens it.
    TempFiles().push_back(std::move(file));
    return name;
}

void RemoveCoverTempFiles()
{
    TempFiles().clear();
}

// ---- Batch insert and export

QString CoverInsertPattern(const QString &coverName)
{
    return HasFileExtension(coverName) ? coverName : coverName + QStringLiteral(".jpg");
}

QString FirstFolderImage(const QString &folder)
{
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QString &n : names) {
        // A leading dot hides a file from QDir only on Unix, so such names are skipped here for
        // Windows too. A folder with ".a.png", "back.PNG" and "cover.jpg" gives "back.PNG".
        if (n.startsWith(QLatin1Char('.'))) {
            continue;
        }
        const QString ext = QFileInfo(n).suffix().toLower();
        if (ext == u"jpg" || ext == u"png" || ext == u"gif" || ext == u"jpeg") {
            return QDir(folder).filePath(n);
        }
    }
    return {};
}

TBatchResult InsertCoverInto(const QString &fileName, const TCoverInsertOptions &options, TMetaDataList *undo)
{
    std::unique_ptr<TMetaData> f = ReadMetaData(fileName, false);
    if (!f) {
        return TBatchResult::Skipped;
    }
    QString source = PatternFileName(options.pattern, *f, QStringLiteral(".jpg"));
    if (options.anyImage) {
        source = FirstFolderImage(QFileInfo(fileName).absolutePath());
    }
    QByteArray bytes;
    // The source is checked before the record's own pictures, so a file that has a cover but finds
    // no picture file counts as Skipped, not Unchanged.
    if (source.isEmpty() || !QFileInfo(source).isFile() || !ReadPictureFile(source, &bytes) || bytes.isEmpty()) {
        return TBatchResult::Skipped;
    }
    if (!f->Pictures.empty() && !options.replace) {
        return TBatchResult::Unchanged;
    }
    TEmbeddedArt picture;
    picture.PData = bytes;
    // The bytes say what the picture is; the extension only when they do not.
    picture.MIME = PictureMimeOf(bytes, MimeTypeFromExt(source));
    picture.PType = 3;
    // Only the first picture is overwritten; further ones stay.
    if (f->Pictures.empty()) {
        f->AddPicture(picture.CreateCopy());
    } else {
        picture.CopyPictureInfo(*f->Pictures.front());
    }
    return SaveMetaData(fileName, *f, true, false, true, undo) ? TBatchResult::Written : TBatchResult::Failed;
}

QString CoverExportName(const QString &pattern, TMetaData &record, const TEmbeddedArt &picture)
{
    const QString name = SanitizeFileName(ExpandNamePattern(pattern, record), true);
    if (name.isEmpty()) {
        return {};
    }
    return QFileInfo(record.FileName()).absoluteDir().filePath(name + PictureFileExt(picture));
}

TBatchResult ExportCoverOf(const QString &fileName, const TCoverExportOptions &options)
{
    std::unique_ptr<TMetaData> f = ReadMetaData(fileName, false);
    if (!f || f->Pictures.empty() || f->Pictures.front()->PData.isEmpty()) {
        return TBatchResult::Skipped;
    }
    const TEmbeddedArt &picture = *f->Pictures.front();
    const QString target = CoverExportName(options.pattern, *f, picture);
    if (target.isEmpty()) {
        return TBatchResult::Failed;
    }
    // Checked on the final name, extension included: an existing "cover.jpg" does not hold back a
    // "cover.png".
    if (!options.replace && QFileInfo::exists(target)) {
        return TBatchResult::Unchanged;
    }
    return WriteFileBytes(target, picture.PData) ? TBatchResult::Written : TBatchResult::Failed;
}

// ---- Cover mode menu

int CoverModeAfterClick(int item, int current, const QString &chosenFile, QString *coverFile)
{
    if (item == 7) {
        if (chosenFile.isEmpty()) {
            return current;
        }
        // coverFile may be null, and a cancelled choice leaves it untouched.
        if (coverFile) {
            *coverFile = QFileInfo(chosenFile).absoluteFilePath();
        }
        return 7;
    }
    return item >= 0 && item <= 6 ? item : current;
}

QString CoverModeCaption(int mode, int width, int height)
{
    switch (mode) {
    case 1:
    case 2:
    case 3:
    case 4: {
        // Mode 1 gives 200x200 and mode 4 gives 100 + 100 * 4 = 500, so 500x500.
        const QString n = QString::number(100 + 100 * mode);
        return n + u'x' + n;
    }
    case 5:
        return QString::number(width) + u'x' + QString::number(height);
    case 6:
        return GetLangStr(QStringLiteral("mnu_coversz_1"));
    case 7:
        return GetLangStr(QStringLiteral("mnu_coversz_3"));
    default:
        return GetLangStr(QStringLiteral("mnu_coversz_0"));
    }
}

QString CoverCustomItemCaption(int width, int height)
{
    return QString::number(width) + u'x' + QString::number(height) + QStringLiteral(" (") +
           GetLangStr(QStringLiteral("mnu_coversz_2")) + u')';
}
