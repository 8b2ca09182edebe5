// A MusicBrainz lookup end to end against the tests' own server: the search,
// the release lookups in the answer's order, each release's thumbnail fetched
// before the next release, and the end of the operation.

#include "online/musicbrainz.h"
#include "online/onlinesession.h"
#include "online/support/testserver.h"
#include "online/webresults.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Runs the MusicBrainz client with a real worker against canned XML answers. SetUp directs the
// service, the web site and the cover archive to the local server, and the hooks collect messages,
// thumbnails and the number of times the busy state ended. Each lookup is started after its routes
// are set and the worker is replaced, then the event loop turns until an end is counted. The
// checks compare what the server was asked with what arrived in the results.
constexpr int Patience = 30000;

class MusicBrainzFlowTest : public ::testing::Test {
protected:
    // The application is created only when no earlier suite has done so, as Qt allows one at a
    // time. Its arguments are static because it goes on using them after this function returns.
    static void SetUpTestSuite()
    {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "worker_tests";
            static char *argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
    }
    void SetUp() override
    {
        ASSERT_TRUE(server.Running()) << server.Failure();
        TOnlineHooks hooks;
        // Counted rather than flagged, so a test can also notice an operation that ends twice.
        hooks.endBusy = [this] { ++ended; };
        session.SetHooks(hooks);
        // The thumbnails' own handler stands in for the picture code.
        session.SetHandler(TReqType::imThumb, [this](const TWebAnswer &a) {
            thumbnails << QString::fromUtf8(a.Body);
            return true;
        });
        options.Server = server.Url(QString());
        options.WebSite = options.Server;
        // The archive gets a path prefix of its own, which lets one route answer the thumbnails
        // and keeps them apart from the release requests in the log.
        options.CoverArchive = server.Url(QStringLiteral("/caa"));
    }

    TLookupHooks lookupHooks()
    {
        TLookupHooks h;
        h.showInfo = [this](const QString &s) { info << s; };
        return h;
    }

    nettest::TTestServer server;
    TOnlineSession session;
    TWebResults results;
    // The initialiser uses the session and the results, so both must stay declared above it.
    // lookupHooks() runs here before info is constructed; that works because its lambda only
    // stores the fixture's address and touches the list when called.
    TMusicBrainzClient client{session, results, lookupHooks()};
    TMusicBrainzOptions options;
    QStringList thumbnails;
    QStringList info;
    int ended = 0;
};

// The scores are 100, 33 and 90. The first and the last release are looked up, and the one with 33
// must not be requested at all.
TEST_F(MusicBrainzFlowTest, SearchThenEachReleaseWithItsThumbnailFirst)
{
    const QString first = QStringLiteral("0b000000-0000-4000-8000-000000000034");
    const QString second = QStringLiteral("0f000000-0000-4000-8000-00000000000f");
    const std::string search =
        "<metadata xmlns:ns2=\"x\"><release-list count=\"3\"><release id=\"" + first.toStdString() +
        "\" ns2:score=\"100\"/><release id=\"0a000000-0000-4000-8000-000000000033\" ns2:score=\"33\"/>"
        "<release id=\"" +
        second.toStdString() + "\" ns2:score=\"90\"/></release-list></metadata>";
    // This answer holds little more than a title and the artwork flag, which is enough for the
    // cover archive to be asked for a thumbnail.
    const std::string secondRelease = "<metadata><release id=\"" + second.toStdString() +
                                      "\"><title>Second</title><cover-art-archive><artwork>true</artwork>"
                                      "</cover-art-archive></release></metadata>";
    server.SetRoutes({
        {{"path", "/ws/2/release/"}, {"query", {"query=Daft%20Punk%20Discovery%202001"}}, {"body", search}},
        {{"path", "/ws/2/release/" + first.toStdString()},
         {"query", {"inc=artist-credits+labels+isrcs+recordings+url-rels++release-groups"}},
         {"file", "musicbrainz/release.xml"}},
        {{"path", "/ws/2/release/" + second.toStdString()}, {"body", secondRelease}},
        {{"prefix", "/caa/release/"}, {"body", "thumbnail"}},
    });
    session.ReplaceWorker();
    // The colon, the brackets and the question mark must vanish and the digits stay, with single
    // blanks between the words; otherwise the search route does not match.
    ASSERT_TRUE(client.Lookup(QStringLiteral("Daft Punk: Discovery (2001)?"), options));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended > 0; }, Patience));
    // Leaves time for a late request or a second end, which the exact comparisons below would then
    // show.
    QTest::qWait(30);

    // Complete targets are compared here, parameters included, so the order of the inc list and
    // its doubled plus sign count as well.
    const std::vector<std::string> expected = {
        "/ws/2/release/?fmt=xml&query=Daft%20Punk%20Discovery%202001",
        "/ws/2/release/" + first.toStdString() + "?fmt=xml&inc=artist-credits+labels+isrcs+recordings+url-rels++" +
            "release-groups",
        "/caa/release/" + first.toStdString() + "/front-250",
        "/ws/2/release/" + second.toStdString() + "?fmt=xml&inc=artist-credits+labels+isrcs+recordings+url-rels++" +
            "release-groups",
        "/caa/release/" + second.toStdString() + "/front-250",
    };
    EXPECT_EQ(server.Targets(), expected);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(info, QStringList{QStringLiteral("str_webyesdata")});
    ASSERT_EQ(results.ReleaseCount(), 2);
    EXPECT_EQ(results.Releases()[0].Row.imgidx, 0);
    // The index follows the releases taken over, not their place in the search answer: the third
    // match is the second release and gets 1.
    EXPECT_EQ(results.Releases()[1].Row.imgidx, 1);
    EXPECT_EQ(thumbnails, (QStringList{QStringLiteral("thumbnail"), QStringLiteral("thumbnail")}));
    EXPECT_EQ(results.RecordCount(), 4);
}

TEST_F(MusicBrainzFlowTest, AnIdentifierIsLookedUpAndNothingFoundIsSaid)
{
    // One round of the table: the text typed, the single route offered, the messages expected and
    // the number of releases that must result. The last field is printed when a check fails.
    struct Case {
        QString text;
        nlohmann::json route;
        QStringList info;
        int releases;
        const char *why;
    } cases[] = {
        {QStringLiteral(" 0e000000-0000-4000-8000-00000000000e "),
         {{"path", "/ws/2/release/0e000000-0000-4000-8000-00000000000e"}, {"file", "musicbrainz/notracks.xml"}},
         {},
         1,
         "an identifier: the release at once"},
        {QStringLiteral("nothing"),
         {{"path", "/ws/2/release/"}, {"body", "<metadata><release-list count=\"0\"/></metadata>"}},
         {QStringLiteral("str_webnodata")},
         0,
         "no match"},
        {QStringLiteral("0e000000-0000-4000-8000-00000000000e"),
         {{"prefix", "/ws/2/release/"}, {"file", "musicbrainz/error.xml"}},
         {QStringLiteral("str_webnodata")},
         0,
         "an error answer to a release"},
    };
    for (const Case &c : cases) {
        results.Clear();
        info.clear();
        // The counter must be back at zero before the lookup, or the wait below would be satisfied
        // by the previous round.
        ended = 0;
        server.ClearLog();
        // array() makes the one route a list with a single entry, the shape the server is given
        // elsewhere.
        server.SetRoutes(nlohmann::json::array({c.route}));
        session.ReplaceWorker();
        ASSERT_TRUE(client.Lookup(c.text, options)) << c.why;
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended > 0; }, Patience)) << c.why;
        // Exactly one request per round: the identifier is not searched for first, and neither an
        // empty list nor an error answer leads to another request.
        EXPECT_EQ(server.Requests().size(), 1u) << c.why;
        EXPECT_EQ(info, c.info) << c.why;
        EXPECT_EQ(results.ReleaseCount(), c.releases) << c.why;
    }
    // False tells the caller that no operation began, so there is no end to wait for.
    EXPECT_FALSE(client.Lookup(QStringLiteral(" \t"), options)) << "an empty text queues nothing";
}

} // namespace
