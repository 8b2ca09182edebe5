#include "ui/main/core/langformat.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>

TEST(LangFormat, Directives)
{
    struct Case {
        const char *format;
        const char *expected;
    };
    // Two arguments throughout: 42 and "Abc".
    const Case cases[] = {
        {"Files: %d", "Files: 42"},
        {"%d of %s", "42 of Abc"},
        {"100%% done, %d", "100% done, 42"},
        {"[%5d]", "[   42]"},
        {"[%-5d]", "[42   ]"},
        {"[%.4d]", "[0042]"},
        {"[%x] [%X]", "[2a] [Abc]"}, // the second takes the text as it is
        {"%1:s then %0:d", "Abc then 42"},
        {"%1:s %s", "Abc %s"}, // after an index the next directive takes the one after it: none left
        {"[%.2s]", "[42]"},
        {"%s/%d", "42/Abc"}, // a number as text, a text where a number was asked for
        {"%u", "42"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FormatLangText(QString::fromLatin1(c.format), {42, QStringLiteral("Abc")}),
                  QString::fromLatin1(c.expected))
            << c.format;
    }
    EXPECT_EQ(FormatLangText(QStringLiteral("%d"), {-7}), QStringLiteral("-7"));
    EXPECT_EQ(FormatLangText(QStringLiteral("%.3d"), {-7}), QStringLiteral("-007"));
    EXPECT_EQ(FormatLangText(QStringLiteral("%d"), {LLONG_MIN}), QStringLiteral("-9223372036854775808"));
    EXPECT_EQ(FormatLangText(QStringLiteral("Version %s"), {"6.2 [2026-01-01]"}),
              QStringLiteral("Version 6.2 [2026-01-01]"));
}

// Texts anyone can put into a language file: nothing reaches a printf, a
// directive without an argument or of an unknown kind stays as written.
TEST(LangFormat, HostileTextsStayText)
{
    struct Case {
        const char *format;
        const char *expected;
    };
    const Case cases[] = {
        {"%n%n%n", "%n%n%n"},
        {"%s%s%s%s", "7%s%s%s"},
        {"%p %f %e %g %c", "%p %f %e %g %c"},
        {"%99999999999999999999d", "%99999999999999999999d"},
        {"%65d", "%65d"},
        {"%.65d", "%.65d"},
        {"%5:d", "%5:d"},
        {"%*d", "%*d"},
        {"%ls", "%ls"},
        {"%.d", "%.d"},
        {"50%", "50%"},
        {"%", "%"},
        {"%-", "%-"},
        {"%1", "%1"},
        {"%\xD9\xA3"
         "d",
         "%\xD9\xA3"
         "d"}, // a digit that is not ASCII
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FormatLangText(QString::fromUtf8(c.format), {7}), QString::fromUtf8(c.expected)) << c.format;
    }
    EXPECT_EQ(FormatLangText(QStringLiteral("%d"), {}), QStringLiteral("%d"));
    EXPECT_EQ(FormatLangText(QStringLiteral("[%64d]"), {1}).size(), 66);
}

TEST(LangFormat, RandomTextsNeverGrowWithoutBound)
{
    std::mt19937 rng(24);
    const QString alphabet = QStringLiteral("%%%%%:.-0123456789dsuxXnpf* a");
    for (int round = 0; round < 20000; ++round) {
        QString format;
        const int len = int(rng() % 24);
        for (int i = 0; i < len; ++i) {
            format.append(alphabet[qsizetype(rng() % alphabet.size())]);
        }
        const QString out = FormatLangText(format, {123, QStringLiteral("text"), -5});
        // Every character yields at most one argument padded to 64.
        ASSERT_LE(out.size(), format.size() * 64 + 64) << format.toStdString();
    }
}
