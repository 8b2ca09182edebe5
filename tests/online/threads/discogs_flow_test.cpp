// A Discogs lookup end to end against the tests' own server, which checks
// every signature again with Python's hmac (401 on any difference): the
// stored token, the authorisation chain with the browser and the input box,
// the search with its format filter and the releases with their thumbnails.

#include "online/discogs.h"
#include "online/onlinesession.h"
#include "online/support/testserver.h"
#include "online/webresults.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Drives the Discogs client through whole lookups with a real worker, while the fixture's hooks
// play the window, the browser and the user. SetUp points the options and the routes at the local
// server, and each route names the credentials its request must be signed with. A test replaces
// the worker, starts a lookup and turns the event loop until the busy state ends. It then compares
// two records: the paths the server received and the events the hooks logged. Both are ordered
// lists, so a step that is missing, repeated or out of turn fails the comparison.
constexpr int Patience = 30000;

const char kConsumerKey[] = "ck-0123456789abcdefg";
const char kConsumerSecret[] = "cs/0123456789abcdefghijklmnopqr";

// Gives an empty array when the fixture cannot be opened, so a missing file shows up later as a
// lookup with no usable answer rather than as an error here.
QByteArray fixture(const char *name)
{
    QFile f(QStringLiteral(MELODEX_SOURCE_DIR "/tests/online/fixtures/discogs/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds the credentials a route expects. A null token leaves both token fields out, which is the
// case of the request-token step, signed with the consumer's pair alone; the secret is read only
// when a token is given.
nlohmann::json signedBy(const char *token, const char *secret)
{
    nlohmann::json o = {{"consumer_key", kConsumerKey}, {"consumer_secret", kConsumerSecret}};
    if (token != nullptr) {
        o["token"] = token;
        o["token_secret"] = secret;
    }
    return o;
}

class DiscogsFlowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!QCoreApplication::instance()) {
            // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so
            // both must outlast this function. The application is left alive for the suites that
            // run after this one in the same process.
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
        hooks.endBusy = [this] { events << QStringLiteral("end busy"); };
        hooks.showWarning = [this](const QString &t) { events << QStringLiteral("box: ") + t; };
        session.SetHooks(hooks);
        // This handler takes the place of the picture code: it only logs the arrival, and true
        // reports the answer as read.
        session.SetHandler(TReqType::imThumb, [this](const TWebAnswer &) {
            events << QStringLiteral("thumbnail");
            return true;
        });
        options.Api = server.Url(QStringLiteral("/api"));
        options.WebSite = QStringLiteral("https://www.site.example");
        options.Consumer = TOAuthConsumer(QLatin1String(kConsumerKey), QLatin1String(kConsumerSecret));

        // Pictures of the answers point back at this server.
        QByteArray release = fixture("release.json");
        release.replace("https://i.example.org", server.Url(QStringLiteral("/img")).toUtf8());
        // The second release is the same fixture under another link, so a test can tell from the
        // link which answer filled a row. This has to follow the picture replacement, or its
        // thumbnail would point away from the local server.
        QByteArray other = release;
        other.replace("release/101-Artist-Album", "release/106-Other");
        // The secret contains a slash on purpose. The access-token route sends it as AS%2F1, and
        // later requests pass the signature check only if the client decoded it to AS/1 before
        // signing.
        const nlohmann::json access = signedBy("AT", "AS/1");
        // Stale or empty tokens fail on the identity route because it accepts the AT pair alone,
        // and that refusal starts the authorisation. The verifier must appear as V directly
        // followed by an ampersand, so one sent with its surrounding blanks would not match.
        routes = {
            {{"path", "/api/oauth/identity"}, {"file", "discogs/identity.json"}, {"oauth", access}},
            {{"path", "/api/oauth/request_token"},
             {"body", "oauth_token=RT&oauth_token_secret=RS&oauth_callback_confirmed=true"},
             {"oauth", signedBy(nullptr, nullptr)}},
            {{"path", "/api/oauth/access_token"},
             {"query", {"oauth_verifier=V&"}},
             {"body", "oauth_token=AT&oauth_token_secret=AS%2F1"},
             {"oauth", signedBy("RT", "RS")}},
            {{"path", "/api/database/search"},
             {"query", {"per_page=15&q=Artist%20Album&type=release"}},
             {"file", "discogs/search.json"},
             {"oauth", access}},
            {{"path", "/api/releases/101"}, {"body", release.toStdString()}, {"oauth", access}},
            {{"path", "/api/releases/106"}, {"body", other.toStdString()}, {"oauth", access}},
            {{"prefix", "/img/"}, {"body", "picture"}},
        };
        server.SetRoutes(routes);
    }

    // The arguments decide what the simulated user does in the input box: answer is whether it was
    // accepted, verifier is the text typed. Text lookups return the key itself, so the expected
    // events name message keys and do not depend on a translation.
    TDiscogsHooks hooks(bool answer, const QString &verifier)
    {
        TDiscogsHooks h;
        h.lookup.text = [](const QString &k) { return k; };
        h.lookup.showInfo = [this](const QString &s) { events << QStringLiteral("info: ") + s; };
        h.openPage = [this](const QString &url) {
            events << QStringLiteral("browser: ") + url;
            return true;
        };
        h.askText = [this, answer, verifier](const QString &caption, const QString &prompt,
                                             std::function<void(bool, const QString &)> done) {
            events << QStringLiteral("ask: ") + caption + QStringLiteral(" / ") + prompt;
            // The user answers later, on a turn of the event loop of its own.
            QTimer::singleShot(50, [done, answer, verifier] { done(answer, verifier); });
        };
        h.keepToken = [this](const TOAuthToken &t) { events << QStringLiteral("keep: ") + t.Key; };
        return h;
    }

    // Cuts each target at the question mark, so the comparison covers the order of the requests
    // and leaves their parameters to the routes. A target without a query is kept whole, since
    // find then gives npos.
    std::vector<std::string> paths() const
    {
        std::vector<std::string> out;
        for (const std::string &t : server.Targets()) {
            out.push_back(t.substr(0, t.find('?')));
        }
        return out;
    }

    // Returns as soon as the end is logged; Patience is only the upper limit in milliseconds. The
    // further 100 ms let a surplus request or a second end arrive, so that the exact comparisons
    // afterwards can catch it.
    bool finished()
    {
        const bool ok = QTest::qWaitFor([&] { return events.contains(QStringLiteral("end busy")); }, Patience);
        QTest::qWait(100);
        return ok;
    }

    // Declared ahead of the session, the server is destroyed after it and is still there while the
    // session shuts down.
    nettest::TTestServer server;
    nlohmann::json routes;
    TOnlineSession session;
    TWebResults results;
    TDiscogsOptions options;
    QStringList events;
};

TEST_F(DiscogsFlowTest, AcceptedTokenGoesStraightToTheSearch)
{
    TDiscogsClient client(session, results, hooks(true, QStringLiteral("V")));
    session.ReplaceWorker();
    // The brackets, the question mark and the outer blanks must go before the search, whose route
    // expects q=Artist%20Album. The cd filter then leaves releases 101 and 106 to be read.
    ASSERT_TRUE(client.Lookup(QStringLiteral(" Artist (Album)? "), QStringLiteral("cd"),
                              TOAuthToken(QStringLiteral("AT"), QStringLiteral("AS/1")), options));
    ASSERT_TRUE(finished());
    // Each picture comes before the next release, so a thumbnail requested by one release
    // overtakes a release that is already due.
    const std::vector<std::string> expected = {"/api/oauth/identity", "/api/database/search", "/api/releases/101",
                                               "/img/p-150.jpg",      "/api/releases/106",    "/img/p-150.jpg"};
    EXPECT_EQ(paths(), expected);
    EXPECT_EQ(events, (QStringList{QStringLiteral("info: str_webyesdata"), QStringLiteral("thumbnail"),
                                   QStringLiteral("thumbnail"), QStringLiteral("end busy")}));
    ASSERT_EQ(results.ReleaseCount(), 2);
    EXPECT_EQ(results.Releases()[1].Row.stext, QStringLiteral("https://www.discogs.com/release/106-Other"));
    // The second release points at the second thumbnail, counted from zero.
    EXPECT_EQ(results.Releases()[1].Row.imgidx, 1);
    // Picture requests need no signature, so only log entries that carry a verdict are checked;
    // the whole entry is printed on failure.
    for (const auto &entry : server.Log()) {
        if (entry.contains("oauth")) {
            EXPECT_EQ(entry.value("oauth", ""), "ok") << entry.dump();
        }
    }
}

TEST_F(DiscogsFlowTest, RefusedTokenRunsTheAuthorisationThenTheSearch)
{
    // The verifier is padded with blanks, as pasted text may be, and must be trimmed before it is
    // sent.
    TDiscogsClient client(session, results, hooks(true, QStringLiteral(" V ")));
    session.ReplaceWorker();
    // A number followed by letters is searched; the stored token is stale.
    ASSERT_TRUE(client.Lookup(QStringLiteral("Artist Album"), QStringLiteral("vinyl"),
                              TOAuthToken(QStringLiteral("OLD"), QStringLiteral("OLD")), options));
    ASSERT_TRUE(finished());
    const std::vector<std::string> expected = {"/api/oauth/identity", "/api/oauth/request_token",
                                               "/api/oauth/access_token", "/api/database/search"};
    // Release 102 (the only vinyl) has no route: a 404 ends the lookup
    // silently.
    std::vector<std::string> sent = paths();
    // Checked before the resize below, which would otherwise fill a short list with empty strings
    // and hide how many requests were really sent.
    ASSERT_GE(sent.size(), expected.size());
    sent.resize(expected.size());
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(events.mid(0, 4),
              (QStringList{QStringLiteral("browser: https://www.site.example/oauth/authorize?oauth_token=RT"),
                           QStringLiteral("ask: Melodex / msg_discogs"), QStringLiteral("keep: AT"),
                           QStringLiteral("info: str_webyesdata")}));
    // The client must hold the new pair with its secret decoded, not the OLD pair it was started
    // with.
    EXPECT_EQ(client.Token(), TOAuthToken(QStringLiteral("AT"), QStringLiteral("AS/1")));
    EXPECT_EQ(events.count(QStringLiteral("end busy")), 1) << events.join(QLatin1Char('|')).toStdString();
}

TEST_F(DiscogsFlowTest, CancellingTheInputBoxEndsWithoutSearch)
{
    TDiscogsClient client(session, results, hooks(false, QString()));
    session.ReplaceWorker();
    // The identity is asked for even with an empty token. Its refusal leads to the request token
    // and the input box, where the cancel must stop the chain before the access token and still
    // end the busy state.
    ASSERT_TRUE(client.Lookup(QStringLiteral("123"), QStringLiteral("cd"), TOAuthToken(), options));
    ASSERT_TRUE(finished());
    EXPECT_EQ(paths(), (std::vector<std::string>{"/api/oauth/identity", "/api/oauth/request_token"}));
    EXPECT_EQ(events, (QStringList{QStringLiteral("browser: https://www.site.example/oauth/authorize?oauth_token=RT"),
                                   QStringLiteral("ask: Melodex / msg_discogs"), QStringLiteral("end busy")}));
    EXPECT_FALSE(session.Busy());
}

TEST_F(DiscogsFlowTest, AReleaseNumberIsReadDirectly)
{
    TDiscogsClient client(session, results, hooks(true, QStringLiteral("V")));
    session.ReplaceWorker();
    // After the leading # is dropped only digits remain, so release 101 is read without a search.
    ASSERT_TRUE(client.Lookup(QStringLiteral("#101"), QStringLiteral("cd"),
                              TOAuthToken(QStringLiteral("AT"), QStringLiteral("AS/1")), options));
    ASSERT_TRUE(finished());
    EXPECT_EQ(paths(), (std::vector<std::string>{"/api/oauth/identity", "/api/releases/101", "/img/p-150.jpg"}));
    EXPECT_EQ(results.ReleaseCount(), 1);

    // No consumer credentials: nothing is sent.
    TDiscogsOptions none = options;
    none.Consumer = TOAuthConsumer();
    events.clear();
    server.ClearLog();
    // Without a consumer pair the lookup returns false and says why. The events are compared
    // before the next call, so they belong to this one alone.
    EXPECT_FALSE(client.Lookup(QStringLiteral("x"), QStringLiteral("cd"), TOAuthToken(), none));
    EXPECT_EQ(events, QStringList{QStringLiteral("info: msg_discogs_nokey")});
    // Nothing is left of this text once its signs and blanks are removed, so the lookup is refused
    // although the credentials are complete. The short wait gives a request queued by mistake time
    // to reach the server's log.
    EXPECT_FALSE(client.Lookup(QStringLiteral(" ?# "), QStringLiteral("cd"), TOAuthToken(), options));
    QTest::qWait(50);
    EXPECT_TRUE(server.Requests().empty());
}

} // namespace
