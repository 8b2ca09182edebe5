/*
 * Expands patterns over tag records and compares the text with literal results, field by field and
 * rule by rule. The fixture puts the shared settings and the parameter string into a known state
 * before a test runs. A test then fills the record, changes a setting where it needs to, and
 * expands a pattern through ExpandPattern. The last two tests work on TCompiledPattern instead:
 * one compares it, with and without a memo, with a fresh ExpandPattern call, and the other
 * compares it with ExpandFromText over generated patterns.
 */
#include "metadata/metadata.h"
#include "script/pattern.h"
#include "script/scriptfuncs.h"
#include "script/settings.h"
#include "script/textutil.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <random>

namespace {

// GoogleTest builds a new fixture object for each test, so the record starts empty each time.
// Settings() outlives the fixture, so it is reset on both sides of a test; a changed TrackFormat
// or WorkPath would otherwise reach the next one.
class Pattern : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reset comes first, so that it cannot undo the locale chosen on the next line.
        Settings().ResetToDefaults();
        // Date texts follow this locale: "5 Mar 2024 14:07:09" here becomes "5.3.2024 14.07.09"
        // under the Finnish one. A fixed locale keeps the expected strings independent of the
        // machine that runs the tests.
        Settings().AppFormatSettings = QLocale::c();
        // TearDown resets the settings but not the parameter string, so a test that leaves one
        // behind, as StreamAndFilePlaceholders does, relies on this call to clear it for the next
        // test.
        SetPatternParamStr(QString());
    }
    void TearDown() override { Settings().ResetToDefaults(); }

    // Leaves out the base folder and the flags after it, so paths come out absolute; RelativePaths
    // calls ExpandPattern itself to pass them.
    QString expand(const QString &pattern) const { return ExpandPattern(pattern, md); }
    void set(const char *name, const QString &value) { md.SetValue(QString::fromLatin1(name), value); }

    TMetaData md;
};

// Turns a calendar date and a wall-clock time into the double that the record keeps for its dates.
// A record date left at 0 counts as no date, so tests of the date placeholders have to set one.
double dateValue(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTimeToDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s)));
}

TEST_F(Pattern, NumberPlaceholders)
{
    // One value is stored in four fields. The track column is expected for both the track and its
    // total, the disc column for both the disc and its total.
    struct NumCase {
        const char *value;
        const char *track;
        const char *disc;
    };
    // Default formats: "%.2d" for tracks, "%d" for discs.
    const NumCase cases[] = {
        {"7", "07", "7"},      {"7/12", "7/12", "7/12"}, {"0", "0", "0"},
        {"abc", "abc", "abc"}, {"-3", "-3", "-3"},       {"0x10", "16", "16"},
        {" 5", "05", "5"},     {"123", "123", "123"},    {"2000000000", "2000000000", "2000000000"},
    };
    // The format is applied to whole positive numbers: "7" gives "07", " 5" loses its blank and
    // gives "05", and "0x10" is read as hexadecimal and gives "16". "7/12", "abc", "0" and "-3"
    // come through as written, although "%.2d" would turn the last two into "00" and "-03".
    for (const NumCase &c : cases) {
        const QString v = QString::fromLatin1(c.value);
        set("TRACK", v);
        set("TOTALTRACKS", v);
        set("DISC", v);
        set("TOTALDISCS", v);
        const QString t = QString::fromLatin1(c.track);
        const QString d = QString::fromLatin1(c.disc);
        EXPECT_EQ(expand(QStringLiteral("%track%|%totaltracks%|%disc%|%totaldiscs%")),
                  t + u'|' + t + u'|' + d + u'|' + d)
            << c.value;
    }
    set("TRACK", QStringLiteral("7"));
    set("DISC", QStringLiteral("2"));
    // Placeholder names match whatever their case.
    EXPECT_EQ(expand(QStringLiteral("%TRACK%-%Disc%")), QStringLiteral("07-2"));
    // Literal text may stand around the directive, so 7 gives "T007". The disc format pads by
    // width instead of precision, and 2 gives "02".
    Settings().TrackFormat = QStringLiteral("T%.3d");
    Settings().DiscFormat = QStringLiteral("%02d");
    EXPECT_EQ(expand(QStringLiteral("%track%-%disc%")), QStringLiteral("T007-02"));
    // A format that is not one integer directive falls back to the built-in one.
    Settings().TrackFormat = QStringLiteral("%s%s%n");
    // Handed straight to printf, the track format would read arguments that were never passed, and
    // this one would ask for a field almost a billion characters wide. With the built-in formats,
    // 7 and 2 give "07" and "2" again.
    Settings().DiscFormat = QStringLiteral("%999999999d");
    EXPECT_EQ(expand(QStringLiteral("%track%-%disc%")), QStringLiteral("07-2"));
    Settings().TrackFormat = QStringLiteral("%.2d");
    // The counter comes from the settings, not from the record, and is padded like a track number:
    // 3 gives "03".
    Settings().ProgressCounter = 3;
    EXPECT_EQ(expand(QStringLiteral("%_counter%")), QStringLiteral("03"));
}

TEST_F(Pattern, StreamAndFilePlaceholders)
{
    // The folder, name and extension placeholders are cut from this path. Folder names count
    // outwards from the file: Album, then Artist, then music.
    md.SetFileName(QStringLiteral("/music/Artist/Album/01 Song.mp3"));
    md.PicParam = QStringLiteral("600x600 (12 KB)");
    md.Mode = QStringLiteral("Joint Stereo");
    md.Samplerate = 44100;
    md.Bitrate = 320;
    md.BitDepth = 24;
    // One millisecond short of 186 seconds, to show that the length is cut and not rounded: 185
    // whole seconds are 3 minutes and 5 seconds, hence "03:05" and "185".
    md.Time = 185999;
    // One byte below 1024, so the size is still written in bytes.
    md.Size = 1023;
    md.Codec = QStringLiteral("MPEG 1 Layer III");
    md.Profile = QStringLiteral("LAME");
    md.Tool = QStringLiteral("LAME3.100");
    md.Tagver = QStringLiteral("ID3v2.3");
    // The index is padded with zeros to five digits. A minus sign comes in front of them, so -1
    // further down gives "-00001".
    md._idx = 42;
    md.mpeg_emphasis = QStringLiteral("None");
    md.flac_md5 = QStringLiteral("00ff");
    Settings().WorkPath = QStringLiteral("/music/");
    SetPatternParamStr(QStringLiteral("--folder"));
    const struct {
        const char *pattern;
        const char *expected;
    } cases[] = {
        {"%_cover%", "600x600 (12 KB)"},
        {"%_channels%", "Joint Stereo"},
        {"%_samplerate%", "44100"},
        {"%_bitrate%", "320"},
        {"%_bitspersample%", "24"},
        {"%_length%", "03:05"},
        {"%_length_sec%", "185"},
        {"%_length_msec%", "185999"},
        {"%_filesize%", "1023 b"},
        {"%_filesize_bytes%", "1023"},
        {"%_codec%", "MPEG 1 Layer III"},
        {"%_codec_profile%", "LAME"},
        {"%_tool%", "LAME3.100"},
        {"%_tagtype%", "ID3v2.3"},
        {"%_index%", "00042"},
        {"a%_nl%b", "a\r\nb"},
        {"%_paramstr%", "--folder"},
        {"%_mpeg_emphasis%", "None"},
        {"%_flac_md5%", "00ff"},
        {"%foldername%", "Album"},
        {"%foldername2%", "Artist"},
        {"%foldername3%", "music"},
        {"%filename%", "01 Song"},
        {"%fileext%", ".mp3"},
        {"%filenameext%", "01 Song.mp3"},
        {"%filepath%", "/music/Artist/Album/"},
        {"%fullfilenameext%", "/music/Artist/Album/01 Song.mp3"},
        {"%workpath%", "/music/"},
        {"%FileName%%FILEEXT%", "01 Song.mp3"},
        // Flags that are not set, an empty VBR mark and dates of 0 fall to
        // the field lookup, which finds nothing.
        {"<%_mpeg_copyright%%_mpeg_protectection%%_mpeg_private%%_mpeg_original%>", "<>"},
        {"<%_bitrate_type%>", "<>"},
        {"<%_filedate%%_filedate_rfc%%_filedate_iso%%_filedate_create%%_filedate_create_iso%>", "<>"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(expand(QString::fromUtf8(c.pattern)), QString::fromUtf8(c.expected)) << c.pattern;
    }

    // 3723 seconds are 3600 + 120 + 3, which gives "1:02:03". The hour appears without padding,
    // and it is missing from the "03:05" above.
    md.Time = 3723000;
    // 1.5 x 1024 x 1024 bytes, so the size moves on to megabytes with two decimals.
    md.Size = 1572864;
    md._idx = -1;
    // A mark that holds a single blank means a constant bitrate and gives "CBR". That differs from
    // the empty mark in the table above, which gives no text.
    md.Vbr = QStringLiteral(" ");
    md.mpeg_copyright = md.mpeg_protectection = md.mpeg_private = md.mpeg_original = true;
    EXPECT_EQ(expand(QStringLiteral("%_length%")), QStringLiteral("1:02:03"));
    EXPECT_EQ(expand(QStringLiteral("%_filesize%")), QStringLiteral("1.50 MB"));
    EXPECT_EQ(expand(QStringLiteral("%_index%")), QStringLiteral("-00001"));
    EXPECT_EQ(expand(QStringLiteral("%_bitrate_type%")), QStringLiteral("CBR"));
    md.Vbr = QStringLiteral("V");
    EXPECT_EQ(expand(QStringLiteral("%_bitrate_type%")), QStringLiteral("VBR"));
    EXPECT_EQ(expand(QStringLiteral("%_mpeg_copyright%%_mpeg_protectection%%_mpeg_private%%_mpeg_original%")),
              QStringLiteral("truetruetruetrue"));
    // A field that happens to carry a placeholder's name does not replace it.
    set("_cover", QStringLiteral("field"));
    EXPECT_EQ(expand(QStringLiteral("%_cover%")), QStringLiteral("600x600 (12 KB)"));

    // A file in the root without a dot has a name but neither an extension nor a folder name. The
    // second section holds nothing but the empty extension, so it disappears together with its
    // brackets.
    md.SetFileName(QStringLiteral("/README"));
    EXPECT_EQ(expand(QStringLiteral("[%filename%][%fileext%]")), QStringLiteral("README"));
    EXPECT_EQ(expand(QStringLiteral("<%foldername2%>")), QStringLiteral("<>"));
    // Only the last dot of the name starts the extension; dots of folders
    // play no part.
    const struct {
        const char *path, *name, *ext;
    } dotted[] = {
        {"/music/01. Intro.mp3", "01. Intro", ".mp3"},
        {"/music/v1.2 - a.b.flac", "v1.2 - a.b", ".flac"},
        {"/music/Vol. 2/Track", "Track", ""},
    };
    for (const auto &d : dotted) {
        md.SetFileName(QString::fromUtf8(d.path));
        EXPECT_EQ(expand(QStringLiteral("%filename%|%fileext%")), QString::fromUtf8(d.name) + u'|' + d.ext) << d.path;
    }
}

TEST_F(Pattern, DatePlaceholders)
{
    // A Tuesday with a one-digit day and month: the locale and RFC forms write the day as "5", the
    // ISO form as "05".
    md.Date = dateValue(2024, 3, 5, 14, 7, 9);
    md.DateCreate = dateValue(2023, 12, 31, 0, 0, 0);
    EXPECT_EQ(expand(QStringLiteral("%_filedate%")), QStringLiteral("5 Mar 2024 14:07:09"));
    EXPECT_EQ(expand(QStringLiteral("%_filedate_rfc%")), QStringLiteral("Tue, 5 Mar 2024 14:07:09"));
    EXPECT_EQ(expand(QStringLiteral("%_filedate_iso%")), QStringLiteral("2024-03-05 14:07:09"));
    // Midnight exactly leaves the time out of the locale form only.
    EXPECT_EQ(expand(QStringLiteral("%_filedate_create%")), QStringLiteral("31 Dec 2023"));
    EXPECT_EQ(expand(QStringLiteral("%_filedate_create_iso%")), QStringLiteral("2023-12-31 00:00:00"));
    // The ISO form keeps its dashes in the date but takes the time separator from the locale, so
    // Finnish gives "14.07.09" there too.
    Settings().AppFormatSettings = QLocale(QLocale::Finnish, QLocale::Finland);
    EXPECT_EQ(expand(QStringLiteral("%_filedate_iso%")), QStringLiteral("2024-03-05 14.07.09"));
    EXPECT_EQ(expand(QStringLiteral("%_filedate%")), QStringLiteral("5.3.2024 14.07.09"));
}

TEST_F(Pattern, FieldsAndPercentSigns)
{
    set("ARTIST", QStringLiteral("Artist"));
    set("ALBUM ARTIST", QStringLiteral("Band"));
    set("CAT#-NO", QStringLiteral("C1"));
    EXPECT_EQ(expand(QString()), QString());
    EXPECT_EQ(expand(QStringLiteral("plain text")), QStringLiteral("plain text"));
    // Field names may hold blanks, "#" and "-", and they match whatever their case.
    EXPECT_EQ(expand(QStringLiteral("%artist% / %Album Artist% / %cat#-no%")), QStringLiteral("Artist / Band / C1"));
    // An unknown field gives empty text, and both of its percent signs go with it.
    EXPECT_EQ(expand(QStringLiteral("<%nothing%>")), QStringLiteral("<>"));
    EXPECT_EQ(expand(QStringLiteral("%artist%%artist%")), QStringLiteral("ArtistArtist"));
    // A percent sign, blanks and dashes, then a placeholder: the run between
    // the two percent signs is taken as an (empty) field.
    EXPECT_EQ(expand(QStringLiteral("100% - %artist%")), QStringLiteral("100artist%"));
    // The comma cannot belong to a field name, so the first percent sign stays as text and the
    // placeholder after it is read normally.
    EXPECT_EQ(expand(QStringLiteral("100%, %artist%")), QStringLiteral("100%, Artist"));
    // The first percent sign stays as text, the next two enclose the field name, and the last one
    // has no partner and stays as well.
    EXPECT_EQ(expand(QStringLiteral("%%artist%%")), QStringLiteral("%Artist%"));
    EXPECT_EQ(expand(QStringLiteral("50%")), QStringLiteral("50%"));
}

TEST_F(Pattern, OptionalSections)
{
    set("ALBUM", QStringLiteral("Album"));
    set("ARTIST", QStringLiteral("Artist"));
    // Outside a section the literal text stays even when the field is empty, which leaves a bare
    // "()". The next line puts the same text into a section, and it is dropped whole.
    EXPECT_EQ(expand(QStringLiteral("(%year%) %album% - %artist%")), QStringLiteral("() Album - Artist"));
    EXPECT_EQ(expand(QStringLiteral("[(%year%) ]%album% - %artist%")), QStringLiteral("Album - Artist"));
    set("YEAR", QStringLiteral("1999"));
    EXPECT_EQ(expand(QStringLiteral("[(%year%) ]%album% - %artist%")), QStringLiteral("(1999) Album - Artist"));

    // A section survives when a field inside it gave text. Literals do not count, nor does a
    // function fed with literals: "[$upper(abc)]x" gives "x", while "[$upper(%album%) ]x" gives
    // "ALBUM x". Brackets act by turns, whichever way they face: in "]x[%artist%]" the first two
    // enclose "x", which is dropped, and the third has no partner, so the artist stays. Quoted
    // brackets are plain text.
    const struct {
        const char *pattern;
        const char *expected;
    } cases[] = {
        {"[literal only]x", "x"},
        {"a[b", "ab"},
        {"a]b", "ab"},
        {"[A: %genre%][B: %artist%]", "B: Artist"},
        {"[A: %album%][B: %genre%]", "A: Album"},
        {"[A: %genre%] - [B: %artist%]", " - B: Artist"},
        {"]x[%artist%]", "Artist"},             // which bracket is written does not matter
        {"[%genre%]mid[%artist%", "midArtist"}, // an odd bracket keeps the rest
        {"'['%artist%']'", "[Artist]"},
        {"x ']' y '[' z", "x ] y [ z"},
        {"['['%genre%']']", ""},
        {"['['%artist%']']", "[Artist]"},
        {"[$upper(%album%) ]x", "ALBUM x"},
        {"[$upper(%genre%) ]x", "x"},
        {"[$upper(abc)]x", "x"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(expand(QString::fromUtf8(c.pattern)), QString::fromUtf8(c.expected)) << c.pattern;
    }
}

TEST_F(Pattern, InsertedTextIsNeverSyntax)
{
    md.SetFileName(QStringLiteral("/music/50% off.mp3"));
    set("ARTIST", QStringLiteral("%title%"));
    set("TITLE", QStringLiteral("Title"));
    EXPECT_EQ(expand(QStringLiteral("%artist%")), QStringLiteral("%title%"));
    // If the expanded file name were scanned again, the percent sign of "50% off" would pair with
    // the one before "title", and the text between them would be taken for a field name. The value
    // "a%" below checks the same for a tag field.
    EXPECT_EQ(expand(QStringLiteral("%filename% %title%")), QStringLiteral("50% off Title"));
    set("ARTIST", QStringLiteral("a%"));
    EXPECT_EQ(expand(QStringLiteral("%artist% x%title%")), QStringLiteral("a% xTitle"));

    const struct {
        const char16_t *artist;
        const char16_t *pattern;
        const char16_t *expected;
    } cases[] = {
        {u"[x]", u"[%artist%]", u"[x]"},
        {u"%_nl%", u"%artist%", u"%_nl%"},
        {u"%track%", u"$upper(%artist%)", u"%TRACK%"},
        {u"$upper(x)", u"$lower(%artist%)", u"$upper(x)"},
        {u"$upper", u"$if(,,)%artist%(x)", u"$upper(x)"},
        {u"a,b", u"$if(%artist%,yes,no)", u"yes"},
        {u"a,b", u"$left(%artist%,2)", u"a,"},
        {u"Ke$ha", u"%artist% - $upper(t)", u"Ke$ha - T"},
        {u"Ke$ha", u"$if(1,%artist%,)(live)", u"Ke$ha(live)"},
        {u"x\u00A4y", u"%artist%", u"xy"},
        {u"x\u00A4y", u"[%artist%]z[%genre%]", u"xyz"},
        {u"a\u256Cb\u255Ac\u255D", u"%artist%", u"a,b(c)"},
        {u"a\u256Cb", u"$if(x,%artist%,no)", u"a,b"},
        {u"\u255D", u"$upper(%artist%)", u")"},
    };
    for (const auto &c : cases) {
        set("ARTIST", QString::fromUtf16(c.artist));
        EXPECT_EQ(expand(QString::fromUtf16(c.pattern)), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.pattern).toStdString();
    }

    // The rule holds beyond tag fields: the work path and the parameter string are also inserted
    // as they stand, although they contain placeholders, brackets and calls.
    Settings().WorkPath = QStringLiteral("/w/%artist%[x]/");
    EXPECT_EQ(expand(QStringLiteral("%workpath%")), QStringLiteral("/w/%artist%[x]/"));
    SetPatternParamStr(QStringLiteral("$upper(x)%title%"));
    EXPECT_EQ(expand(QStringLiteral("$lower(A)%_paramstr%")), QStringLiteral("a$upper(x)%title%"));
}

TEST_F(Pattern, RelativePaths)
{
    md.SetFileName(QStringLiteral("/music/a/x.mp3"));
    Settings().WorkPath = QStringLiteral("/music/");
    const QString p = QStringLiteral("%filepath%|%fullfilenameext%|%workpath%");
    // From "/out" the way leads one step up to the root and down again. A slash at the end of the
    // base folder changes nothing, as the next call shows.
    EXPECT_EQ(ExpandPattern(p, md, QStringLiteral("/out"), true, true),
              QStringLiteral("../music/a/|../music/a/x.mp3|../music/"));
    EXPECT_EQ(ExpandPattern(p, md, QStringLiteral("/out/"), true, false),
              QStringLiteral("../music/a/|../music/a/x.mp3|../music/"));
    // With the file's own folder as the base, the folder path shrinks to empty text and the full
    // name to the bare file name.
    EXPECT_EQ(ExpandPattern(p, md, QStringLiteral("/music/a/"), true, false), QStringLiteral("|x.mp3|../"));
    EXPECT_EQ(ExpandPattern(p, md, QStringLiteral("/music"), true, false), QStringLiteral("a/|a/x.mp3|"));
    // Without RelativePaths the base folder is ignored.
    EXPECT_EQ(ExpandPattern(p, md, QStringLiteral("/out"), false, true),
              QStringLiteral("/music/a/|/music/a/x.mp3|/music/"));
    // A first path that is not absolute gives no starting point, so the second path comes back
    // unchanged.
    EXPECT_EQ(RelativePathTo(QStringLiteral("relative"), QStringLiteral("/x/y")), QStringLiteral("/x/y"));
    // The last part of the base counts as a folder even without a slash: two steps up from
    // "/a/b/c" reach "/a", then the path goes down into "x/".
    EXPECT_EQ(RelativePathTo(QStringLiteral("/a/b/c"), QStringLiteral("/a/x/")), QStringLiteral("../../x/"));
}

} // namespace

TEST_F(Pattern, CompiledPatternWithMemoMatchesFreshExpansion)
{
    // Records whose values repeat, differ only in case, hold syntax
    // characters or leave optional sections empty: a memo shared by all of
    // them must never hand one record another's result.
    const char *const patterns[] = {
        "$if2(%albumartist%,%artist%)[ - %year%][ - %album%]",
        "$upper(%artist%)|[%album%]|$left(%title%,3)",
        "[%year%]$if(%year%,x,y)[%disc%]",
        "%artist% - %title%",
        "$replace(%title%,a,b)%_length%",
        "$upper(%artist%)%title%",
    };
    // The rows below are filled by position, so the order of these members must match them.
    struct Values {
        const char *artist, *albumArtist, *year, *album, *title;
    };
    const Values values[] = {
        {"A", "", "1999", "X", "t"},     {"A", "", "1999", "X", "t"}, {"a", "", "1999", "X", "t"},
        {"A", "", "", "X", "t"},         {"A", "", "1999", "", "t"},  {"A", "V", "1999", "X", "t"},
        {"A,(b)", "", "]", "[x]", "$x"}, {"", "", "", "", ""},        {"A", "", "1999", "X", "tat"},
        {"A - 1999", "", "", "X", "t"},  {"A", "", "1999", "X", "t"},
        // Values that join to the same text: "A" + "tb" and "At" + "b".
        {"A", "", "", "X", "tb"},        {"At", "", "", "X", "b"},
    };
    // Pattern and memo are shared by the whole list of records. The second pass meets a memo
    // already filled by the first, so a stale or mixed-up entry would show there. For the last
    // pattern, "A" with "tb" must give "Atb" and "At" with "b" must give "ATb", so joined values
    // alone cannot serve as a key.
    for (const char *pattern : patterns) {
        const TCompiledPattern compiled(QString::fromUtf8(pattern));
        TCompiledPattern::Memo memo;
        for (int pass = 0; pass < 2; ++pass) {
            for (const Values &v : values) {
                TMetaData rec;
                rec.SetValue(QStringLiteral("ARTIST"), QString::fromUtf8(v.artist));
                rec.SetValue(QStringLiteral("ALBUMARTIST"), QString::fromUtf8(v.albumArtist));
                rec.SetValue(QStringLiteral("YEAR"), QString::fromUtf8(v.year));
                rec.SetValue(QStringLiteral("ALBUM"), QString::fromUtf8(v.album));
                rec.SetValue(QStringLiteral("TITLE"), QString::fromUtf8(v.title));
                rec.Time = 61000;
                const QString expected = ExpandPattern(QString::fromUtf8(pattern), rec);
                // Checked without the memo first, so that a failure shows whether the compiled
                // form or the memo is to blame.
                EXPECT_EQ(compiled.Expand(rec), expected) << pattern;
                EXPECT_EQ(compiled.Expand(rec, &memo), expected) << pattern << " artist " << v.artist;
            }
        }
    }
    // A default-built pattern is empty and can still be expanded; it gives empty text.
    EXPECT_TRUE(TCompiledPattern().IsEmpty());
    EXPECT_EQ(TCompiledPattern().Expand(md), QString());
}

TEST_F(Pattern, CallTreeGivesWhatTheTextEngineGives)
{
    // Random patterns, well-formed and then damaged by a stray character:
    // calls nested up to twelve deep, unknown names, optional sections
    // around arguments and across them, quotes, separators outside calls,
    // and values that are empty or look like syntax. Whether a pattern's
    // calls are read into a tree or from the text for each record, the
    // result is the same.
    std::mt19937 random(20261217);
    // Gives 0 to n - 1, so n must not be 0. The seed is fixed and the C++ standard defines the
    // sequence of mt19937, so a failing pattern comes back on the next run.
    const auto pick = [&](size_t n) { return size_t(random() % n); };
    const char *const names[] = {"$if2", "$if", "$upper", "$left", "$len", "$IF", "$nosuch", "$init", "$replace"};
    const char *const texts[] = {"a", " - ", "x y", "'('", "','", "')'", "1", "3", "%", "'['"};
    const char *const fields[] = {"%artist%", "%album%", "%year%", "%title%"};
    // A std::function, because the lambda calls itself by name, which a variable declared with
    // auto could not do in its own initializer.
    std::function<QString(int)> sequence = [&](int depth) {
        QString out;
        const size_t items = 1 + pick(3);
        for (size_t i = 0; i < items; ++i) {
            // Calls and sections need a depth below 12; at 12 the choice shrinks to literals and
            // fields, which ends the recursion. Fields have two of the cases, so they turn up
            // twice as often as literals.
            switch (pick(depth < 12 ? 5 : 3)) {
            case 0:
                out += QString::fromLatin1(texts[pick(std::size(texts))]);
                break;
            case 1:
            case 2:
                out += QString::fromLatin1(fields[pick(std::size(fields))]);
                break;
            case 3: {
                out += QString::fromLatin1(names[pick(std::size(names))]) + u'(';
                // One to three arguments, whichever name was picked, so functions also meet
                // argument counts that do not suit them.
                const size_t args = 1 + pick(3);
                for (size_t a = 0; a < args; ++a) {
                    out += (a > 0 ? QStringLiteral(",") : QString()) + sequence(depth + 1);
                }
                out += u')';
                break;
            }
            default:
                out += u'[' + sequence(depth + 1) + u']';
                break;
            }
        }
        return out;
    };
    const char16_t *const values[] = {u"", u"x", u"Ab", u"a,b", u"(c)", u"$upper(q)", u"[z]", u"%album%", u"5", u"$"};
    const QString stray = QStringLiteral("$(),[]%'");
    // Notes whether Compiled() held for at least one pattern. Without this check the loop would
    // also pass if none of the patterns took that path.
    bool treesMet = false;
    for (int round = 0; round < 800; ++round) {
        // Starting depths run from 0 to 12. A start at 0 leaves room for twelve levels of nesting,
        // a start at 12 gives a flat run of literals and fields.
        QString pattern = sequence(round % 13);
        if (pick(3) == 0) {
            // About one pattern in three is damaged. The extra 1 lets the stray character also
            // land behind the last one.
            const qsizetype at = qsizetype(pick(size_t(pattern.size()) + 1));
            pattern.insert(at, stray[qsizetype(pick(size_t(stray.size())))]);
        }
        const TCompiledPattern compiled(pattern);
        treesMet = treesMet || compiled.Compiled();
        // One compiled pattern serves three records, so anything it wrongly kept from one record
        // would show in the next.
        for (int r = 0; r < 3; ++r) {
            TMetaData rec;
            for (const char *name : {"ARTIST", "ALBUM", "YEAR", "TITLE"}) {
                rec.SetValue(QString::fromLatin1(name), QString::fromUtf16(values[pick(std::size(values))]));
            }
            ASSERT_EQ(compiled.Expand(rec), TCompiledPattern::ExpandFromText(pattern, rec)) << pattern.toStdString();
        }
    }
    EXPECT_TRUE(treesMet);
}
