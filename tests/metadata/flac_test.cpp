/*
 * Checks reading and saving of FLAC metadata on whole files, either taken from the corpus or put
 * together byte by byte. A test typically locates a file, changes comments or pictures, saves, and
 * then looks at the result in three ways: split into blocks by parse(), as an independent reader
 * sees it, and through a hash of the decoded audio. parse() trusts the declared block lengths, so
 * it also shows that a save wrote them correctly. Many tests save a second time and expect
 * identical bytes. After changing the picture list a test sets PictureUpdated before it saves.
 */
#include "metadata/flac.h"
#include "metadata/metainfo.h"
#include "metadata/toolkit/bytes.h"
#include "metadata/toolkit/filestream.h"
#include "metadata/toolkit/safefile.h"
#include "support/testsupport.h"
#include "tinyaudio.h"
#include "vorbis_checks.h"

#include <QDir>

#include <cstring>

#include <gtest/gtest.h>

using namespace testsupport;
using namespace vorbischecks;

namespace {

// One metadata block without its 4-byte header. build() ignores the last flag and sets it by
// position, so a block can be inserted anywhere without adjusting it.
struct Block {
    uint8_t type;
    bool last;
    QByteArray body;
};

// A file cut into three parts that build() can join again; the blocks stay in file order.
struct Layout {
    QByteArray prefix; // ID3v2 tags before "fLaC"
    std::vector<Block> blocks;
    QByteArray audio;
};

// Splits a file at its first "fLaC" and walks the blocks by their declared lengths until one has
// the last flag. The checks here do not stop the test: a damaged file is reported as a failure and
// what was read so far is returned.
Layout parse(const QByteArray &file)
{
    Layout l;
    const qsizetype sig = file.indexOf("fLaC");
    EXPECT_GE(sig, 0);
    l.prefix = file.left(sig);
    qsizetype at = sig + 4;
    for (;;) {
        EXPECT_LE(at + 4, file.size());
        // The check above only records the failure; without this exit the header would be read
        // past the end.
        if (at + 4 > file.size()) {
            break;
        }
        Block b;
        b.type = uint8_t(file.at(at)) & 0x7F;
        b.last = uint8_t(file.at(at)) & 0x80;
        // The four bytes read include the type byte, and the mask leaves the 24-bit length.
        const qsizetype len = getU32be(file.constData() + at) & 0xFFFFFF;
        b.body = file.mid(at + 4, len);
        // mid() clips at the end of the file, so a block that runs past it shows up as a shorter
        // body.
        EXPECT_EQ(b.body.size(), len);
        l.blocks.push_back(b);
        at += 4 + len;
        if (b.last) {
            break;
        }
    }
    l.audio = file.mid(at);
    return l;
}

// Writes the lengths from the bodies as they are now, so a test can swap or resize a body and get
// a well-formed file. With no change it gives back the bytes that parse() took apart.
QByteArray build(const Layout &l)
{
    QByteArray out = l.prefix + "fLaC";
    ByteWriter w(out);
    for (size_t i = 0; i < l.blocks.size(); ++i) {
        // Only the final block gets the top bit, whatever the block's own flag says.
        w.u8(uint8_t(l.blocks[i].type | (i + 1 == l.blocks.size() ? 0x80 : 0)));
        w.u24be(uint32_t(l.blocks[i].body.size()));
        w.bytes(l.blocks[i].body);
    }
    return out + l.audio;
}

std::vector<uint8_t> types(const Layout &l)
{
    std::vector<uint8_t> t;
    for (const Block &b : l.blocks) {
        t.push_back(b.type);
    }
    return t;
}

QString corpusFlac()
{
    return CorpusFile(ToQString(Member(ManifestEntry(QStringLiteral("flac")), "path")));
}

// Lists the pictures in their order in the file, in the same JSON form as the independent
// reader's, so the two compare directly.
nlohmann::json picturesJson(const TFLACfmtInfo &f)
{
    std::vector<const TEmbeddedArt *> ptrs;
    for (const auto &p : f.Pictures) {
        ptrs.push_back(p.get());
    }
    return PicturesJson(ptrs);
}

// Makes a picture whose data is a fixed pattern and no real image. That is enough to compare
// bytes, but a decoder that tries to open it as an image can fail.
std::unique_ptr<TEmbeddedArt> picture(int type, const QString &mime, const QString &desc, qsizetype size)
{
    auto a = std::make_unique<TEmbeddedArt>();
    a->PType = type;
    a->MIME = mime;
    a->Description = desc;
    a->PData.resize(size);
    for (qsizetype i = 0; i < size; ++i) {
        a->PData[i] = char((i * 131) >> 2);
    }
    return a;
}

// A seek table of one point at the start and one placeholder.
QByteArray seekTable()
{
    QByteArray b;
    ByteWriter w(b);
    w.u64be(0);
    w.u64be(0);
    w.u16be(4096);
    // A sample number of all ones marks the placeholder point; its other fields are zero.
    w.u64be(~uint64_t(0));
    w.zeros(8 + 2);
    return b;
}

// A cue sheet (not a CD's) of one track over all Samples, then the lead-out.
QByteArray cueSheet(uint64_t samples)
{
    QByteArray b;
    ByteWriter w(b);
    w.zeros(128); // media catalog number
    w.u64be(0);   // lead-in
    w.zeros(259); // not a CD, reserved
    w.u8(2);
    w.u64be(0); // track 1 from the start
    w.u8(1);
    w.zeros(12); // ISRC
    w.zeros(14); // audio, no pre-emphasis, reserved
    w.u8(1);     // one index point
    w.u64be(0);
    w.u8(1);
    w.zeros(3);
    w.u64be(samples); // lead-out
    w.u8(255);
    w.zeros(12 + 14);
    w.u8(0);
    return b;
}

// The generated FLAC file with the blocks ffmpeg does not write: STREAMINFO,
// seek table, comments, cue sheet, one picture, padding.
Layout allBlocksLayout()
{
    const Layout corpus = parse(ReadAll(corpusFlac()));
    // This order is what the code below indexes by, so a corpus file made differently is reported
    // here first.
    EXPECT_EQ(types(corpus), (std::vector<uint8_t>{0, 4, 6, 6, 1}));
    Layout l = corpus;
    // The check above does not end the function, so this keeps the indexing within the list.
    if (corpus.blocks.size() != 5) {
        return l;
    }
    // Bytes 10 to 17 of STREAMINFO hold the rate, channels, sample size and, in the low 36 bits,
    // the sample count. The cue sheet needs it for its lead-out.
    const uint64_t samples = getU64be(corpus.blocks[0].body.constData() + 10) & 0xFFFFFFFFFULL;
    // The second picture, block 3 of the corpus file, is left out.
    l.blocks = {corpus.blocks[0], {3, false, seekTable()}, corpus.blocks[1], {5, false, cueSheet(samples)},
                corpus.blocks[2], corpus.blocks[4]};
    return l;
}

} // namespace

TEST(FlacRead, CorpusFileAsTheIndependentReaderSeesIt)
{
    const QString path = corpusFlac();
    const auto &entry = ManifestEntry(QStringLiteral("flac"));
    TFLACfmtInfo flac;
    ASSERT_TRUE(flac.LocateFile(path));
    const auto dump = OracleDump(path);
    EXPECT_EQ(CommentsJson(flac.Vorbis()), dump["tags"]["vorbis"]);
    EXPECT_EQ(picturesJson(flac), OraclePicturesJson(dump));
    EXPECT_EQ(flac.PictureCount, 2);
    EXPECT_EQ(flac.Vendor(), ToQString(dump["tag_info"]["vorbis"]["vendor"]));
    EXPECT_EQ(flac.SampleRate(), entry["stream"]["sample_rate"].get<int>());
    EXPECT_EQ(flac.Channels(), entry["stream"]["channels"].get<int>());
    EXPECT_EQ(flac.BitsPerSample(), entry["stream"]["bits_per_sample"].get<int>());
    EXPECT_NEAR(double(flac.Duration()), entry["stream"]["duration_ms"].get<double>(),
                entry["stream"]["duration_tolerance_ms"].get<double>());
    EXPECT_TRUE(flac.Valid());
    EXPECT_TRUE(flac.ValidMeta());
    EXPECT_GT(flac.Bitrate(), 0);
    EXPECT_GT(flac.Ratio(), 0.0);
    const QByteArray file = ReadAll(path);
    // The audio's MD5 is 18 bytes into STREAMINFO, whose body starts at byte 8, after "fLaC" and
    // the block header.
    EXPECT_EQ(flac.MD5Audio(), QString::fromLatin1(file.mid(8 + 18, 16).toHex().toUpper()));
}

TEST(FlacRead, SampleFilesWithoutHarm)
{
    MELODEX_NEED_SAMPLES();
    struct Case {
        const char *file;
        int comments;
        int pictures;
    } cases[] = {
        {"empty-seektable.flac", 0, 0},
        // Two comment blocks: the later one is what the file holds.
        {"multiple-vc.flac", 1, 0},
        {"zero-sized-padding.flac", -1, 0},
        {"mpeg-sync-flac.flac", 0, 0},
        {"sinewave.flac", -1, 0},
        {"silence-44-s.flac", -1, 1},
        {"no-tags.flac", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        TFLACfmtInfo flac;
        ASSERT_TRUE(flac.LocateFile(SampleFile(QStringLiteral("taglib/") + QString::fromLatin1(c.file))));
        EXPECT_TRUE(flac.Valid());
        // A count of -1 means that the comments of that file are not checked.
        if (c.comments >= 0) {
            EXPECT_EQ(flac.Vorbis().Count(), c.comments);
        }
        EXPECT_EQ(int(flac.Pictures.size()), c.pictures);
    }
    TFLACfmtInfo multi;
    multi.LocateFile(SampleFile(QStringLiteral("taglib/multiple-vc.flac")));
    EXPECT_EQ(multi.Vorbis().GetValue(u"ARTIST"), QStringLiteral("Artist 2"));
}

TEST(FlacRead, DamagedBlocks)
{
    Layout l = parse(ReadAll(corpusFlac()));
    // 36-bit sample count: more than 32 bits of samples at 44.1 kHz.
    l.blocks[0].body[13] = char(uint8_t(l.blocks[0].body[13]) | 0x0F);
    // A picture whose data length claims more than its block holds.
    Block pic = l.blocks[2];
    ASSERT_EQ(pic.type, 6);
    TEmbeddedArt art;
    ASSERT_TRUE(ParsePictureBlock(pic.body, art));
    // The data ends the block and its 4-byte length stands right before it, so the field is found
    // by counting back from the end.
    const qsizetype lenAt = pic.body.size() - art.PData.size() - 4;
    putU32be(l.blocks[2].body.data() + lenAt, 0x00FFFFFF);
    QByteArray file = build(l);
    TFileStream buf;
    buf.openBytes(file);
    TFLACfmtInfo flac;
    ASSERT_TRUE(flac.Locate(buf));
    // The low four bits of byte 13 are the top of the 36-bit count; with all of them set it is at
    // least 15 * 2^32.
    EXPECT_GT(flac.Samples(), int64_t(1) << 32);
    EXPECT_EQ(flac.Duration(), std::llrint(double(flac.Samples()) / 44100 * 1000));
    // The false length costs nothing: the data is limited to what the block holds, and the picture
    // after it is still found.
    ASSERT_EQ(flac.Pictures.size(), 2u);
    EXPECT_EQ(flac.Pictures[0]->PData, art.PData);

    // A block that runs past the end of the file: what came before is read.
    QByteArray cut = file.left(8 + 34 + 100);
    TFileStream cutBuf;
    cutBuf.openBytes(cut);
    TFLACfmtInfo truncated;
    EXPECT_TRUE(truncated.Locate(cutBuf));
    EXPECT_EQ(truncated.Vorbis().Count(), 0);

    // A tag of two bytes, "xx", with another format behind it: skipping the tag must not be enough
    // to accept the file.
    QByteArray notFlac("ID3\x03\x00\x00\x00\x00\x00\x02xxOggS", 16);
    TFileStream nb;
    nb.openBytes(notFlac);
    TFLACfmtInfo none;
    EXPECT_FALSE(none.Locate(nb));
}

TEST(FlacWrite, InPlaceWhenItFitsElseNewPadding)
{
    TempDir tmp;
    const QString path = tmp.copy(corpusFlac());
    const QByteArray original = ReadAll(path);
    const Layout before = parse(original);
    const QByteArray audioBefore = DecodedAudioHash(path);
    ASSERT_FALSE(audioBefore.isEmpty());

    TFLACfmtInfo flac;
    ASSERT_TRUE(flac.LocateFile(path));
    flac.Vorbis().SetValue(QStringLiteral("TITLE"), QStringLiteral("Ночь 東京 🎵"));
    flac.Vorbis().SetValue(QStringLiteral("COMPOSER"), QString());
    ASSERT_TRUE(flac.SaveToFile(path, false));
    QByteArray once = ReadAll(path);
    // The padding takes up the change in length, so the audio does not move and the size stays.
    EXPECT_EQ(once.size(), original.size());
    Layout l = parse(once);
    EXPECT_EQ(l.audio, before.audio);
    EXPECT_EQ(types(l), (std::vector<uint8_t>{0, 4, 6, 6, 1}));
    auto dump = OracleDump(path);
    EXPECT_EQ(dump["tags"]["vorbis"], CommentsJson(flac.Vorbis()));
    EXPECT_EQ(OraclePicturesJson(dump), picturesJson(flac));
    // Saving from the same object again shows that it knows the layout it has just written.
    ASSERT_TRUE(flac.SaveToFile(path, false));
    EXPECT_EQ(ReadAll(path), once);

    // Pictures replaced by a big one: no longer fits, rewritten with 2048
    // bytes of padding.
    flac.Pictures.clear();
    flac.Pictures.push_back(picture(3, QStringLiteral("image/png"), QStringLiteral("Большая"), 300000));
    flac.Pictures.push_back(picture(4, QStringLiteral("image/jpeg"), QString(), 10));
    flac.PictureUpdated = true;
    ASSERT_TRUE(flac.SaveToFile(path, false));
    once = ReadAll(path);
    l = parse(once);
    EXPECT_EQ(l.audio, before.audio);
    EXPECT_EQ(types(l), (std::vector<uint8_t>{0, 4, 6, 6, 1}));
    EXPECT_EQ(l.blocks.back().body, QByteArray(2048, '\0'));
    dump = OracleDump(path);
    EXPECT_EQ(dump["tags"]["vorbis"], CommentsJson(flac.Vorbis()));
    EXPECT_EQ(OraclePicturesJson(dump), picturesJson(flac));
    EXPECT_EQ(DecodedAudioHash(path), audioBefore);

    TFLACfmtInfo again;
    ASSERT_TRUE(again.LocateFile(path));
    EXPECT_EQ(picturesJson(again), picturesJson(flac));
    // Padding of 2048 bytes is what a rewrite leaves, so asking to reduce it must change nothing.
    ASSERT_TRUE(again.SaveToFile(path, true));
    EXPECT_EQ(ReadAll(path), once);

    // Exactly filling the free space leaves a padding block of length 0.
    const int64_t grow = 2048 - 4 - 2;
    // A comment costs 4 bytes of length and its text: 4 + 2 + 2042 = 2048, the whole padding body.
    // The padding's own header stays, so the file keeps its size.
    again.Vorbis().AddComment(QStringLiteral("X=") + QString(int(grow), QLatin1Char('y')));
    ASSERT_TRUE(again.SaveToFile(path, false));
    l = parse(ReadAll(path));
    EXPECT_EQ(ReadAll(path).size(), once.size());
    EXPECT_EQ(l.blocks.back().type, 1);
    EXPECT_TRUE(l.blocks.back().body.isEmpty());
    // (The made-up pictures are no images, so only the audio is decoded.)
    EXPECT_EQ(DecodedAudioHash(path), audioBefore);
}

TEST(FlacWrite, ReducePaddingRewritesLargeFreeSpace)
{
    TempDir tmp;
    Layout l = parse(ReadAll(corpusFlac()));
    l.blocks.back().body = QByteArray(100000, '\0');
    const QByteArray padded = build(l);
    // Both runs start from the same 100000 bytes of padding. Without the flag the free space is
    // kept and the file size with it; with the flag the file is rewritten with 2048.
    for (bool reduce : {false, true}) {
        SCOPED_TRACE(reduce);
        const QString path = tmp.file(reduce ? QStringLiteral("r.flac") : QStringLiteral("k.flac"));
        ASSERT_TRUE(WriteAll(path, padded));
        TFLACfmtInfo flac;
        ASSERT_TRUE(flac.LocateFile(path));
        flac.Vorbis().SetValue(QStringLiteral("ALBUM"), QStringLiteral("x"));
        ASSERT_TRUE(flac.SaveToFile(path, reduce));
        const Layout after = parse(ReadAll(path));
        EXPECT_EQ(after.audio, l.audio);
        if (reduce) {
            EXPECT_EQ(after.blocks.back().body.size(), 2048);
        } else {
            EXPECT_EQ(ReadAll(path).size(), padded.size());
        }
    }
}

TEST(FlacWrite, OtherBlocksAndLeadingTagsSurvive)
{
    TempDir tmp;
    Layout l = allBlocksLayout();
    // An application block and a reserved type before the comments.
    Block app{2, false, QByteArray("abcd") + QByteArray(300, 'q')};
    Block odd{100, false, QByteArray(77, '\x5a')};
    // The blocks are now STREAMINFO, application, reserved, seek table, comments, cue sheet,
    // picture and padding; the indexes into l below follow this order.
    l.blocks.insert(l.blocks.begin() + 1, app);
    l.blocks.insert(l.blocks.begin() + 2, odd);
    // A tag with a footer: 10 bytes of header, 5 of content and 10 of footer. The footer is not
    // part of the size in the header, so a reader that overlooks it stops 10 bytes short of
    // "fLaC".
    l.prefix = QByteArray("ID3\x04\x00\x10\x00\x00\x00\x05", 10) + QByteArray(5, '\0') +
               QByteArray("3DI\x04\x00\x10\x00\x00\x00\x05", 10);
    const QByteArray start = build(l);
    const QString path = tmp.file(QStringLiteral("blocks.flac"));
    ASSERT_TRUE(WriteAll(path, start));
    const QByteArray audioBefore = DecodedAudioHash(path);
    ASSERT_FALSE(audioBefore.isEmpty());

    // The second run works on the file the first one saved, with a title of 20000 characters, so
    // the kept blocks have to survive a move too.
    for (bool grow : {false, true}) {
        SCOPED_TRACE(grow);
        TFLACfmtInfo flac;
        ASSERT_TRUE(flac.LocateFile(path));
        EXPECT_TRUE(flac.HasID3v2());
        flac.Vorbis().SetValue(QStringLiteral("TITLE"), grow ? QString(20000, QLatin1Char('t')) : QStringLiteral("t"));
        ASSERT_TRUE(flac.SaveToFile(path, false));
        const Layout after = parse(ReadAll(path));
        EXPECT_EQ(after.prefix, l.prefix);
        EXPECT_EQ(after.audio, l.audio);
        // STREAMINFO, comments, then the kept blocks in file order, padding.
        EXPECT_EQ(types(after), (std::vector<uint8_t>{0, 4, 2, 100, 3, 5, 6, 1}));
        EXPECT_EQ(after.blocks[0].body, l.blocks[0].body);
        EXPECT_EQ(after.blocks[2].body, app.body);
        EXPECT_EQ(after.blocks[3].body, odd.body);
        EXPECT_EQ(after.blocks[4].body, l.blocks[3].body); // seek table
        EXPECT_EQ(after.blocks[5].body, l.blocks[5].body); // cue sheet
        EXPECT_EQ(after.blocks[6].body, l.blocks[6].body); // picture
    }
    EXPECT_EQ(DecodedAudioHash(path), audioBefore);

    TFLACfmtInfo flac;
    ASSERT_TRUE(flac.LocateFile(path));
    const QByteArray vendor = flac.Vorbis().Vendor();
    ASSERT_TRUE(flac.RemoveFromFile(path));
    const Layout removed = parse(ReadAll(path));
    // Only the picture block goes. The comment block stays, empty but with its vendor, and the
    // blocks that are not tags are kept in order.
    EXPECT_EQ(types(removed), (std::vector<uint8_t>{0, 4, 2, 100, 3, 5, 1}));
    TVorbisTag empty;
    ASSERT_TRUE(empty.LoadFromBytes(removed.blocks[1].body));
    EXPECT_EQ(empty.Count(), 0);
    EXPECT_EQ(empty.Vendor(), vendor);
    EXPECT_EQ(removed.audio, l.audio);
}

TEST(FlacWrite, RefusedWritesLeaveTheFile)
{
    TempDir tmp;
    const QByteArray original = ReadAll(corpusFlac());
    const QString path = tmp.file(QStringLiteral("a.flac"));

    // A picture past the 24-bit block length.
    ASSERT_TRUE(WriteAll(path, original));
    TFLACfmtInfo flac;
    ASSERT_TRUE(flac.LocateFile(path));
    // The data alone is 16777215 bytes, the most a 24-bit length can say, so the fields in front
    // of it push the block over the limit.
    flac.Pictures.push_back(picture(3, QStringLiteral("image/png"), QString(), 0xFFFFFF));
    flac.PictureUpdated = true;
    EXPECT_FALSE(flac.SaveToFile(path, false));
    EXPECT_EQ(ReadAll(path), original);

    // Comments past it.
    TFLACfmtInfo big;
    ASSERT_TRUE(big.LocateFile(path));
    // One character more than a 24-bit length can count, before the name is added.
    big.Vorbis().SetValue(QStringLiteral("X"), QString(0x1000000, QLatin1Char('x')));
    EXPECT_FALSE(big.SaveToFile(path, false));
    EXPECT_EQ(ReadAll(path), original);

    // Metadata cut short: the audio start is unknown.
    const QByteArray cut = original.left(3000);
    ASSERT_TRUE(WriteAll(path, cut));
    TFLACfmtInfo c;
    // The result does not matter here; what counts is that a save from this state is refused.
    c.LocateFile(path);
    c.Vorbis().SetValue(QStringLiteral("TITLE"), QStringLiteral("x"));
    EXPECT_FALSE(c.SaveToFile(path, false));
    EXPECT_EQ(ReadAll(path), cut);
    // Hidden files are counted too, so a temporary file left by one of the refused saves would
    // show.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(FlacRead, ThroughTheReaderSet)
{
    TMetaInfo info;
    info.LoadFromFile(corpusFlac());
    EXPECT_TRUE(info.Flac.Valid());
    EXPECT_EQ(info.Flac.Vorbis().GetValue(u"ALBUM"), QStringLiteral("東京の夜 Tokyo Nights"));
    EXPECT_EQ(info.Flac.Pictures.size(), 2u);
    // The other reader of the same kind of comments must not claim the file.
    EXPECT_FALSE(info.Ogg.Valid());
}

// A picture block declared shorter than its own fixed fields (0, as some
// writers leave it): what follows the header is the picture's data, not a
// header, however much it looks like one (a type of 0 or 3 reads as a
// STREAMINFO header of a few bytes).
TEST(FlacRead, PictureBlockDeclaredShorterThanItsFixedFields)
{
    auto art = picture(3, QStringLiteral("image/png"), QStringLiteral("front"), 300);
    const QByteArray pic = BuildPictureBlock(*art);
    const int frames = 4;
    TempDir dir;
    // The fixed fields are eight 4-byte numbers, 32 bytes in all, so 31 is the largest length that
    // is still too short for them.
    for (const uint32_t declared : {0u, 4u, 31u}) {
        SCOPED_TRACE(declared);
        QByteArray file("fLaC");
        {
            ByteWriter w(file);
            const QByteArray si = tinyaudio::FlacStreamInfo(frames);
            w.u8(0);
            w.u24be(uint32_t(si.size()));
            w.bytes(si);
            w.u8(6);
            w.u24be(declared);
            // The picture is written whole whatever length was declared, so the true next header
            // comes after its last byte.
            w.bytes(pic);
            // 0x81 is padding with the last flag. It is the header that must be found for the
            // audio to start in the right place.
            w.u8(0x81);
            w.u24be(16);
            w.zeros(16);
        }
        file += tinyaudio::FlacFrames(frames);
        const QString path = dir.file(QStringLiteral("zero.flac"));
        ASSERT_TRUE(WriteAll(path, file));
        TFLACfmtInfo f;
        ASSERT_TRUE(f.LocateFile(path));
        ASSERT_EQ(f.Pictures.size(), 1u);
        EXPECT_EQ(f.Pictures[0]->PData, art->PData);

        // A save writes the picture whole and keeps the audio.
        f.Vorbis().SetValue(QStringLiteral("TITLE"), QStringLiteral("New"));
        ASSERT_TRUE(f.SaveToFile(path, false));
        // parse() goes by the declared lengths alone, so it reaches the audio only if the save has
        // put the picture's length right.
        EXPECT_EQ(parse(ReadAll(path)).audio, tinyaudio::FlacFrames(frames));
        const auto dump = OracleDump(path);
        ASSERT_EQ(dump["pictures"].size(), 1u) << dump.dump();
        EXPECT_EQ(dump["pictures"][0]["length"], 300);
        const QByteArray once = ReadAll(path);
        TFLACfmtInfo again;
        ASSERT_TRUE(again.LocateFile(path));
        ASSERT_TRUE(again.SaveToFile(path, false));
        EXPECT_EQ(ReadAll(path), once);
    }
}

TEST(FlacRead, BlockLengthsShorterThanTheirData)
{
    // Six comments in a block whose header counts only part of them, as an
    // old libFLAC wrote it; then a picture block whose header is short too.
    QByteArray comments;
    {
        ByteWriter w(comments);
        const QByteArray vendor("reference libFLAC 1.1.0");
        w.u32le(uint32_t(vendor.size()));
        w.bytes(vendor);
        w.u32le(6);
        for (const char *c : {"TITLE=One", "ARTIST=Two", "ALBUM=Three", "GENRE=Four", "DATE=2005", "COMMENT=Six"}) {
            w.u32le(uint32_t(std::strlen(c)));
            w.bytes(QByteArray(c));
        }
    }
    auto art = picture(3, QStringLiteral("image/png"), QStringLiteral("front"), 300);
    const QByteArray pic = BuildPictureBlock(*art);
    const int frames = 4;
    QByteArray file("fLaC");
    {
        ByteWriter w(file);
        const QByteArray si = tinyaudio::FlacStreamInfo(frames);
        w.u8(0);
        w.u24be(uint32_t(si.size()));
        w.bytes(si);
        w.u8(4);
        // The last two comments take 13 + 15 = 28 bytes, so a length 40 short ends inside the
        // entry of the fourth.
        w.u24be(uint32_t(comments.size() - 40));
        w.bytes(comments);
        w.u8(6);
        // The declared end lies within the picture's 300 data bytes, 100 before the real one.
        w.u24be(uint32_t(pic.size() - 100));
        w.bytes(pic);
        w.u8(0x81);
        w.u24be(64);
        w.zeros(64);
    }
    file += tinyaudio::FlacFrames(frames);

    TempDir dir;
    const QString path = dir.file(QStringLiteral("short.flac"));
    ASSERT_TRUE(WriteAll(path, file));
    TFLACfmtInfo f;
    ASSERT_TRUE(f.LocateFile(path));
    // All six comments count, also those beyond the declared end of the block.
    ASSERT_EQ(f.Vorbis().Count(), 6);
    EXPECT_EQ(f.Vorbis().GetValue(u"COMMENT"), u"Six");
    ASSERT_EQ(f.Pictures.size(), 1u);
    EXPECT_EQ(f.Pictures[0]->PData, art->PData);

    // A save writes every comment and the picture into sound blocks.
    f.Vorbis().SetValue(QStringLiteral("TITLE"), QStringLiteral("New"));
    ASSERT_TRUE(f.SaveToFile(path, false));
    // Split by declared lengths, the saved file now gives the expected blocks and the same audio.
    const Layout l = parse(ReadAll(path));
    EXPECT_EQ(types(l), (std::vector<uint8_t>{0, 4, 6, 1}));
    EXPECT_EQ(l.audio, tinyaudio::FlacFrames(frames));
    const auto dump = OracleDump(path);
    const auto &vorbis = dump["tags"]["vorbis"];
    EXPECT_EQ(vorbis.size(), 6u) << dump.dump();
    EXPECT_EQ(vorbis["TITLE"][0], "New");
    EXPECT_EQ(vorbis["COMMENT"][0], "Six");
    ASSERT_EQ(dump["pictures"].size(), 1u);
    EXPECT_EQ(dump["pictures"][0]["length"], 300);
    const QByteArray once = ReadAll(path);
    {
        // The decoder would take the made-up picture for a video stream.
        const QString audioOnly = dir.copy(path, QStringLiteral("audio.flac"));
        TFLACfmtInfo a;
        ASSERT_TRUE(a.LocateFile(audioOnly));
        // With the picture dropped, the copy holds nothing but audio to decode, and the file under
        // test keeps its picture for the last save.
        a.Pictures.clear();
        a.PictureUpdated = true;
        ASSERT_TRUE(a.SaveToFile(audioOnly, false));
        EXPECT_TRUE(AudioDecodes(audioOnly));
    }
    TFLACfmtInfo again;
    ASSERT_TRUE(again.LocateFile(path));
    ASSERT_TRUE(again.SaveToFile(path, false));
    EXPECT_EQ(ReadAll(path), once);

    // Where no header follows the data either, the declared length stands.
    QByteArray junk = file;
    // The comment block's header follows "fLaC", the 4-byte header of STREAMINFO and its 34 bytes.
    const qsizetype at = 4 + 4 + 34;
    junk[at + 1] = 0;
    junk[at + 2] = 0;
    // The declared length becomes 8, which covers the vendor's length field and four of its
    // letters.
    junk[at + 3] = 8;
    // This is the type byte of the picture block behind the comments; 0x45 is type 69, which is no
    // known block, so the end of the data no longer looks like a header.
    junk[at + 4 + comments.size()] = 0x45;
    TFLACfmtInfo j;
    TFileStream s;
    s.openBytes(junk);
    j.Locate(s);
    // Held to 8 bytes, the block cannot be read as comments, and none are made up from the bytes
    // after it.
    EXPECT_EQ(j.Vorbis().Count(), 0);
}

namespace {

// Sum over the writes of one save; the test sets it to 0 before each.
int64_t bytesWritten = 0;

// Hook called with the size of a write. The saves below succeed with it in place, so returning -1
// lets the write go ahead.
int64_t countWrite(int64_t bytes)
{
    bytesWritten += bytes;
    return -1;
}

} // namespace

// A kept block that stays where it was is neither read nor written: a change
// of the comments that keeps their length writes a few bytes, not the
// picture behind them; one that moves the picture still carries it whole.
TEST(FlacWrite, InPlaceWritesOnlyWhatChanges)
{
    TempDir tmp;
    const QString path = tmp.copy(corpusFlac());
    const QByteArray audioBefore = DecodedAudioHash(path);
    TFLACfmtInfo flac;
    ASSERT_TRUE(flac.LocateFile(path));
    flac.Pictures.clear();
    flac.Pictures.push_back(picture(3, QStringLiteral("image/jpeg"), QStringLiteral("Front"), 400000));
    flac.PictureUpdated = true;
    flac.Vorbis().SetValue(QStringLiteral("TITLE"), QStringLiteral("Title one"));
    // This first save brings in the large picture and new padding, and is not measured; the steps
    // start from the file it leaves.
    ASSERT_TRUE(flac.SaveToFile(path, false));
    const QByteArray first = ReadAll(path);

    struct Step {
        const char *title;
        // The first and last titles are as long as the ones they replace, so 4096 bytes must do.
        // The middle one is 13 bytes longer and moves the picture, and its bound leaves room to
        // write the picture twice.
        int64_t mostWritten;
    } steps[] = {{"Title two", 4096}, {"A title that is longer", 2 * 400000 + 8192}, {"A title that is LONGER", 4096}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.title);
        TFLACfmtInfo again;
        ASSERT_TRUE(again.LocateFile(path));
        again.Vorbis().SetValue(QStringLiteral("TITLE"), QString::fromUtf8(s.title));
        bytesWritten = 0;
        safefile_testing::SetMutationHook(countWrite);
        const bool saved = again.SaveToFile(path, false);
        // Taken out before the result is checked, because a failed ASSERT leaves the test at once
        // and the hook would stay for later ones.
        safefile_testing::SetMutationHook(nullptr);
        ASSERT_TRUE(saved);
        EXPECT_LE(bytesWritten, s.mostWritten);
        // The title's 13 extra bytes come out of the padding, so no step changes the file size.
        EXPECT_EQ(ReadAll(path).size(), first.size());
        const auto dump = OracleDump(path);
        EXPECT_EQ(dump["tags"]["vorbis"], CommentsJson(again.Vorbis()));
        EXPECT_EQ(OraclePicturesJson(dump), picturesJson(flac));
        EXPECT_EQ(DecodedAudioHash(path), audioBefore);
    }
}

// Two big covers removed free more room than a padding block's 24-bit length
// can hold: the new padding must never wrap that length (which would put the
// audio where the padding is said to end). The file is rewritten with the
// usual padding instead, its audio and comments whole.
TEST(FlacWrite, FreedRoomBeyondAPaddingBlockIsNotWrittenAsOne)
{
    TempDir tmp;
    const QString path = tmp.copy(corpusFlac());
    const Layout before = parse(ReadAll(path));
    const QByteArray audioBefore = DecodedAudioHash(path);
    ASSERT_FALSE(audioBefore.isEmpty());
    {
        TFLACfmtInfo big;
        ASSERT_TRUE(big.LocateFile(path));
        big.Pictures.clear();
        for (const int type : {3, 4}) {
            // Two covers of 8700000 bytes make 17400000, more than the 16777215 a single padding
            // block can declare, while each fits in a block of its own.
            big.Pictures.push_back(picture(type, QStringLiteral("image/png"), QString(), 8700000));
        }
        big.PictureUpdated = true;
        ASSERT_TRUE(big.SaveToFile(path, false));
    }
    const qsizetype withCovers = ReadAll(path).size();

    TFLACfmtInfo flac;
    ASSERT_TRUE(flac.LocateFile(path));
    ASSERT_EQ(flac.Pictures.size(), 2u);
    flac.Pictures.clear();
    flac.PictureUpdated = true;
    flac.Vorbis().SetValue(QStringLiteral("TITLE"), QStringLiteral("No covers"));
    ASSERT_TRUE(flac.SaveToFile(path, false));
    const QByteArray once = ReadAll(path);
    // The file must shrink by more than 2^24 bytes, which shows that the room was given back and
    // not kept as padding.
    EXPECT_LT(once.size(), withCovers - (int64_t(1) << 24));
    const Layout l = parse(once);
    EXPECT_EQ(l.audio, before.audio);
    EXPECT_EQ(types(l), (std::vector<uint8_t>{0, 4, 1}));
    const auto dump = OracleDump(path);
    // A dump without an error list counts as one with no errors.
    EXPECT_EQ(dump.value("errors", nlohmann::json::array()), nlohmann::json::array()) << dump.dump();
    EXPECT_EQ(dump.value("pictures", nlohmann::json()), nlohmann::json::array());
    EXPECT_EQ(dump.value("tags", nlohmann::json::object()).value("vorbis", nlohmann::json()),
              CommentsJson(flac.Vorbis()));
    EXPECT_EQ(DecodedAudioHash(path), audioBefore);
    // Saving from the object that did the rewrite must find the new, smaller layout and leave
    // every byte as it is.
    ASSERT_TRUE(flac.SaveToFile(path, false));
    EXPECT_EQ(ReadAll(path), once);
}
