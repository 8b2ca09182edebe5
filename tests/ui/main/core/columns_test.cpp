/*
 * Checks the set of list columns: their cell texts, captions, widths, places, visibility and which
 * of them can be edited. A column is known by its index, while its place on screen is a separate
 * number that moves on its own. Built-in columns take indexes 0 to 34 and user columns follow, so
 * deleting one shifts the indexes after it. The layout and the definitions of user columns are
 * saved as separate texts, and the definitions have to be loaded before the layout is applied.
 */
#include "ui/main/core/columns.h"

#include "metadata/metadata.h"

#include <gtest/gtest.h>

TEST(ColumnsTest, BuiltInColumnsStartAtTheirDefaults)
{
    TListColumns cols;
    ASSERT_EQ(cols.Count(), TListColumns::BuiltInCount);
    EXPECT_EQ(cols.SettingsText(), TListColumns::DefaultSettingsText);
    EXPECT_EQ(cols.Order().front(), 0);
    EXPECT_EQ(cols.Column(0).hint, QStringLiteral("Shuffle"));
    EXPECT_EQ(cols.Field(3), QStringLiteral("Artist"));
    EXPECT_EQ(cols.Column(5).align, TColumnAlign::Right);
    EXPECT_FALSE(cols.Column(9).visible); // Comment
    // Index and place differ already in the default layout: column 2 stands at place 25.
    EXPECT_EQ(cols.Position(2), 25);
}

TEST(ColumnsTest, CellTexts)
{
    TListColumns cols;
    TMetaData md;
    md.SetFileName(QStringLiteral("/music/Album/01 Song.flac"));
    md.SetValue(QStringLiteral("TRACK"), QStringLiteral("3"));
    md.SetValue(QStringLiteral("TOTALTRACKS"), QStringLiteral("12"));
    md.SetValue(QStringLiteral("DISC"), QStringLiteral("1"));
    // Stored in lower case but read through the field "Artist", so field names match whatever
    // their case.
    md.SetValue(QStringLiteral("artist"), QStringLiteral("Nina"));
    md.SetValue(QStringLiteral("INITIALKEY"), QStringLiteral("Am"));
    md.Samplerate = 44100;
    md.Bitrate = 320;
    md.Vbr = QStringLiteral(" ");
    md.Codec = QStringLiteral("FLAC");

    struct Case {
        int column;
        const char *text;
    };
    // Column 5 joins number and total as "3/12", while column 22 shows the disc number alone
    // because no total is set. Columns 0, 4 and 19 have nothing to show here and give one blank,
    // not an empty text.
    const Case cases[] = {
        {1, "01 Song.flac"}, {2, "/music/Album/"}, {3, "Nina"}, {4, " "},  {5, "3/12"}, {13, " 320 kbps"},
        {16, "44100 Hz"},    {17, "FLAC"},         {19, " "},   {22, "1"}, {34, "Am"},  {0, " "},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(cols.CellText(c.column, md), QString::fromUtf8(c.text)) << c.column;
    }
    // Without a total the slash goes too, so "3/12" becomes "3".
    md.SetValue(QStringLiteral("TOTALTRACKS"), QString());
    EXPECT_EQ(cols.CellText(5, md), QStringLiteral("3"));

    // Dates are day counts from 30 December 1899 with the time of day as the fraction, so .5 is
    // noon.
    md.Date = 45000.5; // 2023-03-15 12:00
    // The locale is passed in so that the result does not depend on the machine. What the locale
    // puts between and after date and time is left open.
    const QString date = cols.CellText(19, md, QLocale(QLocale::English, QLocale::UnitedKingdom));
    EXPECT_TRUE(date.startsWith(QStringLiteral("15/03/2023"))) << date.toStdString();
    EXPECT_TRUE(date.contains(QStringLiteral("12:00:00"))) << date.toStdString();

    EXPECT_EQ(TListColumns::GroupCountText(3), QStringLiteral("\u25AA 3 \u25AA"));
}

TEST(ColumnsTest, UserColumnsAreAddedOnceByTheirField)
{
    TListColumns cols;
    const int both = cols.AddColumn(QStringLiteral("%artist% - %title%"), QStringLiteral("Both"), TColumnAlign::Center);
    // The 35 built-in columns use 0 to 34, so the first user column gets 35.
    ASSERT_EQ(both, 35);
    // The stored form is field, caption and alignment number, split by tabs. Left is 0, Right is 1
    // and Center is 2.
    EXPECT_EQ(cols.Column(both).text, QStringLiteral("%artist% - %title%\tBoth\t2"));
    EXPECT_EQ(cols.CaptionName(both), QStringLiteral("Both"));
    EXPECT_EQ(cols.Column(both).width, 120);
    EXPECT_TRUE(cols.Column(both).visible);
    EXPECT_EQ(cols.Position(both), 35); // last

    TMetaData md;
    md.SetValue(QStringLiteral("ARTIST"), QStringLiteral("Ann"));
    md.SetValue(QStringLiteral("TITLE"), QStringLiteral("Song"));
    EXPECT_EQ(cols.CellText(both, md), QStringLiteral("Ann - Song"));

    // Column 3's field is "Artist".
    EXPECT_EQ(cols.AddColumn(QStringLiteral("ARTIST"), QStringLiteral("A"), TColumnAlign::Left), -1);
    // The field of a user column must also be unique regardless of case, and this holds for whole
    // patterns.
    EXPECT_EQ(cols.AddColumn(QStringLiteral("%ARTIST% - %TITLE%"), QStringLiteral("B"), TColumnAlign::Left), -1);
    // A tab inside the field would break the tab-separated stored form, so it is refused. An empty
    // caption is refused as well.
    EXPECT_EQ(cols.AddColumn(QStringLiteral("MOOD\tx"), QStringLiteral("Mood"), TColumnAlign::Left), -1);
    EXPECT_EQ(cols.AddColumn(QStringLiteral("MOOD"), QString(), TColumnAlign::Left), -1);
    EXPECT_EQ(cols.Count(), 36);

    // After the right-clicked column: Title stands at position 3.
    const int mood = cols.AddColumn(QStringLiteral("MOOD"), QStringLiteral("Mood"), TColumnAlign::Right, 4);
    ASSERT_EQ(mood, 36);
    EXPECT_EQ(cols.Position(mood), 4);
    EXPECT_EQ(cols.Position(6), 5); // Album moved one along

    // A built-in column already has this field, so the edit is refused and the column keeps its
    // old definition.
    EXPECT_FALSE(cols.EditColumn(mood, QStringLiteral("title"), QStringLiteral("T"), TColumnAlign::Left));
    EXPECT_TRUE(cols.EditColumn(mood, QStringLiteral("MOOD2"), QStringLiteral("Mood 2"), TColumnAlign::Left));
    EXPECT_EQ(cols.Column(mood).text, QStringLiteral("MOOD2\tMood 2\t0"));

    const auto lines = cols.UserColumnLines();
    ASSERT_EQ(lines.size(), 2u);
    // The keys of user columns count from 2, so two columns give Line2 and Line3.
    EXPECT_EQ(lines[0].first, QStringLiteral("Line2"));
    EXPECT_EQ(lines[1].first, QStringLiteral("Line3"));
    EXPECT_EQ(lines[1].second, QStringLiteral("MOOD2\tMood 2\t0"));

    // Built-in columns cannot be deleted.
    EXPECT_FALSE(cols.DeleteColumn(3));
    EXPECT_TRUE(cols.DeleteColumn(both));
    EXPECT_EQ(cols.Count(), 36);
    // Deleting index 35 moves the mood column from 36 down to 35. Its place stays 4, because the
    // deleted column stood behind it.
    EXPECT_EQ(cols.Field(35), QStringLiteral("MOOD2"));
    EXPECT_EQ(cols.Position(35), 4);
    EXPECT_EQ(int(cols.Order().size()), 36);
}

TEST(ColumnsTest, WhichCellsTakeAnEdit)
{
    TListColumns cols;
    // Four user columns, of which only the last is a plain field. A pattern, a function call and a
    // name with a leading underscore are computed, so there is no single field to write an edit
    // to.
    const int pattern =
        cols.AddColumn(QStringLiteral("%artist% - %title%"), QStringLiteral("Both"), TColumnAlign::Left);
    const int function = cols.AddColumn(QStringLiteral("$upper(x)"), QStringLiteral("F"), TColumnAlign::Left);
    const int computed = cols.AddColumn(QStringLiteral("_bitspersample"), QStringLiteral("Bits"), TColumnAlign::Left);
    const int mood = cols.AddColumn(QStringLiteral("mood"), QStringLiteral("Mood"), TColumnAlign::Left);

    std::vector<int> editable = {1, 3, 4, 5, 6, 7, 8, 9, 18, mood};
    for (int i = 20; i < TListColumns::BuiltInCount; ++i) {
        editable.push_back(i);
    }
    // Every column is checked, so one that wrongly becomes editable fails as surely as one that
    // stops being so. Among the built-in ones 0, 2, 10 to 17 and 19 must refuse.
    for (int i = 0; i < cols.Count(); ++i) {
        const bool expected = std::find(editable.begin(), editable.end(), i) != editable.end();
        EXPECT_EQ(cols.IsEditable(i), expected) << i;
    }
    EXPECT_FALSE(cols.IsEditable(pattern));
    EXPECT_FALSE(cols.IsEditable(function));
    EXPECT_FALSE(cols.IsEditable(computed));

    // Column 1 shows the file name, so editing it renames the file instead of writing a field.
    EXPECT_TRUE(cols.EditOf(1).rename);
    EXPECT_EQ(cols.EditOf(5).field, QStringLiteral("TRACK"));
    // The cell shows number and total as one text, so the edit goes to the number field and names
    // the total as the one to clear.
    EXPECT_EQ(cols.EditOf(5).cleared, QStringLiteral("TOTALTRACKS"));
    EXPECT_EQ(cols.EditOf(22).cleared, QStringLiteral("TOTALDISCS"));
    EXPECT_EQ(cols.EditOf(mood).field, QStringLiteral("MOOD"));
    EXPECT_TRUE(cols.EditOf(pattern).field.isEmpty());
}

TEST(ColumnsTest, SettingsTextPositionsAreAppliedInAscendingOrder)
{
    TListColumns cols;
    // Items read width:place:visible and start at column 1. Column 1 asks for place 2 and column 2
    // for place 1. Taken in text order, column 2 would come from place 25 and push column 1 on to
    // 3, so the lower place has to be applied first.
    cols.ApplySettingsText(QStringLiteral("50:2:1,80:1:0,"));
    EXPECT_EQ(cols.Position(2), 1);
    EXPECT_EQ(cols.Column(2).width, 80);
    EXPECT_FALSE(cols.Column(2).visible);
    EXPECT_EQ(cols.Position(1), 2);
    EXPECT_EQ(cols.Column(1).width, 50);
    // Columns the text does not mention keep their design width and order.
    EXPECT_EQ(cols.Column(3).width, 170);
    EXPECT_EQ(cols.Position(3), 3);
    EXPECT_EQ(cols.Position(0), 0);

    // Damaged items: no width gives 10, no position gives 1, runs of commas
    // count as one, items beyond the last column are ignored.
    TListColumns damaged;
    QString text = QStringLiteral("x:y:1,,,");
    // These 40 items are meant for columns 2 to 41. Only 2 to 34 exist, so the last seven are
    // dropped and the count stays 35.
    for (int i = 0; i < 40; ++i) {
        text += QStringLiteral("60:%1:1,").arg(i + 2);
    }
    damaged.ApplySettingsText(text);
    EXPECT_EQ(damaged.Column(1).width, 10);
    EXPECT_EQ(damaged.Position(1), 1);
    EXPECT_EQ(damaged.Count(), 35);
    EXPECT_EQ(int(damaged.Order().size()), 35);

    // What is written is read back the same.
    TListColumns a;
    a.AddStoredColumn(QStringLiteral("MOOD\tMood\t1"));
    a.SetPosition(35, 2);
    a.SetWidth(4, 333);
    a.SetVisible(8, false);
    TListColumns b;
    // The user column must exist before the layout is applied, or its item would count as one
    // beyond the last column and be lost.
    b.AddStoredColumn(a.UserColumnLines()[0].second);
    b.ApplySettingsText(a.SettingsText());
    EXPECT_EQ(b.SettingsText(), a.SettingsText());
    EXPECT_EQ(b.Order(), a.Order());
    // The alignment comes from the stored definition, as the layout text holds only width, place
    // and visibility.
    EXPECT_EQ(b.Column(35).align, TColumnAlign::Right);
}

TEST(ColumnsTest, ResetBringsBackTheDefaults)
{
    TListColumns cols;
    cols.AddColumn(QStringLiteral("MOOD"), QStringLiteral("Mood"), TColumnAlign::Left, 3);
    cols.SetVisible(9, true);  // Comment, hidden by default
    cols.SetVisible(8, false); // Genre, visible by default
    cols.SetWidth(3, 999);
    cols.SetPosition(2, 1);
    cols.Reset();
    EXPECT_EQ(cols.Count(), TListColumns::BuiltInCount);
    EXPECT_FALSE(cols.Column(9).visible);
    EXPECT_FALSE(cols.Column(8).visible); // a column the user hid stays hidden
    EXPECT_EQ(cols.Column(3).width, 170);
    cols.SetVisible(8, true);
    // With Genre shown again the text equals the default, so its visibility was the only thing
    // Reset had kept.
    EXPECT_EQ(cols.SettingsText(), TListColumns::DefaultSettingsText);
}

TEST(ColumnsTest, HeaderCaptionsComeFromTheLanguageTexts)
{
    TListColumns cols;
    const int both = cols.AddColumn(QStringLiteral("%artist% - %title%"), QStringLiteral("Both"), TColumnAlign::Left);
    // Stands in for the language file: one key is known and the others give "(n/a)". That answer
    // must not reach the header, so column 12 falls back to its own name and the user column shows
    // its caption.
    const auto lookup = [](const QString &key) {
        return key == u"str_field_Artist" ? QStringLiteral("Interpret") : QStringLiteral("(n/a)");
    };
    EXPECT_EQ(cols.HeaderCaption(3, lookup), QStringLiteral("Interpret"));
    EXPECT_EQ(cols.HeaderCaption(both, lookup), QStringLiteral("Both"));
    EXPECT_EQ(cols.HeaderCaption(12, lookup), QStringLiteral("_Length"));
    EXPECT_TRUE(cols.HeaderCaption(0, lookup).isEmpty());
}
