// Downloaded pictures: what counts as one, the thumbnails' squares, and the
// names and writes of saved covers.

#include "online/picturedl.h"
#include "online/webresults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Checks how downloaded bytes become thumbnails and saved covers. The leading bytes decide a
// picture's kind, the kind decides the extension of the saved name, and saving brings both
// together on disk. The last test covers the store of releases and records that also holds the
// thumbnails. No state passes between tests: each one that needs a results object or a temporary
// folder makes its own. A fixture that cannot be opened reads as an empty array, so it shows up as
// a failed comparison.
QByteArray Fixture(const char *name)
{
    QFile f(QStringLiteral(MELODEX_SOURCE_DIR "/tests/online/fixtures/pictures/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A missing file and an empty one both read as an empty array, so only a comparison with non-empty
// bytes proves that the file exists.
QByteArray ReadAll(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(PictureDownloadTest, OnlyWholeSignaturesMakeAPicture)
{
    // 2 + 12 bytes make the 14-byte file header; the next four hold 40 as a little-endian number.
    // The length has to be passed, because the zero bytes would otherwise end the literal early.
    QByteArray bmp("BM");
    bmp.append(12, '\0');
    bmp.append("\x28\0\0\0", 4); // the 40-byte info header
    // The RIFF rows pass their length of 16 for the same reason: read as a C string, each would
    // stop after five bytes, before the WEBP or WAVE mark that tells them apart.
    struct Case {
        QByteArray bytes;
        TPictureKind kind;
        const char *why;
    } cases[] = {
        {Fixture("cover.jpg"), TPictureKind::Jpeg, "JPEG"},
        {Fixture("cover.png"), TPictureKind::Png, "PNG"},
        {"GIF89a....", TPictureKind::Gif, "GIF 89a"},
        {"GIF87a....", TPictureKind::Gif, "GIF 87a"},
        {bmp, TPictureKind::Bmp, "a bitmap's file and info headers"},
        {QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16), TPictureKind::Webp, "WebP"},
        {QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16), TPictureKind::Unknown, "a RIFF file of sound"},
        {"BMW club news and more text..", TPictureKind::Unknown, "a text beginning with BM"},
        {"GIF is a picture format", TPictureKind::Unknown, "a text beginning with GIF"},
        {"\xFF\xD8", TPictureKind::Unknown, "half a JPEG signature"},
        {"\x89PNG\r\n", TPictureKind::Unknown, "a cut PNG signature"},
        {"<!DOCTYPE html><html><body>Not found</body></html>", TPictureKind::Unknown, "an error page"},
        {"", TPictureKind::Unknown, "nothing"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DownloadedPictureKind(c.bytes), c.kind) << c.why;
    }
}

TEST(PictureDownloadTest, ThumbnailsAreAlwaysOneSquare)
{
    TWebResults results;
    results.SetThumbnailLook(30, 0x00FF00); // green, $BBGGRR
    const QByteArray png = Fixture("cover.png");
    // The padding brings the page to over 150 bytes, more than the cut picture below, so its
    // shortness cannot be what makes it blank.
    const QByteArray html("<html><head><title>Cover</title></head><body>" + QByteArray(100, ' ') + "</body></html>");
    AddThumbnail(results, &png);
    AddThumbnail(results, nullptr); // a failed download
    AddThumbnail(results, &html);
    // A pointer to an empty array is a different input from the null pointer above, and has to end
    // the same way.
    const QByteArray empty;
    AddThumbnail(results, &empty);
    // The PNG signature takes 8 bytes, so these 70 still begin like a picture; the blank has to
    // come from failing to read the rest.
    const QByteArray cut = png.left(70); // a picture's start, not a picture
    AddThumbnail(results, &cut);

    const auto &thumbs = results.Thumbnails();
    // Every call adds one thumbnail, failed or not, which keeps positions in step with the calls.
    // The indexes below rely on this count.
    ASSERT_EQ(thumbs.size(), 5u);
    for (const TThumbnail &t : thumbs) {
        EXPECT_EQ(t.Image.size(), QSize(30, 30));
    }
    EXPECT_FALSE(thumbs[0].Blank);
    for (size_t i = 1; i < thumbs.size(); ++i) {
        EXPECT_TRUE(thumbs[i].Blank) << i;
        EXPECT_EQ(thumbs[i].Image.pixelColor(15, 15), QColor(0, 255, 0)) << i;
    }
    // The 40x20 picture fits the width; the background shows above and below.
    EXPECT_EQ(thumbs[0].Image.pixelColor(15, 2), QColor(0, 255, 0));
    // Scaled by 30/40 the picture is 30x15 and covers roughly rows 7 to 22, so row 15 lies inside
    // it and row 2 above it.
    EXPECT_NE(thumbs[0].Image.pixelColor(5, 15), QColor(0, 255, 0));
}

TEST(PictureDownloadTest, SavedNamesFollowTheBytes)
{
    // In these rows the extension changes only where it is a JPEG one and the bytes are of another
    // known kind.
    struct Case {
        const char *name;
        TPictureKind kind;
        const char *out;
        const char *why;
    } cases[] = {
        {"/m/cover1.jpg", TPictureKind::Png, "/m/cover1.png", "a JPEG name for PNG bytes"},
        {"/m/cover.JPEG", TPictureKind::Jpeg, "/m/cover.JPEG", "a JPEG name of another spelling stays"},
        {"/m/cover.jpg", TPictureKind::Webp, "/m/cover.webp", "WebP"},
        {"/m/cover", TPictureKind::Gif, "/m/cover", "no extension: the user's choice"},
        {"/m/cover.art", TPictureKind::Gif, "/m/cover.art", "an extension of the user's"},
        {"/m.d/.jpg", TPictureKind::Png, "/m.d/.jpg", "a dot file is no extension"},
        {"/m/a.jpg", TPictureKind::Unknown, "/m/a.jpg", "unknown bytes"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PictureFileNameFor(QString::fromLatin1(c.name), c.kind), QString::fromLatin1(c.out)) << c.why;
    }
    // 251 bytes of name and ".jpg" fit; ".webp" would not.
    const QString longName = QStringLiteral("/m/") + QString(251, QLatin1Char('x')) + QStringLiteral(".jpg");
    // The limit counts the last part of the path, not the folder: 251 + 4 = 255 bytes, against 256
    // with ".webp". The name then keeps an extension that does not match rather than grow too long
    // to create.
    EXPECT_EQ(PictureFileNameFor(longName, TPictureKind::Webp), longName);
}

TEST(PictureDownloadTest, CoverBaseNamesFromServerData)
{
    // For "../../etc/passwd" the separators become commas, giving "..,..,etc,passwd", and the
    // leading dots go. The dots left inside do no harm without a separator. " . " has nothing left
    // after such trimming, so it takes the fallback.
    struct Case {
        QString text;
        QString out;
        const char *why;
    } cases[] = {
        {QStringLiteral("A/B: C?"), QStringLiteral("A,B- C!"), "separators and reserved characters"},
        {QStringLiteral("../../etc/passwd"), QStringLiteral(",..,etc,passwd"), "no way up"},
        {QStringLiteral(".hidden"), QStringLiteral("hidden"), "never hidden"},
        {QStringLiteral(" . "), QStringLiteral("cover"), "never empty"},
        {QString(), QStringLiteral("cover"), "nothing: the fallback"},
        {QStringLiteral("a\nb\tc"), QStringLiteral("a b c"), "control characters"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CoverBaseName(c.text), c.out) << c.why;
    }
    // Long names are cut whole characters at a time, leaving room for an
    // index and the longest extension.
    const QString longText = QString(300, QChar(0x00E9)) + QStringLiteral("x");
    const QString base = CoverBaseName(longText);
    // 4 bytes are kept for the index and 5 for an extension such as ".webp", which leaves 246. At
    // 2 bytes a letter that is 123 letters.
    EXPECT_LE(base.toUtf8().size() + 4 + 5, 255);
    // The lower bound catches a cut that takes too much: with two-byte letters at most one byte
    // can stay unused.
    EXPECT_GE(base.toUtf8().size() + 4 + 5, 254);
    EXPECT_TRUE(base.startsWith(QChar(0x00E9)));
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\xB5").repeated(100);
    // Each of these is a surrogate pair in UTF-16, so a cut through the middle of one would leave
    // a high surrogate at the end.
    EXPECT_FALSE(CoverBaseName(emoji).back().isHighSurrogate());
}

TEST(PictureDownloadTest, SavingWritesThePictureWholeOrNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray jpg = Fixture("cover.jpg");
    const QByteArray png = Fixture("cover.png");
    const QString target = dir.filePath(QStringLiteral("cover1.jpg"));

    QString saved;
    EXPECT_EQ(SavePicture(target, jpg, &saved), TSaveOutcome::Saved);
    EXPECT_EQ(saved, target);
    EXPECT_EQ(ReadAll(target), jpg);

    // An error page answered with 200 replaces nothing.
    EXPECT_EQ(SavePicture(target, "<html>Not found</html>", &saved), TSaveOutcome::NotAPicture);
    // The name from the first save must be gone, or a caller would take the refused picture for a
    // saved one.
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_EQ(ReadAll(target), jpg);
    EXPECT_EQ(SavePicture(target, QByteArray()), TSaveOutcome::Empty);

    // PNG bytes get a PNG name; an older file of that name is replaced.
    const QString pngName = dir.filePath(QStringLiteral("cover1.png"));
    // The temporary QFile creates an empty file and closes it at the end of the statement, so the
    // save meets an existing file of that name.
    ASSERT_TRUE(QFile(pngName).open(QIODevice::WriteOnly));
    EXPECT_EQ(SavePicture(target, png, &saved), TSaveOutcome::Saved);
    EXPECT_EQ(saved, pngName);
    EXPECT_EQ(ReadAll(pngName), png);
    EXPECT_EQ(ReadAll(target), jpg);

    // A folder that does not exist: no file, nothing left behind.
    const QString missing = dir.filePath(QStringLiteral("none/cover.jpg"));
    EXPECT_EQ(SavePicture(missing, jpg), TSaveOutcome::WriteFailed);
    EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("none"))).exists());
    // The list also covers the saves before this one: a temporary file left by any of them would
    // appear here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"cover1.jpg", "cover1.png"}));
    // A folder in the way.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("cover2.jpg")));
    // JPEG bytes keep the .jpg name, so the write aims at the folder itself.
    EXPECT_EQ(SavePicture(dir.filePath(QStringLiteral("cover2.jpg")), jpg), TSaveOutcome::WriteFailed);
}

TEST(WebResultsTest, ReleasesTheirRecordsAndTheFirstRecordRule)
{
    TWebResults results;
    TWebRow row;
    row.stext = QStringLiteral("r1");
    // The number returned is the release's position, which the calls up to EndRelease need.
    int r = results.BeginRelease(row);
    results.AddHeading(r, QStringLiteral("Disc 1"));
    results.AddTrack(r, std::make_unique<TMetaData>(), QStringLiteral("1"));
    results.AddTrack(r, std::make_unique<TMetaData>(), QStringLiteral("2"));
    results.EndRelease(r);
    row.stext = QStringLiteral("r2");
    r = results.BeginRelease(row);
    results.EndRelease(r); // a release without records

    EXPECT_EQ(results.Releases()[0].Children[0].Kind, TWebRowKind::Heading);
    // Headings own no record, hence -1 in place of a record number.
    EXPECT_EQ(results.Releases()[0].Children[0].tag, -1);
    EXPECT_EQ(results.Record(1)._sort, QStringLiteral("r1"));
    // Records are numbered apart from the rows: the heading is child 0, so children 1 and 2 hold
    // records 0 and 1.
    EXPECT_EQ(results.RecordsOf(0), (std::vector<int>{0, 1}));
    EXPECT_NE(results.FirstRecord(0), nullptr);
    // Its tag points past the records: no first record.
    EXPECT_EQ(results.Releases()[1].Row.tag, 2);
    EXPECT_EQ(results.FirstRecord(1), nullptr);
    EXPECT_TRUE(results.RecordsOf(1).empty());

    results.SetChecked(0, 1, false);
    EXPECT_FALSE(results.Releases()[0].Children[1].check);
    results.SetChecked(0, 0, true); // a heading has no check box
    EXPECT_FALSE(results.Releases()[0].Children[0].check);

    EXPECT_EQ(results.NextThumbIndex(), 0);
    EXPECT_EQ(results.NextThumbIndex(), 1);
    results.Clear();
    // Back at -1, so that the next index handed out would be 0 again.
    EXPECT_EQ(results.ThumbIndex(), -1);
    EXPECT_EQ(results.ReleaseCount(), 0);
    EXPECT_EQ(results.RecordCount(), 0);
}

} // namespace
