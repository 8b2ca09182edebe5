/*
 * Builds ASF files in memory, object by object, and checks how TWMAfmtInfo reads and rewrites
 * them, together with a corpus file and some samples. Small builders nest: attribute values go
 * into a description or library object, that may go into a header extension, and asfFile joins the
 * objects under one header. Results are compared with the dump of an independent reader, brought
 * to the same name-to-values map. Write tests read a file first, clear and set its fields, save,
 * and compare both the tags and the bytes that had to stay. Several of them save twice, since a
 * repeated save must change no byte.
 */
#include "metadata/bridge/bridge.h"
#include "metadata/metainfo.h"
#include "metadata/toolkit/bytes.h"
#include "metadata/wma.h"
#include "script/settings.h"

#include "support/testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace testsupport;

namespace {

// ---------------------------------------------------------------- building ASF files

QByteArray guid(uint32_t a, uint16_t b, uint16_t c, uint64_t d)
{
    // The first three parts are stored little-endian and the last eight bytes from the top byte
    // down: 0x75B22630 becomes 30 26 B2 75, while d keeps the order it is written in.
    QByteArray g;
    ByteWriter w(g);
    w.u32le(a);
    w.u16le(b);
    w.u16le(c);
    w.u64be(d);
    return g;
}

// Header, data and content description differ only in their first stored byte (0x30, 0x36, 0x33),
// so objects have to be told apart by the full 16 bytes.
const QByteArray kHeader = guid(0x75B22630, 0x668E, 0x11CF, 0xA6D900AA0062CE6CULL);
const QByteArray kData = guid(0x75B22636, 0x668E, 0x11CF, 0xA6D900AA0062CE6CULL);
const QByteArray kFileProps = guid(0x8CABDCA1, 0xA947, 0x11CF, 0x8EE400C00C205365ULL);
const QByteArray kStreamProps = guid(0xB7DC0791, 0xA9B7, 0x11CF, 0x8EE600C00C205365ULL);
const QByteArray kAudioMedia = guid(0xF8699E40, 0x5B4D, 0x11CF, 0xA8FD00805F5C442BULL);
const QByteArray kCodecList = guid(0x86D15240, 0x311D, 0x11D0, 0xA3A400A0C90348F6ULL);
const QByteArray kContent = guid(0x75B22633, 0x668E, 0x11CF, 0xA6D900AA0062CE6CULL);
const QByteArray kExtContent = guid(0xD2D0A440, 0xE307, 0x11D2, 0x97F000A0C95EA850ULL);
const QByteArray kHeaderExt = guid(0x5FBF03B5, 0xA92E, 0x11CF, 0x8EE300C00C205365ULL);
const QByteArray kMetadataLibrary = guid(0x44231C94, 0x9498, 0x49D1, 0xA1411D134E457054ULL);
// Equal to none of the kinds above, so it serves as an object that a save has to carry over
// unread.
const QByteArray kUnknown = guid(0x12345678, 0x9ABC, 0xDEF0, 0x0102030405060708ULL);

// UTF-16LE with a two-byte terminator: n code units take 2n + 2 bytes, so "Rock" gives 10. An
// empty string still gives 2 bytes, which is how content() tells it from a null one.
QByteArray utf16z(const QString &s)
{
    QByteArray b;
    ByteWriter w(b);
    for (QChar c : s) {
        w.u16le(c.unicode());
    }
    w.u16le(0);
    return b;
}

// The size field counts the 24-byte head (16 for the GUID, 8 for the size itself) as well as the
// body, so a body of 40 bytes is stored as 64.
QByteArray object(const QByteArray &g, const QByteArray &body)
{
    QByteArray o = g;
    ByteWriter(o).u64le(uint64_t(24 + body.size()));
    return o + body;
}

// The play duration is in units of 100 ns and includes the preroll, which is in milliseconds:
// 6000000000 is 600 s, and with 3000 ms of preroll the reader has to report 597000 ms.
QByteArray fileProps(uint64_t play100ns, uint64_t prerollMs, uint32_t maxBitRate)
{
    QByteArray b(16, '\x11'); // file id
    ByteWriter w(b);
    // At body offset 16, so byte 40 of the finished object: the place that expectConsistentHeader
    // checks and withUnknownObjects patches.
    w.u64le(0);         // file size, patched by the writer
    w.zeros(8 + 8);     // creation date, packet count
    w.u64le(play100ns); // play duration
    w.u64le(play100ns); // send duration
    w.u64le(prerollMs);
    w.u32le(2);    // flags
    w.u32le(3200); // min packet
    w.u32le(3200); // max packet
    w.u32le(maxBitRate);
    return object(kFileProps, b);
}

// The body is 54 bytes of stream fields followed by the audio format. The damaged-stream test cuts
// the body by these offsets, so a change of layout here has to be followed there.
QByteArray streamProps(uint16_t channels, uint32_t rate, uint32_t avgBytes)
{
    QByteArray b = kAudioMedia;
    b.append(QByteArray(16, '\0')); // error correction type
    ByteWriter w(b);
    w.u64le(0);  // time offset
    // Counts the seven audio format fields at the end: 2 + 2 + 4 + 4 + 2 + 2 + 2 = 18.
    w.u32le(18); // type-specific length
    w.u32le(0);  // error correction length
    w.u16le(1);  // flags
    w.u32le(0);  // reserved
    w.u16le(0x161);
    w.u16le(channels);
    w.u32le(rate);
    w.u32le(avgBytes);
    w.u16le(0);
    w.u16le(16);
    w.u16le(0);
    return object(kStreamProps, b);
}

QByteArray codecList(const QString &name)
{
    QByteArray b(16, '\0');
    ByteWriter w(b);
    w.u32le(1);
    w.u16le(2);
    // Counted in UTF-16 units with the terminator, not in bytes: "Windows Media Audio 9.2" has 23
    // characters, so 24 is written and 48 bytes follow.
    w.u16le(uint16_t(name.size() + 1));
    b.append(utf16z(name));
    ByteWriter(b).u16le(0); // description
    ByteWriter(b).u16le(0); // info
    return object(kCodecList, b);
}

QByteArray content(const QStringList &five)
{
    QByteArray lens;
    QByteArray strings;
    for (const QString &s : five) {
        // A null string is a text the file lacks (length 0), an empty one is a text that is there
        // but holds only its terminator (length 2). A save has to keep that difference.
        const QByteArray e = s.isNull() ? QByteArray() : utf16z(s);
        ByteWriter(lens).u16le(uint16_t(e.size()));
        strings.append(e);
    }
    return object(kContent, lens + strings);
}

// The value holds the bytes as stored, so it must already fit the type number; the name is plain
// text, and extContent and library add its terminator.
struct Attr {
    QString name;
    uint16_t type;
    QByteArray value;
};

Attr text(const QString &name, const QString &value)
{
    return {name, 0, utf16z(value)};
}

// Type 3 is a 32-bit little-endian number: 70000 is stored as 70 11 01 00.
Attr dword(const QString &name, uint32_t v)
{
    QByteArray b;
    ByteWriter(b).u32le(v);
    return {name, 3, b};
}

// Each entry is name length, name, type, value length, value. Lengths are in bytes and include the
// terminators of texts.
QByteArray extContent(const std::vector<Attr> &attrs)
{
    QByteArray b;
    ByteWriter w(b);
    w.u16le(uint16_t(attrs.size()));
    for (const Attr &a : attrs) {
        const QByteArray n = utf16z(a.name);
        w.u16le(uint16_t(n.size()));
        w.bytes(n);
        w.u16le(a.type);
        // Only 16 bits wide, so a value over 65535 bytes would lose its upper bits here. Bigger
        // pictures have to go through library().
        w.u16le(uint16_t(a.value.size()));
        w.bytes(a.value);
    }
    return object(kExtContent, b);
}

// Unlike extContent, an entry starts with a fixed 12-byte part, with name and value after it, and
// the value length has 32 bits. That length sits 8 bytes into the entry, which the damaged-library
// case relies on.
QByteArray library(const std::vector<Attr> &attrs)
{
    QByteArray b;
    ByteWriter w(b);
    w.u16le(uint16_t(attrs.size()));
    for (const Attr &a : attrs) {
        const QByteArray n = utf16z(a.name);
        // Language index and stream number; stream 0 means the attribute belongs to the whole
        // file.
        w.u16le(0);
        w.u16le(0);
        w.u16le(uint16_t(n.size()));
        w.u16le(a.type);
        w.u32le(uint32_t(a.value.size()));
        w.bytes(n);
        w.bytes(a.value);
    }
    return object(kMetadataLibrary, b);
}

// The children start at byte 46 of the object: 24 for the head, 16 for the GUID written here, 2
// and 4 for the two fields. headerObjects starts its inner walk there.
QByteArray headerExt(const QByteArrayList &children)
{
    QByteArray data = children.join();
    QByteArray b = guid(0xABD3D211, 0xA9BA, 0x11CF, 0x8EE600C00C205365ULL);
    ByteWriter w(b);
    w.u16le(6);
    w.u32le(uint32_t(data.size()));
    return object(kHeaderExt, b + data);
}

// Only the picture data has a stored length. The two texts are found by their terminators, so a
// reader has to walk through both to reach the data.
QByteArray pictureValue(uint8_t type, const QString &mime, const QString &desc, const QByteArray &data)
{
    QByteArray v;
    ByteWriter w(v);
    w.u8(type);
    w.u32le(uint32_t(data.size()));
    v.append(utf16z(mime));
    v.append(utf16z(desc));
    v.append(data);
    return v;
}

// A header of the given objects, then a data object and a trailing index.
QByteArray asfFile(const QByteArrayList &objects)
{
    QByteArray body = objects.join();
    QByteArray f = kHeader;
    ByteWriter w(f);
    // The 30 bytes are GUID 16, size 8, object count 4 and two single bytes. The first object
    // therefore starts at offset 30, and the size is also the offset of the data object.
    w.u64le(uint64_t(30 + body.size()));
    w.u32le(uint32_t(objects.size()));
    w.u8(1);
    w.u8(2);
    f.append(body);
    QByteArray data(16, '\0');
    ByteWriter(data).u64le(0);
    data.append(QByteArray(200, '\x5A'));
    f.append(object(kData, data));
    // Something after the data object, so that write tests notice a save that drops or changes the
    // end of the file.
    f.append(object(kUnknown, QByteArray(40, '\x33')));
    return f;
}

// The usual stream objects of a 10-minute stereo file.
QByteArrayList streamObjects()
{
    // The order matters: the damaged-stream test replaces these by index (0 file properties, 1
    // stream properties, 2 codec list). The rates agree with each other, as 16000 bytes a second
    // are 128000 bits.
    return {fileProps(6000000000ULL, 3000, 128000), streamProps(2, 44100, 16000),
            codecList(QStringLiteral("Windows Media Audio 9.2"))};
}

// An attribute as oracle-dump shows it.
nlohmann::json oracleValue(const TExAttribute &a)
{
    // The result must have the JSON type the dump uses, because the maps are compared as JSON
    // values. Text and 32-bit numbers come from the reader's Value, the others from the raw bytes
    // in BinBuff.
    switch (a.ExAttributeType) {
    case 0:
        return ToStd(a.Value);
    case 3:
        return a.Value.toULongLong();
    case 2:
        // The comparison makes it a JSON boolean; the bare number 1 would not equal the dump's
        // true.
        return getU16le(a.BinBuff.constData()) != 0;
    case 4:
        return getU64le(a.BinBuff.constData());
    case 5:
        return getU16le(a.BinBuff.constData());
    default:
        return "base64:" + a.BinBuff.toBase64().toStdString();
    }
}

// Every tag of the reader as name -> values, content description first.
std::map<std::string, std::vector<nlohmann::json>> readerTags(const TWMAfmtInfo &w)
{
    // Uses the stored names, not the program's field names, so the keys match those of the dump.
    // An attribute named "Author" joins the list that the content description began, behind its
    // value.
    std::map<std::string, std::vector<nlohmann::json>> tags;
    const std::pair<const char *, QString> cd[] = {{"Title", w.xTitle},
                                                   {"Author", w.xArtist},
                                                   {"Copyright", w.xCopyRight},
                                                   {"Description", w.xComment},
                                                   {"Rating", w.xRating}};
    for (const auto &[k, v] : cd) {
        // Empty texts are left out on this side because oracleTags drops empty strings too.
        if (!v.isEmpty()) {
            tags[k].push_back(ToStd(v));
        }
    }
    for (int i = 0; i < w.ExAttributeCount(); ++i) {
        const TExAttribute &a = *w.ExAttributes(i);
        // Pictures are compared apart, by type, texts, length and digest, in
        // expectPicturesMatchOracle.
        if (a.Name != QLatin1String("WM/Picture")) {
            tags[ToStd(a.Name)].push_back(oracleValue(a));
        }
    }
    return tags;
}

// A dump without ASF tags gives an empty map instead of an exception, so the comparison that
// follows reports the difference.
std::map<std::string, std::vector<nlohmann::json>> oracleTags(const nlohmann::json &dump)
{
    std::map<std::string, std::vector<nlohmann::json>> tags;
    const nlohmann::json &asf = MemberOrNull(MemberOrNull(dump, "tags"), "asf");
    if (asf.is_object()) {
        for (const auto &[k, vs] : asf.items()) {
            for (const auto &v : vs) {
                if (!(v.is_string() && v.get<std::string>().empty())) {
                    tags[k].push_back(v);
                }
            }
        }
    }
    return tags;
}

std::string sha1(const QByteArray &b)
{
    return QCryptographicHash::hash(b, QCryptographicHash::Sha1).toHex().toStdString();
}

void expectPicturesMatchOracle(const TWMAfmtInfo &w, const nlohmann::json &dump)
{
    const nlohmann::json &pictures = Member(dump, "pictures");
    // The loop below indexes both lists with the same i, so unequal counts must stop here. The
    // assertion leaves only this helper; the calling test goes on.
    ASSERT_EQ(pictures.size(), w.Pictures.size());
    for (size_t i = 0; i < w.Pictures.size(); ++i) {
        const auto &p = pictures[i];
        const TEmbeddedArt &a = *w.Pictures[i];
        EXPECT_EQ(Member(p, "type"), a.PType) << i;
        EXPECT_EQ(ToQString(Member(p, "mime")), a.MIME) << i;
        EXPECT_EQ(ToQString(Member(p, "description")), a.Description) << i;
        EXPECT_EQ(Member(p, "length"), a.PData.size()) << i;
        EXPECT_EQ(Member(p, "sha1"), sha1(a.PData)) << i;
    }
}

} // namespace

// ---------------------------------------------------------------- reading

TEST(WmaRead, CorpusFileReadsAsTheIndependentReader)
{
    const QString file = CorpusFile(QStringLiteral("wma.wma"));
    TWMAfmtInfo w;
    ASSERT_TRUE(w.Locate(file));
    EXPECT_TRUE(w.Valid());
    EXPECT_TRUE(w.ValidMeta());
    const nlohmann::json dump = OracleDump(file);
    EXPECT_EQ(readerTags(w), oracleTags(dump));
    expectPicturesMatchOracle(w, dump);
    EXPECT_EQ(w.PictureCount, 2);

    const auto &stream = ManifestEntry(QStringLiteral("wma"))["stream"];
    EXPECT_EQ(w.SampleRate(), stream["sample_rate"].get<int>());
    EXPECT_EQ(w.Channels(), stream["channels"].get<int>());
    // The manifest has bits per second and the reader gives thousands, so the division cuts the
    // remainder.
    EXPECT_EQ(w.BitRate(), stream["bitrate"].get<int>() / 1000);
    EXPECT_NEAR(double(w.Duration()), stream["duration_ms"].get<double>(),
                stream["duration_tolerance_ms"].get<double>());
    EXPECT_TRUE(w.Version().startsWith(QStringLiteral("WMA"))) << ToStd(w.Version());

    // Field access of the program.
    EXPECT_EQ(w.GetValue(QStringLiteral("title")), QStringLiteral("Café Noir (Чёрный кофе)"));
    // GetValue takes the program's field names in either case and finds the stored ones behind
    // them: ALBUM is kept in the file as WM/AlbumTitle.
    EXPECT_EQ(w.GetValue(QStringLiteral("ALBUM")), QStringLiteral("東京の夜 Tokyo Nights"));
    EXPECT_EQ(w.GetValue(QStringLiteral("TRACK")), QStringLiteral("3/12"));
    EXPECT_EQ(w.GetValue(QStringLiteral("COMPOSER")), QStringLiteral("Jörg Weiß"));
}

// Goes through TMetaInfo with nothing but a path, so it fails when the WMA reader is not run for
// such a name, even if the reader itself works.
TEST(WmaRead, ReaderSetRunsItForWmaNames)
{
    TMetaInfo m;
    m.LoadFromFile(CorpusFile(QStringLiteral("wma.wma")));
    EXPECT_TRUE(m.WMA.Valid());
    EXPECT_EQ(m.WMA.GetValue(QStringLiteral("GENRE")), QStringLiteral("Rock"));
    EXPECT_EQ(m.WMA.Pictures.size(), 2u);
}

TEST(WmaRead, ProbeShowsAttributesAndStream)
{
    MELODEX_NEED_SAMPLES();
    QProcess p;
    p.start(QStringLiteral(MELODEX_METAPROBE),
            {QStringLiteral("tags"), SampleFile(QStringLiteral("taglib/real_example.wma"))});
    // False when the program did not start or ran over 60 seconds; the exit code and output mean
    // something only after this has passed.
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    // With exceptions turned off, output that is not JSON gives a discarded value, which the next
    // assertion catches.
    const auto j = nlohmann::json::parse(p.readAllStandardOutput().toStdString(), nullptr, false);
    ASSERT_FALSE(j.is_discarded());
    EXPECT_EQ(j["code"], "wma");
    const auto &asf = j["tags"]["asf"];
    EXPECT_EQ(asf["content"]["Title"], "Wake Up, Get Up, Get Out There");
    // The attributes may come in any order, so the loop only notes what it saw and the checks
    // follow it.
    bool sawMcdi = false;
    bool sawGain = false;
    for (const auto &a : asf["attributes"]) {
        if (a["name"] == "WM/MCDI") {
            // rfind with start position 0 tests for the prefix alone, whatever bytes follow it.
            sawMcdi = a["type"] == 1 && a["value"].get<std::string>().rfind("base64:", 0) == 0;
        }
        if (a["name"] == "replaygain_track_gain") {
            sawGain = a["value"] == "-8.27 dB" && a["field"] == true;
        }
    }
    EXPECT_TRUE(sawMcdi);
    EXPECT_TRUE(sawGain);
    EXPECT_EQ(j["stream"]["SampleRate"], 44100);
    EXPECT_EQ(j["stream"]["Channels"], 2);
    EXPECT_EQ(j["stream"]["Valid"], true);
}

TEST(WmaRead, SampleFilesReadWithoutHarm)
{
    MELODEX_NEED_SAMPLES();
    for (const char *name : {"taglib/lossless.wma", "taglib/real_example.wma", "taglib/silence-1.wma"}) {
        SCOPED_TRACE(name);
        const QString file = SampleFile(QString::fromLatin1(name));
        TWMAfmtInfo w;
        ASSERT_TRUE(w.Locate(file));
        EXPECT_TRUE(w.Valid());
        EXPECT_TRUE(w.ValidMeta());
        const nlohmann::json dump = OracleDump(file);
        // The independent reader also shows the per-stream metadata object,
        // which is no tag: every value read here must be among its values.
        auto theirs = oracleTags(dump);
        // A one-way check: each value read here needs a partner in the dump, while values left
        // over in the dump are accepted.
        for (const auto &[k, vs] : readerTags(w)) {
            for (const auto &v : vs) {
                // The index operator adds an empty list for a name the dump lacks, so the search
                // fails with a message instead of an exception.
                auto &list = theirs[k];
                auto it = std::find(list.begin(), list.end(), v);
                EXPECT_NE(it, list.end()) << k << " " << v.dump();
                if (it != list.end()) {
                    // A matched value is used up, so a value read twice has to be in the dump
                    // twice.
                    list.erase(it);
                }
            }
        }
        EXPECT_NEAR(double(w.Duration()), dump["stream"]["duration_ms"].get<double>(), 100.0);
        EXPECT_EQ(w.SampleRate(), dump["stream"]["sample_rate"].get<int>());
        EXPECT_EQ(w.Channels(), dump["stream"]["channels"].get<int>());
    }
}

TEST(WmaRead, StreamValuesAndCodecName)
{
    TWMAfmtInfo w;
    ASSERT_TRUE(w.LocateInMemory(asfFile(streamObjects())));
    EXPECT_TRUE(w.Valid());
    // The stream objects alone make the file valid but give no tag; ValidMeta needs a content
    // description or an attribute.
    EXPECT_FALSE(w.ValidMeta());
    EXPECT_EQ(w.Duration(), 597000); // 10 minutes less 3000 ms preroll
    EXPECT_EQ(w.Channels(), 2);
    EXPECT_EQ(w.SampleRate(), 44100);
    EXPECT_EQ(w.BitRate(), 128);
    // Derived from the codec list entry "Windows Media Audio 9.2", whose first words are
    // shortened.
    EXPECT_EQ(w.Version(), QStringLiteral("WMA 9.2"));
}

TEST(WmaRead, AttributesAndFieldNames)
{
    QByteArrayList objs = streamObjects();
    objs << content({QStringLiteral("The Title"), QString(), QString(), QString(), QString()})
         << extContent({dword(QStringLiteral("WM/TrackNumber"), 70000),
                        text(QStringLiteral("TITLE"), QStringLiteral("attr")),
                        text(QStringLiteral("WM/Comment"), QStringLiteral("old comment")),
                        text(QStringLiteral("#"), QStringLiteral("hash")),
                        text(QStringLiteral("WMFSDKVersion"), QStringLiteral("12.0")),
                        text(QStringLiteral("WM/AlbumArtistSortOrder"), QStringLiteral("Sort")),
                        text(QStringLiteral("WM/Genre"), QStringLiteral("Rock")),
                        text(QStringLiteral("WM/Genre"), QStringLiteral("Pop"))});
    TWMAfmtInfo w;
    ASSERT_TRUE(w.LocateInMemory(asfFile(objs)));
    EXPECT_TRUE(w.ValidMeta());
    // Both WM/Genre entries count: repeated names are kept as separate attributes in file order.
    ASSERT_EQ(w.ExAttributeCount(), 8);
    EXPECT_EQ(w.ExAttributes(0)->ExAttributeType, 3);
    // Over 65535, so a reader that took only 16 bits of the number would show 4464 here.
    EXPECT_EQ(w.GetValue(QStringLiteral("TRACK")), QStringLiteral("70000"));
    // The content description's title wins over the attribute that is also called TITLE.
    EXPECT_EQ(w.GetValue(QStringLiteral("title")), QStringLiteral("The Title"));
    EXPECT_EQ(w.GetValue(QStringLiteral("COMMENT")), QStringLiteral("old comment"));
    EXPECT_EQ(w.GetValue(QStringLiteral("#")), QStringLiteral("hash"));
    // With a repeated attribute GetValue gives the first value; joining the values is left to the
    // record level, tested further down.
    EXPECT_EQ(w.GetValue(QStringLiteral("GENRE")), QStringLiteral("Rock"));
    // A name with no program field keeps its own name as alias, while WM/Genre at index 6 gets
    // GENRE.
    EXPECT_EQ(w.ExAttributes(4)->Alias, QStringLiteral("WMFSDKVersion"));
    EXPECT_EQ(w.ExAttributes(5)->Alias, QStringLiteral("WM/AlbumArtistSortOrder"));
    EXPECT_EQ(w.ExAttributes(6)->Alias, QStringLiteral("GENRE"));

    // True for names that can be shown and edited as fields, custom ones included. False for data
    // such as IsVBR, for names the content description covers, and for ALBUM, whose stored name is
    // WM/AlbumTitle.
    struct Case {
        const char *name;
        bool field;
    } cases[] = {{"WM/AlbumArtistSortOrder", true},
                 {"WM/Genre", true},
                 {"MYFIELD", true},
                 {"replaygain_track_gain", true},
                 {"WMFSDKVersion", false},
                 {"IsVBR", false},
                 {"Author", false},
                 {"title", false},
                 {"ALBUM", false}};
    for (const Case &c : cases) {
        EXPECT_EQ(TWMAfmtInfo::IsFieldAttributeName(QString::fromLatin1(c.name)), c.field) << c.name;
    }
}

// The first two names differ by one letter. RADIONOWNER is known and stored as
// WM/RadioStationOwner, whereas RADIOOWNER is not and is stored under its own name.
TEST(WmaRead, FieldWritesByTableRow)
{
    TWMAfmtInfo w;
    w.SetValue(QStringLiteral("RADIOOWNER"), QStringLiteral("a"));
    w.SetValue(QStringLiteral("radionowner"), QStringLiteral("b"));
    w.SetValue(QStringLiteral("Title"), QStringLiteral("c"));
    w.SetValue(QStringLiteral("WM/AlbumArtistSortOrder"), QStringLiteral("d"));
    const int sdk = w.AddExAttribute(QStringLiteral("WMFSDKVersion"), QStringLiteral("1"), 0);
    // Five writes give four attributes, because the title goes to xTitle. The indexes checked
    // below depend on that.
    ASSERT_EQ(w.ExAttributeCount(), 4);
    EXPECT_EQ(w.ExAttributes(0)->Name, QStringLiteral("RADIOOWNER"));
    EXPECT_EQ(w.ExAttributes(1)->Name, QStringLiteral("WM/RadioStationOwner"));
    EXPECT_EQ(w.ExAttributes(1)->Alias, QStringLiteral("RADIONOWNER"));
    EXPECT_EQ(w.ExAttributes(2)->Name, QStringLiteral("WM/AlbumArtistSortOrder"));
    EXPECT_EQ(w.ExAttributes(sdk)->Alias, QStringLiteral("WMFSDKVersion"));
    EXPECT_EQ(w.xTitle, QStringLiteral("c"));
}

TEST(WmaRead, TagsWithOneAttributeOrNone)
{
    QByteArrayList titleOnly = streamObjects();
    titleOnly << content({QStringLiteral("Only a title"), QString(), QString(), QString(), QString()});
    QByteArrayList oneAttr = streamObjects();
    oneAttr << extContent({text(QStringLiteral("WM/AlbumTitle"), QStringLiteral("Album"))});
    // A single title and a single attribute must each be enough for ValidMeta.
    for (const QByteArray &file : {asfFile(titleOnly), asfFile(oneAttr)}) {
        TWMAfmtInfo w;
        ASSERT_TRUE(w.LocateInMemory(file));
        EXPECT_TRUE(w.ValidMeta());
    }
}

TEST(WmaRead, PicturesInBothPlaces)
{
    const QByteArray small(1000, '\x42');
    // Too large for the 16-bit value length of the extended content description, so it can be
    // stored only in the metadata library.
    QByteArray big(70000, '\0');
    for (int i = 0; i < big.size(); ++i) {
        // A pattern instead of one repeated byte, so that data read from a slightly wrong offset
        // differs from the original.
        big[i] = char(i * 7);
    }
    // A MIME type that starts with a byte-order mark.
    QByteArray bomMime = pictureValue(4, QStringLiteral("\uFEFFimage/png"), QStringLiteral(" Back "), small);
    QByteArrayList objs = streamObjects();
    // The library is put ahead of the extended content description in the file, so the picture
    // order checked below cannot come from the order of the objects.
    objs << headerExt({library({{QStringLiteral("WM/Picture"), 1,
                                 pictureValue(3, QStringLiteral("image/jpeg"), QStringLiteral("Cover"), big)}})})
         << extContent({{QStringLiteral("WM/Picture"), 1, bomMime}});
    TWMAfmtInfo w;
    ASSERT_TRUE(w.LocateInMemory(asfFile(objs)));
    ASSERT_EQ(w.Pictures.size(), 2u);
    // The extended content description's pictures come first.
    EXPECT_EQ(w.Pictures[0]->PType, 4);
    // The byte-order mark is taken off the MIME type, and the next check shows that spaces around
    // the description are trimmed.
    EXPECT_EQ(w.Pictures[0]->MIME, QStringLiteral("image/png"));
    EXPECT_EQ(w.Pictures[0]->Description, QStringLiteral("Back"));
    EXPECT_EQ(w.Pictures[0]->PData, small);
    EXPECT_EQ(w.Pictures[1]->PType, 3);
    EXPECT_EQ(w.Pictures[1]->MIME, QStringLiteral("image/jpeg"));
    EXPECT_EQ(w.Pictures[1]->Description, QStringLiteral("Cover"));
    EXPECT_EQ(w.Pictures[1]->PData, big);
    // Index 1 although the library is first in the file: its attributes are listed behind those of
    // the extended content description.
    EXPECT_TRUE(w.ExAttributes(1)->Library);
}

TEST(WmaRead, LongTextIsReadWhole)
{
    const QString longText = QString(9000, QChar(u'ж'));
    QByteArrayList objs = streamObjects();
    objs << extContent({text(QStringLiteral("WM/Lyrics"), longText)});
    TWMAfmtInfo w;
    ASSERT_TRUE(w.LocateInMemory(asfFile(objs)));
    EXPECT_EQ(w.GetValue(QStringLiteral("LYRICS")), longText);
}

TEST(WmaRead, DamagedHeadersFailWithoutHarm)
{
    QByteArrayList objs = streamObjects();
    objs << extContent({text(QStringLiteral("WM/AlbumTitle"), QStringLiteral("Album")),
                        text(QStringLiteral("WM/Genre"), QStringLiteral("Rock"))});
    const QByteArray good = asfFile(objs);
    // Finds the object by its GUID; the offsets below count from there.
    const qsizetype extAt = good.indexOf(kExtContent);
    ASSERT_GT(extAt, 0);

    QByteArray notAsf = good;
    notAsf[0] = 'X';
    // The first object takes bytes 30 to 134, so 100 bytes end in the middle of it.
    QByteArray shortFile = good.left(100);
    QByteArray hugeObject = good;
    // The object's size field follows its 16-byte GUID.
    putU64le(hugeObject.data() + extAt + 16, 0x7FFFFFFFFFFFULL);
    QByteArray hugeCount = good;
    // The second attribute's value length runs past the object.
    const qsizetype genre = good.indexOf(utf16z(QStringLiteral("WM/Genre")));
    // From the start of the name, 18 bytes of text with terminator and 2 bytes of type lead to the
    // value length at 20. F0 FF makes it 65520.
    hugeCount[genre + 20] = char(0xF0);
    hugeCount[genre + 21] = char(0xFF);
    QByteArray hugeHeader = good;
    putU64le(hugeHeader.data() + 16, 0xFFFFFFFFFFFFULL);

    // Attributes read before the damage stay in the record even though the result is false.
    // "Album" is kept when the second value is bad, and both are kept when only the header size is
    // wrong.
    struct Case {
        const char *what;
        QByteArray file;
        int attributes;
    } cases[] = {{"not asf", notAsf, 0},
                 {"short", shortFile, 0},
                 {"object past header", hugeObject, 0},
                 {"value past object", hugeCount, 1},
                 {"header past file", hugeHeader, 2}};
    for (const Case &c : cases) {
        TWMAfmtInfo w;
        EXPECT_FALSE(w.LocateInMemory(c.file)) << c.what;
        EXPECT_EQ(w.ExAttributeCount(), c.attributes) << c.what;
    }
}

// ---------------------------------------------------------------- writing

namespace {

// MD5 of the decoded audio.
QByteArray decodedAudio(const QString &path)
{
    // Gives an empty array when ffmpeg does not start, takes over 60 seconds or fails. Two
    // failures would compare equal, so a caller should check that the first result is not empty.
    QProcess p;
    // Only the audio streams are mapped, so pictures and tags cannot change the digest.
    p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                       QStringLiteral("-i"), path, QStringLiteral("-map"), QStringLiteral("0:a"),
                                       QStringLiteral("-f"), QStringLiteral("md5"), QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        return QByteArray();
    }
    return p.readAllStandardOutput().trimmed();
}

std::unique_ptr<TEmbeddedArt> picture(int type, const QString &mime, const QString &desc, const QByteArray &data)
{
    auto a = std::make_unique<TEmbeddedArt>();
    a->PType = type;
    a->MIME = mime;
    a->Description = desc;
    a->PData = data;
    return a;
}

// What the program's save does with a record: the fields it read go back
// through SetValue after ClearTag.
void rewriteFieldsAsRead(TWMAfmtInfo &w)
{
    std::vector<std::pair<QString, QString>> fields;
    // Keeps the first value for a name, ignoring case, and drops empty ones. A repeated attribute
    // is therefore written back with its first value alone, and the save has to see that this is
    // unchanged and keep the others.
    auto add = [&](const QString &name, const QString &value) {
        if (value.isEmpty()) {
            return;
        }
        for (const auto &f : fields) {
            if (f.first.compare(name, Qt::CaseInsensitive) == 0) {
                return;
            }
        }
        fields.emplace_back(name, value);
    };
    // The content description's fields go first, so an attribute with the same alias cannot take
    // their place.
    for (const char *f : {"TITLE", "ARTIST", "COPYRIGHT", "COMMENT", "RATING"}) {
        add(QString::fromLatin1(f), w.GetValue(QString::fromLatin1(f)));
    }
    for (int i = 0; i < w.ExAttributeCount(); ++i) {
        // Attributes that are no field are not collected; the save has to keep them without being
        // asked.
        if (w.IsFieldAttribute(i)) {
            add(w.ExAttributes(i)->Alias, w.ExAttributes(i)->Value);
        }
    }
    // Must follow the collecting above, since the values are read from this same record.
    w.ClearTag(false);
    for (const auto &[k, v] : fields) {
        w.SetValue(k, v);
    }
}

// The bytes are the whole object with its 24-byte head, so their size equals the stored size; guid
// repeats the first 16 of them.
struct HeaderObject {
    QByteArray guid;
    QByteArray bytes;
};

// The objects of a file's header, and those of its header extension.
std::vector<HeaderObject> headerObjects(const QByteArray &file, bool inner)
{
    // Returns either the top-level objects or, with inner set, only the children of the header
    // extension. The file must hold a complete 30-byte header, because the size is read without a
    // check.
    std::vector<HeaderObject> out;
    const qsizetype end = qsizetype(getU64le(file.constData() + 16));
    for (qsizetype pos = 30; pos + 24 <= end;) {
        const qsizetype size = qsizetype(getU64le(file.constData() + pos + 16));
        // A size below 24 would keep the walk on the spot or inside the same head, and one past
        // the end would read too far. The walk ends there with the objects found so far.
        if (size < 24 || pos + size > end) {
            break;
        }
        const QByteArray obj = file.mid(pos, size);
        if (inner && obj.startsWith(kHeaderExt)) {
            for (qsizetype p = 46; p + 24 <= size;) {
                const qsizetype s = qsizetype(getU64le(obj.constData() + p + 16));
                if (s < 24 || p + s > size) {
                    break;
                }
                out.push_back({obj.mid(p, 16), obj.mid(p, s)});
                p += s;
            }
        } else if (!inner) {
            out.push_back({obj.left(16), obj});
        }
        pos += size;
    }
    return out;
}

// Header objects other than the three that hold tags, byte for byte.
QByteArrayList untouchedObjects(const QByteArray &file)
{
    QByteArrayList out;
    for (bool inner : {false, true}) {
        for (const HeaderObject &o : headerObjects(file, inner)) {
            // File properties are left out because a save rewrites the file size in them, and the
            // extension because its size may change; its remaining children are compared in the
            // inner pass.
            if (o.guid != kContent && o.guid != kExtContent && o.guid != kHeaderExt && o.guid != kMetadataLibrary &&
                o.guid != kFileProps) {
                out.append(o.bytes);
            }
        }
    }
    return out;
}

void expectConsistentHeader(const QByteArray &file)
{
    const uint64_t hs = getU64le(file.constData() + 16);
    // Makes sure there is a full GUID to compare behind the header.
    ASSERT_LE(hs + 16, uint64_t(file.size()));
    EXPECT_EQ(file.mid(qsizetype(hs), 16), kData);
    const auto objs = headerObjects(file, false);
    EXPECT_EQ(getU32le(file.constData() + 24), objs.size());
    qsizetype sum = 30;
    for (const auto &o : objs) {
        sum += o.bytes.size();
        if (o.guid == kFileProps) {
            EXPECT_EQ(getU64le(o.bytes.constData() + 40), uint64_t(file.size()));
        }
    }
    // Holds only when the objects fill the header without a gap. headerObjects stops at a broken
    // object, so in that case the sum falls short of the header size.
    EXPECT_EQ(uint64_t(sum), hs);
}

// Retags the generated file with the independent tag library: the artist as
// one value (the program writes a field back as one value), and with Typed
// attributes of every type that are no tag field, and one for a single
// stream (kept in the metadata object).
bool retag(const QString &path, bool typed)
{
    // The first argument is the path; the second is "0" to stop after cutting the artist list and
    // "1" to add the typed attributes as well.
    static const char *script = R"(
import sys
from mutagen.asf import (ASF, ASFBoolAttribute, ASFByteArrayAttribute, ASFDWordAttribute,
                         ASFGUIDAttribute, ASFQWordAttribute, ASFUnicodeAttribute, ASFWordAttribute)
f = ASF(sys.argv[1])
f.tags["Author"] = f.tags["Author"][:1]
if sys.argv[2] == "0":
    f.save()
    sys.exit(0)
f.tags["WM/MCDI"] = [ASFByteArrayAttribute(b"\x01\x02\x03\x04")]
f.tags["WM/EncodingTime"] = [ASFQWordAttribute(132000000000000000)]
f.tags["IsVBR"] = [ASFBoolAttribute(False)]
f.tags["PeakValue"] = [ASFDWordAttribute(32000)]
f.tags["WM/Channels"] = [ASFWordAttribute(2)]
f.tags["WM/WMContentID"] = [ASFGUIDAttribute(bytes(range(16)))]
f.tags["replaygain_track_gain"] = [ASFUnicodeAttribute("-8.27 dB")]
f.tags["WM/StreamNote"] = [ASFUnicodeAttribute("per stream", stream=1)]
f.save()
)";
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script), path,
                                                 typed ? QStringLiteral("1") : QStringLiteral("0")});
    // A Python exception, such as a missing module, ends with a nonzero exit code and so returns
    // false.
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The file with an object of unknown kind at the end of its header and
// another at the end of its header extension; empty when it has none.
QByteArray withUnknownObjects(const QByteArray &file)
{
    QByteArrayList inner;
    for (const HeaderObject &o : headerObjects(file, true)) {
        inner.append(o.bytes);
    }
    inner.append(object(kUnknown, QByteArray(20, '\x44')));
    QByteArrayList objects;
    bool extension = false;
    for (const HeaderObject &o : headerObjects(file, false)) {
        extension = extension || o.guid == kHeaderExt;
        // Only the extension is rebuilt, from its children plus the new one; other objects are
        // copied as they are.
        objects.append(o.guid == kHeaderExt ? headerExt(inner) : o.bytes);
    }
    if (!extension) {
        return {};
    }
    objects.append(object(guid(0x0BADF00D, 0x1234, 0x5678, 0x1122334455667788ULL), QByteArray(33, '\x55')));
    const QByteArray body = objects.join();
    // The header is put together again because its size and object count have changed: the GUID
    // and the two bytes at 28 are taken from the old file, and everything from the data object on
    // is copied.
    QByteArray out = file.left(16);
    ByteWriter w(out);
    w.u64le(uint64_t(30 + body.size()));
    w.u32le(uint32_t(objects.size()));
    out.append(file.mid(28, 2));
    out.append(body);
    out.append(file.mid(qsizetype(getU64le(file.constData() + 16))));
    // Done last, since the file size to be stored is known only once everything has been appended.
    const qsizetype props = out.indexOf(kFileProps);
    if (props > 0) {
        putU64le(out.data() + props + 40, uint64_t(out.size()));
    }
    return out;
}

} // namespace

TEST(WmaWrite, CorpusFileTakesWhatWasWritten)
{
    TempDir dir;
    const QString file = dir.copy(CorpusFile(QStringLiteral("wma.wma")));
    const QByteArray audioBefore = decodedAudio(file);
    // Without this, a failed decode before and after the save would look like unchanged audio.
    ASSERT_FALSE(audioBefore.isEmpty());

    const QString longComment = QString(2000, QChar(u'é')) + QString(3000, QChar(u'語'));
    // Holds a character outside the 16-bit range, stored as two code units, and a CR LF pair; both
    // must come back as they were.
    const QString lyrics = QStringLiteral("Строка 🎵\r\n").repeated(700);
    const QByteArray front = ReadAll(CorpusFile(QStringLiteral("pictures/front.jpg")));
    const QByteArray back = ReadAll(CorpusFile(QStringLiteral("pictures/back.png")));
    // A JPEG with 100 KB of trailing bytes is too large for the extended
    // content description.
    const QByteArray big = front + QByteArray(100 * 1024, '\x01');

    // Reads the file anew and makes the same edits each time, so the second call at the end can be
    // compared byte for byte with the first.
    auto save = [&] {
        TWMAfmtInfo w;
        EXPECT_TRUE(w.Locate(file));
        w.ClearTag(false);
        w.SetValue(QStringLiteral("TITLE"), QStringLiteral("Новое имя 新しい"));
        w.SetValue(QStringLiteral("ARTIST"), QStringLiteral("Ana Müller"));
        w.SetValue(QStringLiteral("ALBUM"), QStringLiteral("東京の夜 Tokyo Nights"));
        w.SetValue(QStringLiteral("COMMENT"), longComment);
        w.SetValue(QStringLiteral("LYRICS"), lyrics);
        w.SetValue(QStringLiteral("GENRE"), QStringLiteral("Jazz"));
        w.SetValue(QStringLiteral("TRACK"), QStringLiteral("3/12"));
        w.SetValue(QStringLiteral("MYFIELD"), QStringLiteral("mine ☂"));
        w.SetValue(QStringLiteral("WM/AlbumArtistSortOrder"), QStringLiteral("Sorted"));
        w.Pictures.clear();
        w.Pictures.push_back(picture(3, QStringLiteral("image/jpeg"), QStringLiteral("Front"), front));
        w.Pictures.push_back(picture(4, QStringLiteral("image/png"), QStringLiteral("Задняя обложка"), back));
        w.Pictures.push_back(picture(6, QStringLiteral("image/jpeg"), QStringLiteral("Large"), big));
        // The picture list is edited directly, not through a setter, so the change has to be
        // flagged by hand.
        w.PictureUpdated = true;
        return w.SaveToFile(file);
    };
    ASSERT_TRUE(save());
    const QByteArray first = ReadAll(file);
    expectConsistentHeader(first);

    const nlohmann::json dump = OracleDump(file);
    const auto tags = oracleTags(dump);
    // Gives the first value of a name, or a null string when the name is missing, so a lost tag
    // fails its comparison instead of throwing.
    auto one = [&](const char *k) {
        auto it = tags.find(k);
        return it == tags.end() || it->second.empty() ? QString() : ToQString(it->second.front());
    };
    EXPECT_EQ(one("Title"), QStringLiteral("Новое имя 新しい"));
    EXPECT_EQ(one("Description"), longComment);
    EXPECT_EQ(one("WM/Lyrics"), lyrics);
    EXPECT_EQ(one("WM/AlbumTitle"), QStringLiteral("東京の夜 Tokyo Nights"));
    EXPECT_EQ(one("WM/Genre"), QStringLiteral("Jazz"));
    EXPECT_EQ(one("WM/TrackNumber"), QStringLiteral("3/12"));
    EXPECT_EQ(one("MYFIELD"), QStringLiteral("mine ☂"));
    EXPECT_EQ(one("WM/AlbumArtistSortOrder"), QStringLiteral("Sorted"));
    // The second artist that another program put in the metadata library
    // goes: the artist was given as one value.
    ASSERT_EQ(tags.at("Author").size(), 1u);
    // Fields not set again are gone.
    EXPECT_EQ(tags.count("WM/Composer"), 0u);

    ASSERT_EQ(dump["pictures"].size(), 3u);
    // The order matters too: the large picture is in the metadata library and has to come after
    // the two small ones.
    const std::pair<int, QByteArray> expected[] = {{3, front}, {4, back}, {6, big}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(dump["pictures"][i]["type"].get<int>(), expected[i].first);
        EXPECT_EQ(dump["pictures"][i]["sha1"].get<std::string>(), sha1(expected[i].second));
    }
    EXPECT_EQ(ToQString(dump["pictures"][1]["description"]), QStringLiteral("Задняя обложка"));

    // Read back by the reader itself, the custom field under its own name.
    TWMAfmtInfo r;
    ASSERT_TRUE(r.Locate(file));
    EXPECT_EQ(r.GetValue(QStringLiteral("MYFIELD")), QStringLiteral("mine ☂"));
    EXPECT_EQ(r.GetValue(QStringLiteral("COMMENT")), longComment);
    ASSERT_EQ(r.Pictures.size(), 3u);
    EXPECT_EQ(r.Pictures[2]->PData, big);
    bool customIsField = false;
    for (int i = 0; i < r.ExAttributeCount(); ++i) {
        if (r.ExAttributes(i)->Name == QLatin1String("MYFIELD")) {
            customIsField = r.IsFieldAttribute(i) && r.ExAttributes(i)->Alias == QLatin1String("MYFIELD");
        }
    }
    EXPECT_TRUE(customIsField);

    EXPECT_TRUE(AudioDecodes(file));
    EXPECT_EQ(decodedAudio(file), audioBefore);

    ASSERT_TRUE(save());
    EXPECT_EQ(ReadAll(file), first);
}

TEST(WmaWrite, UnchangedFieldsAndUnknownDataSurvive)
{
    TempDir dir;
    const QString plain = dir.copy(CorpusFile(QStringLiteral("wma.wma")));
    ASSERT_TRUE(retag(plain, false));
    // The same with typed attributes, a per-stream one and unknown objects.
    const QString foreign = dir.copy(CorpusFile(QStringLiteral("wma.wma")), QStringLiteral("foreign.wma"));
    ASSERT_TRUE(retag(foreign, true));
    const QByteArray withUnknown = withUnknownObjects(ReadAll(foreign));
    ASSERT_FALSE(withUnknown.isEmpty());
    ASSERT_TRUE(WriteAll(foreign, withUnknown));
    // Checks the prepared file before the save, so that a later failure can be put down to the
    // save and not to the objects added here.
    ASSERT_TRUE(AudioDecodes(foreign));

    for (const QString &file : {plain, foreign}) {
        SCOPED_TRACE(ToStd(file));
        const QByteArray before = ReadAll(file);
        const QByteArray audioBefore = decodedAudio(file);
        const nlohmann::json dumpBefore = OracleDump(file);

        auto save = [&] {
            TWMAfmtInfo w;
            EXPECT_TRUE(w.Locate(file));
            rewriteFieldsAsRead(w);
            return w.SaveToFile(file);
        };
        ASSERT_TRUE(save());
        const QByteArray after = ReadAll(file);
        expectConsistentHeader(after);
        EXPECT_EQ(oracleTags(OracleDump(file)), oracleTags(dumpBefore));
        EXPECT_EQ(untouchedObjects(after), untouchedObjects(before));
        // The header may change its length, so each side is cut at its own header size; from the
        // data object on, the bytes must be equal.
        EXPECT_EQ(after.mid(qsizetype(getU64le(after.constData() + 16))),
                  before.mid(qsizetype(getU64le(before.constData() + 16))));
        EXPECT_EQ(decodedAudio(file), audioBefore);
        ASSERT_TRUE(save());
        EXPECT_EQ(ReadAll(file), after);
    }
}

TEST(WmaWrite, RepeatedAndTypedAttributesKeepTheirValues)
{
    QByteArrayList objs = streamObjects();
    objs << content({QStringLiteral("T"), QString(), QString(), QString(), QString()})
         << extContent({text(QStringLiteral("WM/Genre"), QStringLiteral("Rock")),
                        {QStringLiteral("WM/MCDI"), 1, QByteArray("\x01\x02\x03", 3)},
                        text(QStringLiteral("WM/Genre"), QStringLiteral("Pop")),
                        dword(QStringLiteral("WM/SharedUserRating"), 99),
                        dword(QStringLiteral("PeakValue"), 70000),
                        dword(QStringLiteral("WM/TrackNumber"), 5),
                        text(QStringLiteral("WM/Mood"), QStringLiteral("Calm")),
                        text(QStringLiteral("WM/Mood"), QStringLiteral("Warm"))});
    TempDir dir;
    const QString file = dir.file(QStringLiteral("t.wma"));
    ASSERT_TRUE(WriteAll(file, asfFile(objs)));

    TWMAfmtInfo w;
    ASSERT_TRUE(w.Locate(file));
    w.ClearTag(false);
    w.SetValue(QStringLiteral("GENRE"), QStringLiteral("Rock"));      // unchanged first value
    w.SetValue(QStringLiteral("MOOD"), QStringLiteral("Calm; Warm")); // unchanged, values joined
    // The content description has no rating here; it is the WM/SharedUserRating attribute that
    // goes, as the list expected below shows.
    w.SetValue(QStringLiteral("RATING"), QString());                  // content description
    w.SetValue(QStringLiteral("TRACK"), QStringLiteral("7"));         // 32-bit, and stays so
    ASSERT_TRUE(w.SaveToFile(file));

    TWMAfmtInfo r;
    ASSERT_TRUE(r.Locate(file));
    QStringList names;
    for (int i = 0; i < r.ExAttributeCount(); ++i) {
        const TExAttribute &a = *r.ExAttributes(i);
        // Writes each attribute as name=value:type, with hex for the binary types, so one
        // comparison covers order, values and types.
        names << a.Name + QLatin1Char('=') +
                     (a.ExAttributeType == 0 || a.ExAttributeType == 3 ? a.Value
                                                                       : QString::fromLatin1(a.BinBuff.toHex())) +
                     QLatin1Char(':') + QString::number(a.ExAttributeType);
    }
    // Each kept attribute stays in its old place. WM/MCDI and PeakValue were not set again but are
    // no fields, so they survive.
    EXPECT_EQ(names.join(QLatin1Char(' ')), QStringLiteral("WM/Genre=Rock:0 WM/MCDI=010203:1 WM/Genre=Pop:0 "
                                                           "PeakValue=70000:3 WM/TrackNumber=7:3 "
                                                           "WM/Mood=Calm:0 WM/Mood=Warm:0"));
    // ClearTag emptied the title and it was not set again, so the save removes it.
    EXPECT_EQ(r.xTitle, QString());

    // A changed value replaces all the values, in the place of the first.
    r.ClearTag(false);
    r.SetValue(QStringLiteral("GENRE"), QStringLiteral("Jazz"));
    // The name is matched without regard to case. "Warm" alone differs from the two values stored,
    // so both are replaced by one.
    r.SetValue(QStringLiteral("WM/MOOD"), QStringLiteral("Warm"));
    ASSERT_TRUE(r.SaveToFile(file));
    TWMAfmtInfo r2;
    ASSERT_TRUE(r2.Locate(file));
    // WM/Genre, WM/MCDI, PeakValue and WM/Mood are left; the track number was not set after
    // ClearTag and is gone.
    ASSERT_EQ(r2.ExAttributeCount(), 4);
    EXPECT_EQ(r2.ExAttributes(0)->Name, QStringLiteral("WM/Genre"));
    EXPECT_EQ(r2.ExAttributes(0)->Value, QStringLiteral("Jazz"));
    EXPECT_EQ(r2.ExAttributes(1)->Name, QStringLiteral("WM/MCDI"));
    EXPECT_EQ(r2.ExAttributes(3)->Name, QStringLiteral("WM/Mood")); // spelled as it was
    EXPECT_EQ(r2.ExAttributes(3)->Value, QStringLiteral("Warm"));
}

TEST(WmaWrite, HeaderLayoutAndLimits)
{
    // Content description before the extended one, no header extension.
    QByteArrayList objs = streamObjects();
    // Puts the content description at index 1, right after the file properties, so the layout
    // checks below can tell where the save puts it.
    objs.insert(1, content({QStringLiteral("T"), QStringLiteral("A"), QString(), QString(), QString()}));
    objs << extContent({text(QStringLiteral("WMFSDKVersion"), QStringLiteral("12.0")),
                        text(QStringLiteral("WM/Year"), QStringLiteral("2020"))})
         << object(kUnknown, QByteArray(30, '\x44'));
    TempDir dir;
    const QString file = dir.file(QStringLiteral("t.wma"));
    const QByteArray original = asfFile(objs);
    ASSERT_TRUE(WriteAll(file, original));

    // The greatest even 16-bit length is 65534 bytes, or 32767 units; less the terminator, 32766
    // of these 40000 characters fit.
    const QString longTitle = QString(40000, QChar(u'x'));
    // Over 65535 bytes, so the save needs a metadata library and, as this file has none, a header
    // extension to hold it.
    const QByteArray big(70000, '\x07');
    TWMAfmtInfo w;
    ASSERT_TRUE(w.Locate(file));
    w.ClearTag(false);
    w.SetValue(QStringLiteral("TITLE"), longTitle);
    w.Pictures.push_back(picture(3, QStringLiteral("image/jpeg"), QString(80, QChar(u'd')), big));
    w.PictureUpdated = true;
    ASSERT_TRUE(w.SaveToFile(file));
    const QByteArray saved = ReadAll(file);
    expectConsistentHeader(saved);
    const auto objsAfter = headerObjects(saved, false);
    qsizetype ext = -1;
    qsizetype cd = -1;
    for (size_t i = 0; i < objsAfter.size(); ++i) {
        ext = objsAfter[i].guid == kExtContent ? qsizetype(i) : ext;
        cd = objsAfter[i].guid == kContent ? qsizetype(i) : cd;
    }
    // The extended content description now has the index the plain one had before, and the plain
    // one must come somewhere after it.
    EXPECT_EQ(ext, 1);
    EXPECT_GT(cd, ext);
    EXPECT_EQ(objsAfter.back().guid, kHeaderExt); // made for the large picture
    EXPECT_EQ(untouchedObjects(saved), untouchedObjects(original));
    // The data object and what follows it are copied unchanged.
    EXPECT_TRUE(saved.endsWith(original.mid(qsizetype(getU64le(original.constData() + 16)))));

    TWMAfmtInfo r;
    ASSERT_TRUE(r.Locate(file));
    // The content description's 16-bit lengths hold 32766 characters.
    EXPECT_EQ(r.xTitle, longTitle.left(32766));
    EXPECT_EQ(r.xArtist, QString());
    EXPECT_EQ(r.GetValue(QStringLiteral("YEAR")), QString());
    // Not a field, so ClearTag and the save leave it alone, while WM/Year next to it was not set
    // again and is gone.
    EXPECT_EQ(r.GetExAttributeByString(QStringLiteral("WMFSDKVersion")), QStringLiteral("12.0"));
    ASSERT_EQ(r.Pictures.size(), 1u);
    EXPECT_EQ(r.Pictures[0]->PData, big);
    EXPECT_EQ(r.Pictures[0]->Description, QString(80, QChar(u'd')));

    // Removing the tags keeps the encoder's attributes.
    TWMAfmtInfo rm;
    ASSERT_TRUE(rm.Locate(file));
    ASSERT_TRUE(rm.RemoveFromFile(file));
    TWMAfmtInfo r2;
    ASSERT_TRUE(r2.Locate(file));
    EXPECT_TRUE(r2.xTitle.isEmpty());
    EXPECT_TRUE(r2.Pictures.empty());
    ASSERT_EQ(r2.ExAttributeCount(), 1);
    EXPECT_EQ(r2.ExAttributes(0)->Name, QStringLiteral("WMFSDKVersion"));
    expectConsistentHeader(ReadAll(file));
}

TEST(WmaWrite, FilesThatCannotBeWrittenStayAsTheyWere)
{
    QByteArrayList objs = streamObjects();
    objs << extContent({text(QStringLiteral("WM/Year"), QStringLiteral("2020"))});
    const QByteArray good = asfFile(objs);
    // The header size is also the offset of the data object's GUID, which the second case spoils.
    const qsizetype hs = qsizetype(getU64le(good.constData() + 16));

    QByteArray notAsf = good;
    notAsf[3] = 'x';
    QByteArray noData = good;
    noData[hs] = 'x';
    QByteArray badExt = good;
    const qsizetype extAt = good.indexOf(kExtContent);
    // The entry count comes right after the object's 24-byte head; only its low byte needs
    // changing.
    badExt[extAt + 24] = char(9); // nine attributes where there is one
    QByteArray lowCount = good;
    // Byte 24 of the file is the low byte of the header's object count. With one less, the last
    // object, the extended content description, is no longer counted.
    lowCount[24] = char(good[24] - 1); // the tags lie past the counted objects
    // A metadata library whose entry runs past it, in a header extension
    // whose objects do not fill it.
    QByteArray badLibrary = library({text(QStringLiteral("WM/Mood"), QStringLiteral("calm"))});
    // 24 bytes of object head, 2 of entry count and 8 into the entry lead to the value length,
    // which now claims 4096 bytes.
    putU32le(badLibrary.data() + 24 + 2 + 8, 0x1000);
    QByteArrayList libObjs = streamObjects();
    libObjs << headerExt({badLibrary + QByteArray(3, '\0')})
            << content({QStringLiteral("T"), QString(), QString(), QString(), QString()});
    const QByteArray untiled = asfFile(libObjs);

    TempDir dir;
    for (const auto &[what, bytes] : {std::pair{"not asf", notAsf},
                                      {"no data object", noData},
                                      {"damaged tag object", badExt},
                                      {"objects past the count", lowCount},
                                      {"damaged library in an untiled extension", untiled}}) {
        const QString file = dir.file(QStringLiteral("bad.wma"));
        ASSERT_TRUE(WriteAll(file, bytes));
        TWMAfmtInfo w;
        // The result is not looked at, since reading may fail for these files; what counts is that
        // the save refuses by itself.
        w.Locate(file);
        w.SetValue(QStringLiteral("TITLE"), QStringLiteral("new"));
        EXPECT_FALSE(w.SaveToFile(file)) << what;
        EXPECT_EQ(ReadAll(file), bytes) << what;
        // One file in the folder means the refused save left no temporary file behind. The cases
        // share one name, so the count stays at one.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << what;
    }
}

namespace {

// The five text lengths of the content description in a file.
std::vector<int> contentLengths(const QByteArray &file)
{
    // Lengths are in bytes with terminators. The result is empty when the file has no content
    // description, which differs from five zeros.
    std::vector<int> out;
    const qsizetype at = file.indexOf(kContent);
    if (at >= 0) {
        for (int i = 0; i < 5; ++i) {
            out.push_back(getU16le(file.constData() + at + 24 + 2 * i));
        }
    }
    return out;
}

} // namespace

TEST(WmaWrite, RecordKeepsRepeatedValuesTypesAndDeletions)
{
    // Starts from default settings, so nothing that another test has set reaches the reads and
    // saves below.
    Settings().ResetToDefaults();
    QByteArrayList objs = streamObjects();
    // A title, an empty copyright the file has, no author, comment or rating.
    objs << content({QStringLiteral("T"), QString(), QStringLiteral(""), QString(), QString()})
         << extContent({dword(QStringLiteral("WM/Track"), 5), dword(QStringLiteral("WM/TrackNumber"), 6),
                        text(QStringLiteral("WM/Composer"), QStringLiteral("A")),
                        text(QStringLiteral("WM/Composer"), QStringLiteral("B")),
                        text(QStringLiteral("CATALOGNUMBER"), QStringLiteral("C-1")),
                        text(QStringLiteral("MYFIELD"), QStringLiteral("mine"))})
         << headerExt({library({text(QStringLiteral("Author"), QStringLiteral("First")),
                                text(QStringLiteral("Author"), QStringLiteral("Second"))})});
    TempDir dir;
    const QString path = dir.file(QStringLiteral("repeat.wma"));
    ASSERT_TRUE(WriteAll(path, asfFile(objs)));

    auto md = ReadMetaData(path, true);
    EXPECT_EQ(md->GetValue(u"COMPOSER"), u"A; B");
    // The content description has no author here, so the artist comes from the two library
    // attributes named "Author", joined in the same way.
    EXPECT_EQ(md->GetValue(u"ARTIST"), u"First; Second");
    // WM/Track counts from zero, so its 5 and the 6 of WM/TrackNumber name the same track.
    EXPECT_EQ(md->GetValue(u"TRACK"), u"6");
    EXPECT_EQ(md->GetValue(u"CATALOGNUMBER"), u"C-1");

    // Saved unchanged: every value, type and text stays as it was.
    TMetaDataList undo;
    ASSERT_TRUE(SaveMetaData(path, *md, false, true, false, &undo));
    auto tags = oracleTags(OracleDump(path));
    EXPECT_EQ(tags["WM/Composer"], (std::vector<nlohmann::json>{"A", "B"}));
    EXPECT_EQ(tags["Author"], (std::vector<nlohmann::json>{"First", "Second"}));
    EXPECT_EQ(tags["WM/Track"], (std::vector<nlohmann::json>{5}));
    EXPECT_EQ(tags["WM/TrackNumber"], (std::vector<nlohmann::json>{6}));
    EXPECT_EQ(contentLengths(ReadAll(path)), (std::vector<int>{4, 0, 2, 0, 0}));
    const QByteArray once = ReadAll(path);
    md = ReadMetaData(path, true);
    ASSERT_TRUE(SaveMetaData(path, *md, false, true, false, &undo));
    EXPECT_EQ(ReadAll(path), once);

    // New values replace all the old ones; deleted fields stay deleted; the
    // zero-based track stays a number.
    md->SetValue(QStringLiteral("ARTIST"), QStringLiteral("Solo"));
    md->SetValue(QStringLiteral("COMPOSER"), QStringLiteral("Solo"));
    md->SetValue(QStringLiteral("CATALOGNUMBER"), QString());
    md->SetValue(QStringLiteral("MYFIELD"), QString());
    md->SetValue(QStringLiteral("TOTALTRACKS"), QStringLiteral("15"));
    ASSERT_TRUE(SaveMetaData(path, *md, false, true, false, &undo));
    tags = oracleTags(OracleDump(path));
    EXPECT_EQ(tags["Author"], (std::vector<nlohmann::json>{"Solo"}));
    EXPECT_EQ(tags["WM/Composer"], (std::vector<nlohmann::json>{"Solo"}));
    EXPECT_EQ(tags.count("CATALOGNUMBER"), 0u);
    EXPECT_EQ(tags.count("MYFIELD"), 0u);
    EXPECT_EQ(tags["WM/Track"], (std::vector<nlohmann::json>{5}));
    // With a total the value is text, no longer a 32-bit number; WM/Track still fits track 6 and
    // keeps its 5.
    EXPECT_EQ(tags["WM/TrackNumber"], (std::vector<nlohmann::json>{"6/15"}));
    auto back = ReadMetaData(path, true);
    // An index of -1 means the field is absent from the record, not merely empty.
    EXPECT_EQ(back->GetIndexOf(u"CATALOGNUMBER"), -1);
    EXPECT_EQ(back->GetIndexOf(u"MYFIELD"), -1);
    EXPECT_EQ(back->GetValue(u"ARTIST"), u"Solo");
    EXPECT_EQ(back->GetValue(u"TRACK"), u"6");
    EXPECT_EQ(back->GetValue(u"TOTALTRACKS"), u"15");

    // "/12" is a total without a number: no track number is written.
    back->SetValue(QStringLiteral("TRACK"), QString());
    back->SetValue(QStringLiteral("TOTALTRACKS"), QStringLiteral("12"));
    ASSERT_TRUE(SaveMetaData(path, *back, false, true, false, &undo));
    tags = oracleTags(OracleDump(path));
    // With no track number left, the zero-based attribute has to go as well, or it would bring the
    // old number back.
    EXPECT_EQ(tags.count("WM/Track"), 0u);
    EXPECT_EQ(tags["WM/TrackNumber"], (std::vector<nlohmann::json>{"/12"}));
    auto total = ReadMetaData(path, true);
    EXPECT_EQ(total->GetIndexOf(u"TRACK"), -1);
    EXPECT_EQ(total->GetValue(u"TOTALTRACKS"), u"12");
}

// Stream objects whose sizes are sound but whose contents are damaged (a
// codec entry that names more characters than it holds, an audio format cut
// inside): the tags after them are still read, and a save writes what it was
// asked to around them, keeping them and every text it did not touch.
TEST(WmaWrite, DamagedStreamObjectsKeepTheTagsAfterThem)
{
    QByteArray codecBody(16, '\0');
    ByteWriter cw(codecBody);
    cw.u32le(1);
    cw.u16le(2);
    // Claims 200 characters where only the 4 units of "WMA" and its terminator follow; the
    // object's own size still fits its bytes.
    cw.u16le(200);
    codecBody.append(utf16z(QStringLiteral("WMA")));
    const QByteArrayList usual = streamObjects();
    // mid(24, ...) drops the old head, and object() writes a new one that fits the shorter body.
    // The audio format keeps 16 + 38 bytes of stream fields plus 2 of its own. The file properties
    // keep 40 of 80 bytes, ending just before the play duration.
    struct Case {
        const char *what;
        int replaces; // which of the usual stream objects
        QByteArray damaged;
    } cases[] = {
        {"codec entry past its object", 2, object(kCodecList, codecBody)},
        {"audio format cut after its codec number", 1, object(kStreamProps, usual[1].mid(24, 16 + 38 + 2))},
        {"file properties cut short", 0, object(kFileProps, usual[0].mid(24, 40))},
    };
    Settings().ResetToDefaults();
    TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArrayList objs = usual;
        objs[c.replaces] = c.damaged;
        objs << content({QStringLiteral("Old title"), QStringLiteral("Author"), QStringLiteral("Copyright"),
                         QStringLiteral("Description"), QString()})
             << extContent({text(QStringLiteral("WM/AlbumTitle"), QStringLiteral("Album"))});
        const QByteArray bytes = asfFile(objs);
        const QByteArray tail = bytes.mid(qsizetype(getU64le(bytes.constData() + 16)));
        const QString path = dir.file(QStringLiteral("damaged.wma"));
        ASSERT_TRUE(WriteAll(path, bytes));

        auto md = ReadMetaData(path, true);
        EXPECT_EQ(md->GetValue(u"TITLE"), u"Old title");
        md->SetValue(QStringLiteral("TITLE"), QStringLiteral("New title"));
        TMetaDataList undo;
        ASSERT_TRUE(SaveMetaData(path, *md, false, true, false, &undo));
        const QByteArray once = ReadAll(path);
        // The damaged codec list and stream properties are among the objects compared here, so the
        // save must copy them as they are and not repair them.
        EXPECT_EQ(untouchedObjects(once), untouchedObjects(bytes));
        EXPECT_TRUE(once.endsWith(tail));
        expectConsistentHeader(once);
        const auto back = ReadMetaData(path, true);
        for (const auto &[field, value] : {std::pair{u"TITLE", u"New title"},
                                           {u"ARTIST", u"Author"},
                                           {u"COPYRIGHT", u"Copyright"},
                                           {u"COMMENT", u"Description"},
                                           {u"ALBUM", u"Album"}}) {
            // Both sides are turned into plain strings so that a failure prints readable text.
            EXPECT_EQ(ToStd(back->GetValue(field)), ToStd(QString::fromUtf16(value)));
        }
        // The independent reader gives up on the damaged object: it reads a
        // copy in which that object is one of a kind nobody knows.
        QByteArray masked = once;
        // Only the 16 GUID bytes are swapped for 16 others, so sizes and offsets stay right. The
        // result goes to a second file, because the next save has to work on the first one
        // unaltered.
        masked.replace(masked.indexOf(c.damaged.left(16)), 16, kUnknown);
        const QString maskedPath = dir.file(QStringLiteral("masked.wma"));
        ASSERT_TRUE(WriteAll(maskedPath, masked));
        auto tags = oracleTags(OracleDump(maskedPath));
        EXPECT_EQ(tags["Title"], (std::vector<nlohmann::json>{"New title"}));
        EXPECT_EQ(tags["Author"], (std::vector<nlohmann::json>{"Author"}));
        EXPECT_EQ(tags["Copyright"], (std::vector<nlohmann::json>{"Copyright"}));
        EXPECT_EQ(tags["Description"], (std::vector<nlohmann::json>{"Description"}));
        EXPECT_EQ(tags["WM/AlbumTitle"], (std::vector<nlohmann::json>{"Album"}));
        // The same record saved again changes no byte.
        md = ReadMetaData(path, true);
        ASSERT_TRUE(SaveMetaData(path, *md, false, true, false, &undo));
        EXPECT_EQ(ReadAll(path), once);
    }
}
