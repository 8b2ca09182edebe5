/*
 * Checks how the stream values read from an audio file become the fields and the summary text of a
 * TMetaData record. Summarise() runs the chain: load the file into a TMetaInfo, set the size, then
 * let SetStreamValues() fill the record by format code. Intact corpus files are compared with
 * fixed texts and with the manifest, while other inputs are junk or patched corpus copies written
 * to a temporary folder. Where SetStreamValues() returns false, ExpectUntouched() checks that the
 * record still holds its defaults.
 */
#include "metadata/streaminfo.h"

#include "metadata/metadata.h"
#include "metadata/metainfo.h"
#include "metadata/toolkit/safefile.h"
#include "metadata/wma.h"
#include "support/testsupport.h"

#include <QtEndian>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// What the reader set and this step make of one file.
TMetaData Summarise(const QString &path, bool *set = nullptr)
{
    TMetaInfo info;
    info.LoadFromFile(path);
    TMetaData md;
    // Set before SetStreamValues(), because the expected summaries begin with the file size in KB.
    md.Size = FileSizeOf(path);
    const bool ok = SetStreamValues(md, info, GetFileType(path));
    if (set) {
        *set = ok;
    }
    return md;
}

// Compares with a default-built record and also with literal values, so a changed default shows up
// too. The default BitDepth is 16, not 0, so a 16 alone does not prove that a stream was read.
// Size is left out because the callers set it themselves.
void ExpectUntouched(const TMetaData &md)
{
    const TMetaData fresh;
    EXPECT_EQ(md._info, fresh._info);
    EXPECT_EQ(md._info, u"< No info >");
    EXPECT_EQ(md.Samplerate, 0);
    EXPECT_EQ(md.Time, 0);
    EXPECT_EQ(md.Bitrate, 0);
    EXPECT_EQ(md.BitDepth, 16);
    EXPECT_TRUE(md.Mode.isEmpty());
    EXPECT_TRUE(md.Codec.isEmpty());
    EXPECT_TRUE(md.Tool.isEmpty());
    EXPECT_TRUE(md.Vbr.isEmpty());
}

} // namespace

TEST(StreamValues, SummaryLineOfEachFormat)
{
    // CR splits the two lines; trailing blanks are part of some formats' text.
    struct Case {
        // Key of the manifest entry, which also supplies the path of the file to read.
        const char *variant;
        // Expected Codec field. It can differ from the name in the summary: the ape case has
        // "Monkey3.99" here but "Monkey 3.99" in the text.
        const char *codec;
        const char *info;
    };
    const Case cases[] = {
        {"mp3-id3v23", "MPEG 1 Layer III",
         "12 KB  00:01 (1 sec.)  Codec: Xing\rMPEG 1 Layer III  44100 Hz  Stereo  37 kbps (VBR)"},
        {"mp3-id3v24", "MPEG 2 Layer III",
         "11 KB  00:01 (1 sec.)  Codec: Lame 3.100\rMPEG 2 Layer III  22050 Hz  Mono  32 kbps"},
        {"ogg-vorbis", "OGG Vorbis",
         "13 KB  00:01 (1 sec.)\rOGG Vorbis  22050 Hz  Channels: 2  52 kbps ,nominal 37 kbps"},
        {"ogg-opus", "Opus", "13 KB  00:01 (1 sec.)\rOpus  48000 Hz  Channels: 2  49 kbps"},
        {"ogg-speex", "Speex", "11 KB  00:00 (0 sec.)\rSpeex  16000 Hz  Channels: 1  39 kbps"},
        {"flac", "FLAC", "20 KB  00:01 (1 sec.)\rFLAC  16 bit  44100 Hz  Channels: 2  99 kbps  "},
        {"m4a-aac", "MPEG-4 AAC LC",
         "13 KB  00:01 (1 sec.)  M4A  (Apple MPEG-4 audio)\rMPEG-4 AAC LC  16 bit  44100 Hz  Channels: 2  46 kbps  "},
        {"m4a-alac", "ALAC",
         "17 KB  00:01 (1 sec.)  M4A  (Apple MPEG-4 audio)\rALAC  16 bit  22050 Hz  Channels: 1  84 kbps  "},
        {"wma", "WMA V8", "14 KB  00:01 (1 sec.)\rWMA V8  22050 Hz  Channels: 2  32 kbps  "},
        {"mpc-sv8", "Musepack SV8",
         "9 KB  00:01 (1 sec.)  Profile: Telephone\rMusepack SV8  44100 Hz  Channels: 2  73 kbps"},
        {"mpc-sv7", "Musepack SV71",
         "6 KB  00:01 (1 sec.)  Profile: Standard\rMusepack SV71  44100 Hz  Stereo  45 kbps"},
        {"ape", "Monkey3.99", "6 KB  00:01 (1 sec.)  Profile: Normal\rMonkey 3.99  44100 Hz  Stereo  1 kbps  "},
        {"wv", "WavPack 5", "16 KB  00:01 (1 sec.)  lossless\rWavPack 5  16 bit  22050 Hz  Channels: 1  90 kbps  "},
        {"ofr", "OptimFROG", "6 KB  00:01 (1 sec.)  Profile: normal\rOptimFROG 5.100  48000 Hz  Mono  45 kbps  "},
        // One blank, not two, after the size.
        {"tta-id3", "TrueAudio", "13 KB 00:01 (1 sec.)\rTrueAudio 1  11025 Hz  Channels: 2  108 kbps  "},
        // The field rounds the bit rate (34.6 kbit/s: 35), the text drops the rest.
        {"aac-adts-id3", "AAC MPEG-4",
         "11 KB  00:01 (1 sec.)  Profile: AAC LC\rAAC MPEG-4 ADTS  22050 Hz  Mode: 1  34 kbps (VBR)"},
        {"aac-adif", "AAC MPEG-4",
         "12 KB  00:01 (1 sec.)  Profile: AAC LC\rAAC MPEG-4 ADIF  22050 Hz  Mode: 1  33 kbps (CBR)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.variant);
        const auto &entry = ManifestEntry(c.variant);
        // A missing entry ends the whole test here, not just this case, since the lines below read
        // from it.
        ASSERT_FALSE(entry.is_null());
        bool ok = false;
        const TMetaData md = Summarise(CorpusFile(ToQString(entry["path"])), &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(ToStd(md._info), std::string(c.info));
        EXPECT_EQ(ToStd(md.Codec), std::string(c.codec));
        // The values behind the text agree with the file as made.
        const auto &stream = entry["stream"];
        EXPECT_EQ(md.Samplerate, stream["sample_rate"].get<int>());
        // The tolerance comes from the manifest for each stream, so one file can be held to a
        // tighter limit than another.
        EXPECT_NEAR(double(md.Time), stream["duration_ms"].get<double>(),
                    stream["duration_tolerance_ms"].get<double>());
        // Mode is either a word such as "Stereo" or the channel count as text such as "2". Only
        // the numeric form can be compared with the manifest's channel count, so words are passed
        // over.
        if (!md.Mode.contains(QLatin1Char(' ')) && !md.Mode.at(0).isLetter()) {
            EXPECT_EQ(md.Mode, QString::number(stream["channels"].get<int>()));
        }
        // Only entries that give a numeric bit depth are compared. For the rest the record may
        // keep its default of 16.
        if (stream["bits_per_sample"].is_number()) {
            EXPECT_EQ(md.BitDepth, stream["bits_per_sample"].get<int>());
        }
    }
}

TEST(StreamValues, FieldsBesideTheSummary)
{
    const TMetaData mp3 = Summarise(CorpusFile("mp3-id3v23.mp3"));
    // Vbr has three forms in this test: "v " for variable rate, a single blank for the
    // constant-rate ADIF file, and empty for the m4a file, whose summary names neither VBR nor
    // CBR.
    EXPECT_EQ(mp3.Vbr, u"v ");
    EXPECT_EQ(mp3.Mode, u"Stereo");
    EXPECT_EQ(mp3.Tool, u"Xing");
    EXPECT_FALSE(mp3.mpeg_emphasis.isEmpty());

    const TMetaData flac = Summarise(CorpusFile("flac.flac"));
    // An MD5 sum is 16 bytes, so its hex text has 32 characters.
    EXPECT_EQ(flac.flac_md5.size(), 32);
    // Only the first six characters are compared, so whatever follows the name may vary.
    EXPECT_EQ(flac.Tool.left(6), u"ffmpeg");
    EXPECT_EQ(flac.Mode, u"2");

    const TMetaData m4a = Summarise(CorpusFile("m4a-aac.m4a"));
    EXPECT_EQ(m4a.Profile, u"M4A  (Apple MPEG-4 audio)");
    EXPECT_TRUE(m4a.Vbr.isEmpty());

    const TMetaData adts = Summarise(CorpusFile("aac-adts-id3.aac"));
    EXPECT_EQ(adts.Vbr, u"v ");
    EXPECT_EQ(adts.Bitrate, 35);
    EXPECT_EQ(adts.Profile, u"AAC LC");
    EXPECT_EQ(Summarise(CorpusFile("aac-adif.aac")).Vbr, u" ");

    const TMetaData wv = Summarise(CorpusFile("wv.wv"));
    // For this format Tool carries the word that the summary shows at the end of its first line.
    EXPECT_EQ(wv.Tool, u"lossless");
    EXPECT_EQ(wv.BitDepth, 16);
}

TEST(StreamValues, AacBitRateRoundsHalfToEvenInTheField)
{
    // An ADIF header whose bit-rate field says 127,500 bit/s (constant).
    QByteArray file = ReadAll(CorpusFile("aac-adif.aac"));
    const qsizetype at = file.indexOf("ADIF");
    // indexOf() gives -1 when the marker is missing. A 0 is refused as well, so the header is
    // expected to follow other data in this file.
    ASSERT_GT(at, 0);
    // Takes the 32 bits right after the four-byte marker, stored big-endian.
    uint32_t word = qFromBigEndian<uint32_t>(file.constData() + at + 4);
    ASSERT_EQ(word >> 31, 0u); // no copyright id: the bit rate follows at once
    // The rate is a 23-bit field in bits 5 to 27. The mask clears just those, so the flags above
    // and the five bits below keep their values. 127500 is under 2^23 and cannot spill into the
    // flags.
    word = (word & ~(((1u << 23) - 1) << 5)) | (127500u << 5);
    qToBigEndian(word, file.data() + at + 4);
    TempDir dir;
    const QString path = dir.file("rate.aac");
    ASSERT_TRUE(WriteAll(path, file));

    const TMetaData md = Summarise(path);
    // 127,500 bit/s is 127.5 kbit/s: the field goes to the even neighbour 128, while the text cuts
    // the fraction and shows 127.
    EXPECT_EQ(md.Bitrate, 128);
    EXPECT_TRUE(md._info.endsWith(u"  127 kbps (CBR)")) << ToStd(md._info);
}

TEST(StreamValues, NoValidStreamLeavesTheRecordAlone)
{
    TempDir dir;
    const QByteArray junk(4000, '\x5a');
    // The content is the same under every name, so only the extension changes from pass to pass.
    for (const char *name : {"junk.mp3", "junk.ogg", "junk.flac", "junk.m4a", "junk.wma", "junk.mpc", "junk.ape",
                             "junk.aac", "junk.wv", "junk.ofr", "junk.tta", "junk.wav", "junk.xyz"}) {
        SCOPED_TRACE(name);
        const QString path = dir.file(name);
        ASSERT_TRUE(WriteAll(path, junk));
        // Starts as true, so the false expected below must have come from the call.
        bool ok = true;
        const TMetaData md = Summarise(path, &ok);
        EXPECT_FALSE(ok);
        ExpectUntouched(md);
    }
    // A stream reader set to a different format than the file's code.
    TMetaInfo info;
    info.LoadFromFile(CorpusFile("flac.flac"));
    TMetaData md;
    EXPECT_FALSE(SetStreamValues(md, info, QStringLiteral("ogg")));
    ExpectUntouched(md);
}

TEST(StreamValues, WmaWithoutLengthGetsNoValues)
{
    // Zero the play and send durations and the preroll of the file
    // properties object.
    QByteArray file = ReadAll(CorpusFile("wma.wma"));
    // The length is given because the bytes include a zero; without it the array would end there
    // and the search would match on a shorter pattern.
    const QByteArray fileProperties("\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65", 16);
    const qsizetype at = file.indexOf(fileProperties);
    ASSERT_GT(at, 0);
    // The three fields are 8 bytes each and lie side by side, 64 bytes from the start of the
    // object. Replacing 24 bytes with 24 keeps the file size and all later offsets as they were.
    file.replace(at + 64, 24, QByteArray(24, '\0'));
    TempDir dir;
    const QString path = dir.file("silent.wma");
    ASSERT_TRUE(WriteAll(path, file));

    TMetaInfo info;
    info.LoadFromFile(path);
    // The reader still accepts the file, so the refusal below is tied to the zero duration and not
    // to an invalid stream.
    EXPECT_TRUE(info.WMA.Valid());
    EXPECT_EQ(info.WMA.Duration(), 0);
    TMetaData md;
    md.Size = file.size();
    EXPECT_FALSE(SetStreamValues(md, info, QStringLiteral("wma")));
    ExpectUntouched(md);
}
