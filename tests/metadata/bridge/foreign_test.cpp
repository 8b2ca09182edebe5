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
