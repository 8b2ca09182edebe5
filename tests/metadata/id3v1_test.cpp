/*
 * Checks the 128-byte ID3v1 block, first in memory and then on files. block() lays out raw bytes
 * by hand, so Load is tested without relying on Save; loadFile reads through a stream instead. The
 * write tests work on copies or small made-up files in a TempDir and compare whole contents, so a
 * change outside the last 128 bytes shows. Expected values for corpus files come from the
 * manifest, and written ones are read again by OracleDump.
 */
#include "metadata/id3v1.h"

#include "metadata/metainfo.h"
#include "metadata/toolkit/filestream.h"
#include "support/faults.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

QByteArray block(const char *title, uint8_t b125, uint8_t b126, uint8_t genre)
{
    QByteArray b(128, '\0');
    // Each replace puts in as many bytes as it takes out, so the block stays at 128. Title starts
    // at 3, comment at 97, and bytes not set here remain zero.
    b.replace(0, 3, "TAG");
    b.replace(3, int(qstrlen(title)), title);
    b.replace(97, 5, "note ");
    b[125] = char(b125);
    b[126] = char(b126);
    b[127] = char(genre);
    return b;
}

TID3v1Tag loadFile(const QString &path)
{
    TID3v1Tag t;
    TFileStream s(path);
    // The result is dropped, so a caller learns from Ok() whether a block was found.
    t.LoadFromStream(s);
    return t;
}

} // namespace

TEST(ID3v1, DecodesBothForms)
{
    TID3v1Tag t;
    // Zero in byte 125 and 7 in byte 126 make this the form with a track. The title loses its
    // trailing blanks and the control byte 1.
    ASSERT_TRUE(t.Load(block("Title  \x01", 0, 7, 17)));
    EXPECT_TRUE(t.Ok());
    EXPECT_FALSE(t.v1());
    EXPECT_EQ(t.Track(), 7);
    EXPECT_EQ(t.Title(), QStringLiteral("Title"));
    EXPECT_EQ(t.Comment(), QStringLiteral("note"));
    EXPECT_EQ(t.Genre(), QStringLiteral("Rock"));

    ASSERT_TRUE(t.Load(block("x", 0, 0, 148)));
    EXPECT_TRUE(t.v1());
    EXPECT_EQ(t.Track(), 0);
    // Genres past 147 are named too, as far as the table reaches.
    EXPECT_EQ(t.GenreID(), 148);
    EXPECT_EQ(t.Genre(), QStringLiteral("Abstract"));
    // Byte 125 holds a letter, so the 3 behind it is not a track number even though it is not
    // zero.
    ASSERT_TRUE(t.Load(block("x", 'a', 3, 191)));
    EXPECT_TRUE(t.v1());
    EXPECT_EQ(t.Genre(), QStringLiteral("Psybient"));
    ASSERT_TRUE(t.Load(block("x", 0, 0, 255)));
    EXPECT_EQ(t.GenreID(), 255);
    EXPECT_EQ(t.Genre(), QString());

    // One byte short. The object still holds the block loaded before, so the failed load must also
    // reset Ok().
    EXPECT_FALSE(t.Load(QByteArray(127, 'T')));
    EXPECT_FALSE(t.Ok());
    EXPECT_FALSE(t.Load(QByteArray(128, 'x')));
}

TEST(ID3v1, ApeFooterIsNoBlock)
{
    // The last 128 bytes of a file ending in an APE footer whose items happen
    // to put "TAG" at the start of them.
    QByteArray b = block("x", 0, 0, 0);
    // 96 is 128 less the 32 bytes of an APE footer; D0 07 00 00 is its version, 2000, low byte
    // first.
    b.replace(96, 8, "APETAGEX");
    b.replace(104, 4, QByteArray("\xD0\x07\x00\x00", 4));
    TID3v1Tag t;
    EXPECT_FALSE(t.Load(b));
    EXPECT_FALSE(TID3v1Tag::IsBlock(b));
}

TEST(ID3v1, PropertiesAndEncoding)
{
    TID3v1Tag t;
    t.SetTitle(QString(40, QLatin1Char('t')));
    EXPECT_EQ(t.Title().size(), 30);
    EXPECT_TRUE(t.Modified());
    t.SetTrack(5);
    EXPECT_FALSE(t.v1());
    // A track takes two bytes off the comment, the zero and the number, so 30 characters are cut
    // to 28.
    t.SetComment(QString(30, QLatin1Char('c')));
    EXPECT_EQ(t.Comment().size(), 28);
    t.SetYear(QStringLiteral("20215"));
    EXPECT_EQ(t.Year(), QStringLiteral("2021"));
    t.SetGenreID(17);
    QByteArray b = t.Save();
    // Save clears the modified flag, which the unchanged title further down relies on.
    EXPECT_FALSE(t.Modified());
    ASSERT_EQ(b.size(), 128);
    EXPECT_EQ(b[125], 0);
    EXPECT_EQ(b[126], 5);
    EXPECT_EQ(b[127], 17);

    // Track 0: plain form, the comment may use all 30 bytes.
    t.SetTrack(0);
    EXPECT_TRUE(t.v1());
    t.SetComment(QString(30, QLatin1Char('d')));
    b = t.Save();
    EXPECT_EQ(b.mid(97, 30), QByteArray(30, 'd'));

    // An unchanged value changes nothing.
    t.SetTitle(t.Title());
    EXPECT_FALSE(t.Modified());
    // Single-byte text: characters the code page lacks become "?".
    t.SetArtist(QStringLiteral("Müller Чёрный"));
    b = t.Save();
    EXPECT_EQ(b.mid(33, 13), QByteArray("M\xFCller ??????", 13));
    // Lengths count characters, as the block has a byte for each: a
    // character outside the BMP is one "?" and never split in two.
    const QString emoji = QStringLiteral("a\U0001F3B5") + QString(40, QLatin1Char('z'));
    t.SetAlbum(emoji);
    // "a", the emoji and 28 "z" are 30 characters but 31 UTF-16 units, as the emoji takes two.
    EXPECT_EQ(t.Album(), emoji.left(31));
    b = t.Save();
    EXPECT_EQ(b.mid(63, 30), QByteArray("a?") + QByteArray(28, 'z'));
    // Here the emoji is the 30th character, so a cut at 30 units would split its pair.
    t.SetAlbum(QStringLiteral("x") + QString(28, QLatin1Char('y')) + QStringLiteral("\U0001F3B5"));
    EXPECT_EQ(t.Album().size(), 31);
}

TEST(ID3v1, ReadsCorpusFiles)
{
    for (const char *variant : {"mp3-id3v1", "mp3-id3v24", "mp3-apev2", "ape", "tta-id3"}) {
        const auto &entry = ManifestEntry(QString::fromLatin1(variant));
        // Must stop here, since the lines below index into the entry.
        ASSERT_FALSE(entry.is_null()) << variant;
        const auto &want = entry["tags"]["id3v1"];
        TMetaInfo info;
        info.LoadFromFile(CorpusFile(ToQString(entry["path"])));
        const TID3v1Tag &t = info.ID3;
        ASSERT_TRUE(t.Ok()) << variant;
        EXPECT_EQ(ToStd(t.Title()), want["title"][0].get<std::string>()) << variant;
        EXPECT_EQ(ToStd(t.Artist()), want["artist"][0].get<std::string>()) << variant;
        EXPECT_EQ(ToStd(t.Album()), want["album"][0].get<std::string>()) << variant;
        EXPECT_EQ(ToStd(t.Year()), want["year"][0].get<std::string>()) << variant;
        EXPECT_EQ(ToStd(t.Comment()), want["comment"][0].get<std::string>()) << variant;
        EXPECT_EQ(t.Track(), want["track"][0].get<int>()) << variant;
        EXPECT_EQ(t.GenreID(), want["genre"][0].get<int>()) << variant;
    }
    TMetaInfo none;
    none.LoadFromFile(CorpusFile(QStringLiteral("mp3-apev1.mp3")));
    EXPECT_FALSE(none.ID3.Ok());
}

TEST(ID3v1, WriteReplaceAndRemoveOnCopies)
{
    TempDir dir;
    const QString f = dir.copy(CorpusFile(QStringLiteral("mp3-id3v1.mp3")));
    const QByteArray before = ReadAll(f);
    TID3v1Tag t = loadFile(f);
    ASSERT_TRUE(t.Ok());
    t.SetTitle(QStringLiteral("Neuer Titel é"));
    t.SetArtist(QStringLiteral("Someone"));
    // Track 0 frees bytes 125 and 126 for text, so all 30 "z" fit and the other reader reports
    // version 1.0.
    t.SetTrack(0);
    t.SetComment(QString(30, QLatin1Char('z')));
    t.SetGenreID(150);
    ASSERT_TRUE(t.SaveToFile(f));
    const QByteArray after = ReadAll(f);
    // An equal size shows that the block was replaced and no second one appended.
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.left(before.size() - 128), before.left(before.size() - 128));

    const auto dump = OracleDump(f);
    const auto &tags = dump["tags"]["id3v1"];
    EXPECT_EQ(tags["title"][0], "Neuer Titel é");
    EXPECT_EQ(tags["artist"][0], "Someone");
    EXPECT_EQ(tags["comment"][0], std::string(30, 'z'));
    EXPECT_EQ(tags["genre"][0], 150);
    EXPECT_EQ(dump["tag_info"]["id3v1"]["version"], "1.0");
    EXPECT_TRUE(AudioDecodes(f));

    // The same values again: not a byte changes.
    TID3v1Tag again = loadFile(f);
    ASSERT_TRUE(again.SaveToFile(f));
    EXPECT_EQ(ReadAll(f), after);

    ASSERT_TRUE(again.DeleteFromFile(f));
    EXPECT_EQ(ReadAll(f), before.left(before.size() - 128));
    // Nothing left to remove: a success that changes nothing.
    EXPECT_TRUE(again.DeleteFromFile(f));
    EXPECT_EQ(ReadAll(f), before.left(before.size() - 128));
}

TEST(ID3v1, AppendsToFileWithoutBlock)
{
    TempDir dir;
    const QString f = dir.file(QStringLiteral("small.mp3"));
    ASSERT_TRUE(WriteAll(f, QByteArray(100, '\x11')));
    TID3v1Tag t;
    t.SetTitle(QStringLiteral("x"));
    ASSERT_TRUE(t.SaveToFile(f));
    const QByteArray data = ReadAll(f);
    // 100 bytes of data and one block of 128.
    ASSERT_EQ(data.size(), 228);
    EXPECT_EQ(data.left(100), QByteArray(100, '\x11'));
    EXPECT_TRUE(data.mid(100).startsWith("TAGx"));

    // An APE tag at the end is not taken for a block: the write appends.
    const QString ape = dir.copy(CorpusFile(QStringLiteral("mp3-apev1.mp3")), QStringLiteral("apev1.mp3"));
    const QByteArray apeBefore = ReadAll(ape);
    ASSERT_TRUE(t.SaveToFile(ape));
    EXPECT_EQ(ReadAll(ape).left(apeBefore.size()), apeBefore);
}

TEST(ID3v1, FailedWriteLeavesFile)
{
    TempDir dir;
    const QString f = dir.file(QStringLiteral("a.mp3"));
    const QByteArray data(4000, '\x22');
    ASSERT_TRUE(WriteAll(f, data));
    TID3v1Tag t;
    t.SetTitle(QStringLiteral("x"));
    {
        // The file has 4000 bytes and would need 4128, so the limit falls inside the appended
        // block. The inner scope ends the limit before the file is compared.
        FileSizeLimit limit(4050);
        EXPECT_FALSE(t.SaveToFile(f));
    }
    EXPECT_EQ(ReadAll(f), data);
    EXPECT_FALSE(t.SaveToFile(dir.file(QStringLiteral("missing.mp3"))));
    EXPECT_FALSE(t.DeleteFromFile(dir.file(QStringLiteral("missing.mp3"))));
}
