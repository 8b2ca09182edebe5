/*
 * Checks the text helpers with tables of inputs and expected results: number, size and date
 * formatting, replacing and searching with and without regular expressions, comparing, splitting,
 * capitalising, encoding, and printf-like number patterns. Most of them depend on their arguments
 * alone. The exceptions follow the system locale, the time zone or the shared Settings(), and
 * their tests either derive the expected text from the same source or set the state and put it
 * back.
 */
#include "script/settings.h"
#include "script/textutil.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cstdio>
#include <limits>
#include <stdexcept>

namespace {

QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The user's decimal separator, whatever the test machine's locale is.
QString Dec(const char *text)
{
    QString s = QString::fromLatin1(text);
    s.replace(QLatin1Char('.'), QLocale::system().decimalPoint());
    return s;
}

} // namespace

TEST(TextUtil, RoundHalfEven)
{
    struct Case {
        double in;
        int64_t out;
    };
    const Case cases[] = {{0.5, 0},   {1.5, 2}, {2.5, 2}, {-0.5, 0},  {-1.5, -2},
                          {-2.5, -2}, {2.4, 2}, {2.6, 3}, {-2.6, -3}, {7.0, 7}};
    for (const Case &c : cases) {
        EXPECT_EQ(RoundHalfEven(c.in), c.out) << c.in;
    }
}

TEST(TextUtil, FormatDuration)
{
    struct Case {
        int64_t ms;
        const char *out;
    };
    // Milliseconds are dropped, not rounded, so 59999 is still 00:59. The hour part appears from
    // 3600000 on, without a leading zero: 3723000 is 3600 + 120 + 3 seconds, or 1:02:03.
    const Case cases[] = {{0, "00:00"},         {59999, "00:59"},     {185000, "03:05"},      {3599999, "59:59"},
                          {3600000, "1:00:00"}, {3723000, "1:02:03"}, {36000000, "10:00:00"}, {-5000, "00:-05"}};
    for (const Case &c : cases) {
        EXPECT_EQ(FormatDuration(c.ms), QString::fromLatin1(c.out)) << c.ms;
    }
}

TEST(TextUtil, FormatFileSize)
{
    EXPECT_EQ(FormatFileSize(0), QStringLiteral("0 b"));
    EXPECT_EQ(FormatFileSize(1023), QStringLiteral("1023 b"));
    EXPECT_EQ(FormatFileSize(1024), QStringLiteral("1 KB"));
    // 1.5 KB: a half, which goes to the even neighbour.
    EXPECT_EQ(FormatFileSize(1536), QStringLiteral("2 KB"));
    EXPECT_EQ(FormatFileSize(2560), QStringLiteral("2 KB"));
    // The unit is chosen from the byte count before rounding: one byte short of a megabyte is
    // 1023.999 KB, which becomes 1024 KB and not 1.00 MB.
    EXPECT_EQ(FormatFileSize(1048575), QStringLiteral("1024 KB"));
    EXPECT_EQ(FormatFileSize(1572864), Dec("1.50 MB"));
    EXPECT_EQ(FormatFileSize(int64_t(1) << 30), Dec("1.0 GB"));
    // No thousands grouping, whatever the locale.
    EXPECT_EQ(FormatFileSize(int64_t(5000) << 30), Dec("5000.0 GB"));
}

TEST(TextUtil, FormatRfcDateUsesEnglishNames)
{
    // 2024-03-03 (a Sunday) 07:08:09.
    const QDateTime t(QDate(2024, 3, 3), QTime(7, 8, 9));
    const QString s = FormatRfcDate(QDateTimeToDateTime(t));
    // An ASSERT, because the next line would index outside a shorter text.
    ASSERT_GE(s.size(), 3);
    const QChar sep = s.at(s.size() - 3); // the locale's time separator
    EXPECT_EQ(s, QStringLiteral("Sun, 3 Mar 2024 07") + sep + QStringLiteral("08") + sep + QStringLiteral("09"));
    // The first 16 characters end with the year, which leaves out the locale's time separator.
    EXPECT_EQ(FormatRfcDate(QDateTimeToDateTime(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)))).left(16),
              QStringLiteral("Fri, 31 Dec 1999"));
}

TEST(TextUtil, DayCountDateTimes)
{
    EXPECT_EQ(DateTimeToQDateTime(0.0), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    // Whole days count from 30 December 1899 and the fraction is the time of day, so 0.25 is 6
    // o'clock.
    EXPECT_EQ(DateTimeToQDateTime(2.25), QDateTime(QDate(1900, 1, 1), QTime(6, 0)));
    // Before day 0 the fraction still counts forward from midnight.
    EXPECT_EQ(DateTimeToQDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    const QDateTime t(QDate(2021, 7, 15), QTime(13, 45, 30, 250));
    EXPECT_EQ(DateTimeToQDateTime(QDateTimeToDateTime(t)), t);
    EXPECT_FALSE(DateTimeToQDateTime(std::numeric_limits<double>::quiet_NaN()).isValid());
}

TEST(TextUtil, UnixTimesAsLocalDayCounts)
{
    // The fast path of the folder scan must agree with the QDateTime one,
    // in whatever zone the machine is set to.
    for (const char *zone : {"UTC", "Europe/Berlin", "America/St_Johns", "Australia/Lord_Howe"}) {
        qputenv("TZ", zone);
        // Changing the environment is not enough: tzset makes the C library read TZ again.
        tzset();
        // The times include both sides of 01:00 UTC on 31 March 2024, when Berlin goes to summer
        // time, a negative time just past a day boundary, where division must round down, and the
        // year 2100, beyond a signed 32-bit count of seconds.
        for (const int64_t ms : {int64_t(0), int64_t(1), int64_t(999), int64_t(1700000000123),
                                 int64_t(1711846799999), int64_t(1711846800000), int64_t(-86400001),
                                 int64_t(4102444800000)}) {
            const double want = QDateTimeToDateTime(QDateTime::fromMSecsSinceEpoch(ms));
            // The unit is a day, so 1e-9 is about 0.09 milliseconds and a difference of one
            // millisecond still fails.
            EXPECT_NEAR(UnixMsToLocalDateTime(ms), want, 1e-9) << zone << " " << ms;
        }
    }
    qunsetenv("TZ");
    tzset();
}

TEST(TextUtil, ReplaceString)
{
    struct Case {
        const char *source;
        const char *find;
        const char *replace;
        bool cs;
        bool ww;
        const char *out;
    };
    // Replaced text is not searched again, so a to aa ends at six letters. A whole word has no
    // letter or digit beside it, which spares bobcat and cat2. In -a-a the second match follows
    // the X just written, a word character, and is therefore left alone.
    const Case cases[] = {
        {"cat catalogue", "cat", "dog", false, true, "dog catalogue"},
        {"cat catalogue", "cat", "dog", false, false, "dog dogalogue"},
        {"Cat CAT cat", "cat", "x", true, false, "Cat CAT x"},
        {"Cat CAT cat", "cat", "x", false, false, "x x x"},
        {"bobcat cat2 (cat)", "cat", "x", false, true, "bobcat cat2 (x)"},
        {"", "a", "b", false, false, ""},
        {"abc", "", "b", false, false, "abc"},
        {"aaa", "a", "aa", true, false, "aaaaaa"},
        // Whole word: after a replaced match the result's last character is
        // the one before the next match.
        {"-a-a", "-a", "X", true, true, "X-a"},
        // The sharp s has no single-character upper case; it stays one
        // character, so the match that follows is found at the right place.
        {"Straße Cat", "cat", "Dog", false, true, "Straße Dog"},
        {"STRASSE straße", "straße", "x", false, false, "STRASSE x"},
        // Letters whose full upper case is longer (ligature fi, ŉ) keep
        // their place.
        {"ﬁ ŉ cat ﬁ", "cat", "dog", false, false, "ﬁ ŉ dog ﬁ"},
        {"ﬁcat", "CAT", "dog", false, true, "ﬁcat"},
        {"Привет мир", "МИР", "свет", false, true, "Привет свет"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ReplaceString(U(c.source), U(c.find), U(c.replace), c.cs, c.ww), U(c.out))
            << c.source << " / " << c.find;
    }
}

// Changing case must not move later characters, or a position found in the changed text would be
// wrong in the original. Letters whose other case needs more characters therefore keep their
// length.
TEST(TextUtil, CaseKeepsLength)
{
    EXPECT_EQ(UpperCaseKeepLength(U("straße ﬁ abc")), U("STRAßE ﬁ ABC"));
    EXPECT_EQ(LowerCaseKeepLength(U("İSTANBUL ÄÖ")).size(), U("İSTANBUL ÄÖ").size());
    // A letter outside the basic plane (Deseret) maps as a whole.
    EXPECT_EQ(UpperCaseKeepLength(U("\xF0\x90\x90\xA8")), U("\xF0\x90\x90\x80"));
    EXPECT_EQ(LowerCaseKeepLength(U("\xF0\x90\x90\x80x")), U("\xF0\x90\x90\xA8x"));
}

TEST(TextUtil, RegexReplace)
{
    struct Case {
        const char *pattern;
        const char *subject;
        const char *replacement;
        bool cs;
        const char *out;
    };
    // In the replacement $1 and \1 insert a group and $0 the whole match, while a doubled $ or
    // backslash stands for itself. A group that took no part gives nothing. For x* on axxb there
    // are four matches: empty before a, xx, empty before b, and empty at the end, giving -a--b-.
    // An invalid pattern leaves the subject unchanged.
    const Case cases[] = {
        {"a", "banana", "o", true, "bonono"},
        {"A", "banana", "o", true, "banana"},
        {"A", "banana", "o", false, "bonono"},
        {"(\\w+) (\\w+)", "hello world", "$2 $1", true, "world hello"},
        {"(\\w+) (\\w+)", "hello world", "\\2-\\1", true, "world-hello"},
        {"(b)", "abc", "$$1 \\$1 \\\\1 $0", true, "a$1 $1 \\1 bc"},
        {"\\w+", "Привет, мир", "X", true, "X, X"},
        {"\\w+", "東京 2024", "<$0>", true, "<東京> <2024>"},
        {"привет", "ПРИВЕТ", "ok", false, "ok"},
        {"^", "abc", ">", true, ">abc"},
        {"$", "abc", "<", true, "abc<"},
        {"x*", "axxb", "-", true, "-a--b-"},
        {"", "ab", "|", true, "|a|b|"},
        // An empty match before a character outside the basic plane moves
        // past the whole character.
        {"", "\xF0\x9F\x8E\xB5", "|", true, "|\xF0\x9F\x8E\xB5|"},
        {"(a", "abc", "x", true, "abc"},
        {"[", "abc", "x", true, "abc"},
        {"(a)|(b)", "ab", "[$1$2]", true, "[a][b]"},
        {"(x)?y", "y", "[$1]", true, "[]"},
        {"a", "", "b", true, ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RegexReplace(U(c.pattern), U(c.subject), U(c.replacement), c.cs), U(c.out))
            << c.pattern << " on " << c.subject;
    }
}

TEST(TextUtil, RegexCatastrophicBacktrackingLeavesSubject)
{
    // The 40 letters can be divided among the nested repeats in about 2^39 ways, and the final b
    // makes each of them fail. At the match limit the subject comes back unchanged.
    const QString subject = QString(40, QLatin1Char('a')) + QLatin1Char('b');
    // No time assertion: the match limit makes this end; a hang would be
    // caught by the test timeout.
    EXPECT_EQ(RegexReplace(QStringLiteral("(a+)+$"), subject, QStringLiteral("x"), true), subject);
    const QString longer = QString(20000, QLatin1Char('a')) + QLatin1Char('!');
    EXPECT_EQ(RegexReplace(QStringLiteral("(a|aa)+$"), longer, QStringLiteral("x"), true), longer);
}

TEST(TextUtil, RegexLongRepeatsStillMatch)
{
    // Limits that stop runaway expressions must not stop a plain repeat over
    // a long text.
    const QString subject = QString(30000, QLatin1Char('a'));
    // The first Z replaces the whole text, the second the empty match at its end. The next pattern
    // starts with ^ and so matches once.
    EXPECT_EQ(RegexReplace(QStringLiteral("(?:a|b)*"), subject, QStringLiteral("Z"), true), QStringLiteral("ZZ"));
    const QString words = QStringLiteral("word ").repeated(6000);
    EXPECT_EQ(RegexReplace(QStringLiteral("^(\\w+\\s?)+"), words, QStringLiteral("Z"), true), QStringLiteral("Z"));
}

TEST(TextUtil, RegexInvalidUtf16Subject)
{
    // A lone surrogate is matched around, never a failure.
    QString s = QStringLiteral("a");
    s += QChar(char16_t(0xD800));
    s += QStringLiteral("a");
    QString expected = QStringLiteral("b");
    expected += QChar(char16_t(0xD800));
    expected += QStringLiteral("b");
    EXPECT_EQ(RegexReplace(QStringLiteral("a"), s, QStringLiteral("b"), true), expected);
}

TEST(TextUtil, IsValidRegex)
{
    EXPECT_TRUE(IsValidRegex(QStringLiteral("")));
    EXPECT_TRUE(IsValidRegex(QStringLiteral("^(\\w+)\\s*-\\s*(.*)$")));
    EXPECT_TRUE(IsValidRegex(U("[а-я]+")));
    EXPECT_FALSE(IsValidRegex(QStringLiteral("(abc")));
    // The lower bound of a repeat may not exceed the upper one, and in the next pattern the star
    // has nothing to repeat.
    EXPECT_FALSE(IsValidRegex(QStringLiteral("a{2,1}")));
    EXPECT_FALSE(IsValidRegex(QStringLiteral("*a")));
}

// An empty search text is found nowhere, unlike in QString::contains. With wholeWord the search
// goes on after an occurrence that is part of a longer word.
TEST(TextUtil, ContainsText)
{
    struct Case {
        const char *source;
        const char *find;
        bool caseSensitive;
        bool wholeWord;
        bool found;
    };
    const Case cases[] = {
        {"Lovely", "love", false, false, true},
        {"Lovely", "love", true, false, false},
        {"Lovely", "love", false, true, false},
        {"My Love", "love", false, true, true},
        {"lovely love", "love", false, true, true}, // the second occurrence stands alone
        {"love2", "love", false, true, false},      // digits are word characters
        {"(love)", "love", false, true, true},
        {"abc", "", false, false, false},
        {"", "a", false, false, false},
        {"ab", "abc", false, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ContainsText(QString::fromUtf8(c.source), QString::fromUtf8(c.find), c.caseSensitive, c.wholeWord),
                  c.found)
            << c.source << " / " << c.find;
    }
    EXPECT_TRUE(ContainsText(U("Ünïcode"), U("üNÏ"), false, false));
}

TEST(TextUtil, RegexContains)
{
    EXPECT_TRUE(RegexContains(QStringLiteral("\\d+"), QStringLiteral("Track 07"), true));
    EXPECT_FALSE(RegexContains(QStringLiteral("^track"), QStringLiteral("Track 07"), true));
    EXPECT_TRUE(RegexContains(QStringLiteral("^track"), QStringLiteral("Track 07"), false));
    EXPECT_TRUE(RegexContains(QStringLiteral("x*"), QString(), true)); // an empty match is a match
    // An invalid pattern matches nothing, even where the subject is the same text.
    EXPECT_FALSE(RegexContains(QStringLiteral("("), QStringLiteral("("), true));
    // A search that runs past the match limit is no match.
    const QString subject = QString(40, QLatin1Char('a')) + QLatin1Char('b');
    EXPECT_FALSE(RegexContains(QStringLiteral("(a+)+$"), subject, true));
}

TEST(TextUtil, CompareNames)
{
    // With true, runs of digits compare as numbers, so 2 comes before 10. With false they compare
    // character by character, and 2 comes after the 1 of 10. Case is ignored both ways. Just the
    // sign of the result is tested.
    EXPECT_LT(CompareNames(QStringLiteral("track2"), QStringLiteral("track10"), true), 0);
    EXPECT_GT(CompareNames(QStringLiteral("track10"), QStringLiteral("track2"), true), 0);
    EXPECT_EQ(CompareNames(QStringLiteral("Track2"), QStringLiteral("track2"), true), 0);
    EXPECT_GT(CompareNames(QStringLiteral("track2"), QStringLiteral("track10"), false), 0);
    EXPECT_EQ(CompareNames(QStringLiteral("ABC"), QStringLiteral("abc"), false), 0);
    EXPECT_LT(CompareNames(QStringLiteral("apple"), QStringLiteral("Banana"), false), 0);
}

TEST(TextUtil, CountsAndLastChar)
{
    // Occurrences do not overlap: in aaaaa they start at 0 and 2, and the last a is left over.
    EXPECT_EQ(CountOccurrences(QStringLiteral("aa"), QStringLiteral("aaaaa")), 2);
    EXPECT_EQ(CountOccurrences(QStringLiteral("%"), QStringLiteral("%a%b%")), 3);
    EXPECT_EQ(CountOccurrences(QStringLiteral("x"), QString()), 0);
    EXPECT_EQ(CountChar(QStringLiteral("a,b,,c"), QLatin1Char(',')), 3);
    EXPECT_EQ(LastChar(QStringLiteral("abc")), QLatin1Char('c'));
    EXPECT_EQ(LastChar(QString()), QChar(0));
}

TEST(TextUtil, W_ReplaceChars)
{
    // The pairs are applied one after another to the whole text, so a becomes b and then c.
    QString s = QStringLiteral("a");
    W_ReplaceChars(s, QStringLiteral("ab"), QStringLiteral("bc"));
    EXPECT_EQ(s, QStringLiteral("c"));
    s = QStringLiteral("a/b\\c");
    W_ReplaceChars(s, QStringLiteral("/\\"), QStringLiteral("__"));
    EXPECT_EQ(s, QStringLiteral("a_b_c"));
    // The lengths are checked before anything is changed, so after the exception s still has its
    // old text.
    try {
        W_ReplaceChars(s, QStringLiteral("ab"), QStringLiteral("c"));
        FAIL() << "no error for texts of different lengths";
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), "W_ReplaceChars error!");
    }
    EXPECT_EQ(s, QStringLiteral("a_b_c"));
}

TEST(TextUtil, SplitString)
{
    struct Case {
        const char *s;
        const char *delim;
        int maxCount;
        bool keepEmpty;
        QStringList out;
    };
    // With a maximum count the last item takes the rest undivided: a,b,c,d with 2 gives a and
    // b,c,d. Items dropped as empty do not use up the count. Without keepEmpty an empty item after
    // a final delimiter is still returned, but an empty source gives no items.
    const Case cases[] = {
        {"a,,b", ",", -1, false, {"a", "b"}},
        {"a,,b", ",", -1, true, {"a", "", "b"}},
        {"a,b,", ",", -1, true, {"a", "b", ""}},
        {"a,b,", ",", -1, false, {"a", "b", ""}},
        {",a", ",", -1, true, {"", "a"}},
        {",a", ",", -1, false, {"a"}},
        {"", ",", -1, true, {}},
        {"abc", ",", -1, true, {"abc"}},
        {"a,b,c,d", ",", 2, true, {"a", "b,c,d"}},
        {"a,b,c,d", ",", 1, true, {"a,b,c,d"}},
        {",,a,b,c", ",", 2, false, {"a", "b,c"}},
        {"a - b - c", " - ", -1, true, {"a", "b", "c"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SplitString(U(c.s), U(c.delim), c.maxCount, c.keepEmpty), c.out) << c.s;
    }
}

TEST(TextUtil, NthItemAndNthWord)
{
    EXPECT_EQ(NthItem(2, QStringLiteral("a,b,c"), QStringLiteral(",")), QStringLiteral("b"));
    // A QString() compares equal to an empty text, so these checks do not tell a missing item from
    // an empty one.
    EXPECT_EQ(NthItem(4, QStringLiteral("a,b,c"), QStringLiteral(",")), QString());
    EXPECT_EQ(NthItem(2, QStringLiteral("a,,c"), QStringLiteral(",")), QString());
    EXPECT_EQ(NthItem(3, QStringLiteral("a,,c"), QStringLiteral(",")), QStringLiteral("c"));

    const QString text = QStringLiteral("  one  two  ");
    // Numbers start at 1 as in NthItem, but a run of delimiters counts as one, so no word is
    // empty. Each character of the last argument is a delimiter by itself.
    EXPECT_EQ(NthWord(1, text, u" "), QStringLiteral("one"));
    EXPECT_EQ(NthWord(2, text, u" "), QStringLiteral("two"));
    EXPECT_EQ(NthWord(3, text, u" "), QString());
    EXPECT_EQ(NthWord(0, text, u" "), QString());
    EXPECT_EQ(NthWord(2, QStringLiteral("a-b c"), u" -"), QStringLiteral("b"));
    EXPECT_TRUE(IsDelimiterChar(QLatin1Char('-'), u" -"));
    EXPECT_FALSE(IsDelimiterChar(QLatin1Char('x'), u" -"));
}

TEST(TextUtil, SplitToList)
{
    struct Case {
        const char *text;
        char delim;
        QStringList out;
    };
    // Delimiters inside double quotes do not split, and a doubled quote within them stands for
    // one. A quote left open runs to the end of the text.
    const Case cases[] = {
        {"a,b c,d", ',', {"a", "b c", "d"}},
        {"\"a,b\",c", ',', {"a,b", "c"}},
        {"\"say \"\"hi\"\"\",x", ',', {"say \"hi\"", "x"}},
        {"a,", ',', {"a", ""}},
        {",a", ',', {"", "a"}},
        {"", ',', {}},
        {"a;;b", ';', {"a", "", "b"}},
        {"\"open,end", ',', {"open,end"}},
    };
    for (const Case &c : cases) {
        // Filled beforehand to show that old items are removed and not added to.
        QStringList list{QStringLiteral("stale")};
        SplitToList(QLatin1Char(c.delim), U(c.text), list);
        EXPECT_EQ(list, c.out) << c.text;
    }
}

TEST(TextUtil, CapitalizeWords)
{
    struct Case {
        const char *in;
        bool lowerFirst;
        const char *out;
    };
    // With lowerFirst the rest of each word is lowered, otherwise it keeps its case. An apostrophe
    // does not start a new word, a hyphen or bracket does. In trailing- nothing follows the
    // delimiter, so there is no letter to raise.
    const Case cases[] = {
        {"o'neil-smith (live)", true, "O'neil-Smith (Live)"},
        {"o'neil-smith (live)", false, "O'neil-Smith (Live)"},
        {"HELLO wORLD", true, "Hello World"},
        {"HELLO wORLD", false, "HELLO WORLD"},
        {"a_b+c.d,e?f!g\\h/i\"j|k[l]m#n\xC2\xA6o&p;q\nr\rs", false, "A_B+C.D,E?F!G\\H/I\"J|K[L]M#N\xC2\xA6O&P;Q\nR\rS"},
        {"trailing-", false, "Trailing-"},
        {"straße ÉCOLE", true, "Straße École"},
        {"", true, ""},
    };
    for (const Case &c : cases) {
        QString s = U(c.in);
        CapitalizeWords(s, c.lowerFirst);
        EXPECT_EQ(s, U(c.out)) << c.in;
    }
}

TEST(TextUtil, CapitalizeLines)
{
    // Unlike CapitalizeWords, this raises just the first letter of a line and lowers the rest; an
    // empty line stays.
    QString s = U("FIRST LINE\nsecond Line\n\nfourth");
    CapitalizeLines(s);
    EXPECT_EQ(s, U("First line\nSecond line\n\nFourth"));
    QString empty;
    CapitalizeLines(empty);
    EXPECT_TRUE(empty.isEmpty());
}

TEST(TextUtil, UrlEncodeForm)
{
    EXPECT_EQ(UrlEncodeForm(QStringLiteral("a b&c")), QStringLiteral("a+b%26c"));
    // One byte, as in Windows-1252 or Latin-1; UTF-8 would give %C3%A9. The Cyrillic letter below
    // has no place in those code pages and is written as its two UTF-8 bytes.
    EXPECT_EQ(UrlEncodeForm(U("é")), QStringLiteral("%E9"));
    EXPECT_EQ(UrlEncodeForm(QStringLiteral("AZaz09-_.~\n")), QStringLiteral("AZaz09%2D%5F%2E%7E%0A"));
    EXPECT_EQ(UrlEncodeForm(U("я")), QStringLiteral("%D1%8F"));
}

TEST(TextUtil, MimeTypes)
{
    struct ExtCase {
        const char *file;
        const char *mime;
    };
    // The extension is what follows the last dot of the file name itself, in either case; a dot in
    // a folder name does not count.
    const ExtCase exts[] = {
        {"cover.jpg", "image/jpeg"},
        {"C.JPEG", "image/jpeg"},
        {"a.b/c.GIF", "image/gif"},
        {"x.png", "image/png"},
        {"x.bmp", "image/bmp"},
        {"x.webp", ""},
        {"noext", ""},
        {"dir.png/file", ""},
        {"x.jpg.txt", ""},
    };
    for (const ExtCase &c : exts) {
        EXPECT_EQ(MimeTypeFromExt(U(c.file)), U(c.mime)) << c.file;
    }
    struct MimeCase {
        const char *mime;
        const char *ext;
    };
    // The way back is exact about case, so IMAGE/PNG is unknown, and unknown types get .jpg.
    const MimeCase mimes[] = {
        {"image/gif", ".gif"},  {"image/bmp", ".bmp"}, {"image/png", ".png"},
        {"image/jpeg", ".jpg"}, {"image/jpg", ".jpg"}, {"image/pjpeg", ".jpg"},
        {"image/webp", ".jpg"}, {"IMAGE/PNG", ".jpg"}, {"", ".jpg"},
    };
    for (const MimeCase &c : mimes) {
        EXPECT_EQ(ExtFromMimeType(U(c.mime)), U(c.ext)) << c.mime;
    }
}

TEST(TextUtil, FormatIntPatternMatchesPrintf)
{
    struct Case {
        const char *pattern;
        int64_t value;
        const char *out;
    };
    // Rules of printf that are easy to miss: a precision switches the 0 flag off, so %05.2d makes
    // 03 and fills with blanks to five characters; the minus flag overrides 0 as well; and a
    // precision of 0 prints the value 0 as nothing. Unsigned conversions see the value in 32 bits,
    // so -1 becomes 4294967295.
    const Case cases[] = {
        {"%.2d", 3, "03"},      {"%.2d", 12, "12"},     {"%.2d", 123, "123"},    {"%d", 7, "7"},
        {"%3d", 3, "  3"},      {"%-3d|", 3, "3  |"},   {"%02d", 3, "03"},       {"%03d", -3, "-03"},
        {"%.3d", -3, "-003"},   {"%05.2d", 3, "   03"}, {"%-05d|", 3, "3    |"}, {"%x", 255, "ff"},
        {"%X", 255, "FF"},      {"%.4X", 255, "00FF"},  {"%i", 42, "42"},        {"%u", 42, "42"},
        {"%.0d", 0, ""},        {"%.d", 0, ""},         {"%d", 0, "0"},          {"Track %d of 9", 4, "Track 4 of 9"},
        {"%d%%", 50, "50%"},    {"%%%d", 5, "%5"},      {"%64d", 1, nullptr},    {"%u", -1, "4294967295"},
        {"%x", -1, "ffffffff"},
    };
    for (const Case &c : cases) {
        const QString got = FormatIntPattern(U(c.pattern), c.value, "%d");
        // A null expectation marks the widest field accepted, 64, whose text is built here instead
        // of being typed out.
        if (c.out == nullptr) {
            char buf[128];
            std::snprintf(buf, sizeof buf, "%64d", int(c.value));
            EXPECT_EQ(got, QString::fromLatin1(buf)) << c.pattern;
        } else {
            EXPECT_EQ(got, U(c.out)) << c.pattern;
        }
    }
}

TEST(TextUtil, FormatIntPatternRejectsUnsafePatterns)
{
    // The pattern must have exactly one integer conversion from a small set. The others would make
    // printf expect a pointer, a floating-point number, another integer size or further arguments
    // that are not passed, and a width or precision above 64 is refused too.
    const char *bad[] = {"%s", "%n",  "%p", "%99999d", "%65d", "%.65d", "%d%d", "%ld", "%lld", "%5",
                         "%",  "abc", "",   "%+d",     "% d",  "%*d",   "%1$d", "%f",  "%d %s"};
    for (const char *p : bad) {
        // 07 and not 7 proves that the third argument, the fallback pattern, was used.
        EXPECT_EQ(FormatIntPattern(U(p), 7, "%.2d"), QStringLiteral("07")) << p;
    }
    // A broken built-in value still gives the plain number.
    EXPECT_EQ(FormatIntPattern(QStringLiteral("%s"), 7, "%s"), QStringLiteral("7"));
}

TEST(TextUtil, TrackAndDiscNumbersFollowSettings)
{
    TSettings &s = Settings();
    // Settings() is shared with other tests and there is no fixture, so both formats are kept and
    // put back at the end. The first two expectations need the built-in %.2d and %d still to be in
    // place.
    const QString oldTrack = s.TrackFormat;
    const QString oldDisc = s.DiscFormat;
    EXPECT_EQ(FormatTrackNumber(5), QStringLiteral("05"));
    EXPECT_EQ(FormatDiscNumber(5), QStringLiteral("5"));
    s.TrackFormat = QStringLiteral("%03d");
    // Not an accepted pattern, so the disc number is still written as a plain 5.
    s.DiscFormat = QStringLiteral("%n");
    EXPECT_EQ(FormatTrackNumber(5), QStringLiteral("005"));
    EXPECT_EQ(FormatDiscNumber(5), QStringLiteral("5"));
    s.TrackFormat = oldTrack;
    s.DiscFormat = oldDisc;
}
