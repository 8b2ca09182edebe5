/*
 * Checks how Vorbis comment blocks and the pictures inside them are read, changed and written.
 * Most tests lay out a block by hand, load it into a TVorbisTag and compare keys, values, sizes
 * and written bytes. Loading has two forms, from a view alone or from a view together with the
 * array it lies in, and several tests run both side by side because they must not differ. The
 * picture tests build a block and parse it back, whole and damaged. The last test runs the probe
 * program on two corpus files and holds its JSON against an independent reader's dump.
 */
#include "metadata/metadata.h"
#include "metadata/toolkit/bytes.h"
#include "metadata/vorbis.h"
#include "support/testsupport.h"

#include <QProcess>

#include <iterator>

#include <gtest/gtest.h>

namespace {

// Writes a 32-bit little-endian vendor length, the vendor, the comment count, then each comment
// behind its own length. No framing byte follows. Comments go in as raw bytes, so a test can pass
// blanks, missing equals signs or invalid UTF-8 unchanged.
QByteArray block(const QByteArray &vendor, const QList<QByteArray> &comments)
{
    QByteArray out;
    ByteWriter w(out);
    w.u32le(uint32_t(vendor.size()));
    w.bytes(vendor);
    w.u32le(uint32_t(comments.size()));
    for (const QByteArray &c : comments) {
        w.u32le(uint32_t(c.size()));
        w.bytes(c);
    }
    return out;
}

} // namespace

TEST(VorbisTag, KeysAndValues)
{
    TVorbisTag t;
    ASSERT_TRUE(t.LoadFromBytes(block("vend", {"Artist=X", "NoEquals", "title=a=b", " \tpadded=v \n"})));
    EXPECT_EQ(t.Vendor(), QByteArray("vend"));
    ASSERT_EQ(t.Count(), 4);
    EXPECT_EQ(t.GetKey(0), QStringLiteral("ARTIST"));
    EXPECT_EQ(t.GetValue(u"artist"), QStringLiteral("X"));
    EXPECT_EQ(t.GetKey(1), QStringLiteral("NOEQUALS"));
    // A comment without an equals sign is all key, so its value is empty.
    EXPECT_TRUE(t.GetValueI(1).isEmpty());
    // Only the first equals sign splits key from value.
    EXPECT_EQ(t.GetValue(u"TITLE"), QStringLiteral("a=b"));
    // Blanks and control characters at the ends of a comment go.
    EXPECT_EQ(t.Comments().at(3), QStringLiteral("padded=v"));
    EXPECT_EQ(t.GetIndexOf(u"missing"), -1);
    EXPECT_TRUE(t.GetValue(u"missing").isEmpty());
}

TEST(VorbisTag, SetValueKeepsStoredKeyOrAppendsUpperCase)
{
    TVorbisTag t;
    t.LoadFromBytes(block("v", {"Artist=X"}));
    t.SetValue(QStringLiteral("artist"), QStringLiteral("  Y  "));
    // Replacing a value keeps the key's stored spelling and trims the new comment's end and the
    // blanks before the value. The append below behaves differently: it puts the key in upper case
    // and keeps the blanks around the value.
    EXPECT_EQ(t.Comments().at(0), QStringLiteral("Artist=Y"));
    t.SetValue(QStringLiteral("album"), QStringLiteral(" Z "));
    EXPECT_EQ(t.Comments().at(1), QStringLiteral("ALBUM= Z "));
    // An empty key adds nothing, so the count stays at two.
    t.SetValue(QString(), QStringLiteral("ignored"));
    EXPECT_EQ(t.Count(), 2);
    // An empty value deletes the comment, which moves ALBUM down to index 0. For a key that is not
    // there, as with genre below, it adds nothing.
    t.SetValue(QStringLiteral("ARTIST"), QString());
    ASSERT_EQ(t.Count(), 1);
    EXPECT_EQ(t.GetKey(0), QStringLiteral("ALBUM"));
    t.SetValue(QStringLiteral("genre"), QString());
    EXPECT_EQ(t.Count(), 1);
    // Indexes outside the list are ignored, on either side.
    t.DeleteI(5);
    t.DeleteI(-1);
    EXPECT_EQ(t.Count(), 1);
    t.Clear();
    EXPECT_FALSE(t.Valid());
    // Clear drops the comments, which makes the tag invalid, but the vendor outlives it.
    EXPECT_EQ(t.Vendor(), QByteArray("v"));
}

TEST(VorbisTag, RoundTripCountsBytesNotCharacters)
{
    TVorbisTag t;
    t.SetVendor("vendor");
    t.SetValue(QStringLiteral("TITLE"), QStringLiteral("é"));
    const QString lines = QStringLiteral("line one\nline two\r\nЧёрный 東京 🎵");
    t.SetValue(QStringLiteral("COMMENT"), lines);
    // The first 8 bytes are the vendor length and the comment count, then come 6 for the vendor.
    // Each comment adds a 4-byte length: TITLE= with a two-byte é makes 8, and COMMENT= makes 8
    // before the text itself. Counting characters would come out short.
    EXPECT_EQ(t.Size(), 8 + 6 + 4 + 8 + 4 + 8 + lines.toUtf8().size());
    const QByteArray bytes = t.SaveToBytes();
    EXPECT_EQ(bytes.size(), t.Size());
    TVorbisTag u;
    ASSERT_TRUE(u.LoadFromBytes(bytes));
    EXPECT_EQ(u.Comments(), t.Comments());
    EXPECT_EQ(u.GetValue(u"comment"), lines);
    EXPECT_EQ(u.SaveToBytes(), bytes);
}

// A tag read from a block it shares (a save keeping a big picture comment
// as it is) reads, changes and writes as one read from a copy does.
TEST(VorbisTag, SharedBlockReadsAndWritesAsACopy)
{
    const QByteArray big = "METADATA_BLOCK_PICTURE=" + QByteArray(3000, 'Q') + "==";
    const QByteArray noKey(2000, 'z');
    // Mixes long and short comments with ones that loading has to change: one to trim and one that
    // is not valid UTF-8. The literal for the latter is split because the letters of bad are hex
    // digits and would otherwise be read as part of the escape.
    const QByteArray comments[] = {big, noKey, " Title=trimmed\n", "ARTIST=Jörg", "\xFF\xFE" "bad=1", "Album=x"};
    const QByteArray packet = "head" + block("vendor", QList<QByteArray>(std::begin(comments), std::end(comments)));
    // The block starts 4 bytes into the packet, so a shared read that mistook the packet's start
    // for the block's would fail. The view owns nothing, so packet must stay alive and unchanged
    // while it is used.
    const QByteArrayView inside = QByteArrayView(packet).sliced(4);

    TVorbisTag copy;
    ASSERT_TRUE(copy.LoadFromBytes(inside));
    TVorbisTag shared;
    ASSERT_TRUE(shared.LoadFromBytes(packet, inside));
    EXPECT_EQ(shared.Count(), copy.Count());
    EXPECT_EQ(shared.Size(), copy.Size());
    EXPECT_EQ(shared.SaveToBytes(), copy.SaveToBytes());
    for (int i = 0; i < copy.Count(); ++i) {
        EXPECT_EQ(shared.GetKey(i), copy.GetKey(i)) << i;
        EXPECT_EQ(shared.GetValueI(i), copy.GetValueI(i)) << i;
    }
    EXPECT_EQ(shared.Comments(), copy.Comments());

    // The same changes on both: a big comment changed, one deleted, one added.
    for (TVorbisTag *t : {&copy, &shared}) {
        // The lower-case key still finds the big comment at index 0, so this replaces it instead
        // of appending. The delete after it then takes the Title comment at index 2.
        t->SetValue(QStringLiteral("metadata_block_picture"), QStringLiteral("AAAA"));
        t->DeleteI(2);
        t->SetValue(QStringLiteral("GENRE"), QStringLiteral("Rock"));
    }
    EXPECT_EQ(shared.SaveToBytes(), copy.SaveToBytes());
    EXPECT_EQ(shared.Size(), copy.Size());
    EXPECT_EQ(shared.Comments(), copy.Comments());

    // A second shared read appends after the first one's comments, which
    // keep their text.
    TVorbisTag twice;
    ASSERT_TRUE(twice.LoadFromBytes(packet, inside));
    const QByteArray other = block("v2", {big});
    // Here the block fills its whole array, so the array serves as both owner and view. Loading
    // does not clear the tag first: the six comments of the first read are followed by one more.
    ASSERT_TRUE(twice.LoadFromBytes(other, other));
    TVorbisTag expected;
    expected.LoadFromBytes(inside);
    expected.LoadFromBytes(other);
    EXPECT_EQ(twice.Comments(), expected.Comments());
    EXPECT_EQ(twice.SaveToBytes(), expected.SaveToBytes());
}

// A key is found by what GetKey gives for it, asked in any case of ASCII
// letters: comments kept as read, known keys, keys that change length in
// upper case.
TEST(VorbisTag, KeysFoundAsGetKeyGivesThem)
{
    // The ß row stores a key of six characters that is seven long in upper case, so comparing
    // lengths first would miss it. The last two rows put over a thousand bytes in the value and
    // then in the key, the latter with no equals sign at all.
    const struct {
        QByteArray comment;
        QString asked;
        QString key;
    } cases[] = {
        {"title=a", QStringLiteral("Title"), QStringLiteral("TITLE")},
        {"Custom Key=b", QStringLiteral("custom KEY"), QStringLiteral("CUSTOM KEY")},
        {"stra\xC3\x9F" "e=c", QStringLiteral("Strasse"), QStringLiteral("STRASSE")},
        {"\xC3\xA9t\xC3\xA9=d", QStringLiteral("\u00C9T\u00C9"), QStringLiteral("\u00C9T\u00C9")},
        {"NoEquals", QStringLiteral("noequals"), QStringLiteral("NOEQUALS")},
        {"Lyrics=" + QByteArray(1100, 'x'), QStringLiteral("lyrics"), QStringLiteral("LYRICS")},
        {QByteArray(1100, 'k'), QString(1100, u'k'), QString(1100, u'K')},
    };
    for (const auto &c : cases) {
        const QByteArray packet = "head" + block("v", {c.comment});
        const QByteArrayView inside = QByteArrayView(packet).sliced(4);
        TVorbisTag copy;
        TVorbisTag shared;
        ASSERT_TRUE(copy.LoadFromBytes(inside));
        ASSERT_TRUE(shared.LoadFromBytes(packet, inside));
        for (const TVorbisTag *t : {&copy, &shared}) {
            EXPECT_EQ(t->GetKey(0), c.key) << c.comment.left(20).constData();
            EXPECT_EQ(t->GetIndexOf(c.asked), 0) << c.comment.left(20).constData();
            // The key that GetKey returned has to find its own comment again, or callers could not
            // look up what they were just given.
            EXPECT_EQ(t->GetIndexOf(c.key), 0) << c.comment.left(20).constData();
            EXPECT_EQ(t->GetIndexOf(u"other"), -1);
        }
    }
}

// Size counts the bytes written also for texts the encoder has to mend.
TEST(VorbisTag, SizeMatchesTheBytesWritten)
{
    TVorbisTag t;
    t.SetVendor("v");
    // Together the two units form one character of four UTF-8 bytes. The comments after it leave
    // each half on its own: a high one before a letter, a low one at the end, and a high one at
    // the end. None of those has a valid encoding, so Size must count whatever the writer puts in
    // their place.
    const char16_t pair[] = {0xD83C, 0xDFB5};
    t.AddComment(QStringLiteral("A=") + QString::fromUtf16(pair, 2));
    t.AddComment(QStringLiteral("B=") + QChar(0xD83C) + u'x');
    t.AddComment(QStringLiteral("C=") + QChar(0xDFB5));
    t.AddComment(QStringLiteral("D=") + QChar(0xD83C));
    t.AddComment(QStringLiteral("E=\u00E9\u6771"));
    EXPECT_EQ(t.Size(), t.SaveToBytes().size());
}

// A failed load returns false but keeps the comments read before the bad length, so callers must
// look at the result and not just at the count.
TEST(VorbisTag, DeclaredLengthsPastTheEndStopReading)
{
    const QByteArray good = block("vendor", {"A=1", "B=2"});
    struct Case {
        const char *name;
        QByteArray data;
        int comments;
    } cases[] = {
        {"empty", QByteArray(), 0},
        {"vendor past end", QByteArray::fromHex("ffffff7f") + "abc", 0},
        {"huge count",
         block("v", {}).chopped(4) + QByteArray::fromHex("ffffffff") + QByteArray::fromHex("03000000") + "A=1", 1},
        {"comment past end", good.chopped(1), 1},
    };
    for (const auto &c : cases) {
        TVorbisTag t;
        EXPECT_FALSE(t.LoadFromBytes(c.data)) << c.name;
        EXPECT_EQ(t.Count(), c.comments) << c.name;
    }
}

TEST(PictureBlock, RoundTripAndBase64)
{
    TEmbeddedArt art;
    art.PType = 3;
    art.MIME = QStringLiteral("image/png");
    art.Description = QStringLiteral("Задняя обложка");
    art.PData = QByteArray("\x89PNG\r\n\x1a\nrest", 12);
    const QByteArray body = BuildPictureBlock(art);
    // The fixed part is eight 32-bit fields, 32 bytes: type, MIME length, description length,
    // width, height, depth, colours and data length. Then come 9 bytes of MIME type, the
    // description in UTF-8 and 12 of data.
    EXPECT_EQ(body.size(), 32 + 9 + art.Description.toUtf8().size() + 12);
    TEmbeddedArt back;
    ASSERT_TRUE(ParsePictureComment(BuildPictureComment(art), back));
    EXPECT_EQ(back.PType, 3);
    EXPECT_EQ(back.MIME, art.MIME);
    EXPECT_EQ(back.Description, art.Description);
    EXPECT_EQ(back.PData, art.PData);
}

TEST(PictureBlock, EveryLengthChecked)
{
    TEmbeddedArt art;
    art.PType = 4;
    art.MIME = QStringLiteral("image/jpeg");
    art.Description = QStringLiteral("d");
    art.PData = QByteArray(100, 'x');
    const QByteArray body = BuildPictureBlock(art);

    // Cut anywhere inside the fixed fields or texts: refused.
    for (qsizetype cut : {0, 3, 7, 10, 18, 20, 30, 40}) {
        TEmbeddedArt a;
        // The MIME type takes offsets 8 to 17, the description length 18 to 21, the description
        // 22, the four picture measures 23 to 38 and the data length 39 to 42. Even the longest
        // cut, 40, therefore ends inside the data length.
        EXPECT_FALSE(ParsePictureBlock(body.left(cut), a)) << cut;
    }
    // A MIME length that claims more than there is.
    QByteArray bad = body;
    // Offset 4 is the MIME length. The value is so near the top of 32 bits that adding an offset
    // to it in 32 bits would wrap round and look small.
    putU32be(bad.data() + 4, 0xFFFFFFF0u);
    TEmbeddedArt a;
    EXPECT_FALSE(ParsePictureBlock(bad, a));
    // A data length past the end gives the bytes that are there.
    QByteArray longer = body;
    // The data length sits just before the 100 data bytes, hence 104 from the end. Unlike the text
    // lengths, one that is too large here is not an error.
    putU32be(longer.data() + longer.size() - 104, 0x7FFFFFFFu);
    TEmbeddedArt b;
    ASSERT_TRUE(ParsePictureBlock(longer, b));
    EXPECT_EQ(b.PData, art.PData);
    // Garbage base64 is no picture.
    TEmbeddedArt c;
    EXPECT_FALSE(ParsePictureComment(u"!!not base64!!", c));
}

TEST(VorbisProbe, ShowsCommentsPicturesAndStream)
{
    using namespace testsupport;
    const QString ogg = CorpusFile(ToQString(ManifestEntry(QStringLiteral("ogg-opus"))["path"]));
    const QString flac = CorpusFile(ToQString(ManifestEntry(QStringLiteral("flac"))["path"]));
    QProcess p;
    p.start(QStringLiteral(MELODEX_METAPROBE), {QStringLiteral("tags"), ogg, flac});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
    // The probe prints one JSON line per file in argument order, which is what lets the loop pair
    // lines with files by index.
    ASSERT_EQ(lines.size(), 2);
    const QString files[] = {ogg, flac};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(ToStd(files[i]));
        const auto probe = nlohmann::json::parse(lines[i].toStdString());
        const auto dump = OracleDump(files[i]);
        const auto &v = probe["tags"]["vorbis"];
        EXPECT_EQ(v["container"], i == 0 ? "ogg" : "flac");
        EXPECT_EQ(v["vendor"], dump["tag_info"]["vorbis"]["vendor"]);
        // The probe lists comments as key and value pairs in file order, while the dump groups
        // values under each key. Regrouping keeps the order of repeated keys' values, so that
        // order is compared too.
        nlohmann::json byKey = nlohmann::json::object();
        for (const auto &pair : v["comments"]) {
            byKey[pair[0].get<std::string>()].push_back(pair[1]);
        }
        EXPECT_EQ(byKey, dump["tags"]["vorbis"]);
        // Stops the test on a different count, since the loop below indexes both lists with the
        // same k.
        ASSERT_EQ(v["pictures"].size(), dump["pictures"].size());
        for (size_t k = 0; k < v["pictures"].size(); ++k) {
            for (const char *field : {"type", "mime", "description", "length", "sha1"}) {
                EXPECT_EQ(v["pictures"][k][field], dump["pictures"][k][field]) << field;
            }
        }
        EXPECT_EQ(probe["stream"]["Valid"], true);
        EXPECT_EQ(probe["stream"]["SampleRate"], i == 0 ? 48000 : 44100);
    }
    EXPECT_EQ(nlohmann::json::parse(lines[0].toStdString())["stream"]["Codec"], "Opus");
    EXPECT_EQ(nlohmann::json::parse(lines[1].toStdString())["stream"]["BitsPerSample"], 16);
}
