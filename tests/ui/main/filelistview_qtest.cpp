// The file list widget on real files: in-place renames and field edits, the
// selection's status, header clicks and the header kept across a restart,
// the filter bar's bad expression, a group row's double click and the
// refusals while busy.

#include "metadata/bridge/bridge.h"
#include "support/testsupport.h"
#include "ui/main/core/language.h"
#include "ui/main/filelistview.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

using namespace testsupport;

namespace {
constexpr int kTitleColumn = 4;
constexpr int kTrackColumn = 5;
constexpr int kAlbumColumn = 6;

QStringList FilesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}

std::string Frame(const QString &path, const char *frame)
{
    // The ID3v2 tag, whichever version the save wrote.
    const auto dump = OracleDump(path);
    if (!dump.contains("tags")) {
        return "no dump";
    }
    for (const auto &[kind, tags] : dump["tags"].items()) {
        if (kind.rfind("id3v2", 0) == 0) {
            return tags.contains(frame) ? tags[frame].dump() : std::string("absent");
        }
    }
    return "no id3v2";
}
} // namespace

class FileListViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(Language().Load(QStringLiteral(MELODEX_SOURCE_DIR "/lang"), QStringLiteral("English"), 1252));
        QVERIFY(QFile::exists(CorpusFile(QStringLiteral("mp3-id3v24.mp3"))));
    }

    void renameInPlace_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<bool>("renamed");
        QTest::newRow("trimmed") << "  b.mp3 " << QStringList{"b.mp3", "taken.mp3"} << true;
        QTest::newRow("colon made usable") << "c:d.mp3" << QStringList{"c-d.mp3", "taken.mp3"} << true;
        QTest::newRow("existing name kept") << "taken.mp3" << QStringList{"a.mp3", "taken.mp3"} << false;
        QTest::newRow("path separator") << "../up.mp3" << QStringList{",up.mp3", "taken.mp3"} << true;
    }
    void renameInPlace()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, after);
        QFETCH(bool, renamed);
        TempDir dir;
        const QString a = dir.copy(CorpusFile(QStringLiteral("mp3-id3v24.mp3")), QStringLiteral("a.mp3"));
        const QString taken = dir.copy(CorpusFile(QStringLiteral("mp3-id3v1.mp3")), QStringLiteral("taken.mp3"));
        const QByteArray takenBytes = ReadAll(taken);
        TListColumns columns;
        TFileListModel model(columns);
        const int id = model.AppendEntry(ReadMetaData(a, true));
        UndoList().clear();

        const bool ok = model.setData(model.IndexOfEntry(id, TListColumns::FileNameColumn), typed);
        QCOMPARE(ok, renamed);
        QStringList files = FilesIn(dir.path());
        files.sort();
        after.sort();
        QCOMPARE(files, after);
        QCOMPARE(ReadAll(taken), takenBytes);
        QVERIFY(UndoList().empty());
        QVERIFY(QFile::exists(model.Entry(id)->FileName()));
        if (!renamed) {
            QVERIFY(!model.LastError().isEmpty());
        }
    }

    void trackCellDropsTotal()
    {
        TempDir dir;
        const QString a = dir.copy(CorpusFile(QStringLiteral("mp3-id3v24.mp3")), QStringLiteral("a.mp3"));
        QCOMPARE(Frame(a, "TRCK"), std::string(R"(["3/12"])"));
        TListColumns columns;
        TFileListModel model(columns);
        const int id = model.AppendEntry(ReadMetaData(a, true));
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        UndoList().clear();

        QVERIFY(model.setData(model.IndexOfEntry(id, kTrackColumn), QStringLiteral("5")));
        QCOMPARE(Frame(a, "TRCK"), std::string(R"(["5"])"));
        QCOMPARE(Frame(a, "TIT2"), std::string(R"x(["Café Noir (Чёрный кофе)"])x"));
        QCOMPARE(UndoList().size(), size_t(1));
        QVERIFY(AudioDecodes(a));
        QVERIFY(!changed.isEmpty());
        QCOMPARE(model.data(model.IndexOfEntry(id, kTrackColumn)).toString(), QStringLiteral("5"));

        // The same edit again changes no byte.
        const QByteArray once = ReadAll(a);
        QVERIFY(model.setData(model.IndexOfEntry(id, kTrackColumn), QStringLiteral("5")));
        QCOMPARE(ReadAll(a), once);
    }

    void patternAndComputedCellsTakeNoEdit()
    {
        TListColumns columns;
        const int pattern =
            columns.AddColumn(QStringLiteral("%artist% - %title%"), QStringLiteral("Both"), TColumnAlign::Left);
        QVERIFY(pattern > 0);
        TFileListModel model(columns);
        auto md = std::make_unique<TMetaData>();
        md->SetFileName(QStringLiteral("/nonexistent/x.mp3"));
        const int id = model.AppendEntry(std::move(md));
        QVERIFY(!(model.flags(model.IndexOfEntry(id, pattern)) & Qt::ItemIsEditable));
        QVERIFY(!(model.flags(model.IndexOfEntry(id, 12)) & Qt::ItemIsEditable)); // _Length
        QVERIFY(model.flags(model.IndexOfEntry(id, kTitleColumn)) & Qt::ItemIsEditable);
    }

    void busyRefusesEdits()
    {
        TempDir dir;
        const QString a = dir.copy(CorpusFile(QStringLiteral("mp3-id3v24.mp3")), QStringLiteral("a.mp3"));
        const QByteArray before = ReadAll(a);
        TListColumns columns;
        TFileListView view(columns);
        const int id = view.Model().AppendEntry(ReadMetaData(a, true));
        view.SetBusy(true);
        TFileListModel &model = view.Model();
        QVERIFY(!(model.flags(model.IndexOfEntry(id, kTitleColumn)) & Qt::ItemIsEditable));
        QVERIFY(!model.WriteField(id, kTitleColumn, QStringLiteral("x")));
        QVERIFY(!model.RenameEntry(id, QStringLiteral("b.mp3")));
        QCOMPARE(ReadAll(a), before);
        QCOMPARE(FilesIn(dir.path()), QStringList{"a.mp3"});
        view.HeaderClicked(kTitleColumn);
        QCOMPARE(view.SortColumn(), -1);
        view.SetBusy(false);
        QVERIFY(model.flags(model.IndexOfEntry(id, kTitleColumn)) & Qt::ItemIsEditable);
    }

    void selectionStatus()
    {
        TListColumns columns;
        TFileListView view(columns);
        for (int i = 0; i < 3; ++i) {
            auto md = std::make_unique<TMetaData>();
            md->SetFileName(QStringLiteral("/music/%1.mp3").arg(i));
            md->Size = 1024 * 1024;
            md->Time = 40LL * 3600 * 1000; // three of them pass 100 hours
            view.Model().AppendEntry(std::move(md));
        }
        QCOMPARE(view.SelectionStatusText(), QStringLiteral("Selected: 0 of 3"));
        view.Tree().selectionModel()->select(view.Model().IndexOfEntry(1),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QVERIFY(view.SelectionStatusText().startsWith(QStringLiteral("Selected: 1 of 3  ")));
        QVERIFY(view.SelectionStatusText().endsWith(QStringLiteral("40:00:00")));
        view.SelectAll();
        QVERIFY(view.SelectionStatusText().startsWith(QStringLiteral("Selected: 3 of 3  ")));
        QVERIFY(view.SelectionStatusText().endsWith(QStringLiteral("120:00:00")));
    }

    void headerClickCycle()
    {
        TListColumns columns;
        TFileListView view(columns);
        for (const char *title : {"b", "c", "a"}) {
            auto md = std::make_unique<TMetaData>();
            md->SetFileName(QStringLiteral("/music/%1.mp3").arg(QLatin1String(title)));
            md->SetValue(QStringLiteral("TITLE"), QLatin1String(title));
            view.Model().AppendEntry(std::move(md));
        }
        auto titles = [&view] {
            QString s;
            for (int row = 0; row < view.Model().rowCount(); ++row) {
                s += view.Model().index(row, kTitleColumn).data().toString();
            }
            return s;
        };
        QCOMPARE(titles(), QStringLiteral("bca"));
        view.HeaderClicked(kTitleColumn);
        QCOMPARE(titles(), QStringLiteral("abc"));
        view.HeaderClicked(kTitleColumn);
        QCOMPARE(titles(), QStringLiteral("cba"));
        view.HeaderClicked(kTitleColumn);
        QCOMPARE(titles(), QStringLiteral("abc"));
        QCOMPARE(view.Tree().header()->sortIndicatorSection(), kTitleColumn);
    }

    void groupedSortKeepsGroups()
    {
        TListColumns columns;
        TFileListView view(columns);
        const std::pair<const char *, const char *> files[] = {{"One", "b"}, {"One", "a"}, {"Two", "c"}, {"Two", "0"}};
        for (const auto &[album, title] : files) {
            auto md = std::make_unique<TMetaData>();
            md->SetFileName(QStringLiteral("/music/%1.mp3").arg(QLatin1String(title)));
            md->SetValue(QStringLiteral("TITLE"), QLatin1String(title));
            md->_grp = QLatin1String(album);
            view.Model().AppendEntry(std::move(md));
        }
        view.Model().SetGrouped(true);
        view.HeaderClicked(kTitleColumn);
        TFileListModel &model = view.Model();
        QCOMPARE(model.rowCount(), 2);
        QString seen;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex group = model.index(row, 0);
            seen += model.Rows().Top(row).groupKey + QLatin1Char(':');
            for (int child = 0; child < model.rowCount(group); ++child) {
                seen += model.index(child, kTitleColumn, group).data().toString();
            }
            seen += QLatin1Char(' ');
        }
        QCOMPARE(seen, QStringLiteral("One:ab Two:0c "));
    }

    void headerSurvivesRestart()
    {
        QString stored;
        std::vector<std::pair<QString, QString>> userLines;
        int added = -1;
        {
            TListColumns columns;
            added = columns.AddColumn(QStringLiteral("MOOD"), QStringLiteral("Mood"), TColumnAlign::Left);
            QVERIFY(added > 0);
            TFileListView view(columns);
            QHeaderView *header = view.Tree().header();
            header->moveSection(header->visualIndex(added), 2);
            view.SetColumnVisible(kAlbumColumn, false);
            view.SetColumnVisible(TListColumns::FileNameColumn, false); // refused
            header->resizeSection(kTitleColumn, 321);
            view.StoreHeader();
            stored = columns.SettingsText();
            userLines = columns.UserColumnLines();
        }
        TListColumns columns;
        for (const auto &line : userLines) {
            columns.AddStoredColumn(line.second);
        }
        columns.ApplySettingsText(stored);
        TFileListView view(columns);
        QHeaderView *header = view.Tree().header();
        QCOMPARE(columns.Count(), added + 1);
        QCOMPARE(header->visualIndex(added), 2);
        QVERIFY(header->isSectionHidden(kAlbumColumn));
        QVERIFY(!header->isSectionHidden(TListColumns::FileNameColumn));
        QCOMPARE(header->sectionSize(kTitleColumn), 321);
    }

    void invalidRegexKeepsRows()
    {
        TListColumns columns;
        TFileListView view(columns);
        for (const char *title : {"alpha", "beta", "gamma"}) {
            auto md = std::make_unique<TMetaData>();
            md->SetFileName(QStringLiteral("/music/%1.mp3").arg(QLatin1String(title)));
            md->SetValue(QStringLiteral("TITLE"), QLatin1String(title));
            view.Model().AppendEntry(std::move(md));
        }
        view.FilterEdit().setText(QStringLiteral("eta"));
        QCOMPARE(view.Model().rowCount(), 1);
        view.RegexBox().setChecked(true);
        view.FilterEdit().setText(QStringLiteral("^(al|ga)"));
        QVERIFY(view.FilterValid());
        QCOMPARE(view.Model().rowCount(), 2);
        // A bad expression keeps the rows and marks the box.
        view.FilterEdit().setText(QStringLiteral("^(al|ga"));
        QVERIFY(!view.FilterValid());
        QCOMPARE(view.Model().rowCount(), 2);
        QVERIFY(view.FilterEdit().styleSheet().contains(QStringLiteral("red")));
        view.FilterEdit().setText(QString());
        QVERIFY(view.FilterValid());
        QVERIFY(view.FilterEdit().styleSheet().isEmpty());
        QCOMPARE(view.Model().rowCount(), 3);
    }

    void groupRowDoubleClick()
    {
        TListColumns columns;
        TFileListView view(columns);
        view.resize(900, 400);
        for (const char *album : {"One", "One", "Two"}) {
            auto md = std::make_unique<TMetaData>();
            md->SetFileName(QStringLiteral("/music/%1.mp3").arg(view.Model().EntryCount()));
            md->_grp = QLatin1String(album);
            view.Model().AppendEntry(std::move(md));
        }
        view.Model().SetGrouped(true);
        QCOMPARE(view.Model().rowCount(), 2);
        QSignalSpy play(&view, &TFileListView::PlayRequested);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QModelIndex group = view.Model().index(0, 0);
        const QRect rect = view.Tree().visualRect(group);
        const QPoint onGroup(rect.left() + 40, rect.center().y());
        QCOMPARE(view.Tree().indexAt(onGroup), group);
        // The view's own double click, as the mouse sends it.
        QTest::mouseClick(view.Tree().viewport(), Qt::LeftButton, {}, onGroup);
        Q_EMIT view.Tree().doubleClicked(view.Tree().indexAt(onGroup));
        std::vector<int> expected{0, 1};
        QCOMPARE(view.SelectedEntries(), expected);
        QCOMPARE(play.count(), 0);
        const QRect fileRect = view.Tree().visualRect(view.Model().IndexOfEntry(2, kTitleColumn));
        Q_EMIT view.Tree().doubleClicked(view.Tree().indexAt(fileRect.center()));
        QCOMPARE(play.count(), 1);
        QCOMPARE(play.first().first().toInt(), 2);
        view.grab().save(QDir::current().filePath(QStringLiteral("filelistview_grouped.png")));
    }
};

QTEST_MAIN(FileListViewTest)
#include "filelistview_qtest.moc"
