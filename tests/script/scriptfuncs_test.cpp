/*
 * Runs script patterns with $function(...) calls and %field% values through ExpandPattern and
 * compares the resulting text. The fixture puts the shared Settings() and the language lookup into
 * a known state around its tests, since both outlive a single test and change what some functions
 * return. Tables of cases go through runTable together with the fixture's md. The last tests go
 * below that level and call the evaluator and the number readers and writer directly.
 */
#include "metadata/metadata.h"
#include "script/pattern.h"
#include "script/scriptfuncs.h"
#include "script/settings.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// GoogleTest builds a new fixture object for each test, so field values set in md are gone in the
// next one. Settings() and the language lookup live outside that object and have to be reset by
// hand.
class ScriptFuncs : public ::testing::Test {
protected:
    void SetUp() override
    {
        Settings().ResetToDefaults();
        // Set after the reset, so that nothing the reset puts there remains. The C locale fixes
        // the decimal sign as a point, whatever the test machine uses.
        Settings().AppFormatSettings = QLocale::c();
        SetLanguageLookup(nullptr);
    }
    void TearDown() override
    {
        Settings().ResetToDefaults();
        SetLanguageLookup(nullptr);
    }

    QString expand(const QString &pattern) const { return ExpandPattern(pattern, md); }

    TMetaData md;
};

struct Case {
    const char16_t *pattern;
    const char16_t *expected;
};

void runTable(const TMetaData &md, std::initializer_list<Case> cases)
{
    for (const Case &c : cases) {
        const QString pattern = QString::fromUtf16(c.pattern);
        EXPECT_EQ(ExpandPattern(pattern, md), QString::fromUtf16(c.expected)) << pattern.toStdString();
    }
}

// Positions count from 1, and the third argument of $substr is an end position, not a length:
// $substr(abcdef,2,4) gives bcd, and 5,2 gives nothing. $insert instead takes the number of
// characters to skip, 1 if it is missing, so $insert(abcd,XY) gives aXYbcd. Searches in $replace,
// $strpos and $in ignore case.
TEST_F(ScriptFuncs, TextFunctions)
{
    // Parentheses and apostrophes are syntax when written in a pattern. Coming from a field they
    // are plain text, so $cutmix sees the whole title.
    md.SetValue(QStringLiteral("TITLE"), QStringLiteral("Song (Remix)"));
    md.SetValue(QStringLiteral("NAME"), QStringLiteral("o'neil-smith (live)"));
    // An unreadable count makes $left empty, while $getword returns the whole text, as it does for
    // 0. Blanks separate words one by one, so a double blank makes an empty word 3 and moves three
    // to place 4. $char keeps the low 16 bits: 65601 - 65536 = 65, the letter A. $caps lowers the
    // rest of a word, $caps2 leaves it alone.
    runTable(md, {
                     {u"$init(x)", u"x"},
                     {u"$left(abcdef,3)", u"abc"},
                     {u"$left(abcdef, 3)", u"abc"}, // leading blanks of a number are skipped
                     {u"$left(abc,10)", u"abc"},
                     {u"$left(abc,0)", u""},
                     {u"$left(abc,-2)", u""},
                     {u"$left(abc,x)", u""},
                     {u"$right(abcdef,2)", u"ef"},
                     {u"$right(abc,9)", u"abc"},
                     {u"$right(abc,-1)", u""},
                     {u"$upper(straße)", u"STRASSE"},
                     {u"$lower(ÄB)", u"äb"},
                     {u"$replace(Hello World,o,0)", u"Hell0 W0rld"},
                     {u"$replace(aAa,A,b)", u"bbb"},
                     {u"$replace(abc,,x)", u"abc"},
                     {u"$len(abc)", u"3"},
                     {u"$len()", u"0"},
                     {u"$len(a b)", u"3"},
                     {u"$cut(abcdef,2)", u"abcd"},
                     {u"$cut(abc,3)", u""},
                     {u"$cut(abc,5)", u""},
                     {u"$cut(abc,-1)", u"abc"},
                     {u"$padright(ab,5,x)", u"abxxx"},
                     {u"$padright(ab,4)", u"ab  "},
                     {u"$padleft(ab,4,0)", u"00ab"},
                     {u"$padleft(ab,4,xyz)", u"xxab"},
                     {u"$padleft(abc,2,0)", u"abc"},
                     {u"$padleft(abc,-5,0)", u"abc"},
                     {u"$trim(\t ab c \r\n)", u"ab c"},
                     {u"$caps(hello wORLD)", u"Hello World"},
                     {u"$caps2(hello wORLD)", u"Hello WORLD"},
                     {u"$caps()", u""},
                     {u"$caps(İZMİR)", u"Izmir"},
                     {u"$caps2(İZMİR)", u"İZMİR"},
                     {u"$caps(%name%)", u"O'neil-Smith (Live)"},
                     {u"$strpos(Hello,LL)", u"3"},
                     {u"$strpos(Hello,z)", u""},
                     {u"$strpos(Hello,)", u""},
                     {u"$substr(abcdef,2,4)", u"bcd"},
                     {u"$substr(abcdef,3)", u"cdef"},
                     {u"$substr(abc,2,100)", u"bc"},
                     {u"$substr(abcdef,5,2)", u""},
                     {u"$insert(abcd,XY,2)", u"abXYcd"},
                     {u"$insert(abcd,XY)", u"aXYbcd"},
                     {u"$insert(ab,XY,99)", u"abXY"},
                     {u"$in(Hello,ELL)", u"true"},
                     {u"$in(Hello,z)", u""},
                     {u"$getword(one two  three,3)", u""},
                     {u"$getword(one two  three,4)", u"three"},
                     {u"$getword(one two,0)", u"one two"},
                     {u"$getword(one two,x)", u"one two"},
                     {u"$getword(one two,5)", u""},
                     {u"$getpart(a-b-c,2,-)", u"b"},
                     {u"$getpart(a b c,3)", u"c"},
                     {u"$getpart(a b c)", u"a"},
                     {u"$getpart(a-b,0,-)", u"a-b"},
                     {u"$cutmix(%title%)", u"Song"},
                     {u"$cutmix(abc)", u"abc"},
                     {u"$swapprefix(The Beatles)", u"Beatles, The"},
                     {u"$swapprefix(THE  x )", u"x, The"},
                     {u"$swapprefix(a Tribe)", u"Tribe, A"},
                     {u"$swapprefix(Abba)", u"Abba"},
                     {u"$stripprefix(The Beatles)", u"Beatles"},
                     {u"$stripprefix(A Tribe)", u"Tribe"},
                     {u"$stripprefix(Abba)", u"Abba"},
                     {u"$longer(abc,ab)", u"true"},
                     {u"$longer(ab,abc)", u""},
                     {u"$char(65)", u"A"},
                     {u"$char(0x263A)", u"\u263A"},
                     {u"$char(65601)", u"A"},
                 });
}

// Truth is text here: a condition holds if its argument is not empty, and the functions answer
// true or an empty text, so one can serve as the condition of another. $isnumber is stricter than
// ReadScriptInt: it refuses the sign in -5.
TEST_F(ScriptFuncs, Conditions)
{
    // If the value were put in before the arguments are split, $if(x,%artist%,no) would see a and
    // b as separate arguments and return a.
    md.SetValue(QStringLiteral("ARTIST"), QStringLiteral("a,b"));
    runTable(md, {
                     {u"$if(x,yes,no)", u"yes"},
                     {u"$if(,yes,no)", u"no"},
                     {u"$if(,yes)", u""},
                     {u"$if(%artist%,yes,no)", u"yes"},
                     {u"$if(%missing%,yes,no)", u"no"},
                     {u"$if(x,%artist%,no)", u"a,b"}, // a comma of a value splits nothing
                     {u"$if2(,,c,d)", u"c"},
                     {u"$if2(,,)", u""},
                     {u"$if2(,,,,,,,,,j)", u"j"},
                     {u"$if2(,,,,,,,,,,k)", u""}, // only the first ten count
                     {u"$equal(abc,ABC)", u"true"},
                     {u"$equal(a, a)", u""}, // the blank after the comma is compared too
                     {u"$nequal(a,b)", u"true"},
                     {u"$nequal(a,A)", u""},
                     {u"$or(,x)", u"true"},
                     {u"$or(,)", u""},
                     {u"$and(a,b)", u"true"},
                     {u"$and(a,)", u""},
                     {u"$not()", u"true"},
                     {u"$not(a)", u""},
                     {u"$has(a)", u"true"},
                     {u"$has()", u""},
                     {u"$greater(10,9)", u"true"},
                     {u"$greater(9,10)", u""},
                     {u"$greater(0x10,15)", u"true"},
                     {u"$isnumber(0x1F)", u"true"},
                     {u"$isnumber(-5)", u""},
                     {u"$isnumber(12a)", u""},
                     {u"$isnumber(0)", u"true"},
                     {u"$isnumber( 42)", u"true"},
                     {u"$isnumber(42 )", u""},
                 });
}

// $add, $sub and $mul wrap in 32 bits: 65536 * 65536 is 2^32, so 0 remains. $div works with
// decimals and rounds halves to the even neighbour: 5/2 = 2.5 gives 2, 7/2 = 3.5 gives 4. Its
// result may leave the 32-bit range. A zero divisor gives the dividend for $div and 0 for $mod.
TEST_F(ScriptFuncs, Arithmetic)
{
    // Defaults for missing or unreadable operands differ by function. The second one counts as 1
    // in $add, so $add(x,y) is 0 + 1, but as 0 in $mul, so $mul(6) is 0. In $min the text abc
    // counts as 1, while $round returns it unchanged. The width of $num counts digits without the
    // sign: -5 with 3 gives -005.
    runTable(md, {
                     {u"$num(5,3)", u"005"},
                     {u"$num(,3)", u""},
                     {u"$num(abc,2)", u"00"},
                     {u"$num(-5,3)", u"-005"},
                     {u"$num(12345,2)", u"12345"},
                     {u"$num(7)", u"7"},
                     {u"$num(7,-3)", u"7"},
                     {u"$num($ff,4)", u"0255"},
                     {u"$add(2,3)", u"5"},
                     {u"$add(2)", u"3"},
                     {u"$add(x,y)", u"1"},
                     {u"$add(2147483647,1)", u"-2147483648"},
                     {u"$sub(5,3)", u"2"},
                     {u"$sub(5)", u"4"},
                     {u"$sub(-2147483648,1)", u"2147483647"},
                     {u"$mul(6,7)", u"42"},
                     {u"$mul(6)", u"0"},
                     {u"$mul(65536,65536)", u"0"},
                     {u"$mul(-2147483648,-1)", u"-2147483648"},
                     {u"$div(5,2)", u"2"},
                     {u"$div(7,2)", u"4"},
                     {u"$div(3,2)", u"2"},
                     {u"$div(-5,2)", u"-2"},
                     {u"$div(7,0)", u"7"},
                     {u"$div(1,3)", u"0"},
                     {u"$div(x,2)", u"0"},
                     {u"$div(-2147483648,-1)", u"2147483648"},
                     {u"$div(1e300,1e-300)", u""},
                     {u"$mod(7,3)", u"1"},
                     {u"$mod(-7,3)", u"-1"},
                     {u"$mod(7,-3)", u"1"},
                     {u"$mod(7,0)", u"0"},
                     {u"$mod(-2147483648,-1)", u"0"},
                     {u"$mod(x,x)", u"0"},
                     {u"$min(3,2.5)", u"2.5"},
                     {u"$max(3,2.5)", u"3"},
                     {u"$min(abc,5)", u"1"},
                     {u"$max(1e20,0)", u"1E20"},
                     {u"$min(0.00001,1)", u"0.00001"},
                     {u"$max(0.000001,0)", u"1E-6"},
                     {u"$max(-1.25,-2)", u"-1.25"},
                     {u"$max(123456789012345678,0)", u"1.23456789012346E17"},
                     {u"$round(2.5)", u"2"},
                     {u"$round(3.5)", u"4"},
                     {u"$round(-2.5)", u"-2"},
                     {u"$round(1.2)", u"1"},
                     {u"$round(abc)", u"abc"},
                 });
}

// The decimal comma is also the argument separator, so a number has to quote it: 2','5 reaches the
// function as 2,5. For $div, 7.5 / 2 = 3.75 is rounded to 4.
TEST_F(ScriptFuncs, DecimalsFollowTheUserLocale)
{
    Settings().AppFormatSettings = QLocale(QLocale::German, QLocale::Germany);
    runTable(md, {
                     {u"$min(3,2','5)", u"2,5"},
                     {u"$round(2','5)", u"2"},
                     {u"$round(2.5)", u"2.5"}, // no number in this locale: unchanged
                     {u"$div(7','5,2)", u"4"},
                     {u"$max(1.000,0)", u"1"}, // group separators are not read
                     // Integers and tag numbers never take the locale.
                     {u"$add(1000,1)", u"1001"},
                 });
}

// Huge counts must neither build huge texts nor overflow position arithmetic. kMaxPadding limits
// the characters added, not the whole result, so the length of the text itself comes on top.
TEST_F(ScriptFuncs, CountsAreBounded)
{
    // This still fits a 32-bit integer (at most 2147483647), so it is read as a valid count and
    // has to be cut down rather than refused as unreadable.
    md.SetValue(QStringLiteral("TRACK"), QStringLiteral("2000000000"));
    EXPECT_EQ(expand(QStringLiteral("$num(%track%,%track%)")).size(), kMaxPadding + 10);
    EXPECT_EQ(expand(QStringLiteral("$padleft(x,%track%)")).size(), kMaxPadding + 1);
    EXPECT_EQ(expand(QStringLiteral("$padright(x,%track%,-)")).size(), kMaxPadding + 1);
    EXPECT_EQ(expand(QStringLiteral("$left(abc,%track%)")), QStringLiteral("abc"));
    EXPECT_EQ(expand(QStringLiteral("$cut(abc,%track%)")), QString());
    EXPECT_EQ(expand(QStringLiteral("$getword(a b,%track%)")), QString());
    EXPECT_EQ(expand(QStringLiteral("$insert(abc,X,%track%)")), QStringLiteral("abcX"));
    // Starts and ends outside the text are clipped to it.
    EXPECT_EQ(expand(QStringLiteral("$substr(abcdef,0,2)")), QStringLiteral("ab"));
    EXPECT_EQ(expand(QStringLiteral("$substr(abcdef,-5)")), QStringLiteral("abcdef"));
    // The smallest 32-bit integer: subtracting even 1 from it in 32 bits, to get an offset from 0,
    // would overflow.
    EXPECT_EQ(expand(QStringLiteral("$substr(abcdef,-2147483648)")), QStringLiteral("abcdef"));
    EXPECT_EQ(expand(QStringLiteral("$substr(abcdef,2,2147483647)")), QStringLiteral("bcdef"));
    EXPECT_EQ(expand(QStringLiteral("$insert(abcd,XY,0)")), QStringLiteral("XYabcd"));
    EXPECT_EQ(expand(QStringLiteral("$insert(abcd,XY,-3)")), QStringLiteral("XYabcd"));
    // A replacement that would grow past the limit leaves the text as it is.
    const QString big(2000, u'a');
    md.SetValue(QStringLiteral("BIG"), big);
    // Each of the 2000 letters would become 2000, or 4,000,000 characters in all, which is over
    // the limit. The doubling below reaches 4000 and is still allowed.
    EXPECT_EQ(expand(QStringLiteral("$replace(%big%,a,%big%)")), big);
    EXPECT_EQ(expand(QStringLiteral("$replace(%big%,a,bb)")), QString(4000, u'b'));
}

TEST_F(ScriptFuncs, AnsiAndName)
{
    // A character the ANSI code page lacks becomes a question mark. The euro sign survives, which
    // fits Windows-1252 but not Latin-1, where it does not exist.
    EXPECT_EQ(expand(QStringLiteral("$ansi(\u0100b\u00C7\u20AC)")), QStringLiteral("?b\u00C7\u20AC"));
    EXPECT_EQ(expand(QStringLiteral("$name(artist)")), QStringLiteral("(n/a)"));
    Settings().LanguageStrings.insert(QStringLiteral("str_field_artist"), QStringLiteral("Artist"));
    EXPECT_EQ(expand(QStringLiteral("$name(artist)")), QStringLiteral("Artist"));
    EXPECT_EQ(expand(QStringLiteral("$name(ARTIST)")), QStringLiteral("Artist"));
    // The lookup gets the complete key. No entry for title was inserted in LanguageStrings, so the
    // text cannot come from there.
    SetLanguageLookup([](const QString &key) { return QStringLiteral("<") + key + u'>'; });
    EXPECT_EQ(expand(QStringLiteral("$name(title)")), QStringLiteral("<str_field_title>"));
}

// What is not a complete call to a known function stays text: $5 has no parenthesis after it,
// $upper(abc has no end, and $Foo(x) comes back with its name lowered. Apostrophes quote syntax
// characters, so a','b is one argument.
TEST_F(ScriptFuncs, CallsAndNesting)
{
    md.SetValue(QStringLiteral("ARTIST"), QStringLiteral("MiXeD"));
    runTable(md, {
                     {u"$upper($lower(%artist%))", u"MIXED"},
                     {u"$UPPER(ab)", u"AB"},
                     {u"$Foo(x)", u"$foo(x)"},
                     {u"$foo(a,b)", u"$foo(a,b)"},
                     {u"$(x)", u"$(x)"},
                     {u"Price $5 $upper(a)", u"Price $5 A"},
                     {u"$upper(abc", u"$upper(abc"},
                     {u"$upper(a','b)", u"A,B"},
                     {u"$if(x,'('y')',z)", u"(y)"},
                     {u"a,b(c)", u"a,b(c)"},
                     {u"$if($equal(%artist%,mixed),$num(3,2),no)", u"03"},
                     {u"$add($add($add(1,1),1),1)", u"4"},
                 });
    // Ten levels are evaluated; an eleventh stays as written.
    QString ten = QStringLiteral("X");
    for (int i = 0; i < 10; ++i) {
        ten = QStringLiteral("$lower(") + ten + u')';
    }
    EXPECT_EQ(expand(ten), QStringLiteral("x"));
    // The inner ten levels still run and lower X to x; the outermost call is the one left as text,
    // so depth counts from the innermost call.
    EXPECT_EQ(expand(QStringLiteral("$lower(") + ten + u')'), QStringLiteral("$lower(x)"));
}

// The argument text and the function name are passed apart, and marker characters take the place
// of the commas and parentheses that are syntax in a pattern.
TEST_F(ScriptFuncs, DirectEvaluation)
{
    const QString sep{QChar(kArgMarker)};
    const QString open{QChar(kOpenMarker)};
    const QString close{QChar(kCloseMarker)};
    EXPECT_EQ(EvaluateFunctions(QStringLiteral("ab") + sep + QStringLiteral("cd"), QStringLiteral("$if")),
              QStringLiteral("cd"));
    // The nested call is run first; $init then returns its result unchanged.
    EXPECT_EQ(EvaluateFunctions(QStringLiteral("$upper") + open + QStringLiteral("x") + close, QStringLiteral("$init")),
              QStringLiteral("X"));
    EXPECT_EQ(EvaluateFunctions(QStringLiteral("x"), QString()), open + QStringLiteral("x") + close);
    EXPECT_EQ(EvaluateFunctions(QString(), QStringLiteral("$len")), QStringLiteral("0"));
}

// A reading is leading blanks, an optional sign, an optional hexadecimal prefix ($, x or 0x) and
// digits up to the end of the text. Not even a blank may follow, and a tab is not a blank.
TEST(ScriptInt, Readings)
{
    struct IntCase {
        const char *text;
        bool ok;
        int32_t value;
    };
    // Hexadecimal numbers may use all 32 bits: $FFFFFFFF is -1, while $100000000 needs a 33rd bit
    // and fails. In -$80000000 the digits already mean -2147483648, and negating that in 32 bits
    // gives the same value again.
    const IntCase cases[] = {
        {"0", true, 0},
        {"42", true, 42},
        {"  42", true, 42},
        {"+7", true, 7},
        {"-7", true, -7},
        {"007", true, 7},
        {"2147483647", true, INT32_MAX},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999", false, 0},
        {"$1F", true, 31},
        {"x1f", true, 31},
        {"X1F", true, 31},
        {"0x1F", true, 31},
        {"0X1f", true, 31},
        {"-$10", true, -16},
        {" +0x10", true, 16},
        {"$7FFFFFFF", true, INT32_MAX},
        {"$FFFFFFFF", true, -1},
        {"$100000000", false, 0},
        {"-$80000000", true, INT32_MIN},
        {"", false, 0},
        {" ", false, 0},
        {"-", false, 0},
        {"$", false, 0},
        {"0x", false, 0},
        {"12a", false, 0},
        {"42 ", false, 0},
        {"4 2", false, 0},
        {"1.5", false, 0},
        {"\t5", false, 0},
        {"- 5", false, 0},
        {"0xg", false, 0},
        {"\xd9\xa3", false, 0}, // Arabic-Indic digit three
    };
    for (const IntCase &c : cases) {
        // No case expects 12345, so a reader that reports success without storing a value is
        // noticed.
        int32_t v = 12345;
        const bool ok = ReadScriptInt(QString::fromUtf8(c.text), v);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

// There is no fixture here, so the test sets the locale itself and resets the shared settings at
// its end.
TEST(ScriptNumber, ReadingsAndFormat)
{
    Settings().ResetToDefaults();
    Settings().AppFormatSettings = QLocale::c();
    double v = 0;
    EXPECT_TRUE(ReadScriptNumber(u"2.5", v));
    EXPECT_EQ(v, 2.5);
    EXPECT_TRUE(ReadScriptNumber(u"-1e3", v));
    EXPECT_EQ(v, -1000);
    EXPECT_FALSE(ReadScriptNumber(u"inf", v));
    EXPECT_FALSE(ReadScriptNumber(u"nan", v));
    EXPECT_FALSE(ReadScriptNumber(u"", v));
    EXPECT_FALSE(ReadScriptNumber(u"1e999", v));
    EXPECT_EQ(FormatScriptNumber(0), QStringLiteral("0"));
    EXPECT_EQ(FormatScriptNumber(-0.0), QStringLiteral("0"));
    EXPECT_EQ(FormatScriptNumber(100), QStringLiteral("100"));
    EXPECT_EQ(FormatScriptNumber(0.1), QStringLiteral("0.1"));
    EXPECT_EQ(FormatScriptNumber(1.0 / 3), QStringLiteral("0.333333333333333"));
    EXPECT_EQ(FormatScriptNumber(999999999999999.0), QStringLiteral("999999999999999"));
    // Up to fifteen digits a whole number is written out; 1E15 would need sixteen, so the exponent
    // form takes over.
    EXPECT_EQ(FormatScriptNumber(1e15), QStringLiteral("1E15"));
    EXPECT_EQ(FormatScriptNumber(-1.5e-7), QStringLiteral("-1.5E-7"));
    Settings().AppFormatSettings = QLocale(QLocale::German, QLocale::Germany);
    EXPECT_TRUE(ReadScriptNumber(u"2,5", v));
    EXPECT_EQ(v, 2.5);
    EXPECT_EQ(FormatScriptNumber(2.5), QStringLiteral("2,5"));
    Settings().ResetToDefaults();
}

} // namespace
