// AIFF: stream values and the "ID3 " chunk on corpus files, samples,
// hand-built files and files written to a pipe.

#include "chunks_util.h"
#include "metadata/aiff.h"
#include "metadata/metadata.h"
#include "metadata/metainfo.h"
#include "metadata/streaminfo.h"
#include "support/faults.h"

#include <QProcess>

using namespace chunktest;

namespace {

// Shared by AppendChunk when a file is built and by WalkChunks when the saved file is read back,
// so both sides agree on the chunk layout.
const TChunkFormat Iff{4, true};

// The rate is an 80-bit extended float: e is the sign and exponent word, m the top 16 bits of the
// mantissa, and the six zero bytes are its other 48 bits. With e = 16398 the exponent is 16398 -
// 16383 = 15, so m counts as a whole number and 0xAC44 gives 44100. The compression code follows
// directly; without one the chunk data is the plain 18 bytes.
QByteArray Comm(uint16_t channels, uint32_t frames, uint16_t bits, uint16_t e, uint16_t m,
                QByteArrayView compression = {})
{
    QByteArray c;
    ByteWriter w(c);
    w.u16be(channels);
    w.u32be(frames);
    w.u16be(bits);
    w.u16be(e);
    w.u16be(m);
    w.zeros(6);
    c.append(compression);
    QByteArray out;
    AppendChunk(out, "COMM", c, Iff);
    return out;
}

// The declared size counts the four type bytes and the chunks but not "FORM" and the size field
// itself, so a complete file is 8 bytes longer than its declared size.
QByteArray Form(QByteArrayView type, const QByteArray &chunks)
{
    QByteArray out("FORM");
    ByteWriter w(out);
    w.u32be(uint32_t(chunks.size() + 4));
    out.append(type);
    return out + chunks;
}

// The eight zero bytes are the offset and block size fields ahead of the samples. The samples
// repeat only after 256 bytes, so audio moved by a few bytes no longer compares equal.
QByteArray Ssnd(int bytes)
{
    QByteArray d(8, '\0');
    for (int i = 0; i < bytes; ++i) {
        d.append(char((i * 13) & 0xFF));
    }
    QByteArray out;
    AppendChunk(out, "SSND", d, Iff);
    return out;
}

// The stream is closed when this returns, so a test can rewrite the file while it still holds the
// parsed values.
TAIFFfmtInfo Locate(const QString &path)
{
    TAIFFfmtInfo a;
    TFileStream s(path);
    a.Locate(s);
    return a;
}

// Chunks start at byte 12, after "FORM", the size and the form type. The chunk is looked up by
// name, so the result can be compared even when a save has moved the chunk.
QByteArray AudioOf(const QString &path)
{
    return ChunkBytes(path, "SSND", 4, true, 12);
}

} // namespace

TEST(AiffRead, CorpusFile)
{
    const auto &entry = ManifestEntry(QStringLiteral("aiff"));
    ASSERT_FALSE(entry.is_null());
    const QString path = CorpusFile(ToQString(entry["path"]));
    TMetaInfo info;
    info.LoadFromFile(path);
    const TAIFFfmtInfo &a = info.AIFF;
    ASSERT_TRUE(a.Valid());
    const auto &st = entry["stream"];
    EXPECT_EQ(a.SampleRate(), st["sample_rate"].get<uint32_t>());
    EXPECT_EQ(a.Channels(), st["channels"].get<int>());
    EXPECT_EQ(a.BitsPerSample(), st["bits_per_sample"].get<int>());
    EXPECT_NEAR(double(a.GetDuration()), st["duration_ms"].get<double>(), st["duration_tolerance_ms"].get<double>());
    EXPECT_EQ(a.GetFormat(), QStringLiteral("PCM"));
    ASSERT_TRUE(info.ID3v2.Valid());
    // The ID3v2 reader and the AIFF reader find the tag separately and must name the same
    // position, because a save works from MetaPosition.
    EXPECT_EQ(info.ID3v2.Offset(), a.MetaPosition());
    const auto dump = OracleDump(path);
    for (const TTagData &f : info.ID3v2.TextFrames) {
        if (f.id == frmTitle) {
            EXPECT_EQ(ToStd(f.value), Id3Kind(dump)["TIT2"][0].get<std::string>());
        }
    }
    TMetaData md;
    md.Size = info.FileSize();
    ASSERT_TRUE(SetStreamValues(md, info, QStringLiteral("aif")));
    EXPECT_EQ(md.Codec, QStringLiteral("PCM"));
    // The whole line is matched as a literal, so a change to the order or the double spaces of the
    // stream description fails here.
    EXPECT_TRUE(md._info.contains(QStringLiteral("\rPCM  16 bit  11025 Hz  Channels: 2  "))) << ToStd(md._info);
}

TEST(AiffRead, RatesAndCompressionNames)
{
    TempDir tmp;
    struct Case {
        uint16_t e, m;
        uint32_t rate;
    };
    // A step of one in e doubles or halves the rate: 16399 with 0xBB80 is 48000 * 2 = 96000, and
    // 16395 with 0xFA00 is 64000 / 8 = 8000. The last two pairs, an exponent of all ones and one
    // of zero, give no usable rate; they must read as 0 and still leave the file valid.
    for (const Case &c : {Case{16398, 0xAC44, 44100}, Case{16399, 0xBB80, 96000}, Case{16395, 0xFA00, 8000},
                          Case{16397, 0xAC44, 22050}, Case{0xFFFF, 0xFFFF, 0}, Case{0, 0xFFFF, 0}}) {
        ASSERT_TRUE(WriteAll(tmp.file("r.aif"), Form("AIFF", Comm(2, 1000, 16, c.e, c.m) + Ssnd(4000))));
        const TAIFFfmtInfo a = Locate(tmp.file("r.aif"));
        ASSERT_TRUE(a.Valid());
        EXPECT_EQ(a.SampleRate(), c.rate) << c.e;
    }
    // The first five codes have display names; "sowt" stands for a code without one, which is
    // shown as it is stored.
    const std::pair<const char *, const char *> names[] = {{"NONE", "PCM"},
                                                           {"fl32", "IEEE 32-bit float"},
                                                           {"fl64", "IEEE 64-bit float"},
                                                           {"alaw", "A-LAW"},
                                                           {"ulaw", "MU-LAW"},
                                                           {"sowt", "sowt"}};
    for (const auto &[code, name] : names) {
        ASSERT_TRUE(WriteAll(tmp.file("c.aifc"), Form("AIFC", Comm(1, 100, 16, 16398, 0xAC44, code) + Ssnd(200))));
        EXPECT_EQ(Locate(tmp.file("c.aifc")).GetFormat(), QString::fromLatin1(name));
    }
    // A lower-case "id3 " chunk is not the tag.
    QByteArray lower;
    // The length is passed because the tag header holds zero bytes, at which a plain C string
    // would end.
    AppendChunk(lower, "id3 ", QByteArray("ID3\x03\0\0\0\0\0\0", 10), Iff);
    const QByteArray file = Form("AIFF", Comm(1, 100, 16, 16398, 0xAC44) + Ssnd(200) + lower);
    ASSERT_TRUE(WriteAll(tmp.file("l.aif"), file));
    // Without a tag chunk MetaPosition is the end of the form, the place where a new chunk would
    // go.
    EXPECT_EQ(Locate(tmp.file("l.aif")).MetaPosition(), file.size());
}

TEST(AiffRead, SampleFilesWithoutHarm)
{
    MELODEX_NEED_SAMPLES();
    for (const char *f : {"alaw.aifc", "noise.aif", "noise_odd.aif", "segfault.aif", "excessive_alloc.aif",
                          "duplicate_id3v2.aiff", "empty.aiff"}) {
        SCOPED_TRACE(f);
        const QString path = SampleFile(QStringLiteral("taglib/") + QString::fromLatin1(f));
        // For the files without an expectation below, the check is that Locate and LoadFromFile
        // both return.
        TAIFFfmtInfo a = Locate(path);
        TMetaInfo info;
        info.LoadFromFile(path);
        if (QByteArrayView(f) == "alaw.aifc") {
            EXPECT_TRUE(a.Valid());
            EXPECT_EQ(a.GetFormat(), QStringLiteral("ALAW")); // upper case: not one of the named codes
        }
        if (QByteArrayView(f) == "noise.aif" || QByteArrayView(f) == "duplicate_id3v2.aiff") {
            EXPECT_TRUE(a.Valid());
            EXPECT_GT(a.GetDuration(), 0);
        }
    }
}

TEST(AiffWrite, CorpusFileTaggedAndRemoved)
{
    TempDir tmp;
    const QString path = tmp.copy(CorpusFile(QStringLiteral("aiff.aiff")));
    const QByteArray audio = AudioOf(path);
    ASSERT_FALSE(audio.isEmpty());
    TMetaInfo info;
    info.LoadFromFile(path);
    TAIFFfmtInfo &a = info.AIFF;
    ASSERT_TRUE(a.Valid());
    a.MetaBlock = TagBlock(path, a.MetaPosition(), QStringLiteral("Nouveau titre ü"));
    ASSERT_TRUE(a.SaveToFile(path));
    auto dump = OracleDump(path);
    EXPECT_EQ(Id3Kind(dump)["TIT2"][0], "Nouveau titre ü");
    // The composer was not set here, so its presence shows that the block built by TagBlock
    // carries over the frames already in the file.
    EXPECT_EQ(Id3Kind(dump)["TCOM"][0], "Jörg Weiß");
    EXPECT_EQ(Id3Count(dump), 1);
    EXPECT_EQ(AudioOf(path), audio);
    EXPECT_TRUE(AudioDecodes(path));
    const QByteArray once = ReadAll(path);
    // The FORM size must have grown with the tag: file size less the eight bytes it does not
    // count.
    EXPECT_EQ(getU32be(once.constData() + 4), uint32_t(once.size() - 8));

    TMetaInfo again;
    again.LoadFromFile(path);
    again.AIFF.MetaBlock = TagBlock(path, again.AIFF.MetaPosition(), QStringLiteral("Nouveau titre ü"));
    ASSERT_TRUE(again.AIFF.SaveToFile(path));
    // A second save with the same title must replace the tag chunk with identical bytes, neither
    // adding another chunk nor more padding.
    EXPECT_EQ(ReadAll(path), once);

    ASSERT_TRUE(again.AIFF.RemoveFromFile(path));
    dump = OracleDump(path);
    EXPECT_EQ(Id3Count(dump), 0);
    EXPECT_EQ(AudioOf(path), audio);
    EXPECT_TRUE(AudioDecodes(path));
}

TEST(AiffWrite, OddTagChunkBeforeSoundDataAndFullDisk)
{
    TempDir tmp;
    const QString path = tmp.file("front.aif");
    QByteArray id3;
    // The tag is a ten-byte header and one byte of content, 11 in all, so the old chunk has an odd
    // length and sits ahead of the sound data.
    AppendChunk(id3, "ID3 ", QByteArray("ID3\x03\0\0\0\0\0\x01", 10) + QByteArray(1, '\0'), Iff);
    const QByteArray file = Form("AIFF", Comm(1, 1000, 16, 16398, 0xAC44) + id3 + Ssnd(2001));
    ASSERT_TRUE(WriteAll(path, file));
    TAIFFfmtInfo a = Locate(path);
    ASSERT_TRUE(a.Valid());
    const QByteArray audio = AudioOf(path);
    a.MetaBlock = TagBlock(path, a.MetaPosition(), QStringLiteral("odd"));
    // Two bytes added and one chopped make an even block one byte longer, so the new chunk is odd
    // too and the save has to pad it.
    if (!(a.MetaBlock.size() & 1)) {
        a.MetaBlock.append('\0');
        a.MetaBlock.append('\0');
        a.MetaBlock.chop(1);
    }
    {
        // The file may grow by only ten bytes, so the save fails; the braces end the limit before
        // the same object is saved again, this time with success expected.
        testsupport::FileSizeLimit limit(rlim_t(file.size() + 10));
        EXPECT_FALSE(a.SaveToFile(path));
    }
    // A failed save must leave the old file byte for byte.
    EXPECT_EQ(ReadAll(path), file);
    ASSERT_TRUE(a.SaveToFile(path));
    EXPECT_EQ(AudioOf(path), audio);
    const QByteArray now = ReadAll(path);
    EXPECT_EQ(now.size() % 2, 0);
    EXPECT_EQ(getU32be(now.constData() + 4), uint32_t(now.size() - 8));
    TFileStream s(path);
    const auto chunks = WalkChunks(s, 12, now.size(), Iff);
    // COMM, SSND and one tag chunk: the old tag in front of the sound data is gone and the new one
    // is last.
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks.back().id, "ID3 ");
    // The chunk size states the odd length of the block, while the file size checked above is
    // even: the pad byte is in the file but not in the chunk's size.
    EXPECT_EQ(chunks.back().size, uint64_t(a.MetaBlock.size()));
    EXPECT_EQ(Id3Kind(OracleDump(path))["TIT2"][0], "odd");
}

TEST(AiffWrite, FileWrittenToAPipe)
{
    TempDir tmp;
    const QString path = tmp.file("pipe.aif");
    QProcess p;
    p.setStandardOutputFile(path);
    // Writing to a pipe, ffmpeg cannot seek back to fill in the sizes, so the header keeps what
    // was written before the length was known.
    p.start(QStringLiteral("ffmpeg"),
            {"-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.5", "-f", "aiff", "pipe:1"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        GTEST_SKIP() << "ffmpeg not usable";
    }
    const QByteArray before = ReadAll(path);
    TMetaInfo info;
    info.LoadFromFile(path);
    ASSERT_TRUE(info.AIFF.Valid());
    // Half a second of sine has to come out as 500 ms although the header was not completed.
    EXPECT_NEAR(double(info.AIFF.GetDuration()), 500, 5);
    info.AIFF.MetaBlock = TagBlock(path, info.AIFF.MetaPosition(), QStringLiteral("Piped"));
    ASSERT_TRUE(info.AIFF.SaveToFile(path));
    const QByteArray after = ReadAll(path);
    // Everything up to the old end is the audio, untouched but for the
    // size fields now filled in.
    EXPECT_EQ(after.mid(54, before.size() - 54), before.mid(54));
    EXPECT_EQ(Id3Kind(OracleDump(path))["TIT2"][0], "Piped");
    EXPECT_TRUE(AudioDecodes(path));
}

// A form whose declared size leaves a few stray bytes after its last chunk,
// too few for a chunk header: the new tag chunk goes right after the last
// chunk, where a walk finds it, and the stray bytes are kept after the form.
TEST(AiffWrite, StrayBytesAfterTheLastChunk)
{
    TempDir tmp;
    const QString path = tmp.file("stray.aif");
    const QByteArray body = Comm(1, 1000, 16, 16398, 0xAC44) + Ssnd(2000);
    QByteArray file = Form("AIFF", body + QByteArray("\x01\x02", 2));
    // Checked before the trailer is added: the form's declared size takes in the two stray bytes,
    // and the trailer lies outside it.
    ASSERT_EQ(getU32be(file.constData() + 4), uint32_t(file.size() - 8));
    file.append("trailer!");
    ASSERT_TRUE(WriteAll(path, file));
    TAIFFfmtInfo a = Locate(path);
    ASSERT_TRUE(a.Valid());
    const QByteArray audio = AudioOf(path);
    a.MetaBlock = TagBlock(path, a.MetaPosition(), QStringLiteral("found"));
    ASSERT_TRUE(a.SaveToFile(path));
    const QByteArray now = ReadAll(path);
    EXPECT_EQ(AudioOf(path), audio);
    EXPECT_TRUE(now.endsWith(QByteArray("\x01\x02", 2) + "trailer!"));
    EXPECT_GT(Locate(path).MetaPosition(), 0);
    EXPECT_EQ(Id3Kind(OracleDump(path))["TIT2"][0], "found");
}
