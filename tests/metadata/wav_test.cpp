// WAV: stream values, INFO items and the ID3v2 chunk, on corpus files, the
// tag library's samples, hand-built files and files written to a pipe.

#include "chunks_util.h"
#include "metadata/bridge/bridge.h"
#include "metadata/metadata.h"
#include "metadata/metainfo.h"
#include "metadata/streaminfo.h"
#include "metadata/wav.h"
#include "support/faults.h"

#include <QProcess>

using namespace chunktest;

namespace {

// The same chunk format is used for building here and for walking the saved files later, so both
// sides agree on the layout.
QByteArray Chunk(QByteArrayView id, const QByteArray &data)
{
    QByteArray out;
    AppendChunk(out, id, data, TChunkFormat{4, false});
    return out;
}

// A plain fmt body is 16 bytes. Code 0xFFFE adds 24 more: the extension size of 22, the valid
// bits, the channel mask and a 16-byte sub-format whose first two bytes carry the real code. The
// other 14 are left at zero, so the reader must go by those two alone.
QByteArray Fmt(uint16_t code, uint16_t channels, uint32_t rate, uint16_t bits, uint16_t subCode = 0)
{
    QByteArray f;
    ByteWriter w(f);
    w.u16le(code);
    w.u16le(channels);
    w.u32le(rate);
    // Multiplies before dividing: 44100 * 2 * 16 / 8 gives 176400 bytes a second.
    w.u32le(rate * channels * bits / 8);
    w.u16le(uint16_t(channels * bits / 8));
    w.u16le(bits);
    if (code == 0xFFFE) {
        w.u16le(22);
        w.u16le(bits);
        w.u32le(3);
        w.u16le(subCode);
        w.zeros(14);
    }
    return f;
}

// A negative sizeField stands for the true size, the chunks plus 4 bytes for WAVE. The parameter
// is 64 bits wide so that 0xFFFFFFFF can be passed as a real value and not be taken for -1.
QByteArray Riff(const QByteArray &chunks, int64_t sizeField = -1)
{
    QByteArray out("RIFF");
    ByteWriter w(out);
    w.u32le(uint32_t(sizeField < 0 ? chunks.size() + 4 : sizeField));
    out += "WAVE" + chunks;
    return out;
}

// Since 37 is odd, the pattern runs through all 256 byte values before it repeats. Audio that a
// save shifted or cut therefore no longer compares equal, as silence might.
QByteArray Pcm(int bytes)
{
    QByteArray d(bytes, '\0');
    for (int i = 0; i < bytes; ++i) {
        d[i] = char((i * 37) & 0xFF);
    }
    return d;
}

// Each item's text is stored with a closing NUL that its size counts, so Title takes 6 bytes.
QByteArray InfoList(std::initializer_list<std::pair<const char *, const char *>> items)
{
    QByteArray body("INFO");
    for (const auto &[id, text] : items) {
        body += Chunk(id, QByteArray(text) + '\0');
    }
    return Chunk("LIST", body);
}

// The result of the read is not returned separately; callers tell a failed one by Valid.
TWAVfmtInfo Locate(const QString &path)
{
    TWAVfmtInfo w;
    TFileStream s(path);
    w.Locate(s);
    return w;
}

// Offset 12 skips RIFF, the size and WAVE, so the walk starts at the first chunk.
QByteArray AudioOf(const QString &path)
{
    return ChunkBytes(path, "data", 4, false, 12);
}

// Although the output ends up in a file, ffmpeg writes it as a pipe and cannot go back to fill in
// the sizes in the header. The result is false when ffmpeg is missing, fails or takes longer than
// a minute.
bool MakeWithFfmpeg(const QString &out, const QStringList &extra)
{
    QProcess p;
    p.setStandardOutputFile(out);
    p.start(QStringLiteral("ffmpeg"),
            QStringList{"-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.5"} + extra +
                QStringList{"pipe:1"});
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

} // namespace

TEST(WavRead, CorpusFiles)
{
    for (const char *variant : {"wav-info", "wav-id3"}) {
        SCOPED_TRACE(variant);
        const auto &entry = ManifestEntry(QString::fromLatin1(variant));
        ASSERT_FALSE(entry.is_null());
        const QString path = CorpusFile(ToQString(entry["path"]));
        TMetaInfo info;
        info.LoadFromFile(path);
        const TWAVfmtInfo &w = info.WAV;
        ASSERT_TRUE(w.Valid());
        const auto &st = entry["stream"];
        EXPECT_EQ(w.SampleRate(), st["sample_rate"].get<uint32_t>());
        EXPECT_EQ(w.Channels(), st["channels"].get<int>());
        EXPECT_EQ(w.BitsPerSample(), st["bits_per_sample"].get<int>());
        EXPECT_NEAR(double(w.GetDuration()), st["duration_ms"].get<double>(),
                    st["duration_tolerance_ms"].get<double>());
        EXPECT_EQ(w.GetFormat(), QStringLiteral("PCM"));
        // The manifest gives bits per second; the integer division cuts to whole kbit/s, as the
        // reader is expected to do.
        EXPECT_EQ(w.GetBitrate(), st["bitrate"].get<uint32_t>() / 1000);

        const auto dump = OracleDump(path);
        const auto &info1 = dump["tags"]["riff-info"];
        const std::pair<const char *, const char *> fields[] = {
            {"TITLE", "INAM"}, {"ARTIST", "IART"}, {"ALBUM", "IPRD"},  {"TRACK", "ITRK"},
            {"YEAR", "ICRD"},  {"GENRE", "IGNR"},  {"COMMENT", "ICMT"}};
        for (const auto &[field, id] : fields) {
            EXPECT_EQ(ToStd(w.GetValue(QString::fromLatin1(field))), info1[id][0].get<std::string>()) << field;
        }
        const auto id3 = Id3Kind(dump);
        if (id3.is_null()) {
            EXPECT_FALSE(info.ID3v2.Valid());
            // MetaPosition is where an ID3v2 chunk's tag starts, or the end of the file when there
            // is none. The other branch checks the first case against the offset the tag reader
            // found.
            EXPECT_EQ(w.MetaPosition(), w.FFileSize);
        } else {
            ASSERT_TRUE(info.ID3v2.Valid());
            EXPECT_EQ(info.ID3v2.Offset(), w.MetaPosition());
            // Without this flag a tag that has no title frame would pass, because the comparison
            // in the loop would never run.
            bool found = false;
            for (const TTagData &f : info.ID3v2.TextFrames) {
                if (f.id == frmTitle) {
                    EXPECT_EQ(ToStd(f.value), id3["TIT2"][0].get<std::string>());
                    found = true;
                }
            }
            EXPECT_TRUE(found);
        }

        TMetaData md;
        md.Size = info.FileSize();
        ASSERT_TRUE(SetStreamValues(md, info, QStringLiteral("wav")));
        EXPECT_EQ(md.Codec, QStringLiteral("PCM"));
        EXPECT_EQ(md.BitDepth, 16);
        // Only the tail of the text is compared, from the last carriage return on. 8000 Hz * 1
        // channel * 16 bits gives the 128 kbps.
        EXPECT_TRUE(md._info.endsWith(QStringLiteral("\rPCM  16 bit  8000 Hz  Channels: 1  128 kbps  ")))
            << ToStd(md._info);
    }
}

TEST(WavRead, HandBuiltLayouts)
{
    TempDir tmp;
    // Extensible PCM, fmt after another chunk, the data chunk after the INFO
    // list: the duration comes from the data chunk, wherever it lies.
    const QString ext = tmp.file("ext.wav");
    ASSERT_TRUE(WriteAll(ext, Riff(Chunk("JUNK", QByteArray(10, 'j')) + Chunk("fmt ", Fmt(0xFFFE, 2, 44100, 16, 1)) +
                                   InfoList({{"INAM", "Title"}, {"IART", "Artist"}}) + Chunk("data", Pcm(176400)))));
    TWAVfmtInfo w = Locate(ext);
    // At 4 bytes a sample frame, 176400 bytes last 1000 ms. The rate of 1411200 bits a second is
    // cut to 1411.
    ASSERT_TRUE(w.Valid());
    EXPECT_EQ(w.GetFormat(), QStringLiteral("PCM"));
    EXPECT_EQ(w.GetBitrate(), 1411u);
    EXPECT_EQ(w.GetDuration(), 1000);
    EXPECT_EQ(w.GetValue(QStringLiteral("TITLE")), QStringLiteral("Title"));
    EXPECT_EQ(w.GetValue(QStringLiteral("ARTIST")), QStringLiteral("Artist"));
    EXPECT_EQ(w.GetValue(QStringLiteral("ALBUM")), QString());
    // Field names are matched by exact case, so Title finds nothing although TITLE does.
    EXPECT_EQ(w.GetValue(QStringLiteral("Title")), QString());

    // Sizes left at 0xFFFFFFFF by a writer on a pipe: the real size counts.
    const QString pipe = tmp.file("pipe.wav");
    QByteArray p = Riff(Chunk("fmt ", Fmt(1, 1, 8000, 16)) + Chunk("data", Pcm(8000)), 0xFFFFFFFF);
    // These four bytes are the data chunk's size field, directly in front of its 8000 bytes. The
    // count from the end works because the data chunk is last and its even size needs no padding.
    p[p.size() - 8000 - 4] = '\xFF';
    p[p.size() - 8000 - 3] = '\xFF';
    p[p.size() - 8000 - 2] = '\xFF';
    p[p.size() - 8000 - 1] = '\xFF';
    ASSERT_TRUE(WriteAll(pipe, p));
    w = Locate(pipe);
    ASSERT_TRUE(w.Valid());
    EXPECT_EQ(w.FFileSize, p.size());
    // The length has to come from the bytes present: 8000 at 16000 a second make 500 ms.
    EXPECT_EQ(w.GetDuration(), 500);

    // An associated-data list first: the INFO list after it is still read,
    // and a save keeps the items the record does not name.
    const QString adtl = tmp.file("adtl.wav");
    // Another LIST chunk, told apart from the INFO one only by the type in its first four data
    // bytes. A reader that stopped at the first LIST would miss the title.
    QByteArray other = Chunk("LIST", QByteArray("adtl") + Chunk("labl", QByteArray(8, 'x')));
    ASSERT_TRUE(WriteAll(adtl, Riff(Chunk("fmt ", Fmt(1, 1, 8000, 16)) + Chunk("data", Pcm(100)) + other +
                                    InfoList({{"INAM", "Shown"}, {"ISFT", "Kept"}}))));
    w = Locate(adtl);
    ASSERT_TRUE(w.Valid());
    EXPECT_EQ(w.GetValue(QStringLiteral("TITLE")), QStringLiteral("Shown"));
    {
        auto md = ReadMetaData(adtl, true);
        EXPECT_EQ(md->GetValue(u"TITLE"), u"Shown");
        md->SetValue(QStringLiteral("TITLE"), QStringLiteral("New"));
        TMetaDataList undo;
        ASSERT_TRUE(SaveMetaData(adtl, *md, false, true, false, &undo));
        const QByteArray saved = ReadAll(adtl);
        // Both chunks are looked for with header and content, so the save must carry them over
        // byte for byte while it replaces the title.
        EXPECT_TRUE(saved.contains(Chunk("ISFT", QByteArray("Kept") + '\0')));
        EXPECT_TRUE(saved.contains(Chunk("labl", QByteArray(8, 'x'))));
        EXPECT_EQ(Locate(adtl).GetValue(QStringLiteral("TITLE")), QStringLiteral("New"));
    }

    // No fmt chunk, no channels, or only an empty data chunk: not usable.
    for (const QByteArray &bad :
         {Riff(Chunk("data", Pcm(100))), Riff(Chunk("fmt ", Fmt(1, 0, 8000, 16)) + Chunk("data", Pcm(100))),
          Riff(Chunk("fmt ", Fmt(1, 1, 8000, 16)) + Chunk("data", QByteArray()))}) {
        // Each round overwrites the same path, and Locate opens it afresh every time.
        ASSERT_TRUE(WriteAll(tmp.file("bad.wav"), bad));
        EXPECT_FALSE(Locate(tmp.file("bad.wav")).Valid());
    }
}

TEST(WavRead, SampleFilesWithoutHarm)
{
    MELODEX_NEED_SAMPLES();
    struct Case {
        const char *file;
        bool valid;
        const char *format;
    };
    const Case cases[] = {
        {"alaw.wav", true, "A-LAW"},
        {"float64.wav", true, "PCM (float)"},
        {"pcm_with_fact_chunk.wav", true, "PCM"},
        {"rf64.wav", false, ""},
        {"uint8we.wav", true, "PCM"},
        {"zero-size-chunk.wav", false, ""},
        {"invalid-chunk.wav", false, ""},
        {"infloop.wav", false, ""},
        {"segfault.wav", false, ""},
        {"duplicate_tags.wav", true, "PCM"},
        {"empty.wav", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = SampleFile(QStringLiteral("taglib/") + QString::fromLatin1(c.file));
        TMetaInfo info;
        info.LoadFromFile(path);
        TMetaData md;
        md.Size = info.FileSize();
        // The result is ignored on purpose of the table: for rows marked false the reads only have
        // to come to an end, and nothing is asserted about their values.
        SetStreamValues(md, info, QStringLiteral("wav"));
        if (c.valid) {
            EXPECT_TRUE(info.WAV.Valid());
            EXPECT_EQ(info.WAV.GetFormat(), QString::fromLatin1(c.format));
            EXPECT_GT(info.WAV.GetDuration(), 0);
        }
    }
}

TEST(WavWrite, CorpusFileTaggedAndRemoved)
{
    for (const char *name : {"wav-info.wav", "wav-id3.wav"}) {
        SCOPED_TRACE(name);
        TempDir tmp;
        const QString path = tmp.copy(CorpusFile(QString::fromLatin1(name)));
        // Taken before any change, as the reference for the audio after the save and after the
        // removal.
        const QByteArray audio = AudioOf(path);
        ASSERT_FALSE(audio.isEmpty());

        TMetaInfo info;
        info.LoadFromFile(path);
        TWAVfmtInfo &w = info.WAV;
        ASSERT_TRUE(w.Valid());
        // Empties the fields that have names of their own, so those not set again below are
        // deleted from the file by the save. Without this call the old artist and comment would be
        // kept.
        w.ClearMappedValues();
        w.SetValue(QStringLiteral("TITLE"), QStringLiteral("Neuer Titel é"));
        w.SetValue(QStringLiteral("COPYRIGHT"), QStringLiteral("(c) 2024"));
        // The tag block is built for the position it will be written at, so it needs the
        // MetaPosition of the record just loaded.
        w.MetaBlock = TagBlock(path, w.MetaPosition(), QStringLiteral("Новый"));
        ASSERT_TRUE(w.SaveToFile(path));

        auto dump = OracleDump(path);
        const auto &riff = dump["tags"]["riff-info"];
        EXPECT_EQ(riff["INAM"][0], "Neuer Titel é");
        EXPECT_EQ(riff["ICOP"][0], "(c) 2024");
        // Fields cleared before the save stay deleted.
        EXPECT_FALSE(riff.contains("IART"));
        EXPECT_FALSE(riff.contains("ICMT"));
        EXPECT_EQ(Id3Kind(dump)["TIT2"][0], "Новый");
        EXPECT_EQ(Id3Count(dump), 1);
        EXPECT_TRUE(dump["errors"].empty()) << dump["errors"].dump();
        EXPECT_EQ(AudioOf(path), audio);
        EXPECT_TRUE(AudioDecodes(path));
        const QByteArray once = ReadAll(path);
        // The size at offset 4 leaves out the first 8 bytes of the file.
        EXPECT_EQ(getU32le(once.constData() + 4), uint32_t(once.size() - 8));

        // The same record saved again changes no byte.
        TMetaInfo again;
        // A fresh read is needed because the first save may have moved the tag position that the
        // next block is built for.
        again.LoadFromFile(path);
        EXPECT_EQ(again.WAV.GetValue(QStringLiteral("TITLE")), QStringLiteral("Neuer Titel é"));
        again.WAV.MetaBlock = TagBlock(path, again.WAV.MetaPosition(), QStringLiteral("Новый"));
        ASSERT_TRUE(again.WAV.SaveToFile(path));
        EXPECT_EQ(ReadAll(path), once);

        ASSERT_TRUE(again.WAV.RemoveFromFile(path));
        dump = OracleDump(path);
        // The removal has to take out the INFO items and the ID3v2 tag alike, since no kind of tag
        // may be left.
        EXPECT_TRUE(dump["tag_kinds"].empty()) << dump["tag_kinds"].dump();
        EXPECT_EQ(AudioOf(path), audio);
        EXPECT_TRUE(AudioDecodes(path));
    }
}

TEST(WavWrite, TagChunksBeforeAudioAndTrailingBytes)
{
    TempDir tmp;
    const QString path = tmp.file("front.wav");
    // An odd length, so a padding byte must follow the data to keep the cue chunk at an even
    // offset.
    const QByteArray pcm = Pcm(8001);
    QByteArray file = Riff(Chunk("fmt ", Fmt(1, 1, 8000, 8)) + InfoList({{"INAM", "Old"}, {"ISFT", "Tool"}}) +
                           Chunk("data", pcm) + Chunk("cue ", QByteArray(4, '\0')));
    const QByteArray trailing("TRAILING-BYTES");
    // The trailing bytes lie past the size that the RIFF header declares, so they belong to no
    // chunk.
    ASSERT_TRUE(WriteAll(path, file + trailing));
    TWAVfmtInfo w = Locate(path);
    ASSERT_TRUE(w.Valid());
    EXPECT_EQ(w.GetValue(QStringLiteral("TITLE")), QStringLiteral("Old"));
    // The mapped fields are not cleared this time, and ISFT has no field name here, so it has to
    // survive the save on its own.
    w.SetValue(QStringLiteral("TITLE"), QStringLiteral("A longer new title"));
    ASSERT_TRUE(w.SaveToFile(path));

    const QByteArray now = ReadAll(path);
    EXPECT_TRUE(now.endsWith(trailing));
    // The new size must cover the grown INFO list but still leave out the trailing bytes.
    EXPECT_EQ(getU32le(now.constData() + 4), uint32_t(now.size() - trailing.size() - 8));
    EXPECT_EQ(AudioOf(path), pcm);
    const auto dump = OracleDump(path);
    EXPECT_EQ(dump["tags"]["riff-info"]["INAM"][0], "A longer new title");
    EXPECT_EQ(dump["tags"]["riff-info"]["ISFT"][0], "Tool");
    // Every chunk starts at an even offset: the walk reaches the cue chunk.
    TFileStream s(path);
    // The walk ends before the trailing bytes, which would otherwise be read as a chunk header.
    const auto chunks = WalkChunks(s, 12, now.size() - trailing.size(), TChunkFormat{4, false});
    ASSERT_FALSE(chunks.empty());
    EXPECT_FALSE(chunks.back().truncated);
    EXPECT_NE(FindChunk(chunks, "cue "), nullptr);
    for (const TChunk &c : chunks) {
        EXPECT_EQ(c.offset % 2, 0) << c.id.toStdString();
    }
}

TEST(WavWrite, FilesWrittenToAPipe)
{
    TempDir tmp;
    const QString path = tmp.file("pipe.wav");
    if (!MakeWithFfmpeg(path, {"-f", "wav"})) {
        GTEST_SKIP() << "ffmpeg not usable";
    }
    const QByteArray before = ReadAll(path);
    TMetaInfo info;
    info.LoadFromFile(path);
    ASSERT_TRUE(info.WAV.Valid());
    EXPECT_NEAR(double(info.WAV.GetDuration()), 500, 5);
    // Cuts the audio by the offset and size that the reader worked out, not by the size field in
    // the file. The check on dataSize_ matters because mid with a negative length returns
    // everything to the end, which would hide a failed read.
    const QByteArray audio =
        info.WAV.dataSize_ > 0 ? before.mid(info.WAV.FHeaderSize, info.WAV.dataSize_) : QByteArray();
    ASSERT_FALSE(audio.isEmpty());
    info.WAV.SetValue(QStringLiteral("TITLE"), QStringLiteral("Piped"));
    info.WAV.MetaBlock = TagBlock(path, info.WAV.MetaPosition(), QStringLiteral("Piped"));
    ASSERT_TRUE(info.WAV.SaveToFile(path));
    const QByteArray after = ReadAll(path);
    // Both an INFO title and an ID3v2 tag are added, so the file has to grow.
    EXPECT_GT(after.size(), before.size());
    EXPECT_EQ(AudioOf(path), audio);
    const auto dump = OracleDump(path);
    EXPECT_EQ(dump["tags"]["riff-info"]["INAM"][0], "Piped");
    EXPECT_EQ(Id3Kind(dump)["TIT2"][0], "Piped");
    EXPECT_TRUE(AudioDecodes(path));
}

TEST(WavWrite, RefusalsAndFailuresLeaveTheFile)
{
    TempDir tmp;
    const QByteArray plain = Riff(Chunk("fmt ", Fmt(1, 1, 8000, 16)) + InfoList({{"INAM", "Old"}}) +
                                  Chunk("data", Pcm(4000)) + Chunk("cue ", QByteArray(4, '\0')));
    // A tag in front of the RIFF header.
    QByteArray lead("ID3\x03\x00\x00\x00\x00\x00\x0A", 10);
    lead += QByteArray(10, '\0');
    const QString led = tmp.file("lead.wav");
    ASSERT_TRUE(WriteAll(led, lead + plain));
    TWAVfmtInfo w = Locate(led);
    ASSERT_TRUE(w.Valid());
    w.SetValue(QStringLiteral("TITLE"), QStringLiteral("New"));
    EXPECT_FALSE(w.SaveToFile(led));
    EXPECT_EQ(ReadAll(led), lead + plain);

    // A full disk in the middle of the rewrite and of the cut and append.
    for (bool front : {true, false}) {
        const QString path = tmp.file(front ? "front.wav" : "last.wav");
        // The place of the INFO list picks the way the save works: in front of the audio it forces
        // a rewrite, and at the end of the file it can be cut off and appended anew.
        const QByteArray file =
            front ? plain
                  : Riff(Chunk("fmt ", Fmt(1, 1, 8000, 16)) + Chunk("data", Pcm(4000)) + InfoList({{"INAM", "Old"}}));
        ASSERT_TRUE(WriteAll(path, file));
        TWAVfmtInfo v = Locate(path);
        ASSERT_TRUE(v.Valid());
        // The 3000 characters push the file well past the 100 spare bytes allowed below, so the
        // write starts and then fails partway.
        v.SetValue(QStringLiteral("COMMENT"), QString(3000, u'x'));
        {
            // The inner scope ends the limit before the file is checked and before the next round
            // writes its own file.
            testsupport::FileSizeLimit limit(rlim_t(file.size() + 100));
            EXPECT_FALSE(v.SaveToFile(path));
        }
        EXPECT_EQ(ReadAll(path), file);
    }
}
