// A CDDB lookup over the real worker against the tests' own server: the
// query's address, the reads of every match in order, and what each answer
// code shows.

#include "online/cddb.h"
#include "online/onlinesession.h"
#include "online/support/sessiontest.h"
#include "online/webresults.h"

#include <gtest/gtest.h>

namespace {

using nettest::Patience;

// Runs whole CDDB lookups through the session and its worker against the shared local server, over
// TLS. A test sets the server's answers, lookUp() starts the client on a new worker and waits
// until the session is idle, and the hooks write down what the user would have seen. The test then
// compares those events, the requests the server logged and the releases stored. Server, events
// and counters outlive a single lookup, so a test that runs several has to reset them before each.
const char *const CgiPath = "/~cddb/cddb.cgi";

class CddbLookupTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { nettest::EnsureApplication(); }

    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so a server that did not start is
        // reported once with its reason.
        ASSERT_TRUE(server().Running()) << server().Failure();
        server().ClearLog();
        TOnlineHooks s;
        s.netOptions = [] { return nettest::OptionsFor(server()); };
        // The prefixes record which hook was called, so a text shown in a box cannot pass for one
        // in the status line.
        s.endBusy = [this] { events << QStringLiteral("end busy"); };
        s.showStatus = [this](const QString &t) { events << QStringLiteral("status: ") + t; };
        s.showWarning = [this](const QString &t) { events << QStringLiteral("box: ") + t; };
        session.SetHooks(s);
        // Counts handled answers, not lookups: a query with two matches brings three.
        QObject::connect(&session, &TOnlineSession::answerHandled, [this] { ++handled; });
        TLookupHooks h;
        h.text = nettest::TestText;
        h.showInfo = [this](const QString &t) { events << QStringLiteral("info: ") + t; };
        // Session and client share these two hooks, so the events do not tell which of them warned
        // or ended the busy state.
        h.showWarning = s.showWarning;
        h.endBusy = s.endBusy;
        client = std::make_unique<TCddbClient>(session, results, h);
        options.Server = server().TlsUrl(QString::fromLatin1(CgiPath));
        options.Mail = QStringLiteral("user@example.org");
    }

    static nettest::TTestServer &server() { return nettest::SharedServer(); }

    // The answers of the query and of the reads, by the command they hold.
    static void route(const char *query, const char *read = nullptr, const char *read2 = nullptr)
    {
        nlohmann::json routes = nlohmann::json::array();
        routes.push_back({{"path", CgiPath}, {"query", {"cmd=cddb+query"}}, {"file", query}});
        // Without a read file no route is set for it, which suits lookups that should end at the
        // query.
        if (read) {
            // All commands go to one path, so the category in the command is what picks the file
            // for each read.
            routes.push_back({{"path", CgiPath}, {"query", {"cmd=cddb+read+rock"}}, {"file", read}});
        }
        if (read2) {
            routes.push_back({{"path", CgiPath}, {"query", {"cmd=cddb+read+misc"}}, {"file", read2}});
        }
        server().SetRoutes(routes);
    }

    // Runs a lookup of two tracks of 180 and 200 s to its end.
    bool lookUp()
    {
        session.ReplaceWorker();
        if (!client->Lookup({180, 200}, options)) {
            return false;
        }
        // Both conditions are needed: an answer must have been handled, and no further read may be
        // pending. A count left over from an earlier lookup would already meet the first one.
        const bool done = QTest::qWaitFor([&] { return handled > 0 && !session.Busy(); }, Patience);
        // Keeps the event loop running a little longer, so that a late, unwanted event still gets
        // into the list.
        QTest::qWait(30);
        return done;
    }

    // The events, a busy state ended more than once counted once.
    QStringList shown() const
    {
        QStringList out = events;
        out.removeDuplicates();
        return out;
    }

    TOnlineSession session;
    TWebResults results;
    // Declared after the session and the results it works on, so it is destroyed before them.
    std::unique_ptr<TCddbClient> client;
    TCddbOptions options;
    QStringList events;
    int handled = 0;
};

TEST_F(CddbLookupTest, EveryMatchIsReadInOrder)
{
    route("cddb/query211.txt", "cddb/read-rock.txt", "cddb/read-misc.txt");
    ASSERT_TRUE(lookUp());

    const std::vector<std::string> targets = server().Targets();
    ASSERT_EQ(targets.size(), 3u);
    // Offsets count 75 frames a second after a lead-in of 150: the second track starts at 150 +
    // 180 * 75 = 13650, and the disc ends at 2 + 380 = 382 s. In the disc ID, 0d is the digit sum
    // of the start seconds 2 and 182 (2 + 1 + 8 + 2 = 13), 017c is 380 s and 02 the track count.
    EXPECT_EQ(targets[0], "/~cddb/cddb.cgi?cmd=cddb+query+0d017c02+2+150+13650+382"
                          "&hello=user+example%2Eorg+Melodex+5%2E1&proto=6");
    EXPECT_EQ(targets[1], "/~cddb/cddb.cgi?cmd=cddb+read+rock+0d017c02&hello=user+example%2Eorg+Melodex+5%2E1&proto=6");
    EXPECT_EQ(targets[2], "/~cddb/cddb.cgi?cmd=cddb+read+misc+0d017c03&hello=user+example%2Eorg+Melodex+5%2E1&proto=6");
    EXPECT_EQ(nettest::Header(server().Requests()[0], "User-Agent"), "Melodex/6.1.15");

    // Compared without shown(), so this also proves that the busy state ends exactly once, after
    // the last read.
    EXPECT_EQ(events, (QStringList{"info: Found: 1", "info: Found: 2", "end busy"}));
    ASSERT_EQ(results.ReleaseCount(), 2);
    // A release keeps the address it was read from: the server's address followed by the query
    // part of the logged target.
    const QString readRock = options.Server + QString::fromStdString(targets[1]).mid(int(strlen(CgiPath)));
    EXPECT_EQ(results.Releases()[0].Row.stext, readRock);
    EXPECT_EQ(results.Releases()[0].Children.size(), 2u);
    // The tag is the number of the release's first record; records 0 and 1 belong to the first
    // release.
    EXPECT_EQ(results.Releases()[1].Row.tag, 2);
    EXPECT_EQ(results.Releases()[1].Row.t1, QStringLiteral("Pop"));
    ASSERT_EQ(results.RecordCount(), 5);
    EXPECT_EQ(results.Record(0).GetValue(u"TITLE"), QStringLiteral("Long title"));
    EXPECT_EQ(results.Record(2).GetValue(u"ALBUMARTIST"), QStringLiteral("VA"));
    EXPECT_EQ(results.Record(4).GetValue(u"TOTALTRACKS"), QStringLiteral("3"));
}

TEST_F(CddbLookupTest, WhatEachAnswerShows)
{
    // The request count shows whether a read followed the query: a 202 answer ends the lookup
    // after one request.
    struct Case {
        const char *query;
        const char *read;
        QStringList events;
        size_t requests;
        int releases;
        const char *why;
    } cases[] = {
        {"cddb/query200.txt", "cddb/read-rock.txt", {"end busy"}, 2, 1, "one exact match: read at once"},
        {"cddb/query202.txt",
         nullptr,
         {"info: 202 No match for disc ID 0d017c02.", "end busy"},
         1,
         0,
         "no match: the server's words"},
        {"cddb/query200.txt", "cddb/read401.txt", {"info: Nothing found", "end busy"}, 2, 0, "no such entry"},
    };
    for (const Case &c : cases) {
        events.clear();
        // Must be zero before lookUp(), or its wait could end before this row's answer arrives.
        handled = 0;
        results.Clear();
        server().ClearLog();
        route(c.query, c.read);
        ASSERT_TRUE(lookUp()) << c.why;
        EXPECT_EQ(shown(), c.events) << c.why;
        EXPECT_EQ(server().Requests().size(), c.requests) << c.why;
        EXPECT_EQ(results.ReleaseCount(), c.releases) << c.why;
    }
}

TEST_F(CddbLookupTest, AnswersThatAreNotCddbEndTheLookup)
{
    struct Case {
        nlohmann::json query;
        QStringList events;
        const char *why;
    } cases[] = {
        {{{"body", "403 Database entry is corrupt.\r\n"}},
         {"box: 403 Database entry is corrupt.", "end busy"},
         "a damaged entry: the server's words in a box"},
        {{{"body", "<html><body>Gateway</body></html>"}},
         {"end busy", "status: msg_badanswer"},
         "a page that is no CDDB answer"},
        {{{"status", 500}}, {"end busy", "box: msg_errconnect\nHTTP/1.1 500 Internal Server Error"}, "a server error"},
    };
    for (const Case &c : cases) {
        events.clear();
        handled = 0;
        server().ClearLog();
        nlohmann::json route = c.query;
        // No query is given, so the same answer goes to any command sent to this path.
        route["path"] = CgiPath;
        server().SetRoutes(nlohmann::json::array({route}));
        ASSERT_TRUE(lookUp()) << c.why;
        // Order counts here: the damaged entry shows its box before the busy state ends, the other
        // two rows end it first.
        EXPECT_EQ(shown(), c.events) << c.why;
        EXPECT_EQ(server().Requests().size(), 1u) << c.why;
    }
}

} // namespace
