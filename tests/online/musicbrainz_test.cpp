// The MusicBrainz client's requests and its reading of the service's XML
// answers into releases, rows and track records.

#include "online/musicbrainz.h"
#include "online/support/qstringprint.h"
#include "online/webrequest.h"
#include "online/webresults.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened gives empty bytes and no message of its own. The parsers report
// empty input as not Ok, so a missing fixture shows up as a failed expectation on the answer.
QByteArray fixture(const char *name)
{
    QFile f(QStringLiteral(MELODEX_SOURCE_DIR "/tests/online/fixtures/musicbrainz/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The hosts are invented, so an address built from a fixed server name and not from these options
// fails the comparisons. CoverArchive is set separately because MusicBrainzOptionsFor() gives the
// public archive whatever server it is passed.
TMusicBrainzOptions testOptions()
{
    TMusicBrainzOptions o = MusicBrainzOptionsFor(QStringLiteral("mb.example"));
    o.CoverArchive = QStringLiteral("https://caa.example");
    return o;
}

// A release answer around the given inner XML of <release>.
QByteArray release(const QString &inner, const QString &id = QStringLiteral("0b000000-0000-4000-8000-000000000034"))
{
    // The inner text goes in unescaped, so callers have to pass well-formed XML. An empty one
    // gives a release that has an id and nothing else.
    return (QStringLiteral("<?xml version=\"1.0\"?><metadata><release id=\"") + id + QStringLiteral("\">") + inner +
            QStringLiteral("</release></metadata>"))
        .toUtf8();
}

// Records are numbered through the whole result, not per medium: in ReleaseRowsAndRecords, record
// 2 is the only track of the second medium.
QString field(const TWebResults &results, int record, const char *name)
{
    return results.Records().at(size_t(record))->GetValue(QString::fromLatin1(name));
}

// The text decides between two kinds of request. An identifier is recognised by its form, 36
// characters with four hyphens, and looked up directly; other text becomes a search with the query
// syntax removed. The hyphen is not removed, as the near-identifiers in the table keep theirs.
TEST(MusicBrainzTest, FirstRequestFromTheSearchText)
{
    const QString id = QStringLiteral("0b000000-0000-4000-8000-000000000034");
    const QString search = QStringLiteral("https://mb.example/ws/2/release/?fmt=xml&query=");
    const QString lookup = QStringLiteral("https://mb.example/ws/2/release/");
    const QString inc = QStringLiteral("?fmt=xml&inc=artist-credits+labels+isrcs+recordings+url-rels++release-groups");
    // kind tells the receiver how to read the answer: mbIndex for a list of found releases,
    // mbElement for a single one.
    struct Case {
        QString text;
        QString url;
        TReqType kind;
        const char *why;
    } cases[] = {
        {QStringLiteral("Daft Punk: Discovery (2001)?"), search + QStringLiteral("Daft%20Punk%20Discovery%202001"),
         TReqType::mbIndex, "syntax characters removed, blanks as %20"},
        {QStringLiteral("a/b\\c|d!e{f}g[h]i^j\"k~l*m"), search + QStringLiteral("abcdefghijklm"), TReqType::mbIndex,
         "every character of the query syntax"},
        {QStringLiteral("Sigur R\u00F3s & more"), search + QStringLiteral("Sigur%20R%C3%B3s%20%26%20more"),
         TReqType::mbIndex, "UTF-8, an ampersand encoded"},
        {QStringLiteral(" \t") + id + QStringLiteral(" \n"), lookup + id + inc, TReqType::mbElement,
         "an identifier with blanks around it: looked up directly"},
        {id.left(35), search + id.left(35), TReqType::mbIndex, "35 characters: searched"},
        {id + QLatin1Char('0'), search + id + QLatin1Char('0'), TReqType::mbIndex, "37 characters: searched"},
        {QString(id).replace(8, 1, QLatin1Char('0')), search + QString(id).replace(8, 1, QLatin1Char('0')),
         TReqType::mbIndex, "three \"-\": searched"},
    };
    // The row with three hyphens replaces character 8 of the identifier, its first hyphen, by a
    // zero. The length stays 36, so this row shows that the length alone is not enough.
    for (const Case &c : cases) {
        const TWebRequest r = MusicBrainzFirstRequest(c.text, testOptions());
        EXPECT_EQ(r.HTTPCommand, c.url) << c.why;
        EXPECT_EQ(r.RequestType, c.kind) << c.why;
        // Param carries the server's base address for searches and lookups alike.
        EXPECT_EQ(r.Param, QStringLiteral("https://mb.example")) << c.why;
    }
    // Text of blanks only leaves nothing to search for; the empty address tells the caller that
    // there is no request to send.
    EXPECT_TRUE(MusicBrainzFirstRequest(QStringLiteral(" \t "), testOptions()).HTTPCommand.isEmpty());
}

TEST(MusicBrainzTest, ServerSettingGivesHttpsUnlessItNamesItsScheme)
{
    struct Case {
        QString setting;
        QString server;
    } cases[] = {
        {QStringLiteral("musicbrainz.org"), QStringLiteral("https://musicbrainz.org")},
        {QStringLiteral(" beta.musicbrainz.org/ "), QStringLiteral("https://beta.musicbrainz.org")},
        {QStringLiteral("http://127.0.0.1:5000"), QStringLiteral("http://127.0.0.1:5000")},
        {QString(), QStringLiteral("https://musicbrainz.org")},
    };
    for (const Case &c : cases) {
        const TMusicBrainzOptions o = MusicBrainzOptionsFor(c.setting);
        EXPECT_EQ(o.Server, c.server) << c.setting.toStdString();
        // The web site follows the server setting, so links lead to the server the data came from,
        // while the cover archive stays the same for all settings.
        EXPECT_EQ(o.WebSite, c.server) << c.setting.toStdString();
        EXPECT_EQ(o.CoverArchive, QStringLiteral("https://coverartarchive.org"));
    }
}

TEST(MusicBrainzTest, SearchAnswerTakesScoresAbove33WithSafeIds)
{
    // The fixture holds scores on both sides of the threshold: 33 is still dropped and 34 is the
    // lowest taken.
    const TMbSearch s = ParseMusicBrainzSearch(fixture("search.xml"));
    EXPECT_TRUE(s.Ok);
    // 33 skipped, 34 taken, no score skipped, an id that is no identifier
    // skipped, other elements ignored.
    EXPECT_EQ(s.Ids, std::vector<QString>{QStringLiteral("0b000000-0000-4000-8000-000000000034")});

    // Ok says whether the XML could be read, not whether something was found. An error answer or
    // an empty list is therefore Ok without ids, while a text cut off inside a tag is not Ok.
    struct Case {
        QByteArray xml;
        bool ok;
        const char *why;
    } empty[] = {
        {fixture("error.xml"), true, "an error answer"},
        {"<metadata><release-list count=\"0\"/></metadata>", true, "no match"},
        {"<metadata/>", true, "no release-list"},
        {"<metadata><release-list><release id=\"0b000000-0000-4000-8000-000000000034\"", false, "cut short"},
        {"not xml at all", false, "not XML"},
    };
    // The ids are checked for the failed answers too: the release in the text that is cut short
    // must not slip through before the error is noticed.
    for (const Case &c : empty) {
        const TMbSearch r = ParseMusicBrainzSearch(c.xml);
        EXPECT_EQ(r.Ok, c.ok) << c.why;
        EXPECT_TRUE(r.Ids.empty()) << c.why;
    }

    // Each id is a request: an answer listing more than a page holds queues
    // no more than the cap.
    QByteArray many = "<metadata><release-list>";
    // The number is padded to 12 digits, so i = 7 gives an id ending in 000000000007 and each one
    // has the form of an identifier. The prefix ns2 is not declared in this text; a reader that
    // insists on declared prefixes would find no ids here.
    for (int i = 0; i < MaxSearchReleases + 50; ++i) {
        many += QStringLiteral("<release id=\"0b000000-0000-4000-8000-%1\" ns2:score=\"90\"/>")
                    .arg(i, 12, 10, QLatin1Char('0'))
                    .toLatin1();
    }
    many += "</release-list></metadata>";
    const TMbSearch capped = ParseMusicBrainzSearch(many);
    ASSERT_EQ(capped.Ids.size(), size_t(MaxSearchReleases));
    // Ids count from 0, so a last one of 99 means that the first 100 were kept in the order of the
    // answer. The number is written out, so it has to change together with MaxSearchReleases.
    EXPECT_EQ(capped.Ids.back(), QStringLiteral("0b000000-0000-4000-8000-000000000099"));
}

// Follows one complete release through its three results: the returned summary, the row with its
// children for the list, and one metadata record per track.
TEST(MusicBrainzTest, ReleaseRowsAndRecords)
{
    TWebResults results;
    // The last argument is the word put before the number in the heading of a medium without a
    // title, here giving "Disc 1".
    const TMbRelease r =
        ParseMusicBrainzRelease(fixture("release.xml"), testOptions(), results, QStringLiteral("Disc"));
    ASSERT_TRUE(r.Ok);
    // Release is the position of the new release in results, and -1 when none was added, so it has
    // to be checked before it is used as an index.
    ASSERT_EQ(r.Release, 0);
    const QString id = QStringLiteral("0b000000-0000-4000-8000-000000000034");
    // The archive's covers win over the store link.
    EXPECT_EQ(r.ThumbUrl, QStringLiteral("https://caa.example/release/") + id + QStringLiteral("/front-250"));
    // The row's purl is the full picture, while ThumbUrl above is the small one; the two addresses
    // differ only in their ending, "/front" against "/front-250".
    const TWebRelease &rel = results.Releases().at(0);
    EXPECT_EQ(rel.Row.tag, 0);
    EXPECT_EQ(rel.Row.imgidx, 0);
    EXPECT_EQ(rel.Row.stext, id);
    EXPECT_EQ(rel.Row.purl, QStringLiteral("https://caa.example/release/") + id + QStringLiteral("/front"));
    EXPECT_EQ(rel.Row.t1, QStringLiteral("CD"));
    EXPECT_EQ(rel.Row.t2, QStringLiteral("---"));
    EXPECT_EQ(rel.Row.t3, QStringLiteral("https://mb.example/release/") + id);

    // Two media: a disc row each, titled by the medium or "Disc N".
    ASSERT_EQ(rel.Children.size(), 5u);
    // The five children are a heading, two tracks, a heading and one track. Headings have no
    // record, which leaves the three records counted below, so a child's position is not its
    // record number: child 4 belongs to record 2.
    EXPECT_EQ(rel.Children[0].Kind, TWebRowKind::Heading);
    EXPECT_EQ(rel.Children[0].ctext, QStringLiteral("Disc 1"));
    EXPECT_EQ(rel.Children[1].t1, QStringLiteral("1"));
    // Track rows start out ticked.
    EXPECT_TRUE(rel.Children[1].check);
    EXPECT_EQ(rel.Children[3].ctext, QStringLiteral("Bonus Disc"));
    // The number is text as given in the answer, such as the "A1" of a record side, so it must not
    // be treated as an integer.
    EXPECT_EQ(rel.Children[4].t1, QStringLiteral("A1"));
    ASSERT_EQ(results.RecordCount(), 3);

    // The fields of all three records in one table. An expected QString() also matches an empty
    // value, since Qt compares null and empty strings as equal, so these rows do not tell a
    // missing field from an empty one.
    struct Expect {
        int record;
        const char *name;
        QString value;
        const char *why;
    } expects[] = {
        {0, "ALBUMARTIST", QStringLiteral("Artist One & Artist Two"), "the artists' own names, the join phrase"},
        {0, "ALBUMARTISTSORT", QStringLiteral("One, Artist & Two, Artist"), ""},
        {0, "MUSICBRAINZ_ALBUMARTISTID",
         QStringLiteral("a1000000-0000-4000-8000-000000000001/a2000000-0000-4000-8000-000000000002"), "ids by \"/\""},
        {0, "ALBUM", QStringLiteral("Discovery"), ""},
        {0, "YEAR", QStringLiteral("2001-03-12"), "the date unchanged"},
        {0, "COUNTRY", QStringLiteral("FR"), ""},
        {0, "PUBLISHER", QStringLiteral("Virgin"), "the first label only"},
        {0, "CATALOGNUMBER", QStringLiteral("7243 8 49606 2 8"), ""},
        {0, "DISC", QStringLiteral("1"), ""},
        {0, "TOTALDISCS", QStringLiteral("2"), ""},
        {0, "MEDIATYPE", QStringLiteral("CD"), ""},
        {0, "TRACK", QStringLiteral("1"), ""},
        {0, "TOTALTRACKS", QStringLiteral("2"), "the track list's count"},
        {0, "COMMENT", QStringLiteral(" "), "a medium without title: one blank"},
        {0, "MUSICBRAINZ_ALBUMID", QStringLiteral("0b000000-0000-4000-8000-000000000034"), ""},
        {0, "MUSICBRAINZ_RELEASETRACKID", QStringLiteral("71000000-0000-4000-8000-000000000001"), ""},
        {0, "MUSICBRAINZ_RELEASEGROUPID", QStringLiteral("f0000000-0000-4000-8000-00000000000f"), ""},
        {0, "MUSICBRAINZ_TRACKID", QStringLiteral("7a000000-0000-4000-8000-000000000001"), ""},
        {0, "_LENGTH", QStringLiteral("05:20"), "milliseconds as a duration"},
        {0, "ISRC", QStringLiteral("GBDUW0000059"), "two ISRCs: the second"},
        {0, "TITLE", QStringLiteral("One More Time"), "the track's own title"},
        {0, "ARTIST", QStringLiteral("Artist One"), "the recording's credit"},
        {1, "TITLE", QStringLiteral("Aerodynamic"), "no title of its own: the recording's"},
        {1, "ARTIST", QStringLiteral("Artist One feat. Guest"), ""},
        {1, "MUSICBRAINZ_ARTISTID",
         QStringLiteral("a1000000-0000-4000-8000-000000000001/a3000000-0000-4000-8000-000000000003"), ""},
        {1, "ISRC", QString(), "no ISRC"},
        {2, "DISC", QStringLiteral("2"), ""},
        {2, "COMMENT", QStringLiteral("Bonus Disc"), "the medium's title"},
        {2, "TOTALTRACKS", QStringLiteral("1"), ""},
        {2, "ARTIST", QString(), "no credit and no recording: no artist"},
        {2, "MUSICBRAINZ_TRACKID", QString(), "no recording"},
        {2, "_LENGTH", QString(), "no length"},
    };
    // Record number, field name and reason are printed with a failure, because all rows share this
    // one check. The value "05:20", for example, is 320 seconds, or 320000 of the milliseconds the
    // service reports.
    for (const Expect &e : expects) {
        EXPECT_EQ(field(results, e.record, e.name), e.value) << e.record << " " << e.name << ": " << e.why;
    }
    // Each track record repeats the release's identifier in _sort and the address of its full
    // picture in _info, so a record can be matched with its release without the row.
    for (const auto &m : results.Records()) {
        EXPECT_EQ(m->_sort, id);
        EXPECT_EQ(m->_info, rel.Row.purl);
    }
}

// A release without archive artwork can still get a picture from a store link among its relations.
// The product number is taken from that link and the picture address built from it, with host and
// number chosen by the store's site.
TEST(MusicBrainzTest, CoversFromTheArchiveOrAStoreLink)
{
    const QString id = QStringLiteral("0b000000-0000-4000-8000-000000000034");
    // Has no cover-art-archive element at all, so the rows built from it also cover an answer in
    // which the archive is not mentioned.
    const QString asin = QStringLiteral(
        "<relation-list target-type=\"url\"><relation type=\"amazon asin\"><target>%1</target></relation>"
        "</relation-list>");
    // Thumb and full address differ in one letter near the end, S against L. The product number
    // must be ten characters in capitals and digits: "B00005NTQ3" is taken, and the same number in
    // lower case gives no picture.
    struct Case {
        QString inner;
        QString thumb;
        QString full;
        const char *why;
    } cases[] = {
        {QStringLiteral("<cover-art-archive><artwork>false</artwork></cover-art-archive>"), QString(), QString(),
         "no artwork, no link: no picture"},
        {asin.arg(QStringLiteral("https://www.amazon.co.uk/gp/product/B00005NTQ3")),
         QStringLiteral("https://images-eu.ssl-images-amazon.com/images/P/B00005NTQ3.02.SZZZZZZZ.jpg"),
         QStringLiteral("https://images-eu.ssl-images-amazon.com/images/P/B00005NTQ3.02.LZZZZZZZ.jpg"),
         "a store link of a known site"},
        {asin.arg(QStringLiteral("http://amazon.com:80/dp/0123456789?tag=x")),
         QStringLiteral("https://images-na.ssl-images-amazon.com/images/P/0123456789.01.SZZZZZZZ.jpg"),
         QStringLiteral("https://images-na.ssl-images-amazon.com/images/P/0123456789.01.LZZZZZZZ.jpg"),
         "no www., a port, a query after the ASIN"},
        {asin.arg(QStringLiteral("https://www.amazon.evil.example/dp/B00005NTQ3")), QString(), QString(),
         "a site not in the table: nothing"},
        {asin.arg(QStringLiteral("https://www.amazon.com/dp/b00005ntq3")), QString(), QString(), "no ASIN"},
        {QStringLiteral("<relation-list target-type=\"artist\"><relation type=\"amazon asin\"><target>"
                        "https://www.amazon.com/dp/B00005NTQ3</target></relation></relation-list>"),
         QString(), QString(), "not a list of links"},
    };
    for (const Case &c : cases) {
        // New results for each row, so the release is at index 0 and the picture numbers start
        // afresh.
        TWebResults results;
        const TMbRelease r = ParseMusicBrainzRelease(release(c.inner), testOptions(), results, QStringLiteral("Disc"));
        // A missing picture does not keep the release out: it is added in every row of the table.
        ASSERT_EQ(r.Release, 0) << c.why;
        EXPECT_EQ(r.ThumbUrl, c.thumb) << c.why;
        const TWebRow &row = results.Releases().at(0).Row;
        EXPECT_EQ(row.purl, c.full) << c.why;
        // A row without a picture has -1 here and an empty t2. These must agree with the thumbnail
        // address, or the list would wait for a picture that nobody requests.
        EXPECT_EQ(row.imgidx, c.thumb.isEmpty() ? -1 : 0) << c.why;
        EXPECT_EQ(row.t2, c.thumb.isEmpty() ? QString() : QStringLiteral("---")) << c.why;
        EXPECT_EQ(results.ThumbIndex(), c.thumb.isEmpty() ? -1 : 0) << c.why;
    }
    (void)id;
}

// With no tracks to describe, the release still yields one record with its own data, so that it
// can be used for tagging.
TEST(MusicBrainzTest, AReleaseWithoutTracksGetsOneRecord)
{
    TWebResults results;
    ParseMusicBrainzRelease(fixture("notracks.xml"), testOptions(), results, QStringLiteral("Disc"));
    // A release found before it, to show the row's tag points at its own.
    ParseMusicBrainzRelease(fixture("notracks.xml"), testOptions(), results, QStringLiteral("Disc"));
    // Parsing adds to results and does not replace what is there, so the same answer read twice
    // gives two releases and two records.
    ASSERT_EQ(results.ReleaseCount(), 2);
    const TWebRelease &rel = results.Releases().at(1);
    EXPECT_TRUE(rel.Children.empty());
    EXPECT_EQ(rel.Row.tag, 1);
    EXPECT_EQ(rel.Row.t1, QString()) << "no media: no media type";
    ASSERT_EQ(results.RecordCount(), 2);
    const TMetaData &m = *results.Records().at(1);
    EXPECT_EQ(m.GetValue(u"ALBUMARTIST"), QStringLiteral("Artist One"));
    EXPECT_EQ(m.GetValue(u"ALBUM"), QStringLiteral("Singles Only"));
    EXPECT_EQ(m.GetValue(u"YEAR"), QStringLiteral("1999"));
    EXPECT_EQ(m.GetValue(u"PUBLISHER"), QStringLiteral("Virgin"));
    // The four fields checked above are all there is: no track, disc or identifier fields are
    // written, not even empty ones.
    EXPECT_EQ(m.FieldsCount(), 4);
    // Compares addresses, not contents. Both records come from the same fixture and would look
    // alike, so only this shows that release 1 leads to its own record.
    EXPECT_EQ(results.FirstRecord(1), &m);
}

// Ok and Release answer different questions. Readable XML without a usable release is Ok with
// Release at -1; unreadable or empty input is not Ok. In both cases results must stay untouched,
// so a caller can go on with the next answer.
TEST(MusicBrainzTest, AnswersThatAddNothing)
{
    // The identifier becomes part of the web site and cover addresses, so a release whose id does
    // not have the expected lower-case form is dropped as a whole, even though its title could be
    // read.
    struct Case {
        QByteArray xml;
        bool ok;
        const char *why;
    } cases[] = {
        {fixture("error.xml"), true, "an error element"},
        {"<metadata><release-list/></metadata>", true, "no release"},
        {release(QStringLiteral("<title>x</title>"), QStringLiteral("0B000000-0000-4000-8000-000000000034")), true,
         "an identifier in upper case"},
        {release(QStringLiteral("<title>x</title>"), QStringLiteral("../../../x?y=0000-0000-0000-0000000000")), true,
         "an identifier that would steer the addresses"},
        {"<metadata><release id=", false, "not XML"},
        {QByteArray(), false, "empty"},
    };
    for (const Case &c : cases) {
        TWebResults results;
        const TMbRelease r = ParseMusicBrainzRelease(c.xml, testOptions(), results, QStringLiteral("Disc"));
        EXPECT_EQ(r.Ok, c.ok) << c.why;
        EXPECT_EQ(r.Release, -1) << c.why;
        EXPECT_TRUE(r.ThumbUrl.isEmpty()) << c.why;
        EXPECT_EQ(results.ReleaseCount(), 0) << c.why;
        EXPECT_EQ(results.RecordCount(), 0) << c.why;
    }
}

// Headings separate several media, so with a single one they are left out and the track is the
// first child.
TEST(MusicBrainzTest, OneMediumHasNoDiscRow)
{
    TWebResults results;
    // The smallest answer with a track. The medium has no format, and the track's id "t" does not
    // have the form of an identifier, which does not keep the track out: that check applies to the
    // release.
    const QByteArray xml = release(QStringLiteral(
        "<title>T</title><medium-list count=\"1\"><medium><position>1</position><track-list count=\"1\">"
        "<track id=\"t\"><position>1</position><number>1</number><title>Only</title></track></track-list>"
        "</medium></medium-list>"));
    ParseMusicBrainzRelease(xml, testOptions(), results, QStringLiteral("Disc"));
    ASSERT_EQ(results.ReleaseCount(), 1);
    // Fatal, because the next line indexes the list.
    ASSERT_EQ(results.Releases()[0].Children.size(), 1u);
    EXPECT_EQ(results.Releases()[0].Children[0].Kind, TWebRowKind::Track);
    // A medium without a format is not the same as no medium: here the type falls back to "CD",
    // while the release without media in the previous tests has an empty one.
    EXPECT_EQ(field(results, 0, "MEDIATYPE"), QStringLiteral("CD")) << "a medium without format counts as a CD";
    EXPECT_EQ(field(results, 0, "TOTALDISCS"), QStringLiteral("1"));
}

} // namespace
