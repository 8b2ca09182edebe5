/*
 * Checks the conversion between Unicode text and legacy code page bytes in both directions.
 * Samples and known byte pairs pin the tables, and the other tests cover unassigned bytes,
 * characters a page lacks, broken lead bytes and Vietnamese tone marks. One test works through the
 * shared settings object, whose AnsiCodePage picks the page for the Ansi functions, and puts the
 * old value back at its end.
 */
#include "metadata/toolkit/codepage.h"
#include "script/settings.h"

#include <gtest/gtest.h>

#include <map>

namespace {

QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Text in each code page's own script, including letters outside ASCII.
const std::map<int, const char *> kSamples = {
    {1256, "مرحبا بالعالم ـ أغنية"},
    {1257, "Ąžuolas šaltinis ūkas, Rīga ķēniņš ļoti"},
    {936, "中文歌曲 北京 音乐"},
    {950, "繁體中文 臺灣 音樂"},
    {1251, "Привет, мир! Ёлка Її"},
    {1250, "Příliš žluťoučký kůň łódź Őrült"},
    {1253, "Καλημέρα κόσμε ΆΈΉ"},
    {1255, "שלום עולם"},
    {932, "日本語のうた カタカナ ｶﾀｶﾅ"},
    {949, "한국어 노래 音樂"},
    {1252, "Café naïve € „quote“ œ Ÿ"},
    {874, "สวัสดีครับ เพลงไทย"},
    {1254, "İstanbul ğüşöç ı Ğ"},
    // The Vietnamese code page holds the tone marks as combining characters.
    {1258, "Tiê\xCC\x81ng Viê\xCC\xA3t đươ\xCC\x80ng ơ ư Ă"},
};

} // namespace

TEST(CodePage, EveryConversionCodePageRoundTripsItsOwnLetters)
{
    for (int cp : kConversionCodePages) {
        ASSERT_TRUE(IsCodePageSupported(cp)) << cp;
        // A page added to kConversionCodePages needs a sample in kSamples too; the next assertion
        // ends the test before a missing entry is dereferenced.
        const auto it = kSamples.find(cp);
        ASSERT_NE(it, kSamples.end()) << cp;
        const QString text = U(it->second);
        const QByteArray bytes = UnicodeToCodePage(text, cp);
        // The samples hold no question mark, so one in the bytes means a letter was lost while
        // encoding. Trail bytes in the four East Asian pages are 0x40 or higher and cannot be
        // mistaken for it.
        EXPECT_FALSE(bytes.contains('?')) << cp;
        EXPECT_EQ(CodePageToUnicode(bytes, cp), text) << cp;
    }
}

TEST(CodePage, KnownBytes)
{
    struct Case {
        int cp;
        const char *bytes;
        const char *text;
    };
    // A round trip would still pass if both directions shared one wrong table, so these pairs tie
    // each page to fixed bytes. DD FD, for instance, must give İı in 1254, though 1252 reads it as
    // Ýý.
    const Case cases[] = {
        {1251, "\xCF\xF0\xE8", "При"}, {1253, "\xC1\xE2", "Αβ"}, {1255, "\xF9", "ש"},      {1256, "\xC7", "ا"},
        {1254, "\xDD\xFD", "İı"},      {1250, "\x8A\xB3", "Šł"}, {1257, "\xD0\xF0", "Šš"}, {874, "\xA1", "ก"},
        {932, "\x82\xA0", "あ"},       {936, "\xD6\xD0", "中"},  {950, "\xA4\xA4", "中"},  {949, "\xC7\xD1", "한"},
        {1252, "\x80\x9F", "€Ÿ"},      {1258, "\xD0\xF5", "Đơ"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CodePageToUnicode(QByteArray(c.bytes), c.cp), U(c.text)) << c.cp;
        EXPECT_EQ(UnicodeToCodePage(U(c.text), c.cp), QByteArray(c.bytes)) << c.cp;
    }
}

TEST(CodePage, Windows1252MapsAllBytes)
{
    QByteArray all(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i) {
        all[i] = char(i);
    }
    const QString text = CodePageToUnicode(all, 1252);
    ASSERT_EQ(text.size(), 256);
    // Windows-1252 assigns no letter to these five bytes. They decode to the control character of
    // the same number, which keeps the table one-to-one and lets the whole array survive the way
    // back.
    for (int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
        EXPECT_EQ(text[b].unicode(), char16_t(b)) << b;
    }
    EXPECT_EQ(text[0x80].unicode(), u'\u20AC');
    EXPECT_EQ(text[0x85].unicode(), u'\u2026');
    EXPECT_EQ(text[0x99].unicode(), u'\u2122');
    EXPECT_EQ(text[0xE9].unicode(), u'\u00E9');
    EXPECT_EQ(UnicodeToCodePage(text, 1252), all);
}

TEST(CodePage, UnmappableCharactersBecomeQuestionMarks)
{
    EXPECT_EQ(UnicodeToCodePage(U("a日b"), 1251), QByteArray("a?b"));
    EXPECT_EQ(UnicodeToCodePage(U("a日b"), 1252), QByteArray("a?b"));
    EXPECT_EQ(UnicodeToCodePage(U("Ωx"), 1252), QByteArray("?x"));
    // A character outside the basic plane is one character: one "?".
    EXPECT_EQ(UnicodeToCodePage(U("a\xF0\x9F\x8E\xB5"), 1252), QByteArray("a?"));
    EXPECT_EQ(UnicodeToCodePage(U("a\xF0\x9F\x8E\xB5"), 1251), QByteArray("a?"));
    EXPECT_EQ(UnicodeToCodePage(U("Привет"), 1253).count('?'), 6);
    // No lookalike substitutes: an accented letter the code page lacks is
    // not quietly stripped of its accent.
    EXPECT_EQ(UnicodeToCodePage(U("ā"), 1252), QByteArray("?"));
}

TEST(CodePage, ArbitraryBytesDecodeWithoutFailure)
{
    // Lead bytes without their trail byte, and every byte value, in each
    // code page: decoding always yields text.
    QByteArray all(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i) {
        all[i] = char(255 - i);
    }
    for (int cp : kConversionCodePages) {
        EXPECT_FALSE(CodePageToUnicode(all, cp).isEmpty()) << cp;
        EXPECT_FALSE(CodePageToUnicode(QByteArray("\x82"), cp).isEmpty()) << cp;
        EXPECT_TRUE(CodePageToUnicode(QByteArray(), cp).isEmpty()) << cp;
        EXPECT_TRUE(UnicodeToCodePage(QString(), cp).isEmpty()) << cp;
    }
}

TEST(CodePage, AnsiCodePageSettingSwitchesAnsiText)
{
    TSettings &s = Settings();
    // The checks that follow use EXPECT, not ASSERT: an early return would skip the restoring line
    // and leave a changed page for later tests.
    const int old = s.AnsiCodePage;
    EXPECT_EQ(AnsiCodePage(), 1252);
    EXPECT_EQ(AnsiToUnicode(QByteArray("\xCF\xE9")), U("Ïé"));
    EXPECT_EQ(UnicodeToAnsi(U("é€")), QByteArray("\xE9\x80"));

    s.AnsiCodePage = 1251;
    EXPECT_EQ(AnsiCodePage(), 1251);
    EXPECT_EQ(AnsiToUnicode(QByteArray("\xCF\xE9")), U("Пй"));
    EXPECT_EQ(UnicodeToAnsi(U("Пй")), QByteArray("\xCF\xE9"));

    s.AnsiCodePage = 932;
    // Two bytes make one character here: 93 FA is 日 and 96 7B is 本, whose trail byte alone would
    // read as an ASCII brace.
    EXPECT_EQ(AnsiToUnicode(QByteArray("\x93\xFA\x96\x7B")), U("日本"));

    // Nothing set stands for the built-in code page.
    s.AnsiCodePage = 0;
    EXPECT_EQ(AnsiCodePage(), 1252);
    s.AnsiCodePage = old;
}

TEST(CodePage, VietnamesePrecomposedLettersKeepTheirTones)
{
    // Typed text is precomposed; the code page carries the tone marks as
    // combining characters.
    const QString text = U("Tiếng Việt đường Hà Nội Ở Ữ ẵ");
    // ế has no byte of its own in 1258, so it is written as ê plus the combining acute: one
    // character in, two bytes out. Decoding leaves the pair unjoined, hence the normalization to
    // form C before comparing.
    const QByteArray bytes = UnicodeToCodePage(text, 1258);
    EXPECT_FALSE(bytes.contains('?'));
    EXPECT_EQ(CodePageToUnicode(bytes, 1258).normalized(QString::NormalizationForm_C), text);
    // Every precomposed Vietnamese letter.
    for (char16_t c = 0x1EA0; c <= 0x1EF9; ++c) {
        const QString letter(QChar{c});
        EXPECT_EQ(CodePageToUnicode(UnicodeToCodePage(letter, 1258), 1258).normalized(QString::NormalizationForm_C),
                  letter)
            << int(c);
    }
    // Letters of other scripts still become "?".
    EXPECT_EQ(UnicodeToCodePage(U("aЖ"), 1258), QByteArray("a?"));
}
