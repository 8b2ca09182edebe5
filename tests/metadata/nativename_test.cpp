#include "metadata/toolkit/nativename.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

struct NameCase {
    const char *why;
    QByteArray bytes;
    bool escaped; // holds bytes that are not valid UTF-8
};

} // namespace

// Every name the system may give comes back byte for byte; valid UTF-8 reads
// as a text Qt's file classes open the file through (QFile::decodeName drops
// a leading byte-order mark, which this keeps), anything else keeps its
// bytes apart from what valid text can spell.
TEST(NativeName, EveryByteSurvivesTheRoundTrip)
{
    const NameCase cases[] = {
        {"ASCII", "song.mp3", false},
        {"UTF-8", "caf\xC3\xA9 \xE6\x9D\xB1\xE4\xBA\xAC.mp3", false},
        {"a character outside the basic plane", "\xF0\x9F\x8E\xB5.flac", false},
        {"U+FFFD written as such", "caf\xEF\xBF\xBD.mp3", false},
        {"a noncharacter", "a\xEF\xBF\xBE.mp3", false},
        {"a byte-order mark in front", "\xEF\xBB\xBFname.mp3", false},
        {"Latin-1", "caf\xE9.mp3", true},
        {"a cut sequence at the end", "song\xE2\x82", true},
        {"an overlong slash", "a\xC0\xAF" "b", true},
        {"an encoded surrogate", "x\xED\xA0\x80y", true},
        {"a stray continuation byte", "\x80", true},
        {"bytes past Unicode", "\xF4\x90\x80\x80", true},
        {"an escape's own UTF-8 beside a real escape", "\xED\xB3\xA9\xE9", true},
    };
    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.why);
        const QString text = DecodeNativeName(c.bytes);
        EXPECT_EQ(EncodeNativeName(text), c.bytes);
        EXPECT_EQ(HoldsEscapedBytes(text), c.escaped);
        if (!c.escaped) {
            // Qt's file classes open it through this text.
            EXPECT_EQ(QFile::encodeName(text), c.bytes);
            EXPECT_EQ(ShownName(text), text);
        } else {
            // Shown as Qt shows it: the bad bytes as U+FFFD.
            EXPECT_FALSE(HoldsEscapedBytes(ShownName(text)));
            EXPECT_NE(EncodeNativeName(ShownName(text)), c.bytes);
        }
    }
    // Latin-1 and what Qt makes of it are two names, not one.
    EXPECT_NE(DecodeNativeName("caf\xE9.mp3"), DecodeNativeName("caf\xEF\xBF\xBD.mp3"));
    EXPECT_EQ(ShownName(DecodeNativeName("caf\xE9.mp3")), QFile::decodeName("caf\xE9.mp3"));
    // A surrogate pair is a character, not escaped bytes.
    EXPECT_FALSE(HoldsEscapedBytes(QString::fromUtf8("\xF0\x9F\x8E\xB5")));
}
