#pragma once

// Cover pictures of the tag editor and the two batch commands on covers:
// putting a picture into the editor (from a file, clipboard bytes or a
// drop), saving or viewing a file's first picture, inserting picture files
// into many files and exporting their covers, and the cover-mode menu.
// QtCore only: pictures are bytes here; the picture loader decodes them.

#include "metadata/metadata.h"
#include "ui/main/core/batchrun.h"

#include <QByteArray>
#include <QString>

class TEditorModel;

// Picture files larger than this are refused rather than read whole.
inline constexpr qint64 MaxCoverFileBytes = 64 * 1024 * 1024;

enum class TPictureAddStatus {
    Added,
    CannotOpen,  // "Can't open file: " and the name
    Ignored,     // 8 bytes or fewer: nothing happens
    Undecodable, // the box keeps its picture; Info says why
};

struct TPictureAdd {
    TPictureAddStatus status = TPictureAddStatus::Ignored;
    QString info; // the picture loader's text: kind, size in pixels and bytes
};

// Puts picture bytes into the editor's box: the MIME type from the bytes,
// an empty description. With Remember the editor's current file becomes the
// last picture file (the dialogs' start folder follows it).
TPictureAdd AddPictureBytes(TEditorModel &editor, const QByteArray &bytes, bool remember = true);
// The same from a picture file; files of 8 bytes or fewer are ignored.
TPictureAdd AddPictureFile(TEditorModel &editor, const QString &fileName);

// The extension of a picture's kind, told from its bytes (".jpg", ".png",
// ".gif", ".bmp", ".webp"); bytes of no known kind go by the MIME type.
QString PictureFileExt(const TEmbeddedArt &picture);

// The name proposed for the current file's first picture: the cover name
// pattern expanded and made one safe file name.
QString CoverSaveName(const QString &coverName, TMetaData &record);
// Writes the picture to Chosen, with the picture's extension appended when
// Chosen has none. Returns the name written, empty on failure.
QString SavePictureFile(const TEmbeddedArt &picture, const QString &chosen);

// A temporary copy of the picture for the desktop's viewer: created
// exclusively in the temporary folder, removed when the program ends.
// Empty when it cannot be written.
QString FullSizeCoverFile(const TEmbeddedArt &picture);
// Removes the temporary copies made so far (also done at exit).
void RemoveCoverTempFiles();

// ---- Batch insert and export

struct TCoverInsertOptions {
    QString pattern = QStringLiteral("cover.jpg");
    bool replace = true;   // replace a file's first picture
    bool anyImage = false; // take the folder's first image, whatever its name
};

// The insert's pattern: CoverName with ".jpg" when it has no extension.
QString CoverInsertPattern(const QString &coverName);
// The first picture file of a folder (names in order, hidden ones skipped;
// .jpg, .jpeg, .png, .gif in any case); empty when there is none.
QString FirstFolderImage(const QString &folder);
// One file of the insert: Written, Unchanged (it keeps its pictures),
// Failed (the save failed) or Skipped (no picture file for it).
TBatchResult InsertCoverInto(const QString &fileName, const TCoverInsertOptions &options,
                             TMetaDataList *undo = nullptr);

struct TCoverExportOptions {
    QString pattern = QStringLiteral("cover");
    bool replace = true; // overwrite an existing picture file
};
// The export's name for a file's first picture: in the audio file's folder,
// the pattern made one safe name plus the picture's own extension.
QString CoverExportName(const QString &pattern, TMetaData &record, const TEmbeddedArt &picture);
// One file of the export: Written, Unchanged (a file of that name stays),
// Skipped (no picture) or Failed (the picture file could not be written).
TBatchResult ExportCoverOf(const QString &fileName, const TCoverExportOptions &options);

// ---- Cover mode menu

// The mode after a click on item Item (0-7, item 7 "Override"): Override
// needs a chosen picture file (empty: cancelled, the mode stays Current).
int CoverModeAfterClick(int item, int current, const QString &chosenFile, QString *coverFile);
// The caption of the cover-size button for a mode.
QString CoverModeCaption(int mode, int width, int height);
// The caption of the custom size item: "600x600 (custom)".
QString CoverCustomItemCaption(int width, int height);
