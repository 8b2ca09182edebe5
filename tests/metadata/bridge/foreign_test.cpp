// Files as other programs write them, built byte by byte: what the record
// shows of them and what a save keeps.

#include "metadata/bridge/bridge.h"

#include "metadata/tinyaudio.h"
#include "metadata/toolkit/bytes.h"
#include "script/settings.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

class Foreign : public ::testing::Test {
protected:
    void SetUp() override { Settings().ResetToDefaults(); }
    void TearDown() override { Settings().ResetToDefaults(); }
};

QByteArray vorbisBody(const QList<QByteArray> &comments)
{
    QByteArray out;
    ByteWriter w(out);
    const QByteArray vendor("test vendor");
    w.u32le(uint32_t(vendor.size()));
    w.bytes(vendor);
    w.u32le(uint32_t(comments.size()));
    for (const QByteArray &c : comments) {
        w.u32le(uint32_t(c.size()));
        w.bytes(c);
    }
    return out;
}

// STREAMINFO, the comments, padding and a few frames of silence.
QByteArray flacFile(const QList<QByteArray> &comments)
{
    QByteArray out("fLaC");
    ByteWriter w(out);
    const QByteArray si = tinyaudio::FlacStreamInfo(4);
    const QByteArray vc = vorbisBody(comments);
    w.u8(0);
    w.u24be(uint32_t(si.size()));
    w.bytes(si);
    w.u8(4);
    w.u24be(uint32_t(vc.size()));
    w.bytes(vc);
    w.u8(0x81);
    w.u24be(100);
    w.zeros(100);
    return out + tinyaudio::FlacFrames(4);
}

QByteArray id3Frame(const char *id, const QByteArray &data)
{
    QByteArray out(id, 4);
    ByteWriter w(out);
    w.u32be(uint32_t(data.size()));
    w.u16be(0);
    w.bytes(data);
    return out;
}

QByteArray text(const char *id, const char *value)
{
    return id3Frame(id, QByteArray(1, '\0') + value);
}

// A 2.3 tag with padding, then silence.
QByteArray mp3File(const QByteArray &frames)
{
    QByteArray out("ID3\x03\0\0", 6);
    ByteWriter(out).syncsafe32(uint32_t(frames.size() + 200));
    return out + frames + QByteArray(200, '\0') + tinyaudio::Mp3Frames(8);
}

nlohmann::json fields(const nlohmann::json &dump, const char *kind)
{
    const nlohmann::json &tags = MemberOrNull(Member(dump, "tags"), kind);
    return tags.is_null() ? nlohmann::json::object() : tags;
}

// Saves the record again and checks that no byte changes.
void expectSecondSaveChangesNothing(const QString &path)
{
    const QByteArray once = ReadAll(path);
    auto md = ReadMetaData(path, true);
    TMetaDataList undo;
    ASSERT_TRUE(SaveMetaData(path, *md, false, true, false, &undo));
    EXPECT_EQ(ReadAll(path), once);
}

} // namespace

TEST_F(Foreign, VorbisTotalsUnderBothNamesAreOneValue)
{
    const struct {
        const char *name;
        QList<QByteArray> comments;
        const char *tracks;
        const char *discs;
    } cases[] = {
        {"TRACKTOTAL first",
         {"TRACKNUMBER=3", "TRACKTOTAL=12", "TOTALTRACKS=12", "DISCTOTAL=2", "TOTALDISCS=2"},
         "12",
         "2"},
        {"TOTALTRACKS first",
         {"TOTALTRACKS=12", "TRACKNUMBER=3", "TRACKTOTAL=12", "TOTALDISCS=2", "DISCTOTAL=2"},
         "12",
         "2"},
        // Different values: the TRACKTOTAL spelling decides.
        {"unequal", {"TRACKNUMBER=3", "TOTALTRACKS=11", "TRACKTOTAL=12", "TOTALDISCS=3", "DISCTOTAL=2"}, "12", "2"},
        {"TOTALTRACKS alone", {"TRACKNUMBER=3", "TOTALTRACKS=12"}, "12", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString path = dir.file(QStringLiteral("totals.flac"));
        ASSERT_TRUE(WriteAll(path, flacFile(c.comments)));
        auto md = ReadMetaData(path, true);
        EXPECT_EQ(md->GetValue(u"TRACK"), u"3");
        EXPECT_EQ(md->GetValue(u"TOTALTRACKS"), QLatin1String(c.tracks));
        EXPECT_EQ(md->GetValue(u"TOTALDISCS"), QLatin1String(c.discs));

        TMetaDataList undo;
        md->SetValue(QStringLiteral("TITLE"), QStringLiteral("Saved"));
        ASSERT_TRUE(SaveMetaData(path, *md, false, true, false, &undo));
        const auto vorbis = fields(OracleDump(path), "vorbis");
        EXPECT_EQ(vorbis["TRACKTOTAL"], nlohmann::json::array({c.tracks}));
        EXPECT_FALSE(vorbis.contains("TOTALTRACKS"));
        EXPECT_EQ(ReadMetaData(path, true)->GetValue(u"TOTALTRACKS"), QLatin1String(c.tracks));
        EXPECT_TRUE(AudioDecodes(path));
        expectSecondSaveChangesNothing(path);
    }
}

TEST_F(Foreign, TotalWithoutNumberStaysATotal)
{
    TempDir dir;
    const QString mp3 = dir.file(QStringLiteral("total.mp3"));
    ASSERT_TRUE(WriteAll(mp3, mp3File(text("TIT2", "t") + text("TRCK", "/12") + text("TPOS", "/2"))));
    auto md = ReadMetaData(mp3, true);
    EXPECT_EQ(md->GetIndexOf(u"TRACK"), -1);
    EXPECT_EQ(md->GetValue(u"TOTALTRACKS"), u"12");
    EXPECT_EQ(md->GetIndexOf(u"DISC"), -1);
    EXPECT_EQ(md->GetValue(u"TOTALDISCS"), u"2");

    TMetaDataList undo;
    ASSERT_TRUE(SaveMetaData(mp3, *md, false, true, false, &undo));
    const auto id3 = fields(OracleDump(mp3), "id3v2.3");
    EXPECT_EQ(id3["TRCK"], nlohmann::json::array({"/12"}));
    EXPECT_EQ(id3["TPOS"], nlohmann::json::array({"/2"}));
    EXPECT_TRUE(AudioDecodes(mp3));
    expectSecondSaveChangesNothing(mp3);

    // The same in Vorbis comments: "/12" as the track number.
    const QString flac = dir.file(QStringLiteral("total.flac"));
    ASSERT_TRUE(WriteAll(flac, flacFile({"TRACKNUMBER=/12"})));
    md = ReadMetaData(flac, true);
    EXPECT_EQ(md->GetIndexOf(u"TRACK"), -1);
    EXPECT_EQ(md->GetValue(u"TOTALTRACKS"), u"12");
}

TEST_F(Foreign, Id3v2FramesOfOtherOwnersAndRatersAreKept)
{
    const QByteArray playerRating = id3Frame("POPM", QByteArray("player@example.org\0\xC4\0\0\0\x2A", 24));
    const QByteArray otherId = id3Frame("UFID", QByteArray("http://other.example\0ID-2", 25));
    const QByteArray frames = text("TIT2", "t") + id3Frame("UFID", QByteArray("http://musicbrainz.org\0mb-id", 28)) +
                              id3Frame("UFID", QByteArray("http://first.example\0ID-1", 25)) + otherId + playerRating;
    TempDir dir;
    const QString path = dir.file(QStringLiteral("owners.mp3"));
    ASSERT_TRUE(WriteAll(path, mp3File(frames)));

    auto md = ReadMetaData(path, true);
    EXPECT_EQ(md->GetValue(u"MUSICBRAINZ_TRACKID"), u"mb-id");
    EXPECT_EQ(md->GetValue(u"UNIQUEFILEID"), u"http://first.example|ID-1");
    // Only a player's rating: it is shown.
    EXPECT_EQ(md->GetValue(u"RATING"), u"196");

    md->SetValue(QStringLiteral("RATING"), QStringLiteral("255"));
    md->SetValue(QStringLiteral("UNIQUEFILEID"), QString());
    TMetaDataList undo;
    ASSERT_TRUE(SaveMetaData(path, *md, false, true, false, &undo));
    const QByteArray saved = ReadAll(path);
    EXPECT_TRUE(saved.contains(playerRating));
    EXPECT_TRUE(saved.contains(otherId));
    const auto id3 = fields(OracleDump(path), "id3v2.3");
    EXPECT_TRUE(id3.contains("UFID:http://musicbrainz.org")) << id3.dump();
    EXPECT_TRUE(id3.contains("UFID:http://other.example"));
    EXPECT_FALSE(id3.contains("UFID:http://first.example"));
    EXPECT_TRUE(id3.contains("POPM:player@example.org"));
    ASSERT_TRUE(id3.contains("POPM:Windows Media Player 9 Series"));
    EXPECT_NE(ToQString(id3["POPM:Windows Media Player 9 Series"][0]).indexOf(QStringLiteral("255")), -1);

    // Now the program's own rating is the one shown, and the kept identifier
    // (the first other owner's now) fills the field.
    md = ReadMetaData(path, true);
    EXPECT_EQ(md->GetValue(u"RATING"), u"255");
    EXPECT_EQ(md->GetValue(u"UNIQUEFILEID"), u"http://other.example|ID-2");
    EXPECT_TRUE(AudioDecodes(path));
    expectSecondSaveChangesNothing(path);
}

namespace {

// MP3 frames of silence that differ from one another (a byte of each frame's
// unused main data), so that a cut or a shift shows.
QByteArray distinctFrames(int count)
{
    QByteArray frames = tinyaudio::Mp3Frames(count);
    for (int i = 0; i < count; ++i) {
        frames[i * 417 + 400] = char(i + 1);
    }
    return frames;
}

// An APE footer as it ends a tag of TagSize bytes (items and footer).
QByteArray apeFooter(uint32_t tagSize, uint32_t items)
{
    QByteArray f("APETAGEX");
    ByteWriter w(f);
    w.u32le(2000);
    w.u32le(tagSize);
    w.u32le(items);
    w.u32le(0);
    w.zeros(8);
    return f;
}

} // namespace

// ID3v2 tags whose four size bytes are not syncsafe (a byte of 0x80 or more):
// read as plain big-endian, as syncsafe with the top bits dropped or kept,
// they end in three places. Every reader and writer takes the one reading
// that lands on the audio, so the saves neither cut the audio nor turn what
// lies behind the tag into another tag. The trap is an APE footer after the
// audio whose size reaches back into the tag: hidden while the tag covers
// its start, it would be read once a save's new tag header no longer did,
// and the save after that would replace it, audio and all.
TEST_F(Foreign, Id3v2SizeThatIsNotSyncsafeKeepsTheAudio)
{
    const QByteArray frames = distinctFrames(30);
    const QByteArray title = text("TIT2", "Old");
    struct Case {
        const char *name;
        int body;     // the bytes of the tag after its header, up to the audio
        int apeStart; // where the footer's tag would begin
        bool item;    // whether an item that runs up to the footer begins there
    };
    // The size bytes 00 00 02 80 read 640 plain, 256 syncsafe and 384
    // syncsafe with the top bits kept.
    const Case cases[] = {
        // The tag really is 640 bytes: the footer's tag begins in its padding,
        // with one item, whose value is the audio.
        {"plain big-endian size", 640, 10 + 300, true},
        // Syncsafe 256 with a stray top bit: the audio follows at 266, and
        // the footer's tag would begin in the zeros of the first frame (items
        // with empty keys, which no tag has).
        {"syncsafe size with a stray top bit", 256, 10 + 300, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray file = QByteArray("ID3\x03\0\0\0\0\x02\x80", 10) + title;
        file += QByteArray(10 + c.body - file.size(), '\0');
        file += frames;
        if (c.item) {
            QByteArray item;
            ByteWriter w(item);
            w.u32le(uint32_t(file.size() - c.apeStart - 13));
            w.u32le(0);
            w.bytes("Junk");
            w.u8(0);
            file.replace(c.apeStart, item.size(), item);
        }
        file += apeFooter(uint32_t(file.size() + 32 - c.apeStart), 1);
        TempDir dir;
        const QString path = dir.file(QStringLiteral("odd size.mp3"));
        ASSERT_TRUE(WriteAll(path, file));
        ASSERT_TRUE(AudioDecodes(path));
        EXPECT_EQ(ReadMetaData(path, true)->GetValue(u"TITLE"), u"Old");

        // Two saves, each of a record read just before it, then the first
        // record again (a stale one, as a list that was not read again holds).
        const auto first = ReadMetaData(path, false);
        first->SetValue(QStringLiteral("TITLE"), QStringLiteral("First"));
        for (const QString &t : {QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("First")}) {
            SCOPED_TRACE(ToStd(t));
            auto md = t == u"First" ? std::make_unique<TMetaData>(*first) : ReadMetaData(path, false);
            md->SetValue(QStringLiteral("TITLE"), t);
            TMetaDataList undo;
            ASSERT_TRUE(SaveMetaData(path, *md, false, false, false, &undo));
            const QByteArray saved = ReadAll(path);
            EXPECT_TRUE(saved.contains(frames)) << "size " << saved.size();
            const auto back = ReadMetaData(path, true);
            EXPECT_EQ(back->GetValue(u"TITLE"), t);
            EXPECT_EQ(back->GetIndexOf(u"JUNK"), -1);
            EXPECT_EQ(fields(OracleDump(path), "id3v2.3")["TIT2"], nlohmann::json::array({ToStd(t)}));
            EXPECT_TRUE(AudioDecodes(path));
        }
        expectSecondSaveChangesNothing(path);
        EXPECT_TRUE(ReadAll(path).contains(frames));
    }
}
