// The CDDB client's pure parts: the table of contents and disc identifier
// from track lengths, the request addresses, the answer lines and the xmcd
// record turned into results.

#include "online/cddb.h"
#include "online/webresults.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// n must not be negative: the cast to size_t would turn it into a huge count.
std::vector<double> Repeat(int n, double seconds)
{
    return std::vector<double>(size_t(n), seconds);
}

// The string holds the disc identifier, the number of tracks, each track's start in frames and the
// end of the disc in seconds. There are 75 frames to a second and the first track starts at 150,
// two seconds in.
TEST(CddbTocTest, DiscIdentifiersAndTocStrings)
{
    // First case: 300 s put track 2 at 150 + 300 * 75 = 22650, and the last track ends at frame
    // 86250, second 1150. The starts in seconds are 2, 302, 543 and 728, with digit sums 2 + 5 +
    // 12 + 17 = 36, the leading byte 24. Then come 1150 - 2 = 1148 seconds as 047c and the four
    // tracks as 04.
    struct Case {
        std::vector<double> lengths;
        const char *toc;
        const char *why;
    } cases[] = {
        {{300, 241, 185, 422}, "24047c04 4 150 22650 40725 54600 1150", "four tracks"},
        {{180, 200}, "0d017c02 2 150 13650 382", "two tracks"},
        {{61, 120, 0}, "1700b503 3 150 4725 13725 183", "a length of 0 starts the next track at once"},
        {{0.5, 1.5}, "04000202 2 150 188 4", "a half frame rounds to even: 37.5 to 38, 112.5 to 112"},
        {{-5, std::nan("")}, "04000002 2 150 150 2", "negative and unknown lengths count as 0"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CddbTocString(CddbTocFromLengths(c.lengths)), QString::fromLatin1(c.toc)) << c.why;
    }
}

// The leading byte is the sum of the digit sums modulo 255, not its low eight bits: 255 gives 00
// and 256 gives 01, where a mask would give ff and 00.
TEST(CddbTocTest, TheChecksumByteWrapsAt255)
{
    // Seventeen tracks of 239 s: the digit sums of the starts add up to 255.
    const TDiscToc seventeen = CddbTocFromLengths(Repeat(17, 239));
    int sum = 0;
    for (int i = 0; i < seventeen.count; ++i) {
        // The seconds of an entry are the whole start time, counted from the two seconds before
        // track 1, and not a remainder under a minute.
        sum += DigitSum(seventeen.entries[size_t(i)].seconds);
    }
    EXPECT_EQ(sum, 255);
    EXPECT_EQ(CddbDiscId(seventeen), 0x000fdf11u);

    // Seventeen of 195 s add up to 256: the byte 01.
    EXPECT_EQ(CddbDiscId(CddbTocFromLengths(Repeat(17, 195))), 0x010cf311u);
}

TEST(CddbTocTest, AtMost99TracksTheLeadOutEndingThe99th)
{
    // Tracks past the 99th are dropped before the end is worked out: 2 + 99 * 180 = 17822. That
    // end sits in the entry after the last track, so a full disc uses 100 entries.
    const TDiscToc toc = CddbTocFromLengths(Repeat(120, 180));
    EXPECT_EQ(toc.count, 99);
    EXPECT_EQ(toc.entries[99].seconds, 17822);
    EXPECT_EQ(toc.entries[99].frames, 0);
    EXPECT_EQ(CddbDiscId(toc), 0xc9459c63u);
    // Track 99 starts at 2 + 98 * 180 = 17642 s, which is frame 1323150.
    EXPECT_TRUE(CddbTocString(toc).endsWith(QStringLiteral(" 1323150 17822")));

    EXPECT_EQ(CddbTocFromLengths({}).count, 0);
    EXPECT_EQ(DigitSum(0), 0);
    EXPECT_EQ(DigitSum(1999), 28);
}

TEST(CddbTocTest, LengthsAreWholeSecondsOfTheDurations)
{
    // The durations are milliseconds, cut and not rounded: 61900 gives 61. A negative one gives 0.
    EXPECT_EQ(CddbLengthsOfDurations({61900, 120000, 0, -1}), (std::vector<double>{61, 120, 0, 0}));
}

// GetWord counts parts from 1; number 0 or one past the last part gives an empty text.
TEST(CddbWordsTest, GetWordStatusCodesAndLines)
{
    struct Word {
        const char *s;
        const char *sep;
        int n;
        const char *out;
    } words[] = {
        {"200 rock 0d017c02 A / B", " ", 2, "rock"},
        {"200 rock 0d017c02 A / B", " ", 3, "0d017c02"},
        {"a  b", " ", 2, ""}, // two separators in a row give an empty part
        {"a  b", " ", 3, "b"},
        {"a b", " ", 4, ""},
        {"a b", " ", 0, ""},
        {"", " ", 1, ""},
        {"a", "ab", 1, ""}, // shorter than the separator
        {"x--y--z", "--", 3, "z"},
    };
    for (const Word &w : words) {
        EXPECT_EQ(GetWord(QString::fromLatin1(w.s), QString::fromLatin1(w.sep), w.n), QString::fromLatin1(w.out))
            << w.s << " #" << w.n;
    }

    EXPECT_EQ(CddbStatusCode(QStringLiteral("211 Found inexact matches")), 211);
    EXPECT_EQ(CddbStatusCode(QStringLiteral("<html>")), -1);
    // A status code needs three digits at the start of the line, so two are refused.
    EXPECT_EQ(CddbStatusCode(QStringLiteral("20")), -1);

    // CR LF, LF and CR each end a line, and an end of line at the very end adds no empty one.
    // Empty lines in between are kept, as the next check shows.
    EXPECT_EQ(SplitAnswerLines("a\r\nb\nc\rd\n"), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitAnswerLines("a\n\nb"), (QStringList{"a", "", "b"}));
    // The byte order mark is dropped. The literal is split because "ca" are hexadecimal digits and
    // would otherwise be read as part of the escape \xBF.
    EXPECT_EQ(SplitAnswerLines("\xEF\xBB\xBF"
                               "caf\xC3\xA9"),
              QStringList{QStringLiteral("caf\u00E9")});
    // Not UTF-8: taken as Latin-1, so that the code-page command can
    // re-decode it.
    EXPECT_EQ(SplitAnswerLines("caf\xE9"), QStringList{QStringLiteral("caf\u00E9")});
}

TEST(CddbUrlTest, QueryAndReadAddresses)
{
    TCddbOptions o;
    o.Server = QStringLiteral("https://cddb.example.org/~cddb/cddb.cgi");
    o.Mail = QStringLiteral("user@example.org");
    // The table of contents string is used as it stands as the arguments of the query command, its
    // blanks becoming plus signs in the address.
    const QString toc = CddbTocString(CddbTocFromLengths({180, 200}));
    // The mail address is split at the @ into the user and host words of the hello part, and full
    // stops are escaped as %2E.
    EXPECT_EQ(CddbRequestUrl(o, QStringLiteral("cddb query ") + toc),
              QStringLiteral("https://cddb.example.org/~cddb/cddb.cgi?cmd=cddb+query+0d017c02+2+150+13650+382"
                             "&hello=user+example%2Eorg+Melodex+5%2E1&proto=6"));
    // Server data in a read command cannot reach the address's syntax.
    EXPECT_EQ(CddbRequestUrl(o, QStringLiteral("cddb read rock&x=1 0d?")),
              QStringLiteral("https://cddb.example.org/~cddb/cddb.cgi?cmd=cddb+read+rock%26x%3D1+0d%3F"
                             "&hello=user+example%2Eorg+Melodex+5%2E1&proto=6"));
    // With no mail address the user and host words fall back to fixed ones.
    o.Mail.clear();
    EXPECT_TRUE(CddbRequestUrl(o, QStringLiteral("x")).contains(QStringLiteral("&hello=aurelo+localhost+Melodex")));
}

QStringList Lines(const char *text)
{
    // The text goes through the client's own line splitter, so the records below are cut up just
    // like a server's answer.
    return SplitAnswerLines(QByteArray(text));
}

// One "id=value" text per field lets a single comparison check the values, their order and that no
// further field is there.
QStringList Fields(const TMetaData &md)
{
    QStringList out;
    for (const TTagField &f : md.Fields()) {
        out << f.id + QLatin1Char('=') + f.value;
    }
    return out;
}

TEST(XmcdTest, TheFixtureGivesOneReleaseOfTwoCheckedTracks)
{
    QFile file(QStringLiteral(MELODEX_SOURCE_DIR "/tests/online/fixtures/cddb/read-rock.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList lines = SplitAnswerLines(file.readAll());
    // The first line of an answer is its status; it is removed here as xmcdCommand does, because
    // ParseXmcd expects the record alone.
    lines.removeFirst();
    TWebResults results;
    const QString key = QStringLiteral("https://cddb.example.org/cddb.cgi?cmd=cddb+read+rock+0d017c02");
    EXPECT_EQ(ParseXmcd(lines, key, results), 0);

    ASSERT_EQ(results.ReleaseCount(), 1);
    const TWebRelease &release = results.Releases()[0];
    EXPECT_EQ(release.Row.Kind, TWebRowKind::Release);
    // A release's tag is the number of its first record, and a track's tag below is the number of
    // its own record.
    EXPECT_EQ(release.Row.tag, 0);
    // An image index of -1 goes with a release that has no cover.
    EXPECT_EQ(release.Row.imgidx, -1);
    EXPECT_EQ(release.Row.stext, key);
    EXPECT_EQ(release.Row.t3, key);
    EXPECT_EQ(release.Row.t1, QStringLiteral("Rock"));
    EXPECT_TRUE(release.Row.purl.isEmpty());
    ASSERT_EQ(release.Children.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const TWebRow &track = release.Children[size_t(i)];
        EXPECT_EQ(track.Kind, TWebRowKind::Track);
        EXPECT_TRUE(track.check);
        EXPECT_EQ(track.tag, i);
        EXPECT_EQ(track.t1, QString::number(i + 1));
        EXPECT_EQ(track.stext, key);
    }

    ASSERT_EQ(results.RecordCount(), 2);
    EXPECT_EQ(Fields(results.Record(0)), (QStringList{"ALBUMARTIST=A", "ALBUM=B / C", "YEAR=1999", "GENRE=Rock",
                                                      "TRACK=1", "TITLE=Long title", "TOTALTRACKS=2"}));
    EXPECT_EQ(results.Record(1).GetValue(u"TITLE"), QStringLiteral("Second = half"));
    // A missing field reads as an empty text, and QString() also equals an empty one, so this does
    // not tell the two apart.
    EXPECT_EQ(results.Record(1).GetValue(u"ARTIST"), QString());
    EXPECT_EQ(results.Record(1)._sort, key);
    EXPECT_EQ(results.FirstRecord(0), &results.Record(0));
}

// The artist ends at the first " / ", so "A / B = C / D" gives A and "B = C / D". Track numbers
// follow the order of the lines: TTITLE0, TTITLE2 and TTITLE3 become tracks 1, 2 and 3. A title
// line is joined to the one before only if both carry the same number.
TEST(XmcdTest, TitlesTrackNumbersAndMissingFields)
{
    struct Case {
        const char *record;
        QStringList albumArtistAlbumYear; // of the first record
        QStringList titles;
        const char *why;
    } cases[] = {
        {"DTITLE=No separator here\nTTITLE0=x\n", {"VA", "No separator here", ""}, {"x"}, "no blank-slash-blank: VA"},
        {"DTITLE=A / B = C / D \x01\nTTITLE0=x\n", {"A", "B = C / D", ""}, {"x"}, "the album trimmed, an = kept"},
        {"DTITLE=Artist / Alb\nDTITLE=um\nDYEAR=2001\nTTITLE0=x\n",
         {"Artist", "Album", "2001"},
         {"x"},
         "a long disc title continued"},
        {"DTITLE=A / B\nTTITLE0=one\nTTITLE2=two\nTTITLE3=three\n.\n",
         {"A", "B", ""},
         {"one", "two", "three"},
         "tracks counted in order, whatever their numbers"},
        {"# comment\nDTITLE=A / B\nEXTD=ignored\nTTITLE1=a\nTTITLE1=b\nTTITLE0=c\n",
         {"A", "B", ""},
         {"ab", "c"},
         "a title continued only on the same number"},
        {"DTITLE=A / B\nTTITLE0=a\\nb\n", {"A", "B", ""}, {"a\\nb"}, "escapes are left as they are"},
    };
    for (const Case &c : cases) {
        TWebResults results;
        // Each case has fresh results, so its release is always number 0.
        ASSERT_EQ(ParseXmcd(Lines(c.record), QStringLiteral("k"), results), 0) << c.why;
        ASSERT_EQ(results.RecordCount(), c.titles.size()) << c.why;
        const TMetaData &first = results.Record(0);
        EXPECT_EQ((QStringList{first.GetValue(u"ALBUMARTIST"), first.GetValue(u"ALBUM"), first.GetValue(u"YEAR")}),
                  c.albumArtistAlbumYear)
            << c.why;
        for (int i = 0; i < results.RecordCount(); ++i) {
            EXPECT_EQ(results.Record(i).GetValue(u"TITLE"), c.titles[i]) << c.why;
            EXPECT_EQ(results.Record(i).GetValue(u"TRACK"), QString::number(i + 1)) << c.why;
            EXPECT_EQ(results.Record(i).GetValue(u"TOTALTRACKS"), QString::number(c.titles.size())) << c.why;
            // Asks for the index and not the value, to make sure that a record without a year has
            // no YEAR field at all.
            EXPECT_EQ(results.Record(i).GetIndexOf(u"YEAR") >= 0, !c.albumArtistAlbumYear[2].isEmpty()) << c.why;
        }
    }
}

TEST(XmcdTest, ARecordWithoutTracks)
{
    TWebResults results;
    // The disc's fields alone: one record, no track row.
    EXPECT_EQ(ParseXmcd(Lines("DTITLE=A / B\nDGENRE=Jazz\n"), QStringLiteral("k1"), results), 0);
    ASSERT_EQ(results.RecordCount(), 1);
    EXPECT_TRUE(results.Releases()[0].Children.empty());
    // TRACK, TITLE and TOTALTRACKS are absent here, not empty.
    EXPECT_EQ(Fields(results.Record(0)), (QStringList{"ALBUMARTIST=A", "ALBUM=B", "GENRE=Jazz"}));
    // Nothing at all: no release.
    EXPECT_EQ(ParseXmcd(Lines("# nothing\n.\n"), QStringLiteral("k2"), results), -1);
    // The failed read has left the release and record of the first one in place and added nothing.
    EXPECT_EQ(results.ReleaseCount(), 1);
    EXPECT_EQ(results.RecordCount(), 1);
}

// Equal keys are not merged. The second copy's records follow the first's, so its row has tag 2,
// and RecordsOf gives the records of both copies.
TEST(XmcdTest, ASecondReadOfTheSameDiscAddsItAgain)
{
    TWebResults results;
    const char *record = "DTITLE=A / B\nTTITLE0=x\nTTITLE1=y\n";
    ParseXmcd(Lines(record), QStringLiteral("k"), results);
    ParseXmcd(Lines(record), QStringLiteral("k"), results);
    ASSERT_EQ(results.ReleaseCount(), 2);
    EXPECT_EQ(results.Releases()[1].Row.tag, 2);
    EXPECT_EQ(results.RecordsOf(1), (std::vector<int>{0, 1, 2, 3}));
    // The total counts the tracks of one read, so it stays 2 though four records share the key.
    EXPECT_EQ(results.Record(3).GetValue(u"TOTALTRACKS"), QStringLiteral("2"));
}

} // namespace
