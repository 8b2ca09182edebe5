// The results log's columns per tool, its cell texts and colours, the tab
// caption and the copy, against the shipped English texts.

#include "ui/main/core/language.h"
#include "ui/main/core/resultslog.h"

#include <gtest/gtest.h>

namespace {

// Each test gets its own log, while the captions come from the language object that SetUp fills.
// Tests compare literal English captions, so the texts must be loaded before a layout is built.
class ResultsLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so a wrong language path shows
        // up once here instead of as a row of caption mismatches.
        ASSERT_TRUE(Language().Load(QStringLiteral(MELODEX_SOURCE_DIR "/lang/"), QStringLiteral("English"), 1252));
    }

    // Builds the metadata for one file. The name is put under /music/ so that a test can tell the
    // full path from the short name the first column shows, and the fixed Tagver feeds the "Tags"
    // column. The caller owns the result and usually moves it into a LogRow.
    static std::unique_ptr<TMetaData> record(const QString &shortName,
                                             std::initializer_list<std::pair<const char *, QString>> fields)
    {
        auto r = std::make_unique<TMetaData>();
        r->SetFileName(QStringLiteral("/music/") + shortName);
        r->Tagver = QStringLiteral("ID3v2.4");
        for (const auto &[name, value] : fields) {
            r->SetValue(QString::fromLatin1(name), value);
        }
        return r;
    }

    // Collects the field name behind each column, which is empty for a fixed column. Comparing the
    // whole list checks the number, order and fields of the columns in one step.
    static QStringList hints(const ResultsLog &log)
    {
        QStringList out;
        for (int c = 0; c < log.ColumnCount(); ++c) {
            out << log.Column(c).hint;
        }
        return out;
    }

    ResultsLog log;
};

const QString mark = QString(kChangeMark);

TEST_F(ResultsLogTest, TagToolColumnsFollowTheRecordsFields)
{
    // Without a record only the tool's fixed columns are set up; field columns come from the later
    // calls that pass one.
    log.UpdateLogView(2, nullptr);
    ASSERT_EQ(log.ColumnCount(), 2);
    EXPECT_EQ(log.Column(0).caption, QStringLiteral("File name"));
    EXPECT_EQ(log.Column(1).caption, QStringLiteral("Tags"));
    EXPECT_EQ(log.TabCaption(), QStringLiteral("  Results  "));

    // Hidden fields and the totals get no column of their own.
    auto first = record(QStringLiteral("a.mp3"), {{"TITLE", mark + QStringLiteral("Rock")},
                                                   {"_COVER_HASH", QStringLiteral("1234")},
                                                   {"@X", QStringLiteral("y")},
                                                   {"TOTALTRACKS", QStringLiteral("12")}});
    // The log gets a plain pointer here, so this call has to come before the record is moved into
    // its row further down. Of the four fields only TITLE adds a column.
    log.UpdateLogView(2, first.get());
    EXPECT_EQ(hints(log), (QStringList{QString(), QString(), QStringLiteral("TITLE")}));
    EXPECT_EQ(log.Column(2).caption, QStringLiteral("TITLE"));
    EXPECT_EQ(log.Column(2).width, 180);
    // "Title" differs from the present TITLE column only in case and must reuse it. The genre has
    // an empty value and adds nothing, so TRACK is the single new column.
    auto second = record(QStringLiteral("b.mp3"), {{"Title", QStringLiteral("Plain")}, {"TRACK", QStringLiteral("5")},
                                                    {"TOTALTRACKS", QStringLiteral("12")}, {"genre", QString()}});
    log.UpdateLogView(2, second.get());
    EXPECT_EQ(hints(log), (QStringList{QString(), QString(), QStringLiteral("TITLE"), QStringLiteral("TRACK")}));

    LogRow row;
    row.pt = std::move(first);
    log.AddRow(std::move(row));
    // The row was moved from, so it is assigned a new one before it is filled again.
    row = LogRow();
    row.pt = std::move(second);
    log.AddRow(std::move(row));
    EXPECT_EQ(log.TabCaption(), QStringLiteral("  Results (2)  "));

    // The change mark is never shown: the value is coloured instead.
    EXPECT_EQ(log.CellText(0, 0), QStringLiteral("a.mp3"));
    EXPECT_EQ(log.CellText(0, 1), QStringLiteral("ID3v2.4"));
    EXPECT_EQ(log.CellText(0, 2), QStringLiteral("Rock"));
    EXPECT_EQ(log.CellColour(0, 2, false), LogColours::Change);
    // The last argument picks the dark variant of the same colour.
    EXPECT_EQ(log.CellColour(0, 2, true), LogColours::ChangeDark);
    // The track cell joins TRACK and TOTALTRACKS. The first record has only the total and gives
    // "/12", the second has both and gives "5/12", the third has only the track and gives "1".
    EXPECT_EQ(log.CellText(0, 3), QStringLiteral("/12")); // no track, a total
    row = LogRow();
    row.pt = record(QStringLiteral("c.mp3"), {{"TRACK", QStringLiteral("1")}});
    log.AddRow(std::move(row));
    // The third record has no title; its cell holds one blank rather than an empty string.
    EXPECT_EQ(log.CellText(2, 2), QStringLiteral(" "));
    EXPECT_EQ(log.CellText(2, 3), QStringLiteral("1"));
    EXPECT_EQ(log.CellText(1, 2), QStringLiteral("Plain"));
    // The colour is optional: a value without the change mark has none.
    EXPECT_FALSE(log.CellColour(1, 2, false));
    EXPECT_EQ(log.CellText(1, 3), QStringLiteral("5/12"));
}

TEST_F(ResultsLogTest, LayoutsReplaceEachOther)
{
    log.UpdateLogView(1, nullptr);
    ASSERT_EQ(log.ColumnCount(), 3);
    EXPECT_EQ(log.Column(0).caption, QStringLiteral("Old name"));
    EXPECT_EQ(log.Column(1).caption, QString());
    EXPECT_EQ(log.Column(2).caption, QStringLiteral("New name"));
    EXPECT_EQ(log.Column(2).width, 500);
    // An empty row is enough here: it makes the zero row count after the next layout change mean
    // something.
    log.AddRow({});
    // The tag tools' layout drops the renamer's third column and its rows.
    log.UpdateLogView(2, nullptr);
    EXPECT_EQ(log.ColumnCount(), 2);
    EXPECT_EQ(log.RowCount(), 0);
    auto r = record(QStringLiteral("a.mp3"), {{"ARTIST", QStringLiteral("X")}});
    // Two fixed columns and ARTIST make three, the same count as the renamer's layout. The check
    // after the next switch therefore compares hints, since a count alone would not show a field
    // column left behind.
    log.UpdateLogView(2, r.get());
    EXPECT_EQ(log.ColumnCount(), 3);
    // A renamer run after a tag run: no field column is left.
    log.UpdateLogView(1, nullptr);
    EXPECT_EQ(hints(log), (QStringList{QString(), QString(), QString()}));
    log.UpdateLogView(3, nullptr);
    EXPECT_EQ(log.ColumnCount(), 2);
    EXPECT_EQ(log.Column(0).caption, QStringLiteral("File name"));
    EXPECT_EQ(log.Column(1).caption, QString());
    log.UpdateLogView(7, nullptr); // no such tool: nothing changes
    EXPECT_EQ(log.ColumnCount(), 2);
}

TEST_F(ResultsLogTest, RenamerRowsTextsColoursAndCopy)
{
    log.UpdateLogView(1, nullptr);
    // Fills one renamer row. The icon index is the same in each, so the differing status colours
    // below cannot come from it.
    const auto add = [&](const QString &t1, const QString &t2, const QString &t3, const QString &ctext,
                         const QString &stext) {
        LogRow row;
        row.imgidx = 28;
        row.t1 = t1;
        row.t2 = t2;
        row.t3 = t3;
        row.ctext = ctext;
        row.stext = stext;
        log.AddRow(std::move(row));
    };
    add(QStringLiteral("[1]"), QStringLiteral("old.mp3"), QStringLiteral("OK"), QStringLiteral("Rock/"),
        QStringLiteral("new.mp3"));
    // The status is fetched from the language object rather than written out, as this row expects
    // the colour that belongs to that text.
    add(QString(), QStringLiteral("x.mp3"), Language().Text(QStringLiteral("str_ren03")), QString(),
        QStringLiteral("y.mp3"));
    add(QString(), QStringLiteral("z.mp3"), QStringLiteral("something else"), QString(), QString());

    // A cell joins its two parts with a space only when both are there: "[1]" and "old.mp3" give
    // "[1] old.mp3", while an empty first part leaves just "x.mp3".
    EXPECT_EQ(log.CellText(0, 0), QStringLiteral("[1] old.mp3"));
    EXPECT_EQ(log.CellText(0, 2), QStringLiteral("Rock/ new.mp3"));
    EXPECT_EQ(log.CellText(1, 0), QStringLiteral("x.mp3"));
    EXPECT_EQ(log.CellText(2, 2), QStringLiteral(" "));
    EXPECT_EQ(log.BoxText(0, 2), QStringLiteral("Rock/"));
    EXPECT_EQ(log.BoxText(1, 2), QString()); // no prefix, no box
    EXPECT_EQ(log.CellColour(0, 1, false), 0x00A616u);
    EXPECT_EQ(log.CellColour(1, 1, false), 0xFF1500u);
    EXPECT_FALSE(log.CellColour(2, 1, false));
    EXPECT_FALSE(log.CellColour(0, 2, false)); // no field behind the column
    EXPECT_TRUE(ResultsLog::StatusColumn(1));

    // Every row goes to the clipboard, the renamer's too.
    EXPECT_EQ(log.CopyText(), QStringLiteral("[1]old.mp3 | Rock/new.mp3\r\n"
                                             "x.mp3 | y.mp3\r\n"
                                             "z.mp3 | \r\n"));
    log.UpdateLogView(3, nullptr);
    EXPECT_EQ(log.CopyText(), QString());
    EXPECT_EQ(log.TabCaption(), QStringLiteral("  Results  "));
}

// Rows under a file's row (companions, folder content) come after it on the
// clipboard whatever the order they were added in; every row counts.
TEST_F(ResultsLogTest, ChildRows)
{
    log.UpdateLogView(1, nullptr);
    std::vector<std::pair<int, int>> announced; // (parent, position)
    // The connection is direct, so the pairs are stored in the order the rows are added. A root
    // row is announced with parent -1, and the position counts among its siblings.
    QObject::connect(&log, &ResultsLog::rowAboutToBeAdded,
                     [&](int parent, int position) { announced.emplace_back(parent, position); });
    const auto row = [](const char *t2) {
        LogRow r;
        r.t2 = QString::fromLatin1(t2);
        return r;
    };
    // AddRow and AddChildRow return indexes in order of adding: a is 0, b is 1, the two children
    // of a are 2 and 3, and b.cdg is 4, which is why Child(b, 0) must be 4.
    const int a = log.AddRow(row("a.mp3"));
    const int b = log.AddRow(row("b.mp3"));
    const int c1 = log.AddChildRow(a, row("a.cdg"));
    const int c2 = log.AddChildRow(c1, row("cover.jpg")); // under the root row, never deeper
    log.AddChildRow(b, row("b.cdg"));
    EXPECT_EQ(log.RowCount(), 5);
    EXPECT_EQ(log.RootCount(), 2);
    EXPECT_EQ(log.Parent(c1), a);
    EXPECT_EQ(log.Parent(c2), a);
    EXPECT_EQ(log.Position(c2), 1);
    EXPECT_EQ(log.ChildCount(a), 2);
    EXPECT_EQ(log.Child(b, 0), 4);
    EXPECT_EQ(announced, (std::vector<std::pair<int, int>>{{-1, 0}, {-1, 1}, {a, 0}, {a, 1}, {b, 0}}));
    EXPECT_EQ(log.TabCaption(), QStringLiteral("  Results (5)  "));
    // Each child is indented by two spaces and stands below its own root, although b.mp3 was added
    // before the children of a.mp3.
    EXPECT_EQ(log.CopyText(), QStringLiteral("a.mp3 | \r\n  a.cdg | \r\n  cover.jpg | \r\nb.mp3 | \r\n  b.cdg | \r\n"));
    log.Clear();
    EXPECT_EQ(log.RootCount(), 0);
    // After Clear the indexes start again at 0.
    EXPECT_EQ(log.AddRow(row("c.mp3")), 0);
}

} // namespace
