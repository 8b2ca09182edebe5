/*
 * Drives ReadMetaData and SaveMetaData over copies of corpus files and hand-built byte layouts,
 * and checks what lands on disk. A typical test copies a file into a TempDir, reads it into a
 * record, changes fields with SetValue, saves, then compares OracleDump, a second reader, with a
 * fresh ReadMetaData. The settings are shared state that both calls depend on, so a test sets the
 * read mode or write version before the call it is meant for, and the fixture puts the defaults
 * back. Refused saves are checked by comparing the file's bytes with those from before the call.
 */
#include "metadata/bridge/bridge.h"

#include "metadata/apetag.h"
#include "metadata/id3v1.h"
#include "metadata/metainfo.h"
#include "metadata/toolkit/filestream.h"
#include "script/settings.h"
#include "support/testsupport.h"

#include <QFile>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

using namespace testsupport;

namespace {

// Every test starts from the built-in settings and a given read mode.
class Bridge : public ::testing::Test {
protected:
    // Settings() is one object for the whole process. Resetting it before and after each test
    // keeps a read mode or KeepDate set here from reaching the next test, also one that does not
    // use this fixture.
    void SetUp() override { Settings().ResetToDefaults(); }
    void TearDown() override { Settings().ResetToDefaults(); }
};

// A member of a JSON object (APE keys keep the spelling the file had, so
// ASCII case is folded), null when it is missing.
const nlohmann::json &member(const nlohmann::json &obj, const char *key)
{
    // Static, because the function returns a reference and a local null would be gone by then. A
    // hit refers into obj, so whoever keeps the reference must keep the dump alive as well.
    static const nlohmann::json none;
    // A null from a failed lookup comes in here again when calls are nested. Returning null once
    // more lets member(member(dump, "tags"), "apev2") run through whichever level is missing.
    if (!obj.is_object()) {
        return none;
    }
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        if (FieldNamesEqual(QString::fromStdString(it.key()), QString::fromUtf8(key))) {
            return it.value();
        }
    }
    return none;
}

// Reduces a JSON value to one string for comparison: ["a", "b"] gives "a" and "a" gives "a". An
// empty array, a number or null gives an empty string, so a missing item shows up as a failed
// comparison instead of an exception.
QString firstValue(const nlohmann::json &v)
{
    if (v.is_array()) {
        return v.empty() ? QString() : ToQString(v[0]);
    }
    return v.is_string() ? ToQString(v) : QString();
}

// One corpus variant by its manifest name, with the Tagver and tagMark a read must report. In the
// table below, tagMark is 2 for the rows whose Tagver has an ID3v2 part and 3 for the others,
// including those with ID3v1 beside APE.
struct ReadCase {
    const char *variant;
    const char *tagver;
    int tagMark;
};

} // namespace

// A JSON member missing where a helper looks it up fails that test alone:
// nlohmann's own lookup on a const object would abort the whole program.
TEST(TestSupport, MissingJsonMemberFailsOnlyTheRunningTest)
{
    const nlohmann::json dump = {{"tags", {{"vorbis", {{"TITLE", {"t"}}}}}}};
    EXPECT_EQ(Member(Member(Member(dump, "tags"), "vorbis"), "TITLE"), nlohmann::json({"t"}));
    // EXPECT_NONFATAL_FAILURE wants exactly one failure carrying that text. So Member has to
    // record its failure and still return null: any other value would make the inner EXPECT_TRUE
    // fail too, and two failures do not match.
    EXPECT_NONFATAL_FAILURE(EXPECT_TRUE(Member(Member(dump, "tags"), "apev2").is_null()), "no member \"apev2\"");
    // Here both lookups miss, the second one on the null returned by the first, and neither may
    // record a failure, or this test would fail.
    EXPECT_TRUE(MemberOrNull(MemberOrNull(dump, "pictures"), "sha1").is_null());
}

// Checks that one set of field names comes out of every tag format in the table. The expected
// texts come from the manifest, while track, total and album artist are literals because the
// listed files share them.
TEST_F(Bridge, ReadsEveryLandedFormatIntoProgramNames)
{
    const ReadCase cases[] = {
        {"mp3-id3v24", "id3v1.1+2.4", 2},
        {"mp3-id3v23", "id3v2.3", 2},
        {"mp3-id3v22", "id3v2.2", 2},
        {"mp3-apev2", "id3v1.1 apev2", 3},
        {"ogg-vorbis", "vorbis", 3},
        {"ogg-opus", "vorbis", 3},
        {"ogg-speex", "vorbis", 3},
        {"flac", "vorbis", 3},
        {"m4a-aac", "mp4", 3},
        {"m4a-alac", "mp4", 3},
        {"wma", "wma", 3},
        {"mpc-sv8", "apev2", 3},
        {"mpc-sv7", "apev2", 3},
        {"ape", "id3v1.1 apev2", 3},
        {"wv", "apev2", 3},
        {"ofr", "apev2", 3},
        {"tta-id3", "id3v1.1+2.4", 2},
        {"tta-ape", "apev2", 3},
        {"aac-adts-id3", "id3v2.4", 2},
        {"aac-adts-ape", "apev2", 3},
        {"aac-adif", "id3v2.3", 2},
    };
    Settings().SetTagReadMode(2);
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.variant);
        const auto &entry = ManifestEntry(QString::fromLatin1(c.variant));
        // A variant missing from the manifest ends the whole test here, since the lookups below
        // need the entry. The later checks use EXPECT, so one bad format does not hide the results
        // of the formats after it.
        ASSERT_FALSE(entry.is_null());
        const QString file = CorpusFile(ToQString(entry["path"]));
        const auto md = ReadMetaData(file, false);
        const auto &logical = entry["logical"];
        EXPECT_EQ(md->FileName(), file);
        EXPECT_GT(md->Size, 0);
        EXPECT_EQ(md->Tagver, QString::fromLatin1(c.tagver));
        EXPECT_EQ(md->tagMark, c.tagMark);
        EXPECT_EQ(md->GetValue(u"TITLE"), ToQString(logical["title"]));
        EXPECT_EQ(md->GetValue(u"ALBUM"), ToQString(logical["album"]));
        EXPECT_EQ(md->GetValue(u"GENRE"), ToQString(logical["genre"]));
        EXPECT_EQ(md->GetValue(u"YEAR"), ToQString(logical["year"]));
        // The manifest may list several artists while the record holds one string, so just the
        // first artist is compared, as the beginning of that string.
        EXPECT_TRUE(md->GetValue(u"ARTIST").startsWith(firstValue(logical["artist"])));
        EXPECT_EQ(md->GetValue(u"TRACK"), u"3");
        EXPECT_EQ(md->GetValue(u"TOTALTRACKS"), u"12");
        EXPECT_EQ(md->GetValue(u"ALBUMARTIST"), u"Various Artists");
        // Holds because pictures were loaded by this read. With the second argument of
        // ReadMetaData true the count stays and the list is empty, as the next test shows.
        EXPECT_EQ(md->GetValue(u"_COVERS").toInt(), int(md->Pictures.size()));
        EXPECT_FALSE(md->Pictures.empty());
        EXPECT_TRUE(md->PicParam.contains(u'x'));
        // The time differs from run to run, so only its unit can be checked.
        EXPECT_TRUE(md->GetValue(u"_SCAN_TIME").endsWith(QStringLiteral(" \u03bcs")));
    }
}

// With the second argument true no picture data is kept, yet the record still counts both pictures
// and describes the first. Code that wants to know whether a file has art must therefore look at
// _COVERS, not at Pictures.
TEST_F(Bridge, IgnorePicsStillDescribesTheFirstPicture)
{
    Settings().SetTagReadMode(2);
    const auto withPics = ReadMetaData(CorpusFile("flac.flac"), false);
    const auto without = ReadMetaData(CorpusFile("flac.flac"), true);
    ASSERT_EQ(withPics->Pictures.size(), 2u);
    EXPECT_TRUE(without->Pictures.empty());
    EXPECT_EQ(without->GetValue(u"_COVERS"), u"2");
    EXPECT_EQ(without->PicParam, withPics->PicParam);
    EXPECT_EQ(without->GetValue(u"_COVER_WIDTH"), u"96");
    EXPECT_EQ(without->GetValue(u"_COVER_HEIGHT"), u"96");
    EXPECT_EQ(without->GetValue(u"_COVER_DESCR"), u"Front");
}

TEST_F(Bridge, TagReadModesChooseTheTag)
{
    // An MP3 with ID3v1, ID3v2 and an APE tag of its own.
    TempDir dir;
    const QString file = dir.copy(CorpusFile("mp3-id3v24.mp3"));
    {
        TMetaInfo info;
        info.LoadFromFile(file);
        TAPEtag ape;
        ape.SetValue(QStringLiteral("Title"), QStringLiteral("From APE"));
        ASSERT_TRUE(ape.SaveToFile(file));
    }
    // One read mode with the title, tagMark and presence of pictures it must give for the same
    // three-tag file.
    struct Case {
        int mode;
        const char *title;
        int tagMark;
        bool pictures;
    };
    const Case cases[] = {
        {0, "Caf\xc3\xa9 Noir (?????? ?\?\?\?)", 1, false},
        {1, "Caf\xc3\xa9 Noir (\xd0\xa7\xd1\x91\xd1\x80\xd0\xbd\xd1\x8b\xd0\xb9 \xd0\xba\xd0\xbe\xd1\x84\xd0\xb5)", 2,
         true},
        {2, "Caf\xc3\xa9 Noir (\xd0\xa7\xd1\x91\xd1\x80\xd0\xbd\xd1\x8b\xd0\xb9 \xd0\xba\xd0\xbe\xd1\x84\xd0\xb5)", 2,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        Settings().SetTagReadMode(uint8_t(c.mode));
        const auto md = ReadMetaData(file, false);
        EXPECT_EQ(md->GetValue(u"TITLE"), QString::fromUtf8(c.title));
        EXPECT_EQ(md->tagMark, c.tagMark);
        EXPECT_EQ(!md->Pictures.empty(), c.pictures);
        // The mode decides which tag fills the fields, not which tags are reported: slots 0, 1 and
        // 2 and Tagver must be the same in all three passes.
        EXPECT_EQ(md->TagList[0], u"ID3v1.1");
        EXPECT_EQ(md->TagList[1], u"ID3v2.4@utf8");
        EXPECT_EQ(md->TagList[2], u"APEv2");
        EXPECT_EQ(md->Tagver, u"id3v1.1+2.4 apev2");
    }
}

// In "ID3v2 > ID3v1" a file whose APE tag is its own tag (or its only full
// one) is still read from that tag: a save rewrites the APE tag from the
// record, so reading the cut-down ID3v1 view would lose every other item.
TEST_F(Bridge, ApeTagThatASaveRewritesIsReadInId3v2Mode)
{
    Settings().SetTagReadMode(1);
    TempDir dir;
    for (const char *variant : {"mp3-apev2", "mpc-sv8", "ape", "wv", "ofr", "tta-ape"}) {
        SCOPED_TRACE(variant);
        const nlohmann::json entry = ManifestEntry(QString::fromLatin1(variant));
        const QString file = dir.copy(CorpusFile(ToQString(entry["path"])));
        // auto copies the object here. A reference would point into the temporary dump, which is
        // gone at the end of this statement, and the copy is needed after the save for the loop
        // over the old keys.
        const auto before = member(member(OracleDump(file), "tags"), "apev2");
        ASSERT_TRUE(before.is_object());
        auto md = ReadMetaData(file, false);
        // The mode prefers ID3v2, so 3 shows that the read went past it to the APE tag, while _tag
        // still holds the value of the chosen mode.
        EXPECT_EQ(md->tagMark, 3);
        EXPECT_EQ(md->_tag, TagModeValues[1]);
        EXPECT_EQ(md->GetValue(u"TITLE"), firstValue(member(before, "TITLE")));
        md->SetValue(QStringLiteral("TITLE"), QStringLiteral("Changed"));
        TMetaDataList undo;
        // The flags in order: write pictures only, leave pictures alone, keep an undo copy. The
        // second one has to match the read: a record read with pictures ignored holds none, so it
        // is saved with true, while this one was read with them and is saved with false.
        ASSERT_TRUE(SaveMetaData(file, *md, false, false, false, &undo));
        const auto after = member(member(OracleDump(file), "tags"), "apev2");
        ASSERT_TRUE(after.is_object());
        EXPECT_EQ(firstValue(member(after, "TITLE")), u"Changed");
        // Every old item but the title must still be present after the save. Just the presence is
        // checked, not the text, and the key is compared with ASCII case folded.
        for (auto it = before.begin(); it != before.end(); ++it) {
            if (!FieldNamesEqual(QString::fromStdString(it.key()), u"TITLE")) {
                EXPECT_TRUE(!member(after, it.key().c_str()).is_null()) << it.key();
            }
        }
    }
    // With an ID3v2 tag beside it, an MP3 reads the ID3v2 tag as the mode says.
    const QString mp3 = dir.copy(CorpusFile("mp3-id3v24.mp3"), QStringLiteral("both.mp3"));
    {
        TAPEtag ape;
        ape.SetValue(QStringLiteral("Title"), QStringLiteral("From APE"));
        ASSERT_TRUE(ape.SaveToFile(mp3));
    }
    EXPECT_EQ(ReadMetaData(mp3, true)->tagMark, 2);
}

namespace {

// Takes one output byte from the low 8 bits of each argument, so callers can pass shifted values
// without masking. The caller's order sets the byte order: for n = 300, passing n >> 24 down to n
// gives 00 00 01 2C, and passing n up to n >> 24 gives 2C 01 00 00.
QByteArray bytes4(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    QByteArray out;
    for (const uint32_t v : {a, b, c, d}) {
        out.append(char(v & 0xFF));
    }
    return out;
}

// Spreads 28 bits over four bytes of 7 bits, highest first, as ID3v2 stores its tag size. 127
// becomes 00 00 00 7F and 128 becomes 00 00 01 00. Bits above the 28th are lost.
QByteArray syncsafe(uint32_t v)
{
    return bytes4((v >> 21) & 0x7F, (v >> 14) & 0x7F, (v >> 7) & 0x7F, v & 0x7F);
}

// Builds a frame with the 10-byte header of ID3v2.3 and 2.4: id, size of the data alone, two zero
// flag bytes. The size is syncsafe in version 4 and plain big-endian otherwise, which differs from
// 128 bytes on. The id is taken as exactly four bytes, so it may contain a zero byte.
QByteArray id3Frame(const char *id, const QByteArray &data, int version)
{
    const uint32_t n = uint32_t(data.size());
    const QByteArray size = version == 4 ? syncsafe(n) : bytes4(n >> 24, n >> 16, n >> 8, n);
    return QByteArray(id, 4) + size + QByteArray(2, '\0') + data;
}

// The size in the header counts frames and padding but not the 10 header bytes, so the next data
// starts at 10 + frames + padding.
QByteArray id3Tag(int version, const QByteArray &frames, int padding = 0)
{
    return QByteArray("ID3") + char(version) + QByteArray(2, '\0') + syncsafe(uint32_t(frames.size() + padding)) +
           frames + QByteArray(padding, '\0');
}

// A 32-byte APEv2 footer on its own: magic, then version, size, item count and flags in
// little-endian order, then eight zero bytes. Nothing checks tagSize against real items, which
// lets a test claim a tag that is not there.
QByteArray apeFooter(uint32_t tagSize)
{
    QByteArray f("APETAGEX");
    for (const uint32_t v : {2000u, tagSize, 1u, 0u}) {
        f += bytes4(v, v >> 8, v >> 16, v >> 24);
    }
    return f + QByteArray(8, '\0');
}

} // namespace

// Damaged or odd layouts the fuzzer met: whatever a save reports as done
// must read back, and bytes of one tag must never be taken for another's.
TEST_F(Bridge, OddLayoutsKeepTheWrittenTagAndEachOthersBytes)
{
    const QByteArray audio(300, '\x55');
    struct Case {
        const char *name;
        QByteArray file;
        int id3v2Version; // written
    };
    // The last 128 bytes of a file that is all ID3v2 tag look like ID3v1.
    const QByteArray comment = QByteArray(1, '\0') + "eng" + QByteArray(1, '\0') + QByteArray(200, 'c') + "TAG" +
                               QByteArray(125, 'k');
    // In the footer case the ID3v2 tag takes 10 + 14 + 1000 = 1024 bytes, the audio ends at 1324
    // and the footer at 1356. A tag of 700 bytes, footer included, would start at 1356 - 700 =
    // 656, inside the ID3v2 tag, so the footer must not be believed.
    const Case cases[] = {
        {"empty title frame before the real one",
         id3Tag(3, id3Frame("TIT2", QByteArray(1, '\0'), 3) + id3Frame("TIT2", QByteArray("\0Old", 4), 3), 64) + audio,
         3},
        {"padded 2.2 name in a 2.4 tag written as 2.3",
         id3Tag(4, id3Frame("TT2\0", QByteArray("\0Junk", 5), 4) + id3Frame("TIT2", QByteArray("\0Old", 4), 4), 64) +
             audio,
         3},
        {"APE footer whose tag would begin inside the ID3v2 tag",
         id3Tag(3, id3Frame("TIT2", QByteArray("\0Old", 4), 3), 1000) + audio + apeFooter(700), 3},
        {"ID3v1 look-alike inside a tag that fills the file",
         id3Tag(3, id3Frame("TIT2", QByteArray("\0Old", 4), 3) + id3Frame("COMM", comment, 3)), 3},
    };
    TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the version the save writes, not the one it reads: the second case goes in as 2.4
        // and must come out as 2.3.
        Settings().ID3v2Version = c.id3v2Version;
        const QString file = dir.file(QStringLiteral("odd.mp3"));
        ASSERT_TRUE(WriteAll(file, c.file));
        auto md = ReadMetaData(file, true);
        EXPECT_EQ(md->GetValue(u"TITLE"), u"Old");
        // Slots 0 and 2 are ID3v1 and APE. Both must stay empty, or the look-alike block or the
        // stray footer was taken for a tag.
        EXPECT_TRUE(md->TagList[0].isEmpty());
        EXPECT_TRUE(md->TagList[2].isEmpty());
        // Only the last case has a comment frame. Its text contains the "TAG" look-alike, so
        // getting it back unchanged shows that no part of it was cut off as an ID3v1 block.
        const QString comm = md->GetValue(u"COMMENT");
        md->SetValue(QStringLiteral("TITLE"), QStringLiteral("New"));
        TMetaDataList undo;
        ASSERT_TRUE(SaveMetaData(file, *md, false, true, false, &undo));
        const auto back = ReadMetaData(file, true);
        EXPECT_EQ(back->GetValue(u"TITLE"), u"New");
        EXPECT_EQ(back->GetValue(u"COMMENT"), comm);
        const auto dump = OracleDump(file);
        const auto &tags = dump["tags"];
        // Must come before the indexing below: operator[] on a const object needs the key to
        // exist.
        ASSERT_TRUE(tags.contains("id3v2.3")) << dump.dump();
        EXPECT_EQ(tags["id3v2.3"]["TIT2"], nlohmann::json::array({"New"})) << dump.dump();
        // The first 200 of the 300 audio bytes must have survived the save. The last case has no
        // audio at all, and the second condition lets it pass.
        EXPECT_TRUE(ReadAll(file).contains(audio.left(200)) || !c.file.contains(audio));
    }
}

// A file that starts with an ID3v2 tag cut short: bytes added at its end
// could fall inside that tag, so the end tags are not written at all.
TEST_F(Bridge, EndTagsLeaveAFileWithACutShortLeadingTag)
{
    TempDir dir;
    // The first header has 9 of its 10 bytes. The second declares 128 bytes, so its tag would run
    // to offset 138 while the file ends at 54, and a 128-byte ID3v1 block appended there would
    // begin inside the tag.
    const QByteArray cutShort[] = {
        QByteArray("ID3\x03\0\0\0\0\0", 9),                      // header not whole
        QByteArray("ID3\x04\0\0\0\0\x01\0TIT2", 14) + QByteArray(40, 'x'), // 128 bytes declared
    };
    for (const QByteArray &bytes : cutShort) {
        const QString file = dir.file(QStringLiteral("cut.mpc"));
        ASSERT_TRUE(WriteAll(file, bytes));
        TAPEtag ape;
        ape.SetValue(QStringLiteral("Title"), QStringLiteral("x"));
        // The refusal is checked at each level: the APE writer, the ID3v1 writer and then
        // SaveMetaData. The bytes are compared after the two direct writers and once more after
        // the full save.
        EXPECT_FALSE(ape.SaveToFile(file));
        TID3v1Tag v1;
        v1.SetTitle(QStringLiteral("x"));
        EXPECT_FALSE(v1.SaveToFile(file));
        EXPECT_EQ(ReadAll(file), bytes);
        auto md = ReadMetaData(file, true);
        md->SetValue(QStringLiteral("TITLE"), QStringLiteral("x"));
        TMetaDataList undo;
        EXPECT_FALSE(SaveMetaData(file, *md, false, true, false, &undo));
        EXPECT_EQ(ReadAll(file), bytes);
    }
}

namespace {

// A whole APE tag (header, items, footer) of text items.
QByteArray apeTag(const std::vector<std::pair<QByteArray, QByteArray>> &items)
{
    QByteArray body;
    for (const auto &[key, value] : items) {
        const uint32_t n = uint32_t(value.size());
        // An APE item is the value size in little-endian, four zero flag bytes, the key, a zero
        // byte and the value. "Title" with "Old APE title" takes 4 + 4 + 5 + 1 + 13 = 27 bytes.
        body += bytes4(n, n >> 8, n >> 16, n >> 24) + QByteArray(4, '\0') + key + '\0' + value;
    }
    // By the APE rules the size counts the items and one 32-byte block, not the header. One item
    // of 27 bytes gives 59, though the whole tag is 91 bytes long.
    const uint32_t size = uint32_t(body.size() + 32);
    const uint32_t count = uint32_t(items.size());
    auto block = [&](uint32_t flags) {
        QByteArray b("APETAGEX");
        for (const uint32_t v : {2000u, size, count, flags}) {
            b += bytes4(v, v >> 8, v >> 16, v >> 24);
        }
        return b + QByteArray(8, '\0');
    };
    // The top bit says that the tag has a header, and bit 29 marks the block that is the header.
    // Apart from these flags the two blocks are identical.
    return block(0xA0000000) + body + block(0x80000000);
}

// An ID3v1.1 block.
QByteArray id3v1Block(const QByteArray &title, const QByteArray &artist)
{
    // Makes 125 bytes: the magic, three 30-byte fields, the year and 28 bytes of empty comment.
    // leftJustified pads but does not cut, so a title or artist of more than 30 bytes would make
    // the block too long.
    QByteArray b = "TAG" + title.leftJustified(30, '\0') + artist.leftJustified(30, '\0') +
                   QByteArray("Album").leftJustified(30, '\0') + "1999" + QByteArray(28, '\0');
    // The zero byte before the track number is what makes this version 1.1. With track 5 and genre
    // 17 the block comes to 128 bytes.
    return b + QByteArray(1, '\0') + char(5) + char(17);
}

} // namespace

// An APE tag and an ID3v1 block that the first read does not see whole: they
// lie where the leading ID3v2 tag's size, its bytes read whole, still runs,
// and a save's new tag header brings them to light. A save must leave every
// tag it keeps in agreement with the record (or fail, the file unchanged),
// and a second identical save changes no byte.
TEST_F(Bridge, EndTagsTheFirstReadDidNotSeeAreNotLeftStale)
{
    // The frame takes 21 bytes and the padding 30, so the declared size is 51 and the tag really
    // ends at offset 61. With the high bit set below, the size byte read whole gives 179, which
    // puts the end at 189.
    QByteArray lead = id3Tag(3, id3Frame("TIT2", QByteArray("\0Lead title", 11), 3), 30);
    lead[9] = char(uint8_t(lead[9]) | 0x80); // 128 more, read whole
    const QByteArray tta = QByteArray("TTA1\x01\0\x02\0\x10\0\x44\xAC\0\0\x88\x58\x01\0\0\0\0\0", 22);
    const QByteArray end = apeTag({{"Title", "Old APE title"}}) + id3v1Block("Old v1 title", "Old v1 artist");
    // The ID3v1 block starts 22 + 91 = 113 bytes after the real end of the leading tag, which is
    // within the 128 extra bytes. A longer audio header or APE title could move it out, and the
    // test would no longer cover its case.
    ASSERT_LT(tta.size() + end.size() - 128, 128); // the end lies inside the tag as read whole
    TempDir dir;
    // The same bytes under two names, so that each extension's way of saving meets the hidden
    // tags.
    for (const char *ext : {"tta", "mp3"}) {
        SCOPED_TRACE(ext);
        const QByteArray bytes = lead + tta + end;
        const QString file = dir.file(QStringLiteral("hidden.") + QLatin1String(ext));
        ASSERT_TRUE(WriteAll(file, bytes));
        auto md = ReadMetaData(file, true);
        md->SetValue(QStringLiteral("TITLE"), QStringLiteral("New title"));
        md->SetValue(QStringLiteral("ARTIST"), QStringLiteral("New artist"));
        TMetaDataList undo;
        // Refusing the save is an accepted result, provided that no byte has changed. There is
        // nothing more to check for that extension then.
        if (!SaveMetaData(file, *md, false, true, false, &undo)) {
            EXPECT_EQ(ReadAll(file), bytes);
            continue;
        }
        const QByteArray once = ReadAll(file);
        TFileStream stream;
        ASSERT_TRUE(stream.open(file));
        TID3v1Tag v1;
        // The block may be gone after the save, but if it is there it must carry the new values.
        // The oracle's view of both end tags is held to the same rule below.
        if (v1.LoadFromStream(stream)) {
            EXPECT_EQ(ToStd(v1.Title()), "New title");
            EXPECT_EQ(ToStd(v1.Artist()), "New artist");
        }
        const auto dump = OracleDump(file);
        const auto &oracleV1 = member(member(dump, "tags"), "id3v1");
        if (!oracleV1.is_null()) {
            EXPECT_EQ(ToStd(firstValue(member(oracleV1, "title"))), "New title") << dump.dump();
            EXPECT_EQ(ToStd(firstValue(member(oracleV1, "artist"))), "New artist") << dump.dump();
        }
        const auto &oracleApe = member(member(dump, "tags"), "apev2");
        if (!oracleApe.is_null()) {
            EXPECT_EQ(ToStd(firstValue(member(oracleApe, "Title"))), "New title") << dump.dump();
        }
        // Saves a freshly read record instead of md, so the second save works from what the first
        // one left on disk.
        auto again = ReadMetaData(file, true);
        EXPECT_EQ(again->GetValue(u"TITLE"), u"New title");
        ASSERT_TRUE(SaveMetaData(file, *again, false, true, false, &undo));
        EXPECT_EQ(ReadAll(file), once);
    }
}

// A DSF file whose audio chunk is not where the format puts it: the end of
// the audio is unknown, so the save is refused and the file left alone.
TEST_F(Bridge, DsfWithoutItsAudioChunkInPlaceIsNotWritten)
{
    TempDir dir;
    QByteArray bytes = ReadAll(CorpusFile(ToQString(ManifestEntry(QStringLiteral("dsf"))["path"])));
    // In a DSF file the 28-byte DSD chunk and the 52-byte fmt chunk come first, so the data chunk
    // belongs at offset 80. Four bytes inserted there move it to 84, where the format does not
    // expect it.
    ASSERT_EQ(bytes.mid(80, 4), "data");
    bytes.insert(80, QByteArray(4, '\0'));
    const QString file = dir.file(QStringLiteral("moved.dsf"));
    ASSERT_TRUE(WriteAll(file, bytes));
    auto md = ReadMetaData(file, true);
    md->SetValue(QStringLiteral("TITLE"), QStringLiteral("New"));
    TMetaDataList undo;
    EXPECT_FALSE(SaveMetaData(file, *md, false, true, false, &undo));
    EXPECT_EQ(ReadAll(file), bytes);
}

// A path without a file still gives a usable record: Size is -1, Date is 0 and the tag version is
// empty. With both image files in the folder, cover.jpg is chosen over folder.jpg. An empty path
// gives a record too, with an empty name.
TEST_F(Bridge, MissingFileGivesARecordAndCoverFileBesideIt)
{
    TempDir dir;
    ASSERT_TRUE(WriteAll(dir.file("folder.jpg"), "x"));
    ASSERT_TRUE(WriteAll(dir.file("cover.jpg"), "x"));
    const QString missing = dir.file("gone.mp3");
    const auto md = ReadMetaData(missing, true);
    EXPECT_EQ(md->FileName(), missing);
    EXPECT_EQ(md->Size, -1);
    EXPECT_EQ(md->Date, 0);
    EXPECT_EQ(md->PicParam, u"cover.jpg");
    EXPECT_EQ(md->Tagver, QString());
    EXPECT_EQ(md->tagMark, 1);
    EXPECT_EQ(md->FieldsCount(), 1); // _SCAN_TIME only
    EXPECT_TRUE(ReadMetaData(QString(), false)->FileName().isEmpty());
}

namespace {

// One format with the names and values the oracle must find after a save of track 5 of 9.
struct WriteCase {
    const char *variant;
    const char *kind;  // the oracle's tag kind written
    const char *title; // the format's own title key
    const char *track; // its track key and the value it holds
    const char *trackValue;
    const char *band; // where the album artist goes
};

} // namespace

TEST_F(Bridge, WritesEveryWritableFormatUnderItsOwnNames)
{
    // ID3v2, APE and WMA join track and total to "5/9", MP4 holds the pair as numbers, and the
    // Vorbis formats keep "5" with the total elsewhere. The ID3 rows expect 2.3 because that is
    // written under the default settings, also for tta-id3, which was read as 2.4.
    const WriteCase cases[] = {
        {"mp3-id3v23", "id3v2.3", "TIT2", "TRCK", "5/9", "TPE2"},
        {"mp3-apev2", "apev2", "TITLE", "TRACK", "5/9", "ALBUMARTIST"},
        {"flac", "vorbis", "TITLE", "TRACKNUMBER", "5", "ALBUMARTIST"},
        {"ogg-vorbis", "vorbis", "TITLE", "TRACKNUMBER", "5", "ALBUMARTIST"},
        {"ogg-opus", "vorbis", "TITLE", "TRACKNUMBER", "5", "ALBUMARTIST"},
        {"m4a-aac", "mp4", "\xc2\xa9nam", "trkn", "[5,9]", "aART"},
        {"wma", "asf", "Title", "WM/TrackNumber", "5/9", "WM/AlbumArtist"},
        {"mpc-sv8", "apev2", "TITLE", "TRACK", "5/9", "ALBUMARTIST"},
        {"ape", "apev2", "TITLE", "TRACK", "5/9", "ALBUMARTIST"},
        {"wv", "apev2", "TITLE", "TRACK", "5/9", "ALBUMARTIST"},
        {"tta-ape", "apev2", "TITLE", "TRACK", "5/9", "ALBUMARTIST"},
        {"tta-id3", "id3v2.3", "TIT2", "TRCK", "5/9", "TPE2"},
        {"aac-adts-id3", "id3v2.3", "TIT2", "TRCK", "5/9", "TPE2"},
        {"wav-id3", "id3v2.3", "TIT2", "TRCK", "5/9", "TPE2"},
        {"aiff", "id3v2.3", "TIT2", "TRCK", "5/9", "TPE2"},
        {"dsf", "id3v2.3", "TIT2", "TRCK", "5/9", "TPE2"},
        {"dff", "id3v2.3", "TIT2", "TRCK", "5/9", "TPE2"},
    };
    Settings().SetTagReadMode(2);
    TempDir dir;
    for (const WriteCase &c : cases) {
        SCOPED_TRACE(c.variant);
        const QString file = dir.copy(CorpusFile(ToQString(ManifestEntry(QString::fromLatin1(c.variant))["path"])));
        auto md = ReadMetaData(file, true);
        // The blanks at both ends are there to be trimmed. The save must write the trimmed text
        // and also put it back into md, which is checked below.
        md->SetValue(QStringLiteral("TITLE"), QStringLiteral("  New title \u00e9\u4e16 "));
        md->SetValue(QStringLiteral("TRACK"), QStringLiteral("5"));
        md->SetValue(QStringLiteral("TOTALTRACKS"), QStringLiteral("9"));
        md->SetValue(QStringLiteral("ALBUMARTIST"), QStringLiteral("Band X"));
        TMetaDataList undo;
        ASSERT_TRUE(SaveMetaData(file, *md, false, true, true, &undo));
        ASSERT_EQ(undo.size(), 1u);
        // The undo entry holds the values from before the save, hence track 3. Pictures were left
        // alone, so its count is the marker value and not a number of pictures.
        EXPECT_EQ(undo[0]->PicturesCount, TMetaData::kPicturesUntouched);
        EXPECT_EQ(undo[0]->GetValue(u"TRACK"), u"3");
        EXPECT_EQ(md->GetValue(u"TITLE"), QStringLiteral("New title \u00e9\u4e16"));

        const auto dump = OracleDump(file);
        const auto &tags = member(member(dump, "tags"), c.kind);
        ASSERT_TRUE(tags.is_object()) << dump.dump();
        EXPECT_EQ(firstValue(member(tags, c.title)), QStringLiteral("New title \u00e9\u4e16"));
        const auto &track = member(tags, c.track);
        // The oracle gives the MP4 track as a list of pairs, [[5,9]], and dump() turns the first
        // pair into "[5,9]". The other formats give plain text.
        EXPECT_EQ(track.is_array() && track[0].is_array() ? QString::fromStdString(track[0].dump()) : firstValue(track),
                  QString::fromLatin1(c.trackValue));
        EXPECT_EQ(firstValue(member(tags, c.band)), u"Band X");

        const auto back = ReadMetaData(file, true);
        EXPECT_EQ(back->GetValue(u"TITLE"), QStringLiteral("New title \u00e9\u4e16"));
        EXPECT_EQ(back->GetValue(u"TRACK"), u"5");
        EXPECT_EQ(back->GetValue(u"TOTALTRACKS"), u"9");
        EXPECT_EQ(back->GetValue(u"ALBUMARTIST"), u"Band X");

        const QByteArray first = ReadAll(file);
        // Copied after the first save, so it includes what that save changed in md, such as the
        // trimmed title. Saving the same values again must not change a byte.
        TMetaData same(*md);
        ASSERT_TRUE(SaveMetaData(file, same, false, true, false, &undo));
        EXPECT_EQ(ReadAll(file), first);
        if (QByteArray(c.variant) != "mp3-apev2") {
            // Read back and saved unchanged: no byte moves either (the MP3
            // with an APE tag gains an ID3v2 tag first and reads from it).
            auto again = ReadMetaData(file, true);
            ASSERT_TRUE(SaveMetaData(file, *again, false, true, false, &undo));
            EXPECT_EQ(ReadAll(file), first);
        }
    }
}

// A field the user deletes is gone from the APE tag after the save, the
// item of another program's spelling ("Album") as well as one of this
// program's own, and it does not come back on the next read.
TEST_F(Bridge, DeletedFieldsLeaveTheApeTag)
{
    TempDir dir;
    for (const char *variant : {"ape", "wv", "tta-ape", "mpc-sv8", "mp3-apev2"}) {
        SCOPED_TRACE(variant);
        const QString file = dir.copy(CorpusFile(ToQString(member(ManifestEntry(QString::fromLatin1(variant)), "path"))));
        auto md = ReadMetaData(file, true);
        // MOOD is first added and saved by this program, so the tag then holds an item of its own
        // making beside those the file came with.
        md->SetValue(QStringLiteral("MOOD"), QStringLiteral("calm"));
        TMetaDataList undo;
        ASSERT_TRUE(SaveMetaData(file, *md, false, true, false, &undo));
        md = ReadMetaData(file, true);
        // The three fields must be there before they are deleted, or finding them absent later
        // would prove nothing.
        ASSERT_FALSE(md->GetValue(u"ALBUM").isEmpty());
        ASSERT_FALSE(md->GetValue(u"COMPOSER").isEmpty());
        ASSERT_EQ(md->GetValue(u"MOOD"), u"calm");
        for (const char *field : {"ALBUM", "COMPOSER", "MOOD"}) {
            // An empty value is how a field is deleted.
            md->SetValue(QLatin1String(field), QString());
        }
        ASSERT_TRUE(SaveMetaData(file, *md, false, true, false, &undo));

        const auto dump = OracleDump(file);
        const auto &ape = member(member(dump, "tags"), "apev2");
        ASSERT_TRUE(ape.is_object()) << dump.dump();
        for (const char *key : {"ALBUM", "COMPOSER", "MOOD"}) {
            EXPECT_TRUE(member(ape, key).is_null()) << key << " is still there: " << ape.dump();
        }
        // The title must still be there, which rules out that the fields went missing because the
        // items were dropped altogether.
        EXPECT_FALSE(member(ape, "TITLE").is_null()) << ape.dump();
        const auto back = ReadMetaData(file, true);
        // -1 means that the record has no such field, which is stricter than an empty value.
        EXPECT_EQ(back->GetIndexOf(u"ALBUM"), -1);
        EXPECT_EQ(back->GetIndexOf(u"COMPOSER"), -1);
        EXPECT_EQ(back->GetIndexOf(u"MOOD"), -1);
    }
}

TEST_F(Bridge, UpdateID3DecidesTheID3v1Tag)
{
    for (bool update : {true, false}) {
        SCOPED_TRACE(update);
        Settings().UpdateID3 = update;
        TempDir dir;
        const QString file = dir.copy(CorpusFile("mp3-id3v23.mp3"));
        auto md = ReadMetaData(file, true);
        TMetaDataList undo;
        ASSERT_TRUE(SaveMetaData(file, *md, false, true, false, &undo));
        TMetaInfo info;
        info.LoadFromFile(file);
        EXPECT_TRUE(info.ID3v2.Valid());
        // ID3.Ok() must be false with UpdateID3 on and true with it off. The ID3v2 tag has to be
        // valid in both cases.
        EXPECT_EQ(info.ID3.Ok(), !update);
    }
}

TEST_F(Bridge, GainOnlyApeTagOfAnMp3IsLeftAlone)
{
    TempDir dir;
    const QString file = dir.copy(CorpusFile("mp3-id3v23.mp3"));
    {
        TAPEtag ape;
        ape.SetValue(QStringLiteral("REPLAYGAIN_TRACK_GAIN"), QStringLiteral("-3.2 dB"));
        ASSERT_TRUE(ape.SaveToFile(file));
    }
    TFileStream before;
    ASSERT_TRUE(before.open(file));
    const TAPETailLayout old = TAPEtag::ReadFooter(before);
    ASSERT_TRUE(old.found);
    // Cuts out the complete APE tag, from its start through the 32 bytes of the footer.
    const QByteArray tagBytes = ReadAll(file).mid(old.tagStart, old.footerStart + 32 - old.tagStart);
    auto md = ReadMetaData(file, true);
    md->SetValue(QStringLiteral("TITLE"), QStringLiteral("x"));
    TMetaDataList undo;
    ASSERT_TRUE(SaveMetaData(file, *md, false, true, false, &undo));
    // endsWith asks for more than survival: the tag must be unchanged byte for byte and still be
    // the last thing in the file, although the title was saved elsewhere.
    EXPECT_TRUE(ReadAll(file).endsWith(tagBytes));
    EXPECT_EQ(ReadMetaData(file, true)->GetValue(u"TITLE"), u"x");
}

// A missing file gives no undo entry, while an unknown extension and a damaged file each add one
// even though the save fails. The length of the undo list is therefore no sign of a successful
// save.
TEST_F(Bridge, SaveFailsWithoutWriterOrFileAndKeepsUndoCopy)
{
    TempDir dir;
    TMetaDataList undo;
    TMetaData md;
    md.SetValue(QStringLiteral("TITLE"), QStringLiteral("x"));
    EXPECT_FALSE(SaveMetaData(dir.file("missing.mp3"), md, false, false, true, &undo));
    EXPECT_TRUE(undo.empty());
    // A file of no known format gets no writer: false, file untouched, undo copy kept.
    const QString wav = dir.copy(CorpusFile("wav-info.wav"), QStringLiteral("clip.xyz"));
    const QByteArray before = ReadAll(wav);
    EXPECT_FALSE(SaveMetaData(wav, md, false, false, true, &undo));
    EXPECT_EQ(undo.size(), 1u);
    EXPECT_EQ(ReadAll(wav), before);
    // A damaged file: the writer fails, the result says so.
    const QString bad = dir.file("bad.flac");
    ASSERT_TRUE(WriteAll(bad, QByteArray(64, 'z')));
    EXPECT_FALSE(SaveMetaData(bad, md, false, false, true, &undo));
    EXPECT_EQ(undo.size(), 2u);
}

TEST_F(Bridge, UndoListDropsTheOldestEntryPastItsBound)
{
    TMetaDataList undo;
    // Two entries of 600 MiB each. Together with the copy the save adds they pass the bound, while
    // one of them with that copy stays under it, so exactly one entry has to go.
    for (int i = 0; i < 2; ++i) {
        auto e = std::make_unique<TMetaData>();
        auto art = std::make_unique<TEmbeddedArt>();
        // Only its size counts against the bound: left unwritten, its pages
        // are never touched.
        art->PData = QByteArray(600 * 1024 * 1024, Qt::Uninitialized);
        e->AddPicture(std::move(art));
        e->SetFileName(QStringLiteral("entry%1").arg(i));
        undo.push_back(std::move(e));
    }
    TempDir dir;
    const QString file = dir.copy(CorpusFile("flac.flac"));
    auto md = ReadMetaData(file, true);
    ASSERT_TRUE(SaveMetaData(file, *md, false, true, true, &undo));
    ASSERT_EQ(undo.size(), 2u);
    // The list runs from oldest to newest: the front entry was dropped and the save's own copy was
    // added at the end.
    EXPECT_EQ(undo[0]->FileName(), u"entry1");
    EXPECT_EQ(undo[1]->FileName(), file);
}

TEST_F(Bridge, KeepDateRestoresTimesAlsoAfterAFailedWrite)
{
    Settings().KeepDate = true;
    TempDir dir;
    const QString good = dir.copy(CorpusFile("flac.flac"));
    const QString bad = dir.file("bad.flac");
    ASSERT_TRUE(WriteAll(bad, QByteArray(64, 'z')));
    for (const QString &file : {good, bad}) {
        SCOPED_TRACE(file.toStdString());
        auto md = ReadMetaData(file, true);
        md->SetValue(QStringLiteral("TITLE"), QStringLiteral("kept"));
        // Access time first, then modification time, as utimes takes them. The two differ, so
        // mixing them up would be noticed. They are set after the read, which could itself move
        // the access time.
        const struct timeval old[2] = {{1000000000, 0}, {1100000000, 0}};
        ASSERT_EQ(::utimes(QFile::encodeName(file).constData(), old), 0);
        TMetaDataList undo;
        // Only the good file is saved. The bad one is no FLAC stream, so its writer fails, and its
        // times are checked all the same.
        EXPECT_EQ(SaveMetaData(file, *md, false, true, false, &undo), file == good);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
        EXPECT_EQ(st.st_atim.tv_sec, 1000000000);
        EXPECT_EQ(st.st_mtim.tv_sec, 1100000000);
    }
}

TEST_F(Bridge, PairsFoldIntoTheRecordForLaterWriters)
{
    TempDir dir;
    const QString mp3 = dir.copy(CorpusFile("mp3-id3v23.mp3"));
    const QString flac = dir.copy(CorpusFile("flac.flac"));
    auto md = ReadMetaData(mp3, true);
    md->SetValue(QStringLiteral("TRACK"), QStringLiteral("3"));
    md->SetValue(QStringLiteral("TOTALTRACKS"), QStringLiteral("12"));
    TMetaDataList undo;
    ASSERT_TRUE(SaveMetaData(mp3, *md, false, true, false, &undo));
    // The MP3 save changes the caller's record: the total is joined to the track and its own field
    // is removed. The FLAC save after it therefore writes "3/12" and no TRACKTOTAL, so the order
    // of the two saves matters.
    EXPECT_EQ(md->GetValue(u"TRACK"), u"3/12");
    EXPECT_EQ(md->GetIndexOf(u"TOTALTRACKS"), -1);
    ASSERT_TRUE(SaveMetaData(flac, *md, false, true, false, &undo));
    const auto dump = OracleDump(flac);
    EXPECT_EQ(firstValue(member(member(member(dump, "tags"), "vorbis"), "TRACKNUMBER")), u"3/12");
    EXPECT_TRUE(member(member(member(dump, "tags"), "vorbis"), "TRACKTOTAL").is_null());
}

// A number typed with its total ("7/12" in the track field while the total
// field holds 12) keeps that total: it is not folded on again ("7/12/12") nor
// written twice beside it; the total joins a bare number only.
TEST_F(Bridge, NumberWithItsTotalKeepsIt)
{
    struct Case {
        const char *variant;
        const char *kind;
        const char *trackKey;
        const char *discKey;
        const char *track; // the record's TRACK, TOTALTRACKS, DISC, TOTALDISCS
        const char *tracks;
        const char *disc;
        const char *discs;
        const char *wantTrack; // what the independent reader finds
        const char *wantDisc;
        bool noTotals; // no Vorbis TRACKTOTAL or DISCTOTAL beside them
    };
    // With "7" and "12" the ID3v2 row must give "7/12", but the FLAC row keeps "7" because Vorbis
    // has a separate field for the total. A typed "7/12" goes into TRACKNUMBER as it is, and then
    // no TRACKTOTAL may stand beside it.
    const Case cases[] = {
        {"mp3-id3v23", "id3v2.3", "TRCK", "TPOS", "7/12", "12", "1/2", "2", "7/12", "1/2", false},
        // The number's own total wins over a different one in the total field.
        {"mp3-id3v23", "id3v2.3", "TRCK", "TPOS", "7/12", "14", "1/2", "3", "7/12", "1/2", false},
        {"mp3-id3v23", "id3v2.3", "TRCK", "TPOS", "7", "12", "1", "2", "7/12", "1/2", false},
        // A slash with nothing after it names no total.
        {"mp3-id3v23", "id3v2.3", "TRCK", "TPOS", "7/", "12", "1", "", "7/12", "1", false},
        {"wv", "apev2", "TRACK", "DISC", "7/12", "12", "1/2", "2", "7/12", "1/2", false},
        {"flac", "vorbis", "TRACKNUMBER", "DISCNUMBER", "7/12", "12", "1/2", "2", "7/12", "1/2", true},
        {"flac", "vorbis", "TRACKNUMBER", "DISCNUMBER", "7", "12", "1", "2", "7", "1", false},
    };
    Settings().SetTagReadMode(2);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.variant) + " " + c.track + " + " + c.tracks);
        TempDir dir;
        const QString file = dir.copy(CorpusFile(ToQString(ManifestEntry(QString::fromLatin1(c.variant))["path"])));
        auto md = ReadMetaData(file, true);
        md->SetValue(QStringLiteral("TRACK"), QString::fromLatin1(c.track));
        md->SetValue(QStringLiteral("TOTALTRACKS"), QString::fromLatin1(c.tracks));
        md->SetValue(QStringLiteral("DISC"), QString::fromLatin1(c.disc));
        md->SetValue(QStringLiteral("TOTALDISCS"), QString::fromLatin1(c.discs));
        TMetaDataList undo;
        ASSERT_TRUE(SaveMetaData(file, *md, false, true, false, &undo));
        const auto dump = OracleDump(file);
        const auto &tags = member(member(dump, "tags"), c.kind);
        ASSERT_TRUE(tags.is_object()) << dump.dump();
        EXPECT_EQ(firstValue(member(tags, c.trackKey)), QString::fromLatin1(c.wantTrack)) << dump.dump();
        EXPECT_EQ(firstValue(member(tags, c.discKey)), QString::fromLatin1(c.wantDisc)) << dump.dump();
        if (c.noTotals) {
            EXPECT_TRUE(member(tags, "TRACKTOTAL").is_null()) << dump.dump();
            EXPECT_TRUE(member(tags, "DISCTOTAL").is_null()) << dump.dump();
        }
        // Read back, the pair is whole again.
        const auto back = ReadMetaData(file, true);
        // Each row must read back as 7 and 12, also the one whose total field said 14, and the one
        // with "7/", which gets its 12 from the total field.
        EXPECT_EQ(back->GetValue(u"TRACK"), u"7");
        EXPECT_EQ(back->GetValue(u"TOTALTRACKS"), u"12");
    }
}

TEST_F(Bridge, ReadRulesOnWrittenValues)
{
    // Writes value under name, then expects wantValue under wantName on the next read. absent,
    // where given, names a field that must not exist afterwards.
    struct Case {
        const char *variant;
        const char *name;
        const char *value;
        const char *wantName;
        const char *wantValue;
        const char *absent;
    };
    // "(17)" reads back as the genre it numbers, while "(300)" numbers none and stays as text.
    // "/2" has a total but no number, so it gives TOTALDISCS and no DISC. BAND and MIXARTIST come
    // back under the program's own names.
    const Case cases[] = {
        {"mp3-id3v23", "GENRE", "(17)", "GENRE", "Rock", nullptr},
        {"mp3-id3v23", "GENRE", "(17)Rock", "GENRE", "Rock", nullptr},
        {"mp3-id3v23", "GENRE", "(300)", "GENRE", "(300)", nullptr},
        {"flac", "DISC", "/2", "TOTALDISCS", "2", "DISC"},
        {"flac", "TRACK", "4/11", "TOTALTRACKS", "11", nullptr},
        {"flac", "BAND", "The Band", "ALBUMARTIST", "The Band", nullptr},
        {"ogg-vorbis", "MIXARTIST", "Mixer", "REMIXEDBY", "Mixer", nullptr},
    };
    Settings().SetTagReadMode(2);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.variant) + " " + c.value);
        TempDir dir;
        const QString file = dir.copy(CorpusFile(ToQString(ManifestEntry(QString::fromLatin1(c.variant))["path"])));
        auto md = ReadMetaData(file, true);
        // Clears what the corpus file already has, such as its album artist and its 12 tracks, so
        // that a value found later can come only from the one set next. Done after that SetValue,
        // it could wipe the value under test.
        md->SetValue(QStringLiteral("ALBUMARTIST"), QString());
        md->SetValue(QStringLiteral("TOTALDISCS"), QString());
        md->SetValue(QStringLiteral("TOTALTRACKS"), QString());
        md->SetValue(QString::fromLatin1(c.name), QString::fromLatin1(c.value));
        TMetaDataList undo;
        ASSERT_TRUE(SaveMetaData(file, *md, false, true, false, &undo));
        const auto back = ReadMetaData(file, true);
        EXPECT_EQ(back->GetValue(QString::fromLatin1(c.wantName)), QString::fromLatin1(c.wantValue));
        if (c.absent) {
            EXPECT_EQ(back->GetIndexOf(QString::fromLatin1(c.absent)), -1);
        }
    }
}

TEST_F(Bridge, PicturesByFormat)
{
    Settings().SetTagReadMode(2);
    TempDir dir;
    const auto source = ReadMetaData(CorpusFile("mp3-pictures.mp3"), false);
    // The test uses pictures 0 and 2 of this list, so it needs at least three.
    ASSERT_GE(source->Pictures.size(), 3u);

    // Ogg keeps the first picture only, always as a front cover.
    const QString ogg = dir.copy(CorpusFile("ogg-vorbis.ogg"));
    auto md = ReadMetaData(ogg, false);
    md->ClearPictures();
    for (const auto &p : source->Pictures) {
        // The source record keeps its own pictures, which are needed for the comparisons and for
        // the FLAC part, so each one is added as a copy.
        md->AddPicture(p->CreateCopy());
    }
    TMetaDataList undo;
    ASSERT_TRUE(SaveMetaData(ogg, *md, false, false, false, &undo));
    const auto dump = OracleDump(ogg);
    ASSERT_EQ(member(dump, "pictures").size(), 1u) << dump.dump();
    // Type 3 is the front cover in the picture types that ID3v2 defined.
    EXPECT_EQ(member(member(dump, "pictures")[0], "type"), 3);
    const auto back = ReadMetaData(ogg, false);
    ASSERT_EQ(back->Pictures.size(), 1u);
    EXPECT_EQ(back->Pictures[0]->PData, source->Pictures[0]->PData);

    // Pictures only: the FLAC comments stay as they were.
    const QString flac = dir.copy(CorpusFile("flac.flac"));
    auto f = ReadMetaData(flac, false);
    f->SetValue(QStringLiteral("TITLE"), QStringLiteral("not written"));
    f->ClearPictures();
    f->AddPicture(source->Pictures[2]->CreateCopy());
    // With the third argument true just the pictures are written. The title set above must not
    // reach the file, so the one read back is compared with the untouched corpus file.
    ASSERT_TRUE(SaveMetaData(flac, *f, true, false, false, &undo));
    const auto fb = ReadMetaData(flac, false);
    ASSERT_EQ(fb->Pictures.size(), 1u);
    EXPECT_EQ(fb->Pictures[0]->PData, source->Pictures[2]->PData);
    EXPECT_EQ(fb->GetValue(u"TITLE"), ReadMetaData(CorpusFile("flac.flac"), true)->GetValue(u"TITLE"));
    EXPECT_TRUE(AudioDecodes(flac));
    EXPECT_TRUE(AudioDecodes(ogg));
}

TEST_F(Bridge, WmaFieldsUnderTheirOwnNamesReadBack)
{
    TempDir dir;
    const QString file = dir.copy(CorpusFile("wma.wma"));
    auto md = ReadMetaData(file, true);
    md->SetValue(QStringLiteral("MYFIELD"), QStringLiteral("abc"));
    md->SetValue(QStringLiteral("MOOD"), QStringLiteral("Calm"));
    TMetaDataList undo;
    ASSERT_TRUE(SaveMetaData(file, *md, false, true, false, &undo));
    const auto back = ReadMetaData(file, true);
    // A name invented by the test has to come back exactly as it was set, with no change of
    // spelling, and the track the file already had must survive the same save.
    EXPECT_EQ(back->GetValue(u"MYFIELD"), u"abc");
    EXPECT_EQ(back->GetValue(u"MOOD"), u"Calm");
    EXPECT_EQ(back->GetValue(u"TRACK"), u"3");
}

TEST_F(Bridge, WavInfoItemsReadAndADeletedFieldStaysDeleted)
{
    Settings().SetTagReadMode(1);
    TempDir dir;
    const auto &entry = ManifestEntry(QStringLiteral("wav-info"));
    ASSERT_FALSE(entry.is_null());
    const QString file = dir.copy(CorpusFile(ToQString(entry["path"])));
    auto md = ReadMetaData(file, true);
    // The RIFF INFO list is reported in the place of ID3v2: tagMark is 2 and slot 1 of TagList
    // says "Metadata".
    EXPECT_EQ(md->tagMark, 2);
    EXPECT_EQ(md->GetValue(u"ALBUM"), ToQString(entry["tags"]["riff-info"]["IPRD"][0]));
    ASSERT_FALSE(md->GetValue(u"ARTIST").isEmpty());
    md->SetValue(QStringLiteral("ARTIST"), QString());
    md->SetValue(QStringLiteral("TITLE"), QStringLiteral("Neu"));
    // The undo list may be null when no undo copy is asked for.
    ASSERT_TRUE(SaveMetaData(file, *md, false, true, false, nullptr));
    const auto dump = OracleDump(file);
    const auto &info = member(member(dump, "tags"), "riff-info");
    EXPECT_EQ(firstValue(member(info, "INAM")), u"Neu");
    // The artist item must be gone from the INFO list, not left there empty, or the deleted field
    // could return on a later read.
    EXPECT_TRUE(member(info, "IART").is_null()) << dump.dump();
    EXPECT_TRUE(AudioDecodes(file));
    const auto back = ReadMetaData(file, true);
    EXPECT_TRUE(back->GetValue(u"ARTIST").isEmpty());
    EXPECT_EQ(back->GetValue(u"TITLE"), u"Neu");
    EXPECT_EQ(back->TagList[1], u"Metadata");
}
