// DSF: stream values, the metadata pointer and the tag at the end.

#include "chunks_util.h"
#include "metadata/dsf.h"
#include "metadata/metadata.h"
#include "metadata/metainfo.h"
#include "metadata/streaminfo.h"
#include "support/faults.h"

using namespace chunktest;

namespace {

// A DSF file with Audio bytes of data and Pointer in the header.
QByteArray Dsf(uint32_t rate, uint32_t channels, uint64_t samples, int audio, uint64_t pointer,
               const QByteArray &tail = {})
{
    // The writer appends to f, so the ids added to f directly and the fields written through w
    // land in order.
    QByteArray f("DSD ");
    ByteWriter w(f);
    w.u64le(28);
    // The headers take 28 + 52 + 12 = 92 bytes, so the audio starts at byte 92 and the tail at 92
    // + audio.
    w.u64le(uint64_t(92 + audio + tail.size()));
    w.u64le(pointer);
    f += "fmt ";
    w.u64le(52);
    w.u32le(1);
    w.u32le(0);
    w.u32le(2);
    w.u32le(channels);
    w.u32le(rate);
    w.u32le(1);
    w.u64le(samples);
    w.u32le(4096);
    w.u32le(0);
    f += "data";
    // Unlike in DSDIFF, a chunk's size includes its own 12 bytes of id and size.
    w.u64le(uint64_t(12 + audio));
    for (int i = 0; i < audio; ++i) {
        // The bytes vary with their position, so audio that was shifted by a few bytes or
        // overwritten does not compare equal.
        f.append(char(0x69 ^ (i & 0x7F)));
    }
    return f + tail;
}

// Returns the values whether or not the member call succeeded, so that a test can look at Valid()
// for a file that should be refused.
TDSDfmtInfo Locate(const QString &path)
{
    TDSDfmtInfo d;
    TFileStream s(path);
    d.Locate(s);
    return d;
}

} // namespace

TEST(DsfRead, CorpusFile)
{
    const auto &entry = ManifestEntry(QStringLiteral("dsf"));
    ASSERT_FALSE(entry.is_null());
    const QString path = CorpusFile(ToQString(entry["path"]));
    TMetaInfo info;
    info.LoadFromFile(path);
    const TDSDfmtInfo &d = info.Dsf;
    ASSERT_TRUE(d.Valid());
    EXPECT_TRUE(d.HasTag());
    const auto &st = entry["stream"];
    EXPECT_EQ(d.SampleRate(), st["sample_rate"].get<uint32_t>());
    EXPECT_EQ(d.Channels(), st["channels"].get<int>());
    EXPECT_NEAR(double(d.GetDuration()), st["duration_ms"].get<double>(), st["duration_tolerance_ms"].get<double>());
    EXPECT_EQ(d.GetFormat(), QStringLiteral("DSD 64"));
    ASSERT_TRUE(info.ID3v2.Valid());
    // MetaPosition() must be where the tag was really found, because the write test reads the old
    // tag and the end of the audio from it.
    EXPECT_EQ(info.ID3v2.Offset(), d.MetaPosition());
    TMetaData md;
    md.Size = info.FileSize();
    ASSERT_TRUE(SetStreamValues(md, info, QStringLiteral("dsf")));
    EXPECT_EQ(md.Codec, QStringLiteral("DSD 64"));
    EXPECT_EQ(md.BitDepth, 1);
}

TEST(DsfRead, PointerIsCheckedAndRates)
{
    TempDir tmp;
    // A bare header of a tag with no frames; the length is given because the zeros would end a C
    // string.
    const QByteArray tag("ID3\x04\0\0\0\0\0\0", 10);
    struct Case {
        uint64_t pointer;
        bool hasTag;
    };
    // Into the audio, past the end, at the tag, and 0.
    for (const Case &c : {Case{100, false}, Case{99999, false}, Case{92 + 4096, true}, Case{0, false}}) {
        // The audio covers bytes 92 to 4187 and the file is 4198 bytes long. 100 falls into the
        // audio and 99999 past the end, so only 4188 counts as a tag.
        ASSERT_TRUE(WriteAll(tmp.file("p.dsf"), Dsf(2822400, 2, 8192, 4096, c.pointer, tag)));
        const TDSDfmtInfo d = Locate(tmp.file("p.dsf"));
        ASSERT_TRUE(d.Valid());
        EXPECT_EQ(d.HasTag(), c.hasTag) << c.pointer;
        // The position for a tag is the end of the audio in every case, also when the pointer is
        // refused or 0.
        EXPECT_EQ(d.MetaPosition(), 92 + 4096);
    }
    // The duration comes from the sample count, 5644800 / 5644800 Hz = 1 s, and not from the 100
    // audio bytes. The rate is 128 times 44100.
    ASSERT_TRUE(WriteAll(tmp.file("r.dsf"), Dsf(5644800, 1, 5644800, 100, 0)));
    EXPECT_EQ(Locate(tmp.file("r.dsf")).GetFormat(), QStringLiteral("DSD 128"));
    EXPECT_EQ(Locate(tmp.file("r.dsf")).GetDuration(), 1000);
    // No channels make the file invalid.
    ASSERT_TRUE(WriteAll(tmp.file("z.dsf"), Dsf(2822400, 0, 100, 100, 0)));
    EXPECT_FALSE(Locate(tmp.file("z.dsf")).Valid());
}

TEST(DsfRead, SampleOfTenMilliseconds)
{
    MELODEX_NEED_SAMPLES();
    TDSDfmtInfo s = Locate(SampleFile(QStringLiteral("taglib/empty10ms.dsf")));
    EXPECT_TRUE(s.Valid());
    EXPECT_EQ(s.GetDuration(), 10);
}

TEST(DsfWrite, TagReplacedAppendedAndRemoved)
{
    TempDir tmp;
    const QString path = tmp.copy(CorpusFile(QStringLiteral("dsf.dsf")));
    TMetaInfo info;
    info.LoadFromFile(path);
    TDSDfmtInfo &d = info.Dsf;
    ASSERT_TRUE(d.Valid());
    const int64_t audioEnd = d.MetaPosition();
    // Taken before the save, as the reference for the audio bytes; 92 is the size of the headers.
    const QByteArray audio = ReadAll(path).mid(92, audioEnd - 92);
    d.MetaBlock = TagBlock(path, d.MetaPosition(), QStringLiteral("Neu"));
    ASSERT_TRUE(d.SaveToFile(path));
    auto dump = OracleDump(path);
    EXPECT_EQ(Id3Kind(dump)["TIT2"][0], "Neu");
    EXPECT_EQ(Id3Kind(dump)["TCOM"][0], "Jörg Weiß");
    const QByteArray once = ReadAll(path);
    EXPECT_EQ(once.mid(92, audioEnd - 92), audio);
    // The total size is a 64-bit field at byte 12 and the pointer one at byte 20; for a small file
    // the low halves are enough.
    EXPECT_EQ(getU32le(once.constData() + 12), uint32_t(once.size()));
    EXPECT_EQ(getU32le(once.constData() + 20), uint32_t(audioEnd));
    EXPECT_TRUE(AudioDecodes(path));

    TMetaInfo again;
    again.LoadFromFile(path);
    // The tag is now merged from the saved file, and the result must be the same to the byte.
    again.Dsf.MetaBlock = TagBlock(path, again.Dsf.MetaPosition(), QStringLiteral("Neu"));
    ASSERT_TRUE(again.Dsf.SaveToFile(path));
    EXPECT_EQ(ReadAll(path), once);

    ASSERT_TRUE(again.Dsf.RemoveFromFile(path));
    const QByteArray bare = ReadAll(path);
    // Removal cuts the file at the end of the audio and clears the pointer, so that it does not
    // point past the end.
    EXPECT_EQ(bare.size(), audioEnd);
    EXPECT_EQ(getU32le(bare.constData() + 20), 0u);
    EXPECT_EQ(Id3Count(OracleDump(path)), 0);

    // A pointer into the audio: the tag goes after the audio, nothing is cut.
    const QString bad = tmp.file("bad.dsf");
    // The audio ends at byte 1116, the size of the file, and the pointer of 200 lies inside it.
    const QByteArray file = Dsf(2822400, 1, 8192, 1024, 200);
    ASSERT_TRUE(WriteAll(bad, file));
    TDSDfmtInfo b;
    {
        TFileStream s(bad);
        ASSERT_TRUE(b.Locate(s));
    }
    b.MetaBlock = TagBlock(bad, b.MetaPosition(), QStringLiteral("x"), 4);
    {
        // Five bytes are too few for any tag, so the save must fail and leave the old bytes,
        // header included.
        testsupport::FileSizeLimit limit(rlim_t(file.size() + 5));
        EXPECT_FALSE(b.SaveToFile(bad));
    }
    EXPECT_EQ(ReadAll(bad), file);
    ASSERT_TRUE(b.SaveToFile(bad));
    // Only the first 28 bytes may differ, as they hold the file size and the pointer; from there
    // on the old content must be intact.
    EXPECT_EQ(ReadAll(bad).left(file.size()).mid(28), file.mid(28));
    EXPECT_EQ(Id3Kind(OracleDump(bad))["TIT2"][0], "x");
}
