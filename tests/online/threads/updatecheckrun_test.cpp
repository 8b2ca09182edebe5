// The update check over its own worker against the tests' own server: what
// the automatic check and the check on demand show for each answer.

#include "online/support/sessiontest.h"
#include "online/updatecheck.h"

#include <gtest/gtest.h>

namespace {

using nettest::Patience;

// Runs TUpdateChecker against a local server and compares the messages it shows with a table of
// answers. All hooks write to one list with a prefix for the way the text was shown, so a status
// line, a box and an offer cannot be mistaken for each other. Each check must finish before the
// next starts, because the checker, the list and the server's log are shared by all cases.
class UpdateCheckRunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { nettest::EnsureApplication(); }

    void SetUp() override
    {
        ASSERT_TRUE(server().Running()) << server().Failure();
        TUpdateHooks h;
        // The expected lists hold keys such as msg_update0 because the texts come through this
        // function.
        h.text = nettest::TestText;
        h.netOptions = [] { return nettest::OptionsFor(server()); };
        h.showStatus = [this](const QString &t) { events << QStringLiteral("status: ") + t; };
        h.showWarning = [this](const QString &t) { events << QStringLiteral("box: ") + t; };
        h.showInformation = [this](const QString &t) { events << QStringLiteral("information: ") + t; };
        h.offerDownload = [this](const QString &t, const QString &page) {
            events << QStringLiteral("offer: ") + t + QStringLiteral(" | ") + page;
        };
        h.ended = [this] { events << QStringLiteral("ended"); };
        checker.SetHooks(h);
    }

    static nettest::TTestServer &server() { return nettest::SharedServer(); }

    TUpdateChecker checker;
    QStringList events;
};

TEST_F(UpdateCheckRunTest, WhatEachVersionFileShows)
{
    // The raw strings supply the JSON around 51 sevens, one character more than a version may
    // have.
    const std::string long51 = R"({"version":")" + std::string(51, '7') + R"("})";
    const QString site = server().TlsUrl(QStringLiteral("/site"));
    const QString page = site + QStringLiteral("/en/download.htm");
    struct Case {
        // Part of a route, either a body or a status; the loop adds the path before it goes to the
        // server.
        nlohmann::json answer;
        bool automatic;
        QStringList events;
        const char *why;
    } cases[] = {
        {{{"body", R"({"version":"6.1.15","date":"2024-05-01"})"}},
         true,
         {"status: msg_update0", "ended"},
         "the same version, automatic: the status line only"},
        {{{"body", R"({"version":"6.1.15","date":"2024-05-01"})"}},
         false,
         {"information: msg_update0", "ended"},
         "the same version on the link: a box"},
        {{{"body", R"({"version":"6.1.14","date":"2023-01-02"})"}},
         true,
         {"offer: Version 6.1.14 [2023-01-02] is available. | " + page, "ended"},
         "another version: the download is offered, automatic or not"},
        {{{"body", long51}}, true, {"ended"}, "51 characters: nothing"},
        {{{"body", "<html>Moved</html>"}}, false, {"status: msg_badanswer", "ended"}, "not a version file"},
        {{{"status", 500}},
         true,
         {"status: msg_errconnect: HTTP/1.1 500 Internal Server Error", "ended"},
         "a failure of the automatic check: quietly"},
        {{{"status", 500}},
         false,
         {"box: msg_errconnect\nHTTP/1.1 500 Internal Server Error", "ended"},
         "a failure on the link: a box"},
    };
    for (const Case &c : cases) {
        events.clear();
        server().ClearLog();
        nlohmann::json route = c.answer;
        route["path"] = "/site/ver.txt";
        server().SetRoutes(nlohmann::json::array({route}));
        checker.Start(site, QStringLiteral("6.1.15"), c.automatic);
        // Holds straight after Start: the check goes on in the event loop, which has not run yet.
        EXPECT_TRUE(checker.Running());
        // Fatal on a timeout, since a check still running would mix its messages into the next
        // case.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !checker.Running(); }, Patience)) << c.why;
        // Time for a second message, which the comparison below would then catch.
        QTest::qWait(30);
        EXPECT_EQ(events, c.events) << c.why;
        // Exactly one request: no second try, and the download page is offered but not fetched.
        EXPECT_EQ(server().Targets(), std::vector<std::string>{"/site/ver.txt"}) << c.why;
    }
}

} // namespace
