/*
 * Checks how tag fields are read out of a file name with a mask. SourceTextForMask first reduces a
 * path to the part the mask covers and runs the source string scripts from the shared settings
 * over it. TagsFromMask then cuts such a text at the literals between the placeholders and adds
 * the pieces to a TMetaData. The tests call the two steps separately, so a failure points to one
 * of them.
 */
#include "metadata/metadata.h"
#include "script/mask.h"
#include "script/settings.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Fields = std::vector<std::pair<QString, QString>>;

// Copies the fields in their stored order, so comparing the result checks order as well as ids and
// values. Ids are in upper case although the masks write them in lower case.
Fields fieldsOf(const TMetaData &m)
{
    Fields out;
    for (const auto &f : m.Fields()) {
        out.emplace_back(f.id, f.value);
    }
    return out;
}

} // namespace

// Each field ends at the first match of the literal after it: "A - B - C" gives the artist "A",
// and the title takes "B - C". Without a literal between two placeholders the first one gets
// nothing and no field is stored. Text in angle brackets is not searched for in the source but put
// around the value, so "Best 2" gives "Disc 2", and an empty value still leaves "Disc".
TEST(TagsFromMask, CutsTheSourceByTheLiteralsBetweenPlaceholders)
{
    struct Case {
        const char *name;
        QString mask;
        QString source;
        bool append;
        Fields expected;
    } cases[] = {
        {"last field takes the rest", QStringLiteral("%artist% - %title%"), QStringLiteral("A - B - C"), false,
         {{"ARTIST", "A"}, {"TITLE", "B - C"}}},
        {"no literal between two placeholders", QStringLiteral("%artist%%title%"), QStringLiteral("A - B"), false,
         {{"TITLE", "A - B"}}},
        {"leading literal is skipped", QStringLiteral("[%track%] %title%"), QStringLiteral("[07] Song"), false,
         {{"TRACK", "07"}, {"TITLE", "Song"}}},
        {"repeated field joined directly", QStringLiteral("%title% (%title%)"), QStringLiteral("One (Two)"), false,
         {{"TITLE", "OneTwo"}}},
        {"repeated field joined by a blank", QStringLiteral("%title% - %title%"), QStringLiteral("One - Two"), true,
         {{"TITLE", "One Two"}}},
        {"group puts its text around the value", QStringLiteral("%album% <Disc %disc%>"),
         QStringLiteral("Best 2"), false, {{"ALBUM", "Best"}, {"DISC", "Disc 2"}}},
        {"group with an empty value", QStringLiteral("%album% - <Disc %disc%>"), QStringLiteral("Best - "), false,
         {{"ALBUM", "Best"}, {"DISC", "Disc"}}},
        {"group without placeholder is dropped", QStringLiteral("%artist%<xx> - %title%"),
         QStringLiteral("A xx - B"), false, {{"ARTIST", "A xx"}, {"TITLE", "B"}}},
        {"literal missing from the source", QStringLiteral("%artist% - %title%"), QStringLiteral("Only"), false,
         {{"TITLE", "Only"}}},
        {"ignore placeholder is a field like the others", QStringLiteral("%ignore% - %title%"),
         QStringLiteral("01 - T"), false, {{"IGNORE", "01"}, {"TITLE", "T"}}},
        {"dash or hash is no placeholder", QStringLiteral("%a-b%|%title%"), QStringLiteral("%a-b%|T"), false,
         {{"TITLE", "T"}}},
        {"hash is no placeholder either", QStringLiteral("%a#b%|%title%"), QStringLiteral("%a#b%|T"), false,
         {{"TITLE", "T"}}},
        {"values are trimmed", QStringLiteral("%artist%-%title%"), QStringLiteral("  A \t-  B  "), false,
         {{"ARTIST", "A"}, {"TITLE", "B"}}},
        {"Cyrillic and CJK text", QStringLiteral("%artist% - %album%"), QStringLiteral("Иван - 東京"), false,
         {{"ARTIST", "Иван"}, {"ALBUM", "東京"}}},
        {"repeated separators", QStringLiteral("%artist% - %title%"), QStringLiteral("A -  - B"), false,
         {{"ARTIST", "A"}, {"TITLE", "- B"}}},
    };
    for (const auto &c : cases) {
        // A fresh object for each case, because values are joined to what is already there.
        TMetaData m;
        TagsFromMask(c.source, c.mask, m, c.append);
        EXPECT_EQ(fieldsOf(m), c.expected) << c.name;
    }
}

TEST(TagsFromMask, AppendsToExistingValues)
{
    TMetaData m;
    m.SetValue(QStringLiteral("TITLE"), QStringLiteral("Old"));
    TagsFromMask(QStringLiteral("New"), QStringLiteral("%title%"), m, true);
    EXPECT_EQ(m.GetValue(u"TITLE"), QStringLiteral("Old New"));
    // Passing false does not replace the old value. The flag only decides whether a blank goes
    // between old and new, hence "Old NewX".
    TagsFromMask(QStringLiteral("X"), QStringLiteral("%title%"), m, false);
    EXPECT_EQ(m.GetValue(u"TITLE"), QStringLiteral("Old NewX"));
}

TEST(TagsFromMask, FillsAtMostThirtyOneFields)
{
    QString mask;
    QString source;
    for (int i = 1; i <= 33; ++i) {
        // arg() replaces only "%1", so the first round yields the placeholder "%f1%" followed by
        // "|". The source gets "v1|" to match.
        mask += QStringLiteral("%f%1%|").arg(i);
        source += QStringLiteral("v%1|").arg(i);
    }
    TMetaData m;
    TagsFromMask(source, mask, m, false);
    // Two of the 33 placeholders are over the limit; the fields before them must still be filled
    // correctly.
    EXPECT_EQ(m.FieldsCount(), 31);
    EXPECT_EQ(m.GetValue(u"F31"), QStringLiteral("v31"));
    EXPECT_TRUE(m.GetValue(u"F32").isEmpty());
}

TEST(SourceTextForMask, TakesOneFolderPerSlashOfTheMask)
{
    // The number of "/" in the mask sets how many folders stay in front of the name: none gives
    // "01 - Title", two give "Artist/Album/01 - Title". The extension is cut off in each case.
    const QString file = QStringLiteral("/music/Artist/Album/01 - Title.mp3");
    EXPECT_EQ(SourceTextForMask(file, QStringLiteral("%track% - %title%")), QStringLiteral("01 - Title"));
    EXPECT_EQ(SourceTextForMask(file, QStringLiteral("%album%/%track% - %title%")),
              QStringLiteral("Album/01 - Title"));
    EXPECT_EQ(SourceTextForMask(file, QStringLiteral("%artist%/%album%/%title%")),
              QStringLiteral("Artist/Album/01 - Title"));
    // A backslash is an ordinary character in a Linux name.
    EXPECT_EQ(SourceTextForMask(QStringLiteral("/m/a\\b.flac"), QStringLiteral("%a%\\%b%")),
              QStringLiteral("a\\b"));
    // A dot in a folder name is no extension.
    EXPECT_EQ(SourceTextForMask(QStringLiteral("/m/v1.0/track"), QStringLiteral("%title%")),
              QStringLiteral("track"));
}

TEST(SourceTextForMask, RunsTheSourceStringScripts)
{
    auto &s = Settings();
    auto group = std::make_unique<TActGrp>();
    group->check = true;
    group->id = 7;
    group->target = QStringLiteral("sourcestring");
    // The list takes over ownership and leaves the local pointer null, so the fields have to be
    // set before this line.
    s.ActGroups.push_back(std::move(group));
    auto item = std::make_unique<TActItem>();
    // The item carries the group's id, 7, in idx. Together they turn "_" into " ", so "A_B"
    // becomes "A B".
    item->idx = 7;
    item->str1 = QStringLiteral("_");
    item->str2 = QStringLiteral(" ");
    s.ActItems.push_back(std::move(item));
    EXPECT_EQ(SourceTextForMask(QStringLiteral("/m/A_B.mp3"), QStringLiteral("%title%")), QStringLiteral("A B"));
    // The settings are shared, so a script left behind would change the source text in later
    // tests. This empties both lists completely, whatever they held before.
    s.ActGroups.clear();
    s.ActItems.clear();
}

TEST(TagsFromMask, PlaceholdersFromPosition5000AreNotFound)
{
    // The filler decides at which position (counted from 1) "%title%" begins.
    for (const auto &[titlePosition, found] : {std::pair{4999, true}, std::pair{5000, false}}) {
        // 4998 fillers put the placeholder at position 4999, where it is still found; one more
        // moves it to 5000. The source begins with the same filler, so the literal matches and
        // only "T" is left for the title.
        const QString filler(titlePosition - 1, QLatin1Char('x'));
        TMetaData m;
        TagsFromMask(filler + QStringLiteral("T"), filler + QStringLiteral("%title%"), m, false);
        EXPECT_EQ(m.GetValue(u"TITLE"), found ? QStringLiteral("T") : QString()) << titlePosition;
    }
}
