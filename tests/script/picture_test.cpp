/*
 * Tests reading, measuring, drawing and shrinking pictures, with files from the corpus and with
 * images made here. Pattern draws an image, Encode turns it into file bytes, and Art wraps the
 * bytes as embedded art for a TMetaData record. ApplyCoverSizeMode then changes the pictures
 * inside that record, and the tests decode the result with Qt to see what came out. The loader
 * tests skip the record and hand bytes straight to LoadPictureInfo and MeasurePicture, many of
 * them cut short or damaged on purpose.
 */
#include "script/picture.h"

#include "metadata/metadata.h"
#include "metadata/metainfo.h"
#include "script/textutil.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>

using namespace testsupport;

namespace {

// Writes the image through a buffer over the returned bytes. A quality of -1 leaves the choice to
// Qt. A failed write marks the test as failed but does not stop it, so a caller that cannot go on
// without the bytes has to check them itself.
QByteArray Encode(const QImage &image, const char *format, int quality = -1)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image)) << format;
    return out;
}

// A picture with some structure, so that scaling and compression have work.
QImage Pattern(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        // The cast relies on Format_RGB32, which stores one 32-bit QRgb per pixel; another format
        // would need other code here.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            line[x] = qRgb((x * 255) / w, (y * 255) / h, ((x / 8 + y / 8) % 2) * 200);
        }
    }
    return image;
}

// Builds the text expected from LoadPictureInfo: kind, size and length on three lines parted by CR
// LF. A 600 x 600 JPEG of 54321 bytes gives "JPEG", "600x600" and "53 KB".
QString Info(const QString &kind, int w, int h, qsizetype bytes)
{
    return kind + QStringLiteral("\r\n") + QString::number(w) + QLatin1Char('x') + QString::number(h) +
           QStringLiteral("\r\n") + FormatFileSize(bytes);
}

// Takes the place of the kind when a picture cannot be decoded; the size is then written as 0x0.
// The blank at the end is part of the expected text.
const QString kCorrupted = QStringLiteral("Corrupted data or unknown format. ");

// Whatever is not one of the four types above counts as WebP, so a corpus picture of a further
// type would fail the comparison until it gets a line here.
QString KindTextOfMime(const std::string &mime)
{
    if (mime == "image/jpeg") {
        return "JPEG";
    }
    if (mime == "image/png") {
        return "PNG";
    }
    if (mime == "image/gif") {
        return "GIF";
    }
    if (mime == "image/bmp") {
        return "Bitmap";
    }
    return "WEBP";
}

// The MIME type is stored as given and not compared with the data, which lets tests pair a type
// with bytes that do not fit it. The caller hands the result on to AddPicture.
std::unique_ptr<TEmbeddedArt> Art(const QByteArray &data, const QString &mime, int type = 3,
                                  const QString &description = QString())
{
    auto art = std::make_unique<TEmbeddedArt>();
    art->PData = data;
    art->MIME = mime;
    art->PType = type;
    art->Description = description;
    return art;
}

} // namespace

TEST(PictureLoader, CorpusPicturesGiveTheirSizeKindAndLength)
{
    const auto &pictures = Manifest()["pictures"];
    // Without a lower bound, an empty manifest would let the loop pass without testing anything.
    ASSERT_GE(pictures.size(), 5u);
    for (const auto &p : pictures) {
        const QString path = CorpusFile(ToQString(p["path"]));
        SCOPED_TRACE(ToStd(path));
        const QByteArray data = ReadAll(path);
        const int w = p["width"].get<int>();
        const int h = p["height"].get<int>();
        // Makes sure that file and manifest belong together before sizes are compared.
        ASSERT_EQ(data.size(), p["length"].get<qsizetype>());

        // Measured once from the bytes alone and once with the MIME type as a hint; both ways must
        // agree with the manifest.
        const TPictureSize measured = MeasurePicture(data);
        EXPECT_EQ(measured.Width, w);
        EXPECT_EQ(measured.Height, h);
        const TPictureSize byMime = MeasurePicture(data, ToQString(p["mime"]));
        EXPECT_EQ(byMime.Width, w);
        EXPECT_EQ(byMime.Height, h);

        QImage image;
        QString mime;
        EXPECT_EQ(LoadPictureInfo(data, &image, &mime), Info(KindTextOfMime(p["mime"]), w, h, data.size()));
        EXPECT_EQ(mime, ToQString(p["mime"]));
        EXPECT_EQ(image.size(), QSize(w, h));
        // The header reader agrees with Qt's own.
        EXPECT_EQ(QImage::fromData(data).size(), QSize(w, h));
    }
}

TEST(PictureLoader, CoversInsideCorpusFilesMeasureAsTheManifestSays)
{
    // Counts the covers that were compared, so that the test cannot pass when the tag readers find
    // none.
    int checked = 0;
    for (const auto &f : Manifest()["files"]) {
        const auto &expected = f["pictures"];
        if (expected.empty()) {
            continue;
        }
        const QString path = CorpusFile(ToQString(f["path"]));
        SCOPED_TRACE(ToStd(path));
        TMetaInfo info;
        info.LoadFromFile(path);
        // Plain pointers into the tag lists, valid as long as info lives, which is until the end
        // of this round of the loop.
        std::vector<const TEmbeddedArt *> found;
        for (const auto *list :
             {&info.ID3v2.Pictures, &info.APE.Pictures, &info.Flac.Pictures, &info.Mp4.Pictures, &info.WMA.Pictures}) {
            for (const auto &art : *list) {
                found.push_back(art.get());
            }
        }
        // The manifest lists pictures by key, not in file order: pair them by
        // their bytes' length.
        for (const TEmbeddedArt *art : found) {
            const auto match = std::find_if(expected.begin(), expected.end(), [&](const nlohmann::json &e) {
                return Member(e, "length") == art->PData.size();
            });
            ASSERT_NE(match, expected.end()) << art->PData.size();
            const TPictureSize s = MeasurePicture(art->PData, art->MIME);
            EXPECT_EQ(Member(*match, "width"), s.Width);
            EXPECT_EQ(Member(*match, "height"), s.Height);
            ++checked;
        }
    }
    // ID3v2 at the start of a file, APE, FLAC, MP4 and WMA covers at least.
    EXPECT_GE(checked, 40) << checked;
}

TEST(PictureLoader, ShortUnknownAndDamagedStreamsNeverFail)
{
    const QByteArray jpeg = ReadAll(CorpusFile("pictures/front.jpg"));
    const QByteArray png = ReadAll(CorpusFile("pictures/back.png"));
    const QByteArray gif = ReadAll(CorpusFile("pictures/gif.gif"));
    const QByteArray webp = ReadAll(CorpusFile("pictures/webp.webp"));

    // A WAV header: RIFF, but not WebP.
    QByteArray wav("RIFF\x24\x08\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x40\x1f\x00\x00", 28);
    // The zeros bring the header to 92 bytes. The 40 and 63 byte inputs in the table give no text
    // at all, so a bare 28 byte header would not show how the loader treats a foreign RIFF file.
    wav += QByteArray(64, '\0');
    // Headers that claim far more pixels than may be decoded.
    QByteArray hugePng = png;
    // Width and height are big-endian numbers at offsets 16 and 20, behind the signature and the
    // length and type of the IHDR chunk. The chunk's checksum is left as it was, and the measured
    // size is still the claimed one.
    hugePng.replace(16, 8, QByteArray("\x00\x01\x00\x00\x00\x01\x00\x00", 8)); // 65536 x 65536
    QByteArray hugeJpeg = jpeg;
    {
        // The frame header marker is followed by two length bytes and one precision byte, so
        // height and width start 5 bytes after the start of the marker and take 4 bytes together.
        const qsizetype sof = jpeg.indexOf("\xFF\xC0");
        ASSERT_GT(sof, 0);
        hugeJpeg.replace(sof + 5, 4, QByteArray("\xFF\xFF\xFF\xFF", 4));
    }
    // 33 bytes are the 8 byte signature and the IHDR chunk of 4 + 4 + 13 + 4 bytes, so the size
    // can still be read while the image data is missing.
    QByteArray noBody = png.left(33) + QByteArray(64, '\x11'); // IHDR, then rubbish
    // A 2 x 2 GIF whose one frame is 4096 x 3072: Qt's decoder would grow
    // its canvas to the frame (50 MB from 79 bytes).
    QByteArray gifFrameOutside("GIF89a\x02\x00\x02\x00\x80\x00\x00"
                               "\x00\x00\x00\xFF\xFF\xFF"
                               "\x2C\x00\x00\x00\x00\x00\x10\x00\x0C\x00"
                               "\x02\x02\x44\x01\x00",
                               34);
    // 34 + 44 + 1 bytes give the 79 that the table expects; the last one is the GIF trailer.
    gifFrameOutside += QByteArray(44, '\0') + '\x3B';
    // The same from the picture fuzzer, with a damaged signature.
    const QByteArray gifFuzzed = QByteArray::fromHex(
        "474946380e0e110e000036260"
        "02c000033002100003900004d000100528ba92dcc3b2f05f400a16e3abe107dd40f9d96"
        "872e17bb94fe2900a06d352757aab3070304");

    // Text and header are expected separately, because they come from different work: a PNG
    // damaged after its header still measures 80 x 60, while loading it reports corrupted data.
    struct Case {
        const char *name;
        QByteArray data;
        QString text; // empty: none
        TPictureSize header;
    };
    const Case cases[] = {
        {"40 bytes of a JPEG", jpeg.left(40), QString(), {}},
        {"63 bytes of a PNG", png.left(63), QString(), {80, 60}},
        {"unknown first byte", QByteArray(200, 'x'), Info(kCorrupted, 0, 0, 200), {}},
        {"WAV header", wav, Info(kCorrupted, 0, 0, wav.size()), {}},
        {"JPEG without frame header", jpeg.left(100), Info(kCorrupted, 0, 0, 100), {}},
        {"PNG damaged after its header", noBody, Info(kCorrupted, 0, 0, noBody.size()), {80, 60}},
        {"PNG claiming 65536 x 65536", hugePng, Info(kCorrupted, 0, 0, hugePng.size()), {65536, 65536}},
        {"JPEG claiming 65535 x 65535", hugeJpeg, Info(kCorrupted, 0, 0, hugeJpeg.size()), {65535, 65535}},
        {"GIF cut short", gif.left(80), Info(kCorrupted, 0, 0, 80), {48, 48}},
        {"WebP cut short", webp.left(100), Info(kCorrupted, 0, 0, 100), {64, 48}},
        {"'B' but not a bitmap", QByteArray(100, 'B'), Info(kCorrupted, 0, 0, 100), {}},
        {"GIF frame outside its screen", gifFrameOutside, Info(kCorrupted, 0, 0, 79), {2, 2}},
        {"GIF8 with a damaged signature", gifFuzzed, Info(kCorrupted, 0, 0, 66), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The image starts out valid, so a null image afterwards proves that the loader cleared it
        // instead of leaving the old one in place.
        QImage image(3, 3, QImage::Format_RGB32);
        QString mime = QStringLiteral("stale");
        EXPECT_EQ(LoadPictureInfo(c.data, &image, &mime), c.text);
        EXPECT_TRUE(image.isNull());
        const TPictureSize s = MeasurePicture(c.data);
        EXPECT_EQ(s.Width, c.header.Width);
        EXPECT_EQ(s.Height, c.header.Height);
    }
}

// Qt converts and scales images on its global thread pool. Its threads are
// joined before the process ends, so the leak check at exit never meets one
// of them half gone.
class ThreadPoolDrain : public ::testing::Environment {
public:
    void TearDown() override { QThreadPool::globalInstance()->waitForDone(); }
};
// The variable exists so that the registration runs during static initialization, before the tests
// start. GoogleTest takes ownership of the environment and deletes it, so it must not be deleted
// here.
[[maybe_unused]] const ::testing::Environment *const kThreadPoolDrain =
    ::testing::AddGlobalTestEnvironment(new ThreadPoolDrain);

TEST(PictureLoader, CutOffJpegAndBitmapStillShowWhatDecodes)
{
    // The decoders fill what is missing of a cut-off JPEG scan or bitmap
    // rather than refuse the picture.
    const QByteArray bmp = ReadAll(CorpusFile("pictures/bmp.bmp")).left(200);
    // The length in the text is that of the bytes handed in, 200, and not the one that the
    // bitmap's header claims.
    EXPECT_EQ(LoadPictureInfo(bmp), Info("Bitmap", 40, 30, 200));
    const QImage source = Pattern(300, 200);
    const QByteArray jpeg = Encode(source, "jpeg", 90);
    // The frame header comes before the compressed scan, so half the file still tells the full
    // size.
    const QByteArray cut = jpeg.left(jpeg.size() / 2);
    QImage image;
    EXPECT_EQ(LoadPictureInfo(cut, &image), Info("JPEG", 300, 200, cut.size()));
    EXPECT_EQ(MeasurePicture(cut).Width, 300);
}

TEST(PictureLoader, JpegOfKnownSizeGivesThreeLines)
{
    QByteArray jpeg = Encode(Pattern(600, 600), "jpeg", 80);
    // The padding below needs a length that is not negative, so the test stops here if the encoder
    // ever produces more.
    ASSERT_LT(jpeg.size(), 54321);
    jpeg.append(QByteArray(54321 - jpeg.size(), '\0')); // decoders ignore what follows the image
    EXPECT_EQ(LoadPictureInfo(jpeg), QStringLiteral("JPEG\r\n600x600\r\n") + FormatFileSize(54321));
    // 54321 / 1024 is about 53.05, which is written without decimals.
    EXPECT_EQ(FormatFileSize(54321), QStringLiteral("53 KB"));
}

TEST(PictureLoader, HeaderOddities)
{
    // Padding between segments, a top-down bitmap and an OS/2 bitmap header.
    QByteArray jpeg = ReadAll(CorpusFile("pictures/front.jpg"));
    // Put right behind the two byte start marker, so the reader has to skip six stray bytes to
    // find the next segment. The explicit length is needed because the bytes begin with zeros.
    jpeg.insert(2, QByteArray("\x00\x00junk", 6));
    EXPECT_EQ(MeasurePicture(jpeg).Width, 96);

    const QByteArray bmp = ReadAll(CorpusFile("pictures/bmp.bmp"));
    QByteArray topDown = bmp;
    // A negative height in a bitmap header means that the rows are stored from top to bottom. The
    // sign says nothing about the size, so 30 is expected.
    const int32_t negative = -30;
    topDown.replace(22, 4, QByteArray(reinterpret_cast<const char *>(&negative), 4));
    EXPECT_EQ(MeasurePicture(topDown).Height, 30);

    // The header length 12 at offset 14 marks the old form, in which width and height are 16-bit
    // numbers: the bytes 07 01 are 0x0107, or 263. The array ends right behind the height.
    QByteArray os2("BM\0\0\0\0\0\0\0\0\x1a\0\0\0\x0c\0\0\0\x07\x01\x05\0", 22);
    EXPECT_EQ(MeasurePicture(os2).Width, 263);
    EXPECT_EQ(MeasurePicture(os2).Height, 5);

    // The WebP size query alone for a picture stored as WebP.
    EXPECT_FALSE(MeasurePicture(jpeg, u"IMAGE/WEBP").isValid());
    // Kinds beyond the five come from Qt's header reader.
    const QByteArray tiff = Encode(Pattern(33, 17), "tiff");
    // TIFF support comes from a Qt image plugin, so this part of the test needs that plugin to be
    // installed.
    EXPECT_EQ(MeasurePicture(tiff).Width, 33);
    EXPECT_EQ(MeasurePicture(tiff).Height, 17);
}

TEST(PictureLoader, DrawFitLetterboxesOrCrops)
{
    QImage wide(200, 100, QImage::Format_RGB32);
    wide.fill(Qt::white);
    const uint32_t red = 0x0000FF; // $BBGGRR

    // 200 x 100 shrinks to 100 x 50 in this box and leaves 25 rows of background above and below.
    // Rows 5 and 95 therefore lie in the bands and row 50 in the picture.
    const QImage boxed = DrawFit(wide, 100, 100, false, red);
    ASSERT_EQ(boxed.size(), QSize(100, 100));
    EXPECT_EQ(boxed.pixelColor(50, 5), QColor(Qt::red));    // band above
    EXPECT_EQ(boxed.pixelColor(50, 95), QColor(Qt::red));   // band below
    EXPECT_EQ(boxed.pixelColor(50, 50), QColor(Qt::white)); // the picture

    // With the flag set, the result takes the size of the scaled picture instead of the box, so
    // there are no bands and the corner pixel is already white.
    const QImage cropped = DrawFit(wide, 100, 100, true, red);
    EXPECT_EQ(cropped.size(), QSize(100, 50));
    EXPECT_EQ(cropped.pixelColor(0, 0), QColor(Qt::white));

    // A tall picture in a wide box spans the height; a box without width is
    // the picture's own size.
    EXPECT_EQ(DrawFit(QImage(100, 300, QImage::Format_RGB32), 300, 150, true, 0).size(), QSize(50, 150));
    EXPECT_EQ(DrawFit(wide, 0, 0, true, 0).size(), QSize(200, 100));
    // A null source gives a null result, not a box filled with the background.
    EXPECT_TRUE(DrawFit(QImage(), 10, 10, true, 0).isNull());

    // Transparent parts take the background.
    QImage clear(10, 10, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    EXPECT_EQ(DrawFit(clear, 0, 0, true, red).pixelColor(5, 5), QColor(Qt::red));
}

// The three pictures are encoded anew for each test and stay constant, so tests can compare bytes
// with them. Their widths of 1000 and 400 are chosen around the fixed boxes of 200 to 500: the
// first is wider than each box, the others only than the smaller ones.
class CoverSizeMode : public ::testing::Test {
protected:
    // Width and height matter for the modes that read them, such as 5; modes 1 to 4 bring their
    // own box whatever is passed here.
    static TCoverSizeOptions Mode(int mode, int w = 600, int h = 600)
    {
        TCoverSizeOptions o;
        o.Mode = mode;
        o.Width = w;
        o.Height = h;
        o.Quality = 85;
        return o;
    }
    // The picture as another decoder sees it.
    static QImage Decoded(const TEmbeddedArt &art) { return QImage::fromData(art.PData); }
    // Checks the stored type, the start marker and a real decode. Naming the format makes Qt use
    // its JPEG reader instead of choosing one by the content.
    static bool IsJpeg(const TEmbeddedArt &art)
    {
        return art.MIME == u"image/jpeg" && art.PData.startsWith("\xFF\xD8") &&
               !QImage::fromData(art.PData, "jpeg").isNull();
    }

    const QByteArray bigJpeg = Encode(Pattern(1000, 800), "jpeg", 95);
    const QByteArray smallPng = Encode(Pattern(400, 400), "png");
    const QByteArray tallPng = Encode(Pattern(400, 1200), "png");
};

TEST_F(CoverSizeMode, FixedBoxesShrinkOnlyWiderPictures)
{
    struct Case {
        int mode;
        QSize jpegAfter;
    };
    // The boxes are squares of 200, 300, 400 and 500, and the picture has a ratio of 10 to 8, so
    // the width sets the scale: 200 wide gives 160 high.
    const Case cases[] = {{1, {200, 160}}, {2, {300, 240}}, {3, {400, 320}}, {4, {500, 400}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        TMetaData md;
        md.AddPicture(Art(bigJpeg, "image/jpeg", 3, "Front"));
        md.AddPicture(Art(smallPng, "image/png", 4, "Back"));
        md.AddPicture(Art(tallPng, "image/png", 5, "Tall"));
        ApplyCoverSizeMode(md, Mode(c.mode));

        const TEmbeddedArt &front = *md.Pictures[0];
        EXPECT_TRUE(IsJpeg(front));
        EXPECT_EQ(Decoded(front).size(), c.jpegAfter);
        // Description and type stay with the picture when its data is replaced.
        EXPECT_EQ(front.Description, u"Front");
        EXPECT_EQ(front.PType, 3);
        // 400 wide: shrunk by boxes below 400, kept whole by the 400 and 500 boxes,
        // however tall.
        for (int i : {1, 2}) {
            const TEmbeddedArt &png = *md.Pictures[i];
            // Kept whole means byte for byte: the PNG is not even encoded again, and its MIME type
            // stays.
            if (c.mode >= 3) {
                EXPECT_EQ(png.MIME, u"image/png");
                EXPECT_EQ(png.PData, i == 1 ? smallPng : tallPng);
            } else {
                EXPECT_TRUE(IsJpeg(png));
                // In the tall picture the height sets the scale. 400 x 1200 in the box of 200
                // shrinks to a sixth, and 66.7 rounds to 67; in the box of 300 it shrinks to a
                // quarter, which gives 100.
                EXPECT_EQ(Decoded(png).width(), c.mode == 1 ? (i == 1 ? 200 : 67) : (i == 1 ? 300 : 100));
            }
        }
    }
}

TEST_F(CoverSizeMode, QualitySettingReachesTheEncoder)
{
    TMetaData low;
    TMetaData high;
    low.AddPicture(Art(bigJpeg, "image/jpeg"));
    high.AddPicture(Art(bigJpeg, "image/jpeg"));
    // Mode 4 has to shrink a picture 1000 wide, so both records are sure to pass through the
    // encoder. The same source and size leave quality as the one difference.
    TCoverSizeOptions o = Mode(4);
    o.Quality = 10;
    ApplyCoverSizeMode(low, o);
    o.Quality = 100;
    ApplyCoverSizeMode(high, o);
    // Asks for less than half the length, a gap too wide to come from chance differences in
    // encoding.
    EXPECT_LT(low.Pictures[0]->PData.size() * 2, high.Pictures[0]->PData.size());
    EXPECT_EQ(Decoded(*low.Pictures[0]).size(), QSize(500, 400));
}

TEST_F(CoverSizeMode, OwnBoxAndReencoding)
{
    {
        // Mode 5: a box without height counts as 600 high.
        TMetaData md;
        md.AddPicture(Art(bigJpeg, "image/jpeg"));
        ApplyCoverSizeMode(md, Mode(5, 300, 0));
        EXPECT_EQ(Decoded(*md.Pictures[0]).size(), QSize(300, 240));
    }
    {
        TMetaData md;
        md.AddPicture(Art(bigJpeg, "image/jpeg"));
        // A negative height also counts as 600. In a box of 900 x 600 the height sets the scale:
        // 800 becomes 600, and 1000 becomes 750.
        ApplyCoverSizeMode(md, Mode(5, 900, -5));
        EXPECT_EQ(Decoded(*md.Pictures[0]).size(), QSize(750, 600));
    }
    {
        // Width 0: every picture re-encoded at its own size.
        TMetaData md;
        md.AddPicture(Art(smallPng, "image/png"));
        // With width 0 the height of 300 has no effect either, so the picture keeps its 400 rows.
        ApplyCoverSizeMode(md, Mode(5, 0, 300));
        EXPECT_TRUE(IsJpeg(*md.Pictures[0]));
        EXPECT_EQ(Decoded(*md.Pictures[0]).size(), QSize(400, 400));
    }
    {
        // Mode 6: JPEGs too; what cannot be drawn stays as it is.
        TMetaData md;
        md.AddPicture(Art(bigJpeg, "image/jpeg", 3, "Front"));
        md.AddPicture(Art(smallPng, "image/png", 4));
        // The MIME type claims a JPEG, but the bytes hold no picture. It must come through
        // unchanged, as must the unknown type that follows.
        md.AddPicture(Art(QByteArray(63, '\xFF'), "image/jpeg", 5));
        md.AddPicture(Art(QByteArray(500, 'z'), "image/x-unknown", 6));
        ApplyCoverSizeMode(md, Mode(6));
        EXPECT_TRUE(IsJpeg(*md.Pictures[0]));
        // The size stays the same, so different bytes are the proof that a picture which already
        // was a JPEG was encoded again.
        EXPECT_NE(md.Pictures[0]->PData, bigJpeg);
        EXPECT_EQ(Decoded(*md.Pictures[0]).size(), QSize(1000, 800));
        EXPECT_TRUE(IsJpeg(*md.Pictures[1]));
        EXPECT_EQ(Decoded(*md.Pictures[1]).size(), QSize(400, 400));
        EXPECT_EQ(md.Pictures[2]->PData, QByteArray(63, '\xFF'));
        EXPECT_EQ(md.Pictures[3]->MIME, u"image/x-unknown");
        EXPECT_EQ(md.Pictures[3]->PData, QByteArray(500, 'z'));
    }
    {
        // Mode 0 and values outside 0-7 leave the pictures alone.
        for (int mode : {0, 8, -1}) {
            TMetaData md;
            md.AddPicture(Art(bigJpeg, "image/jpeg"));
            ApplyCoverSizeMode(md, Mode(mode));
            EXPECT_EQ(md.Pictures[0]->PData, bigJpeg);
        }
    }
}

TEST_F(CoverSizeMode, WebpIsMeasuredByItsSizeQuery)
{
    const QByteArray wide = Encode(Pattern(600, 300), "webp", 90);
    const QByteArray tall = Encode(Pattern(400, 900), "webp", 90);
    // Stops the test if Qt has no WebP writer, because the empty data would say nothing about
    // measuring.
    ASSERT_FALSE(wide.isEmpty());
    TMetaData md;
    md.AddPicture(Art(wide, "image/webp"));
    md.AddPicture(Art(tall, "image/WEBP"));
    // The box is 500 wide. 600 x 300 shrinks to 500 x 250, while 400 x 900 is narrower than the
    // box and stays as it is, its height notwithstanding.
    ApplyCoverSizeMode(md, Mode(4));
    EXPECT_TRUE(IsJpeg(*md.Pictures[0]));
    EXPECT_EQ(Decoded(*md.Pictures[0]).size(), QSize(500, 250));
    EXPECT_EQ(md.Pictures[1]->PData, tall);
    EXPECT_EQ(md.Pictures[1]->MIME, u"image/WEBP");
}

TEST_F(CoverSizeMode, OverrideFileReplacesTheFirstPicture)
{
    TempDir dir;
    const QString png = dir.file("front.png");
    const QString odd = dir.file("front.pic");
    // Both files hold the same bytes, so a different MIME type in the results can only come from
    // the file name.
    ASSERT_TRUE(WriteAll(png, smallPng));
    ASSERT_TRUE(WriteAll(odd, smallPng));

    TCoverSizeOptions o = Mode(7);
    o.File = png;
    TMetaData md;
    md.AddPicture(Art(bigJpeg, "image/jpeg", 4, "Old"));
    md.AddPicture(Art(tallPng, "image/png", 5, "Second"));
    // The new picture takes the first place with type 3 and no description; nothing carries over
    // from the old one. The second picture keeps its place and its bytes.
    ApplyCoverSizeMode(md, o);
    ASSERT_EQ(md.Pictures.size(), 2u);
    EXPECT_EQ(md.Pictures[0]->PData, smallPng);
    EXPECT_EQ(md.Pictures[0]->MIME, u"image/png");
    EXPECT_EQ(md.Pictures[0]->PType, 3);
    EXPECT_TRUE(md.Pictures[0]->Description.isEmpty());
    EXPECT_EQ(md.Pictures[1]->PData, tallPng);

    // Into an empty record, with an extension of no known kind.
    TMetaData empty;
    // Without a picture to replace, the file becomes the first one. The unknown extension leaves
    // the MIME type empty, although the bytes are a PNG.
    o.File = odd;
    ApplyCoverSizeMode(empty, o);
    ASSERT_EQ(empty.Pictures.size(), 1u);
    EXPECT_TRUE(empty.Pictures[0]->MIME.isEmpty());
    EXPECT_EQ(empty.Pictures[0]->PData, smallPng);

    // A missing file changes nothing.
    TMetaData kept;
    kept.AddPicture(Art(bigJpeg, "image/jpeg"));
    o.File = dir.file("missing.jpg");
    ApplyCoverSizeMode(kept, o);
    EXPECT_EQ(kept.Pictures[0]->PData, bigJpeg);
}

// Qt's reader stops at 128 MB by default; the library's own limit is the pixel
// cap, checked from the header before any decode.
TEST(PictureLoader, LargePicturesDecodeUpToThePixelCap)
{
    // 36 million pixels of 4 bytes take 144,000,000 bytes when decoded, which is beyond Qt's
    // default limit. The single colour keeps the encoded file small.
    QImage big(6000, 6000, QImage::Format_RGB32);
    big.fill(qRgb(40, 90, 160));
    const QByteArray jpeg = Encode(big, "jpeg", 90);
    // Frees the source before the decoder needs the same amount of memory again.
    big = QImage();
    QImage decoded;
    EXPECT_EQ(LoadPictureInfo(jpeg, &decoded), Info(QStringLiteral("JPEG"), 6000, 6000, jpeg.size()));
    EXPECT_EQ(decoded.size(), QSize(6000, 6000));
    decoded = QImage();

    TMetaData md;
    md.AddPicture(Art(jpeg, QStringLiteral("image/jpeg")));
    TCoverSizeOptions options;
    // A box of 200, so the cover mode has to decode the full picture before it can shrink it.
    options.Mode = 1;
    ApplyCoverSizeMode(md, options);
    EXPECT_EQ(MeasurePicture(md.Pictures.front()->PData).Width, 200);
    EXPECT_EQ(MeasurePicture(md.Pictures.front()->PData).Height, 200);

    // The frame header of a small JPEG rewritten to 7746 x 7746, just above
    // the cap: refused before any decode, and the cover mode leaves it.
    QByteArray above = Encode(Pattern(64, 64), "jpeg", 80);
    const qsizetype sof = above.indexOf("\xFF\xC0");
    ASSERT_GT(sof, 0);
    // The bytes are big-endian, high byte first: 7746 is 0x1E42, so 0x1E and 0x42 are written for
    // the height and again for the width. The result claims 60,000,516 pixels.
    above[sof + 5] = char(7746 >> 8);
    above[sof + 6] = char(7746 & 0xFF);
    above[sof + 7] = char(7746 >> 8);
    above[sof + 8] = char(7746 & 0xFF);
    ASSERT_EQ(MeasurePicture(above).pixels(), 7746LL * 7746);
    ASSERT_GT(MeasurePicture(above).pixels(), kMaxPicturePixels);
    // The image still held nothing since it was cleared above, and a refused picture must leave it
    // that way.
    EXPECT_EQ(LoadPictureInfo(above, &decoded), Info(kCorrupted, 0, 0, above.size()));
    EXPECT_TRUE(decoded.isNull());
    // Swaps the data inside the record and keeps the options. Mode 1 would shrink a picture this
    // wide, so unchanged bytes show that the cap comes first.
    md.Pictures.front()->PData = above;
    ApplyCoverSizeMode(md, options);
    EXPECT_EQ(md.Pictures.front()->PData, above);
}
