// The genre lists: offered standard genres, the user's genres, the drop-down
// list made of both and the user's genre files.

#include "support/testsupport.h"
#include "ui/main/core/genrelists.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

using namespace testsupport;

TEST(GenreLists, HiddenGenresLeaveTheDropDownUntilAllAreChecked)
{
    TGenreLists g;
    // The numbers are positions in the standard genre list, not rows of the drop-down.
    g.SetHidden({0, 1});
    g.SetUser({"Zouk", "Blues"});
    const QStringList items = g.CreateGenreList();
    // One empty entry, two user genres, and the standard genres less the two hidden ones.
    ASSERT_EQ(items.size(), 1 + 2 + kGenreCount - 2);
    EXPECT_EQ(items.mid(0, 3), (QStringList{"", "Zouk", "Blues"}));
    // "Blues" (0) stands only in the user block; "Classic Rock" (1) is gone.
    EXPECT_EQ(items.count("Blues"), 1);
    EXPECT_FALSE(items.contains("Classic Rock"));
    EXPECT_EQ(g.Hidden(), (QList<int>{0, 1}));
    // Skips the empty entry and the user block, which keeps its own order (Zouk before Blues).
    // Only the standard genres after it are sorted, ignoring case.
    const QStringList standard = items.mid(3);
    for (int i = 1; i < standard.size(); ++i) {
        EXPECT_LE(standard[i - 1].compare(standard[i], Qt::CaseInsensitive), 0) << i;
    }

    // Offering all empties the hidden list, so Blues now appears in both blocks. Offering none
    // leaves just the empty entry and the user's genres.
    g.SetAllOffered(true);
    const QStringList all = g.CreateGenreList();
    EXPECT_EQ(all.count("Blues"), 2);
    EXPECT_TRUE(all.contains("Classic Rock"));
    EXPECT_TRUE(g.Hidden().isEmpty());
    g.SetAllOffered(false);
    EXPECT_EQ(g.CreateGenreList(), (QStringList{"", "Zouk", "Blues"}));
}

TEST(GenreLists, UserRowsMoveWithinTheList)
{
    TGenreLists g;
    g.SetUser({"a", "b", "c"});
    // A move past either end is refused and changes nothing, as the order checked below confirms.
    EXPECT_FALSE(g.MoveUser(0, -1));
    EXPECT_FALSE(g.MoveUser(2, 1));
    EXPECT_TRUE(g.MoveUser(0, 1));
    EXPECT_EQ(g.User(), (QStringList{"b", "a", "c"}));
    // AddUser() returns the new row, 3, which is then renamed to "d". Removing row 0 takes out
    // "b", the genre that the move had brought to the front.
    EXPECT_EQ(g.AddUser("My Genre"), 3);
    g.SetUserText(3, "d");
    g.RemoveUser(0);
    EXPECT_EQ(g.User(), (QStringList{"a", "c", "d"}));
}

TEST(GenreLists, GenreFilesAreUtf8WithCrLfAndStopAtAnEmptyLine)
{
    TempDir dir;
    const QStringList genres{"Ska", QString::fromUtf8("Эстрада"), "Dub"};
    // The return value is the path really written. Only a lower-case .txt ending is kept; any
    // other name, even one ending in .TXT, has .txt added.
    EXPECT_EQ(SaveGenreFile(dir.file("genres.csv"), genres), dir.file("genres.csv.txt"));
    EXPECT_EQ(SaveGenreFile(dir.file("genres.TXT"), genres), dir.file("genres.TXT.txt"));
    EXPECT_EQ(SaveGenreFile(dir.file("genres.txt"), genres), dir.file("genres.txt"));
    EXPECT_EQ(ReadAll(dir.file("genres.csv.txt")), QString::fromUtf8("Ska\r\nЭстрада\r\nDub\r\n").toUtf8());
    QStringList loaded;
    ASSERT_TRUE(LoadGenreFile(dir.file("genres.txt"), &loaded));
    EXPECT_EQ(loaded, genres);

    WriteAll(dir.file("gap.txt"), "One\r\nTwo\r\n\r\nFour\r\n");
    // Loading replaces the previous contents of the list: the three genres read before are gone.
    ASSERT_TRUE(LoadGenreFile(dir.file("gap.txt"), &loaded));
    EXPECT_EQ(loaded, (QStringList{"One", "Two"}));
    QStringEncoder le(QStringEncoder::Utf16LE);
    // The byte order mark is put in front by hand, since the encoder does not write one by
    // default.
    WriteAll(dir.file("wide.txt"), "\xFF\xFE" + QByteArray(le.encode(QString::fromUtf8("Эстрада\r\nDub"))));
    ASSERT_TRUE(LoadGenreFile(dir.file("wide.txt"), &loaded));
    EXPECT_EQ(loaded, (QStringList{QString::fromUtf8("Эстрада"), "Dub"}));
    EXPECT_FALSE(LoadGenreFile(dir.file("missing.txt"), &loaded));
}
