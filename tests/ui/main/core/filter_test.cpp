/*
 * Checks how a filter text decides which metadata records stay visible. Record() builds a record
 * in memory and Options() the settings; the tests feed both to a TFileFilter and ask Mode(),
 * IsValid() or Matches(). The last test hands filters to RenderRows(), which applies them to pairs
 * of id and record pointer and returns grouped or flat rows, or no value for an invalid
 * expression. The files named by the records are not created here, so results rest on the names
 * and field values set in each test.
 */
#include "ui/main/core/filter.h"

#include "metadata/metadata.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace {

TMetaData Record(const QString &fileName, std::initializer_list<std::pair<const char *, QString>> fields)
{
    TMetaData md;
    md.SetFileName(fileName);
    for (const auto &[name, value] : fields) {
        md.SetValue(QString::fromLatin1(name), value);
    }
    return md;
}

// The default field list covers the file name and the tags, so a test names fields only when they
// matter. Further switches such as wholeWords or regex are set on the returned copy before a
// filter is built from it.
TFilterOptions Options(const QString &text, const QString &fields = QStringLiteral("--ALL"))
{
    TFilterOptions o;
    o.text = text;
    o.fields = fields;
    return o;
}

} // namespace

TEST(FilterTest, ModeFollowsTheExpansionOnAnEmptyRecord)
{
    struct Case {
        const char *text;
        TFilterMode mode;
    };
    // The Script rows hold placeholders that yield nothing on an empty record. A stray % or $ that
    // forms no complete expression leaves the text a plain search, so "50% off" can be typed as it
    // is.
    const Case cases[] = {
        {"", TFilterMode::ShowAll},        {"rock", TFilterMode::Text},
        {"%artist%", TFilterMode::Script}, {"$if(%comment%,x,)", TFilterMode::Script},
        {"100%", TFilterMode::Text}, // a literal percent sign
        {"50% off", TFilterMode::Text},    {"$", TFilterMode::Text},
        {"US$ 5", TFilterMode::Text},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TFileFilter(Options(QString::fromUtf8(c.text))).Mode(), c.mode) << c.text;
    }
}

TEST(FilterTest, ScriptExpressionKeepsEntriesWhoseExpansionIsNotEmpty)
{
    const TMetaData withArtist = Record("/m/a.mp3", {{"ARTIST", "Nina"}});
    const TMetaData withComment = Record("/m/b.mp3", {{"COMMENT", "remaster"}});
    // Both the title and the file name contain the word "artist" but there is no ARTIST field, so
    // a plain text search would match where the expansion of %artist% is empty.
    const TMetaData bare = Record("/m/artist.mp3", {{"TITLE", "artist"}});

    const TFileFilter artist(Options("%artist%"));
    EXPECT_TRUE(artist.Matches(withArtist));
    EXPECT_FALSE(artist.Matches(withComment));
    EXPECT_FALSE(artist.Matches(bare)); // the text is not searched as such

    // The field list plays no part in a script expression.
    const TFileFilter comment(Options("$if(%comment%,x,)", "TITLE"));
    // This record has no TITLE at all, yet it matches: the expression expands to "x" because
    // COMMENT is set. For withArtist it expands to the empty third argument, which hides the
    // entry.
    EXPECT_TRUE(comment.Matches(withComment));
    EXPECT_FALSE(comment.Matches(withArtist));
}

TEST(FilterTest, PlainTextOverTheFieldList)
{
    const TMetaData liveInComment = Record("/m/studio.mp3", {{"TITLE", "Song"}, {"COMMENT", "recorded live"}});
    // The word stands in the name and in the comment, so leaving COMMENT out must still find it
    // through the name.
    const TMetaData liveInName = Record("/m/live at home.mp3", {{"COMMENT", "live"}});
    const TMetaData liveInTitle = Record("/m/x.mp3", {{"TITLE", "Live Forever"}});
    const TMetaData hundred = Record("/m/y.mp3", {{"ALBUM", "100% Hits"}});

    struct Case {
        const char *text;
        const char *fields;
        const TMetaData *md;
        bool shown;
    };
    // Field names may be split by commas or semicolons, with blanks around them and in either
    // case, as " title ; artist " shows. A leading minus takes a field out of a group such as
    // --ALL, but not one that is also named by itself.
    const Case cases[] = {
        {"live", "--ALL,-COMMENT", &liveInComment, false},
        {"live", "--ALL,-COMMENT", &liveInName, true},
        {"live", "--ALL,-COMMENT", &liveInTitle, true},
        {"live", "--ALL", &liveInComment, true},
        {"live", "--TAG", &liveInComment, true},
        {"home", "--TAG", &liveInName, false}, // --TAG leaves the file name out
        {"home", "--FILENAME", &liveInName, true},
        {"live", "--FILENAME", &liveInTitle, false},
        {"x.mp3", "TITLE", &liveInTitle, false}, // a field list without the file name
        {"forever", " title ; artist ", &liveInTitle, true},
        {"forever", "ARTIST", &liveInTitle, false},
        {"live", "comment,--TAG,-COMMENT", &liveInComment, true}, // named outright wins
        {"100%", "--ALL", &hundred, true},
        {"100%", "--ALL", &liveInTitle, false},
    };
    for (const Case &c : cases) {
        const TFileFilter f(Options(QString::fromUtf8(c.text), QString::fromUtf8(c.fields)));
        // Checked for each row, "100%" included, so that the result below comes from a text search
        // and not from a script expansion.
        EXPECT_EQ(f.Mode(), TFilterMode::Text);
        EXPECT_EQ(f.Matches(*c.md), c.shown)
            << c.text << " in " << c.fields << " of " << c.md->FileName().toStdString();
    }
}

TEST(FilterTest, CaseAndWholeWords)
{
    const TMetaData lovely = Record("/m/a.mp3", {{"TITLE", "Lovely"}});
    const TMetaData myLove = Record("/m/b.mp3", {{"TITLE", "My Love"}});
    // In "lovely love-song" the first hit is followed by a letter and fails as a whole word; the
    // second has a blank before it and a hyphen after it. A search that gave up after the first
    // hit would miss it.
    const TMetaData loveDash = Record("/m/c.mp3", {{"TITLE", "lovely love-song"}});

    TFilterOptions words = Options("love");
    words.wholeWords = true;
    EXPECT_FALSE(TFileFilter(words).Matches(lovely));
    EXPECT_TRUE(TFileFilter(words).Matches(myLove));
    EXPECT_TRUE(TFileFilter(words).Matches(loveDash)); // the second occurrence stands alone

    TFilterOptions plain = Options("love");
    EXPECT_TRUE(TFileFilter(plain).Matches(lovely));
    // Each check builds a new filter from the options, so the changed switch applies from here on.
    // "Lovely" is now missed for its capital L, while the lower-case title still matches.
    plain.caseSensitive = true;
    EXPECT_FALSE(TFileFilter(plain).Matches(lovely));
    EXPECT_TRUE(TFileFilter(plain).Matches(loveDash));
}

TEST(FilterTest, RegularExpressions)
{
    const TMetaData md = Record("/m/a.mp3", {{"TITLE", "Track 07 (Live)"}});
    struct Case {
        const char *text;
        bool caseSensitive;
        bool valid;
        bool shown;
    };
    // An expression may hit anywhere in a value: \d{2} finds the 07 in the middle. The anchors
    // hold to the ends of the value, so ^Live fails because "Live" comes after "Track 07 (".
    const Case cases[] = {
        {"\\d{2}", false, true, true}, {"^track", false, true, true},
        {"^track", true, true, false}, {"\\(live\\)$", false, true, true},
        {"^Live", false, true, false}, {"(", false, false, false}, // invalid: the caller keeps its rows
        {"[a-", false, false, false},
    };
    for (const Case &c : cases) {
        TFilterOptions o = Options(QString::fromUtf8(c.text));
        o.regex = true;
        o.caseSensitive = c.caseSensitive;
        const TFileFilter f(o);
        // Matches() is false both for a valid expression without a hit, such as ^Live, and for a
        // broken one, so IsValid() is what tells the two apart.
        EXPECT_EQ(f.IsValid(), c.valid) << c.text;
        EXPECT_EQ(f.Matches(md), c.shown) << c.text;
    }
}

// Matching is a real search: a value holding the old marker character does
// not pass filters it does not contain.
TEST(FilterTest, MarkerCharacterInAValueMatchesNothingElse)
{
    // Neither the title nor the file name contains a z, so the two z filters could match only if
    // U+2234 were given a special meaning.
    const TMetaData md = Record("/m/a.mp3", {{"TITLE", QStringLiteral("therefore \u2234")}});
    TFilterOptions plain = Options("zzz");
    EXPECT_FALSE(TFileFilter(plain).Matches(md));
    TFilterOptions re = Options("^z+$");
    re.regex = true;
    EXPECT_FALSE(TFileFilter(re).Matches(md));
    EXPECT_TRUE(TFileFilter(Options(QStringLiteral("\u2234"))).Matches(md));
}

TEST(FilterTest, LongValuesAreNotSearched)
{
    // The value is seven characters over the limit, and the word lies wholly in the part beyond
    // it.
    const QString lyrics = QString(kFilterValueLimit, u'a') + QStringLiteral(" needle");
    const TMetaData md = Record("/m/a.mp3", {{"LYRICS", lyrics}, {"TITLE", "x"}});
    EXPECT_FALSE(TFileFilter(Options("needle")).Matches(md));
    // Cutting from the left keeps the word and leaves exactly kFilterValueLimit characters: a
    // value of just that length is still searched.
    const TMetaData shorter = Record("/m/a.mp3", {{"LYRICS", lyrics.right(kFilterValueLimit)}});
    EXPECT_TRUE(TFileFilter(Options("needle")).Matches(shorter));
}

TEST(FilterTest, RenderRowsFiltersAndGroupsInViewOrder)
{
    std::vector<TMetaData> records;
    const char *const data[][2] = {{"Live One", "A"}, {"Studio", "A"}, {"Live Two", "a"}, {"Live Three", "B"}};
    for (const auto &d : data) {
        TMetaData md = Record("/m/x.mp3", {{"TITLE", QString::fromUtf8(d[0])}});
        md._grp = QString::fromUtf8(d[1]);
        records.push_back(md);
    }
    TEntryRecords entries;
    // The pointers are taken only after all records are stored, because a push_back that
    // reallocates the vector would leave earlier ones dangling. Ids start at 100 so that an id
    // cannot be mistaken for a row index.
    for (size_t i = 0; i < records.size(); ++i) {
        entries.emplace_back(int(i) + 100, &records[i]);
    }

    // The filter drops Studio (101) and leaves the keys A, a and B. Keys are compared without
    // regard to case, so 100 and 102 form one group under the first spelling, and 103 stands
    // alone.
    const auto grouped = RenderRows(TFileFilter(Options("live")), entries, true);
    ASSERT_TRUE(grouped.has_value());
    ASSERT_EQ(grouped->TopCount(), 2);
    EXPECT_EQ(grouped->Top(0).groupKey, QStringLiteral("A"));
    EXPECT_EQ(grouped->Top(0).children, (std::vector<int>{100, 102})); // Studio no longer splits the run
    EXPECT_EQ(grouped->Top(1).children, (std::vector<int>{103}));

    const auto flat = RenderRows(TFileFilter(Options("")), entries, false);
    ASSERT_TRUE(flat.has_value());
    EXPECT_EQ(flat->EntriesInOrder(), (std::vector<int>{100, 101, 102, 103}));

    // A broken expression gives no value at all, which differs from a result with zero rows.
    TFilterOptions broken = Options("(");
    broken.regex = true;
    EXPECT_FALSE(RenderRows(TFileFilter(broken), entries, true).has_value());
}
