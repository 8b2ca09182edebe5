// The file list widget over the file list itself, on real files: the model
// following the list (names as the walk adds them, records as the scan
// installs them, a new order, a removal, a clear), in-place renames and field
// edits, the selection's status, header clicks through the core's order, the
// columns kept across a restart, the filter bar's bad expression, the
// duplicates view, a group row's double click, select-all, moving rows and
// the refusals while busy.

#include "controls/flatcombo.h"
#include "metadata/bridge/bridge.h"
#include "support/testsupport.h"
#include "ui/main/core/language.h"
#include "ui/main/filelistview.h"
#include "ui/main/listdelegate.h"
#include "ui/main/listdialogs.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QStyleHints>
#include <QTreeView>
#include <QVBoxLayout>
#include <QScopeGuard>

using namespace testsupport;

namespace {
// Positions of built-in columns, used alike for model indexes, header sections and
// HeaderClicked(). User columns are appended behind the built-in ones, so adding one does not
// shift these numbers.
constexpr int kTitleColumn = 4;
constexpr int kTrackColumn = 5;
constexpr int kAlbumColumn = 6;

// Plain files of this one directory, without its subdirectories. A file that a rename had moved
// elsewhere would be missing from the result.
QStringList FilesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}

// Gives a frame as JSON text, so a track frame reads ["3/12"] with its brackets and quotes. The
// three fallback words carry no quotes and thus cannot be mistaken for a frame's content.
std::string Frame(const QString &path, const char *frame)
{
    // The ID3v2 tag, whichever version the save wrote.
    const auto dump = OracleDump(path);
    if (!dump.contains("tags")) {
        return "no dump";
    }
    for (const auto &[kind, tags] : dump["tags"].items()) {
        // rfind with position 0 is a test for a prefix: it accepts a key that starts with id3v2,
        // whatever follows, and passes over an ID3v1 tag.
        if (kind.rfind("id3v2", 0) == 0) {
            return tags.contains(frame) ? tags[frame].dump() : std::string("absent");
        }
    }
    return "no id3v2";
}

// Lists a file that need not exist, with these fields, as the scan would
// have installed it (read under the present read mode, so selecting it
// reads nothing).
EntryId AddRecord(FileList &list, const QString &name, const QList<std::pair<QString, QString>> &fields = {},
                  const QString &group = {})
{
    // A new name is appended, so the entry is the last one. The name must have a supported
    // extension: ListFlood() leaves out others, and the line below would then pick up an earlier
    // entry.
    list.ListFlood(name);
    const FileEntry &e = list.At(list.Count() - 1);
    auto md = std::make_unique<TMetaData>();
    md->SetFileName(name);
    for (const auto &[field, value] : fields) {
        md->SetValue(field, value);
    }
    // The stamp marks the record as read under the present mode. Without it, selecting the entry
    // would try to read a file that may not exist.
    md->_tag = CurrentReadStamp();
    const EntryId id = e.id;
    list.InstallRecord(id, e.version, std::move(md));
    // KeysOf() takes a position while the callers keep ids, so the position is looked up here,
    // after the record is in place. With no group given, an empty key is stored.
    list.KeysOf(list.PositionOf(id))._grp = group;
    return id;
}

// Reads a real file into the list.
EntryId AddFile(FileList &list, const QString &fileName)
{
    // Takes the same steps as AddRecord(), but the record comes from the disk, so the file has to
    // exist. The group key is left as the list sets it.
    list.ListFlood(fileName);
    const FileEntry &e = list.At(list.Count() - 1);
    const EntryId id = e.id;
    list.InstallRecord(id, e.version, ReadMetaData(fileName, true));
    return id;
}

// Puts the whole view into one string, so that a test can compare order and grouping at once. A
// flat list gives "abc". A grouped one gives "One:ab Two:0c ", with a blank after each group, the
// last one included.
QString Titles(const TFileListModel &model)
{
    QString s;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex top = model.index(row, 0);
        if (model.IsGroupRow(top)) {
            s += model.Rows().Top(row).groupKey + QLatin1Char(':');
            for (int child = 0; child < model.rowCount(top); ++child) {
                // The children hang on the group row's index in column 0, which is why top was
                // made with that column and is passed as the parent.
                s += model.index(child, kTitleColumn, top).data().toString();
            }
            s += QLatin1Char(' ');
        } else {
            s += model.index(row, kTitleColumn).data().toString();
        }
    }
    return s;
}

// An in-place editor shows in one of the tree's cells.
bool CellEditorOpen(QTreeView &tree)
{
    // Item views make their cell editors children of the viewport. A closed editor may still exist
    // until it is deleted, so only a visible one counts.
    const QList<QLineEdit *> edits = tree.viewport()->findChildren<QLineEdit *>();
    return std::any_of(edits.begin(), edits.end(), [](const QLineEdit *e) { return e->isVisible(); });
}

// Answers the list's dialogs as a test asks.
class TestDialogs : public TListDialogs {
public:
    // A test sets these answers beforehand. The list then gets them without a window opening that
    // would block the run.
    QString folder;
    bool toggleRecurse = false;
    TFieldDialogData field;
    bool fieldOk = true;
    QStringList order;
    QString duplicates = QStringLiteral("TITLE");
    // Counts the calls of all five dialogs, so a test can show that a refused command did not even
    // ask.
    int asked = 0;

    QString SelectFolder(const QString &, const QString &, bool recurse,
                         const std::function<void(bool)> &recurseChanged) override
    {
        ++asked;
        // Reports the opposite of the state it was given, as if the user had clicked the recurse
        // box before closing the dialog.
        if (toggleRecurse) {
            recurseChanged(!recurse);
        }
        return folder;
    }
    bool FileName(const QString &, const QString &, const QString &, const QString &, QString &, int &, bool) override
    {
        ++asked;
        // Answers as a cancelled dialog and leaves the name as it was.
        return false;
    }
    bool EditField(TFieldDialogData &data) override
    {
        ++asked;
        // The caller states here whether a column is being added or edited. Copying the prepared
        // answer over data would overwrite that, so it is saved and put back.
        const bool adding = data.adding;
        data = field;
        data.adding = adding;
        return fieldOk;
    }
    bool CustomOrder(bool, const std::vector<std::pair<QString, QString>> &, QStringList &fields) override
    {
        ++asked;
        fields = order;
        return true;
    }
    bool DuplicatesField(QString &fieldOrPattern) override
    {
        ++asked;
        fieldOrPattern = duplicates;
        return true;
    }
};
} // namespace

// Most tests put made-up records into a list of their own and look at the view or the model on top
// of it. Those that rename or write use copies of corpus files in a temporary directory, so the
// corpus itself stays unchanged.
class FileListViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(Language().Load(QStringLiteral(MELODEX_SOURCE_DIR "/lang"), QStringLiteral("English"), 1252));
        // If initTestCase() fails, Qt Test skips all the other tests, so a missing corpus gives
        // one clear failure here and not many obscure ones.
        QVERIFY(QFile::exists(CorpusFile(QStringLiteral("mp3-id3v24.mp3"))));
    }

    // Changes are made on the list alone, and the model has to announce them by itself. The spies
    // are in place before the first change, so each signal is counted.
    void theModelFollowsTheList()
    {
        FileList list;
        TListColumns columns;
        TFileListView view(columns, &list);
        TFileListModel &model = view.Model();
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

        // The walk's batch: one insertion, unsupported names left out.
        list.ListFlood(QStringList{QStringLiteral("/m/a.mp3"), QStringLiteral("/m/skip.txt"),
                                   QStringLiteral("/m/b.mp3"), QStringLiteral("/m/c.mp3")});
        QCOMPARE(model.rowCount(), 3);
        // Four names went in and three rows came out, in a single rowsInserted signal and not one
        // for each name.
        QCOMPARE(inserted.count(), 1);
        // The ids are noted because they stay with their entries, while the positions change with
        // the reordering and the removal below.
        const EntryId a = list.At(0).id;
        const EntryId b = list.At(1).id;
        const EntryId c = list.At(2).id;
        QCOMPARE(model.EntryIdOf(model.index(1, 0)), b);

        // A scan's record: that row's dataChanged, no reset.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // The new record starts as a copy of the present one, so it keeps the file name and
        // differs only in the title.
        auto md = std::make_unique<TMetaData>(*list.At(1).record);
        md->SetValue(QStringLiteral("TITLE"), QStringLiteral("Read"));
        QVERIFY(list.InstallRecord(b, list.At(1).version, std::move(md)));
        QCOMPARE(changed.count(), 1);
        // The first argument of dataChanged is the top left index of the changed area, and its row
        // must be that of the second entry.
        QCOMPARE(changed.first().at(0).value<QModelIndex>().row(), 1);
        QCOMPARE(model.data(model.IndexOfEntry(b, kTitleColumn)).toString(), QStringLiteral("Read"));
        QCOMPARE(reset.count(), 0);

        // A new order and a removal draw the list as it now stands, once each.
        list.Reorder({2, 1, 0});
        // The order {2, 1, 0} names old positions: a, b, c becomes c, b, a.
        QCOMPARE(model.EntryIdOf(model.index(0, 0)), c);
        QCOMPARE(model.EntryIdOf(model.index(2, 0)), a);
        QCOMPARE(list.Remove({c}), 1);
        // Two resets in all, one for the reordering and one for the removal.
        QCOMPARE(reset.count(), 2);
        QCOMPARE(model.rowCount(), 2);
        // The id of a removed entry must lead to no index, and not to the row that has moved into
        // its place.
        QVERIFY(!model.IndexOfEntry(c).isValid());
        QCOMPARE(model.EntriesOnView(), (std::vector<EntryId>{b, a}));

        // Grouped: one group row per key, the files under it; a new name of
        // the same group joins it.
        list.KeysOf(0)._grp = QStringLiteral("G");
        list.KeysOf(1)._grp = QStringLiteral("G");
        // Grouping puts one more level above the files, so the two entries with the key G become
        // children of a single top row.
        model.SetGrouped(true);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.rowCount(model.index(0, 0)), 2);

        // After a clear the next walk starts afresh.
        list.Clear();
        QCOMPARE(model.rowCount(), 0);
        list.ListFlood(QStringLiteral("/m/d.mp3"));
        // The model stays grouped through the clear, so the new file is a child of a group row and
        // not a top row itself.
        QCOMPARE(model.EntryIdOf(model.index(0, 0, model.index(0, 0))), list.At(0).id);
        // The id from before the clear must not lead to the file that was added afterwards.
        QVERIFY(!model.IndexOfEntry(a).isValid());
    }

    // Each row gives the text typed into the name cell, the files the directory holds afterwards,
    // and whether a rename took place.
    void renameInPlace_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<bool>("renamed");
        QTest::newRow("trimmed") << "  b.mp3 " << QStringList{"b.mp3", "taken.mp3"} << true;
        QTest::newRow("colon made usable") << "c:d.mp3" << QStringList{"c-d.mp3", "taken.mp3"} << true;
        // The target exists, so the rename is refused and both files stay. The test also compares
        // the bytes of the existing file.
        QTest::newRow("existing name kept") << "taken.mp3" << QStringList{"a.mp3", "taken.mp3"} << false;
        // A typed path cannot carry the file out of its directory: "../up.mp3" becomes the plain
        // name ",up.mp3" in the same place.
        QTest::newRow("path separator") << "../up.mp3" << QStringList{",up.mp3", "taken.mp3"} << true;
    }
    // The name goes through setData(), which is also how a cell editor hands over its text, so no
    // view is needed.
    void renameInPlace()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, after);
        QFETCH(bool, renamed);
        TempDir dir;
        const QString a = dir.copy(CorpusFile(QStringLiteral("mp3-id3v24.mp3")), QStringLiteral("a.mp3"));
        const QString taken = dir.copy(CorpusFile(QStringLiteral("mp3-id3v1.mp3")), QStringLiteral("taken.mp3"));
        // Kept to show afterwards that no rename wrote over this file.
        const QByteArray takenBytes = ReadAll(taken);
        FileList list;
        TListColumns columns;
        TFileListModel model(columns, list);
        const EntryId id = AddFile(list, a);
        // The undo list is shared by the whole program, so it is emptied before entries are
        // counted.
        UndoList().clear();

        const bool ok = model.setData(model.IndexOfEntry(id, TListColumns::FileNameColumn), typed);
        QCOMPARE(ok, renamed);
        QStringList files = FilesIn(dir.path());
        // Both lists are sorted in the same way, because the order in which QDir returns names
        // need not be that of QStringList::sort().
        files.sort();
        after.sort();
        QCOMPARE(files, after);
        QCOMPARE(ReadAll(taken), takenBytes);
        // A rename is one undo entry, back from the new name to the old.
        QCOMPARE(UndoList().size(), size_t(renamed ? 1 : 0));
        if (renamed) {
            // unName holds the old path, to which an undo goes back, and FileName() the path that
            // the file has now.
            QCOMPARE(UndoList().front()->unName, a);
            QCOMPARE(UndoList().front()->FileName(), list.Find(id)->record->FileName());
        }
        UndoList().clear();
        // The list's own record carries the name the file now has.
        QVERIFY(QFile::exists(list.Find(id)->record->FileName()));
        // A refused rename has to leave a message, so that the user can be told why the old name
        // has come back.
        if (!renamed) {
            QVERIFY(!model.LastError().isEmpty());
        }
    }

    // Writes one cell to a real file and checks each place where the change must arrive: the frame
    // on disk, the undo list, the list's record and the cell.
    void trackCellDropsTotal()
    {
        TempDir dir;
        const QString a = dir.copy(CorpusFile(QStringLiteral("mp3-id3v24.mp3")), QStringLiteral("a.mp3"));
        // States the starting point. Without the total in this frame, the check after the edit
        // would prove nothing.
        QCOMPARE(Frame(a, "TRCK"), std::string(R"(["3/12"])"));
        FileList list;
        TListColumns columns;
        TFileListModel model(columns, list);
        const EntryId id = AddFile(list, a);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        UndoList().clear();

        QVERIFY(model.setData(model.IndexOfEntry(id, kTrackColumn), QStringLiteral("5")));
        // The typed 5 replaces the whole "3/12". The old total is not joined to it as "5/12".
        QCOMPARE(Frame(a, "TRCK"), std::string(R"(["5"])"));
        // The title must come through the save unchanged, including its characters outside ASCII.
        // The raw string needs the delimiter x because the title ends in a parenthesis followed by
        // a quote, which would close a plain raw string too early.
        QCOMPARE(Frame(a, "TIT2"), std::string(R"x(["Café Noir (Чёрный кофе)"])x"));
        QCOMPARE(UndoList().size(), size_t(1));
        QVERIFY(AudioDecodes(a));
        QVERIFY(!changed.isEmpty());
        // The list holds the file as read back.
        QCOMPARE(list.Find(id)->record->GetValue(u"TRACK"), QStringLiteral("5"));
        QCOMPARE(model.data(model.IndexOfEntry(id, kTrackColumn)).toString(), QStringLiteral("5"));

        // The same edit again changes no byte.
        const QByteArray once = ReadAll(a);
        QVERIFY(model.setData(model.IndexOfEntry(id, kTrackColumn), QStringLiteral("5")));
        // Writing a value that the file already has still counts as success, yet it must leave the
        // file the same byte for byte.
        QCOMPARE(ReadAll(a), once);
        UndoList().clear();
    }

    // A cell can be edited when its column stands for one stored field. A pattern puts several
    // fields together, and a computed value has no field to write to, so neither could take a
    // typed text.
    void patternAndComputedCellsTakeNoEdit()
    {
        TListColumns columns;
        const int pattern =
            columns.AddColumn(QStringLiteral("%artist% - %title%"), QStringLiteral("Both"), TColumnAlign::Left);
        // AddColumn() gives the new column's position, which is used below as a model column.
        QVERIFY(pattern > 0);
        FileList list;
        TFileListModel model(columns, list);
        // The file does not exist, which does no harm here, because asking for the flags does not
        // open it.
        const EntryId id = AddRecord(list, QStringLiteral("/nonexistent/x.mp3"));
        QVERIFY(!(model.flags(model.IndexOfEntry(id, pattern)) & Qt::ItemIsEditable));
        QVERIFY(!(model.flags(model.IndexOfEntry(id, 12)) & Qt::ItemIsEditable)); // _Length
        QVERIFY(model.flags(model.IndexOfEntry(id, kTitleColumn)) & Qt::ItemIsEditable);
    }

    // Two kinds of busy are tested one after the other. While workers run, edits and the
    // duplicates finder are refused but sorting still works; while a batch runs, sorting and
    // filtering are refused as well.
    void busyRefusals()
    {
        TempDir dir;
        const QString a = dir.copy(CorpusFile(QStringLiteral("mp3-id3v24.mp3")), QStringLiteral("a.mp3"));
        const QByteArray before = ReadAll(a);
        FileList list;
        TListColumns columns;
        TFileListView view(columns, &list);
        TestDialogs dialogs;
        view.SetDialogs(&dialogs);
        // Without groups the files are top rows, so model.index(1, 0) below is a file.
        view.Order().Settings().grouping = GroupMode::None;
        const EntryId id = AddFile(list, a);
        // The title "0" sorts before the other file's title, which begins with C, so an ascending
        // sort moves the real file from row 0 to row 1.
        AddRecord(list, QStringLiteral("/m/b.mp3"), {{QStringLiteral("TITLE"), QStringLiteral("0")}});
        TFileListModel &model = view.Model();

        // A walk or scan runs: no cell edit, no duplicates finder; sorting
        // and filtering stay.
        view.SetWorkersRunning(true);
        // Each way to an edit is tried by itself: the flags, the direct write, the rename and
        // setData(). Blocking the flags alone would still leave the other three open.
        QVERIFY(!(model.flags(model.IndexOfEntry(id, kTitleColumn)) & Qt::ItemIsEditable));
        QVERIFY(!model.WriteField(id, kTitleColumn, QStringLiteral("x")));
        QVERIFY(!model.RenameEntry(id, QStringLiteral("b.mp3")));
        QVERIFY(!model.setData(model.IndexOfEntry(id, kTitleColumn), QStringLiteral("x")));
        view.FindDuplicates();
        // The finder has to refuse before it opens its dialog, not after the user has answered.
        QCOMPARE(dialogs.asked, 0);
        QCOMPARE(ReadAll(a), before);
        QCOMPARE(FilesIn(dir.path()), QStringList{"a.mp3"});
        view.HeaderClicked(kTitleColumn);
        QCOMPARE(view.SortColumn(), kTitleColumn);
        // The real file is now in the second row, so the click did sort although the workers were
        // running.
        QCOMPARE(model.EntryIdOf(model.index(1, 0)), id);

        // A batch command runs: nothing rearranges either.
        view.SetWorkersRunning(false);
        // The workers' flag was cleared first, so the refusals from here on come from the batch
        // alone.
        view.SetBatchRunning(true);
        view.HeaderClicked(kTitleColumn);
        // A second click on the same column would normally turn the order to descending. That it
        // is still ascending shows that the click was ignored.
        QCOMPARE(view.SortOrder(), Qt::AscendingOrder);
        view.FilterEdit().setText(QStringLiteral("zzz"));
        // No title or name contains "zzz", so a filter that worked would have left no rows.
        QCOMPARE(model.rowCount(), 2);
        view.SetBatchRunning(false);
        QVERIFY(model.flags(model.IndexOfEntry(id, kTitleColumn)) & Qt::ItemIsEditable);
    }

    // The hooks record what the window around the list would be told, and the test compares each
    // report with the selection that caused it.
    void selectionStatus()
    {
        FileList list;
        TListColumns columns;
        TFileListView view(columns, &list);
        QStringList counts;
        QStringList sizes;
        std::vector<EntryId> loaded;
        TListHooks hooks;
        hooks.statusTexts = [&](const QString &count, const QString &size) {
            counts << count;
            sizes << size;
        };
        hooks.selectionChanged = [&](const std::vector<EntryId> &ids) { loaded = ids; };
        view.SetHooks(hooks);
        std::vector<EntryId> ids;
        for (int i = 0; i < 3; ++i) {
            ids.push_back(AddRecord(list, QStringLiteral("/music/%1.mp3").arg(i)));
            // The loop variable serves as a position too, since the records are appended one by
            // one to an empty list.
            list.KeysOf(i).Size = 1024 * 1024;
            // The time is in milliseconds. Each file lasts 40 hours, so one selected file shows
            // 40:00:00 and all three show 120:00:00, which must not wrap at a day or at two
            // digits.
            list.KeysOf(i).Time = 40LL * 3600 * 1000; // three of them pass 100 hours
        }
        QCOMPARE(view.CountText(), QStringLiteral("Files: 3"));
        // With nothing selected the status counts the whole list and leaves the size and length
        // text empty.
        QVERIFY(view.SizeLengthText().isEmpty());
        view.SelectEntry(ids[1]);
        QCOMPARE(counts.last(), QStringLiteral("Selected: 1 of 3"));
        // The size goes through FormatFileSize() here as well, so this test depends on the sum and
        // not on how a size is written.
        QCOMPARE(sizes.last(), FormatFileSize(1024 * 1024) + QStringLiteral(" (40:00:00)"));
        QCOMPARE(loaded, std::vector<EntryId>{ids[1]});
        // The list's current file has to follow the selection.
        QCOMPARE(list.CurrentFile, QStringLiteral("/music/1.mp3"));
        view.SelectAll();
        QCOMPARE(counts.last(), QStringLiteral("Selected: 3 of 3"));
        QCOMPARE(sizes.last(), FormatFileSize(3 * 1024 * 1024) + QStringLiteral(" (120:00:00)"));
        QCOMPARE(loaded, ids);
        view.Unselect();
        QCOMPARE(counts.last(), QStringLiteral("Files: 3"));
        QVERIFY(sizes.last().isEmpty());
    }

    // A filter that hides selected files takes them out of the selection,
    // and the editor and the status hear of it; a rebuild that keeps the
    // selection on view (another filter, a sort) tells nobody, so the editor
    // keeps what was typed. Asked first, the user may keep the filter as it
    // was.
    void filterHidingTheSelection()
    {
        FileList list;
        TListColumns columns;
        TFileListView view(columns, &list);
        // Grouping is switched off so that the rows and the selection consist of files alone.
        view.Order().Settings().grouping = GroupMode::None;
        // Keeps each report, not just the last one, so that the test can also show that no report
        // was made.
        std::vector<std::vector<EntryId>> told;
        QString counts;
        int asked = 0;
        // The hook captures this variable by reference, so the test can change the user's answer
        // later without setting the hooks again.
        bool answer = true;
        TListHooks hooks;
        hooks.selectionChanged = [&](const std::vector<EntryId> &ids) { told.push_back(ids); };
        hooks.statusTexts = [&](const QString &count, const QString &) { counts = count; };
        hooks.confirmHidingSelection = [&] {
            ++asked;
            return answer;
        };
        view.SetHooks(hooks);
        std::vector<EntryId> ids;
        for (const char *title : {"Alpha", "Beta", "Gamma"}) {
            ids.push_back(AddRecord(list, QStringLiteral("/music/%1.mp3").arg(QLatin1String(title)),
                                    {{QStringLiteral("TITLE"), QLatin1String(title)}}));
        }
        view.SelectEntry(ids[0]);
        // Adds the second file to the selection. The Rows flag extends it over all the columns, as
        // a click on the row would.
        view.Tree().selectionModel()->select(view.Model().IndexOfEntry(ids[1]),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(told.back(), (std::vector<EntryId>{ids[0], ids[1]}));
        const size_t before = told.size();

        // Both stay on view, then a sort: nothing to tell.
        view.FilterEdit().setText(QStringLiteral("a"));
        view.HeaderClicked(kTitleColumn);
        // All three titles contain an "a", so the filter hides nothing, and sorting moves rows
        // without changing which are selected.
        QCOMPARE(told.size(), before);
        QCOMPARE(view.SelectedEntries(), (std::vector<EntryId>{ids[0], ids[1]}));
        QCOMPARE(asked, 0);

        // Declined: the filter text and the rows stay as they were.
        answer = false;
        view.FilterEdit().setText(QStringLiteral("Alp"));
        // "Alp" would hide Beta, which is selected, so the question comes before anything changes.
        QCOMPARE(asked, 1);
        // The box goes back to the last accepted text. That step must not ask again, which is why
        // the count is still 1.
        QCOMPARE(view.FilterEdit().text(), QStringLiteral("a"));
        QCOMPARE(view.Model().FileRowCount(), 3);
        QCOMPARE(view.SelectedEntries(), (std::vector<EntryId>{ids[0], ids[1]}));
        QCOMPARE(told.size(), before);

        // Accepted: the hidden file leaves the selection.
        answer = true;
        view.FilterEdit().setText(QStringLiteral("Alp"));
        QCOMPARE(asked, 2);
        // The same text can be entered again because the refusal had restored "a". QLineEdit emits
        // no change signal when it is given the text it already has.
        QCOMPARE(view.SelectedEntries(), std::vector<EntryId>{ids[0]});
        QCOMPARE(told.back(), std::vector<EntryId>{ids[0]});
        // The total in the status is the length of the list, not the number of rows the filter
        // lets through.
        QCOMPARE(counts, QStringLiteral("Selected: 1 of 3"));

        // Nothing selected on view: the editor empties, the status counts.
        view.FilterEdit().setText(QStringLiteral("Gam"));
        // "Gam" hides Alpha, the last selected file, and Gamma does not become selected in its
        // place.
        QVERIFY(view.SelectedEntries().empty());
        QVERIFY(told.back().empty());
        QCOMPARE(counts, QStringLiteral("Files: 3"));
        // Clearing the filter hides nothing: no question.
        view.FilterEdit().clear();
        // Three questions in all: the declined "Alp", the accepted "Alp" and "Gam". The letter "a"
        // and the cleared box asked nothing.
        QCOMPARE(asked, 3);
        QCOMPARE(view.Model().FileRowCount(), 3);
    }

    // An entry that was listed but never scanned is read when it is selected, so the editor does
    // not work with an empty record.
    void staleEntryReadOnSelection()
    {
        TempDir dir;
        const QString a = dir.copy(CorpusFile(QStringLiteral("mp3-id3v24.mp3")), QStringLiteral("a.mp3"));
        FileList list;
        TListColumns columns;
        TFileListView view(columns, &list);
        list.ListFlood(a); // a placeholder: never read
        const EntryId id = list.At(0).id;
        // Shows that the record holds no track yet, so the value below can only come from the read
        // that the selection sets off.
        QVERIFY(list.Find(id)->record->GetValue(u"TRACK").isEmpty());
        view.SelectEntry(id);
        // Compared straight away without running the event loop, so the read has to be finished
        // when SelectEntry() returns.
        QCOMPARE(list.Find(id)->record->GetValue(u"TRACK"), QStringLiteral("3"));
    }

    // The first click on a column sorts ascending and the next one turns it round. Each title is
    // also the file's name, so sorting by either column gives the same "abc".
    void headerClickCycle()
    {
        FileList list;
        TListColumns columns;
        TFileListView view(columns, &list);
        view.Order().Settings().grouping = GroupMode::None;
        for (const char *title : {"b", "c", "a"}) {
            AddRecord(list, QStringLiteral("/music/%1.mp3").arg(QLatin1String(title)),
                      {{QStringLiteral("TITLE"), QLatin1String(title)}});
        }
        QSignalSpy reset(&view.Model(), &QAbstractItemModel::modelReset);
        // Before any click the rows stand in the order in which they were added.
        QCOMPARE(Titles(view.Model()), QStringLiteral("bca"));
        view.HeaderClicked(kTitleColumn);
        QCOMPARE(Titles(view.Model()), QStringLiteral("abc"));
        view.HeaderClicked(kTitleColumn);
        QCOMPARE(Titles(view.Model()), QStringLiteral("cba"));
        // The arrow in the header has to agree with the order of the rows.
        QCOMPARE(view.Tree().header()->sortIndicatorSection(), kTitleColumn);
        QCOMPARE(view.Tree().header()->sortIndicatorOrder(), Qt::DescendingOrder);
        // Another column sorts ascending; one rebuild per click.
        view.HeaderClicked(TListColumns::FileNameColumn);
        QCOMPARE(Titles(view.Model()), QStringLiteral("abc"));
        QCOMPARE(view.SortOrder(), Qt::AscendingOrder);
        // Three clicks, three resets: a click must not rebuild the view twice, once for the column
        // and once for the direction.
        QCOMPARE(reset.count(), 3);
        // The list itself is in that order.
        QCOMPARE(list.Record(0).GetValue(u"TITLE"), QStringLiteral("a"));
    }

    // A row holds a line of text with room above and below it: descenders
    // and the marks above capitals are never cut off.
    void rowsFitTheirText()
    {
        FileList list;
        TListColumns columns;
        TFileListView view(columns, &list);
        // The title has an accent above a capital and letters that reach below the line, the two
        // places where a row that is too low would cut.
        const EntryId id = AddRecord(list, QStringLiteral("/music/a.mp3"), {{QStringLiteral("TITLE"), "Égypte gj"}});
        view.resize(600, 300);
        view.show();
        // The row's height is asked for below, so the tree must have been laid out in a shown
        // window first.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QRect row = view.Tree().visualRect(view.Model().IndexOfEntry(id, kTitleColumn));
        // The row needs one line of the tree's font plus the delegate's padding twice, above and
        // below. On failure the actual height is printed.
        QVERIFY2(row.height() >= view.Tree().fontMetrics().lineSpacing() + 2 * TListDelegate::RowPadding,
                 qPrintable(QString::number(row.height())));
    }

    // A click on the header sorts by that column, as the sort menu does.
    void headerClicksSort()
    {
        FileList list;
        TListColumns columns;
        TFileListView view(columns, &list);
        // With groups, the top rows would be group rows and Titles() would give a longer string
        // than the three letters compared below.
        view.Order().Settings().grouping = GroupMode::None;
        for (const char *title : {"b", "c", "a"}) {
            AddRecord(list, QStringLiteral("/music/%1.mp3").arg(QLatin1String(title)),
                      {{QStringLiteral("TITLE"), QLatin1String(title)}});
        }
        view.resize(800, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QHeaderView *header = view.Tree().header();
        // A point just inside the left edge of the title section and halfway down the header. It
        // is in viewport coordinates, since the viewport receives the click.
        const QPoint title(header->sectionViewportPosition(kTitleColumn) + 4, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, title);
        QCOMPARE(Titles(view.Model()), QStringLiteral("abc"));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, title);
        QCOMPARE(Titles(view.Model()), QStringLiteral("cba"));
        QCOMPARE(header->sortIndicatorSection(), kTitleColumn);
    }

    // A second click on a selected name cell opens its editor later; a
    // click elsewhere first (into the tag editor, on a button that takes no
    // focus) drops it, so the typing that follows never renames the file.
    void delayedRenameDroppedByAClickElsewhere_data()
    {
        // The two cases differ in what happens to the focus. In the second one the tree keeps it,
        // so waiting for the tree to lose the focus would not be enough to drop the pending edit.
        QTest::addColumn<bool>("takesFocus");
        QTest::newRow("an edit takes the focus") << true;
        QTest::newRow("a button that takes no focus") << false;
    }
    // Sends real mouse and key events to a small window that holds the list, a line edit and a
    // button, and then looks for an open cell editor.
    void delayedRenameDroppedByAClickElsewhere()
    {
        QFETCH(bool, takesFocus);
        FileList list;
        TListColumns columns;
        // Declared after the list and the columns and therefore destroyed before them. The view is
        // a child of this window and refers to both, so they must outlive it.
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *view = new TFileListView(columns, &list, &window);
        auto *edit = new QLineEdit(&window);
        auto *button = new QToolButton(&window);
        // Without this policy a click could move the focus to the button, and both rows of data
        // would test the same case.
        button->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(view);
        layout->addWidget(edit);
        layout->addWidget(button);
        view->Order().Settings().grouping = GroupMode::None;
        const EntryId id = AddRecord(list, QStringLiteral("/music/a.mp3"), {{QStringLiteral("TITLE"), "a"}});
        window.resize(800, 400);
        window.show();
        window.activateWindow();
        // Keyboard focus works only in the active window, and the hasFocus() checks below depend
        // on it.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The delayed edit is due at the next turn of the event loop.
        QStyleHints *hints = QGuiApplication::styleHints();
        // The interval belongs to the whole application. The guard puts it back even when a failed
        // check leaves the test early, so later tests do not run with 0.
        const int interval = hints->mouseDoubleClickInterval();
        hints->setMouseDoubleClickInterval(0);
        auto restore = qScopeGuard([&] { hints->setMouseDoubleClickInterval(interval); });
        QTreeView &tree = view->Tree();
        const QRect cell = tree.visualRect(view->Model().IndexOfEntry(id, TListColumns::FileNameColumn));
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, cell.center());
        // The first click selects the row and gives the tree the focus. It takes a second click,
        // on the cell that is by then selected, to set off the delayed edit.
        QVERIFY(tree.hasFocus());
        QCOMPARE(view->SelectedEntries(), std::vector<EntryId>{id});

        // The edit is now pending. The next click has to come before the event loop turns, or the
        // editor would open first.
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, cell.center());
        if (takesFocus) {
            QTest::mouseClick(edit, Qt::LeftButton);
            QVERIFY(edit->hasFocus());
        } else {
            QTest::mouseClick(button, Qt::LeftButton);
            QVERIFY(tree.hasFocus());
        }
        // Types into whatever has the focus: the line edit in the first case, the tree itself in
        // the second.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("New title"));
        // The events are processed twice, so an edit that was still pending would have had its
        // chance to open before the check.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY(!CellEditorOpen(tree));
        // The typed text arrived complete in the line edit, or not at all when the tree kept the
        // focus.
        QCOMPARE(edit->text(), takesFocus ? QStringLiteral("New title") : QString());

        // Left alone, the list opens the editor as before.
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, cell.center());
        QVERIFY(tree.hasFocus());
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // The counterpart to the check above: the same click does open the editor when nothing
        // comes between, so its absence there means something.
        QVERIFY(CellEditorOpen(tree));
        // Esc closes the editor without handing over its text, so no rename of the made-up file is
        // tried.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    }

    void bigListRegroupsInSlices()
    {
        // The end of a scan of a big list: sorted a slice per event-loop
        // turn, the rows changed once; a click meanwhile finishes it first.
        FileList list;
        TListColumns columns;
        TFileListView view(columns, &list);
        view.Order().Settings().grouping = GroupMode::None;
        // The settings are changed directly, which sorts nothing yet. The regroup below picks them
        // up.
        view.Order().Settings().listSort = TListColumns::FileNameColumn;
        QStringList names;
        for (int i = 0; i < 25000; ++i) {
            // Counts down from 24999 to 00000, padded to five digits. The list thus begins in
            // exactly the reverse of the order wanted, and a sort by text gives the order of the
            // numbers.
            names << QStringLiteral("/m/%1.mp3").arg(24999 - i, 5, 10, QLatin1Char('0'));
        }
        list.ListFlood(names);
        // Placed after the names went in, so it counts only what the regroup does.
        QSignalSpy reset(&view.Model(), &QAbstractItemModel::modelReset);
        bool done = false;
        view.RegroupInSlices([&] { done = true; });
        QVERIFY(view.Regrouping());
        // While the slices run, the list keeps its old order; it must not be seen half sorted.
        QCOMPARE(list.Record(0).ShortName(), QStringLiteral("24999.mp3"));
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        // However many slices it took, the view is rebuilt once.
        QCOMPARE(reset.count(), 1);
        QCOMPARE(list.Record(0).ShortName(), QStringLiteral("00000.mp3"));

        // Asks for a descending order. The click below then has a direction to turn round.
        view.Order().Settings().listSortOrder = -1;
        done = false;
        view.RegroupInSlices([&] { done = true; });
        // RegroupInSlices() returns before the work is done, so the click below really does arrive
        // in the middle of it.
        QVERIFY(!done);
        // The regroup ends descending, then the click on the same column
        // turns the list ascending.
        view.HeaderClicked(TListColumns::FileNameColumn);
        // No event loop has run since the click, so HeaderClicked() itself brought the regroup to
        // its end and had the callback called.
        QVERIFY(done);
        QVERIFY(!view.Regrouping());
        // Had the click dropped the pending regroup, the direction it turned round would not be
        // the descending one, and the first name could be the other end of the list.
        QCOMPARE(list.Record(0).ShortName(), QStringLiteral("00000.mp3"));
        QCOMPARE(view.SortOrder(), Qt::AscendingOrder);
    }

    // Goes from an ungrouped list to a custom grouping and then reverses the order, using the menu
    // action and the dialog's answer as a user would.
    void groupingFromTheMenu()
    {
        FileList list;
        TListColumns columns;
        TFileListView view(columns, &list);
        TestDialogs dialogs;
        view.SetDialogs(&dialogs);
        // The two albums are interleaved and their titles out of order, so neither the groups nor
        // the titles come out right by chance. The title "0" sorts before the letters.
        const std::pair<const char *, const char *> files[] = {{"Two", "c"}, {"One", "b"}, {"One", "a"}, {"Two", "0"}};
        for (const auto &[album, title] : files) {
            AddRecord(list, QStringLiteral("/music/%1.mp3").arg(QLatin1String(title)),
                      {{QStringLiteral("TITLE"), QLatin1String(title)}, {QStringLiteral("ALBUM"), QLatin1String(album)}});
        }
        view.Order().Settings().listSort = kTitleColumn;
        // The action is found by its object name, which does not change with the language as its
        // text would.
        view.GroupMenu()->findChild<QAction *>(QStringLiteral("grp_item0"))->trigger();
        QCOMPARE(Titles(view.Model()), QStringLiteral("0abc"));
        // A custom grouping by album: groups ascending, titles inside them.
        dialogs.order = QStringList{QStringLiteral("ALBUM"), QString(), QString()};
        view.CustomOrder(true);
        QCOMPARE(view.Order().Settings().grouping, GroupMode::Custom);
        QCOMPARE(Titles(view.Model()), QStringLiteral("One:ab Two:0c "));
        // The groups made by a new grouping start expanded, so their files are on view at once.
        QVERIFY(view.Tree().isExpanded(view.Model().index(1, 0)));
        view.Reverse();
        // Reversing turns the titles round inside each group, while the groups themselves keep
        // their order, One before Two.
        QCOMPARE(Titles(view.Model()), QStringLiteral("One:ba Two:c0 "));
    }

    // Plays two runs of the program. The first block changes the columns and ends, which destroys
    // its view. What follows starts with fresh objects and gets nothing but the stored texts.
    void columnsSurviveRestart()
    {
        QString stored;
        std::vector<std::pair<QString, QString>> userLines;
        int added = -1;
        {
            FileList list;
            TListColumns columns;
            TFileListView view(columns, &list);
            TestDialogs dialogs;
            dialogs.field = {true, QStringLiteral("Mood"), QStringLiteral("MOOD"), TColumnAlign::Right};
            view.SetDialogs(&dialogs);
            view.AddColumn(kTitleColumn);
            // A new column takes the last logical number, wherever the header shows it.
            added = columns.Count() - 1;
            QCOMPARE(columns.CaptionName(added), QStringLiteral("Mood"));
            QHeaderView *header = view.Tree().header();
            QCOMPARE(header->count(), columns.Count());
            // Shown directly to the right of the column whose menu was used, although its logical
            // number is the last.
            QCOMPARE(header->visualIndex(added), header->visualIndex(kTitleColumn) + 1);
            // A field another column shows already adds nothing.
            dialogs.field = {true, QStringLiteral("Again"), QStringLiteral("artist"), TColumnAlign::Left};
            view.AddColumn(-1);
            // The field was given in lower case and with another caption, yet it counts as the
            // artist column that is there already.
            QCOMPARE(columns.Count(), added + 1);

            // Takes visual positions, both for the section to move and for the target, while the
            // other header calls here use logical numbers.
            header->moveSection(header->visualIndex(added), 2);
            view.SetColumnVisible(kAlbumColumn, false);
            view.SetColumnVisible(TListColumns::FileNameColumn, false); // refused
            header->resizeSection(kTitleColumn, 321);
            // The column menu offers Edit and Delete for the user column only.
            QVERIFY(view.ColumnMenu(added)->findChild<QAction *>(QStringLiteral("m_cols_del")));
            QVERIFY(!view.ColumnMenu(kTitleColumn)->findChild<QAction *>(QStringLiteral("m_cols_del")));
            const auto menu = view.ColumnMenu(kTitleColumn);
            QVERIFY(!menu->findChild<QAction *>(QStringLiteral("m_colsf1"))->isEnabled());
            // Copies the header's order, widths and hidden sections into columns. It must come
            // before SettingsText(), or the text would lack the changes made above.
            view.StoreHeader();
            stored = columns.SettingsText();
            userLines = columns.UserColumnLines();
        }
        TListColumns columns;
        // The user columns go in before the settings are applied, because the settings also
        // concern them. The view comes last, so that its header is built from the finished
        // columns.
        for (const auto &line : userLines) {
            columns.AddStoredColumn(line.second);
        }
        columns.ApplySettingsText(stored);
        FileList list;
        TFileListView view(columns, &list);
        QHeaderView *header = view.Tree().header();
        QCOMPARE(columns.Count(), added + 1);
        // The position to which the first run had moved the section, so the visual order was
        // restored along with the column.
        QCOMPARE(header->visualIndex(added), 2);
        QVERIFY(header->isSectionHidden(kAlbumColumn));
        // Hiding the name column was refused in the first run, and the stored settings must not
        // hide it either.
        QVERIFY(!header->isSectionHidden(TListColumns::FileNameColumn));
        QCOMPARE(header->sectionSize(kTitleColumn), 321);
        // Reset: user columns gone, the defaults back.
        view.ResetColumns();
        QCOMPARE(columns.Count(), TListColumns::BuiltInCount);
        QCOMPARE(header->count(), TListColumns::BuiltInCount);
        // The width of 321 set in the first run gives way to the title column's default.
        QCOMPARE(header->sectionSize(kTitleColumn), 186);
    }

    // Takes the filter box through plain text, a valid expression, a broken one and an empty text,
    // and then limits the search to one field.
    void invalidRegexKeepsRows()
    {
        FileList list;
        TListColumns columns;
        TFileListView view(columns, &list);
        for (const char *title : {"alpha", "beta", "gamma"}) {
            AddRecord(list, QStringLiteral("/music/%1.mp3").arg(QLatin1String(title)),
                      {{QStringLiteral("TITLE"), QLatin1String(title)}});
        }
        // Without the regex button the text is looked for anywhere in a value, so "eta" finds beta
        // alone.
        view.FilterEdit().setText(QStringLiteral("eta"));
        QCOMPARE(view.Model().rowCount(), 1);
        view.RegexButton().setChecked(true);
        view.FilterEdit().setText(QStringLiteral("^(al|ga)"));
        QVERIFY(view.FilterValid());
        // The expression matches alpha and gamma at their beginnings, but not beta.
        QCOMPARE(view.Model().rowCount(), 2);
        // A bad expression keeps the rows and marks the box.
        view.FilterEdit().setText(QStringLiteral("^(al|ga"));
        QVERIFY(!view.FilterValid());
        // The two rows of the last valid expression stay. An empty view would look as if nothing
        // had matched.
        QCOMPARE(view.Model().rowCount(), 2);
        auto *filterBox = view.FilterBar().findChild<TFlatComboBox *>(QStringLiteral("ed_find"));
        QVERIFY(filterBox && filterBox->Alert());
        // Saves a picture in the working directory for a person to look at. The test does not
        // check whether the saving worked.
        view.grab().save(QDir::current().filePath(QStringLiteral("filelistview_badregex.png")));
        view.FilterEdit().setText(QString());
        QVERIFY(view.FilterValid());
        QVERIFY(!filterBox->Alert());
        // An empty filter is valid even while the regex button is still down, and it lets all the
        // rows through.
        QCOMPARE(view.Model().rowCount(), 3);
        // Only the title searched: the file name is not.
        view.RegexButton().setChecked(false);
        view.FieldBox().setEditText(QStringLiteral("TITLE"));
        view.FilterEdit().setText(QStringLiteral("mp3"));
        // Each file name contains "mp3" but no title does, so a search in the title alone finds
        // nothing.
        QCOMPARE(view.Model().rowCount(), 0);
    }

    // The finder asks for a field, here TITLE as prepared in TestDialogs, and shows the files that
    // share a value of it, in groups.
    void duplicatesView()
    {
        FileList list;
        TListColumns columns;
        TFileListView view(columns, &list);
        TestDialogs dialogs;
        view.SetDialogs(&dialogs);
        for (const char *title : {"Intro", "Other", "intro", "INTRO"}) {
            // The names are numbered by the list's length, so they stay unique although three of
            // the titles differ only in case.
            AddRecord(list, QStringLiteral("/music/%1.mp3").arg(list.Count()),
                      {{QStringLiteral("TITLE"), QLatin1String(title)}});
        }
        view.FindDuplicates();
        TFileListModel &model = view.Model();
        QVERIFY(model.ShowingDuplicates());
        // The view marks itself by this text in the filter box, so changing the text is also the
        // way out of it.
        QCOMPARE(view.FilterEdit().text(), QStringLiteral("{duplicates}"));
        // Case is ignored in the comparison, so three titles form one group, which is headed by
        // the spelling found first. "Other" has no partner and is left out.
        QCOMPARE(Titles(model), QStringLiteral("Intro:IntrointroINTRO "));
        // Any other filter text shows the list again.
        view.FilterEdit().setText(QString());
        QVERIFY(!model.ShowingDuplicates());
        QCOMPARE(model.FileRowCount(), 4);
    }

    // A double click on a group row selects the group's files, while one on a file row plays that
    // file.
    void groupRowDoubleClickAndPlay()
    {
        FileList list;
        TListColumns columns;
        TFileListView view(columns, &list);
        std::vector<EntryId> played;
        TListHooks hooks;
        // The view plays nothing itself but passes the id to this hook, so the test needs no
        // player.
        hooks.play = [&played](EntryId id) { played.push_back(id); };
        view.SetHooks(hooks);
        view.resize(900, 400);
        std::vector<EntryId> ids;
        for (const char *album : {"One", "One", "Two"}) {
            ids.push_back(AddRecord(list, QStringLiteral("/music/%1.mp3").arg(list.Count()), {}, QLatin1String(album)));
        }
        // The group keys were set through AddRecord(), so the model can be grouped directly,
        // without going through the order settings.
        view.Model().SetGrouped(true);
        QCOMPARE(view.Model().rowCount(), 2);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QModelIndex group = view.Model().index(0, 0);
        const QRect rect = view.Tree().visualRect(group);
        const QPoint onGroup(rect.left() + 40, rect.center().y());
        // Makes sure that the point lies on the group row. indexAt() may return another column of
        // that row, hence the step to column 0.
        QCOMPARE(view.Tree().indexAt(onGroup).siblingAtColumn(0), group);
        // The view's own double click, as the mouse sends it.
        QTest::mouseClick(view.Tree().viewport(), Qt::LeftButton, {}, onGroup);
        Q_EMIT view.Tree().doubleClicked(view.Tree().indexAt(onGroup));
        QCOMPARE(view.SelectedEntries(), (std::vector<EntryId>{ids[0], ids[1]}));
        // The double click on the group must not start any of its files.
        QVERIFY(played.empty());
        const QRect fileRect = view.Tree().visualRect(view.Model().IndexOfEntry(ids[2], kTitleColumn));
        QTest::mouseClick(view.Tree().viewport(), Qt::LeftButton, {}, fileRect.center());
        Q_EMIT view.Tree().doubleClicked(view.Tree().indexAt(fileRect.center()));
        // Only the file that was double-clicked; the one on the group before it added nothing
        // here.
        QCOMPARE(played, std::vector<EntryId>{ids[2]});
        // The list notes which entry is playing, and the model passes that on through PlayingRole,
        // so the row can be drawn differently.
        QCOMPARE(list.PlayingEntry(), ids[2]);
        QVERIFY(view.Model().data(view.Model().IndexOfEntry(ids[2]), TFileListModel::PlayingRole).toBool());
        view.grab().save(QDir::current().filePath(QStringLiteral("filelistview_grouped.png")));
    }

    // Three files in group One and two in Two. The steps build on each other: the order changed by
    // the move is still there when files are removed at the end.
    void selectAllMoveAndRemove()
    {
        FileList list;
        TListColumns columns;
        TFileListView view(columns, &list);
        std::vector<EntryId> ids;
        for (const char *album : {"One", "One", "One", "Two", "Two"}) {
            ids.push_back(AddRecord(list, QStringLiteral("/music/%1.mp3").arg(list.Count()), {}, QLatin1String(album)));
        }
        view.Model().SetGrouped(true);
        // Ctrl+A with one collapsed group: the files of the expanded ones.
        view.Tree().collapse(view.Model().index(1, 0));
        view.SelectAll();
        // The two files of the collapsed group are not selected, so a command that follows cannot
        // reach files the user does not see.
        QCOMPARE(view.SelectedEntries(), (std::vector<EntryId>{ids[0], ids[1], ids[2]}));

        // Moving rows changes the view's order only; the first row of a
        // group stays where it is.
        view.SelectEntry(ids[1]);
        // The argument true moves the row up: the second file changes places with the first.
        view.MoveSelected(true);
        QCOMPARE(view.Model().EntriesOnView(), (std::vector<EntryId>{ids[1], ids[0], ids[2], ids[3], ids[4]}));
        QCOMPARE(view.SelectedEntries(), std::vector<EntryId>{ids[1]});
        view.MoveSelected(true);
        // The file is now the first of its group, so a further move up changes nothing. It must
        // not leave the group.
        QCOMPARE(view.Model().EntriesOnView(), (std::vector<EntryId>{ids[1], ids[0], ids[2], ids[3], ids[4]}));
        // The list still begins with the file that was added first, so the move stayed within the
        // view.
        QCOMPARE(list.At(0).id, ids[0]);

        // Removing the last file of a group takes the group row with it.
        view.Tree().expandAll();
        view.SelectEntry(ids[3]);
        // Joins the group's other file to the selection, so that a single removal empties the
        // group.
        view.Tree().selectionModel()->select(view.Model().IndexOfEntry(ids[4]),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
        view.RemoveSelected();
        QCOMPARE(list.Count(), 3);
        QCOMPARE(view.Model().rowCount(), 1);
        // A removed row's next sibling takes the selection.
        view.SelectEntry(ids[0]);
        view.RemoveSelected();
        // The view shows the files in the order 1, 0, 2 since the move, so file 2 follows file 0.
        // Had the removal put the list's own order back, file 1 would have been next.
        QCOMPARE(view.SelectedEntries(), std::vector<EntryId>{ids[2]});
    }

    // Typed letters are looked up in the column of the current cell. The file names are plain
    // numbers here, so a hit on a letter shows that the titles were searched.
    void incrementalSearchOnTheFocusedColumn()
    {
        FileList list;
        TListColumns columns;
        TFileListView view(columns, &list);
        std::vector<EntryId> ids;
        for (const char *title : {"Apple", "Banana", "Berry"}) {
            ids.push_back(AddRecord(list, QStringLiteral("/music/%1.mp3").arg(list.Count()),
                                    {{QStringLiteral("TITLE"), QLatin1String(title)}}));
        }
        // Sets the column to be searched as well as the row to start from.
        view.Tree().setCurrentIndex(view.Model().IndexOfEntry(ids[0], kTitleColumn));
        view.Tree().keyboardSearch(QStringLiteral("b"));
        QCOMPARE(view.SelectedEntries(), std::vector<EntryId>{ids[1]});
        // Comes so soon after the first letter that the tree joins both to "be", which Banana no
        // longer matches and Berry does.
        view.Tree().keyboardSearch(QStringLiteral("e"));
        QCOMPARE(view.SelectedEntries(), std::vector<EntryId>{ids[2]});
    }
};

QTEST_MAIN(FileListViewTest)
#include "filelistview_qtest.moc"
