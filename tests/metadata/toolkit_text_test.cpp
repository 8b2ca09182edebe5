// The trims of the toolkit that the tag codecs share.

#include "metadata/toolkit/text.h"

#include <gtest/gtest.h>

// Each input goes through three trims that cut different things, so a row shows where they part:
// the first cuts both ends, the second only the end, and the third only the one byte it is given.
TEST(ToolkitText, Trims)
{
    struct Case {
        QByteArray in;
        QByteArray both;     // TrimBlanksAndControls
        QByteArray trailing; // TrimTrailingBlanksAndControls
        QByteArray nuls;     // ChopTrailing with '\0'
    };
    // The explicit lengths keep NUL bytes in the input, since a QByteArray built from a bare
    // literal stops at the first one. In the fourth row the last byte is a blank, so chopping NULs
    // changes nothing there. In the last row 0xA0 and 0x7F count as neither blank nor control for
    // the byte trims.
    const Case cases[] = {
        {QByteArray(), QByteArray(), QByteArray(), QByteArray()},
        {QByteArray(" \t a b \r\n", 9), "a b", " \t a b", QByteArray(" \t a b \r\n", 9)},
        {QByteArray("\0x\0\0", 4), "x", QByteArray("\0x", 2), QByteArray("\0x", 2)},
        {QByteArray("  \0 ", 4), QByteArray(), QByteArray(), QByteArray("  \0 ", 4)},
        {"\xA0z\x7F", "\xA0z\x7F", "\xA0z\x7F", "\xA0z\x7F"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in.toHex().toStdString());
        EXPECT_EQ(TrimBlanksAndControls(QByteArrayView(c.in)), QByteArrayView(c.both));
        EXPECT_EQ(TrimTrailingBlanksAndControls(c.in), QByteArrayView(c.trailing));
        EXPECT_EQ(ChopTrailing(c.in, '\0'), QByteArrayView(c.nuls));
    }
    // This trim also takes U+0085, U+009F and U+007F, while the no-break space inside the text
    // stays. The next check shows the narrower trim stopping at a leading U+0085.
    EXPECT_EQ(TrimBlanksAndAnyControls(QString::fromUtf8("\u0085 x\u00A0y \u009F\u007F")),
              QString::fromUtf8("x\u00A0y"));
    EXPECT_EQ(TrimBlanksAndControls(QString::fromUtf8("\u0085 x ")), QString::fromUtf8("\u0085 x"));
    // A text of the caller's own is trimmed in place; a shared one is left
    // as it is.
    for (const char *in : {"", "x", "\t x y\n", " \x01 ", "\x01\x01z"}) {
        SCOPED_TRACE(in);
        const QString text = QString::fromLatin1(in);
        const QString want = TrimBlanksAndControls(text);
        // The copy shares its data with text, so a trim that wrote in place here would also change
        // text, which the check after it would catch.
        QString shared = text;
        EXPECT_EQ(TrimBlanksAndControls(std::move(shared)), want);
        EXPECT_EQ(text, QString::fromLatin1(in));
        EXPECT_EQ(TrimBlanksAndControls(QString::fromLatin1(in)), want);
        // A text trimmed down to nothing, such as the blank, control, blank case, must come back
        // empty but not null.
        EXPECT_FALSE(TrimBlanksAndControls(QString::fromLatin1(in)).isNull());
    }
}

TEST(ToolkitText, TextBuilderPieces)
{
    struct Case {
        int64_t n;
        const char *decimal;
        const char *hex;
    };
    // Hex shows the two's complement bits of the 64-bit value, so -5 becomes fffffffffffffffb.
    // INT64_MIN is there because its magnitude does not fit in an int64_t.
    const Case cases[] = {
        {0, "0", "0"},
        {-5, "-5", "fffffffffffffffb"},
        {7, "7", "7"},
        {99, "99", "63"},
        {100, "100", "64"},
        {255, "255", "ff"},
        {INT64_MAX, "9223372036854775807", "7fffffffffffffff"},
        {INT64_MIN, "-9223372036854775808", "8000000000000000"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TextBuilder().addNumber(c.n).toString(), QString::number(c.n));
        EXPECT_EQ(TextBuilder().addNumber(c.n).toString(), QLatin1String(c.decimal));
        EXPECT_EQ(NumberText(c.n), QLatin1String(c.decimal));
        EXPECT_EQ(TextBuilder().addHex(uint64_t(c.n)).toString(), QString::number(quint64(c.n), 16));
        EXPECT_EQ(TextBuilder().addHex(uint64_t(c.n)).toString(), QLatin1String(c.hex));
    }
    // Longer than the room on the stack, pieces of every kind in a row.
    TextBuilder b;
    QString want;
    // The steps of 61000 move the duration by a minute and a second each round, and the largest,
    // 59 * 61000 = 3599000, still fits an int.
    for (int i = 0; i < 60; ++i) {
        b.add(u"\u00e9x").addNumber(i).addDuration(i * 61000).addFileSize(i);
        want += QStringLiteral("\u00e9x") + QString::number(i) + FormatDuration(i * 61000) + FormatFileSize(i);
    }
    EXPECT_EQ(b.toString(), want);
    EXPECT_TRUE(TextBuilder().toString().isEmpty());
}
