/*
 * Tests ID3v2 tags from raw bytes up to saved files. Small builders assemble headers, frames and
 * encoded text by hand, so reading is tested without the writer. The reading tests feed these
 * bytes, or corpus and sample files, to TID3v2Tag and look at its text frames, its pictures and
 * the Valid and Damaged states. The writing tests change values, save, and then compare bytes,
 * read the result back or ask an independent reader through OracleDump. A typical edit runs in a
 * fixed order: read, ClearTag, SetValue, save, where the save merges the values with the tag
 * already in the file.
 */
#include "metadata/id3v2.h"

#include "metadata/bridge/bridge.h"
#include "metadata/metainfo.h"
#include "metadata/toolkit/bytes.h"
#include "metadata/toolkit/codepage.h"
#include "script/settings.h"
#include "support/testsupport.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>
#include <zlib.h>

using namespace testsupport;

namespace {

// ---- building tags by hand ----

QByteArray syncsafe(uint32_t v)
{
    // Seven bits go into each byte, so 256 becomes 00 00 02 00 and 0x0FFFFFFF is the largest value
    // that fits.
    QByteArray out;
    ByteWriter(out).syncsafe32(v);
    return out;
}

QByteArray frame(const char *id, const QByteArray &data, int version = 3, uint8_t status = 0, uint8_t format = 0)
{
    // The identifier is written as given, so it must have three characters for version 2 and four
    // otherwise. The size counts the data alone, without the header of 6 or 10 bytes. Status and
    // format are ignored for version 2, whose frames have no flags.
    QByteArray out(id);
    ByteWriter w(out);
    if (version == 2) {
        w.u24be(uint32_t(data.size()));
    } else {
        if (version == 4) {
            // Below 128 the syncsafe and the plain form are the same bytes. That is why short
            // frames built with the default version 3 can also stand in 2.4 tags in these tests.
            w.syncsafe32(uint32_t(data.size()));
        } else {
            w.u32be(uint32_t(data.size()));
        }
        w.u8(status);
        w.u8(format);
    }
    w.bytes(data);
    return out;
}

QByteArray tag(int version, const QByteArray &body, uint8_t flags = 0, int padding = 0)
{
    // The size field counts body and padding but not these ten header bytes. The flags only set
    // the bits: a caller that sets 0x40 puts the extended header into the body itself, and one
    // that sets 0x10 appends the footer.
    QByteArray out("ID3");
    ByteWriter w(out);
    w.u8(uint8_t(version));
    w.u8(0);
    w.u8(flags);
    w.syncsafe32(uint32_t(body.size() + padding));
    w.bytes(body);
    w.zeros(padding);
    return out;
}

QByteArray latin(const char *s)
{
    // Stops at the first zero byte; data with zeros inside needs a QByteArray with an explicit
    // length.
    return QByteArray(s);
}

// Encoding byte 0 text frame.
QByteArray text0(const char *s)
{
    return QByteArray(1, '\0') + latin(s);
}

QByteArray utf16le(const QString &s, bool bom = true)
{
    // Works on UTF-16 units, low byte first, so a character outside the BMP comes out as its two
    // surrogates. The mark can be left out because a later value in the same frame may lack one.
    QByteArray out;
    if (bom) {
        out += "\xFF\xFE";
    }
    for (QChar c : s) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

QByteArray utf16be(const QString &s)
{
    // No byte order mark here: encoding byte 2 already says that the high byte comes first.
    QByteArray out;
    for (QChar c : s) {
        out.append(char(c.unicode() >> 8));
        out.append(char(c.unicode() & 0xFF));
    }
    return out;
}

QByteArray zlibCompress(const QByteArray &in)
{
    // compressBound gives the worst case for the buffer; compress then overwrites n with the
    // length it really used.
    uLongf n = compressBound(uLong(in.size()));
    QByteArray out(qsizetype(n), '\0');
    compress(reinterpret_cast<Bytef *>(out.data()), &n, reinterpret_cast<const Bytef *>(in.constData()),
             uLong(in.size()));
    // Without this the unused end of the buffer would follow the stream as extra zeros.
    out.resize(qsizetype(n));
    return out;
}

const TTagData *find(const TID3v2Tag &t, TTagID id, const QString &desc = QString())
{
    // Returns the first frame with this kind and exactly this description. The pointer leads into
    // TextFrames and is void once that vector changes.
    for (const TTagData &d : t.TextFrames) {
        if (d.id == id && d.desc == desc) {
            return &d;
        }
    }
    return nullptr;
}

QString valueOf(const TID3v2Tag &t, TTagID id, const QString &desc = QString())
{
    const TTagData *d = find(t, id, desc);
    // A text no frame in these tests has, so a missing frame and an empty value look different in
    // a failure message.
    return d ? d->value : QStringLiteral("<missing>");
}

QString sha1(const QByteArray &b)
{
    return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha1).toHex());
}

// The key under which the independent reader lists a text frame.
QString oracleKey(const TTagData &d, int version)
{
    // Indexing by kind needs row i of the table to describe kind i, which FrameKindOfAndSetValue
    // checks.
    const TID3FrameName &row = ID3FrameNames[d.id];
    const QString id = QString::fromLatin1(version == 2 ? row.name22 : version == 3 ? row.name23 : row.name24);
    if (d.id == frmComment || d.id == frmUnsyncLyricis) {
        // The language is fixed as "eng": a comment in another language would not be found under
        // this key. The writer's lyrics, for example, are listed as "USLT::xxx".
        return id + QLatin1Char(':') + d.desc + QStringLiteral(":eng");
    }
    if (d.id == frmUserTextOther || d.id == frmLink) {
        return id + QLatin1Char(':') + d.desc;
    }
    return id;
}

QString joined(const nlohmann::json &values)
{
    QStringList parts;
    for (const auto &v : values) {
        // Values that are no strings are shown as JSON text, so a rating of 196 becomes "196". The
        // separator is the one the tag reader puts between several values of a frame.
        parts << (v.is_string() ? ToQString(v) : QString::fromStdString(v.dump()));
    }
    return parts.join(QStringLiteral("; "));
}

// Every text frame and picture of the tag is what the independent reader
// lists under Kind, and nothing is missing.
void expectMatchesOracle(const TID3v2Tag &t, const nlohmann::json &tags, const nlohmann::json &pictures,
                         const std::string &kind)
{
    // A failing ASSERT leaves only this helper; the calling test carries on with its next case.
    ASSERT_TRUE(tags.contains(kind)) << kind;
    const nlohmann::json &frames = tags.at(kind);
    std::set<std::string> seen;
    for (const TTagData &d : t.TextFrames) {
        const std::string key = ToStd(oracleKey(d, t.VersionID()));
        ASSERT_TRUE(frames.contains(key)) << key;
        EXPECT_EQ(ToStd(d.value), ToStd(joined(frames.at(key)))) << key;
        seen.insert(key);
    }
    // Every key of ours was found in the reader's list, so equal counts mean that the list holds
    // nothing we missed. The set counts a key once even if two frames share it.
    EXPECT_EQ(seen.size(), frames.size());
    std::vector<const nlohmann::json *> pics;
    for (const auto &p : pictures) {
        if (p.at("kind") == kind) {
            pics.push_back(&p);
        }
    }
    ASSERT_EQ(t.Pictures.size(), pics.size());
    // The reader lists pictures by key; match them by their bytes.
    for (const auto &art : t.Pictures) {
        const TEmbeddedArt &a = *art;
        // The hash stands for the picture bytes, so a match already proves the content; the checks
        // below cover what surrounds it.
        const std::string hash = ToStd(sha1(a.PData));
        const nlohmann::json *match = nullptr;
        for (const nlohmann::json *p : pics) {
            if (p->at("sha1").get<std::string>() == hash) {
                match = p;
            }
        }
        ASSERT_NE(match, nullptr) << ToStd(a.Description);
        const nlohmann::json &p = *match;
        EXPECT_EQ(a.PType, p.at("type").get<int>());
        EXPECT_EQ(ToStd(a.Description), p.at("description").get<std::string>());
        EXPECT_EQ(a.PData.size(), p.at("length").get<qsizetype>());
        // A 2.2 picture frame stores a three-letter format and no MIME type, so there is nothing
        // to compare the derived type with.
        if (kind != "id3v2.2") {
            EXPECT_EQ(ToStd(a.MIME), p.at("mime").get<std::string>());
        }
    }
}

} // namespace

// ---- frame table and tag object ----

TEST(ID3v2Table, FrameKindOfAndSetValue)
{
    // Known names are found whatever their case; a name that is not in the table becomes a user
    // text frame.
    EXPECT_EQ(FrameKindOf(u"title"), frmTitle);
    EXPECT_EQ(FrameKindOf(u"MUSICBRAINZ_ALBUMID"), frmUserTextOther);
    EXPECT_EQ(FrameKindOf(u"wwwaudiofile"), frmWOAF);
    for (int i = 0; i < kID3FrameKindCount; ++i) {
        EXPECT_EQ(int(ID3FrameNames[size_t(i)].ID), i);
    }

    TID3v2Tag t;
    // The word before the blank picks the frame and the rest becomes its description, while blanks
    // around the value are trimmed. "My Field" has a blank too, but its first word names no frame,
    // so the whole name is the description.
    t.SetValue(QStringLiteral("COMMENT iTunNORM"), QStringLiteral(" 0000 "));
    t.SetValue(QStringLiteral("My Field"), QStringLiteral("x"));
    t.SetValue(QStringLiteral("TITLE"), QStringLiteral("one"));
    t.SetValue(QStringLiteral("TITLE"), QStringLiteral("two"));
    t.SetValue(QStringLiteral("WWW shop"), QStringLiteral("http://a"));
    // Five calls leave four frames, because the second TITLE replaces the first.
    ASSERT_EQ(t.TextFrames.size(), 4u);
    EXPECT_EQ(t.TextFrames[0].id, frmComment);
    EXPECT_EQ(t.TextFrames[0].desc, QStringLiteral("iTunNORM"));
    EXPECT_EQ(t.TextFrames[0].value, QStringLiteral("0000"));
    EXPECT_EQ(t.TextFrames[1].id, frmUserTextOther);
    EXPECT_EQ(t.TextFrames[1].desc, QStringLiteral("My Field"));
    EXPECT_EQ(t.TextFrames[2].value, QStringLiteral("two"));
    EXPECT_EQ(t.TextFrames[3].id, frmLink);
    EXPECT_EQ(t.TextFrames[3].desc, QStringLiteral("shop"));

    TID3v2Tag c;
    c.SetValue(QStringLiteral("COMMENT"), QStringLiteral("c"));
    EXPECT_EQ(c.getIndex(frmComment, QString(), 1), 0);
    EXPECT_EQ(c.getIndex(frmComment, QStringLiteral("x"), 0), -1);
    // An object that has read nothing already counts as version 2.3.
    EXPECT_EQ(c.Version(), QStringLiteral("ID3v2.3"));
}

// ---- reading ----

TEST(ID3v2Read, CorpusVariantsMatchTheIndependentReader)
{
    const struct {
        const char *variant;
        const char *kind;
        int version;
    } cases[] = {
        {"mp3-id3v24", "id3v2.4", 4},
        {"mp3-id3v23", "id3v2.3", 3},
        {"mp3-id3v22", "id3v2.2", 2},
        {"mp3-pictures", "id3v2.4", 4},
    };
    // For each variant the version must be right and the text frames and pictures must agree with
    // the manifest in both directions.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.variant);
        const nlohmann::json &entry = ManifestEntry(QString::fromLatin1(c.variant));
        ASSERT_FALSE(entry.is_null());
        TID3v2Tag t;
        ASSERT_TRUE(t.ReadFromFile(CorpusFile(ToQString(entry.at("path")))));
        EXPECT_TRUE(t.Valid());
        EXPECT_FALSE(t.Damaged());
        EXPECT_EQ(t.VersionID(), c.version);
        expectMatchesOracle(t, entry.at("tags"), entry.at("pictures"), c.kind);
    }
    // The 2.2 pictures name a format; the bytes tell the MIME type.
    TID3v2Tag t;
    ASSERT_TRUE(t.ReadFromFile(CorpusFile(QStringLiteral("mp3-id3v22.mp3"))));
    // Both are checked in file order, the JPEG first.
    ASSERT_EQ(t.Pictures.size(), 2u);
    EXPECT_EQ(t.Pictures[0]->MIME, QStringLiteral("image/jpeg"));
    EXPECT_EQ(t.Pictures[1]->MIME, QStringLiteral("image/png"));
}

TEST(ID3v2Read, NoTagAndShortFiles)
{
    TID3v2Tag t;
    // Data without a tag is no error: the read succeeds and only Valid() tells that nothing was
    // found.
    EXPECT_TRUE(t.ReadFromBuffer(QByteArray("RIFF0000WAVEfmt ")));
    EXPECT_FALSE(t.Valid());
    EXPECT_TRUE(t.TextFrames.empty());
    // This begins like a tag but ends inside the ten-byte header, which does count as a failed
    // read.
    EXPECT_FALSE(t.ReadFromBuffer(QByteArray("ID3\x03")));
    EXPECT_FALSE(t.ReadFromFile(QStringLiteral("/nonexistent/file.mp3")));

    // A size past the end of the data: what is there is read, nothing more
    // is allocated.
    QByteArray big = tag(3, frame("TIT2", text0("x")));
    // Offset 6 is the size field, and this is the largest value it can state, just under 256 MiB.
    big.replace(6, 4, syncsafe(0x0FFFFFFF));
    EXPECT_TRUE(t.ReadFromBuffer(big));
    EXPECT_TRUE(t.Valid());
    // No size is reported for a tag that runs past the data, though its frames are read. A save
    // then keeps the old bytes, see TagRunningPastTheEndIsKeptBehindTheNewOne.
    EXPECT_EQ(t.Size(), 0);
    EXPECT_EQ(valueOf(t, frmTitle), QStringLiteral("x"));
    EXPECT_FALSE(t.Damaged());

    // An unknown major version is kept whole and never saved over.
    EXPECT_TRUE(t.ReadFromBuffer(tag(5, frame("TIT2", text0("x")))));
    EXPECT_TRUE(t.Valid());
    // Damaged is the state that makes a save refuse; Valid only says that a header was recognised.
    EXPECT_TRUE(t.Damaged());
}

TEST(ID3v2Read, TextDecodingTable)
{
    const QString a = QStringLiteral("a");
    // Each row gives one frame's raw data and what must come out of it. Arrays carry explicit
    // lengths because zeros inside would end a plain literal. Several kinds are reshaped: POPM has
    // its rater as description and C4 as the value "196", UFID joins owner and identifier with
    // "|", people lists become "role:name" pairs, and four zero bytes in PCST read as "1".
    const struct {
        const char *name;
        int version;
        const char *id;
        QByteArray data;
        TTagID kind;
        QString desc;
        QString value;
    } cases[] = {
        {"utf16 values with marks", 3, "TPE1",
         QByteArray(1, '\1') + utf16le(QStringLiteral("a")) + QByteArray(2, '\0') + utf16le(QStringLiteral("b")),
         frmAuthor, QString(), QStringLiteral("a; b")},
        {"utf16 values, one mark", 3, "TPE1",
         QByteArray(1, '\1') + utf16le(QStringLiteral("a")) + QByteArray(2, '\0') + utf16le(QStringLiteral("b"), false),
         frmAuthor, QString(), QStringLiteral("a; b")},
        {"three utf16 values", 3, "TPE1",
         QByteArray(1, '\1') + utf16le(QStringLiteral("a")) + QByteArray(2, '\0') +
             utf16le(QStringLiteral("b"), false) + QByteArray(2, '\0') + utf16le(QStringLiteral("c")),
         frmAuthor, QString(), QStringLiteral("a; b; c")},
        {"utf16be", 4, "TIT2", QByteArray("\x02\x04\x1F\x00x", 5), frmTitle, QString(), QStringLiteral("Пx")},
        {"utf8 trimmed", 4, "TALB", QByteArray("\x03 \xE6\x9D\xB1 \x00", 7), frmAlbum, QString(), QStringLiteral("東")},
        {"utf8 cut sequence before a blank", 4, "TALB", QByteArray("\x03\ta\xC3 ", 5), frmAlbum, QString(),
         QStringLiteral("a\uFFFD")},
        {"utf16 trimmed", 3, "TIT2",
         QByteArray(1, '\1') + utf16le(QStringLiteral("\t a b\u0001 ")) + QByteArray(2, '\0'), frmTitle, QString(),
         QStringLiteral("a b")},
        {"utf16 pair at the end kept", 4, "TIT2", QByteArray(1, '\2') + utf16be(QStringLiteral("x\U0001F600 ")),
         frmTitle, QString(), QStringLiteral("x\U0001F600")},
        {"popm", 3, "POPM", QByteArray("me@x\0\xC4\0\0\0\1", 10), frmPOPM, QStringLiteral("me@x"),
         QStringLiteral("196")},
        {"ufid", 3, "UFID", QByteArray("http://mb\0abc-123", 17), frmUFID, QStringLiteral("http://mb"),
         QStringLiteral("http://mb|abc-123")},
        {"ipls", 3, "IPLS", QByteArray("\0producer\0A\0mixer\0B", 19), frmInvolvedpeople, QString(),
         QStringLiteral("producer:A;mixer:B")},
        {"tipl", 4, "TIPL", QByteArray("\3producer\0A\0mixer\0B\0", 20), frmInvolvedpeople, QString(),
         QStringLiteral("producer:A;mixer:B")},
        {"txxx", 3, "TXXX", QByteArray("\0X\0val", 6), frmUserTextOther, QStringLiteral("X"), QStringLiteral("val")},
        {"comm", 3, "COMM", QByteArray("\0eng\0T", 6), frmComment, QString(), QStringLiteral("T")},
        {"comm utf16 desc", 3, "COMM",
         QByteArray("\1eng", 4) + utf16le(QStringLiteral("d")) + QByteArray(2, '\0') + utf16le(QStringLiteral("T")),
         frmComment, QStringLiteral("d"), QStringLiteral("T")},
        {"wxxx", 3, "WXXX", QByteArray("\1", 1) + utf16le(QStringLiteral("shop")) + QByteArray(2, '\0') + "http://s",
         frmLink, QStringLiteral("shop"), QStringLiteral("http://s")},
        {"woaf", 4, "WOAF", QByteArray("http://f"), frmWOAF, QString(), QStringLiteral("http://f")},
        {"tyer in 2.3", 3, "TYER", text0("1999"), frmYear, QString(), QStringLiteral("1999")},
        {"tdrc in 2.4", 4, "TDRC", text0("1999"), frmYear, QString(), QStringLiteral("1999")},
        {"padded 2.2 id in 2.3", 3, "TT2 ", text0("t"), frmTitle, QString(), QStringLiteral("t")},
        {"ansi 1252", 3, "TIT2", QByteArray("\0caf\xE9\x80", 6), frmTitle, QString(), QStringLiteral("café€")},
        {"pcst", 4, "PCST", QByteArray(4, '\0'), frmPodcast, QString(), QStringLiteral("1")},
        {"tp3 (2.2)", 2, "TP3", text0("cond"), frmConductor, QString(), QStringLiteral("cond")},
        {"tp4 (2.2)", 2, "TP4", text0("remix"), frmRemixed, QString(), QStringLiteral("remix")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TID3v2Tag t;
        // Sixteen bytes of padding follow every frame, so each row also shows that plain padding
        // neither adds a frame nor marks the tag as damaged.
        ASSERT_TRUE(t.ReadFromBuffer(tag(c.version, frame(c.id, c.data, c.version), 0, 16)));
        ASSERT_TRUE(t.Valid());
        EXPECT_FALSE(t.Damaged());
        ASSERT_EQ(t.TextFrames.size(), 1u);
        const TTagData &d = t.TextFrames[0];
        EXPECT_EQ(d.id, c.kind);
        EXPECT_EQ(d.desc, c.desc);
        EXPECT_EQ(d.value, c.value);
        // The name comes from the frame table, whichever version's identifier the file used.
        EXPECT_EQ(d.tag, QString::fromLatin1(ID3FrameNames[c.kind].alias));
    }
    (void)a;
}

TEST(ID3v2Read, FramingCases)
{
    // Both have two bytes of data, so their size field reads the same in 2.3 and 2.4 and they
    // serve for tags of either version.
    const QByteArray title = frame("TIT2", text0("T"));
    const QByteArray album = frame("TALB", text0("A"));
    TID3v2Tag t;

    // Three junk bytes between frames are skipped.
    ASSERT_TRUE(t.ReadFromBuffer(tag(3, title + "xyz" + album, 0, 20)));
    EXPECT_EQ(valueOf(t, frmAlbum), QStringLiteral("A"));
    EXPECT_FALSE(t.Damaged());

    // Seventeen end the scan, and the frame behind them makes the tag damaged.
    ASSERT_TRUE(t.ReadFromBuffer(tag(3, title + QByteArray(17, 'x') + album)));
    EXPECT_EQ(valueOf(t, frmTitle), QStringLiteral("T"));
    EXPECT_EQ(find(t, frmAlbum), nullptr);
    EXPECT_TRUE(t.Damaged());
    // So do zeros, as padding: a frame behind them, wherever it starts, makes
    // the tag damaged; zeros alone do not.
    for (int zeros : {17, 24, 37, 61}) {
        ASSERT_TRUE(t.ReadFromBuffer(tag(3, title + QByteArray(zeros, '\0') + album)));
        EXPECT_TRUE(t.Damaged()) << zeros;
        ASSERT_TRUE(t.ReadFromBuffer(tag(3, title + QByteArray(zeros, '\0'))));
        EXPECT_FALSE(t.Damaged()) << zeros;
    }

    // A frame whose size runs past the tag by even one byte is not read.
    QByteArray bad = frame("TALB", text0("A"));
    // Byte 7 is the low byte of the size, raised here from 2 to 3. The tag has no padding, so the
    // frame now ends one byte outside it.
    bad[7] = char(bad[7] + 1);
    ASSERT_TRUE(t.ReadFromBuffer(tag(3, title + bad)));
    // Frames before the bad one are still delivered.
    EXPECT_EQ(t.TextFrames.size(), 1u);
    EXPECT_TRUE(t.Damaged());

    // Unsynchronisation: 2.4 per frame, 2.3 over the whole tag.
    const QByteArray raw = QByteArray("\0\xFF\0\xFEx", 5); // FF FE after decoding
    // The stored five bytes lose the zero behind FF and leave encoding byte 0 and then FF FE "x",
    // which is Latin text and not a UTF-16 mark. The flag in the tag header is enough; the frame's
    // own flags are zero.
    ASSERT_TRUE(t.ReadFromBuffer(tag(4, frame("TIT2", raw, 4) + album, 0x80)));
    EXPECT_EQ(valueOf(t, frmTitle), QStringLiteral("ÿþx"));
    // In 2.3 the frame size counts the decoded bytes.
    const QByteArray v3u = QByteArray("TIT2\0\0\0\x04\0\0\0\xFF\0\xFEx", 15);
    ASSERT_TRUE(t.ReadFromBuffer(tag(3, v3u + album, 0x80)));
    EXPECT_EQ(valueOf(t, frmTitle), QStringLiteral("ÿþx"));
    EXPECT_EQ(valueOf(t, frmAlbum), QStringLiteral("A"));

    // A data length indicator: the next frame follows the declared size.
    QByteArray dli = syncsafe(2) + text0("Z");
    ASSERT_TRUE(t.ReadFromBuffer(tag(4, frame("TIT2", dli, 4, 0, 0x01) + album)));
    EXPECT_EQ(valueOf(t, frmTitle), QStringLiteral("Z"));
    EXPECT_EQ(valueOf(t, frmAlbum), QStringLiteral("A"));

    // A 2.4 size of 256 written plainly reads as 128 syncsafe; only the
    // plain reading reaches the next frame.
    QByteArray plain = frame("TIT2", text0("P") + QByteArray(254, 'x'), 3) + album;
    ASSERT_TRUE(t.ReadFromBuffer(tag(4, plain)));
    EXPECT_EQ(valueOf(t, frmTitle).size(), 255);
    EXPECT_EQ(valueOf(t, frmAlbum), QStringLiteral("A"));
    EXPECT_FALSE(t.Damaged());
    // The opposite case: the same 256 bytes written correctly as 00 00 02 00 would be 512 when
    // read plainly, so that reading must not win here.
    ASSERT_TRUE(t.ReadFromBuffer(tag(4, frame("TIT2", text0("S") + QByteArray(254, 'x'), 4) + album)));
    EXPECT_EQ(valueOf(t, frmAlbum), QStringLiteral("A"));

    // The tag's own size written plainly (00 00 02 80: 640 bytes, 256 as
    // syncsafe): the reading that ends on the audio is the tag's size, and
    // the frames beyond 256 bytes are read.
    const QByteArray pad = frame("TXXX", text0("pad") + QByteArray(1, '\0') + QByteArray(250, 'x'));
    QByteArray plainTag = tag(3, title + pad + album, 0, 640 - int(title.size() + pad.size() + album.size()));
    plainTag.replace(6, 4, QByteArray("\0\0\x02\x80", 4));
    // FF FB 90 00 is an MPEG audio frame header, and with 413 more bytes the frame has the full
    // 417 of 128 kbit/s at 44.1 kHz. It gives the reader audio to find where the tag ends.
    ASSERT_TRUE(t.ReadFromBuffer(plainTag + QByteArray("\xFF\xFB\x90\x00", 4) + QByteArray(413, '\0')));
    // 640 bytes and the ten of the header.
    EXPECT_EQ(t.Size(), 650);
    EXPECT_EQ(valueOf(t, frmAlbum), QStringLiteral("A"));
    EXPECT_FALSE(t.Damaged());

    // Extended headers of both versions; a malformed one never raises.
    QByteArray ext3 = QByteArray("\0\0\0\x06\0\0\0\0\0\0", 10);
    ASSERT_TRUE(t.ReadFromBuffer(tag(3, ext3 + title, 0x40)));
    EXPECT_EQ(valueOf(t, frmTitle), QStringLiteral("T"));
    EXPECT_FALSE(t.Damaged());
    // In 2.4 the size is syncsafe and counts itself, so 6 covers the whole extended header.
    QByteArray ext4 = syncsafe(6) + QByteArray("\x01\0", 2);
    ASSERT_TRUE(t.ReadFromBuffer(tag(4, ext4 + frame("TIT2", text0("T"), 4), 0x40)));
    EXPECT_EQ(valueOf(t, frmTitle), QStringLiteral("T"));
    // A size too small for any extended header, one far beyond the tag, and a header cut off
    // inside its size. The tag stays recognised, but no frame is read and it counts as damaged.
    for (const QByteArray &e : {QByteArray("\0\0\0\x02", 4), QByteArray("\x7F\x7F\x7F\x7F", 4), QByteArray("\0", 1)}) {
        ASSERT_TRUE(t.ReadFromBuffer(tag(3, e, 0x40)));
        EXPECT_TRUE(t.Valid());
        EXPECT_TRUE(t.Damaged());
        EXPECT_TRUE(t.TextFrames.empty());
    }

    // A footer counts in the tag's size.
    QByteArray footed = tag(4, frame("TIT2", text0("T"), 4), 0x10) + QByteArray("3DI\x04\0\x10", 6) + syncsafe(12);
    ASSERT_TRUE(t.ReadFromBuffer(footed));
    EXPECT_EQ(t.Size(), footed.size());
    EXPECT_EQ(valueOf(t, frmTitle), QStringLiteral("T"));
}

TEST(ID3v2Read, CompressedEncryptedAndGroupedFrames)
{
    const QByteArray plain = text0("packed title");
    const QByteArray z = zlibCompress(plain);
    TID3v2Tag t;

    // A compressed 2.3 frame starts with the unpacked size as four plain bytes, here 13 for the
    // encoding byte and twelve letters.
    QByteArray v3 = QByteArray(4, '\0');
    putU32be(v3.data(), uint32_t(plain.size()));
    ASSERT_TRUE(t.ReadFromBuffer(tag(3, frame("TIT2", v3 + z, 3, 0, 0x80))));
    EXPECT_EQ(valueOf(t, frmTitle), QStringLiteral("packed title"));

    // 2.4 uses two flags: 0x08 for compression and 0x01 for the length in front, which is syncsafe
    // here.
    ASSERT_TRUE(t.ReadFromBuffer(tag(4, frame("TIT2", syncsafe(uint32_t(plain.size())) + z, 4, 0, 0x09))));
    EXPECT_EQ(valueOf(t, frmTitle), QStringLiteral("packed title"));

    // A lying size is not trusted; broken data is kept, not decoded.
    putU32be(v3.data(), 0xFFFFFFFF);
    ASSERT_TRUE(t.ReadFromBuffer(tag(3, frame("TIT2", v3 + z, 3, 0, 0x80))));
    EXPECT_EQ(valueOf(t, frmTitle), QStringLiteral("packed title"));
    // A frame that cannot be unpacked yields no value, but it does not make the tag damaged, so
    // the tag can still be saved.
    ASSERT_TRUE(t.ReadFromBuffer(tag(3, frame("TIT2", v3 + "garbage", 3, 0, 0x80))));
    EXPECT_TRUE(t.TextFrames.empty());
    EXPECT_FALSE(t.Damaged());

    // A zlib bomb stops at the limit instead of exhausting memory.
    const QByteArray bomb = zlibCompress(QByteArray(80 << 20, 'a'));
    ASSERT_TRUE(t.ReadFromBuffer(tag(3, frame("TIT2", v3 + bomb, 3, 0, 0x80))));
    EXPECT_TRUE(t.TextFrames.empty());

    // Encrypted and grouped frames are not decoded.
    ASSERT_TRUE(t.ReadFromBuffer(tag(3, frame("TIT2", QByteArray("\x80", 1) + text0("x"), 3, 0, 0x40))));
    EXPECT_TRUE(t.TextFrames.empty());
    ASSERT_TRUE(t.ReadFromBuffer(tag(4, frame("TIT2", QByteArray("\x05", 1) + text0("x"), 4, 0, 0x40))));
    EXPECT_TRUE(t.TextFrames.empty());
}

TEST(ID3v2Read, Pictures)
{
    TID3v2Tag t;
    const QByteArray jpeg = QByteArray("\xFF\xD8\xFF\xE0 rest", 9);
    // A 2.2 picture holds encoding, a three-letter format, type, description and bytes. The
    // literal is split after \x03 because the "d" and "e" that follow would count as hex digits.
    ASSERT_TRUE(t.ReadFromBuffer(tag(2, frame("PIC",
                                              QByteArray("\0JPG\x03"
                                                         "desc\0",
                                                         10) +
                                                  jpeg,
                                              2))));
    ASSERT_EQ(t.Pictures.size(), 1u);
    EXPECT_EQ(t.Pictures[0]->MIME, QStringLiteral("image/jpeg"));
    EXPECT_EQ(t.Pictures[0]->PType, 3);
    EXPECT_EQ(t.Pictures[0]->Description, QStringLiteral("desc"));
    EXPECT_EQ(t.Pictures[0]->PData, jpeg);
    // Pictures are kept apart and do not appear among the text frames.
    EXPECT_TRUE(t.TextFrames.empty());

    // These bytes begin like no image format, so the MIME type stated in the frame has to be kept.
    const QByteArray other = QByteArray("XYZ data");
    // The MIME type ends in one zero, but the UTF-16 description needs two, and the picture starts
    // only behind both.
    QByteArray apic = QByteArray("\1image/x-foo\0\x04", 14) + utf16le(QStringLiteral("Ж")) + QByteArray(2, '\0');
    ASSERT_TRUE(t.ReadFromBuffer(tag(3, frame("APIC", apic + other))));
    ASSERT_EQ(t.Pictures.size(), 1u);
    EXPECT_EQ(t.Pictures[0]->MIME, QStringLiteral("image/x-foo"));
    EXPECT_EQ(t.Pictures[0]->Description, QStringLiteral("Ж"));
    EXPECT_EQ(t.Pictures[0]->PData, other);
    // A picture frame without picture bytes adds no picture.
    ASSERT_TRUE(t.ReadFromBuffer(tag(3, frame("APIC", apic))));
    EXPECT_TRUE(t.Pictures.empty());
}

TEST(ID3v2Read, SampleFilesReadWithoutHarm)
{
    MELODEX_NEED_SAMPLES();
    const struct {
        const char *file;
        TTagID kind;
        const char *desc;
        const char *value; // null: only read without harm
    } cases[] = {
        {"unsynch.id3", frmTitle, "", "My babe just cares for me"},
        {"unsynch.id3", frmLength, "", "216000"},
        {"unsynch24.id3", frmTitle, "", "Hi"},
        {"compressed_id3_frame.mp3", frmUnknown, "", nullptr},
        {"compressed_id3_frame_invalid.mp3", frmUnknown, "", nullptr},
        {"extended-header.mp3", frmOriginalReleaseYear, "", "2013"},
        {"id3v22-tda.mp3", frmDate, "", "0304"},
        {"id3v22-tda.mp3", frmYear, "", "2010"},
        {"rare_frames.mp3", frmComment, "", "A COMMENT"},
        {"rare_frames.mp3", frmUserTextOther, "userTextDescription1", "userTextData1; userTextData2"},
        {"rare_frames.mp3", frmLink, "userUrl", "http://a.user.url"},
        {"rare_frames.mp3", frmUFID, "supermihi@web.de", "supermihi@web.de|12345678"},
        {"broken-tenc.id3", frmTitle, "", "Take On Me"},
        {"broken-tenc.id3", frmComment, "iTunNORM", nullptr},
        {"toc_many_children.mp3", frmUnknown, "", nullptr},
        {"duplicate_id3v2.mp3", frmAlbum, "", "AlbumXXXX"},
        {"excessive_alloc.mp3", frmUnknown, "", nullptr},
        {"005411.id3", frmTitle, "", "Sunshine Superman"},
        {"005411.id3", frmGenre, "", "(80)"},
        {"garbage.mp3", frmUnknown, "", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + ID3FrameNames[c.kind].name24);
        TID3v2Tag t;
        const QString path = SampleFile(QStringLiteral("taglib/") + QString::fromLatin1(c.file));
        // The result is not checked here: rows without a value ask only that the read comes to an
        // end, whether or not it succeeds.
        t.ReadFromFile(path);
        if (c.value) {
            EXPECT_TRUE(t.Valid());
            EXPECT_EQ(valueOf(t, c.kind, QString::fromUtf8(c.desc)), QString::fromUtf8(c.value));
        }
    }
    TID3v2Tag t;
    // Plain sizes in a 2.4 tag, as iTunes wrote them.
    ASSERT_TRUE(t.ReadFromFile(SampleFile(QStringLiteral("taglib/005411.id3"))));
    EXPECT_FALSE(t.Damaged());
    EXPECT_EQ(t.Pictures.size(), 1u);
    ASSERT_TRUE(t.ReadFromFile(SampleFile(QStringLiteral("taglib/compressed_id3_frame.mp3"))));
    ASSERT_EQ(t.Pictures.size(), 1u);
    EXPECT_EQ(t.Pictures[0]->MIME, QStringLiteral("image/bmp"));
    EXPECT_EQ(t.Pictures[0]->PData.size(), 86414);
}

TEST(ID3v2Read, ReaderSetLoadsTheLeadingTag)
{
    TMetaInfo info;
    info.LoadFromFile(CorpusFile(QStringLiteral("mp3-id3v24.mp3")));
    EXPECT_TRUE(info.ID3v2.Valid());
    EXPECT_EQ(info.ID3v2.VersionID(), 4);
    EXPECT_EQ(valueOf(info.ID3v2, frmAlbum), QStringLiteral("東京の夜 Tokyo Nights"));
    EXPECT_EQ(info.ID3v2.EncStr(), QStringLiteral("utf8"));
    EXPECT_EQ(info.ID3v2.Pictures.size(), 2u);

    // The same object is used again, so a failed load must clear the tag left from the file
    // before.
    info.LoadFromFile(QStringLiteral("/nonexistent/x.mp3"));
    EXPECT_FALSE(info.ID3v2.Valid());
    EXPECT_TRUE(info.ID3v2.TextFrames.empty());
}

// ---- writing ----

namespace {

// The name has the form SetValue takes, with an optional description after a blank, as in "COMMENT
// iTunNORM".
struct Field {
    const char *name;
    QString value;
};

// The save the bridge makes: read the file's tag, empty every value, set the
// fields, keep the pictures read.
bool saveFields(const QString &path, int version, TTagEncoded enc, const std::vector<Field> &fields)
{
    TID3v2Tag t;
    // The result is ignored because a file without a tag can be saved to as well. Reading also
    // sets the version from the file, so the requested one has to be set afterwards.
    t.ReadFromFile(path);
    t.ClearTag();
    t.SetVersionID(uint8_t(version));
    t.SetTagEnc(enc);
    for (const Field &f : fields) {
        t.SetValue(QString::fromUtf8(f.name), f.value);
    }
    return t.SaveToFile(path);
}

// Frame identifiers of a 2.3 or 2.4 tag in file order.
QStringList frameIds(const QByteArray &tagBytes)
{
    QStringList ids;
    ByteReader r(tagBytes);
    // Skips "ID3", then the revision and flags behind the version. Flags are not looked at, so the
    // tag must have no extended header, whose bytes would be taken for a frame.
    r.skip(3);
    const int version = r.u8();
    r.skip(2);
    const qsizetype size = r.syncsafe32();
    // Limiting the view to the tag's own size keeps the loop out of the audio when there is no
    // padding.
    ByteReader body = r.sub(size);
    // A zero where an identifier should start means padding; fewer than ten bytes cannot hold a
    // frame header.
    while (body.remaining() >= 10 && body.current()[0] != '\0') {
        ids << QString::fromLatin1(body.bytes(4));
        const uint32_t n = version == 4 ? body.syncsafe32() : body.u32be();
        // Two flag bytes and then the data lead to the next header.
        body.skip(2 + n);
    }
    return ids;
}

int64_t tagSizeOf(const QByteArray &file)
{
    ByteReader r(file);
    // The identifier is not checked, so call this only for bytes that start with a tag. The result
    // includes the header, which makes it the offset of the audio; a footer would not be counted.
    r.skip(6);
    return 10 + r.syncsafe32();
}

} // namespace

TEST(ID3v2Write, IndependentReaderReadsBackWhatWasWritten)
{
    // More than 300 characters make the frame size exceed 127, where syncsafe and plain sizes
    // differ. The last character is missing from the ANSI code page.
    const QString longComment = QStringLiteral("Line one « ") + QString(300, QLatin1Char('x')) + QStringLiteral(" 終");
    const std::vector<Field> fields = {
        {"TITLE", QStringLiteral("Café Noir (Чёрный кофе)")},
        {"ARTIST", QStringLiteral("Иван 🎵 Петров")},
        {"ALBUM", QStringLiteral("東京の夜 Tokyo Nights")},
        {"TRACK", QStringLiteral("3/12")},
        {"YEAR", QStringLiteral("2021")},
        {"COMMENT", longComment},
        {"COMMENT iTunNORM", QStringLiteral(" 0000036C 000003E6")},
        {"MY FIELD", QStringLiteral("値 value")},
        {"WWW shop", QStringLiteral("http://shop.example/a")},
        {"LYRICS", QStringLiteral("la la\r\nlu")},
    };
    // encodingByte is what the title frame must carry: 0 for ANSI, 1 for UTF-16, 3 for UTF-8. Some
    // rows also change the version, from 2.4 down to 2.3 and from 2.2 up to 2.4.
    const struct {
        const char *variant;
        int version;
        TTagEncoded enc;
        int encodingByte;
    } cases[] = {
        {"mp3-id3v24", 3, TE_UTF_16, 1}, {"mp3-id3v24", 3, TE_ANSI, 0},     {"mp3-id3v24", 4, TE_UTF_8, 3},
        {"mp3-id3v24", 4, TE_ANSI, 0},   {"mp3-pictures", 3, TE_UTF_16, 1}, {"mp3-id3v22", 4, TE_UTF_16, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.variant << " as v2." << c.version << " encoding " << c.encodingByte);
        TempDir dir;
        const nlohmann::json &entry = ManifestEntry(QString::fromLatin1(c.variant));
        const QString path = dir.copy(CorpusFile(ToQString(entry.at("path"))));
        const QByteArray before = ReadAll(path);
        const int64_t oldTag = tagSizeOf(before);
        ASSERT_TRUE(saveFields(path, c.version, c.enc, fields));
        const QByteArray after = ReadAll(path);
        const int64_t newTag = tagSizeOf(after);
        // The audio and the ID3v1 tag behind it are untouched.
        EXPECT_EQ(after.mid(newTag), before.mid(oldTag));

        // This save starts from the tag just written, so differences in order, padding or encoding
        // between reading and writing would show.
        ASSERT_TRUE(saveFields(path, c.version, c.enc, fields));
        EXPECT_EQ(ReadAll(path), after) << "a second identical save changed the file";

        const nlohmann::json dump = OracleDump(path);
        const std::string kind = c.version == 3 ? "id3v2.3" : "id3v2.4";
        ASSERT_TRUE(dump.at("tags").contains(kind)) << dump.dump();
        const nlohmann::json &tags = dump.at("tags").at(kind);
        const auto expect = [&](const std::string &key, const QString &value) {
            ASSERT_TRUE(tags.contains(key)) << key;
            // Text saved as ANSI loses what the code page lacks, so the expected value takes the
            // same way there and back.
            const QString shown = c.enc == TE_ANSI ? AnsiToUnicode(UnicodeToAnsi(value)) : value;
            EXPECT_EQ(ToStd(joined(tags.at(key))), ToStd(shown)) << key;
        };
        expect("TIT2", fields[0].value);
        expect("TPE1", fields[1].value);
        expect("TALB", fields[2].value);
        expect("TRCK", fields[3].value);
        // The year is stored under the identifier that belongs to the version written.
        expect(c.version == 3 ? "TYER" : "TDRC", fields[4].value);
        expect("COMM::eng", longComment);
        // The leading blank given above was trimmed by SetValue.
        expect("COMM:iTunNORM:eng", QStringLiteral("0000036C 000003E6"));
        expect("TXXX:MY FIELD", fields[7].value);
        expect("WXXX:shop", fields[8].value);
        expect("USLT::xxx", fields[9].value);
        // Fields not given again are gone; nothing else was added.
        EXPECT_FALSE(tags.contains("TPE2"));
        // Ten fields make ten keys; the reader lists pictures separately.
        EXPECT_EQ(tags.size(), 10u) << tags.dump();
        const nlohmann::json &enc = dump.at("tag_info").at(kind).at("encodings");
        EXPECT_EQ(enc.at("TIT2").get<int>(), c.encodingByte);
        // This comment is written with encoding 0 even when the rest of the tag is UTF-16 or
        // UTF-8.
        EXPECT_EQ(enc.at("COMM:iTunNORM:eng").get<int>(), 0);

        // The pictures come back byte for byte with type, MIME and description.
        ASSERT_EQ(dump.at("pictures").size(), entry.at("pictures").size());
        for (const auto &want : entry.at("pictures")) {
            bool found = false;
            for (const auto &got : dump.at("pictures")) {
                // Pictures are paired by hash, as their order in the two lists need not agree.
                if (got.at("sha1") == want.at("sha1")) {
                    found = true;
                    EXPECT_EQ(got.at("type"), want.at("type"));
                    if (std::string(c.variant) != "mp3-id3v22") {
                        EXPECT_EQ(got.at("mime"), want.at("mime"));
                    }
                    EXPECT_EQ(got.at("description"), want.at("description"));
                    EXPECT_EQ(got.at("kind").get<std::string>(), kind);
                }
            }
            EXPECT_TRUE(found) << want.at("description");
        }
        EXPECT_TRUE(AudioDecodes(path));
    }
}

TEST(ID3v2Write, PaddingInPlaceAndRewrite)
{
    TempDir dir;
    // A file without an ID3v2 tag gets one of 4096 bytes in front.
    const QString path = dir.copy(CorpusFile(QStringLiteral("mp3-id3v1.mp3")));
    const QByteArray audio = ReadAll(path);
    ASSERT_FALSE(audio.startsWith("ID3"));
    ASSERT_TRUE(saveFields(path, 3, TE_UTF_16, {{"TITLE", QStringLiteral("a long enough title")}}));
    QByteArray f = ReadAll(path);
    // The 4096 bytes include the ten of the tag header, so the old content begins exactly there.
    EXPECT_EQ(tagSizeOf(f), 4096);
    EXPECT_EQ(f.mid(4096), audio);

    // Shrinking fits in place: same size, zeros after the frames.
    ASSERT_TRUE(saveFields(path, 3, TE_UTF_16, {{"TITLE", QStringLiteral("t")}}));
    f = ReadAll(path);
    // The size has to stay, because the audio behind the tag is not moved.
    EXPECT_EQ(tagSizeOf(f), 4096);
    EXPECT_EQ(f.mid(4096), audio);
    TID3v2Tag t;
    ASSERT_TRUE(t.ReadFromFile(path));
    EXPECT_EQ(valueOf(t, frmTitle), QStringLiteral("t"));
    EXPECT_EQ(t.TextFrames.size(), 1u);

    // Growing past the space rewrites with 1024 bytes of padding.
    t.ClearTag();
    t.SetValue(QStringLiteral("TITLE"), QStringLiteral("t"));
    auto art = std::make_unique<TEmbeddedArt>();
    art->MIME = QStringLiteral("image/png");
    art->PType = 3;
    art->Description = QStringLiteral("Обложка");
    // 5000 bytes cannot fit into the 4096 the tag has so far, which forces the rewrite.
    art->PData = QByteArray("\x89PNG") + QByteArray(5000, 'p');
    t.Pictures.push_back(std::move(art));
    ASSERT_TRUE(t.SaveToFile(path));
    f = ReadAll(path);
    const int64_t grown = tagSizeOf(f);
    EXPECT_GT(grown, 5000);
    EXPECT_EQ(f.mid(grown), audio);
    EXPECT_EQ(f.mid(grown - 1024, 1024), QByteArray(1024, '\0'));
    // The last byte of the picture is "p", so a zero here would mean more than 1024 bytes of
    // padding.
    EXPECT_NE(f.mid(grown - 1025, 1), QByteArray(1, '\0'));
    TID3v2Tag back;
    ASSERT_TRUE(back.ReadFromFile(path));
    ASSERT_EQ(back.Pictures.size(), 1u);
    EXPECT_EQ(back.Pictures[0]->PData, t.Pictures[0]->PData);
    EXPECT_EQ(back.Pictures[0]->Description, QStringLiteral("Обложка"));

    // Shrinking by 4096 or more rewrites too, again with 1024 bytes spare.
    t.ClearPictures();
    t.Pictures.clear();
    t.SetValue(QStringLiteral("TITLE"), QStringLiteral("t"));
    ASSERT_TRUE(t.SaveToFile(path));
    f = ReadAll(path);
    // Header, a one-letter title and 1024 bytes of padding stay below 1100.
    EXPECT_LT(tagSizeOf(f), 1100);
    EXPECT_EQ(f.mid(tagSizeOf(f)), audio);
    EXPECT_TRUE(AudioDecodes(path));
}

// A save merges with the tag the file holds when it writes, not with the one
// the object was read from: the file may have been changed since, to a tag
// of another size or of the same size.
TEST(ID3v2Write, TagChangedSinceTheReadIsTheOneMergedWith)
{
    TempDir dir;
    const QString path = dir.copy(CorpusFile(QStringLiteral("mp3-id3v1.mp3")));
    const QByteArray audio = ReadAll(path);
    const QByteArray title = frame("TIT2", text0("old"));
    const QByteArray priv = frame("PRIV", QByteArray("owner\0\x01\x02", 8));
    const QByteArray before = tag(3, title, 0, 100);
    // The added frame has 18 bytes. With 300 bytes of padding the tag in the file changes size;
    // with 100 - 18 = 82 it has the size of the one read, so a check of the size alone would not
    // notice the change.
    for (const int padding : {300, 100 - int(priv.size())}) {
        const QByteArray now = tag(3, title + priv, 0, padding);
        // The object reads one tag, then the file is given another behind its back, and only then
        // is the object saved.
        const auto save = [&](const QByteArray &readFrom) {
            ASSERT_TRUE(WriteAll(path, readFrom + audio));
            TID3v2Tag t;
            ASSERT_TRUE(t.ReadFromFile(path));
            ASSERT_TRUE(WriteAll(path, now + audio));
            t.ClearTag();
            t.SetValue(QStringLiteral("TITLE"), QStringLiteral("new"));
            ASSERT_TRUE(t.SaveToFile(path));
        };
        // The reference: the tag read and the tag in the file are the same. The second run, which
        // read the older tag, has to produce exactly these bytes.
        save(now);
        const QByteArray fresh = ReadAll(path);
        save(before);
        EXPECT_EQ(ReadAll(path), fresh) << padding;
        // This frame was only in the newer tag, so it survives only if the save reads the file
        // again.
        EXPECT_TRUE(fresh.contains(priv)) << padding;
        EXPECT_EQ(fresh.mid(tagSizeOf(fresh)), audio) << padding;
    }
}

TEST(ID3v2Write, MergeKeepsWhatItDoesNotKnow)
{
    const QByteArray priv = frame("PRIV", QByteArray("owner\0\x01\x02\x03", 9));
    const QByteArray geob = frame("GEOB", QByteArray("\0app/x\0f\0d\0DATA", 16));
    // Status 0x40 and format 0x40, which in 2.3 means encryption; the first data byte names the
    // method.
    const QByteArray encrypted = frame("TIT3", QByteArray("\x80secret", 7), 3, 0x40, 0x40);
    // In 2.3, 0x20 marks a grouped frame whose first data byte, 7, is the group.
    const QByteArray grouped = frame("TIT1", QByteArray("\x07\0grp", 5), 3, 0, 0x20);
    const QByteArray old = tag(3,
                               frame("USLT", QByteArray("\0engd\0words", 11)) + frame("TYER", text0("1999")) + priv +
                                   frame("APIC", QByteArray("\0image/png\0\x03\0\x89PNGx", 16)) + geob + encrypted +
                                   grouped + frame("TIT2", text0("old")) + frame("TXXX", QByteArray("\0K\0v", 4)),
                               0, 100);
    TID3v2Tag t;
    ASSERT_TRUE(t.ReadFromBuffer(old));
    ASSERT_FALSE(t.Damaged());
    // Empties the values read. Text frames not set again below are dropped, while frames that have
    // no value of their own are taken from the old bytes.
    t.ClearTag();
    t.SetValue(QStringLiteral("TITLE"), QStringLiteral("new"));
    t.SetValue(QStringLiteral("YEAR"), QStringLiteral("2001"));
    t.SetValue(QStringLiteral("LYRICS"), QStringLiteral("words"));
    // More than a byte can hold; it is written as 255.
    t.SetValue(QStringLiteral("RATING"), QStringLiteral("300"));
    t.SetVersionID(4);
    t.SetTagEnc(TE_UTF_8);
    QByteArray out;
    // The old tag is passed again because the merge works on these bytes and not on what the
    // object remembers.
    ASSERT_TRUE(t.SaveToStream(old, out));
    // No padding: the size counts exactly the frames.
    EXPECT_EQ(tagSizeOf(out), out.size());
    EXPECT_EQ(out.mid(3, 3), QByteArray("\x04\0\0", 3));
    // TYER became TDRC, TXXX K was not given again, lyrics and pictures last
    // (the lyrics without description are a new frame).
    EXPECT_EQ(frameIds(out), (QStringList{QStringLiteral("TDRC"), QStringLiteral("PRIV"), QStringLiteral("GEOB"),
                                          QStringLiteral("TIT3"), QStringLiteral("TIT1"), QStringLiteral("TIT2"),
                                          QStringLiteral("POPM"), QStringLiteral("APIC"), QStringLiteral("USLT")}));
    // Leaves out the ten header bytes, which are written in the layout of the new version.
    EXPECT_TRUE(out.contains(priv.mid(10)));
    EXPECT_TRUE(out.contains(geob.mid(10)));
    // The encrypted and grouped frames keep their data and their flags,
    // moved to the 2.4 layout.
    EXPECT_TRUE(out.contains(QByteArray("TIT3\0\0\0\x07\x20\x04\x80secret", 17)));
    // The grouping bit moves from 0x20 to 0x40.
    EXPECT_TRUE(out.contains(QByteArray("TIT1\0\0\0\x05\0\x40\x07\0grp", 15)));
    EXPECT_TRUE(out.contains(QByteArray("Windows Media Player 9 Series\0\xFF", 31)));

    TID3v2Tag back;
    ASSERT_TRUE(back.ReadFromBuffer(out));
    EXPECT_FALSE(back.Damaged());
    EXPECT_EQ(valueOf(back, frmTitle), QStringLiteral("new"));
    EXPECT_EQ(valueOf(back, frmYear), QStringLiteral("2001"));
    EXPECT_EQ(valueOf(back, frmPOPM, QLatin1String(kID3v2OwnRater)), QStringLiteral("255"));
    EXPECT_EQ(back.Pictures.size(), 1u);
    EXPECT_EQ(find(back, frmUserTextOther, QStringLiteral("K")), nullptr);

    // Back to 2.3: the flags return to their 2.3 places.
    back.SetVersionID(3);
    back.SetTagEnc(TE_UTF_8); // no UTF-8 in 2.3: written as UTF-16
    QByteArray v3;
    ASSERT_TRUE(back.SaveToStream(out, v3));
    // The whole frame is compared, header included: the way to 2.4 and back must restore every
    // flag.
    EXPECT_TRUE(v3.contains(encrypted));
    EXPECT_TRUE(v3.contains(grouped));
    // Size 11 is the encoding byte, two bytes of mark and four digits of two bytes each.
    EXPECT_TRUE(v3.contains(QByteArray("TYER\0\0\0\x0B\0\0\x01\xFF\xFE", 13)));
}

TEST(ID3v2Write, RatingsAndVersion22Identifiers)
{
    // Ratings are brought into the range of one byte: 300 becomes 255, and -5 and text that is no
    // number become 0.
    const struct {
        const char *rating;
        char byte;
    } ratings[] = {{"300", '\xFF'}, {"x", '\0'}, {"196", '\xC4'}, {"-5", '\0'}};
    const QByteArray v22 = tag(2, frame("TT2", text0("t"), 2) + frame("TP3", text0("c"), 2), 0, 10);
    for (const auto &r : ratings) {
        TID3v2Tag t;
        ASSERT_TRUE(t.ReadFromBuffer(v22));
        t.SetValue(QStringLiteral("RATING"), QString::fromLatin1(r.rating));
        t.SetVersionID(3);
        QByteArray out;
        ASSERT_TRUE(t.SaveToStream(v22, out));
        EXPECT_TRUE(out.contains(QByteArray("Series\0", 7) + r.byte)) << r.rating;
        // The three-letter identifiers are translated to their 2.3 names and keep their order; the
        // new rating comes after them.
        EXPECT_EQ(frameIds(out), (QStringList{QStringLiteral("TIT2"), QStringLiteral("TPE3"), QStringLiteral("POPM")}));
    }
}

TEST(ID3v2Write, DamagedOrUnknownTagsAreNeverSavedOver)
{
    const QByteArray audio = ReadAll(CorpusFile(QStringLiteral("mp3-id3v1.mp3")));
    QByteArray pastTag = frame("TALB", text0("A"));
    pastTag[7] = char(pastTag[7] + 1);
    // One head for each way to be refused: a frame past the end of the tag, a malformed extended
    // header, a frame hidden behind junk, and an unknown version.
    const QByteArray heads[] = {
        tag(3, frame("TIT2", text0("T")) + pastTag),
        tag(3, QByteArray("\0\0\0\x02", 4), 0x40),
        tag(3, frame("TIT2", text0("T")) + QByteArray(17, 'x') + frame("TALB", text0("A"))),
        tag(5, frame("TIT2", text0("T"))),
    };
    for (const QByteArray &head : heads) {
        TempDir dir;
        const QString path = dir.file(QStringLiteral("d.mp3"));
        ASSERT_TRUE(WriteAll(path, head + audio));
        TID3v2Tag t;
        ASSERT_TRUE(t.ReadFromFile(path));
        EXPECT_TRUE(t.Damaged());
        t.SetValue(QStringLiteral("TITLE"), QStringLiteral("x"));
        // The value can still be changed in memory; it is the save that refuses, and the file must
        // keep every byte.
        EXPECT_FALSE(t.SaveToFile(path));
        QByteArray stream;
        EXPECT_FALSE(t.SaveToStream(path, 0, stream));
        // A refused save leaves no partial tag in the output.
        EXPECT_TRUE(stream.isEmpty());
        EXPECT_EQ(ReadAll(path), head + audio);
    }
    // A version the writer does not write is refused and the file left as
    // it was (checked on a copy: a fault here never reaches the corpus).
    TempDir copies;
    const QString copy = copies.copy(CorpusFile(QStringLiteral("mp3-id3v1.mp3")));
    const QByteArray original = ReadAll(copy);
    TID3v2Tag t;
    // Version 2.2 can be read but not written.
    t.SetVersionID(2);
    EXPECT_FALSE(t.SaveToFile(copy));
    EXPECT_EQ(ReadAll(copy), original);
}

TEST(ID3v2Write, TagRunningPastTheEndIsKeptBehindTheNewOne)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("cut.mp3"));
    QByteArray old = tag(3, frame("TIT2", text0("T")), 0, 0);
    // The tag claims 100000 bytes although the whole file has 22.
    old.replace(6, 4, syncsafe(100000));
    ASSERT_TRUE(WriteAll(path, old));
    TID3v2Tag t;
    ASSERT_TRUE(t.ReadFromFile(path));
    EXPECT_EQ(valueOf(t, frmTitle), QStringLiteral("T"));
    t.ClearTag();
    t.SetValue(QStringLiteral("TITLE"), QStringLiteral("N"));
    ASSERT_TRUE(t.SaveToFile(path));
    const QByteArray f = ReadAll(path);
    EXPECT_EQ(tagSizeOf(f), 4096);
    // The end of the old tag is unknown, so none of it is cut away: all 22 bytes follow the new
    // tag.
    EXPECT_EQ(f.mid(4096), old);
}

// Found by fuzzing: a kept frame whose identifier ends in a control byte
// (it passes the scan, which tests three characters) once made a written
// tag read back with other frame sizes.
TEST(ID3v2Write, WrittenTagAlwaysReadsBackWhole)
{
    const QByteArray in =
        ReadAll(QStringLiteral(MELODEX_SOURCE_DIR "/fuzz/corpus/id3v2_fuzz/odd-frame-id-roundtrip.id3"));
    ASSERT_FALSE(in.isEmpty());
    TID3v2Tag t;
    ASSERT_TRUE(t.ReadFromBuffer(in));
    ASSERT_FALSE(t.Damaged());
    t.SetVersionID(4);
    QByteArray out;
    ASSERT_TRUE(t.SaveToStream(in, out));
    TID3v2Tag back;
    // The real check is this read: it walks the written sizes again and must reach the end without
    // finding damage.
    ASSERT_TRUE(back.ReadFromBuffer(out));
    EXPECT_TRUE(back.Valid());
    EXPECT_FALSE(back.Damaged());
    // A compressed frame without its length cannot be told in 2.3.
    t.SetVersionID(3);
    QByteArray v3;
    // The same object can be saved as 2.4 but not as 2.3, and the refusal must leave the output
    // empty.
    EXPECT_FALSE(t.SaveToStream(in, v3));
    EXPECT_TRUE(v3.isEmpty());
}

TEST(ID3v2Write, RecordsWithoutATextFrameAreSkipped)
{
    TID3v2Tag t;
    // SetValue accepts this name, but it must not turn into a frame of text.
    t.SetValue(QStringLiteral("_PICTURE"), QStringLiteral("x"));
    t.SetValue(QStringLiteral("TITLE"), QStringLiteral("t"));
    TTagData odd;
    odd.value = QStringLiteral("v");
    odd.id = frmUnknown;
    // Put in directly, past SetValue, to get records whose kinds cannot be written as text.
    t.TextFrames.push_back(odd);
    odd.id = frmGEOB;
    t.TextFrames.push_back(odd);
    t.SetVersionID(4);
    QByteArray out;
    // An empty view stands for a file without a tag, so nothing is merged.
    ASSERT_TRUE(t.SaveToStream(QByteArrayView(), out));
    EXPECT_EQ(frameIds(out), QStringList{QStringLiteral("TIT2")});
}

TEST(ID3v2Write, TagTooLargeForItsSizeFieldIsRefused)
{
    TempDir dir;
    const QString path = dir.copy(CorpusFile(QStringLiteral("mp3-id3v23.mp3")));
    const QByteArray before = ReadAll(path);
    TID3v2Tag t;
    ASSERT_TRUE(t.ReadFromFile(path));
    auto art = std::make_unique<TEmbeddedArt>();
    art->MIME = QStringLiteral("image/jpeg");
    // 2^28 bytes is one more than the 0x0FFFFFFF the tag's size field can state, even before any
    // header is added.
    art->PData = QByteArray(qsizetype(1) << 28, '\xFF');
    t.Pictures.push_back(std::move(art));
    // 2.3 has plain 32-bit frame sizes that could hold this picture, so there the size of the
    // whole tag is the limit.
    for (uint8_t version : {uint8_t(3), uint8_t(4)}) {
        t.SetVersionID(version);
        EXPECT_FALSE(t.SaveToFile(path));
        QByteArray stream;
        EXPECT_FALSE(t.SaveToStream(path, 0, stream));
        EXPECT_TRUE(stream.isEmpty());
    }
    EXPECT_EQ(ReadAll(path), before);
}

TEST(ID3v2Read, ProbeShowsTheTag)
{
    QProcess p;
    p.start(QStringLiteral(MELODEX_METAPROBE), {QStringLiteral("tags"), CorpusFile(QStringLiteral("mp3-id3v24.mp3"))});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
    // One file was named, so exactly one line of JSON is expected.
    ASSERT_EQ(lines.size(), 1);
    const auto first = nlohmann::json::parse(lines[0].toStdString());
    const auto &tag = first["tags"]["id3v2"];
    EXPECT_EQ(tag["version"], "2.4.0");
    EXPECT_EQ(tag["damaged"], false);
    EXPECT_EQ(tag["encoding"], "utf8");
    bool album = false;
    int pictures = 0;
    for (const auto &f : tag["frames"]) {
        if (f["id"] == "TALB") {
            album = true;
            EXPECT_EQ(f["encoding"], 2);
            EXPECT_EQ(f["value"], "東京の夜 Tokyo Nights");
        }
        if (f["id"] == "APIC") {
            ++pictures;
            EXPECT_GT(f["picture_size"].get<int>(), 0);
        }
    }
    EXPECT_TRUE(album);
    EXPECT_EQ(pictures, 2);
}

TEST(ID3v2Read, ProbeShowsAKeptTableOfContents)
{
    MELODEX_NEED_SAMPLES();
    QProcess p;
    p.start(QStringLiteral(MELODEX_METAPROBE),
            {QStringLiteral("tags"), SampleFile(QStringLiteral("taglib/toc_many_children.mp3"))});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    const auto j = nlohmann::json::parse(p.readAllStandardOutput().trimmed().toStdString());
    // Frames without a text value are listed too, in their place, and marked as kept.
    EXPECT_EQ(j["tags"]["id3v2"]["frames"][0]["id"], "CTOC");
    EXPECT_EQ(j["tags"]["id3v2"]["frames"][0]["kept"], true);
}

TEST(ID3v2Read, YearFrameOfTheOtherVersion)
{
    const struct {
        const char *name;
        int version;
        QByteArray frames;
        const char *year;
    } cases[] = {
        {"TYER in 2.4", 4, frame("TYER", text0("1999"), 4), "1999"},
        {"TDRC in 2.3", 3, frame("TDRC", text0("1999"), 3), "1999"},
        // Both: the version's own frame is the year, the other one stale.
        {"both in 2.4", 4, frame("TYER", text0("1990"), 4) + frame("TDRC", text0("2005"), 4), "2005"},
        {"both in 2.3", 3, frame("TDRC", text0("1990"), 3) + frame("TYER", text0("2005"), 3), "2005"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray old = tag(c.version, frame("TIT2", text0("t"), c.version) + c.frames, 0, 20);
        TID3v2Tag t;
        ASSERT_TRUE(t.ReadFromBuffer(old));
        EXPECT_FALSE(t.Damaged());
        EXPECT_EQ(valueOf(t, frmYear), QString::fromLatin1(c.year));
        // Even when both frames are present only one year is delivered, so the stale one cannot
        // turn up as a second value.
        EXPECT_EQ(
            std::count_if(t.TextFrames.begin(), t.TextFrames.end(), [](const TTagData &d) { return d.id == frmYear; }),
            1);

        // A new year replaces the one shown; no stale frame stays beside it.
        t.ClearTag();
        t.SetValue(QStringLiteral("TITLE"), QStringLiteral("t"));
        t.SetValue(QStringLiteral("YEAR"), QStringLiteral("2010"));
        QByteArray out;
        ASSERT_TRUE(t.SaveToStream(old, out));
        const QString own = c.version == 4 ? QStringLiteral("TDRC") : QStringLiteral("TYER");
        // Whichever frames the old tag had, the saved one holds a single year under its own
        // version's identifier.
        EXPECT_EQ(frameIds(out), (QStringList{QStringLiteral("TIT2"), own}));
        TID3v2Tag back;
        ASSERT_TRUE(back.ReadFromBuffer(out));
        EXPECT_EQ(valueOf(back, frmYear), QStringLiteral("2010"));
    }
}

TEST(ID3v2Read, ExtendedHeaderFlagWithoutExtendedHeader)
{
    const QByteArray frames = frame("TIT2", text0("Title"), 4) + frame("TPE1", text0("Artist"), 4);
    TID3v2Tag t;
    // The flag promises an extended header, but the frames start at once. Read as a size, the
    // letters "TIT2" would reach far beyond the tag, yet it must not count as damaged.
    ASSERT_TRUE(t.ReadFromBuffer(tag(4, frames, 0x40, 30)));
    EXPECT_FALSE(t.Damaged());
    EXPECT_EQ(valueOf(t, frmTitle), QStringLiteral("Title"));
    EXPECT_EQ(valueOf(t, frmAuthor), QStringLiteral("Artist"));

    // A real extended header is still skipped, in both versions.
    QByteArray ext4 = syncsafe(6) + QByteArray("\x01\x00", 2);
    ASSERT_TRUE(t.ReadFromBuffer(tag(4, ext4 + frames, 0x40, 30)));
    EXPECT_FALSE(t.Damaged());
    EXPECT_EQ(valueOf(t, frmTitle), QStringLiteral("Title"));
    QByteArray ext3("\0\0\0\x06\0\0\0\0\0\0", 10);
    ASSERT_TRUE(t.ReadFromBuffer(tag(3, ext3 + frame("TIT2", text0("Three")), 0x40, 30)));
    EXPECT_FALSE(t.Damaged());
    EXPECT_EQ(valueOf(t, frmTitle), QStringLiteral("Three"));

    // Such a file can be saved; the new tag has no flag.
    TempDir dir;
    const QString path = dir.file(QStringLiteral("ext.mp3"));
    ASSERT_TRUE(WriteAll(path, tag(4, frames, 0x40, 30) + QByteArray("\xFF\xFB\x90\x00", 4) + QByteArray(413, '\0')));
    ASSERT_TRUE(
        saveFields(path, 4, TE_UTF_8, {{"TITLE", QStringLiteral("New")}, {"ARTIST", QStringLiteral("Artist")}}));
    const QByteArray saved = ReadAll(path);
    // Byte 5 holds the tag's flags. The new tag has no extended header, so the old bit must not be
    // copied.
    EXPECT_EQ(uint8_t(saved[5]), 0);
    const auto dump = OracleDump(path);
    EXPECT_EQ(dump["tags"]["id3v2.4"]["TIT2"][0], "New");
    EXPECT_EQ(dump["tags"]["id3v2.4"]["TPE1"][0], "Artist");
    ASSERT_TRUE(
        saveFields(path, 4, TE_UTF_8, {{"TITLE", QStringLiteral("New")}, {"ARTIST", QStringLiteral("Artist")}}));
    EXPECT_EQ(ReadAll(path), saved);
}

TEST(ID3v2Write, RatersAndOwnersTellFramesApart)
{
    // The rating is 0x80, followed by a play counter of 42 in four bytes.
    const QByteArray playerRating = frame("POPM", QByteArray("player@x\0\x80\0\0\0\x2A", 14));
    // The identifier holds 00 and FF and is not text. Rebuilding it from a string could change it,
    // so an unchanged one has to be taken over from the old bytes.
    const QByteArray binaryId = frame("UFID", QByteArray("http://other\0\x01\xFF\x00\x7F", 17));
    const QByteArray old = tag(3, frame("TIT2", text0("t")) + playerRating + binaryId, 0, 50);
    TID3v2Tag t;
    ASSERT_TRUE(t.ReadFromBuffer(old));
    ASSERT_NE(find(t, frmPOPM, QStringLiteral("player@x")), nullptr);
    ASSERT_NE(find(t, frmUFID, QStringLiteral("http://other")), nullptr);

    // The program's rating is a frame of its own; the player's frame, and an
    // identifier left as it was, keep their bytes.
    t.SetValue(QStringLiteral("RATING"), QStringLiteral("196"));
    // The text before "|" is the owner. It differs from the one in the file, so a second frame is
    // made.
    t.SetValue(QStringLiteral("UNIQUEFILEID"), QStringLiteral("http://mine|abc"));
    QByteArray out;
    ASSERT_TRUE(t.SaveToStream(old, out));
    EXPECT_TRUE(out.contains(playerRating));
    EXPECT_TRUE(out.contains(binaryId));
    // Size 0x1F is 31: the rater's 29 characters, a zero and the rating. A new frame has no play
    // counter.
    EXPECT_TRUE(out.contains(QByteArray("POPM\0\0\0\x1F\0\0Windows Media Player 9 Series\0\xC4", 41)));
    EXPECT_TRUE(out.contains(QByteArray("http://mine\0abc", 15)));

    // A changed rating of a frame read from the file keeps its rater and
    // play count.
    TID3v2Tag again;
    ASSERT_TRUE(again.ReadFromBuffer(out));
    // Now the program's own frame exists, so it is changed in place and the other rater's is still
    // left alone.
    again.SetValue(QStringLiteral("RATING"), QStringLiteral("255"));
    QByteArray out2;
    ASSERT_TRUE(again.SaveToStream(out, out2));
    EXPECT_TRUE(out2.contains(QByteArray("Windows Media Player 9 Series\0\xFF", 31)));
    EXPECT_TRUE(out2.contains(playerRating));
}

// A 2.2 frame's size takes three bytes: a cover of 64 KiB or more, as some
// taggers wrote them, reads whole with the frame after it, and a save takes
// it over whole, whether the pictures come from the record or stay where the
// file has them.
TEST(ID3v2Write, Version22CoverOf64KiBOrMoreSavedWhole)
{
    // A real JPEG at the front keeps the picture type recognisable, whatever is appended to it.
    QByteArray cover = ReadAll(CorpusFile(QStringLiteral("pictures/front.jpg")));
    ASSERT_FALSE(cover.isEmpty());
    // 64 KiB and 300 bytes: cut to 16 bits, the size would read as 300.
    for (int i = 0; cover.size() < 65536 + 300; ++i) {
        // The pattern varies with the position, so bytes lost or moved change the content and its
        // hash.
        cover.append(char(i * 37 + (i >> 8)));
    }
    const QByteArray mp3 = ReadAll(CorpusFile(QStringLiteral("mp3-id3v22.mp3")));
    const QByteArray audio = mp3.mid(tagSizeOf(mp3));
    // The artist stands behind the cover, so a wrong picture size would lose it as well. The
    // literal is split after \x03 because the "c" of "cover" is a hex digit.
    const QByteArray bytes = tag(2,
                                 frame("TT2", text0("Old"), 2) +
                                     frame("PIC", QByteArray("\0JPG\x03" "cover\0", 11) + cover, 2) +
                                     frame("TP1", text0("Artist"), 2),
                                 0, 100) +
                             audio;
    // The save follows the global settings, such as the tag version looked up below, so values
    // left by another test must not apply.
    Settings().ResetToDefaults();
    for (const bool keepPictures : {false, true}) {
        SCOPED_TRACE(keepPictures ? "pictures kept in the file" : "pictures from the record");
        TempDir dir;
        const QString path = dir.file(QStringLiteral("big22.mp3"));
        ASSERT_TRUE(WriteAll(path, bytes));
        TID3v2Tag t;
        ASSERT_TRUE(t.ReadFromFile(path));
        ASSERT_EQ(t.Pictures.size(), 1u);
        EXPECT_EQ(t.Pictures[0]->PData.size(), cover.size());
        // Compared as a plain condition, so a failure does not print 64 KiB of data.
        EXPECT_TRUE(t.Pictures[0]->PData == cover);
        EXPECT_EQ(ToStd(valueOf(t, frmAuthor)), "Artist");

        // The same keepPictures goes to reading and saving, so both agree on whether the record or
        // the file supplies the cover.
        auto md = ReadMetaData(path, keepPictures);
        md->SetValue(QStringLiteral("TITLE"), QStringLiteral("New"));
        ASSERT_TRUE(SaveMetaData(path, *md, false, keepPictures, false, nullptr));
        const QByteArray once = ReadAll(path);
        EXPECT_TRUE(once.endsWith(audio));
        const nlohmann::json dump = OracleDump(path);
        ASSERT_TRUE(dump.contains("pictures") && dump.at("pictures").size() == 1) << dump.dump();
        EXPECT_EQ(dump.at("pictures").at(0).at("length").get<qsizetype>(), cover.size());
        EXPECT_EQ(dump.at("pictures").at(0).at("sha1").get<std::string>(), ToStd(sha1(cover)));
        const std::string kind = Settings().ID3v2Version == 4 ? "id3v2.4" : "id3v2.3";
        ASSERT_TRUE(dump.at("tags").contains(kind)) << dump.dump();
        EXPECT_EQ(ToStd(joined(dump.at("tags").at(kind).at("TIT2"))), "New");
        EXPECT_EQ(ToStd(joined(dump.at("tags").at(kind).at("TPE1"))), "Artist");

        // Read again so that the second save starts from what the first one wrote.
        md = ReadMetaData(path, keepPictures);
        ASSERT_TRUE(SaveMetaData(path, *md, false, keepPictures, false, nullptr));
        EXPECT_EQ(ReadAll(path), once) << "a second identical save changed the file";
    }
}
