// The Discogs client's addresses and its reading of the service's JSON
// answers into releases, rows and track records.

#include "online/discogs.h"
#include "online/support/qstringprint.h"
#include "online/webrequest.h"
#include "online/webresults.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

QByteArray fixture(const char *name)
{
    QFile f(QStringLiteral(MELODEX_SOURCE_DIR "/tests/online/fixtures/discogs/") + QLatin1String(name));
    // A file that cannot be opened gives empty bytes, so it shows up as a failed expectation in
    // the test that uses it.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TDiscogsOptions options(bool moveThe = true, bool vinyl = false)
{
    // The made-up hosts show in the expected addresses that these are built from the options and
    // not from constants.
    TDiscogsOptions o;
    o.Api = QStringLiteral("https://api.example");
    o.WebSite = QStringLiteral("https://www.example");
    o.MoveThe = moveThe;
    o.Vinyl = vinyl;
    return o;
}

QString field(const TWebResults &results, int record, const char *name)
{
    // at() throws when the record does not exist, so tests check the record count first where it
    // could be wrong.
    return results.Records().at(size_t(record))->GetValue(QString::fromLatin1(name));
}

// A release answer of the given tracklist and formats.
QByteArray releaseWith(const char *tracklist, const char *formats = R"([{"name": "CD"}])")
{
    // Both arguments are pasted in as raw JSON, so they have to be complete values, such as an
    // array with its brackets.
    return QByteArray(R"({"uri": "https://www.example/release/9", "title": "T", "formats": )") + formats +
           R"(, "tracklist": )" + tracklist + "}";
}

TEST(DiscogsTest, SearchTextAndReleaseNumbers)
{
    // Number signs, brackets, quotes and question marks are dropped and the ends trimmed.
    EXPECT_EQ(CleanDiscogsSearch(QStringLiteral("  #1 (Live) \"Best\"? ")), QStringLiteral("1 Live Best"));
    // A result of 0 means that the text is no release number and goes to the search instead. That
    // is why "0" itself is searched, and why a number too large for qint64 gives 0 and not a
    // wrapped value.
    struct Case {
        QString text;
        qint64 number;
        const char *why;
    } cases[] = {
        {QStringLiteral("123"), 123, "a number: that release"},
        {QStringLiteral("0123"), 123, "leading zeros"},
        {QStringLiteral("0"), 0, "zero is searched"},
        {QStringLiteral("12abc"), 0, "a number followed by letters is searched"},
        {QStringLiteral("-5"), 0, "no sign"},
        {QStringLiteral("1 2"), 0, "no blank"},
        {QStringLiteral("99999999999999999999"), 0, "too large"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DiscogsReleaseNumber(c.text), c.number) << c.why;
    }
    const TDiscogsOptions o = options();
    // A blank becomes %20 and the ampersand %26, so the search text stays inside the q parameter.
    EXPECT_EQ(DiscogsSearchUrl(o, QStringLiteral("a b&c")),
              QStringLiteral("https://api.example/database/search?per_page=15&q=a%20b%26c&type=release"));
    EXPECT_EQ(DiscogsReleaseUrl(o, 123), QStringLiteral("https://api.example/releases/123"));
    EXPECT_EQ(DiscogsAuthorizeUrl(o, QStringLiteral("tok&x=1/..")),
              QStringLiteral("https://www.example/oauth/authorize?oauth_token=tok%26x%3D1%2F.."));
}

TEST(DiscogsTest, SearchAnswerFilteredByFormat)
{
    // The name of the choice that filters nothing is handed to the parser, which compares it with
    // the filter regardless of case: "any format" matches "Any Format".
    const QString any = QStringLiteral("Any Format");
    struct Case {
        QString filter;
        std::vector<qint64> ids;
        const char *why;
    } cases[] = {
        {QStringLiteral("cd"), {101, 106}, "CD kept, Vinyl only skipped, a master skipped, bad ids skipped"},
        {QStringLiteral("vinyl"), {102}, ""},
        {QStringLiteral("lp"), {102}, ""},
        {QStringLiteral("file"), {}, ""},
        {QStringLiteral("any format"), {101, 102, 106}, "any: every release"},
    };
    for (const Case &c : cases) {
        const TDiscogsSearch s = ParseDiscogsSearch(fixture("search.json"), c.filter, any);
        EXPECT_TRUE(s.Ok);
        EXPECT_EQ(s.Ids, c.ids) << c.filter.toStdString() << ": " << c.why;
    }
    const TDiscogsSearch m = ParseDiscogsSearch(fixture("message.json"), QStringLiteral("cd"), any);
    // Ok tells that the answer could be read, not that it holds releases. An error from the
    // service is Ok with a Message and no ids, while HTML is not Ok.
    EXPECT_TRUE(m.Ok);
    EXPECT_EQ(m.Message, QStringLiteral("The requested resource was not found."));
    EXPECT_TRUE(m.Ids.empty());
    EXPECT_FALSE(ParseDiscogsSearch("<html>", QStringLiteral("cd"), any).Ok);
    EXPECT_TRUE(ParseDiscogsSearch("[1, 2]", QStringLiteral("cd"), any).Ids.empty());

    // Each id is a request: an answer listing more than a page holds queues
    // no more than the cap.
    QByteArray many = R"({"results":[)";
    for (int i = 1; i <= MaxSearchReleases + 50; ++i) {
        // The comma goes before every entry but the first, so the list stays valid JSON for any
        // count.
        many += (i > 1 ? "," : "") + QByteArray(R"({"type":"release","id":)") + QByteArray::number(i) + "}";
    }
    many += "]}";
    const TDiscogsSearch capped = ParseDiscogsSearch(many, any.toLower(), any);
    ASSERT_EQ(capped.Ids.size(), size_t(MaxSearchReleases));
    // The ids run from 1, so the last one being equal to the cap shows that the first entries are
    // kept, in their order.
    EXPECT_EQ(capped.Ids.back(), MaxSearchReleases);
}

TEST(DiscogsTest, ReleaseRowCoversAndValues)
{
    TWebResults results;
    const TDiscogsRelease r = ParseDiscogsRelease(fixture("release.json"), options(), results);
    ASSERT_TRUE(r.Ok);
    // Release is the index of the new release in results; the first one parsed is 0.
    ASSERT_EQ(r.Release, 0);
    const QString page = QStringLiteral("https://www.discogs.com/release/101-Artist-Album");
    // Images [secondary, primary, secondary]: the primary first.
    EXPECT_EQ(r.ThumbUrl, QStringLiteral("https://i.example.org/p-150.jpg"));
    const TWebRow &row = results.Releases().at(0).Row;
    EXPECT_EQ(row.imgidx, 0);
    EXPECT_EQ(row.ctext, QStringLiteral("bbbb"));
    EXPECT_EQ(row.stext, page);
    EXPECT_EQ(row.t3, page);
    // The full-size addresses are joined by a broken bar, in the same order as the images were
    // ranked for the thumbnail.
    EXPECT_EQ(row.purl, QStringLiteral("https://i.example.org/p.jpg\u00A6https://i.example.org/s1.jpg\u00A6"
                                       "https://i.example.org/s2.jpg"));
    // The size belongs to the first cover, and (+2) counts the others: three addresses, one shown.
    // A single cover has no such addition.
    EXPECT_EQ(row.t2, QStringLiteral("600x600 (+2)"));
    EXPECT_EQ(row.t1, QStringLiteral("Box Set/CD"));

    struct Expect {
        const char *name;
        QString value;
        const char *why;
    } expects[] = {
        {"ALBUMARTIST", QStringLiteral("The Band & Second"), "\"anv\" before the name, the join between blanks"},
        {"ALBUM", QStringLiteral("Album"), ""},
        {"YEAR", QStringLiteral("2001-03-12"), ""},
        {"COUNTRY", QStringLiteral("France"), ""},
        {"PUBLISHER", QStringLiteral("(Band Self-released),Label A,Label B"),
         "labels once each, \"Not On Label\" dropped with its separator"},
        {"CATALOGNUMBER", QStringLiteral("none,LA-1,LB-2"), ""},
        {"GENRE", QStringLiteral("Drum & Bass/Synth-pop"), "styles first; a lone n becomes &, an n in a word stays"},
        {"CONTENTGROUP", QStringLiteral("Electronic/Pop"), "the genres"},
        {"MEDIATYPE", QStringLiteral("Box Set/CD"), "formats sorted, once each"},
        {"WWW", page, ""},
        {"COMMENT", QStringLiteral("Disc One"), "the heading above"},
    };
    // The loop below reads record 0, which would throw if there were none.
    ASSERT_GT(results.RecordCount(), 0);
    for (const Expect &e : expects) {
        EXPECT_EQ(field(results, 0, e.name), e.value) << e.name << ": " << e.why;
    }
    // Every record carries the page address and the cover list of its release row, which is how
    // the two stay tied together.
    for (const auto &m : results.Records()) {
        EXPECT_EQ(m->_sort, page);
        EXPECT_EQ(m->_info, row.purl);
    }
}

TEST(DiscogsTest, TracksHeadingsIndexTracksAndCredits)
{
    TWebResults results;
    ParseDiscogsRelease(fixture("release.json"), options(), results);
    const TWebRelease &rel = results.Releases().at(0);
    // Heading, First, Part One, Part Two (of the index track), heading,
    // Second Disc Opener, Closer; the untitled entry and the part without a
    // position are skipped, the index track gives no row of its own.
    std::vector<std::pair<TWebRowKind, QString>> rows;
    for (const TWebRow &c : rel.Children) {
        // A heading keeps its text in ctext and a track its position in t1, so one list of pairs
        // can check both kinds and their order.
        rows.emplace_back(c.Kind, c.Kind == TWebRowKind::Heading ? c.ctext : c.t1);
    }
    const std::vector<std::pair<TWebRowKind, QString>> expected = {
        {TWebRowKind::Heading, QStringLiteral("Disc One")}, {TWebRowKind::Track, QStringLiteral("1-01")},
        {TWebRowKind::Track, QStringLiteral("1-02")},       {TWebRowKind::Track, QStringLiteral("1-03")},
        {TWebRowKind::Heading, QStringLiteral("Disc Two")}, {TWebRowKind::Track, QStringLiteral("2-01")},
        {TWebRowKind::Track, QStringLiteral("2-02")},
    };
    EXPECT_EQ(rows, expected);
    // Seven rows but five records: headings give a row and no record, so record numbers count
    // tracks only.
    ASSERT_EQ(results.RecordCount(), 5);

    // The record numbers run across both discs: 0 to 2 are on the first, 3 and 4 on the second. An
    // expected QString() stands for a field that is missing or empty.
    struct Expect {
        int record;
        const char *name;
        QString value;
        const char *why;
    } expects[] = {
        {0, "TITLE", QStringLiteral("First"), ""},
        {0, "DISC", QStringLiteral("1"), "1-01: disc 1"},
        {0, "TRACK", QStringLiteral("01"), "track 01"},
        {0, "TOTALTRACKS", QStringLiteral("3"), "three tracks before the second disc"},
        {0, "_LENGTH", QStringLiteral("4:35"), "the duration unchanged"},
        {0, "COMPOSER", QStringLiteral("The Writer"), "Written-By: composer and lyricist"},
        {0, "LYRICIST", QStringLiteral("The Writer"), ""},
        {0, "REMIXEDBY", QStringLiteral("Remixer"), "a role holding Remix"},
        {0, "_FEAT", QStringLiteral("Singer"), ""},
        {0, "CONDUCTOR", QStringLiteral("M."), "\"anv\" before the name"},
        {0, "ARTIST", QString(), "no artists of its own"},
        {1, "TITLE", QStringLiteral("Suite - Part One"), "the index track's title, then the part's"},
        {1, "TRACK", QStringLiteral("02"), ""},
        {1, "COMMENT", QStringLiteral("Disc One"), "the index track's fields"},
        {2, "TITLE", QStringLiteral("Suite - Part Two"), ""},
        {2, "ARTIST", QStringLiteral("Guest"), "the part's own artist"},
        {2, "TOTALTRACKS", QStringLiteral("3"), ""},
        {3, "COMMENT", QStringLiteral("Disc Two"), "a later heading"},
        {3, "DISC", QStringLiteral("2"), ""},
        {3, "TOTALTRACKS", QStringLiteral("2"), "track 1 again starts a disc"},
        {3, "_LENGTH", QString(), "an empty duration"},
        {3, "COMPOSER", QString(), "no credits"},
        {4, "ARTIST", QStringLiteral("The Band, Other"), "a comma closes the name before it"},
        {4, "TOTALDISCS", QString(), "never set"},
    };
    for (const Expect &e : expects) {
        EXPECT_EQ(field(results, e.record, e.name), e.value) << e.record << " " << e.name << ": " << e.why;
    }
}

// On vinyl the letter's place in the alphabet becomes the disc, so j2 is disc 10, track 2, in
// either case of letter. With the vinyl option on, or without a vinyl format, the letter stays in
// the track. Two numbers parted by a hyphen or a full stop are disc and track, and leading zeros
// are kept: 1-05 gives 05.
TEST(DiscogsTest, PositionsBecomeDiscsAndTracks)
{
    struct Case {
        const char *formats;
        bool vinylOption;
        const char *position;
        QString disc;
        QString track;
        const char *why;
    } cases[] = {
        {R"([{"name": "Vinyl"}])", false, "A3", QStringLiteral("1"), QStringLiteral("3"), "side A: disc 1"},
        {R"([{"name": "Vinyl"}])", false, "B1", QStringLiteral("2"), QStringLiteral("1"), "side B: disc 2"},
        {R"([{"name": "Vinyl"}])", false, "j2", QStringLiteral("10"), QStringLiteral("2"), "side J: disc 10"},
        {R"([{"name": "Vinyl"}])", true, "A3", QString(), QStringLiteral("A3"), "vinyl positions kept"},
        {R"([{"name": "CD"}])", false, "1-05", QStringLiteral("1"), QStringLiteral("05"), ""},
        {R"([{"name": "CD"}])", false, "7", QString(), QStringLiteral("7"), "no disc"},
        {R"([{"name": "CD"}])", false, "A3", QString(), QStringLiteral("A3"), "no vinyl: letters stay"},
        {R"([{"name": "CD"}])", false, "2.3", QStringLiteral("2"), QStringLiteral("3"), "a full stop"},
    };
    for (const Case &c : cases) {
        TWebResults results;
        // The pieces join to a list of one entry, for A3 [{"position": "A3", "title": "x"}].
        const QByteArray tracks = QByteArray(R"([{"position": ")") + c.position + R"(", "title": "x"}])";
        ParseDiscogsRelease(releaseWith(tracks.constData(), c.formats), options(true, c.vinylOption), results);
        ASSERT_EQ(results.RecordCount(), 1) << c.why;
        EXPECT_EQ(field(results, 0, "DISC"), c.disc) << c.position << ": " << c.why;
        EXPECT_EQ(field(results, 0, "TRACK"), c.track) << c.position << ": " << c.why;
        // Only the record's fields are split up: the row still shows A3 where TRACK holds 3.
        EXPECT_EQ(results.Releases()[0].Children[0].t1, QString::fromLatin1(c.position)) << "the row shows it as given";
    }
}

// These positions name no disc, so a new one begins where the numbers start again at 1. The first
// record of a disc already holds that disc's total, which is known only after its last track has
// been read.
TEST(DiscogsTest, TotalsPerDisc)
{
    QByteArray tracks = "[";
    for (int i = 1; i <= 10; ++i) {
        tracks += R"({"position": ")" + QByteArray::number(i) + R"(", "title": "a"},)";
    }
    for (int i = 1; i <= 8; ++i) {
        tracks += R"({"position": ")" + QByteArray::number(i) + R"(", "title": "b"},)";
    }
    // Every entry above ends in a comma, so this last one must follow them and close the list. Its
    // position is no number, so it counts with the second disc: 8 + 1 = 9.
    tracks += R"({"position": "x", "title": "not a number: no new disc"}])";
    TWebResults results;
    ParseDiscogsRelease(releaseWith(tracks.constData()), options(), results);
    ASSERT_EQ(results.RecordCount(), 19);
    for (int i = 0; i < 19; ++i) {
        // Records 0 to 9 are the first disc and 10 to 18 the second.
        EXPECT_EQ(field(results, i, "TOTALTRACKS"), i < 10 ? QStringLiteral("10") : QStringLiteral("9")) << i;
    }
}

// With MoveThe off, a leading "The " goes behind the name, and only in that spelling. It is done
// name by name before joining: "Alias Feat. B, The" could not come from the joined text, which
// does not begin with "The". The "anv" text replaces the name where there is one.
TEST(DiscogsTest, ArtistNames)
{
    struct Case {
        const char *artists;
        bool moveThe;
        QString albumArtist;
        const char *why;
    } cases[] = {
        {R"([{"name": "The Band", "join": ""}])", false, QStringLiteral("Band, The"), "MoveThe off"},
        {R"([{"name": "The Band", "join": ""}])", true, QStringLiteral("The Band"), "MoveThe on"},
        {R"([{"name": "the band", "join": ""}])", false, QStringLiteral("the band"), "lower case stays"},
        {R"([{"name": "A", "join": "&"}, {"name": "B", "join": ""}])", true, QStringLiteral("A & B"), ""},
        {R"([{"name": "A", "join": ""}, {"name": "B", "join": ""}])", true, QStringLiteral("A B"), "no join"},
        {R"([{"name": "A", "anv": "Alias", "join": "Feat."}, {"name": "The B", "join": ""}])", false,
         QStringLiteral("Alias Feat. B, The"), ""},
        {R"("not an array")", true, QString(), "no artists"},
    };
    for (const Case &c : cases) {
        TWebResults results;
        // The track list is empty on purpose: such a release still gives one record, which is
        // enough to read ALBUMARTIST from.
        const QByteArray json =
            QByteArray(R"({"uri": "https://www.example/release/1", "artists": )") + c.artists + R"(, "tracklist": []})";
        ParseDiscogsRelease(json, options(c.moveThe), results);
        ASSERT_EQ(results.RecordCount(), 1) << c.why;
        EXPECT_EQ(field(results, 0, "ALBUMARTIST"), c.albumArtist) << c.why;
    }
}

TEST(DiscogsTest, AnswersWithoutTracksOrWithoutUse)
{
    {
        // No tracks: one record for the release, TOTALTRACKS 0, no rows.
        TWebResults results;
        const TDiscogsRelease r = ParseDiscogsRelease(
            R"({"uri": "https://www.example/release/5", "title": "T", "images": [], "labels": [{"name": "L", "catno": "C"}]})",
            options(), results);
        ASSERT_EQ(r.Release, 0);
        EXPECT_TRUE(r.ThumbUrl.isEmpty());
        EXPECT_EQ(results.Releases()[0].Row.imgidx, -1);
        EXPECT_TRUE(results.Releases()[0].Row.purl.isEmpty());
        EXPECT_TRUE(results.Releases()[0].Children.empty());
        ASSERT_EQ(results.RecordCount(), 1);
        EXPECT_EQ(field(results, 0, "ALBUM"), QStringLiteral("T"));
        EXPECT_EQ(field(results, 0, "PUBLISHER"), QStringLiteral("L"));
        // The total is written as 0 here, whereas an xmcd record without tracks has no TOTALTRACKS
        // field.
        EXPECT_EQ(field(results, 0, "TOTALTRACKS"), QStringLiteral("0"));
    }
    {
        // Addresses that are no web addresses are neither a link nor a cover.
        TWebResults results;
        // The raw string needs the delimiter j because its text holds a bracket followed by a
        // quote, which would end a plain one too early.
        const TDiscogsRelease r = ParseDiscogsRelease(
            R"j({"uri": "file:///etc/passwd", "images": [{"type": "primary", "uri": "file:///x.jpg", "uri150": "file:///y"},
                {"type": "secondary", "uri": "https://i.example/s.jpg", "uri150": "javascript:alert(1)", "width": 1, "height": 2}]})j",
            options(), results);
        // Addresses that are refused do not fail the answer; the release is still added, without
        // them.
        ASSERT_EQ(r.Release, 0);
        EXPECT_TRUE(r.ThumbUrl.isEmpty());
        EXPECT_TRUE(results.Releases()[0].Row.t3.isEmpty());
        // The primary image has no usable address, so the secondary one comes first.
        EXPECT_EQ(results.Releases()[0].Row.purl, QStringLiteral("https://i.example/s.jpg"));
        // The size is that of the image that is left, and with no other beside it no count
        // follows.
        EXPECT_EQ(results.Releases()[0].Row.t2, QStringLiteral("1x2"));
    }
    // A service message is readable, so it is Ok though it gives no release. An array is valid
    // JSON but no release object, so it fails like plain text or an empty body.
    struct Case {
        QByteArray json;
        bool ok;
        QString message;
    } cases[] = {
        {fixture("message.json"), true, QStringLiteral("The requested resource was not found.")},
        {"not json", false, QString()},
        {"[]", false, QString()},
        {"", false, QString()},
    };
    for (const Case &c : cases) {
        TWebResults results;
        const TDiscogsRelease r = ParseDiscogsRelease(c.json, options(), results);
        EXPECT_EQ(r.Ok, c.ok) << c.json.toStdString();
        EXPECT_EQ(r.Message, c.message);
        // A result of -1 goes with results left empty, so a caller has to test Release, and not
        // only Ok, before using it as an index.
        EXPECT_EQ(r.Release, -1);
        EXPECT_EQ(results.ReleaseCount(), 0);
    }
}

} // namespace
