#pragma once

// The renamer: each file gets a new name from a pattern of its tags
// ("%track%. %artist% - %title%"); a "\" in the pattern makes folder levels,
// so files can be sorted into a tree, moved or copied under a root folder,
// with their companion files (same base name, such as ".cdg"), the rest of
// their folder, and the source folders that end up empty sent to the trash.
// A dry run fills the results log with what a real run would do and touches
// nothing.
//
// What no tag value can do: make a folder level (only the pattern's own "\"
// does), name a level "." or "..", put a file outside the base folder, or
// replace a file. Every move goes through FileOperationEx, which never
// replaces; a name already taken is a status in the log, and the file stays.
//
// Names are made for the file systems music is copied to: every level is
// sanitised (SanitizeFileName: no "/", none of the characters FAT and NTFS
// refuse), the whole relative name is cut to 255 characters, and each
// component to 255 bytes of UTF-8 with its extension, never inside a
// character.
//
// Main thread only; one file per turn of the event loop (TToolRun).

#include "script/pattern.h"
#include "tools/toolhost.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <set>

class TToolRun;
struct LogRow;
struct TToolStep;
struct TBatchReport;

// The renamer's panel and options, as the run reads them.
struct TRenameOptions {
    QString pattern; // trimmed by the run
    // Restructure: move or copy under BasePath (its own folder when empty).
    bool restructure = false;
    bool copy = false; // with restructure: copy rather than move
    QString basePath;
    bool moveAll = false;     // with restructure: the rest of each source folder follows
    bool deleteEmpty = false; // with restructure, in move mode: emptied source folders to the trash
    // Companion files: items of the mask ("*.cdg;*.txt") appended to a base
    // name; with AutoRename the folder-content step leaves them to their
    // audio file.
    QString companionMask = QStringLiteral("*.cdg");
    bool autoRename = true;
    // The listed folder: the log shows old names relative to it.
    QString workPath;
    bool dryRun = false;

    // The record a name is made from; none: ReadMetaData(FileName, true).
    // The window hands the list's records to a dry run.
    std::function<std::unique_ptr<TMetaData>(const QString &fileName)> readRecord;
    // Before a file is moved (the window stops playing it).
    std::function<void(const QString &fileName)> releaseFile;
};

// What the pattern makes of one record.
struct TNewName {
    enum class Kind {
        Named,  // Relative is the new name
        NoTags, // the pattern gives what it gives a file without tags
        Empty,  // nothing usable is left after sanitising
    };
    Kind kind = Kind::Named;
    // The new name relative to the base folder, levels joined by "/", with
    // the extension.
    QString relative;
    // For NoTags: the pattern's text (levels shown with "/").
    QString text;
    bool Ok() const { return kind == Kind::Named; }
};

// A pattern read once for a whole run.
class TRenamePattern {
public:
    explicit TRenamePattern(const QString &pattern);

    // The pattern holds "\": folder levels.
    bool HasLevels() const { return levels_; }
    // The new name of Record's file. Record is changed: the transformation
    // scripts run over its fields first.
    TNewName Name(TMetaData &record) const;
    // The live preview: the same name, not sanitised or cut, "\" between the
    // levels as the pattern writes them.
    QString Preview(TMetaData &record) const;

private:
    // The pattern expanded and passed through the "--filename" scripts, with
    // "¦" between the levels.
    QString expand(TMetaData &record, bool protectValues) const;
    QString extension(const TMetaData &record) const;

    TCompiledPattern compiled_;
    bool levels_ = false;
};

// The companion items of a mask: up to 10 words between "*" and ";", trimmed,
// empty ones and any holding "/" dropped, order kept ("*.cdg" gives ".cdg").
QStringList CompanionItems(const QString &mask);

// Cuts S to at most MaxBytes of UTF-8, never inside a character.
QString CutToUtf8Bytes(const QString &s, int maxBytes);

struct TRenameReport {
    int renamed = 0;   // moved, copied or renamed ("OK")
    int unchanged = 0; // the name was right already
    int skipped = 0;   // no tags, an empty name, a taken name
    int failed = 0;    // the file operation failed, or the name left the base folder
    int foldersDeleted = 0;
    bool cancelled = false;
};

class TRenamer : public QObject {
    Q_OBJECT
public:
    TRenamer(const TToolHost &host, QStringList files, TRenameOptions options, QObject *parent = nullptr);
    ~TRenamer() override;

    // Refused (false) when there are no files or anything else runs. A real
    // run empties the undo list under "str_undo_file" first; a dry run
    // leaves the undo list and the list entries alone.
    bool Start(bool autoStep = true);
    bool StepOnce();
    bool Running() const;
    const TRenameReport &Report() const { return report_; }

Q_SIGNALS:
    void finished(const TRenameReport &report);

private:
    TToolStep renameOne(const QString &fileName, int index);
    void companions(const QString &source, const QString &target, int row, int op);
    void folderContent(const QString &source, const QString &target, const QString &shownBase, int row, int op,
                       bool sourceFolderNew);
    void deleteEmptyFolders();
    bool taken(const QString &source, const QString &target) const;
    bool present(const QString &path) const;
    QString shownOldName(const QString &fileName, bool withFolder) const;
    int addRow(int parent, LogRow row);
    TToolStep finishStep(TToolStep step, int index);

    TToolHost host_;
    QStringList files_;
    TRenameOptions options_;
    TRenamePattern pattern_;
    QStringList companions_;
    QString base_;      // the cleaned base folder, "/" at its end; empty: each file's own
    QString baseError_; // why the base folder cannot be used
    std::set<QString> sourceFolders_;
    QString lastTargetFolder_;
    // A dry run's picture of the names: those its files would take and
    // those they would leave.
    QSet<QString> planned_;
    QSet<QString> vacated_;
    // The dry run's listings of the folders it looked into.
    struct Listing {
        QSet<QByteArray> names;
        bool listed = false;
    };
    mutable QHash<QString, Listing> listings_;
    const Listing &listing(const QString &folder) const;
    TRenameReport report_;
    TToolRun *run_ = nullptr;
};
