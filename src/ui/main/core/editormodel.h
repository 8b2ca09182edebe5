#pragma once

// The tag editor's state, behind both of its faces: the simple field panel
// (fixed rows, the user's extra rows, lock switches, the compilation box and
// the cover) and the advanced grid (one row per field). Loading a selection
// merges the files' values; a field where they differ is "kept": the save
// leaves each file's own value there.
//
// Kept and user-set are flags of the model, never marks inside the values:
// a value may hold any text, the language's "keep" text or "∴" included, and
// a language switch only changes how a kept field is shown.

#include "metadata/metadata.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

// One shown value: its text, or, when Keep is set, "the files differ".
struct TEditorValue {
    QString text;
    bool keep = false;

    bool operator==(const TEditorValue &) const = default;
};

// A row of the simple face. Track and disc rows hold two fields (the number
// and the total) under one lock switch.
struct TSimpleRow {
    QString field;  // upper case; the row's key
    QString second; // TOTALTRACKS or TOTALDISCS, else empty
    bool memo = false;
    bool extra = false; // one of the user's extra fields
    bool lockable = true;
};

// Kind of in-place editor of a grid row.
enum class TGridValueType { String, Genre, Memo };

TGridValueType GridValueTypeFor(const QString &field);

struct TGridRow {
    QString field;
    TEditorValue value;
    TGridValueType type = TGridValueType::String;
    bool locked = false;
    bool changed = false; // the user gave the row a value
};

// What a save does with the pictures of each file.
enum class TCoverAction {
    Untouched,      // leave them as they are
    Remove,         // remove every picture
    Replace,        // the new picture replaces the first one (or is added)
    SetDescription, // only the first picture's description changes
};

// The shown cover: the first picture of the loaded files.
struct TEditorCover {
    TEmbeddedArt picture;            // empty bytes: no picture
    QString hash;                    // PictureHash of the bytes
    QString info;                    // size and dimensions, for the panel
    bool keep = false;               // the selection's pictures or descriptions differ
    bool pictureChanged = false;     // the user loaded or removed a picture
    bool descriptionChanged = false; // the user typed a description
};

// One field of an edit record.
struct TEditEntry {
    QString name;
    QString value;
    bool keep = false; // leave each file's own value
};

// The changes a save makes to every file.
struct TEditRecord {
    std::vector<TEditEntry> fields;
    // The advanced face: fields without an entry are removed from the files.
    bool replaceAll = false;
    TCoverAction cover = TCoverAction::Untouched;
    TEmbeddedArt picture; // Replace: the picture; SetDescription: its description

    const TEditEntry *Find(const QString &name) const;
};

// The extra-field names of a settings list: split at commas only, blanks
// trimmed, empty and repeated names (without regard to case) dropped.
QStringList SplitExtraFields(const QString &list);
inline constexpr const char *DefaultEditorExtFields =
    "origartist,remixedby,composer,conductor,contentgroup,subtitle,isrc,publisher,copyright,www,encodedby";

// Integer value of a field the way the number rules read it: the whole text
// (blanks around it allowed) as a decimal integer, else Fallback.
int64_t FieldIntValue(const QString &text, int64_t fallback);

class TEditorModel {
public:
    TEditorModel();

    // ---- Simple face
    const std::vector<TSimpleRow> &Rows() const { return rows_; }
    // Rebuilds the extra rows from a settings list; returns the names kept.
    QStringList SetExtraFields(const QString &list);
    QStringList ExtraFields() const { return extraFields_; }
    const TSimpleRow *Row(const QString &field) const;

    // The value of a field row (or of TOTALTRACKS / TOTALDISCS).
    TEditorValue Value(const QString &field) const;
    // The user typed Text: the field is set, no longer kept.
    void SetValue(const QString &field, const QString &text);
    void SwapValues(const QString &a, const QString &b);

    bool Locked(const QString &rowField) const;
    void SetLocked(const QString &rowField, bool locked);
    // Releases every lock of both faces.
    void ReleaseAllLocks();

    bool CompilationChecked() const { return compilation_; }
    bool CompilationKept() const { return compilationKeep_; }
    void SetCompilation(bool checked);

    const TEditorCover &Cover() const { return cover_; }
    void SetCoverPicture(const QByteArray &bytes, const QString &mime);
    void RemoveCoverPicture();
    void SetCoverDescription(const QString &text);
    // The picture loader's text for the shown picture.
    void SetCoverInfo(const QString &info) { cover_.info = info; }

    // ---- Advanced face
    bool Advanced() const { return advanced_; }
    void SetAdvanced(bool advanced) { advanced_ = advanced; }
    const std::vector<TGridRow> &Grid() const { return grid_; }
    // The row index of a field (without regard to case); -1 when none.
    int GridRowOf(const QString &field) const;
    void SetGridValue(int row, const QString &text);
    void SetGridLocked(int row, bool locked);
    // Add: every row of exactly this name takes the value, else a new row.
    void GridAdd(const QString &field, const QString &value);
    // Edit with a new name: the old row is emptied (the save removes it) and
    // a single-line row of the new name is added.
    void GridEdit(int row, const QString &field, const QString &value);
    // Removes the rows; returns the index to select afterwards, or -1.
    int GridRemove(std::vector<int> rows);
    // The clipboard text of rows: "NAME : value" and CR LF each; a kept row
    // gives KeepText, as shown.
    QString GridCopyText(const std::vector<int> &rows, const QString &keepText = QString()) const;
    // Pastes clipboard text; Selected is the first selected row or -1.
    void GridPaste(const QString &text, int selected);

    // ---- Loading
    // Info of the last file loaded with its info.
    QString FileInfo() const { return fileInfo_; }
    const std::array<QString, 3> &TagLabels() const { return tagLabels_; }
    int TagMark() const { return tagMark_; }
    const QString &CurrentFile() const { return currentFile_; }

    // Loads one record into both faces (the editor's MultiTagRead).
    // Compare mode holds when SelectedCount >= 2 and no fresh load started.
    // With NoInf the info texts stay. Keep names the record's kept fields.
    void MultiTagRead(const TMetaData &record, bool noInf, int selectedCount, const QSet<QString> *keep = nullptr);
    // Loads the selection: the list entries in list order. Reader reads a
    // file with its pictures (the first and the last one are read again).
    using Reader = std::function<std::unique_ptr<TMetaData>(const QString &)>;
    void LoadSelection(const std::vector<const TMetaData *> &entries, const Reader &reader);
    void Clear();
    // Marks the start of a new selection load (the next read does not compare).
    void SetFreshLoad() { freshLoad_ = true; }
    // The user changed something since the selection was loaded: a value, a
    // grid row, the compilation box or the cover. A load clears it.
    bool Modified() const { return modified_; }

    // The edit record of the active face (the editor's MultiTagPrepare).
    TEditRecord MultiTagPrepare() const;

private:
    void rebuildRows();
    void loadGrid(const TMetaData &record, bool compare, const QSet<QString> *keep);
    void loadValue(const QString &field, const TMetaData &record, bool compare, const QSet<QString> *keep);
    void loadCover(const TMetaData &record, bool compare, const QSet<QString> *keep);

    std::vector<TSimpleRow> rows_;
    QStringList extraFields_;
    QHash<QString, int> rowIndex_;        // upper-case field -> row
    QHash<QString, TEditorValue> values_; // upper-case field -> value
    QSet<QString> locks_;                 // upper-case row fields
    bool compilation_ = false;
    bool compilationKeep_ = false;
    TEditorCover cover_;
    bool advanced_ = false;
    std::vector<TGridRow> grid_;
    bool freshLoad_ = true;
    QString fileInfo_;
    std::array<QString, 3> tagLabels_;
    int tagMark_ = 0;
    QString currentFile_;
    bool modified_ = false;
};

// Merges the edit record into the file's current tags and saves them with
// an undo copy in Undo (the process's undo list when null).
bool MultiTagWrite(const TEditRecord &edit, const QString &fileName, TMetaDataList *undo = nullptr);
