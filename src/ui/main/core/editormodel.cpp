/*
 * Holds what the tag editor shows for a selection and turns it into an edit to write. Loading
 * merges records into three stores, the simple rows' values, the grid rows and the cover, where a
 * value that differs between files becomes kept: it has no text and is not written.
 * MultiTagPrepare then reads one of the two faces, chosen by advanced_, plus the cover into a
 * TEditRecord, and MultiTagWrite applies that to one file at a time without touching the model.
 * freshLoad_ must be set before the first read of a selection, since it separates replacing from
 * comparing.
 */
#include "ui/main/core/editormodel.h"

#include "metadata/bridge/bridge.h"
#include "script/settings.h"
#include "script/textutil.h"
#include "script/transform.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// Names match without regard to case because values_, locks_, rowIndex_ and the keep sets all
// store this upper-case form; a lookup with a raw name could miss.
QString Key(const QString &field)
{
    return field.toUpper();
}

const QString &Track()
{
    static const QString s = QStringLiteral("TRACK");
    return s;
}
const QString &Disc()
{
    static const QString s = QStringLiteral("DISC");
    return s;
}
const QString &CoverLock()
{
    // The cover row's switch; no tag field has this name.
    static const QString s = QStringLiteral("_COVER");
    return s;
}

// The fixed rows of the simple face, in panel order.
struct FixedRow {
    const char *field;
    // A second field sharing the row, such as TOTALTRACKS beside TRACK, or null. Loading goes by
    // the lock of the first field for both.
    const char *second;
    bool memo;
};
constexpr FixedRow kFixedRows[] = {
    {"TITLE", nullptr, false},       {"ARTIST", nullptr, false},      {"ALBUM", nullptr, false},
    {"ALBUMARTIST", nullptr, false}, {"YEAR", nullptr, false},        {"GENRE", nullptr, false},
    {"COMMENT", nullptr, true},      {"TRACK", "TOTALTRACKS", false}, {"DISC", "TOTALDISCS", false},
    {"BPM", nullptr, false},         {"INITIALKEY", nullptr, false},  {"LYRICIST", nullptr, false},
    {"LYRICS", nullptr, true},
};

// The fields one load brings: names in record order, each with its value or
// the kept state (a merge of several files keeps where they differ).
struct FieldSet {
    std::vector<QString> names;
    QHash<QString, TEditorValue> values; // upper-case name

    // A missing name gives a default value, so a field that one file lacks can be compared like
    // any other.
    TEditorValue Get(const QString &name) const { return values.value(Key(name)); }
    bool Has(const QString &name) const { return values.contains(Key(name)); }
    void Put(const QString &name, const TEditorValue &v)
    {
        const QString k = Key(name);
        if (!values.contains(k)) {
            names.push_back(name);
        }
        values.insert(k, v);
    }
};

FieldSet FieldsOf(const TMetaData &record)
{
    FieldSet set;
    for (const TTagField &f : record.Fields()) {
        if (!set.Has(f.id)) {
            set.Put(f.id, {f.value, false});
        }
    }
    return set;
}

bool GridLess(const TGridRow &a, const TGridRow &b)
{
    return QString::compare(a.field, b.field, Qt::CaseInsensitive) < 0;
}

} // namespace

TGridValueType GridValueTypeFor(const QString &field)
{
    // COMMENT and LYRICS match anywhere in the name, GENRE only as a whole: UNSYNCEDLYRICS is
    // Memo, but LYRICIST is String.
    const QString up = field.toUpper();
    if (up.contains(u"COMMENT") || up.contains(u"LYRICS")) {
        return TGridValueType::Memo;
    }
    if (up == u"GENRE") {
        return TGridValueType::Genre;
    }
    return TGridValueType::String;
}

const TEditEntry *TEditRecord::Find(const QString &name) const
{
    // The result points into fields and holds until that vector changes. Null means the name is
    // not listed, which MultiTagWrite takes as a field to delete when replaceAll is set.
    for (const TEditEntry &e : fields) {
        if (FieldNamesEqual(e.name, name)) {
            return &e;
        }
    }
    return nullptr;
}

QStringList SplitExtraFields(const QString &list)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString &part : list.split(u',')) {
        const QString name = part.trimmed();
        if (name.isEmpty() || seen.contains(Key(name))) {
            continue;
        }
        seen.insert(Key(name));
        out.append(name);
    }
    return out;
}

int64_t FieldIntValue(const QString &text, int64_t fallback)
{
    bool ok = false;
    // The whole text must be one decimal number: " 07 " gives 7, while "7/12" and an empty text
    // give the fallback.
    const qlonglong v = text.trimmed().toLongLong(&ok, 10);
    return ok ? v : fallback;
}

TEditorModel::TEditorModel()
{
    extraFields_ = SplitExtraFields(QString::fromLatin1(DefaultEditorExtFields));
    rebuildRows();
}

void TEditorModel::rebuildRows()
{
    rows_.clear();
    rowIndex_.clear();
    for (const FixedRow &r : kFixedRows) {
        TSimpleRow row;
        row.field = QString::fromLatin1(r.field);
        row.second = r.second ? QString::fromLatin1(r.second) : QString();
        row.memo = r.memo;
        rows_.push_back(row);
    }
    for (const QString &name : extraFields_) {
        const QString k = Key(name);
        if (std::any_of(rows_.begin(), rows_.end(), [&](const TSimpleRow &r) { return r.field == k; })) {
            continue; // a fixed row already shows it
        }
        TSimpleRow row;
        row.field = k;
        row.extra = true;
        rows_.push_back(row);
    }
    for (int i = 0; i < int(rows_.size()); ++i) {
        rowIndex_.insert(rows_[size_t(i)].field, i);
        if (!rows_[size_t(i)].second.isEmpty()) {
            rowIndex_.insert(rows_[size_t(i)].second, i);
        }
    }
}

QStringList TEditorModel::SetExtraFields(const QString &list)
{
    extraFields_ = SplitExtraFields(list);
    rebuildRows();
    return extraFields_;
}

const TSimpleRow *TEditorModel::Row(const QString &field) const
{
    const auto it = rowIndex_.constFind(Key(field));
    return it == rowIndex_.constEnd() ? nullptr : &rows_[size_t(*it)];
}

TEditorValue TEditorModel::Value(const QString &field) const
{
    return values_.value(Key(field));
}

void TEditorModel::SetValue(const QString &field, const QString &text)
{
    modified_ = true;
    values_.insert(Key(field), {text, false});
}

void TEditorModel::SwapValues(const QString &a, const QString &b)
{
    modified_ = true;
    const TEditorValue va = Value(a);
    values_.insert(Key(a), Value(b));
    values_.insert(Key(b), va);
}

bool TEditorModel::Locked(const QString &rowField) const
{
    return locks_.contains(Key(rowField));
}

// Simple rows and the cover share this set; grid rows carry their own flags. Locks hold a row
// against loading and do not stop SetValue.
void TEditorModel::SetLocked(const QString &rowField, bool locked)
{
    if (locked) {
        locks_.insert(Key(rowField));
    } else {
        locks_.remove(Key(rowField));
    }
}

void TEditorModel::ReleaseAllLocks()
{
    locks_.clear();
    for (TGridRow &r : grid_) {
        r.locked = false;
    }
}

void TEditorModel::SetCompilation(bool checked)
{
    modified_ = true;
    compilation_ = checked;
    compilationKeep_ = false;
}

void TEditorModel::SetCoverPicture(const QByteArray &bytes, const QString &mime)
{
    modified_ = true;
    cover_.picture.PData = bytes;
    cover_.picture.MIME = mime;
    cover_.picture.PType = 3;
    cover_.hash = bytes.isEmpty() ? QString() : PictureHash(bytes);
    // With empty bytes this flag makes MultiTagPrepare ask for Remove, otherwise for Replace.
    cover_.pictureChanged = true;
    cover_.keep = false;
}

void TEditorModel::RemoveCoverPicture()
{
    modified_ = true;
    cover_.picture.Clean();
    cover_.hash.clear();
    cover_.info.clear();
    cover_.pictureChanged = true;
    cover_.keep = false;
}

void TEditorModel::SetCoverDescription(const QString &text)
{
    modified_ = true;
    cover_.picture.Description = text;
    cover_.descriptionChanged = true;
    cover_.keep = false;
}

// ---- Grid

int TEditorModel::GridRowOf(const QString &field) const
{
    for (int i = 0; i < int(grid_.size()); ++i) {
        if (QString::compare(grid_[size_t(i)].field, field, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

void TEditorModel::SetGridValue(int row, const QString &text)
{
    if (row < 0 || row >= int(grid_.size())) {
        return;
    }
    TGridRow &r = grid_[size_t(row)];
    // A kept row counts as changed even by an empty text: that means emptying the field in the
    // files, not leaving it alone.
    if (r.value.keep || r.value.text != text) {
        r.value = {text, false};
        r.changed = true;
        modified_ = true;
    }
}

void TEditorModel::SetGridLocked(int row, bool locked)
{
    if (row >= 0 && row < int(grid_.size())) {
        grid_[size_t(row)].locked = locked;
    }
}

// Sets the value in place or adds a row and sorts, so row indexes held by a caller may shift.
void TEditorModel::GridAdd(const QString &field, const QString &value)
{
    modified_ = true;
    bool found = false;
    for (TGridRow &r : grid_) {
        if (r.field == field) {
            r.value = {value, false};
            r.changed = true;
            found = true;
        }
    }
    if (!found) {
        TGridRow r;
        r.field = field;
        r.value = {value, false};
        r.type = GridValueTypeFor(field);
        r.changed = true;
        grid_.push_back(r);
        std::stable_sort(grid_.begin(), grid_.end(), GridLess);
    }
}

void TEditorModel::GridEdit(int row, const QString &field, const QString &value)
{
    if (row < 0 || row >= int(grid_.size())) {
        return;
    }
    TGridRow &r = grid_[size_t(row)];
    modified_ = true;
    if (r.field == field) {
        r.value = {value, false};
        r.changed = true;
        return;
    }
    // A changed name empties the old row instead of removing it. MultiTagPrepare leaves out empty
    // rows, so the write deletes the old field and sets the new one. The reference r must not be
    // used after push_back, which may move the rows.
    r.value = {QString(), false};
    r.changed = true;
    TGridRow added;
    added.field = field;
    added.value = {value, false};
    added.changed = true;
    grid_.push_back(added);
    std::stable_sort(grid_.begin(), grid_.end(), GridLess);
}

int TEditorModel::GridRemove(std::vector<int> rows)
{
    // The binary search, the erasing from the back and the final count all rely on a sorted list
    // without duplicates or out-of-range rows.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(), [&](int r) { return r < 0 || r >= int(grid_.size()); }),
               rows.end());
    if (rows.empty()) {
        return -1;
    }
    modified_ = true;
    // The row after the first selected one, or the first survivor after it
    // when that one goes too.
    int next = -1;
    for (int r = rows.front() + 1; r < int(grid_.size()); ++r) {
        if (!std::binary_search(rows.begin(), rows.end(), r)) {
            next = r;
            break;
        }
    }
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        grid_.erase(grid_.begin() + *it);
    }
    if (next < 0) {
        return -1;
    }
    // next is an index from before the removal, so the removed rows ahead of it are taken off.
    // With five rows, removing 1 and 3 finds next = 2 and returns 1; removing 3 and 4 has already
    // returned -1.
    return next - int(std::count_if(rows.begin(), rows.end(), [&](int r) { return r < next; }));
}

QString TEditorModel::GridCopyText(const std::vector<int> &rows, const QString &keepText) const
{
    std::vector<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    QString text;
    for (int r : sorted) {
        if (r >= 0 && r < int(grid_.size())) {
            const TGridRow &row = grid_[size_t(r)];
            text += row.field + QStringLiteral(" : ") + (row.value.keep ? keepText : row.value.text) +
                    QStringLiteral("\r\n");
        }
    }
    return text;
}

void TEditorModel::GridPaste(const QString &text, int selected)
{
    modified_ = true;
    // Remembered by name, because GridAdd sorts the grid and the index may then point to another
    // row.
    const QString selectedField =
        selected >= 0 && selected < int(grid_.size()) ? grid_[size_t(selected)].field : QString();
    const bool hasSelected = selected >= 0 && selected < int(grid_.size());
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (const QString &line : lines) {
        if (line.contains(QStringLiteral(" : "))) {
            // Words at runs of colons: a value holding a colon keeps the part
            // before it, as other programs' "name : value" lines expect.
            const QStringList words = line.split(u':', Qt::SkipEmptyParts);
            const QString name = words.value(0).trimmed();
            const QString value = words.value(1).trimmed();
            // A line with a blank name is dropped, but "GENRE : " passes with an empty value and
            // so empties that field.
            if (name.isEmpty()) {
                continue;
            }
            GridAdd(name, value);
        } else if (hasSelected && !line.isEmpty()) {
            // Several lines without " : " replace each other in the selected row, so the last one
            // stays.
            const int row = GridRowOf(selectedField);
            if (row >= 0) {
                grid_[size_t(row)].value = {line, false};
                grid_[size_t(row)].changed = true;
            }
        }
    }
}

// ---- Loading

void TEditorModel::Clear()
{
    TMetaData empty;
    freshLoad_ = true;
    modified_ = false;
    currentFile_.clear();
    // A count of 0 makes the empty record replace what is shown. Locks still apply, so held rows
    // are not emptied.
    MultiTagRead(empty, false, 0);
}

// Loads one simple field. A kept field loses its text first, so that LoadSelection's placeholder
// does not show. When comparing, a difference from the current value makes the field kept, and
// since a kept value differs from a plain one, it stays kept for the rest of the selection.
void TEditorModel::loadValue(const QString &field, const TMetaData &record, bool compare, const QSet<QString> *keep)
{
    TEditorValue v{record.GetValue(field), keep && keep->contains(Key(field))};
    if (v.keep) {
        v.text.clear();
    }
    const TEditorValue shown = Value(field);
    if (compare && !(shown == v)) {
        v = {QString(), true};
    }
    values_.insert(Key(field), v);
}

// Brings the grid in line with a record in two passes: the record's fields update or add rows,
// then rows the record lacks are marked kept or removed. Locked rows are left alone in both.
void TEditorModel::loadGrid(const TMetaData &record, bool compare, const QSet<QString> *keep)
{
    QSet<QString> names;
    for (const TTagField &f : record.Fields()) {
        if (f.id.startsWith(u'_')) {
            continue;
        }
        names.insert(Key(f.id));
        TEditorValue v{f.value, keep && keep->contains(Key(f.id))};
        if (v.keep) {
            v.text.clear();
        }
        const int row = GridRowOf(f.id);
        if (row >= 0) {
            TGridRow &r = grid_[size_t(row)];
            if (r.locked) {
                continue;
            }
            if (compare && !(r.value == v)) {
                v = {QString(), true};
            }
            r.value = v;
        } else {
            TGridRow r;
            r.field = f.id.toUpper();
            r.type = GridValueTypeFor(r.field);
            // When comparing, a row that is missing until now means that what was read before
            // lacks the field, so the files differ.
            r.value = compare ? TEditorValue{QString(), true} : v;
            grid_.push_back(r);
        }
    }
    for (int i = int(grid_.size()) - 1; i >= 0; --i) {
        TGridRow &r = grid_[size_t(i)];
        if (r.locked || names.contains(Key(r.field))) {
            continue;
        }
        // When comparing, a row with text differs from the record's missing field and becomes
        // kept, while an empty one equals it and goes. Without comparing, the row goes in either
        // case.
        if (compare && (r.value.keep || !r.value.text.isEmpty())) {
            r.value = {QString(), true};
        } else {
            grid_.erase(grid_.begin() + i);
        }
    }
    std::stable_sort(grid_.begin(), grid_.end(), GridLess);
}

void TEditorModel::loadCover(const TMetaData &record, bool compare, const QSet<QString> *keep)
{
    const QString descr = record.GetValue(QStringLiteral("_COVER_DESCR"));
    const bool hashKept = keep && keep->contains(QStringLiteral("_COVER_HASH"));
    const bool descrKept = keep && keep->contains(QStringLiteral("_COVER_DESCR"));
    QString hash = record.GetValue(QStringLiteral("_COVER_HASH"));
    // A picture at hand outranks the stored hash. The merged record of LoadSelection has no
    // pictures, so _COVER_HASH decides there.
    if (!record.Pictures.empty()) {
        hash = PictureHash(record.Pictures.front()->PData, record.Pictures.front()->GetSize());
    }
    if (compare) {
        // Content, not size: two covers of one size are still two covers.
        if (hashKept || descrKept || hash != cover_.hash || descr != cover_.picture.Description) {
            // Comparing can set keep but does not clear it, and the first file's picture stays in
            // place.
            cover_.keep = true;
        }
        return;
    }
    cover_ = TEditorCover();
    if (!record.Pictures.empty()) {
        record.Pictures.front()->CopyPictureInfo(cover_.picture);
        cover_.hash = hash;
        cover_.info = record.PicParam;
    }
    cover_.picture.Description = descr;
}

void TEditorModel::MultiTagRead(const TMetaData &record, bool noInf, int selectedCount, const QSet<QString> *keep)
{
    // Fewer than two files, or the first read of a selection, replace the shown values; later
    // reads are compared with them.
    const bool compare = selectedCount >= 2 && !freshLoad_;
    // The merged record of LoadSelection describes no single file, so its call leaves the file
    // info and tag labels alone.
    if (!noInf) {
        fileInfo_ = record._info;
        for (int i = 0; i < 3; ++i) {
            tagLabels_[size_t(i)] = record.TagList[size_t(i)].isEmpty() ? QString() : record.TagList[size_t(i)] + u' ';
        }
        tagMark_ = record.tagMark;
    }
    // The grid follows every load, visible or not, so a switch of faces
    // finds it current.
    loadGrid(record, compare, keep);

    for (const TSimpleRow &row : rows_) {
        if (row.field == Track() || row.field == Disc() || Locked(row.field)) {
            continue;
        }
        loadValue(row.field, record, compare, keep);
    }
    if (Locked(Track())) {
        // A held track number counts up, so file after file gets the next one.
        TEditorValue v = Value(Track());
        const int64_t n = v.keep ? 0 : FieldIntValue(v.text, 0);
        // A held "7" becomes "8". An empty, kept, zero or non-numeric value such as "A1" stays as
        // it is, and so does TOTALTRACKS.
        if (n != 0) {
            values_.insert(Track(), {QString::number(n + 1), false});
        }
    } else {
        loadValue(Track(), record, compare, keep);
        loadValue(QStringLiteral("TOTALTRACKS"), record, compare, keep);
    }
    if (!Locked(Disc())) {
        loadValue(Disc(), record, compare, keep);
        loadValue(QStringLiteral("TOTALDISCS"), record, compare, keep);
    }

    const QString comp = record.GetValue(QStringLiteral("COMPILATION"));
    const bool compKept = keep && keep->contains(QStringLiteral("COMPILATION"));
    // A difference sets the kept state, and further comparing does not clear it; only a replacing
    // read does.
    if (compare && (compKept || (compilation_ && comp.isEmpty()) || (!compilation_ && !comp.isEmpty()))) {
        compilationKeep_ = true;
    } else {
        // Text that is no number counts as set: "yes" falls back to 1, while "0" gives false.
        compilation_ = !comp.isEmpty() && FieldIntValue(comp, 1) >= 1;
        if (!compare) {
            compilationKeep_ = false;
        }
    }

    if (!Locked(CoverLock())) {
        loadCover(record, compare, keep);
    }
    // From here on, further reads of this selection compare.
    freshLoad_ = false;
}

void TEditorModel::LoadSelection(const std::vector<const TMetaData *> &entries, const Reader &reader)
{
    // Several files take three reads: the first file replaces the shown values, the merged record
    // of all entries is compared with them, then the last file, which also leaves its file info.
    // Only the first and last file go through reader, with the list entry as the fallback for
    // null; the files between count by their list entries alone.
    freshLoad_ = true;
    modified_ = false;
    currentFile_.clear();
    const int count = int(entries.size());
    FieldSet merged;
    for (int i = 0; i < count; ++i) {
        const TMetaData &entry = *entries[size_t(i)];
        currentFile_ = entry.FileName();
        if (i == 0) {
            const std::unique_ptr<TMetaData> first = reader(currentFile_);
            MultiTagRead(first ? *first : entry, false, count);
            merged = FieldsOf(entry);
            continue;
        }
        // A field that differs anywhere, or that only some files have, is kept.
        const FieldSet e = FieldsOf(entry);
        for (const QString &name : e.names) {
            // Once kept, a field stays kept: with "Pop", "Rock", "Pop" the third value still
            // differs from the kept state.
            if (!(merged.Get(name) == e.Get(name))) {
                merged.Put(name, {QString(), true});
            }
        }
        for (const QString &name : merged.names) {
            if (!(merged.Get(name) == e.Get(name))) {
                // Put only rewrites a name that is already there, so merged.names does not grow
                // while this loop runs over it.
                merged.Put(name, {QString(), true});
            }
        }
    }
    if (count == 1) {
        return;
    }
    TMetaData m;
    QSet<QString> keep;
    for (const QString &name : merged.names) {
        const TEditorValue v = merged.Get(name);
        if (v.keep) {
            keep.insert(Key(name));
            // A placeholder so that the name is listed; its text is never used.
            m.SetValue(name, QStringLiteral("*"));
        } else {
            m.SetValue(name, v.text);
        }
    }
    MultiTagRead(m, true, count, &keep);
    if (count == 0) {
        MultiTagRead(TMetaData(), false, count);
        return;
    }
    const std::unique_ptr<TMetaData> last = reader(currentFile_);
    MultiTagRead(last ? *last : *entries.back(), false, count);
}

TEditRecord TEditorModel::MultiTagPrepare() const
{
    TEditRecord r;
    // Simple face: every row is listed, and an emptied one goes out as an empty value. With
    // replaceAll off, fields that have no row are not deleted from the file.
    if (!advanced_) {
        r.replaceAll = false;
        auto add = [&](const QString &field) {
            const TEditorValue v = Value(field);
            r.fields.push_back({field, v.text, v.keep});
        };
        for (const TSimpleRow &row : rows_) {
            add(row.field);
            if (!row.second.isEmpty()) {
                add(row.second);
            }
        }
        if (compilationKeep_) {
            r.fields.push_back({QStringLiteral("COMPILATION"), QString(), true});
        } else {
            r.fields.push_back({QStringLiteral("COMPILATION"), compilation_ ? QStringLiteral("1") : QString(), false});
        }
        const TEditorValue aa = Value(QStringLiteral("ALBUMARTIST"));
        // A kept album artist has empty text too, so keep must be checked, or the other names
        // would be emptied in files whose album artist stays.
        if (!aa.keep && aa.text.isEmpty()) {
            // The other names formats use for the album artist go with it.
            for (const char *alt : {"ALBUM ARTIST", "BAND", "ENSEMBLE"}) {
                r.fields.push_back({QString::fromLatin1(alt), QString(), false});
            }
        }
    } else {
        // Grid face: the list stands for the whole tag. An emptied row is left out, so that
        // MultiTagWrite deletes the field, while a kept row is listed only to save it from that
        // deletion.
        r.replaceAll = true;
        for (const TGridRow &row : grid_) {
            if (row.value.keep) {
                r.fields.push_back({row.field, QString(), true});
            } else if (!row.value.text.isEmpty()) {
                r.fields.push_back({row.field, row.value.text, false});
            }
        }
    }
    // A picture change outranks a description change; with neither, the cover action stays at its
    // default.
    if (cover_.pictureChanged) {
        if (cover_.picture.PData.isEmpty()) {
            r.cover = TCoverAction::Remove;
        } else {
            r.cover = TCoverAction::Replace;
            cover_.picture.CopyPictureInfo(r.picture);
            r.picture.PType = 3;
        }
    } else if (cover_.descriptionChanged) {
        r.cover = TCoverAction::SetDescription;
        r.picture.Description = cover_.picture.Description;
    }
    return r;
}

// ---- Writing

namespace {

void FormatNumber(TMetaData &f, const QString &name, QString (*format)(int64_t))
{
    const QString v = f.GetValue(name);
    const int64_t n = FieldIntValue(v, 0);
    // An empty text, "0" and non-numbers such as "A1" stay as they are.
    if (!v.isEmpty() && n != 0) {
        f.SetValue(name, format(n));
    }
}

} // namespace

// Applies one edit to one file. Fields are set before unlisted ones are deleted, totals are
// cleared before the numbers are formatted, and TransformRecord gets the formatted values. Returns
// false when the file cannot be read, else the result of the save.
bool MultiTagWrite(const TEditRecord &edit, const QString &fileName, TMetaDataList *undo)
{
    const bool pictures = edit.cover != TCoverAction::Untouched;
    // Pictures are read when the edit touches them or CoverMode is not 0. The save gets the same
    // flag, so that reading and saving agree on whether the record carries the pictures.
    const bool ignorePics = !pictures && Settings().CoverMode == 0;
    std::unique_ptr<TMetaData> f = ReadMetaData(fileName, ignorePics);
    if (!f) {
        return false;
    }
    for (const TEditEntry &e : edit.fields) {
        if (!e.keep) {
            f->SetValue(e.name, e.value);
        }
    }
    if (edit.replaceAll) {
        // Backwards, so that a deletion does not shift the indexes still to visit. Kept entries
        // are found too, which protects their fields.
        for (int i = int(f->FieldsCount()) - 1; i >= 0; --i) {
            if (!edit.Find(f->GetKey(i))) {
                f->DeleteI(i);
            }
        }
    }
    const QString comp = f->GetValue(QStringLiteral("COMPILATION"));
    if (!comp.isEmpty() && FieldIntValue(comp, 1) > 0) {
        f->SetValue(QStringLiteral("COMPILATION"), QStringLiteral("1"));
    }
    if (f->GetValue(QStringLiteral("TRACK")).isEmpty()) {
        f->SetValue(QStringLiteral("TOTALTRACKS"), QString());
    }
    if (f->GetValue(QStringLiteral("DISC")).isEmpty()) {
        f->SetValue(QStringLiteral("TOTALDISCS"), QString());
    }
    FormatNumber(*f, QStringLiteral("TRACK"), FormatTrackNumber);
    FormatNumber(*f, QStringLiteral("TOTALTRACKS"), FormatTrackNumber);
    FormatNumber(*f, QStringLiteral("DISC"), FormatDiscNumber);
    FormatNumber(*f, QStringLiteral("TOTALDISCS"), FormatDiscNumber);
    TransformRecord(*f);

    switch (edit.cover) {
    case TCoverAction::Untouched:
        break;
    case TCoverAction::Remove:
        f->ClearPictures();
        break;
    case TCoverAction::Replace:
        if (f->Pictures.empty()) {
            // One edit may serve many files, so each record gets its own copy. An existing first
            // picture is overwritten in place instead, and further ones stay.
            f->AddPicture(edit.picture.CreateCopy());
        } else {
            edit.picture.CopyPictureInfo(*f->Pictures.front());
        }
        break;
    case TCoverAction::SetDescription:
        if (!f->Pictures.empty()) {
            f->Pictures.front()->Description = edit.picture.Description;
        }
        break;
    }
    return SaveMetaData(fileName, *f, false, ignorePics, true, undo);
}
