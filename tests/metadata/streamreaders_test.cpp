// The six stream readers of APE/ID3-tagged formats against real files: the
// generated corpus gives known stream values, the sample files must read
// without harm.

#include "metadata/metainfo.h"
#include "streamreaders_util.h"

#include <QDir>
#include <QProcess>

#include <cstdlib>

using namespace streamtest;
using testsupport::CorpusFile;
using testsupport::SampleFile;

namespace {

// Common form for the results of the different readers, so that one set of checks serves all
// formats. The defaults are also the answer for a type without a branch in ReadStream().
struct Seen {
    bool valid = false;
    int64_t sampleRate = 0;
    int channels = 0;
    int64_t durationMs = 0;
    int bits = 0; // 0 where the reader has none
};

// Loads the file through the reader set and takes its format's reader.
Seen ReadStream(const QString &path)
{
    Seen s;
    TMetaInfo info;
    info.LoadFromFile(path);
    // This is a format code and not always the extension: .mpc files come back as "mpp". Each
    // branch must take the member of info that belongs to the code.
    const QString typ = GetFileType(path);
    if (typ == u"mpp") {
        // For stream version 8, ChannelModeID() is used directly as the channel count.
        const TMPPfmtInfo &r = info.Mpp;
        // Versions 4 to 7.1 are always two channels (stereo or joint stereo).
        s = {r.Valid(), r.SampleRate(), r.StreamVersion() == 8 ? int(r.ChannelModeID()) : 2, r.Duration(), 0};
    } else if (typ == u"ape") {
        const TMonkeyfmtInfo &r = info.Mon;
        // The values are assigned by position, so their order must follow the fields of Seen in
        // every branch.
        s = {r.Valid(), r.SampleRate(), r.Channels(), r.Duration(), r.Bits()};
    } else if (typ == u"wv") {
        const TWVfmtInfo &r = info.Wv;
        s = {r.Valid(), r.SampleRate(), r.Channels(), r.Duration(), r.Bits()};
    } else if (typ == u"ofr") {
        const TOFRfmtInfo &r = info.Ofr;
        // The sign of Bits() is dropped, so a value of -16 would compare as a depth of 16.
        s = {r.Valid(), r.SampleRate(), r.Channels(), r.Duration(), std::abs(r.Bits())};
    } else if (typ == u"tta") {
        const TTTAfmtInfo &r = info.Tta;
        s = {r.Valid(), r.SampleRate(), r.Channels(), r.Duration(), r.Bits()};
    } else if (typ == u"aac") {
        const TAACfmtInfo &r = info.AAC;
        // No bit depth is taken from this reader, hence the fixed 0.
        s = {r.Valid(), r.SampleRate(), r.Channels(), r.Duration(), 0};
    }
    return s;
}

} // namespace

TEST(StreamReaders, CorpusFilesGiveTheManifestStreamValues)
{
    // Each pair is the manifest key and the name of the corpus file it describes.
    const char *const variants[][2] = {
        {"mpc-sv7", "mpc-sv7.mpc"},
        {"mpc-sv8", "mpc-sv8.mpc"},
        {"ape", "ape.ape"},
        {"wv", "wv.wv"},
        {"ofr", "ofr.ofr"},
        {"tta-id3", "tta-id3.tta"},
        {"tta-ape", "tta-ape.tta"},
        {"aac-adts-id3", "aac-adts-id3.aac"},
        {"aac-adts-ape", "aac-adts-ape.aac"},
        {"aac-adif", "aac-adif.aac"},
    };
    for (const auto &v : variants) {
        SCOPED_TRACE(v[0]);
        const ManifestStream want = StreamOf(v[0]);
        // Without an entry there is nothing to compare with, so the test ends here instead of
        // checking against empty values.
        ASSERT_TRUE(want.found);
        const Seen got = ReadStream(CorpusFile(QString::fromLatin1(v[1])));
        EXPECT_TRUE(got.valid);
        EXPECT_EQ(got.sampleRate, want.sampleRate);
        EXPECT_EQ(got.channels, want.channels);
        EXPECT_NEAR(double(got.durationMs), double(want.durationMs), double(want.toleranceMs));
        // A 0 means the manifest side has no bit depth to offer, and the reader's value is then
        // left unchecked.
        if (want.bits != 0) {
            EXPECT_EQ(got.bits, want.bits);
        }
    }
}

// The values these samples really have (an independent reader agrees);
// the damaged ones only have to be read without harm.
TEST(StreamReaders, SampleFilesReadWithTheirValues)
{
    // Must come first, since the rows below depend on the sample files.
    MELODEX_NEED_SAMPLES();
    struct Row {
        const char *file;
        bool valid;
        int64_t rate;
        int channels;
        int64_t durationMs;
    };
    // The three mac-399 rows share one duration although their names tell of different tagging:
    // tag data must not count as audio. The same goes for the two tta rows.
    const Row rows[] = {
        {"click.mpc", true, 44100, 2, 78},
        {"sv8_header.mpc", true, 44100, 2, 1497},
        {"mac-390-hdr.ape", true, 44100, 2, 15630},
        {"mac-396.ape", true, 44100, 2, 3685},
        {"mac-399.ape", true, 44100, 2, 3550},
        {"mac-399-id3v2.ape", true, 44100, 2, 3550},
        {"mac-399-tagged.ape", true, 44100, 2, 3550},
        {"click.wv", true, 44100, 2, 78},
        {"four_channels.wv", true, 44100, 4, 3833},
        {"tagged.wv", true, 44100, 2, 3550},
        {"empty.tta", true, 44100, 2, 3685},
        {"tagged.tta", true, 44100, 2, 3685},
        {"empty1s.aac", true, 11025, 1, 1115}, // 12 frames of 1024 samples
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.file);
        const Seen got = ReadStream(SampleFile(QStringLiteral("taglib/") + QString::fromLatin1(r.file)));
        EXPECT_EQ(got.valid, r.valid);
        EXPECT_EQ(got.sampleRate, r.rate);
        EXPECT_EQ(got.channels, r.channels);
        // Exact, unlike the corpus test with its tolerance, so rounding matters. For empty1s.aac,
        // 12 * 1024 = 12288 samples at 11025 Hz last 1114.56 ms, which must come out as 1115.
        EXPECT_EQ(got.durationMs, r.durationMs);
    }
}

TEST(StreamReaders, EverySampleOfTheseKindsReadsWithoutHarm)
{
    MELODEX_NEED_SAMPLES();
    const QDir dir(SampleFile(QStringLiteral("taglib")));
    const QStringList files =
        dir.entryList({"*.mpc", "*.ape", "*.wv", "*.tta", "*.aac", "*.ofr", "*.ofs", "*.mpp", "*.wp"}, QDir::Files);
    // A missing or empty folder would give an empty list, and the loop would then pass without
    // reading a file.
    ASSERT_GE(files.size(), 20);
    for (const QString &name : files) {
        SCOPED_TRACE(testsupport::ToStd(name));
        const Seen got = ReadStream(dir.filePath(name));
        // Validity is not asked for, because damaged samples may be refused; an unread stream
        // passes with its zeros. A negative number would point to an overflow or a misread field.
        EXPECT_GE(got.durationMs, 0);
        EXPECT_GE(got.sampleRate, 0);
    }
}

// The probe shows each reader's values under its own names.
TEST(StreamReaders, ProbeShowsTheStreamValues)
{
    const char *const files[][2] = {{"mpc-sv8.mpc", "mpp"}, {"ape.ape", "ape"},     {"wv.wv", "wv"},
                                    {"ofr.ofr", "ofr"},     {"tta-ape.tta", "tta"}, {"aac-adts-ape.aac", "aac"}};
    // The command word comes first, then the file paths in the order of the table, which the
    // checks below rely on.
    QStringList args{QStringLiteral("tags")};
    for (const auto &f : files) {
        args << CorpusFile(QString::fromLatin1(f[0]));
    }
    QProcess p;
    p.start(QStringLiteral(MELODEX_METAPROBE), args);
    // Also false when the program could not be started. The exit code and output are read only
    // after this has passed.
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    // One line of JSON is expected per file. Trimming removes the final line break, which would
    // otherwise add an empty seventh entry to the split.
    const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(files[i][0]);
        const auto j = nlohmann::json::parse(lines[i].toStdString());
        // Output line i belongs to argument i, so the code is compared with the same row of the
        // table.
        EXPECT_EQ(j["code"], files[i][1]);
        EXPECT_EQ(j["stream"]["Valid"], true);
        EXPECT_GT(j["stream"]["SampleRate"].get<int64_t>(), 0);
        // Accepts 850 to 1150 ms, as one fixed range has to fit clips of about a second in six
        // formats.
        EXPECT_NEAR(j["stream"]["Duration"].get<double>(), 1000, 150);
    }

    QProcess help;
    help.start(QStringLiteral(MELODEX_METAPROBE), {QStringLiteral("--help")});
    ASSERT_TRUE(help.waitForFinished(60000));
    const QByteArray text = help.readAllStandardOutput();
    // The help text must list each format code followed by a colon; a failure prints the code that
    // is missing.
    for (const char *code : {"mpp:", "ape:", "wv:", "ofr:", "tta:", "aac:"}) {
        EXPECT_TRUE(text.contains(code)) << code;
    }
}
