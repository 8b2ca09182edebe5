/*
 * Checks the rules that rewrite field values by running them against scripts held in the global
 * Settings(). A test fills ActGroups and ActItems through the fixture, then passes a value to
 * ApplyTransformRules or a whole record to SeedRuleTargetFields or TransformRecord, and compares
 * the result. Since that state is shared, the fixture empties both lists after each test. The
 * RuleList tests call the target matching and the ordering directly, with no scripts installed.
 */
#include "metadata/metadata.h"
#include "script/settings.h"
#include "script/transform.h"

#include <gtest/gtest.h>

namespace {

// Installs scripts for one test and removes them afterwards.
class Scripts : public ::testing::Test {
protected:
    // Runs even when an expectation failed, so a script left in the global settings cannot change
    // the values of the next test.
    void TearDown() override
    {
        Settings().ActGroups.clear();
        Settings().ActItems.clear();
    }

    // The list owns the script through a pointer, so the returned reference survives later calls
    // that grow the list, but not a clear() of ActGroups.
    TActGrp &script(const QString &target, int cc = 0, const QString &fmt = QString())
    {
        auto g = std::make_unique<TActGrp>();
        g->check = true;
        g->id = nextId_++;
        // The position follows the id, so scripts are ordered as the test created them.
        g->pos = g->id;
        g->target = target;
        g->cc = int8_t(cc);
        g->fmt = fmt;
        Settings().ActGroups.push_back(std::move(g));
        return *Settings().ActGroups.back();
    }

    void action(const TActGrp &g, const QString &find, const QString &replace, bool re = false, bool cs = false,
                bool ww = false)
    {
        auto a = std::make_unique<TActItem>();
        // An action belongs to its script by id, not by its place in the list.
        a->idx = g.id;
        a->str1 = find;
        a->str2 = replace;
        a->re = re;
        a->cs = cs;
        a->ww = ww;
        Settings().ActItems.push_back(std::move(a));
    }

private:
    int nextId_ = 0;
};

} // namespace

TEST_F(Scripts, AllTargetUpperCasesEveryFieldButTechnicalOnes)
{
    script(QStringLiteral("--all"), 2);
    // Mode 2 is upper case. The ß stays as it is: the mapping does not expand it to SS, which
    // would change the length.
    EXPECT_EQ(ApplyTransformRules(QStringLiteral("café ß"), QStringLiteral("title"), nullptr),
              QStringLiteral("CAFÉ ß"));
    EXPECT_EQ(ApplyTransformRules(QStringLiteral("name"), QStringLiteral("--filename"), nullptr),
              QStringLiteral("NAME"));
    EXPECT_EQ(ApplyTransformRules(QStringLiteral("mp3"), QStringLiteral("--fileext"), nullptr),
              QStringLiteral("MP3"));
    EXPECT_EQ(ApplyTransformRules(QStringLiteral("x"), QStringLiteral("_LENGTH"), nullptr), QStringLiteral("x"));
}

TEST_F(Scripts, TagTargetSkipsTechnicalFieldsAndExclusions)
{
    // The blank after the comma is not part of the entry, and the exclusion ignores case: "-TITLE"
    // also shuts out the field "title" below.
    script(QStringLiteral("--tag, -TITLE"), 2);
    struct Case {
        const char *field;
        const char *expected;
    } cases[] = {{"ARTIST", "ABC"}, {"title", "abc"}, {"--filename", "abc"}, {"--fileext", "abc"},
                 {"sourcestring", "abc"}, {"FOLDERNAME", "abc"}};
    for (const auto &c : cases) {
        EXPECT_EQ(ApplyTransformRules(QStringLiteral("abc"), QString::fromLatin1(c.field), nullptr),
                  QString::fromLatin1(c.expected))
            << c.field;
    }
}

TEST_F(Scripts, TagTargetAloneChangesEveryTagField)
{
    script(QStringLiteral("--tag"), 1);
    EXPECT_EQ(ApplyTransformRules(QStringLiteral("ÀБC"), QStringLiteral("TITLE"), nullptr), QStringLiteral("àбc"));
}

TEST_F(Scripts, ValuePatternRebuildsFromTheRecord)
{
    // %_field% stands for the value of the field being rewritten, while %year% is looked up in the
    // record without regard to case, giving "Song (2021)".
    script(QStringLiteral("TITLE"), 0, QStringLiteral("%_field% (%year%)"));
    TMetaData m;
    m.SetValue(QStringLiteral("TITLE"), QStringLiteral("Song"));
    m.SetValue(QStringLiteral("YEAR"), QStringLiteral("2021"));
    EXPECT_EQ(ApplyTransformRules(QStringLiteral("Song"), QStringLiteral("TITLE"), &m),
              QStringLiteral("Song (2021)"));
    // Without a record the pattern step is skipped.
    EXPECT_EQ(ApplyTransformRules(QStringLiteral("Song"), QStringLiteral("TITLE"), nullptr), QStringLiteral("Song"));
}

TEST_F(Scripts, CaseModesAndExtensions)
{
    // One mode, two results: TITLE gets a capital at each word start, counting the letters after a
    // hyphen or a bracket but not after an apostrophe, while an extension becomes plain lower
    // case.
    script(QStringLiteral("TITLE,--fileext"), 3);
    EXPECT_EQ(ApplyTransformRules(QStringLiteral("o'neil-smith (live)"), QStringLiteral("TITLE"), nullptr),
              QStringLiteral("O'neil-Smith (Live)"));
    EXPECT_EQ(ApplyTransformRules(QStringLiteral("FLAC"), QStringLiteral("--fileext"), nullptr),
              QStringLiteral("flac"));
}

TEST_F(Scripts, CaseModesMapTheDottedCapitalI)
{
    // Standard Unicode lower-casing turns İ into an i plus a combining dot; the expected values
    // hold a plain i instead.
    const std::pair<int, const char16_t *> modes[] = {{1, u"izmir"}, {2, u"İZMİR"}, {3, u"Izmir"}, {4, u"Izmir"}};
    for (const auto &[mode, want] : modes) {
        // Without this the scripts would pile up: mode 2 would receive "izmir" from mode 1 and
        // return "IZMIR", with the dots lost.
        Settings().ActGroups.clear();
        script(QStringLiteral("TITLE"), mode);
        EXPECT_EQ(ApplyTransformRules(QStringLiteral("İZMİR"), QStringLiteral("TITLE"), nullptr),
                  QString::fromUtf16(want))
            << mode;
    }
}

TEST_F(Scripts, ActionsRunInOrderAcrossScripts)
{
    TActGrp &first = script(QStringLiteral("ARTIST"));
    action(first, QStringLiteral("feat."), QStringLiteral("ft."), false, false, true);
    // \w has to match Cyrillic letters here. After both actions the value is "Петров and Иван ft.
    // X".
    action(first, QStringLiteral("(\\w+) & (\\w+)"), QStringLiteral("$2 and $1"), true);
    TActGrp &second = script(QStringLiteral("ARTIST"), 2);
    // This script's upper-casing comes before its actions: the value is already "ПЕТРОВ AND ИВАН
    // FT. X" when the case-sensitive search for "AND" runs. In the other order "and" would not
    // match.
    action(second, QStringLiteral("AND"), QStringLiteral("+"), false, true);
    EXPECT_EQ(ApplyTransformRules(QStringLiteral("Иван & Петров feat. X"), QStringLiteral("ARTIST"), nullptr),
              QStringLiteral("ПЕТРОВ + ИВАН FT. X"));
}

TEST_F(Scripts, EmptyFindSetsTheValueAndBadExpressionsChangeNothing)
{
    TActGrp &g = script(QStringLiteral("GENRE"));
    action(g, QStringLiteral("(unclosed"), QStringLiteral("x"), true);
    EXPECT_EQ(ApplyTransformRules(QStringLiteral("Rock"), QStringLiteral("GENRE"), nullptr), QStringLiteral("Rock"));
    // An empty plain search replaces the whole value. The broken expression is still in the script
    // ahead of this action, so the result also shows that it does not stop the actions after it.
    action(g, QString(), QStringLiteral("Jazz"));
    EXPECT_EQ(ApplyTransformRules(QStringLiteral("Rock"), QStringLiteral("GENRE"), nullptr), QStringLiteral("Jazz"));
}

TEST_F(Scripts, DisabledScriptsAndLongValuesPassThrough)
{
    script(QStringLiteral("--all"), 2).check = false;
    EXPECT_EQ(ApplyTransformRules(QStringLiteral("abc"), QStringLiteral("TITLE"), nullptr), QStringLiteral("abc"));
    script(QStringLiteral("--all"), 2);
    // The length limit is inclusive: 4096 characters are still transformed, 4097 come back
    // untouched.
    const QString longValue(4097, QLatin1Char('a'));
    EXPECT_EQ(ApplyTransformRules(longValue, QStringLiteral("TITLE"), nullptr), longValue);
    const QString limit(4096, QLatin1Char('a'));
    EXPECT_EQ(ApplyTransformRules(limit, QStringLiteral("TITLE"), nullptr), QString(4096, QLatin1Char('A')));
}

TEST_F(Scripts, SeedingGivesNamedEmptyTargetsAZero)
{
    // TITLE already has a value and keeps it; ALBUM is empty and gets "0".
    script(QStringLiteral("TITLE;ALBUM"), 0, QStringLiteral("%artist% - %_field%"));
    script(QStringLiteral("--all,COMMENT"), 0, QStringLiteral("x")); // has a "-": never seeds
    script(QStringLiteral("GENRE"));                                  // no value pattern: never seeds
    TMetaData m;
    m.SetValue(QStringLiteral("ARTIST"), QStringLiteral("A"));
    m.SetValue(QStringLiteral("TITLE"), QStringLiteral("T"));
    SeedRuleTargetFields(m);
    EXPECT_EQ(m.GetValue(u"TITLE"), QStringLiteral("T"));
    EXPECT_EQ(m.GetValue(u"ALBUM"), QStringLiteral("0"));
    EXPECT_TRUE(m.GetValue(u"COMMENT").isEmpty());
    EXPECT_TRUE(m.GetValue(u"GENRE").isEmpty());
}

TEST_F(Scripts, TransformRecordRunsOverEveryField)
{
    // ALBUM is missing from the record, so it must be seeded before the rules run; %_field% then
    // reads the seed.
    script(QStringLiteral("ALBUM"), 0, QStringLiteral("%artist% - %_field%"));
    TMetaData m;
    m.SetValue(QStringLiteral("ARTIST"), QStringLiteral("A"));
    TransformRecord(m);
    // The seeded "0" is replaced by the value pattern.
    EXPECT_EQ(m.GetValue(u"ALBUM"), QStringLiteral("A - 0"));
    EXPECT_EQ(m.GetValue(u"ARTIST"), QStringLiteral("A"));
}

TEST(RuleList, SelectionByTargetList)
{
    // A non-empty token selects fields through that token alone, so "TITLE" does not pick TITLE
    // when asked with "--all", and an exclusion wins over the token. Empty entries are skipped,
    // line breaks separate like commas, and quotes keep "a,b" together as one entry, quotes
    // included.
    struct Case {
        const char *list;
        const char *field;
        const char *token;
        bool expected;
    } cases[] = {
        {"", "TITLE", "", false},
        {"title, artist", "ARTIST", "", true},
        {" ;TITLE;;", "title", "", true},
        {"--all", "TITLE", "--all", true},
        {"--all,-TITLE", "TITLE", "--all", false},
        {"--all,-TITLE", "ARTIST", "--all", true},
        {"TITLE", "TITLE", "--all", false},
        {"\"a,b\",c", "\"a,b\"", "", true},
        {"a\r\nb", "B", "", true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(FieldInRuleList(QString::fromUtf8(c.list), QString::fromUtf8(c.field), QString::fromUtf8(c.token)),
                  c.expected)
            << c.list << " / " << c.field << " / " << c.token;
    }
}

TEST(RuleList, GroupsSortByPosition)
{
    TActGrp a;
    a.pos = 1;
    TActGrp b;
    b.pos = 10;
    EXPECT_LT(CompareRuleGroups(a, b), 0);
    EXPECT_GT(CompareRuleGroups(b, a), 0);
    EXPECT_EQ(CompareRuleGroups(a, a), 0);
}

TEST_F(Scripts, RunawayGrowthIsCappedPerAction)
{
    // An empty expression matches between every two characters: four such
    // actions would make a 4096-character value about 280 billion long.
    TActGrp &g = script(QStringLiteral("TITLE"));
    // Uncapped, the first action inserts 16 characters at 4097 places and gives 69648; the second
    // would reach 1184032, already past the limit of 1048576 checked below.
    for (int i = 0; i < 4; ++i) {
        action(g, QString(), QStringLiteral("0123456789abcdef"), true);
    }
    const QString out = ApplyTransformRules(QString(4096, QLatin1Char('x')), QStringLiteral("TITLE"), nullptr);
    EXPECT_LE(out.size(), qsizetype(1) << 20);
    // The cap must not throw away all the growth and hand back the input.
    EXPECT_GT(out.size(), 4096);
}
