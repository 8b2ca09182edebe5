/*
 * Exercises the MP4 tag reader and writer in two ways: on small files assembled in memory and on
 * real files copied to a temporary directory. For the built files a Layout is turned into bytes,
 * Parse fills a TMP4fmtInfo from them, SetValue edits the record, SaveBuffer rewrites the same
 * bytes, and the result is parsed again or compared byte for byte. For the real files WriteRecord
 * saves in place, then an outside reader and the MD5 of the decoded audio judge the outcome. Chunk
 * offsets are the central concern, because a moov that changes size moves the audio data behind
 * it. A save therefore has to be given the bytes its record was read from, and ClearTag has to run
 * before the new values are set.
 */
#include "metadata/bridge/bridge.h"
#include "metadata/mp4.h"
#include "script/settings.h"

#include "metadata/metainfo.h"
#include "metadata/toolkit/bytes.h"
#include "metadata/toolkit/filestream.h"
#include "support/testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cctype>

using namespace testsupport;

namespace {

// ---------------------------------------------------------------------------
// Small files built byte by byte, for the layouts real samples do not show.

QByteArray Atom(const char *type, const QByteArray &body)
{
    // The size field counts its own eight header bytes: a body of 17 bytes gives an atom of 25.
    // Type must point to at least four characters, of which exactly four are used.
    QByteArray out;
    ByteWriter w(out);
    w.u32be(uint32_t(8 + body.size()));
    w.bytes(QByteArrayView(type, 4));
    w.bytes(body);
    return out;
}

// The same with a 64-bit size field.
QByteArray Atom64(const char *type, const QByteArray &body)
{
    // A 32-bit size of 1 announces that the real size follows the type as 64 bits. The header is
    // then 16 bytes long, so an 8-byte body makes an atom of 24.
    QByteArray out;
    ByteWriter w(out);
    w.u32be(1);
    w.bytes(QByteArrayView(type, 4));
    w.u64be(uint64_t(16 + body.size()));
    w.bytes(body);
    return out;
}

// Four big-endian bytes, the width of most header fields below. U32(0) also serves as a
// version-and-flags word or as filler.
QByteArray U32(uint32_t v)
{
    QByteArray out;
    ByteWriter(out).u32be(v);
    return out;
}

QByteArray U64(uint64_t v)
{
    QByteArray out;
    ByteWriter(out).u64be(v);
    return out;
}

// The value atom inside an item: type indicator, a zero locale, then the payload. The payload thus
// starts 16 bytes into the atom, and an item holding the one-letter text "T" takes 8 + 16 + 1 = 25
// bytes.
QByteArray Data(uint32_t indicator, const QByteArray &payload)
{
    return Atom("data", U32(indicator) + U32(0) + payload);
}

// The body is 4 + 4 + 8 bytes, so with its header this atom is 24 bytes long. TwoMdatFile derives
// its chunk offsets from that size.
QByteArray Ftyp()
{
    return Atom("ftyp", QByteArray("M4A ") + U32(0) + "M4A isom");
}

// Describes one test file. The defaults give a sound two-second stereo track (88200 units at 44100
// per second) with an empty item list, so a test sets just the fields that its case is about.
struct Layout {
    uint32_t entryRate = 44100;   // 16.16 rate of the sample entry, integer part
    uint32_t timeScale = 44100;   // of mdhd
    uint32_t duration = 88200;    // in time-scale units
    // This changes the number that is written, not the entries: Moov puts one entry into stsd
    // whatever the value.
    uint32_t entryCount = 1;      // of stsd
    bool co64 = false;            // chunk offsets in a 64-bit table
    bool moov64 = false;          // moov and udta with 64-bit size fields
    bool fragmented = false;      // an mvex in moov
    bool withUdta = true;
    bool udtaFirst = false;       // udta before the track in moov
    QByteArray ilst;              // items
    QByteArray metaExtra;         // further children of meta
    // Count to write into the chunk offset table in place of the true one. 0 means no override,
    // and the table itself keeps its real length.
    uint32_t stcoCountOverride = 0;
};

// Builds moov with one audio track whose chunk table holds the given offsets. The result's size
// depends on the number of offsets and not on their values, and TwoMdatFile relies on this to
// measure moov before it knows them.
QByteArray Moov(const Layout &l, const std::vector<uint64_t> &offsets)
{
    // The sample entry: a data reference index of 1, eight zero bytes, two channels of 16 bits,
    // and the rate in 16.16 form. Shifting by 16 leaves room for integer rates up to 65535, so
    // 44100 fits and 96000 does not. No decoder configuration follows, so a reader can report the
    // bare type "mp4a" and no more.
    QByteArray entry = QByteArray("\0\0\0\0\0\0\0\x01", 8) + U32(0) + U32(0) + QByteArray("\0\x02\0\x10\0\0\0\0", 8) +
                       U32(l.entryRate << 16);
    QByteArray stsd = U32(0) + U32(l.entryCount) + Atom("mp4a", entry);
    // Version 0 layout, with 32-bit times: creation and modification are zero, then come the time
    // scale and the duration counted in its units.
    QByteArray mdhd = U32(0) + U32(0) + U32(0) + U32(l.timeScale) + U32(l.duration) + U32(0);
    QByteArray hdlr = U32(0) + U32(0) + "soun" + QByteArray(12, '\0') + QByteArray("\0", 1);
    // A non-zero sample size applies to all samples, so no table of sizes follows. With one
    // 100-byte sample per offset, each chunk exactly fills the body of its mdat.
    QByteArray stsz = U32(0) + U32(100) + U32(uint32_t(offsets.size()));
    // With an override the count promises more entries than the loop below writes, which is how a
    // test gets a table that is too short for its count.
    QByteArray table = U32(0) + U32(l.stcoCountOverride ? l.stcoCountOverride : uint32_t(offsets.size()));
    for (uint64_t o : offsets) {
        table += l.co64 ? U64(o) : U32(uint32_t(o));
    }
    QByteArray stbl = Atom("stsd", stsd) + Atom("stsz", stsz) + Atom(l.co64 ? "co64" : "stco", table);
    QByteArray trak = Atom("trak", Atom("mdia", Atom("mdhd", mdhd) + Atom("hdlr", hdlr) +
                                                    Atom("minf", Atom("stbl", stbl))));
    QByteArray body = Atom("mvhd", QByteArray(100, '\0'));
    QByteArray udta;
    if (l.withUdta) {
        // The handler of meta comes before the item list, and metaExtra goes between the two. Meta
        // starts with a version-and-flags word here; WithoutMetaVersion makes the variant that has
        // none.
        QByteArray metaHdlr = U32(0) + U32(0) + "mdirappl" + QByteArray(10, '\0');
        const QByteArray meta = Atom("meta", U32(0) + Atom("hdlr", metaHdlr) + l.metaExtra + Atom("ilst", l.ilst));
        udta = l.moov64 ? Atom64("udta", meta) : Atom("udta", meta);
    }
    // With udtaFirst the tag lies in front of the track, so a longer tag also moves the offset
    // table itself within moov.
    body += l.udtaFirst ? udta + trak : trak;
    if (l.fragmented) {
        body += Atom("mvex", Atom("trex", QByteArray(24, '\0')));
    }
    if (!l.udtaFirst) {
        body += udta;
    }
    return l.moov64 ? Atom64("moov", body) : Atom("moov", body);
}

// ftyp, an mdat before moov, moov, an mdat after it; one chunk in each mdat.
QByteArray TwoMdatFile(const Layout &l, std::vector<uint64_t> *offsets = nullptr, uint64_t farOffset = 0)
{
    const QByteArray ftyp = Ftyp();
    const QByteArray mdat1 = Atom("mdat", QByteArray(100, 'a'));
    // A trial build with dummy offsets gives the size of moov. The second offset depends on that
    // size, while the size does not depend on the offset, so one pass is enough.
    const int64_t moovSize = Moov(l, {0, 0}).size();
    // An offset points at the audio bytes and not at the atom header, hence the 8. The first is 24
    // + 8 = 32. The second passes ftyp, the 108 bytes of the first mdat, moov and one more header:
    // 140 plus the size of moov.
    const uint64_t first = uint64_t(ftyp.size() + 8);
    // A non-zero farOffset goes into the table in place of the true position. The file itself
    // stays small.
    const uint64_t second = farOffset ? farOffset : uint64_t(ftyp.size() + mdat1.size() + moovSize + 8);
    if (offsets) {
        *offsets = {first, second};
    }
    return ftyp + mdat1 + Moov(l, {first, second}) + Atom("mdat", QByteArray(100, 'b'));
}

// The record together with what Locate returned. The two are kept apart because a failed Locate
// can still leave items in the record, which some tests look at.
struct Parsed {
    std::unique_ptr<TMP4fmtInfo> info = std::make_unique<TMP4fmtInfo>();
    bool ok = false;
};

Parsed Parse(const QByteArray &bytes)
{
    Parsed p;
    // The stream ends with this function, while the record lives on in the result. A later save
    // therefore gets the file's bytes passed in again.
    TFileStream stream;
    stream.openBytes(bytes);
    p.ok = p.info->Locate(stream);
    return p;
}

// Saves through the in-memory rewrite; empty on failure.
QByteArray SaveBuffer(TMP4fmtInfo &info, const QByteArray &bytes)
{
    // An empty array can stand for failure because a successful save yields at least the atoms of
    // the file, so callers test isEmpty() for a refusal.
    QByteArray out;
    if (!info.SaveToBuffer(bytes, out)) {
        return {};
    }
    return out;
}

// Reads the offsets back without the code under test, by searching for the table's type name. The
// first match of each name is taken, so the payloads of a test file must not contain "stco" or
// "co64" themselves.
std::vector<uint64_t> ChunkOffsets(const QByteArray &file)
{
    std::vector<uint64_t> out;
    for (const char *name : {"stco", "co64"}) {
        const qsizetype at = file.indexOf(name);
        if (at < 0) {
            continue;
        }
        // The second and third characters tell the names apart: "co64" has 'o' and '6' there,
        // "stco" has 't' and 'c'.
        const bool wide = name[1] == 'o' && name[2] == '6';
        // The match lies on the type, four bytes into the atom. After the type come four bytes of
        // version and flags, so the count is at +8 and the entries start at +12, each 4 or 8 bytes
        // wide.
        const uint32_t count = getU32be(file.constData() + at + 8);
        for (uint32_t i = 0; i < count; ++i) {
            const char *p = file.constData() + at + 12 + qsizetype(i) * (wide ? 8 : 4);
            out.push_back(wide ? getU64be(p) : getU32be(p));
        }
    }
    return out;
}

// Gives the value of the first item with that field name. The marker for a missing item is text of
// its own, so a test can tell "no such item" from an item whose value is empty.
QString ItemText(const TMP4fmtInfo &info, const QString &field)
{
    for (int i = 0; i < info.TagExCount(); ++i) {
        if (info.NameExString(i) == field) {
            return info.TagExString(i);
        }
    }
    return QStringLiteral("<none>");
}

// What the decoder makes of the audio: an MD5 of the decoded samples.
QByteArray DecodedMd5(const QString &path)
{
    // Mapping just the audio keeps a video track out of the sum. If the tool cannot run, the
    // output is empty, and two empty results would compare equal; callers therefore assert that
    // the first sum is not empty.
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                       QStringLiteral("-i"), path, QStringLiteral("-map"), QStringLiteral("0:a"),
                                       QStringLiteral("-f"), QStringLiteral("md5"), QStringLiteral("-")});
    p.waitForFinished(60000);
    return p.readAllStandardOutput().trimmed();
}

QString Sha1(const QByteArray &b)
{
    return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha1).toHex());
}

bool RunTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    // All three conditions are needed: the process must start and end within a minute, must not
    // crash, and must report 0.
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Tags a real file with the independent tag library: a title and the encoder
// tool, and with Foreign what the program does not know, an atom type of no
// tag field and a binary freeform item.
bool TagWithMutagen(const QString &path, bool foreign)
{
    // A raw string, so the backslash escapes reach Python unchanged and are resolved there. The
    // text itself is plain ASCII, which makes the Latin-1 conversion exact. Items already in the
    // file stay unless their key is assigned here.
    static const char *script = R"(
import sys
from mutagen.mp4 import MP4, MP4FreeForm, AtomDataType
f = MP4(sys.argv[1])
if f.tags is None:
    f.add_tags()
f.tags["\xa9nam"] = ["Made elsewhere"]
f.tags["\xa9too"] = ["FAAC 1.24"]
if sys.argv[2] == "1":
    f.tags["zzzz"] = ["not a field"]
    f.tags["----:com.example:blob"] = [MP4FreeForm(b"\x00\x01\x02\xff", dataformat=AtomDataType.IMPLICIT)]
f.save()
)";
    // With "-c" Python's argv[0] is the switch itself, so the path arrives as argv[1] and the
    // foreign flag as argv[2].
    return RunTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script), path,
                                                        foreign ? QStringLiteral("1") : QStringLiteral("0")});
}

// The offset of the first child atom of Type between Begin and End, or -1.
qsizetype ChildAtom(const QByteArray &file, qsizetype begin, qsizetype end, const char *type)
{
    // Begin must be the first byte after the parent's header. The loop needs eight bytes left,
    // enough for a size and a type, so shorter trailing bytes end the walk.
    for (qsizetype at = begin; at + 8 <= end;) {
        const qsizetype size = getU32be(file.constData() + at);
        // Sizes below 8 include the special values 0 and 1, so the walk gives up at an atom with a
        // 64-bit or open-ended size. Without this check a size of 0 would loop for ever.
        if (size < 8 || at + size > end) {
            return -1;
        }
        if (file.mid(at + 4, 4) == type) {
            return at;
        }
        at += size;
    }
    return -1;
}

// The file with a meta atom that lacks its version and flags, as some
// programs write it. Moov must be the file's last atom, so that no chunk
// offset moves; empty otherwise.
QByteArray WithoutMetaVersion(QByteArray file)
{
    const qsizetype moov = ChildAtom(file, 0, file.size(), "moov");
    // Removing bytes from moov would shift whatever came after it. With moov last, the audio lies
    // in front and the chunk offsets stay true.
    if (moov < 0 || moov + getU32be(file.constData() + moov) != file.size()) {
        return {};
    }
    const qsizetype udta = ChildAtom(file, moov + 8, file.size(), "udta");
    const qsizetype udtaEnd = udta < 0 ? -1 : udta + getU32be(file.constData() + udta);
    const qsizetype meta = udta < 0 ? -1 : ChildAtom(file, udta + 8, udtaEnd, "meta");
    if (meta < 0) {
        return {};
    }
    // The four bytes vanish from all three nested atoms, so each size has to drop by 4. Done
    // before the removal; all three positions lie ahead of the removed bytes in any case.
    for (qsizetype at : {moov, udta, meta}) {
        putU32be(file.data() + at, getU32be(file.constData() + at) - 4);
    }
    file.remove(meta + 8, 4);
    return file;
}

} // namespace

// ---------------------------------------------------------------------------
// Reading real files

TEST(Mp4Read, CorpusFilesAsTheIndependentReaderSeesThem)
{
    // The manifest holds the expected values. The same tag checks run on both codecs, since the
    // tag does not depend on how the audio is coded.
    for (const char *variant : {"m4a-aac", "m4a-alac"}) {
        SCOPED_TRACE(variant);
        const auto &entry = ManifestEntry(QString::fromLatin1(variant));
        ASSERT_FALSE(entry.is_null());
        const QString path = CorpusFile(QString::fromStdString(entry["path"].get<std::string>()));
        TMP4fmtInfo info;
        EXPECT_TRUE(info.LocateFile(path));
        EXPECT_TRUE(info.Valid());
        EXPECT_TRUE(info.ValidMeta());
        const auto &stream = entry["stream"];
        EXPECT_EQ(info.SampleRate(), stream["sample_rate"].get<int>());
        EXPECT_EQ(info.Channels(), stream["channels"].get<int>());
        // 30 ms are allowed on top of the manifest's own tolerance.
        EXPECT_NEAR(info.Duration(), stream["duration_ms"].get<int>(),
                    stream["duration_tolerance_ms"].get<int>() + 30);
        EXPECT_EQ(info.VType(), QString::fromLatin1(std::string(variant) == "m4a-aac" ? "MPEG-4 AAC LC" : "ALAC"));
        EXPECT_EQ(info.Version(), QStringLiteral("M4A  (Apple MPEG-4 audio)"));
        EXPECT_GT(info.BitRate(), 0);

        const auto &tags = entry["tags"]["mp4"];
        EXPECT_EQ(ItemText(info, "TITLE"), ToQString(tags["©nam"][0]));
        // Both artists reach the record.
        EXPECT_EQ(ItemText(info, "ARTIST"), ToQString(tags["©ART"][0]) + "; " + ToQString(tags["©ART"][1]));
        EXPECT_EQ(ItemText(info, "ALBUM"), ToQString(tags["©alb"][0]));
        EXPECT_EQ(ItemText(info, "COMPOSER"), ToQString(tags["©wrt"][0]));
        EXPECT_EQ(ItemText(info, "ALBUMARTIST"), ToQString(tags["aART"][0]));
        EXPECT_EQ(ItemText(info, "COMMENT"), ToQString(tags["©cmt"][0]));
        EXPECT_EQ(ItemText(info, "YEAR"), QStringLiteral("2021"));
        EXPECT_EQ(ItemText(info, "GENRE"), QStringLiteral("Rock"));
        EXPECT_EQ(ItemText(info, "TRACK"), QStringLiteral("3/12"));
        EXPECT_EQ(ItemText(info, "DISC"), QStringLiteral("1/2"));

        const auto &pics = entry["pictures"];
        // Has to stop the test on a mismatch, because the loop below indexes Pictures by the
        // manifest's count.
        ASSERT_EQ(info.Pictures.size(), pics.size());
        for (size_t i = 0; i < pics.size(); ++i) {
            EXPECT_EQ(info.Pictures[i]->MIME, ToQString(pics[i]["mime"]));
            // Comparing hashes of the picture bytes also catches a cover that is cut short or has
            // a few bytes too many.
            EXPECT_EQ(Sha1(info.Pictures[i]->PData), ToQString(pics[i]["sha1"]));
        }
    }
}

TEST(Mp4Read, SampleFilesReadWithoutHarm)
{
    MELODEX_NEED_SAMPLES();
    // One expected result per sample. An empty codec belongs to a file that is not valid, and a
    // null field means that no item is looked up.
    struct Case {
        const char *file;
        bool valid;
        const char *codec;
        const char *field; // one item to check, or null
        const char *value;
        size_t pictures;
    };
    const Case cases[] = {
        {"64bit.mp4", false, "", nullptr, nullptr, 0}, // no ftyp first
        {"infloop.m4a", true, "MPEG-4 AAC LC", "TRACK", "6/16", 0},
        {"zero-length-mdat.m4a", true, "MPEG-4 AAC LC", "TITLE", "Sine wave 440Hz", 0},
        {"covr-junk.m4a", true, "MPEG-4 AAC LC", "ARTIST", "Test Artist", 2},
        {"ilst-is-last.m4a", true, "MPEG-4 AAC LC", "TITLE", "Intro", 0},
        {"non-full-meta.m4a", true, "MPEG-4 AAC LC", "ARTIST", "Test Artist!!!!", 2},
        {"nonprintable-atom-type.m4a", true, "MPEG-4 AAC LC", nullptr, nullptr, 0},
        {"gnre.m4a", true, "MPEG-4 AAC LC", "_GENRE", "22", 0},
        {"has-tags.m4a", true, "MPEG-4 AAC LC", "_TOOL", "FAAC 1.24", 2},
        {"no-tags.m4a", true, "MPEG-4 AAC LC", nullptr, nullptr, 0},
        {"flac.m4a", true, "fLaC", nullptr, nullptr, 0},
        {"opus.m4a", true, "Opus", nullptr, nullptr, 0},
        {"ac3.m4a", true, "ac-3", nullptr, nullptr, 0},
        {"eac3.m4a", true, "ec-3", nullptr, nullptr, 0},
        {"empty_alac.m4a", true, "ALAC", "TITLE", "empty_alac", 0},
        {"blank_video.m4v", true, "MPEG-4 AAC LC", nullptr, nullptr, 0},
        {"no-tags.3g2", true, "MPEG-4 AAC LC", nullptr, nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        TMP4fmtInfo info;
        // The return value is not checked here, since the table also lists a file that is expected
        // to be invalid; Valid() is compared instead.
        info.LocateFile(SampleFile(QStringLiteral("taglib/") + QLatin1String(c.file)));
        EXPECT_EQ(info.Valid(), c.valid);
        EXPECT_EQ(info.VType(), QLatin1String(c.codec));
        if (c.field) {
            // The value is decoded as UTF-8. For gnre.m4a the item is looked up as "_GENRE", the
            // field name under which the numeric genre is listed, separate from the text field
            // "GENRE".
            EXPECT_EQ(ItemText(info, QLatin1String(c.field)), QString::fromUtf8(c.value));
        }
        EXPECT_EQ(info.Pictures.size(), c.pictures);
        // An invalid file has no stream values to check.
        if (c.valid) {
            EXPECT_GT(info.SampleRate(), 0);
            EXPECT_GT(info.Duration(), 0);
        }
    }
    // The stream values of the ALAC sample come from its own configuration.
    TMP4fmtInfo alac;
    alac.LocateFile(SampleFile(QStringLiteral("taglib/empty_alac.m4a")));
    EXPECT_EQ(alac.SampleRate(), 44100);
    EXPECT_EQ(alac.Channels(), 2);
    EXPECT_EQ(alac.Bits(), 16);
    EXPECT_EQ(alac.Version(), QStringLiteral("M4A  (Apple MPEG-4 audio)"));
    EXPECT_TRUE(alac.ValidMeta());
    // A freeform item of binary data survives a ClearTag(false), text ones do not.
    alac.ClearTag(false);
    ASSERT_EQ(alac.TagExCount(), 2);
    EXPECT_EQ(alac.NameExString(0), QStringLiteral("_TOOL"));
    EXPECT_EQ(alac.NameExString(1), QStringLiteral("Encoding Params"));
    EXPECT_EQ(alac.KindName(1), QStringLiteral("binary"));
}

// ---------------------------------------------------------------------------
// Reading built files

TEST(Mp4Read, DurationFromTheMediaTimeScale)
{
    // 96 kHz does not fit the 16.16 rate of the sample entry, which reads 0.
    Layout l;
    // 96000 is above 65535, the largest integer part of a 16.16 number. The reader has to fall
    // back on the media time scale, which is 96000 too.
    l.entryRate = 0;
    l.timeScale = 96000;
    // 336000 units at 96000 per second are 3.5 seconds, hence the 3500 ms expected below.
    l.duration = 96000 * 3 + 48000;
    Parsed p = Parse(TwoMdatFile(l));
    EXPECT_TRUE(p.ok);
    EXPECT_TRUE(p.info->Valid());
    EXPECT_EQ(p.info->Duration(), 3500);
    EXPECT_EQ(p.info->SampleRate(), 96000);
    EXPECT_EQ(p.info->Channels(), 2);
    // The built sample entry carries no decoder configuration, so the bare entry type is reported
    // and not a profile such as "MPEG-4 AAC LC".
    EXPECT_EQ(p.info->VType(), QStringLiteral("mp4a"));

    // A time scale unlike the sample rate still gives the right length.
    l.entryRate = 44100;
    // 2500 units at 1000 per second are 2500 ms. Dividing by the sample rate would give about 56
    // ms, so this pins down which of the two rates the length comes from.
    l.timeScale = 1000;
    l.duration = 2500;
    p = Parse(TwoMdatFile(l));
    EXPECT_EQ(p.info->Duration(), 2500);
    EXPECT_EQ(p.info->SampleRate(), 44100);
}

TEST(Mp4Read, SampleDescriptionWithoutExactlyOneEntryIsInvalid)
{
    Layout l;
    // The field claims two entries while one follows. That makes the stream invalid and Locate
    // return false, yet the tag stays readable.
    l.entryCount = 2;
    l.ilst = Atom("\xA9nam", Data(1, "T"));
    Parsed p = Parse(TwoMdatFile(l));
    EXPECT_FALSE(p.ok);
    EXPECT_FALSE(p.info->Valid());
    EXPECT_EQ(ItemText(*p.info, "TITLE"), QStringLiteral("T")); // items read before stay
}

TEST(Mp4Read, ItemKindsAndValues)
{
    Layout l;
    // Thirteen items, and the checks below use their positions from 0: the MOOD item is 9, the
    // overlong name 10 and the opaque atom 11. The artist type is split into two literals because
    // "\xA9A" would be read as one longer hex escape.
    l.ilst = Atom("\xA9nam", Data(1, "Title")) +
             Atom("\xA9" "ART", Data(1, "One") + Data(1, "Two") + Data(1, "Three")) +
             Atom("plID", Data(21, U64(0x8000000000000001ULL))) + Atom("cnID", Data(21, U32(4000000000u))) +
             Atom("tmpo", Data(21, QByteArray("\x00\x78", 2))) + Atom("cpil", Data(21, QByteArray("\x01", 1))) +
             Atom("trkn", Data(0, QByteArray("\0\0\0\x03\0\0\0\0", 8))) +
             Atom("disk", Data(0, QByteArray("\0\0\0\x01\0\x02", 6))) + Atom("gnre", Data(0, QByteArray("\0\x12", 2))) +
             Atom("----", Atom("mean", U32(0) + "org.example") + Atom("name", U32(0) + "  MOOD\t") + Data(1, "calm")) +
             Atom("----", Atom("mean", U32(0) + "com.apple.iTunes") + Atom("name", U32(0) + QByteArray(80, 'x')) +
                              Data(1, "long")) +
             Atom("zzzz", QByteArray("opaque body")) + Atom("\xA9too", Data(1, "enc"));
    Parsed p = Parse(TwoMdatFile(l));
    TMP4fmtInfo &info = *p.info;
    ASSERT_EQ(info.TagExCount(), 13);
    EXPECT_EQ(ItemText(info, "TITLE"), QStringLiteral("Title"));
    EXPECT_EQ(ItemText(info, "ARTIST"), QStringLiteral("One; Two; Three"));
    // The 64-bit value is shown as signed: 0x8000000000000001 is -9223372036854775807.
    EXPECT_EQ(ItemText(info, "ITUNESPLAYLISTID"), QStringLiteral("-9223372036854775807"));
    // The 32-bit value is shown as unsigned; as a signed number it would come out as -294967296.
    EXPECT_EQ(ItemText(info, "ITUNESCATALOGID"), QStringLiteral("4000000000"));
    EXPECT_EQ(ItemText(info, "BPM"), QStringLiteral("120"));
    EXPECT_EQ(ItemText(info, "COMPILATION"), QStringLiteral("1"));
    // The number sits in bytes 2 and 3 of the payload and the total in bytes 4 and 5. A total of 0
    // leaves out the slash, so this reads "3", while the disc item with its 6-byte payload reads
    // "1/2".
    EXPECT_EQ(ItemText(info, "TRACK"), QStringLiteral("3"));
    EXPECT_EQ(ItemText(info, "DISC"), QStringLiteral("1/2"));
    EXPECT_EQ(ItemText(info, "_GENRE"), QStringLiteral("18"));
    // The stored genre number is one above the ID3v1 list, where Rock is 17; it is reported as
    // stored.
    EXPECT_EQ(info.GenreID(), 18);
    // The name was written with blanks before it and a tab after it, so it has to be trimmed for
    // this lookup to work.
    EXPECT_EQ(ItemText(info, "MOOD"), QStringLiteral("calm"));
    EXPECT_EQ(info.TagEx(9)->Mean, QByteArray("org.example"));
    // A freeform name is cut to 63 characters; 80 were written.
    EXPECT_EQ(info.NameExString(10), QString(63, QLatin1Char('x')));
    // An atom that belongs to no field gets an empty name and an empty text, but its body is kept
    // byte for byte so that a save can write it back.
    EXPECT_EQ(info.NameExString(11), QString());
    EXPECT_EQ(info.TagExString(11), QString());
    EXPECT_EQ(info.KindName(11), QStringLiteral("raw"));
    EXPECT_EQ(info.TagEx(11)->Data, QByteArray("opaque body"));
    EXPECT_TRUE(info.ValidMeta());

    // Only an encoder tool: no metadata to speak of.
    l.ilst = Atom("\xA9too", Data(1, "enc"));
    // An encoder tool item by itself does not count as metadata, while a single title does.
    EXPECT_FALSE(Parse(TwoMdatFile(l)).info->ValidMeta());
    l.ilst = Atom("\xA9nam", Data(1, "x"));
    EXPECT_TRUE(Parse(TwoMdatFile(l)).info->ValidMeta());
}

TEST(Mp4Read, HostileSizesNeitherLoopNorOverread)
{
    Layout l;
    l.ilst = Atom("\xA9nam", Data(1, "Title"));
    const QByteArray good = TwoMdatFile(l);
    // Every size field of the file in turn set to values that lie.
    for (qsizetype at = 0; at + 8 <= good.size(); ++at) {
        if (!(std::isalpha(uint8_t(good[at + 4])) || uint8_t(good[at + 4]) == 0xA9)) {
            continue;
        }
        // 0 means "to the end", 1 announces a 64-bit size, 7 is less than a header, 9 leaves a
        // one-byte body, and the last two run far past the end of the file.
        for (uint32_t bad : {0u, 1u, 7u, 9u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
            QByteArray b = good;
            putU32be(b.data() + at, bad);
            // Nothing is expected of the result, since some of these files may still parse. The
            // check is that Parse comes back without a crash or an endless loop.
            Parsed p = Parse(b);
            (void)p;
            // The file is also cut two bytes into the type, so that it ends inside a header.
            Parse(b.left(at + 6));
        }
    }
    // A "uuid" item too short for its extended type ends nothing: the items
    // after it are read, and a save keeps them readable.
    {
        Layout odd;
        odd.ilst = Atom("uuid", U32(0)) + Atom("\xA9nam", Data(1, "After"));
        const QByteArray file = TwoMdatFile(odd);
        Parsed p = Parse(file);
        EXPECT_EQ(ItemText(*p.info, "TITLE"), QStringLiteral("After"));
        p.info->SetValue("TITLE", "Saved");
        EXPECT_EQ(ItemText(*Parse(SaveBuffer(*p.info, file)).info, "TITLE"), QStringLiteral("Saved"));
    }
    // Nothing at all, and a lone header.
    EXPECT_FALSE(Parse(QByteArray()).ok);
    EXPECT_FALSE(Parse(Atom("ftyp", QByteArray())).info->ValidMeta());
}

// ---------------------------------------------------------------------------
// Item writing

TEST(Mp4Items, ValuesByFieldName)
{
    // No file is located first: values can be set on an empty record, and each new field is
    // appended, which is why the checks can go by index.
    TMP4fmtInfo info;
    // Field names match in any case, as "track" and "Title" show.
    info.SetValue("track", "3/12");
    info.SetValue("DISC", "1");
    // Any wording of this kind has to end up as a number in the item: "yes" is read back as "1".
    info.SetValue("COMPILATION", "yes");
    info.SetValue("BPM", "128");
    // This is 2^53 + 1, which a double cannot hold. It would come back as ...992 if the value
    // passed through floating point.
    info.SetValue("ITUNESPLAYLISTID", "9007199254740993");
    info.SetValue("CATALOGNUMBER", "CAT-1");
    info.SetValue("Title", "Ünïcødé ☕");
    ASSERT_EQ(info.TagExCount(), 7);
    // Data begins with the type indicator and the locale, both zero for a number pair. Then two
    // bytes of padding, the number 3, the total 12 and two more bytes of padding.
    EXPECT_EQ(info.TagEx(0)->Data, U32(0) + U32(0) + QByteArray("\0\0\0\x03\0\x0C\0\0", 8));
    EXPECT_EQ(info.TagExString(0), QStringLiteral("3/12"));
    EXPECT_EQ(info.TagEx(1)->Data, U32(0) + U32(0) + QByteArray("\0\0\0\x01\0\0\0\0", 8));
    EXPECT_EQ(info.TagExString(1), QStringLiteral("1"));
    EXPECT_EQ(info.TagExString(2), QStringLiteral("1"));
    EXPECT_EQ(info.TagExString(3), QStringLiteral("128"));
    EXPECT_EQ(info.TagExString(4), QStringLiteral("9007199254740993"));
    EXPECT_EQ(info.NameExString(5), QStringLiteral("CATALOGNUMBER"));
    // The field has no atom type of its own, so it is stored as a freeform item.
    EXPECT_EQ(info.TagEx(5)->AtomType, MakeAtomType("----"));
    EXPECT_EQ(info.TagExString(6), QStringLiteral("Ünïcødé ☕"));

    // An empty value removes the item. Two of the seven go, which leaves five.
    info.SetValue("BPM", "");
    info.SetValue("catalognumber", "");
    EXPECT_EQ(info.TagExCount(), 5);
    // A genre from the known list is stored as a number in gnre, whatever its case: "rock" becomes
    // 18. Other text goes into the text atom. The two atoms exclude each other, so each change has
    // to remove the other one.
    info.SetValue("GENRE", "rock");
    EXPECT_EQ(info.TagExByNameString(MakeAtomType("gnre")), QStringLiteral("18"));
    EXPECT_EQ(info.TagEx(info.TagExCount() - 1)->Data, U32(0) + U32(0) + QByteArray("\0\x12", 2));
    info.SetValue("GENRE", "No Such Genre");
    EXPECT_EQ(info.TagExByNameString(MakeAtomType("\xA9gen")), QStringLiteral("No Such Genre"));
    EXPECT_EQ(info.TagExByName(MakeAtomType("gnre")), nullptr);
    info.SetValue("GENRE", "Alt. Rock");
    // 41 is again one above the ID3v1 number, which is 40 for this genre.
    EXPECT_EQ(info.GenreID(), 41);
    EXPECT_EQ(info.TagExByName(MakeAtomType("\xA9gen")), nullptr);
}

TEST(Mp4Read, ThroughTheReaderSet)
{
    TempDir dir;
    // The copy gets an upper-case extension that differs from the original's, so the reader has to
    // accept ".M4B" as well.
    const QString path = dir.copy(CorpusFile(QStringLiteral("m4a-aac.m4a")), QStringLiteral("x.M4B"));
    TMetaInfo meta;
    meta.LoadFromFile(path);
    EXPECT_TRUE(meta.Mp4.Valid());
    EXPECT_TRUE(meta.Mp4.ValidMeta());
    EXPECT_EQ(ItemText(meta.Mp4, "YEAR"), QStringLiteral("2021"));
    EXPECT_EQ(meta.Mp4.Pictures.size(), 2u);
}

// ---------------------------------------------------------------------------
// Writing built files

TEST(Mp4Write, ChunkOffsetsShiftExactlyAfterTheChange)
{
    // Both table widths go through the same steps, since each entry has to be read and written at
    // its own size.
    for (bool co64 : {false, true}) {
        SCOPED_TRACE(co64 ? "co64" : "stco");
        Layout l;
        l.co64 = co64;
        l.ilst = Atom("\xA9nam", Data(1, "Old"));
        std::vector<uint64_t> before;
        const QByteArray file = TwoMdatFile(l, &before);
        Parsed p = Parse(file);
        // The title grows from 3 to 500 characters in a one-byte encoding, so the file has to grow
        // by exactly 497 bytes.
        p.info->SetValue("TITLE", QString(500, QLatin1Char('N')));
        const QByteArray saved = SaveBuffer(*p.info, file);
        ASSERT_FALSE(saved.isEmpty());
        const int64_t grown = saved.size() - file.size();
        EXPECT_EQ(grown, 497);
        const auto after = ChunkOffsets(saved);
        ASSERT_EQ(after.size(), 2u);
        EXPECT_EQ(after[0], before[0]);          // in the mdat before moov
        EXPECT_EQ(after[1], before[1] + grown); // in the mdat after it
        // Checks the offsets against the data itself: the two mdat bodies are filled with
        // different letters, so an offset that lands in the wrong place shows up even if the
        // arithmetic above agrees.
        EXPECT_EQ(saved.mid(qsizetype(after[0]), 4), QByteArray("aaaa"));
        EXPECT_EQ(saved.mid(qsizetype(after[1]), 4), QByteArray("bbbb"));

        Parsed again = Parse(saved);
        EXPECT_EQ(ItemText(*again.info, "TITLE"), QString(500, QLatin1Char('N')));
    }
}

// A cover the save keeps is written from the old moov, not copied into the
// new one: the chunk offsets of a track behind it still land where they must.
TEST(Mp4Write, AKeptCoverBeforeTheTrackLeavesTheOffsetsRight)
{
    // Starts with a JPEG signature, to go with indicator 13. Its 20004 bytes dwarf the change in
    // the title, so leaving them out of a shift would put the offsets far off.
    const QByteArray cover = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(20000, 'c');
    for (bool co64 : {false, true}) {
        SCOPED_TRACE(co64 ? "co64" : "stco");
        Layout l;
        l.co64 = co64;
        // Tag and cover now lie in front of the chunk table, so the table's place in the new moov
        // depends on the cover's length.
        l.udtaFirst = true;
        l.ilst = Atom("\xA9nam", Data(1, "Old")) + Atom("covr", Data(13, cover));
        std::vector<uint64_t> before;
        const QByteArray file = TwoMdatFile(l, &before);
        Parsed p = Parse(file);
        ASSERT_TRUE(p.ok);
        p.info->SetValue("TITLE", QString(500, QLatin1Char('N')));
        const QByteArray saved = SaveBuffer(*p.info, file);
        ASSERT_FALSE(saved.isEmpty());
        const int64_t grown = saved.size() - file.size();
        EXPECT_EQ(grown, 497);
        const auto after = ChunkOffsets(saved);
        ASSERT_EQ(after.size(), 2u);
        EXPECT_EQ(after[0], before[0]);
        EXPECT_EQ(after[1], before[1] + grown);
        EXPECT_EQ(saved.mid(qsizetype(after[0]), 4), QByteArray("aaaa"));
        EXPECT_EQ(saved.mid(qsizetype(after[1]), 4), QByteArray("bbbb"));
        // The whole atom is searched for, header included, so a wrong size or a changed byte in
        // the cover fails here.
        EXPECT_GE(saved.indexOf(Atom("covr", Data(13, cover))), 0);

        Parsed again = Parse(saved);
        EXPECT_EQ(ItemText(*again.info, "TITLE"), QString(500, QLatin1Char('N')));
        EXPECT_EQ(again.info->Pictures.size(), 1u);
    }
}

TEST(Mp4Write, WithoutUdtaOneIsAddedAtTheEndOfMoov)
{
    Layout l;
    l.withUdta = false;
    std::vector<uint64_t> before;
    const QByteArray file = TwoMdatFile(l, &before);
    Parsed p = Parse(file);
    EXPECT_FALSE(p.info->ValidMeta());
    p.info->SetValue("TITLE", "A");
    const QByteArray saved = SaveBuffer(*p.info, file);
    ASSERT_FALSE(saved.isEmpty());
    const int64_t grown = saved.size() - file.size();
    // The search finds the type name; the atom begins four bytes earlier, at its size field.
    const qsizetype moovAt = saved.indexOf("moov") - 4;
    const qsizetype udtaAt = saved.indexOf("udta") - 4;
    // The whole growth has to be the one new udta atom. The two checks below follow from that:
    // moov grows by the same amount, and udta ends exactly where moov ends.
    EXPECT_EQ(getU32be(saved.constData() + udtaAt), uint32_t(grown));
    EXPECT_EQ(getU32be(saved.constData() + moovAt), uint32_t(Moov(l, before).size() + grown));
    EXPECT_EQ(udtaAt + grown, moovAt + qsizetype(getU32be(saved.constData() + moovAt)));
    EXPECT_EQ(ChunkOffsets(saved)[1], before[1] + uint64_t(grown));
    EXPECT_EQ(ItemText(*Parse(saved).info, "TITLE"), QStringLiteral("A"));
}

// Bytes too few for an atom at the end of a level (the four zero bytes that
// end a QuickTime udta, or a stray byte in moov) stay last: the new atom goes
// before them, where a walk of that level finds it.
TEST(Mp4Write, NewAtomsGoBeforeTrailingBytesOfALevel)
{
    Layout l;
    l.withUdta = false;
    for (const bool inUdta : {true, false}) {
        SCOPED_TRACE(inUdta);
        QByteArray file = TwoMdatFile(l);
        const qsizetype moov = file.indexOf("moov") - 4;
        const uint32_t moovSize = getU32be(file.constData() + moov);
        // The first variant puts four zero bytes after a child inside udta. The second has no udta
        // and leaves one stray byte at the end of moov.
        const QByteArray extra = inUdta ? Atom("udta", Atom("name", QByteArray("clip")) + U32(0)) : QByteArray(1, '\x07');
        file.insert(moov + moovSize, extra);
        // The parent's size has to take in the inserted bytes, or they would lie outside moov and
        // be read as a new atom of the file.
        putU32be(file.data() + moov, moovSize + uint32_t(extra.size()));
        Parsed p = Parse(file);
        p.info->SetValue("TITLE", "Found");
        const QByteArray saved = SaveBuffer(*p.info, file);
        ASSERT_FALSE(saved.isEmpty());
        EXPECT_EQ(ItemText(*Parse(saved).info, "TITLE"), QStringLiteral("Found"));
        const qsizetype moovAfter = saved.indexOf("moov") - 4;
        const qsizetype moovEnd = moovAfter + qsizetype(getU32be(saved.constData() + moovAfter));
        // Reads the last bytes inside moov: four zeros in the first variant, the stray byte in the
        // second. They have to be the final ones still, behind the new item.
        EXPECT_EQ(saved.mid(moovEnd - (inUdta ? 4 : 1), inUdta ? 4 : 1), inUdta ? U32(0) : QByteArray(1, '\x07'));
    }
}

TEST(Mp4Write, SixtyFourBitSizesArePatchedAsSixtyFourBit)
{
    Layout l;
    l.moov64 = true;
    l.ilst = Atom("\xA9nam", Data(1, "Old"));
    const QByteArray file = TwoMdatFile(l);
    Parsed p = Parse(file);
    ASSERT_EQ(ItemText(*p.info, "TITLE"), QStringLiteral("Old"));
    p.info->SetValue("TITLE", "Much longer title");
    const QByteArray saved = SaveBuffer(*p.info, file);
    ASSERT_FALSE(saved.isEmpty());
    const qsizetype moovAt = saved.indexOf("moov") - 4;
    // The 32-bit field has to stay 1. A save that wrote the new size there would turn the 64-bit
    // size behind it into content.
    EXPECT_EQ(getU32be(saved.constData() + moovAt), 1u);
    // The wide size follows the 4-byte size and the 4-byte type. The title goes from 3 to 17
    // characters, hence the 14.
    EXPECT_EQ(int64_t(getU64be(saved.constData() + moovAt + 8)), Moov(l, {0, 0}).size() + 14);
    EXPECT_EQ(ItemText(*Parse(saved).info, "TITLE"), QStringLiteral("Much longer title"));

    const qsizetype udtaAt = saved.indexOf("udta") - 4;
    EXPECT_EQ(getU32be(saved.constData() + udtaAt), 1u);
    // Here udta is the last child of moov, so both must end at the same byte. This checks the two
    // patched sizes against each other.
    EXPECT_EQ(udtaAt + qsizetype(getU64be(saved.constData() + udtaAt + 8)),
              moovAt + qsizetype(getU64be(saved.constData() + moovAt + 8)));
    EXPECT_EQ(ItemText(*Parse(saved).info, "TITLE"), QStringLiteral("Much longer title"));
}

TEST(Mp4Write, RefusedWhenOffsetsCannotBeKeptRight)
{
    Layout l;
    l.ilst = Atom("\xA9nam", Data(1, "Old"));
    // A 32-bit chunk offset that the shift would carry past 4 GiB.
    {
        // The save would add 97 bytes to the second offset: 4294967280 + 97 = 4294967377, which is
        // above the 32-bit limit of 4294967295.
        const QByteArray file = TwoMdatFile(l, nullptr, 0xFFFFFFF0u);
        Parsed p = Parse(file);
        p.info->SetValue("TITLE", QString(100, QLatin1Char('x')));
        EXPECT_TRUE(SaveBuffer(*p.info, file).isEmpty());
    }
    // An entry count larger than its table.
    {
        Layout bad = l;
        // The count says 1000 while the atom holds two entries; patching by the count would run
        // into the bytes after the table.
        bad.stcoCountOverride = 1000;
        const QByteArray file = TwoMdatFile(bad);
        Parsed p = Parse(file);
        p.info->SetValue("TITLE", QString(100, QLatin1Char('x')));
        EXPECT_TRUE(SaveBuffer(*p.info, file).isEmpty());
    }
    // A fragmented file: its fragments hold absolute offsets of their own.
    {
        Layout frag = l;
        frag.fragmented = true;
        const QByteArray file = TwoMdatFile(frag);
        Parsed p = Parse(file);
        p.info->SetValue("TITLE", QString(100, QLatin1Char('x')));
        EXPECT_TRUE(SaveBuffer(*p.info, file).isEmpty());
    }
    // An atom inside moov whose size runs past moov's end: the atoms after
    // it (where the tag and the offset tables may be) are unseen.
    // Likewise one of size 0 ("to the end of its parent"), which would
    // swallow whatever a save appended to moov.
    for (const uint32_t junkSize : {0x10000u, 0u}) {
        QByteArray file = TwoMdatFile(l);
        const qsizetype moov = file.indexOf("moov") - 4;
        ASSERT_GT(moov, 0);
        const uint32_t moovSize = getU32be(file.constData() + moov);
        // Twelve bytes are added at the end of moov, and moov's size is raised to match. The inner
        // atom then claims either 65536 bytes or, with 0, everything up to the end of its parent.
        file.insert(moov + moovSize, U32(junkSize) + QByteArray("junk") + U32(0));
        putU32be(file.data() + moov, moovSize + 12);
        Parsed p = Parse(file);
        p.info->SetValue("TITLE", QString(100, QLatin1Char('x')));
        EXPECT_TRUE(SaveBuffer(*p.info, file).isEmpty()) << junkSize;
    }
    // A moov of size 0 ("to the end of the file"), whose atoms are not walked.
    {
        QByteArray file = Ftyp() + Moov(l, {0, 0});
        // Moov begins right after ftyp, so its size field is at the length of ftyp.
        putU32be(file.data() + Ftyp().size(), 0);
        Parsed p = Parse(file);
        p.info->SetValue("TITLE", "x");
        EXPECT_TRUE(SaveBuffer(*p.info, file).isEmpty());
    }
    // A QuickTime movie and a file without moov.
    {
        const QByteArray qt = Atom("ftyp", QByteArray("qt  ") + U32(0)) + Moov(l, {0, 0});
        // A fresh record is enough here, as the refusal has to come from the file's own contents:
        // the brand in the first case, the missing moov in the second.
        TMP4fmtInfo info;
        EXPECT_TRUE(SaveBuffer(info, qt).isEmpty());
        EXPECT_TRUE(SaveBuffer(info, Ftyp() + Atom("mdat", "x")).isEmpty());
    }
}

TEST(Mp4Write, UnknownPartsOfMetaSurviveAndSavesRepeatExactly)
{
    Layout l;
    l.metaExtra = Atom("keys", U32(0) + U32(0)) + Atom("ID32", QByteArray("\0\0\0\0\x15\xc7ID3 data", 15)) +
                  Atom("xml ", U32(0) + "<x/>");
    // Five items of different kinds. ClearTag(false) drops the text ones, MOOD and the title, and
    // has to keep the other three. The BIN item has two data atoms, and both must survive in
    // order.
    l.ilst = Atom("----", Atom("mean", U32(0) + "org.example") + Atom("name", U32(0) + "MOOD") + Data(1, "calm")) +
             Atom("----", Atom("mean", U32(0) + "com.apple.iTunes") + Atom("name", U32(0) + "BIN") +
                              Data(0, QByteArray("\x01\x02", 2)) + Data(0, QByteArray("\x03", 1))) +
             Atom("zzzz", QByteArray("opaque body")) + Atom("\xA9too", Data(1, "enc")) +
             Atom("\xA9nam", Data(1, "Old"));
    const QByteArray file = TwoMdatFile(l);
    Parsed p = Parse(file);
    p.info->ClearTag(false);
    EXPECT_EQ(p.info->TagExCount(), 3); // binary freeform, raw, encoder tool
    p.info->SetValue("TITLE", "New");
    // Set by name alone, after ClearTag took the old item out. The mean found in the saved file
    // can therefore come only from what the record remembers of that item.
    p.info->SetValue("MOOD", "calm");
    const QByteArray saved = SaveBuffer(*p.info, file);
    ASSERT_FALSE(saved.isEmpty());
    for (const QByteArray &kept : {Atom("keys", U32(0) + U32(0)), Atom("xml ", U32(0) + "<x/>"),
                                   Atom("zzzz", QByteArray("opaque body")),
                                   Atom("name", U32(0) + "BIN") + Data(0, QByteArray("\x01\x02", 2)) +
                                       Data(0, QByteArray("\x03", 1))}) {
        EXPECT_TRUE(saved.contains(kept)) << kept.toHex().constData();
    }
    EXPECT_TRUE(saved.contains("ID3 data"));
    Parsed back = Parse(saved);
    EXPECT_EQ(ItemText(*back.info, "TITLE"), QStringLiteral("New"));
    EXPECT_EQ(ItemText(*back.info, "_TOOL"), QStringLiteral("enc"));
    // A rewritten freeform item keeps its own mean.
    EXPECT_EQ(ItemText(*back.info, "MOOD"), QStringLiteral("calm"));
    EXPECT_TRUE(saved.contains("org.example"));

    // The same record saved again changes nothing.
    back.info->ClearTag(false);
    back.info->SetValue("TITLE", "New");
    back.info->SetValue("MOOD", "calm");
    // The same steps on the saved file have to give the same bytes. Items that changed order or
    // padding that grew with each save would fail here.
    EXPECT_EQ(SaveBuffer(*back.info, saved), saved);
}

TEST(Mp4Write, PaddingFromAnOldFreeChild)
{
    struct Case {
        int longerBy;
        int freeSize;
    };
    // The old free atom's whole length is longerBy. One of 100 bytes is kept as it is, one of 5000
    // is cut to 2048, and a bare 8-byte header is dropped.
    for (const Case c : {Case{100, 100}, Case{5000, 2048}, Case{8, 0}}) {
        SCOPED_TRACE(c.longerBy);
        // The old meta is the new one plus a free child of that length.
        Layout l;
        l.ilst = Atom("\xA9nam", Data(1, "A"));
        // The header takes 8 of the length, so the case of 8 makes a free atom without a body.
        // Values below 8 do not work here.
        l.metaExtra = Atom("free", QByteArray(c.longerBy - 8, '\0'));
        const QByteArray file = TwoMdatFile(l);
        Parsed p = Parse(file);
        const QByteArray saved = SaveBuffer(*p.info, file);
        ASSERT_FALSE(saved.isEmpty());
        const qsizetype freeAt = saved.indexOf("free");
        if (c.freeSize == 0) {
            EXPECT_LT(freeAt, 0);
            EXPECT_EQ(saved.size(), file.size() - c.longerBy);
        } else {
            ASSERT_GE(freeAt, 4);
            EXPECT_EQ(int(getU32be(saved.constData() + freeAt - 4)), c.freeSize);
            // Nothing but the padding may change the size. For 5000 the file loses 5000 - 2048 =
            // 2952 bytes; for 100 it keeps its length.
            EXPECT_EQ(saved.size(), file.size() - c.longerBy + c.freeSize);
        }
        // Padding has to settle after one save: the 2048 bytes left by the first are kept by the
        // second.
        EXPECT_EQ(SaveBuffer(*Parse(saved).info, saved), saved);
    }
}

TEST(Mp4Write, CoversBecomeOneAtomEach)
{
    Layout l;
    const QByteArray file = TwoMdatFile(l);
    Parsed p = Parse(file);
    auto png = std::make_unique<TEmbeddedArt>();
    png->MIME = "image/png";
    png->PData = QByteArray("\x89PNG fake", 9);
    auto jpg = std::make_unique<TEmbeddedArt>();
    jpg->MIME = "image/jpeg";
    jpg->PData = QByteArray("\xFF\xD8 fake", 7);
    // Clears first, then hands over the new pictures; the record owns them from there on.
    p.info->ClearPictures();
    p.info->Pictures.push_back(std::move(png));
    p.info->Pictures.push_back(std::move(jpg));
    const QByteArray saved = SaveBuffer(*p.info, file);
    // Indicator 14 marks PNG and 13 JPEG. Each picture gets a covr atom of its own, and the order
    // in Pictures is the order read back.
    EXPECT_TRUE(saved.contains(Atom("covr", Data(14, QByteArray("\x89PNG fake", 9)))));
    EXPECT_TRUE(saved.contains(Atom("covr", Data(13, QByteArray("\xFF\xD8 fake", 7)))));
    Parsed back = Parse(saved);
    ASSERT_EQ(back.info->Pictures.size(), 2u);
    EXPECT_EQ(back.info->Pictures[0]->MIME, QStringLiteral("image/png"));
    EXPECT_EQ(back.info->Pictures[1]->MIME, QStringLiteral("image/jpeg"));
}

// ---------------------------------------------------------------------------
// Writing real files

namespace {

// Writes a record the way the program does: keep what survives, set the
// fields, replace the covers.
bool WriteRecord(const QString &path, const std::vector<std::pair<QString, QString>> &fields,
                 const std::vector<QByteArray> &covers)
{
    TMP4fmtInfo info;
    info.LocateFile(path);
    // Comes before SetValue, since clearing afterwards would wipe the new values as well. The
    // argument false keeps what the record cannot edit, such as binary freeform items, along with
    // the encoder tool.
    info.ClearTag(false);
    for (const auto &[name, value] : fields) {
        info.SetValue(name, value);
    }
    // The covers passed in are the complete new set, so an empty list removes those of the file.
    info.ClearPictures();
    for (const QByteArray &c : covers) {
        auto art = std::make_unique<TEmbeddedArt>();
        art->PData = c;
        // The kind is told by the PNG signature at the start; anything else is labelled JPEG.
        art->MIME = c.startsWith("\x89PNG") ? "image/png" : "image/jpeg";
        info.Pictures.push_back(std::move(art));
    }
    // Set after the list has been replaced, to tell the record that its covers differ from those
    // in the file.
    info.PictureUpdated = true;
    return info.SaveToFile(path);
}

// A cover of at least 300000 bytes, large enough to move the audio a long way. The seed is fixed,
// so each call gives the same bytes and a second save can be compared with the first.
QByteArray BigCover()
{
    QByteArray b = ReadAll(CorpusFile(QStringLiteral("pictures/front.jpg")));
    // Bytes after the end-of-image marker are ignored by picture readers.
    uint32_t x = 12345;
    while (b.size() < 300000) {
        // A linear congruential step that wraps at 32 bits, which is well defined for unsigned
        // values. The top byte is used because the low bits of such a sequence repeat quickly.
        x = x * 1103515245u + 12345u;
        b.append(char(x >> 24));
    }
    return b;
}

} // namespace

TEST(Mp4Write, RealFilesRoundTripThroughTheIndependentReader)
{
    TempDir dir;
    const QString aac = dir.copy(CorpusFile(QStringLiteral("m4a-aac.m4a")));
    // The same audio with moov before mdat, so the audio moves when moov grows.
    const QString fast = dir.file(QStringLiteral("fast.m4a"));
    {
        QProcess p;
        p.start(QStringLiteral("ffmpeg"), {"-nostdin", "-v", "error", "-i", aac, "-map", "0:a", "-c", "copy",
                                           "-movflags", "+faststart", fast});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0);
    }
    const QString alac = dir.copy(CorpusFile(QStringLiteral("m4a-alac.m4a")));
    // Kept in a variable because its hash is compared with the one the outside reader reports.
    const QByteArray cover = BigCover();
    const QByteArray png = ReadAll(CorpusFile(QStringLiteral("pictures/back.png")));
    const std::vector<std::pair<QString, QString>> fields = {
        {"TITLE", "Ünïcødé ☕ 東京"},  {"ARTIST", "Ана; Bob"}, {"ALBUM", "Ελληνικά"}, {"TRACK", "7/9"},
        {"DISC", "2/3"},             {"YEAR", "1999"},      {"COMPOSER", "Jörg"}, {"BPM", "90"},
        {"CATALOGNUMBER", "ABC-12"},
    };
    for (const QString &path : {aac, fast, alac}) {
        SCOPED_TRACE(ToStd(path));
        // Has to be taken before the first write, because WriteRecord changes the file in place.
        const QByteArray audioBefore = DecodedMd5(path);
        ASSERT_FALSE(audioBefore.isEmpty());
        ASSERT_TRUE(WriteRecord(path, fields, {cover, png}));
        const auto dump = OracleDump(path);
        const auto &tags = dump["tags"]["mp4"];
        EXPECT_EQ(ToQString(tags["©nam"][0]), QStringLiteral("Ünïcødé ☕ 東京"));
        EXPECT_EQ(ToQString(tags["©ART"][0]), QStringLiteral("Ана; Bob"));
        EXPECT_EQ(ToQString(tags["©alb"][0]), QStringLiteral("Ελληνικά"));
        // Compared as numbers, which shows that "7/9" was stored as a pair and not as text.
        EXPECT_EQ(tags["trkn"][0], nlohmann::json::array({7, 9}));
        EXPECT_EQ(tags["disk"][0], nlohmann::json::array({2, 3}));
        EXPECT_EQ(tags["tmpo"][0], 90);
        EXPECT_EQ(ToQString(tags["----:com.apple.iTunes:CATALOGNUMBER"][0]), QStringLiteral("ABC-12"));
        ASSERT_EQ(dump["pictures"].size(), 2u);
        EXPECT_EQ(ToQString(dump["pictures"][0]["sha1"]), Sha1(cover));
        EXPECT_EQ(ToQString(dump["pictures"][1]["mime"]), QStringLiteral("image/png"));
        EXPECT_TRUE(dump["errors"].empty());
        EXPECT_TRUE(AudioDecodes(path));
        EXPECT_EQ(DecodedMd5(path), audioBefore);

        const QByteArray first = ReadAll(path);
        ASSERT_TRUE(WriteRecord(path, fields, {cover, png}));
        // Writing the same record a second time has to reproduce the file exactly, large cover
        // included.
        EXPECT_EQ(ReadAll(path), first);

        // Shrinking back moves the audio the other way.
        ASSERT_TRUE(WriteRecord(path, {{"TITLE", "t"}}, {}));
        EXPECT_TRUE(AudioDecodes(path));
        EXPECT_EQ(DecodedMd5(path), audioBefore);
        TMP4fmtInfo back;
        back.LocateFile(path);
        EXPECT_EQ(ItemText(back, "TITLE"), QStringLiteral("t"));
        EXPECT_TRUE(back.Pictures.empty());
    }
}

TEST(Mp4Write, ForeignItemsAndTracksSurvive)
{
    TempDir dir;
    const QString aac = dir.copy(CorpusFile(QStringLiteral("m4a-aac.m4a")));
    const QString alac = dir.copy(CorpusFile(QStringLiteral("m4a-alac.m4a")));
    // moov before mdat, so the audio moves when moov grows.
    const QString fast = dir.file(QStringLiteral("fast.m4a"));
    ASSERT_TRUE(RunTool(QStringLiteral("ffmpeg"), {"-nostdin", "-v", "error", "-i", aac, "-map", "0:a", "-c", "copy",
                                                   "-movflags", "+faststart", fast}));
    // A video track beside the audio one.
    const QString video = dir.file(QStringLiteral("video.m4v"));
    ASSERT_TRUE(
        RunTool(QStringLiteral("ffmpeg"),
                {"-nostdin", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-f", "lavfi", "-i",
                 "color=c=black:s=32x32:d=1:r=10", "-c:a", "aac", "-b:a", "32k", "-c:v", "mpeg4", video}));
    for (const QString &path : {aac, alac, fast, video}) {
        // Tagged before anything is read or derived. The file without a version word is made from
        // the tagged AAC copy below, so it contains the same foreign items.
        ASSERT_TRUE(TagWithMutagen(path, true)) << ToStd(path);
    }
    const QString nonFull = dir.file(QStringLiteral("non-full-meta.m4a"));
    const QByteArray withoutVersion = WithoutMetaVersion(ReadAll(aac));
    // The helper returns nothing if moov is not the last atom, which makes the layout of the
    // corpus file a condition of this test.
    ASSERT_FALSE(withoutVersion.isEmpty());
    ASSERT_TRUE(WriteAll(nonFull, withoutVersion));

    for (const QString &path : {aac, alac, fast, video, nonFull}) {
        SCOPED_TRACE(ToStd(path));
        TMP4fmtInfo before;
        ASSERT_TRUE(before.LocateFile(path));
        EXPECT_EQ(ItemText(before, "TITLE"), QStringLiteral("Made elsewhere"));
        std::vector<QByteArray> kept;
        for (int i = 0; i < before.TagExCount(); ++i) {
            // Skip marks items that are carried through without being understood. Two are
            // expected, the unknown atom type and the binary freeform item; the encoder tool is
            // not among them.
            if (before.TagEx(i)->Skip) {
                kept.push_back(before.TagEx(i)->Data);
            }
        }
        EXPECT_EQ(kept.size(), 2u);
        const QByteArray audioBefore = DecodedMd5(path);
        ASSERT_FALSE(audioBefore.isEmpty());
        ASSERT_TRUE(WriteRecord(path, {{"TITLE", "Renamed"}}, {}));
        TMP4fmtInfo after;
        ASSERT_TRUE(after.LocateFile(path));
        EXPECT_EQ(ItemText(after, "TITLE"), QStringLiteral("Renamed"));
        EXPECT_EQ(after.Duration(), before.Duration());
        std::vector<QByteArray> keptAfter;
        for (int i = 0; i < after.TagExCount(); ++i) {
            if (after.TagEx(i)->Skip) {
                keptAfter.push_back(after.TagEx(i)->Data);
            }
        }
        // Compares contents and order, so a foreign item that is changed, doubled or moved past
        // another fails.
        EXPECT_EQ(keptAfter, kept);
        EXPECT_TRUE(AudioDecodes(path));
        EXPECT_EQ(DecodedMd5(path), audioBefore);
        const QByteArray once = ReadAll(path);
        ASSERT_TRUE(WriteRecord(path, {{"TITLE", "Renamed"}}, {}));
        // A file with a foreign layout must settle after one save too, with no further change on
        // the second.
        EXPECT_EQ(ReadAll(path), once);
    }
}

TEST(Mp4Write, FailuresLeaveTheFileAsItWas)
{
    TempDir dir;
    // A real file behind an atom that is not ftyp.
    const QString path = dir.file(QStringLiteral("free-first.m4a"));
    // The leading atom is 24 bytes long and uses a 64-bit size. The rest is a complete file, so
    // the refusal is due to the first atom alone.
    ASSERT_TRUE(
        WriteAll(path, Atom64("free", QByteArray(8, '\0')) + ReadAll(CorpusFile(QStringLiteral("m4a-aac.m4a")))));
    const QByteArray before = ReadAll(path);
    TMP4fmtInfo info;
    info.SetValue("TITLE", "x");
    EXPECT_FALSE(info.SaveToFile(path)); // no ftyp first
    EXPECT_FALSE(info.SaveToFile(dir.file(QStringLiteral("missing.m4a"))));
    EXPECT_EQ(ReadAll(path), before);
    // Just the source file may be left. Hidden entries are counted too, so a forgotten temporary
    // file or a newly created "missing.m4a" would be noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(Mp4Write, RemoveKeepsOnlyTheEncoderTool)
{
    TempDir dir;
    const QString path = dir.copy(CorpusFile(QStringLiteral("m4a-aac.m4a")));
    // Gives the file a known encoder tool and a title, without the foreign items, so that one item
    // is all that may remain.
    ASSERT_TRUE(TagWithMutagen(path, false));
    TMP4fmtInfo info;
    ASSERT_TRUE(info.LocateFile(path));
    // There must be covers to begin with, or finding none after the removal would prove nothing.
    ASSERT_FALSE(info.Pictures.empty());
    const QByteArray audioBefore = DecodedMd5(path);
    ASSERT_TRUE(info.RemoveFromFile(path));
    TMP4fmtInfo after;
    ASSERT_TRUE(after.LocateFile(path));
    ASSERT_EQ(after.TagExCount(), 1);
    EXPECT_EQ(after.NameExString(0), QStringLiteral("_TOOL"));
    EXPECT_EQ(after.TagExString(0), QStringLiteral("FAAC 1.24"));
    EXPECT_TRUE(after.Pictures.empty());
    // The remaining encoder tool does not count as metadata, so the file reads as untagged
    // although one item is left.
    EXPECT_FALSE(after.ValidMeta());
    EXPECT_TRUE(AudioDecodes(path));
    EXPECT_EQ(DecodedMd5(path), audioBefore);
    const auto dump = OracleDump(path);
    // Compares the whole set of tags and not one key, so any further item that the outside reader
    // sees makes this fail.
    EXPECT_EQ(dump["tags"]["mp4"], nlohmann::json::object({{"©too", nlohmann::json::array({"FAAC 1.24"})}}));
}

TEST(Mp4Read, ProbePrintsItemsAndStream)
{
    QProcess p;
    // Runs the command-line probe as a process of its own, so its JSON output is tested along with
    // the reader.
    p.start(QStringLiteral(MELODEX_METAPROBE),
            {QStringLiteral("tags"), CorpusFile(QStringLiteral("m4a-alac.m4a"))});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    const auto out = nlohmann::json::parse(p.readAllStandardOutput().trimmed().toStdString());
    EXPECT_EQ(out["code"], "mp4");
    const auto &mp4 = out["tags"]["mp4"];
    EXPECT_EQ(mp4["ValidMeta"], true);
    // Stops here if fewer than two items came back, as both are indexed below.
    ASSERT_GE(mp4["items"].size(), 2u);
    EXPECT_EQ(mp4["items"][0]["atom"], "©nam");
    EXPECT_EQ(mp4["items"][0]["field"], "TITLE");
    EXPECT_EQ(mp4["items"][0]["kind"], "text");
    // Item 1 is the artist field with its two values joined by "; ", the same form ItemText gives
    // for a record.
    EXPECT_EQ(mp4["items"][1]["value"], "Ana Müller; Иван Петров");
    EXPECT_EQ(mp4["pictures"].size(), 2u);
    EXPECT_EQ(out["stream"]["VType"], "ALAC");
    EXPECT_EQ(out["stream"]["SampleRate"], 22050);
    EXPECT_EQ(out["stream"]["Channels"], 1);
}

TEST(Mp4Write, DeletedGenreAndTotalWithoutNumberThroughTheRecord)
{
    // Settings outlive a single test, so they are put back first to keep the result independent of
    // what ran earlier.
    Settings().ResetToDefaults();
    Layout l;
    // Genre number 18 is Rock. The track pair has 0 as its number and 12 as its total.
    l.ilst = Atom("\xA9nam", Data(1, "t")) + Atom("gnre", Data(0, QByteArray("\0\x12", 2))) +
             Atom("trkn", Data(0, QByteArray("\0\0\0\0\0\x0C\0\0", 8)));
    TempDir dir;
    const QString path = dir.file(QStringLiteral("genre.m4a"));
    ASSERT_TRUE(WriteAll(path, TwoMdatFile(l)));
    auto md = ReadMetaData(path, true);
    EXPECT_EQ(md->GetValue(u"GENRE"), u"Rock");
    // Track 0 of 12 is a total without a number, not track 12.
    EXPECT_EQ(md->GetIndexOf(u"TRACK"), -1);
    EXPECT_EQ(md->GetValue(u"TOTALTRACKS"), u"12");

    // An empty value deletes the field. The file holds the genre as a number in gnre, so the save
    // has to connect "GENRE" with that atom as well.
    md->SetValue(QStringLiteral("GENRE"), QString());
    TMetaDataList undo;
    ASSERT_TRUE(SaveMetaData(path, *md, false, true, false, &undo));
    const Parsed p = Parse(ReadAll(path));
    ASSERT_TRUE(p.ok);
    // Both forms are checked: the number must be gone, and no text genre may have taken its place.
    EXPECT_EQ(ItemText(*p.info, QStringLiteral("_GENRE")), u"<none>");
    EXPECT_EQ(ItemText(*p.info, QStringLiteral("GENRE")), u"<none>");
    // The independent reader wants a real stream: the bytes are checked here.
    const QByteArray saved = ReadAll(path);
    EXPECT_FALSE(saved.contains("gnre"));
    // The length of 28 is given because the text contains zero bytes. 0x18 is the size of the data
    // atom: 8 for the header, 8 for indicator and locale, 8 for the pair, where number 0 and total
    // 12 are unchanged. The literal is split so that the "da" of "data" does not join the hex
    // escape.
    EXPECT_TRUE(saved.contains(QByteArray("trkn\0\0\0\x18" "data\0\0\0\0\0\0\0\0\0\0\0\0\0\x0C\0\0", 28))) << saved.mid(saved.indexOf("trkn"), 40).toHex().toStdString();

    auto back = ReadMetaData(path, true);
    EXPECT_TRUE(back->GetValue(u"GENRE").isEmpty());
    EXPECT_EQ(back->GetIndexOf(u"TRACK"), -1);
    EXPECT_EQ(back->GetValue(u"TOTALTRACKS"), u"12");
    const QByteArray once = ReadAll(path);
    ASSERT_TRUE(SaveMetaData(path, *back, false, true, false, &undo));
    // A record that was read and saved without edits must leave the bytes alone, even with a total
    // that has no number.
    EXPECT_EQ(ReadAll(path), once);
}
