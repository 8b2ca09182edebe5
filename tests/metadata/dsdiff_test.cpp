// DSDIFF: stream values and the "ID3 " chunk.

#include "chunks_util.h"
#include "metadata/dsdiff.h"
#include "metadata/metadata.h"
#include "metadata/metainfo.h"
#include "metadata/streaminfo.h"
#include "support/faults.h"

using namespace chunktest;

namespace {

// Every chunk built or walked with this format has an 8-byte big-endian size after its id.
const TChunkFormat Frm8{8, true};

QByteArray Chunk(QByteArrayView id, const QByteArray &data)
{
    QByteArray out;
    AppendChunk(out, id, data, Frm8);
    return out;
}

// Builds the property chunk: a form type, then nested chunks that each carry their own header. An
// empty cmpr leaves CMPR out, which is how a test gets a file that names no compression.
QByteArray Prop(uint32_t rate, uint16_t channels, QByteArrayView cmpr)
{
    QByteArray p("SND ");
    QByteArray fs;
    ByteWriter(fs).u32be(rate);
    p += Chunk("FS  ", fs);
    QByteArray ch;
    ByteWriter(ch).u16be(channels);
    // Four id bytes follow for each channel, so stereo data is 2 + 8 = 10 bytes.
    ch += QByteArray(4 * channels, 'C');
    p += Chunk("CHNL", ch);
    if (!cmpr.isEmpty()) {
        // The byte 0x0E is the length, 14, of the text behind it.
        p += Chunk("CMPR", cmpr.toByteArray() + "\x0Enot compressed\0");
    }
    return Chunk("PROP", p);
}

QByteArray Frm(const QByteArray &chunks)
{
    QByteArray out("FRM8");
    // The size counts the form type and the chunks but not the 12 bytes of id and size in front,
    // so the first chunk starts at byte 16.
    ByteWriter(out).u64be(uint64_t(chunks.size() + 4));
    return out + "DSD " + chunks;
}

QByteArray Fver()
{
    // The explicit length keeps the two zero bytes, at which a plain C string would end.
    return Chunk("FVER", QByteArray("\x01\x05\x00\x00", 4));
}

// The result of the member call is dropped: the tests judge a file by Valid() and the values read.
// The stream is gone on return, so a test can write the same path anew.
TDSDIFFfmtInfo Locate(const QString &path)
{
    TDSDIFFfmtInfo d;
    TFileStream s(path);
    d.Locate(s);
    return d;
}

} // namespace

TEST(DsdiffRead, CorpusFile)
{
    const auto &entry = ManifestEntry(QStringLiteral("dff"));
    ASSERT_FALSE(entry.is_null());
    const QString path = CorpusFile(ToQString(entry["path"]));
    TMetaInfo info;
    info.LoadFromFile(path);
    const TDSDIFFfmtInfo &d = info.Dff;
    ASSERT_TRUE(d.Valid());
    const auto &st = entry["stream"];
    EXPECT_EQ(d.SampleRate(), st["sample_rate"].get<uint32_t>());
    EXPECT_EQ(d.Channels(), st["channels"].get<int>());
    EXPECT_NEAR(double(d.Duration()), st["duration_ms"].get<double>(), st["duration_tolerance_ms"].get<double>());
    EXPECT_EQ(d.Format(), QStringLiteral("DSD 64"));
    EXPECT_EQ(d.Version(), QStringLiteral("DSDIFF 1.5.0.0"));
    // 2822400 Hz times 2 channels at one bit is 5644.8 kbps, rounded to 5645.
    EXPECT_EQ(d.GetBitrate(), 5645u);
    ASSERT_TRUE(info.ID3v2.Valid());
    // Both readers must agree on where the tag starts, since the write tests merge the old tag
    // from MetaPosition().
    EXPECT_EQ(info.ID3v2.Offset(), d.MetaPosition());
    TMetaData md;
    md.Size = info.FileSize();
    ASSERT_TRUE(SetStreamValues(md, info, QStringLiteral("dff")));
    EXPECT_EQ(md.Codec, QStringLiteral("DSDIFF 1.5.0.0"));
    EXPECT_EQ(md.BitDepth, 1);
    EXPECT_TRUE(md._info.contains(QStringLiteral("\rDSD 64  1 bit  2822400 Hz  Channels: 2  5645 kbps  ")))
        << ToStd(md._info);
}

TEST(DsdiffRead, DurationDstAndMissingParts)
{
    TempDir tmp;
    const QString p = tmp.file("a.dff");
    // 7056000 bytes are 56448000 bits; at 2822400 * 2 bits a second they last 10 s.
    ASSERT_TRUE(WriteAll(p, Frm(Fver() + Prop(2822400, 2, "DSD ") + Chunk("DSD ", QByteArray(7056000, 'i')))));
    TDSDIFFfmtInfo d = Locate(p);
    ASSERT_TRUE(d.Valid());
    EXPECT_EQ(d.Duration(), 10000);
    EXPECT_EQ(d.GetBitrate(), 5645u);

    // With no CMPR chunk the part before the dash stays empty; 64 is 2822400 / 44100.
    ASSERT_TRUE(WriteAll(p, Frm(Fver() + Prop(2822400, 2, {}) + Chunk("DSD ", QByteArray(100, 'i')))));
    EXPECT_EQ(Locate(p).Format(), QStringLiteral("-64"));

    QByteArray frte;
    ByteWriter fw(frte);
    // The byte count of compressed audio does not give its length, so the frame header must: 750
    // frames at 75 a second are 10 s.
    fw.u32be(750);
    fw.u16be(75);
    ASSERT_TRUE(WriteAll(p, Frm(Fver() + Prop(2822400, 2, "DST ") + Chunk("DST ", Chunk("FRTE", frte) + "rest"))));
    d = Locate(p);
    ASSERT_TRUE(d.Valid());
    EXPECT_EQ(d.Duration(), 10000);
    EXPECT_EQ(d.Format(), QStringLiteral("DST 64"));
    // Under another id the frame count is not found and the file is not valid, nor is it with a
    // zero rate or without PROP, as below.
    ASSERT_TRUE(WriteAll(p, Frm(Fver() + Prop(2822400, 2, "DST ") + Chunk("DST ", Chunk("FRTX", frte)))));
    EXPECT_FALSE(Locate(p).Valid());
    ASSERT_TRUE(WriteAll(p, Frm(Fver() + Prop(0, 2, "DSD ") + Chunk("DSD ", QByteArray(100, 'i')))));
    EXPECT_FALSE(Locate(p).Valid());
    ASSERT_TRUE(WriteAll(p, Frm(Fver() + Chunk("DSD ", QByteArray(100, 'i')))));
    EXPECT_FALSE(Locate(p).Valid());
}

TEST(DsdiffRead, SampleOfTenMilliseconds)
{
    MELODEX_NEED_SAMPLES();
    TMetaInfo info;
    info.LoadFromFile(SampleFile(QStringLiteral("taglib/empty10ms.dff")));
    EXPECT_TRUE(info.Dff.Valid());
    EXPECT_NEAR(double(info.Dff.Duration()), 10, 1);
}

TEST(DsdiffWrite, CorpusFileTaggedAndRemoved)
{
    TempDir tmp;
    const QString path = tmp.copy(CorpusFile(QStringLiteral("dff.dff")));
    const QByteArray audio = ChunkBytes(path, "DSD ", 8, true, 16);
    ASSERT_FALSE(audio.isEmpty());
    TMetaInfo info;
    info.LoadFromFile(path);
    TDSDIFFfmtInfo &d = info.Dff;
    ASSERT_TRUE(d.Valid());
    d.MetaBlock = TagBlock(path, d.MetaPosition(), QStringLiteral("Neuer Titel, länger als vorher"));
    ASSERT_TRUE(d.SaveToFile(path));
    auto dump = OracleDump(path);
    EXPECT_EQ(Id3Kind(dump)["TIT2"][0], "Neuer Titel, länger als vorher");
    EXPECT_EQ(Id3Count(dump), 1);
    EXPECT_EQ(ChunkBytes(path, "DSD ", 8, true, 16), audio);
    EXPECT_TRUE(AudioDecodes(path));
    const QByteArray once = ReadAll(path);
    // The outer size has to follow the new tag: it is the file size less the 12 bytes of id and
    // size.
    EXPECT_EQ(ByteReader(once.mid(4, 8)).u64be(), uint64_t(once.size() - 12));

    TMetaInfo again;
    again.LoadFromFile(path);
    // Merging the same title into the tag just written must change no byte, so repeated saves do
    // not make the file grow.
    again.Dff.MetaBlock = TagBlock(path, again.Dff.MetaPosition(), QStringLiteral("Neuer Titel, länger als vorher"));
    ASSERT_TRUE(again.Dff.SaveToFile(path));
    EXPECT_EQ(ReadAll(path), once);

    ASSERT_TRUE(again.Dff.RemoveFromFile(path));
    EXPECT_EQ(Id3Count(OracleDump(path)), 0);
    EXPECT_EQ(ChunkBytes(path, "DSD ", 8, true, 16), audio);
}

TEST(DsdiffWrite, TagChunkBeforeAudioIsMovedSafely)
{
    TempDir tmp;
    const QString path = tmp.file("front.dff");
    const QByteArray dsd(3001, 'i');
    // The tag stands before audio of odd length, and five bytes follow the end that the outer size
    // declares.
    const QByteArray file = Frm(Fver() + Prop(2822400, 1, "DSD ") +
                                Chunk("ID3 ", QByteArray("ID3\x03\0\0\0\0\0\0", 10)) + Chunk("DSD ", dsd)) +
                            "AFTER";
    ASSERT_TRUE(WriteAll(path, file));
    TDSDIFFfmtInfo d = Locate(path);
    ASSERT_TRUE(d.Valid());
    d.MetaBlock = TagBlock(path, 0, QStringLiteral("moved"));
    {
        // The new tag does not fit in 20 more bytes, so the save fails part way and the file must
        // be as it was. The limit ends with this block, and the same object then saves.
        testsupport::FileSizeLimit limit(rlim_t(file.size() + 20));
        EXPECT_FALSE(d.SaveToFile(path));
    }
    EXPECT_EQ(ReadAll(path), file);
    ASSERT_TRUE(d.SaveToFile(path));
    const QByteArray now = ReadAll(path);
    EXPECT_TRUE(now.endsWith("AFTER"));
    EXPECT_EQ(ChunkBytes(path, "DSD ", 8, true, 16), dsd);
    TFileStream s(path);
    // The walk stops before the five trailing bytes. FVER, PROP, the audio and one tag remain, so
    // the old tag chunk is gone and the new one is last.
    const auto chunks = WalkChunks(s, 16, now.size() - 5, Frm8);
    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_EQ(chunks.back().id, "ID3 ");
    EXPECT_EQ(Id3Kind(OracleDump(path))["TIT2"][0], "moved");
}
