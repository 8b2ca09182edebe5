// The list view's model kept in step with the file list: names as the walk
// adds them, records as the scan replaces them, whole renders after a new
// order or a removal, and a cell's edit carried back into the list.

#include "metadata/bridge/bridge.h"
#include "ui/main/core/filelist.h"
#include "ui/main/core/language.h"
#include "ui/main/filelistmodel.h"
#include "ui/main/listfeed.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
constexpr int kTitleColumn = 4;

void putLE(QByteArray &b, quint32 v, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        b.append(char((v >> (8 * i)) & 0xFF));
    }
}

bool writeWav(const QString &fileName)
{
    QByteArray b("RIFF");
    putLE(b, 36 + 8, 4);
    b.append("WAVEfmt ");
    putLE(b, 16, 4);
    putLE(b, 1, 2);
    putLE(b, 1, 2);
    putLE(b, 8000, 4);
    putLE(b, 16000, 4);
    putLE(b, 2, 2);
    putLE(b, 16, 2);
    b.append("data");
    putLE(b, 8, 4);
    b.append(QByteArray(8, '\0'));
    QFile f(fileName);
    return f.open(QIODevice::WriteOnly) && f.write(b) == b.size();
}

QString titleShown(const TFileListModel &model, const TListFeed &feed, EntryId id)
{
    return model.data(model.IndexOfEntry(feed.ModelIdOf(id), kTitleColumn)).toString();
}
} // namespace

class ListFeedTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(Language().Load(QStringLiteral(MELODEX_BUILD_DIR "/lang/"), QStringLiteral("English"), 1252));
    }

    void theModelFollowsTheList()
    {
        FileList list;
        TListColumns columns;
        TFileListModel model(columns);
        TListFeed feed(list, model);

        list.ListFlood(QStringList{QStringLiteral("/m/a.mp3"), QStringLiteral("/m/skip.txt"),
                                   QStringLiteral("/m/b.mp3"), QStringLiteral("/m/c.mp3")});
        QCOMPARE(model.EntryCount(), 3);
        QCOMPARE(model.rowCount(), 3);
        const EntryId a = list.At(0).id;
        const EntryId b = list.At(1).id;
        const EntryId c = list.At(2).id;
        QCOMPARE(feed.EntryOf(feed.ModelIdOf(b)), b);

        // A scan's record replaces the row in place.
        auto md = std::make_unique<TMetaData>(*list.At(1).record);
        md->SetValue(QStringLiteral("TITLE"), QStringLiteral("Read"));
        QVERIFY(list.InstallRecord(b, list.At(1).version, std::move(md)));
        QCOMPARE(titleShown(model, feed, b), QStringLiteral("Read"));

        // A new order and a removal draw the list as it now stands.
        list.Reorder({2, 1, 0});
        QCOMPARE(model.EntryIdOf(model.index(0, 0)), feed.ModelIdOf(c));
        QCOMPARE(model.EntryIdOf(model.index(2, 0)), feed.ModelIdOf(a));
        QCOMPARE(list.Remove({c}), 1);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(feed.ModelIdOf(c), -1);
        QCOMPARE(feed.EntriesOf({0, 1, 7}), (std::vector<EntryId>{b, a}));
        QCOMPARE(titleShown(model, feed, b), QStringLiteral("Read"));

        // Grouped: one group row per key, the files under it.
        list.KeysOf(0)._grp = QStringLiteral("G");
        list.KeysOf(1)._grp = QStringLiteral("G");
        feed.SetGrouped(true);
        feed.Render();
        QVERIFY(model.Grouped());
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.rowCount(model.index(0, 0)), 2);

        // After a clear the next walk starts a fresh table.
        list.Clear();
        QCOMPARE(model.EntryCount(), 0);
        list.ListFlood(QStringLiteral("/m/d.mp3"));
        QCOMPARE(feed.ModelIdOf(list.At(0).id), 0);
        QCOMPARE(feed.ModelIdOf(a), -1);
    }

    void aCellEditGoesBackIntoTheList()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("song.wav"));
        QVERIFY(writeWav(file));
        FileList list;
        TListColumns columns;
        TFileListModel model(columns);
        TListFeed feed(list, model);
        list.ListFlood(file);
        const EntryId id = list.At(0).id;
        QVERIFY(list.InstallRecord(id, list.At(0).version, ReadMetaData(file, true)));
        UndoList().clear();

        QVERIFY(model.setData(model.IndexOfEntry(feed.ModelIdOf(id), kTitleColumn), QStringLiteral("Typed")));
        QCOMPARE(list.Find(id)->record->GetValue(u"TITLE"), QStringLiteral("Typed"));
        QCOMPARE(ReadMetaData(file, true)->GetValue(u"TITLE"), QStringLiteral("Typed"));
        feed.Render();
        QCOMPARE(titleShown(model, feed, id), QStringLiteral("Typed"));
        UndoList().clear();
    }
};

QTEST_MAIN(ListFeedTest)
#include "listfeed_qtest.moc"
