// The trims of the toolkit that the tag codecs share.

#include "metadata/toolkit/text.h"

#include <gtest/gtest.h>

TEST(ToolkitText, Trims)
{
    struct Case {
        QByteArray in;
        QByteArray both;     // TrimBlanksAndControls
        QByteArray trailing; // TrimTrailingBlanksAndControls
        QByteArray nuls;     // ChopTrailing with '\0'
    };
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
    EXPECT_EQ(TrimBlanksAndAnyControls(QString::fromUtf8("\u0085 x\u00A0y \u009F\u007F")),
              QString::fromUtf8("x\u00A0y"));
    EXPECT_EQ(TrimBlanksAndControls(QString::fromUtf8("\u0085 x ")), QString::fromUtf8("\u0085 x"));
}
