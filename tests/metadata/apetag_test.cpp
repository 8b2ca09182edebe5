/*
 * Checks reading, changing, saving and removing APE tags, on tags built by hand and on copies of
 * corpus files. Raw items become tag bytes, which are loaded from memory, or from a temporary file
 * when the test also saves. Saved files are compared whole with the expected order of audio, tag
 * and ID3v1 block. They are also read back by a small item parser in this file and by an
 * independent reader, so that an error shared by the tag's own reader and writer still shows. Many
 * tests save twice, since an unchanged save must give the same bytes.
 */
#include "metadata/apetag.h"

#include "metadata/metainfo.h"
#include "metadata/toolkit/bytes.h"
#include "metadata/toolkit/filestream.h"
#include "support/faults.h"
#include "support/testsupport.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace testsupport;

namespace {

// One item as it is stored. In the flags, bit 0 marks an item read-only and the next two bits give
// its kind: 0 is text, 2 binary, 4 a link and 6 the reserved kind.
struct RawItem {
    QByteArray key;
    QByteArray value;
    uint32_t flags = 0;
};

// An APE tag as an encoder writes it.
QByteArray apeTag(const std::vector<RawItem> &items, uint32_t version = 2000, bool header = true)
{
    // The items are written first because the header and footer both state their total size. Each
    // is value size, flags, key, a zero byte and the value; the value has no terminator, only its
    // size.
    QByteArray body;
    ByteWriter w(body);
    for (const auto &i : items) {
        w.u32le(uint32_t(i.value.size()));
        w.u32le(i.flags);
        w.bytes(i.key);
        w.u8(0);
        w.bytes(i.value);
    }
    // Header and footer are the same 32 bytes (8 + 4 * 4 + 8) but for the flags. The size field
    // counts the items and the footer and leaves out the header, so a tag with a header takes 32
    // bytes more in the file than it declares.
    auto block = [&](uint32_t flags) {
        QByteArray b;
        ByteWriter bw(b);
        bw.bytes("APETAGEX");
        bw.u32le(version);
        bw.u32le(uint32_t(body.size() + 32));
        bw.u32le(uint32_t(items.size()));
        bw.u32le(flags);
        bw.zeros(8);
        return b;
    };
    // The top bit says that the tag has a header and is set in both blocks; 0x20000000 marks the
    // block that is the header itself.
    const uint32_t hasHeader = header ? 0x80000000u : 0;
    return (header ? block(hasHeader | 0x20000000u) : QByteArray()) + body + block(hasHeader);
}

// The title overwrites as many zero bytes as it has characters, so the block keeps its 128 bytes;
// a title has to fit the field of 30.
QByteArray id3v1Block(const char *title)
{
    QByteArray b(128, '\0');
    b.replace(0, 3, "TAG");
    b.replace(3, int(qstrlen(title)), title);
    return b;
}

// The six digits count "LYRICSBEGIN" and the content, but neither themselves nor the end marker.
// For "IND0000200" that is 11 + 10 = 21, written "000021".
QByteArray lyrics3v2(const QByteArray &content)
{
    const QByteArray body = "LYRICSBEGIN" + content;
    return body + QByteArray::number(body.size()).rightJustified(6, '0') + "LYRICS200";
}

// Loads from memory, for tests that only read. The tag outlives the stream it was read from.
TAPEtag loadBytes(const QByteArray &file)
{
    TAPEtag t;
    TFileStream s;
    s.openBytes(file);
    t.LoadFromStream(s);
    return t;
}

// The stream is closed on return, before the test saves to the same path.
TAPEtag loadFile(const QString &path)
{
    TAPEtag t;
    TFileStream s(path);
    t.LoadFromStream(s);
    return t;
}

// Filler without any tag marker in it. Its length, 3000, is also the offset at which the tests
// expect the tag to start.
const QByteArray kAudio = QByteArray(3000, '\x5A');

} // namespace

TEST(APETag, ReadsItemsValuesAndGain)
{
    TAPEtag t = loadBytes(kAudio + apeTag({{"REPLAYGAIN_TRACK_GAIN", "-3 dB"}, {"replaygain_track_peak", "0.9"}}));
    ASSERT_TRUE(t.Valid());
    EXPECT_TRUE(t.Gain());
    // The offset is that of the header, although the size field in the footer does not count it.
    EXPECT_EQ(t.TagOffset(), kAudio.size());
    t = loadBytes(kAudio + apeTag({{"REPLAYGAIN_TRACK_GAIN", "-3 dB"}, {"ARTIST", "x"}}));
    // Gain() holds for a tag with nothing but replay gain items, whatever the case of their keys;
    // an artist beside them is enough to make it false.
    EXPECT_FALSE(t.Gain());

    // Covers three rules of reading: values separated by a zero byte are joined with a slash,
    // blanks and control characters around keys and values are trimmed, and an item with an empty
    // value still counts as an item.
    t = loadBytes(kAudio + apeTag({{"ARTIST", QByteArray("A\0B", 3)}, {" Title\t", " \x01Hi \n"}, {"Empty", ""}}));
    ASSERT_EQ(t.Count(), 3);
    EXPECT_EQ(t.GetValueI(0), QStringLiteral("A/B"));
    EXPECT_EQ(t.GetKey(1), QStringLiteral("Title"));
    EXPECT_EQ(t.GetValueI(1), QStringLiteral("Hi"));
    EXPECT_EQ(t.GetValueI(2), QString());
    // Keys are looked up without regard to case.
    EXPECT_EQ(t.GetIndexOf(QStringLiteral("title")), 1);

    // Version 1 text is single-byte text.
    t = loadBytes(kAudio + apeTag({{"Artist", "M\xFCller"}}, 1000, false));
    EXPECT_EQ(t.Version(), 1000u);
    // The byte 0xFC is ü in Latin-1 and would not be valid UTF-8, so the version decides how text
    // is decoded.
    EXPECT_EQ(t.GetValueI(0), QStringLiteral("Müller"));
    // There is no header here, so the offset must not be moved back by another 32 bytes.
    EXPECT_EQ(t.TagOffset(), kAudio.size());
}

TEST(APETag, ReadsWholeTagsWithoutCuts)
{
    std::vector<RawItem> items;
    for (int i = 0; i < 80; ++i) {
        items.push_back({"Key" + QByteArray::number(i), "v" + QByteArray::number(i)});
    }
    // The "end" behind 20000 equal characters shows that the value was read to its last byte.
    const QByteArray longValue = QByteArray(20000, 'x') + "end";
    items.push_back({"Lyrics", longValue});
    TAPEtag t = loadBytes(kAudio + apeTag(items));
    ASSERT_EQ(t.Count(), 81);
    EXPECT_EQ(t.GetValueI(79), QStringLiteral("v79"));
    EXPECT_EQ(t.GetValueI(80).toLatin1(), longValue);
}

TEST(APETag, PicturesReadAndWritten)
{
    const QByteArray webp = "RIFF\x10\x00\x00\x00WEBPVP8 " + QByteArray(40, '\x01');
    const QByteArray png = "\x89PNG\r\n\x1A\n" + QByteArray(40, '\x02');
    // A picture's value is a file name, a zero byte and the image data, and its flags mark it as
    // binary. The lengths are passed so that the zero byte stays in the literal. The last item has
    // just three bytes of data and is not taken as a picture.
    TAPEtag t = loadBytes(kAudio + apeTag({{"Cover Art (Front)", QByteArray("cover.webp\0", 11) + webp, 2},
                                            {"Title", "T"},
                                            {"Cover Art (Back)", QByteArray("b.png\0", 6) + png, 2},
                                            {"Cover Art (Other)", QByteArray("short\0abc", 9), 2}}));
    // Only the title counts as an item; pictures are kept in their own list.
    ASSERT_EQ(t.Count(), 1);
    ASSERT_EQ(t.Pictures.size(), 2u);
    EXPECT_EQ(t.Pictures[0]->PType, 0);
    EXPECT_EQ(t.Pictures[0]->MIME, QStringLiteral("image/webp"));
    EXPECT_EQ(t.Pictures[0]->Description, QStringLiteral("cover.webp"));
    EXPECT_EQ(t.Pictures[0]->PData, webp);
    EXPECT_EQ(t.Pictures[1]->PType, 1);
    EXPECT_EQ(t.Pictures[1]->MIME, QStringLiteral("image/png"));

    // Written back: a value size that covers description, zero byte and
    // picture exactly, so that the item after it reads right.
    t.Pictures[1]->PType = 3;
    t.SetValue(QStringLiteral("After"), QStringLiteral("ok"));
    const QByteArray rendered = t.Render();
    TAPEtag back = loadBytes(kAudio + rendered);
    ASSERT_EQ(back.Pictures.size(), 2u);
    // The stored file name is made anew from the item's key and the image type, so "cover.webp"
    // does not survive the save.
    EXPECT_EQ(back.Pictures[0]->Description, QStringLiteral("Cover Art (Front).webp"));
    EXPECT_EQ(back.Pictures[0]->PData, webp);
    // A second front cover takes a key of its own, in place of the item too
    // short to be a picture.
    EXPECT_EQ(back.Pictures[1]->Description, QStringLiteral("Cover Art (Other).png"));
    // The short item was kept as a binary item on load; the second picture has now taken its key,
    // so it is gone.
    EXPECT_EQ(back.BinaryCount(), 0);
    EXPECT_EQ(back.Pictures[1]->PData, png);
    // If the value size of a picture were off by a byte, this item would not be found.
    EXPECT_EQ(back.GetValue(QStringLiteral("After")), QStringLiteral("ok"));
}

TEST(APETag, SetValueKeepsStoredKey)
{
    // An existing key is matched without regard to case and keeps its stored spelling. Setting an
    // empty value deletes the item, and for a key that is not there it adds nothing.
    TAPEtag t = loadBytes(kAudio + apeTag({{"Artist", "a"}, {"Title", "t"}}));
    t.SetValue(QStringLiteral("ARTIST"), QStringLiteral("b"));
    EXPECT_EQ(t.GetKey(0), QStringLiteral("Artist"));
    EXPECT_EQ(t.GetValueI(0), QStringLiteral("b"));
    t.SetValue(QStringLiteral("title"), QString());
    EXPECT_EQ(t.Count(), 1);
    t.SetValue(QStringLiteral("New"), QString());
    EXPECT_EQ(t.Count(), 1);
    t.SetValue(QStringLiteral("New"), QStringLiteral("n"));
    EXPECT_EQ(t.GetKey(1), QStringLiteral("New"));
    // Indexes outside the list are ignored: neither call may change the two items.
    t.DeleteI(5);
    t.SetValueI(-1, QStringLiteral("x"));
    EXPECT_EQ(t.Count(), 2);
}

TEST(APETag, FindsTagBehindLyricsAndID3v1)
{
    const QByteArray tag = apeTag({{"Title", "Behind"}});
    // The footer is not at the end of the file: the reader has to step back over the 128 bytes of
    // ID3v1 and then over the lyrics block by its stated size.
    TAPEtag t = loadBytes(kAudio + tag + lyrics3v2("IND0000200") + id3v1Block("v1"));
    ASSERT_TRUE(t.Valid());
    EXPECT_EQ(t.GetValueI(0), QStringLiteral("Behind"));
    EXPECT_EQ(t.TagOffset(), kAudio.size());

    // Lyrics3 v1: as long as its markers say, not a fixed 5100 bytes.
    const QByteArray v1 = "LYRICSBEGINsome words\r\nLYRICSEND";
    t = loadBytes(kAudio + tag + v1 + id3v1Block("v1"));
    ASSERT_TRUE(t.Valid());
    EXPECT_EQ(t.GetValueI(0), QStringLiteral("Behind"));
    // A size that is no number: no tag.
    QByteArray bad = lyrics3v2("x");
    // The last 15 bytes are the six digits and the nine characters of "LYRICS200", so this spoils
    // the size alone. Without a size the start of the block, and the tag before it, cannot be
    // located.
    bad.replace(bad.size() - 15, 6, "00x012");
    EXPECT_FALSE(loadBytes(kAudio + tag + bad).Valid());
}

TEST(APETag, DamagedTagsReadSafely)
{
    const QByteArray good = apeTag({{"Title", "t"}, {"Artist", "a"}});
    // Size field larger than the file.
    QByteArray big = kAudio.left(10) + good;
    // In the 32-byte footer the size is at byte 12, which is 20 from the end, and the item count
    // at byte 16, which is 16 from the end.
    putU32le(big.data() + big.size() - 20, 0x7FFFFFF0);
    EXPECT_FALSE(loadBytes(big).Valid());
    // An item whose value runs past the tag: the items before it stay.
    QByteArray cut = kAudio + apeTag({{"Title", "t"}, {"Artist", "a"}});
    // The value size and the flags, four bytes each, come before the key, so the size field of the
    // item starts eight bytes ahead of its name.
    const qsizetype second = cut.indexOf("Artist") - 8;
    putU32le(cut.data() + second, 0x10000);
    TAPEtag t = loadBytes(cut);
    ASSERT_TRUE(t.Valid());
    EXPECT_EQ(t.Count(), 1);
    // Far more items declared than there are.
    QByteArray many = kAudio + good;
    putU32le(many.data() + many.size() - 16, 0xFFFFFFFF);
    // Reading ends with the tag's bytes, not with the declared count: two items are there and two
    // are read.
    EXPECT_EQ(loadBytes(many).Count(), 2);
    // The marker alone is shorter than a footer.
    EXPECT_FALSE(loadBytes(QByteArray("APETAGEX")).Valid());
}

// A footer whose items do not fill its tag (damage, or a footer that is
// stray bytes at the end of the audio) reads what items it can, but a save
// never replaces bytes that were not read as items: the old bytes stay and
// the new tag goes behind them, before a kept ID3v1 block; a removal leaves
// them. Items with an empty key are no items: no tag has one.
TEST(APETag, SaveKeepsBytesItDidNotReadAsItems)
{
    const QByteArray v1 = id3v1Block("keep");
    const QByteArray whole = apeTag({{"Title", "t"}, {"Artist", "a"}});
    QByteArray valueRunsPast = whole;
    putU32le(valueRunsPast.data() + valueRunsPast.indexOf("Artist") - 8, 0x10000);
    QByteArray moreDeclared = whole;
    // Seven are declared and two are there, but those two fill the space up to the footer. Nothing
    // in the tag is left unread, so this one may be replaced despite its wrong count.
    putU32le(moreDeclared.data() + moreDeclared.size() - 16, 7);
    QByteArray fewerDeclared = whole;
    // The second item is now bytes behind the last declared item, which were not read and so must
    // be kept.
    putU32le(fewerDeclared.data() + fewerDeclared.size() - 16, 1);
    QByteArray stray = kAudio;
    stray += apeTag({}, 2000, false);
    // A declared size of 1000 less the 32 of the footer makes the last 968 bytes of audio look
    // like items. Their first size field reads 0x5A5A5A5A, far past the tag, so no item is read.
    putU32le(stray.data() + stray.size() - 20, 1000); // its tag would be audio
    putU32le(stray.data() + stray.size() - 16, 3);
    const struct {
        const char *name;
        QByteArray tail; // after kAudio (the stray footer brings its own)
        int count;       // items read
        bool replaced;   // the save writes in place of the old tag
    } cases[] = {
        {"whole tag", whole, 2, true},
        {"more items declared than there are", moreDeclared, 2, true},
        {"an item's value runs past the tag", valueRunsPast, 1, false},
        {"fewer items declared than there are", fewerDeclared, 1, false},
        {"an item with an empty key", apeTag({{"Title", "t"}, {"", "x"}, {"Artist", "a"}}), 1, false},
        {"stray footer at the end of the audio", stray.mid(kAudio.size()), 0, false},
    };
    TempDir dir;
    const QString f = dir.file(QStringLiteral("d.mp3"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = kAudio + c.tail + v1;
        ASSERT_TRUE(WriteAll(f, before));
        TAPEtag t = loadFile(f);
        EXPECT_EQ(t.Count(), c.count);
        t.SetValue(QStringLiteral("Title"), QStringLiteral("new"));
        ASSERT_TRUE(t.SaveToFile(f));
        // When the old tag is not replaced, all of it stays ahead of the new one, its footer
        // included.
        const QByteArray kept = c.replaced ? kAudio : kAudio + c.tail;
        // Comparing the whole file checks the order, the untouched audio and the ID3v1 block in
        // one step.
        EXPECT_EQ(ReadAll(f), kept + t.Render() + v1);
        EXPECT_EQ(loadFile(f).GetValue(QStringLiteral("Title")), u"new");
        // Saved again, the new tag alone is replaced: no byte changes.
        TAPEtag again = loadFile(f);
        ASSERT_TRUE(again.SaveToFile(f));
        EXPECT_EQ(ReadAll(f), kept + t.Render() + v1);
        // The damaged file is put back first, because the saves above have added a tag that a
        // removal would rightly cut.
        if (!c.replaced) {
            ASSERT_TRUE(WriteAll(f, before));
            EXPECT_TRUE(t.RemoveFromFile(f));
            EXPECT_EQ(ReadAll(f), before);
        }
    }
}

TEST(APETag, ReadsCorpusFiles)
{
    for (const char *variant : {"mp3-apev1", "mp3-apev2", "ape", "wv", "mpc-sv8", "tta-ape", "ofr", "aac-adts-ape"}) {
        const auto &entry = ManifestEntry(QString::fromLatin1(variant));
        ASSERT_FALSE(entry.is_null()) << variant;
        const bool v1 = entry["tags"].contains("apev1");
        const auto &want = entry["tags"][v1 ? "apev1" : "apev2"];
        TMetaInfo info;
        info.LoadFromFile(CorpusFile(ToQString(entry["path"])));
        const TAPEtag &t = info.APE;
        ASSERT_TRUE(t.Valid()) << variant;
        EXPECT_EQ(t.Version(), v1 ? 1000u : 2000u);
        // With equal counts and each expected key looked up below, an item too many is noticed as
        // well as a missing one.
        ASSERT_EQ(size_t(t.Count()), want.size()) << variant;
        for (const auto &[key, values] : want.items()) {
            // The manifest lists the values of a key separately, while the reader gives them
            // joined with a slash.
            std::string joined;
            for (const auto &v : values) {
                joined += (joined.empty() ? "" : "/") + v.get<std::string>();
            }
            const auto it = std::find_if(t.Items().begin(), t.Items().end(),
                                         [&](const TAPEtag::Item &item) { return ToStd(item.key) == key; });
            ASSERT_NE(it, t.Items().end()) << variant << " " << key;
            EXPECT_EQ(ToStd(it->value), joined) << variant << " " << key;
        }
        size_t pictures = 0;
        for (const auto &p : Member(entry, "pictures")) {
            if (Member(p, "kind") != "apev2") {
                continue;
            }
            ++pictures;
            // Pictures are matched by the hash of their data, as the manifest holds no image
            // bytes. The count compared after the loop rules out pictures the manifest does not
            // know.
            const auto it = std::find_if(t.Pictures.begin(), t.Pictures.end(), [&](const auto &art) {
                return QCryptographicHash::hash(art->PData, QCryptographicHash::Sha1).toHex().toStdString() ==
                       Member(p, "sha1");
            });
            ASSERT_NE(it, t.Pictures.end()) << variant;
            EXPECT_EQ((*it)->PType, Member(p, "key") == "Cover Art (Front)" ? 0 : 1);
        }
        EXPECT_EQ(pictures, t.Pictures.size()) << variant;
    }
}

TEST(APETag, ItemsInFileOrder)
{
    TMetaInfo info;
    info.LoadFromFile(CorpusFile(QStringLiteral("mp3-apev2.mp3")));
    QStringList keys;
    for (const auto &item : info.APE.Items()) {
        keys << item.key;
    }
    // The order the independent reader reports for this file.
    EXPECT_EQ(keys.join(QLatin1Char(',')),
              QStringLiteral("Disc,Year,Genre,Track,Composer,Album Artist,Album,Artist,Title,Comment"));
}

TEST(APETag, WriteOnCopies)
{
    TempDir dir;
    const QString f = dir.copy(CorpusFile(QStringLiteral("mp3-apev2.mp3")));
    const QByteArray before = ReadAll(f);
    TAPEtag t = loadFile(f);
    ASSERT_TRUE(t.Valid());
    // The tag's start is where the audio ends, and has to be taken before the save changes the
    // file.
    const int64_t audioEnd = t.TagOffset();
    // Two values change, in scripts that need UTF-8, one item is deleted by an empty value, and
    // one is new.
    t.SetValue(QStringLiteral("Title"), QStringLiteral("Чёрный кофе"));
    t.SetValue(QStringLiteral("Album"), QStringLiteral("東京の夜"));
    t.SetValue(QStringLiteral("Comment"), QString());
    t.SetValue(QStringLiteral("Mood"), QStringLiteral("calm"));
    ASSERT_TRUE(t.SaveToFile(f));
    const QByteArray after = ReadAll(f);
    EXPECT_EQ(after.left(audioEnd), before.left(audioEnd));
    EXPECT_EQ(after.right(128), before.right(128)); // the ID3v1 block stays last

    const auto dump = OracleDump(f);
    const auto &tags = dump["tags"]["apev2"];
    EXPECT_EQ(tags["Title"][0], "Чёрный кофе");
    EXPECT_EQ(tags["Album"][0], "東京の夜");
    // The untouched item of two values keeps them apart, as it was read.
    EXPECT_EQ(tags["Artist"], nlohmann::json({"Ana Müller", "Иван Петров"}));
    EXPECT_EQ(tags["Mood"][0], "calm");
    EXPECT_FALSE(tags.contains("Comment"));
    EXPECT_EQ(dump["tags"]["id3v1"]["track"][0], 3);
    EXPECT_EQ(dump["tag_info"]["apev2"]["header"], true);
    size_t apePictures = 0;
    for (const auto &p : dump["pictures"]) {
        apePictures += p["kind"] == "apev2" ? 1 : 0;
    }
    EXPECT_EQ(apePictures, 2u);
    EXPECT_TRUE(dump["errors"].empty());
    EXPECT_TRUE(AudioDecodes(f));

    // The same values once more: byte for byte the same file.
    TAPEtag again = loadFile(f);
    ASSERT_TRUE(again.SaveToFile(f));
    // The tag was loaded afresh, so order, flags, keys and picture names all have to come back
    // from the file unchanged.
    EXPECT_EQ(ReadAll(f), after);

    ASSERT_TRUE(again.RemoveFromFile(f));
    // Only the bytes between the audio and the ID3v1 block are cut, and the block moves up to the
    // audio.
    EXPECT_EQ(ReadAll(f), before.left(audioEnd) + before.right(128));
    // Nothing left to remove.
    EXPECT_TRUE(again.RemoveFromFile(f));
    // Having nothing to remove counts as success and leaves the file as it is.
    EXPECT_EQ(ReadAll(f), before.left(audioEnd) + before.right(128));
}

TEST(APETag, Version1IsRewrittenAsVersion2)
{
    TempDir dir;
    const QString f = dir.copy(CorpusFile(QStringLiteral("mp3-apev1.mp3")));
    const QByteArray before = ReadAll(f);
    TAPEtag t = loadFile(f);
    ASSERT_EQ(t.Version(), 1000u);
    const int64_t audioEnd = t.TagOffset();
    // A copy of the items, to compare with what the independent reader finds after the save.
    const auto old = t.Items();
    ASSERT_TRUE(t.SaveToFile(f));
    EXPECT_EQ(ReadAll(f).left(audioEnd), before.left(audioEnd));
    const auto dump = OracleDump(f);
    ASSERT_TRUE(dump["tags"].contains("apev2"));
    // The new tag takes the old one's place; a file with both would fail here.
    EXPECT_FALSE(dump["tags"].contains("apev1"));
    const auto &tags = dump["tags"]["apev2"];
    EXPECT_EQ(tags.size(), old.size());
    for (const auto &item : old) {
        EXPECT_EQ(tags[ToStd(item.key)][0], ToStd(item.value)) << ToStd(item.key);
    }
    // The question marks are text of the old tag. The rewrite changes the encoding of the text and
    // cannot bring back characters that are not in it.
    EXPECT_EQ(ToStd(loadFile(f).GetValue(QStringLiteral("Artist"))), "Ana Müller; ???? ??????");
}

TEST(APETag, SaveReplacesLyricsKeepsID3v1)
{
    TempDir dir;
    const QString f = dir.file(QStringLiteral("l.mp3"));
    const QByteArray v1 = id3v1Block("keep");
    ASSERT_TRUE(WriteAll(f, kAudio + apeTag({{"Title", "old"}}) + lyrics3v2("IND0000200") + v1));
    TAPEtag t = loadFile(f);
    t.SetValue(QStringLiteral("Title"), QStringLiteral("new"));
    ASSERT_TRUE(t.SaveToFile(f));
    // The save writes from the start of the old tag, so the lyrics block between it and the ID3v1
    // block goes too.
    EXPECT_EQ(ReadAll(f), kAudio + t.Render() + v1);

    // Lyrics3 v1 without an APE tag: removal cuts only the block's bytes.
    const QByteArray lyrics = "LYRICSBEGINla la\r\nLYRICSEND";
    ASSERT_TRUE(WriteAll(f, kAudio + lyrics + v1));
    TAPEtag none = loadFile(f);
    EXPECT_FALSE(none.Valid());
    ASSERT_TRUE(none.SaveToFile(f));
    // A save writes a tag even when it has no items, in place of the lyrics.
    EXPECT_EQ(ReadAll(f), kAudio + none.Render() + v1);

    // A file with only an ID3v1 block: removing changes nothing.
    ASSERT_TRUE(WriteAll(f, kAudio + v1));
    // The object was loaded from the file's earlier contents, so the removal must go by what the
    // file holds now.
    EXPECT_TRUE(none.RemoveFromFile(f));
    EXPECT_EQ(ReadAll(f), kAudio + v1);
    ASSERT_TRUE(WriteAll(f, kAudio));
    EXPECT_TRUE(none.RemoveFromFile(f));
    EXPECT_EQ(ReadAll(f), kAudio);
}

TEST(APETag, FailedWriteKeepsOldTag)
{
    TempDir dir;
    const QString f = dir.file(QStringLiteral("a.mp3"));
    const QByteArray original = kAudio + apeTag({{"Title", "old"}}) + id3v1Block("v1");
    ASSERT_TRUE(WriteAll(f, original));
    TAPEtag t = loadFile(f);
    // The comment of 5000 characters makes the new tag far larger than the 100 bytes the limit
    // below leaves for growth, so the write is certain to fail.
    t.SetValue(QStringLiteral("Comment"), QString(5000, QLatin1Char('c')));
    {
        FileSizeLimit limit(rlim_t(original.size() + 100));
        EXPECT_FALSE(t.SaveToFile(f));
    }
    // The whole file is compared, as a half-written tag could also have damaged the ID3v1 block.
    EXPECT_EQ(ReadAll(f), original);
    // A file that is not there is a failure for both calls, unlike a file that has no tag.
    EXPECT_FALSE(t.SaveToFile(dir.file(QStringLiteral("missing.mp3"))));
    EXPECT_FALSE(t.RemoveFromFile(dir.file(QStringLiteral("missing.mp3"))));
}

namespace {

// The items of the APE tag at the end of a file, as stored.
std::vector<RawItem> storedItems(const QByteArray &file)
{
    // Only the footer comes from TAPEtag; the items are parsed here, so keys and flags are seen
    // exactly as stored, without trimming, joining or sorting into text and pictures.
    TFileStream s;
    s.openBytes(file);
    const TAPETailLayout t = TAPEtag::ReadFooter(s);
    std::vector<RawItem> items;
    if (!t.found) {
        return items;
    }
    // The tag size counts the items and the footer, so stepping back by it from the footer's end
    // gives the first item. For one item "Title" = "t" behind the audio, the item takes 4 + 4 + 5
    // + 1 + 1 = 15 bytes and the size is 47; the footer starts at 3047, and 3047 + 32 - 47 = 3032,
    // just behind the header.
    ByteReader r(QByteArrayView(file).sliced(t.footerStart + 32 - t.tagSize, t.tagSize - 32));
    for (uint32_t i = 0; i < t.itemCount; ++i) {
        RawItem item;
        const uint32_t size = r.u32le();
        item.flags = r.u32le();
        const qsizetype keyEnd = QByteArrayView(r.current(), r.remaining()).indexOf('\0');
        // A key without its zero byte gives an empty list, so that the size checks of the callers
        // fail instead of comparing half a tag.
        if (keyEnd < 0) {
            return {};
        }
        item.key = r.bytes(keyEnd).toByteArray();
        r.skip(1);
        item.value = r.bytes(size).toByteArray();
        items.push_back(item);
    }
    return items;
}

// The key must match in case, which lets the tests tell "LOCKED" from "Locked". The pointer leads
// into the caller's vector and is valid only as long as that is unchanged.
const RawItem *findItem(const std::vector<RawItem> &items, const char *key)
{
    const auto it =
        std::find_if(items.begin(), items.end(), [&](const RawItem &i) { return i.key == QByteArrayView(key); });
    return it == items.end() ? nullptr : &*it;
}

// What a save through the record does to the tag: every text item is
// deleted and set again from the record's fields.
void setFromRecord(TAPEtag &t, const std::vector<std::pair<QString, QString>> &fields)
{
    // Goes from the last item to the first, because a deletion moves the later items down. Binary
    // items and pictures are outside Count() and are not touched.
    for (int i = t.Count() - 1; i >= 0; --i) {
        t.DeleteI(i);
    }
    for (const auto &[key, value] : fields) {
        t.SetValue(key, value);
    }
}

// A PNG header the independent reader recognises, then bytes that tell the
// pictures apart.
QByteArray pngPicture(char fill)
{
    // The 24 bytes are the signature (8), the chunk length and "IHDR" (8), and a width and height
    // of 2 (8). The length is passed because of the zero bytes.
    QByteArray b("\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR\x00\x00\x00\x02\x00\x00\x00\x02", 24);
    return b + QByteArray(40, fill);
}

} // namespace

TEST(APETag, BinaryItemsAndItemFlagsSurviveSaves)
{
    TempDir dir;
    const QString f = dir.file(QStringLiteral("a.mp3"));
    // The literal is split because the "b" of "bin" is a hex digit and would be taken into the
    // escape before it.
    const QByteArray state("\x00\x01\xFF\xFE\x80"
                           "bin",
                           8);
    ASSERT_TRUE(WriteAll(f, kAudio +
                                apeTag({{"Title", "old"},
                                        {"Player State", state, 2},
                                        {"Source", "http://example.org/a", 4 | 1},
                                        {"Locked", "keep", 1},
                                        {"Shop", "http://example.org/b", 4},
                                        {"Reserved", QByteArray("\x00\x01", 2), 6}}) +
                                id3v1Block("v1")));
    TAPEtag t = loadFile(f);
    // Binary items are the tag's, not the record's text.
    EXPECT_EQ(t.Count(), 4);
    EXPECT_EQ(t.GetIndexOf(QStringLiteral("Player State")), -1);
    EXPECT_EQ(t.BinaryCount(), 2);
    // The record's fields; a key in another case is still the same item.
    const std::vector<std::pair<QString, QString>> fields = {
        {QStringLiteral("Title"), QStringLiteral("new")},
        {QStringLiteral("Source"), QStringLiteral("http://example.org/a")},
        {QStringLiteral("LOCKED"), QStringLiteral("keep")},
        {QStringLiteral("Shop"), QStringLiteral("http://example.org/c")}};
    // This deletes the items and sets them again, so their flags have to be remembered by key,
    // without regard to case, beyond the deletion.
    setFromRecord(t, fields);
    ASSERT_TRUE(t.SaveToFile(f));
    const QByteArray saved = ReadAll(f);
    EXPECT_EQ(saved.left(kAudio.size()), kAudio);
    EXPECT_EQ(saved.right(128), id3v1Block("v1"));

    const auto items = storedItems(saved);
    ASSERT_EQ(items.size(), 6u);
    struct Want {
        const char *key;
        QByteArray value;
        uint32_t flags;
    };
    // "LOCKED" takes the new spelling, as the old item was deleted first, but keeps flag 1 from
    // "Locked". "Source" keeps 5, a link that is read-only.
    for (const Want &w : {Want{"Title", "new", 0}, Want{"Player State", state, 2},
                          Want{"Source", "http://example.org/a", 5}, Want{"LOCKED", "keep", 1},
                          // A changed link stays a link.
                          Want{"Shop", "http://example.org/c", 4}, Want{"Reserved", QByteArray("\x00\x01", 2), 6}}) {
        const RawItem *item = findItem(items, w.key);
        ASSERT_NE(item, nullptr) << w.key;
        EXPECT_EQ(item->value, w.value) << w.key;
        EXPECT_EQ(item->flags, w.flags) << w.key;
    }
    const auto dump = OracleDump(f);
    if (!dump.is_null()) {
        const auto &tags = dump["tags"]["apev2"];
        // The independent reader reports binary values as base64 text behind a prefix.
        EXPECT_EQ(tags["Player State"][0], "base64:" + state.toBase64().toStdString());
        EXPECT_EQ(tags["Title"][0], "new");
        EXPECT_EQ(tags["LOCKED"][0], "keep");
        EXPECT_TRUE(dump["errors"].empty());
    }

    // The same values once more: byte for byte the same file.
    TAPEtag again = loadFile(f);
    setFromRecord(again, fields);
    ASSERT_TRUE(again.SaveToFile(f));
    EXPECT_EQ(ReadAll(f), saved);

    // A text value the record sets under a binary item's key takes its place.
    TAPEtag owned = loadFile(f);
    // The key differs from the binary item's only in case, so it names the same item; keeping both
    // would leave the tag with a duplicate key.
    owned.SetValue(QStringLiteral("player state"), QStringLiteral("typed"));
    ASSERT_TRUE(owned.SaveToFile(f));
    const auto after = storedItems(ReadAll(f));
    EXPECT_EQ(findItem(after, "Player State"), nullptr);
    ASSERT_NE(findItem(after, "player state"), nullptr);
    EXPECT_EQ(findItem(after, "player state")->value, "typed");
    // The new item is plain text and must not inherit the binary flag of the one it replaced.
    EXPECT_EQ(findItem(after, "player state")->flags, 0u);
}

TEST(APETag, EachPictureTypeHasItsOwnKey)
{
    // Types 0 and 3 share the front key and 1 and 4 the back key; 21 and -1, outside the known
    // types, fall back to "Other".
    struct Case {
        int32_t type;
        const char *key;
    };
    // 0 and 1 are the types the reader gives the front cover and other keys.
    const Case cases[] = {{0, "Cover Art (Front)"},
                          {1, "Cover Art (Back)"},
                          {2, "Cover Art (Icon)"},
                          {3, "Cover Art (Front)"},
                          {4, "Cover Art (Back)"},
                          {5, "Cover Art (Leaflet)"},
                          {8, "Cover Art (Artist)"},
                          {13, "Cover Art (Recording Location)"},
                          {20, "Cover Art (Publisher Logotype)"},
                          {21, "Cover Art (Other)"},
                          {-1, "Cover Art (Other)"}};
    for (const Case &c : cases) {
        // A fresh tag for each type: in a shared one the second front cover would find its key
        // taken and get another.
        TAPEtag t;
        auto art = std::make_unique<TEmbeddedArt>();
        art->PType = c.type;
        art->MIME = QStringLiteral("image/png");
        art->PData = pngPicture('p');
        t.Pictures.push_back(std::move(art));
        // The parser looks for a tag at the end of a file, so the rendered bytes are put behind
        // the audio filler.
        const auto items = storedItems(kAudio + t.Render());
        ASSERT_EQ(items.size(), 1u) << c.type;
        EXPECT_EQ(items[0].key, c.key) << c.type;
        EXPECT_EQ(items[0].flags, 2u);
        // The stored name repeats the key with the extension for the MIME type, then come the zero
        // byte and the data.
        EXPECT_EQ(items[0].value, QByteArray(c.key) + ".png" + '\0' + pngPicture('p'));
    }
}

TEST(APETag, PicturesKeepTheirKeysOnSave)
{
    TempDir dir;
    const QString f = dir.file(QStringLiteral("a.ape"));
    // "Png Icon" and "Custom" are not among the keys made from a picture type, so they can survive
    // a save only if the stored key itself is kept.
    const std::vector<RawItem> pictures = {
        {"Cover Art (Front)", "f.png" + QByteArray(1, '\0') + pngPicture('f'), 2},
        {"Cover Art (Back)", "b.png" + QByteArray(1, '\0') + pngPicture('b'), 2},
        {"Cover Art (Artist)", "a.png" + QByteArray(1, '\0') + pngPicture('a'), 2},
        {"Cover Art (Other)", "o.png" + QByteArray(1, '\0') + pngPicture('o'), 2},
        {"Cover Art (Png Icon)", "i.png" + QByteArray(1, '\0') + pngPicture('i'), 2},
        {"Cover Art (Custom)", "c.png" + QByteArray(1, '\0') + pngPicture('c'), 2},
    };
    std::vector<RawItem> all = {{"Title", "t"}};
    all.insert(all.end(), pictures.begin(), pictures.end());
    ASSERT_TRUE(WriteAll(f, kAudio + apeTag(all)));
    TAPEtag t = loadFile(f);
    ASSERT_EQ(t.Pictures.size(), 6u);
    EXPECT_EQ(t.Pictures[0]->PType, 0);
    EXPECT_EQ(t.Pictures[1]->PType, 1);
    EXPECT_EQ(t.Pictures[2]->PType, 8);

    // The record's copies of the pictures, as a save through it hands them back.
    std::vector<std::unique_ptr<TEmbeddedArt>> copies;
    for (const auto &p : t.Pictures) {
        copies.push_back(p->CreateCopy());
    }
    // This destroys the pictures that were read from the file, so their keys must not depend on
    // those objects.
    t.Pictures = std::move(copies);
    setFromRecord(t, {{QStringLiteral("Title"), QStringLiteral("t")}});
    ASSERT_TRUE(t.SaveToFile(f));
    const QByteArray saved = ReadAll(f);
    const auto items = storedItems(saved);
    ASSERT_EQ(items.size(), 7u);
    // In the order of the list above: the byte at position i belongs to picture i and shows
    // whether a key was given to the wrong image.
    const char fills[] = {'f', 'b', 'a', 'o', 'i', 'c'};
    for (size_t i = 0; i < pictures.size(); ++i) {
        const RawItem *item = findItem(items, pictures[i].key.constData());
        ASSERT_NE(item, nullptr) << pictures[i].key.constData();
        // Only the zero byte and the image are compared, since a save may write a new name ahead
        // of them.
        EXPECT_TRUE(item->value.endsWith('\0' + pngPicture(fills[i]))) << pictures[i].key.constData();
    }
    const auto dump = OracleDump(f);
    if (!dump.is_null()) {
        std::set<std::string> keys;
        for (const auto &p : dump["pictures"]) {
            keys.insert(p["key"].get<std::string>());
        }
        // Six different keys mean that no two pictures were merged or renamed to the same one.
        EXPECT_EQ(keys.size(), 6u);
        EXPECT_TRUE(keys.count("Cover Art (Artist)"));
    }

    TAPEtag again = loadFile(f);
    ASSERT_TRUE(again.SaveToFile(f));
    EXPECT_EQ(ReadAll(f), saved);
}

TEST(APETag, PicturesFromOtherFormatsDoNotCollide)
{
    TempDir dir;
    const QString f = dir.file(QStringLiteral("a.wv"));
    ASSERT_TRUE(WriteAll(f, kAudio + apeTag({{"Title", "t"}})));
    TAPEtag t = loadFile(f);
    // ID3v2 numbering: front, back, and a second front.
    const std::pair<int32_t, char> given[] = {{3, 'f'}, {4, 'b'}, {3, 'g'}, {3, 'h'}};
    for (const auto &[type, fill] : given) {
        auto art = std::make_unique<TEmbeddedArt>();
        art->PType = type;
        art->MIME = QStringLiteral("image/png");
        art->PData = pngPicture(fill);
        t.Pictures.push_back(std::move(art));
    }
    ASSERT_TRUE(t.SaveToFile(f));
    const QByteArray saved = ReadAll(f);
    const auto items = storedItems(saved);
    std::vector<QByteArray> keys;
    for (const auto &i : items) {
        keys.push_back(i.key);
    }
    // Keys within a tag have to be unique. The first front cover gets its own key, the second
    // finds it taken and becomes "Other", and the third finds that taken as well and gets a
    // number.
    EXPECT_EQ(keys, (std::vector<QByteArray>{"Title", "Cover Art (Front)", "Cover Art (Back)", "Cover Art (Other)",
                                             "Cover Art (Other 2)"}));
    TAPEtag back = loadFile(f);
    ASSERT_EQ(back.Pictures.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(back.Pictures[i]->PData, pngPicture(given[i].second));
    }
    ASSERT_TRUE(back.SaveToFile(f));
    // The reloaded pictures no longer have the types they were given, yet the numbered key and the
    // order must come out the same.
    EXPECT_EQ(ReadAll(f), saved);
}
