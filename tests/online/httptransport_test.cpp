// The HTTP client end to end against the tests' own server on 127.0.0.1:
// headers, gzip, redirects, cookies, TLS checks, proxies, limits, time-outs
// and the abort.

#include "online/httptransport.h"
#include "online/support/testserver.h"

#include <QElapsedTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

using nettest::Header;
using nettest::TTestServer;
using nettest::TTls;

// 8 << 20 is 8 MiB (8388608 bytes), far more than the answers requested with it here, so a failure
// under this limit has another cause. The tests of the limit itself pass 64 << 10 instead.
constexpr qint64 ApiLimit = 8 << 20;

// One server serves the whole suite, because starting it for each test would be slow and its ports
// must stay valid across options() and viaProxy(). What it has logged is shared state, so SetUp()
// wipes it; the exact request counts in the tests depend on that and on the tests running one
// after another.
class TransportTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The https cases need the TLS side of the
    // server, so it is switched on here for all of them.
    static void SetUpTestSuite() { server = new TTestServer(/*tls=*/true); }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so a server that did not
        // start is reported with its own reason and not as a string of connection errors.
        ASSERT_TRUE(server->Running()) << server->Failure();
        server->ClearLog();
        server->SetRoutes(nlohmann::json::array());
    }

    // Trusts the test CA; the usual time-outs, which a loaded machine never
    // reaches on 127.0.0.1.
    static TNetOptions options()
    {
        TNetOptions o;
        // Without this file the server's certificate is refused: the case in
        // FailuresEndWithTheirText that passes a bare TNetOptions() expects TlsUntrusted for the
        // same address.
        o.CaFile = server->CaFile();
        return o;
    }
    // Short time-outs, for the cases that wait for one.
    static TNetOptions impatient()
    {
        TNetOptions o = options();
        // Both limits are shortened because the silent addresses hit different ones: over http the
        // connection opens and the read limit ends the wait, over https the unfinished handshake
        // still counts as connecting.
        o.ConnectTimeoutMs = 300;
        o.ReadTimeoutMs = 300;
        return o;
    }
    // The type numbers are those used by the cases of ProxiesCarryTheRequests: 1 is HTTP, 2 SOCKS
    // 4, 3 SOCKS 4A and 4 SOCKS 5. Empty credentials mean none are offered to the proxy.
    static TNetOptions viaProxy(int type, const char *user = "", const char *pass = "")
    {
        TNetOptions o = options();
        o.Proxy = MakeProxyConfig(type, QStringLiteral("127.0.0.1"), QString::number(server->ProxyPort()),
                                  QString::fromLatin1(user), QString::fromLatin1(pass));
        return o;
    }

    // Owned by SetUpTestSuite() and TearDownTestSuite(). It is static because those two functions
    // are, and because GoogleTest builds a new fixture object for each test.
    static TTestServer *server;
};
TTestServer *TransportTest::server = nullptr;

TEST_F(TransportTest, EveryRequestSendsTheProgramsHeaders)
{
    THttpTransport t(options());
    // Two requests through the same client show that the headers go out again on a later request
    // and not just on the first.
    for (int i = 0; i < 2; ++i) {
        const TTransferResult r = t.Get(server->Url(QStringLiteral("/echo")), ApiLimit);
        ASSERT_TRUE(r.Ok) << r.Error.toStdString();
        EXPECT_EQ(r.Status, 200);
        EXPECT_EQ(r.StatusLine, QStringLiteral("HTTP/1.1 200 OK"));
        EXPECT_EQ(r.FinalScheme, QStringLiteral("http"));
        EXPECT_EQ(r.FinalHost, QStringLiteral("127.0.0.1"));
    }
    const auto requests = server->Requests();
    // Fatal, since the checks after it would say nothing about a missing request.
    ASSERT_EQ(requests.size(), 2u);
    for (const auto &req : requests) {
        EXPECT_EQ(req.value("version", ""), "HTTP/1.1");
        EXPECT_EQ(Header(req, "User-Agent"), "Melodex/6.1.15");
        EXPECT_EQ(Header(req, "Accept-Encoding"), "gzip");
        EXPECT_EQ(Header(req, "Cache-Control"), "no-cache");
        EXPECT_EQ(Header(req, "Pragma"), "no-cache");
    }
}

TEST_F(TransportTest, AGzipAnswerIsDecoded)
{
    THttpTransport t(options());
    // gzip=1 makes the server compress the file; the body is then compared with the plain text, so
    // the client must have unpacked it before returning.
    const TTransferResult r = t.Get(server->Url(QStringLiteral("/knobs?file=hello.txt&gzip=1")), ApiLimit);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_EQ(r.Body, QByteArray("Hello from the fixture folder.\n"));
}

TEST_F(TransportTest, RedirectsUpToTheLimitAreFollowed)
{
    THttpTransport t(options());
    // 15 is the highest number of redirects that still succeeds. FailuresEndWithTheirText asks for
    // /redirect/16 and gets TooManyRedirects, so the two tests together pin the limit from both
    // sides.
    TTransferResult r = t.Get(server->Url(QStringLiteral("/redirect/15")), ApiLimit);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_EQ(r.Redirects, 15);
    EXPECT_EQ(r.Body, QByteArray("arrived"));

    // Within https, and on to another server of the same kind.
    const QString onward = QString::fromLatin1(QUrl::toPercentEncoding(server->TlsUrl(QStringLiteral("/echo"))));
    // The onward address is percent-encoded so that it stays one query value inside the outer
    // address. The two numbered steps plus the last jump to that address make the three redirects
    // expected below.
    r = t.Get(server->TlsUrl(QStringLiteral("/redirect/2?to=") + onward), ApiLimit);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_EQ(r.Redirects, 3);
    EXPECT_EQ(r.FinalScheme, QStringLiteral("https"));
}

TEST_F(TransportTest, CookiesStayWithTheirClient)
{
    THttpTransport first(options());
    // The cookie value decodes to "session=abc; Path=/". The path matters: the cookie is set by
    // /knobs and must also be valid for /echo, where the second request is expected to return it.
    ASSERT_TRUE(first.Get(server->Url(QStringLiteral("/knobs?cookie=session%3Dabc%3B%20Path%3D%2F")), ApiLimit).Ok);
    ASSERT_TRUE(first.Get(server->Url(QStringLiteral("/echo")), ApiLimit).Ok);
    // Created while the first client is still alive and holds its cookie, so an empty Cookie
    // header on the third request shows that the clients do not share a store.
    THttpTransport second(options());
    ASSERT_TRUE(second.Get(server->Url(QStringLiteral("/echo")), ApiLimit).Ok);
    const auto requests = server->Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(Header(requests[0], "Cookie"), "");
    EXPECT_EQ(Header(requests[1], "Cookie"), "session=abc");
    EXPECT_EQ(Header(requests[2], "Cookie"), "");
}

// Each row gives an address, options and a body limit, and the exact fault and text that must come
// back. Fault and text are checked separately because callers can branch on the one and show the
// other.
TEST_F(TransportTest, FailuresEndWithTheirText)
{
    const QString closed = QStringLiteral("http://127.0.0.1:%1/").arg(nettest::ClosedPort());
    const QString plainEcho = QString::fromLatin1(QUrl::toPercentEncoding(server->Url(QStringLiteral("/echo"))));
    TNetOptions silentProxy = viaProxy(4);
    // viaProxy() fills in the port of the working proxy; this replaces it with a port that accepts
    // the connection and then stays quiet, so the SOCKS greeting gets no reply.
    silentProxy.Proxy.Port = server->SilentPort();
    // Only the connect limit is shortened. The expected fault is ConnectTimeout, which means the
    // proxy's handshake counts as part of connecting and not as reading.
    silentProxy.ConnectTimeoutMs = 300;
    struct Case {
        QString url;
        TNetOptions options;
        qint64 limit;
        TNetFault fault;
        const char *text;
        const char *why;
    } cases[] = {
        {server->Url(QStringLiteral("/knobs?status=404&token=s3cret")), options(), ApiLimit, TNetFault::HttpStatus,
         "HTTP/1.1 404 Not Found", "the status line as received"},
        {server->Url(QStringLiteral("/knobs?status=403&token=s3cret")), options(), ApiLimit, TNetFault::HttpStatus,
         "HTTP/1.1 403 Forbidden", "a refusal"},
        {server->Url(QStringLiteral("/knobs?status=503&reason=Down%20for%20repairs")), options(), ApiLimit,
         TNetFault::HttpStatus, "HTTP/1.1 503 Down for repairs", "the server's own reason phrase"},
        {server->Url(QStringLiteral("/knobs?status=300")), options(), ApiLimit, TNetFault::HttpStatus,
         "HTTP/1.1 300 Multiple Choices", "a redirect status that leads nowhere"},
        {server->Url(QStringLiteral("/knobs?close=1&token=s3cret")), options(), ApiLimit, TNetFault::ClosedGracefully,
         "Connection Closed Gracefully.", "closed without an answer"},
        {server->Url(QStringLiteral("/knobs?big=1000&truncate=10")), options(), ApiLimit, TNetFault::ClosedGracefully,
         "Connection Closed Gracefully.", "closed in the middle of the body"},
        {server->Url(QStringLiteral("/redirect/16?token=s3cret")), options(), ApiLimit, TNetFault::TooManyRedirects,
         "Too many redirects.", "one redirect over the limit"},
        {server->Url(QStringLiteral("/redirect/0?to=file%3A%2F%2F%2Fetc%2Fpasswd")), options(), ApiLimit,
         TNetFault::RedirectRefused, "Redirect to an unsafe address refused.", "a redirect to a local file"},
        {server->Url(QStringLiteral("/redirect/0?to=ftp%3A%2F%2F127.0.0.1%2Fx")), options(), ApiLimit,
         TNetFault::RedirectRefused, "Redirect to an unsafe address refused.", "a redirect to another protocol"},
        {server->TlsUrl(QStringLiteral("/redirect/1?to=") + plainEcho), options(), ApiLimit, TNetFault::RedirectRefused,
         "Redirect to an unsafe address refused.", "from https down to http"},
        {QStringLiteral("file:///etc/passwd"), options(), ApiLimit, TNetFault::UnsupportedAddress,
         "Unsupported address.", "a local file asked for"},
        {QStringLiteral("not an address"), options(), ApiLimit, TNetFault::UnsupportedAddress, "Unsupported address.",
         "no URL at all"},
        {closed, options(), ApiLimit, TNetFault::ConnectFailed, "The server could not be reached.", "nothing listens"},
        {server->TlsUrl(QStringLiteral("/echo"), TTls::Untrusted), options(), ApiLimit, TNetFault::TlsUntrusted,
         "The server's certificate is not trusted.", "a self-signed certificate"},
        {server->TlsUrl(QStringLiteral("/echo"), TTls::WrongName), options(), ApiLimit, TNetFault::TlsWrongName,
         "The server's certificate is issued for another host.", "a trusted certificate for another name"},
        {server->TlsUrl(QStringLiteral("/echo")), TNetOptions(), ApiLimit, TNetFault::TlsUntrusted,
         "The server's certificate is not trusted.", "the test CA is unknown to the system"},
        {server->Url(QStringLiteral("/knobs?big=65537")), options(), 64 << 10, TNetFault::TooLarge,
         "The answer is larger than 64 KiB.", "one byte over the limit"},
        {server->Url(QStringLiteral("/knobs?big=400000&gzip=1")), options(), 64 << 10, TNetFault::TooLarge,
         "The answer is larger than 64 KiB.", "the limit holds for the decoded body"},
        {server->SilentUrl(), impatient(), ApiLimit, TNetFault::ReadTimeout, "Read timed out.",
         "the server says nothing"},
        {server->SilentUrl("https"), impatient(), ApiLimit, TNetFault::ConnectTimeout, "Connect timed out.",
         "the TLS handshake never ends"},
        {server->Url(QStringLiteral("/echo")), silentProxy, ApiLimit, TNetFault::ConnectTimeout, "Connect timed out.",
         "the SOCKS proxy never answers its greeting"},
    };

    for (const Case &c : cases) {
        // A new client for each row keeps connections, cookies and options of one case out of the
        // next.
        THttpTransport t(c.options);
        const TTransferResult r = t.Get(c.url, c.limit);
        EXPECT_FALSE(r.Ok) << c.why;
        EXPECT_EQ(r.Fault, c.fault) << c.why << ": " << r.Error.toStdString();
        EXPECT_EQ(r.Error, QString::fromLatin1(c.text)) << c.why;
        // Holds also where bytes did arrive, as in the truncated and the oversized answers: a
        // failed transfer hands out no partial body that could be taken for a whole one.
        EXPECT_TRUE(r.Body.isEmpty()) << c.why;
        // Addresses may carry secrets: no text repeats one.
        EXPECT_FALSE(r.Error.contains(QLatin1String("s3cret")) || r.Error.contains(QLatin1String("127.0.0.1")))
            << c.why;
    }
}

TEST_F(TransportTest, ABodyAtTheLimitAndADripFedOnePass)
{
    TNetOptions o = options();
    // Must lie between the gap of 100 ms and the roughly one second the whole drip takes. With 600
    // ms, a limit counted from the start would fail the second request, while one counted from the
    // last piece never comes near it.
    o.ReadTimeoutMs = 600;
    THttpTransport t(o);
    // 65536 bytes is exactly 64 << 10, so the limit is inclusive; 65537 bytes is the failing
    // neighbour in FailuresEndWithTheirText.
    TTransferResult r = t.Get(server->Url(QStringLiteral("/knobs?big=65536")), 64 << 10);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_EQ(r.Body.size(), 65536);
    // Ten pieces 100 ms apart: the read time-out counts from the last piece,
    // not from the start.
    r = t.Get(server->Url(QStringLiteral("/knobs?big=1000&drip_bytes=100&drip_ms=100")), ApiLimit);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_EQ(r.Body.size(), 1000);
}

TEST_F(TransportTest, ProxiesCarryTheRequests)
{
    const QString target = server->Url(QStringLiteral("/echo"));
    // The server's port as four hex digits, high byte first, the way SOCKS sends it: port 8080
    // would give "1f90". The buffer holds four digits and the closing zero, enough for the highest
    // port, ffff.
    const std::string httpPort = [] {
        char hex[5];
        std::snprintf(hex, sizeof hex, "%04x", server->Port("http"));
        return std::string(hex);
    }();
    // handshakeStart is the beginning of what the proxy received, written as hex text. Where a
    // port belongs in it, httpPort is spliced in, because the server's port is known only at run
    // time.
    struct Case {
        TNetOptions options;
        QString url;
        const char *kind;
        std::string handshakeStart;
        const char *why;
    } cases[] = {
        {viaProxy(1), target, "http-forward", "474554206874", "HTTP proxy: the whole URL to the proxy"},
        {viaProxy(1), server->TlsUrl(QStringLiteral("/echo")), "http-connect", "434f4e4e454354",
         "HTTP proxy: a tunnel for https"},
        {viaProxy(2), target, "socks4", "0401" + httpPort + "7f00000100", "SOCKS 4: the address, no user"},
        {viaProxy(2, "bob", "pw"), target, "socks4", "0401" + httpPort + "7f000001626f6200",
         "SOCKS 4: the user's name"},
        {viaProxy(3), QStringLiteral("http://localhost:%1/echo").arg(server->Port("http")), "socks4a",
         "0401" + httpPort + "00000001", "SOCKS 4A: the name for the proxy to resolve"},
        {viaProxy(4), target, "socks5", "050100", "SOCKS 5 without credentials offers only no authentication"},
        {viaProxy(4, "u", "p"), target, "socks5", "0502000201017501", "SOCKS 5 with user and password"},
    };
    for (const Case &c : cases) {
        // SetUp() clears the log once per test, but this test counts per case, so each round has
        // to start from an empty log.
        server->ClearLog();
        THttpTransport t(c.options);
        const TTransferResult r = t.Get(c.url, ApiLimit);
        ASSERT_TRUE(r.Ok) << c.why << ": " << r.Error.toStdString();
        const auto proxy = server->ProxyLog();
        ASSERT_EQ(proxy.size(), 1u) << c.why;
        EXPECT_EQ(proxy[0].value("kind", ""), c.kind) << c.why;
        // Only the prefix is compared, since the rest may vary. A handshake shorter than expected
        // makes substr() return less, and the comparison fails instead of reading too far.
        EXPECT_EQ(proxy[0].value("handshake", "").substr(0, c.handshakeStart.size()), c.handshakeStart) << c.why;
        // Counted on the target's side: the request must have come through the proxy to the server
        // exactly once, neither lost nor repeated.
        EXPECT_EQ(server->Requests().size(), 1u) << c.why;
    }

    // Basic authentication with an HTTP proxy when credentials are set.
    server->ClearLog();
    THttpTransport t(viaProxy(1, "u", "p"));
    ASSERT_TRUE(t.Get(target, ApiLimit).Ok);
    ASSERT_EQ(server->ProxyLog().size(), 1u);
    // Basic authentication sends user and password joined by a colon in Base64, so "u" and "p"
    // become "u:p" and then "dTpw".
    EXPECT_EQ(Header(server->ProxyLog()[0], "Proxy-Authorization"), "Basic dTpw");

    // A proxy chosen without a server fails rather than going direct.
    TNetOptions noHost = options();
    noHost.Proxy = MakeProxyConfig(4, QString(), QString(), QString(), QString());
    // The target itself can be reached without a proxy, so a client falling back to a direct
    // connection would succeed here and return no such error.
    const TTransferResult r = THttpTransport(noHost).Get(target, ApiLimit);
    EXPECT_EQ(r.Error, QStringLiteral("No proxy server is set."));
}

TEST_F(TransportTest, NoProxyMeansNoneWhateverTheEnvironmentSays)
{
    // The variables point at a proxy that works. Requests sent through it would still succeed, so
    // the success checks alone prove nothing; the empty proxy log below does.
    const std::string proxy = "http://127.0.0.1:" + std::to_string(server->ProxyPort());
    const char *names[] = {"http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"};
    for (const char *name : names) {
        ::setenv(name, proxy.c_str(), 1);
    }
    // Created after the variables are set, so they are visible both when the client is built and
    // when it sends.
    THttpTransport t(options());
    const TTransferResult plain = t.Get(server->Url(QStringLiteral("/echo")), ApiLimit);
    const TTransferResult secure = t.Get(server->TlsUrl(QStringLiteral("/echo")), ApiLimit);
    // The environment belongs to the whole process, so the variables go away before the later
    // tests run.
    for (const char *name : names) {
        ::unsetenv(name);
    }
    EXPECT_TRUE(plain.Ok) << plain.Error.toStdString();
    EXPECT_TRUE(secure.Ok) << secure.Error.toStdString();
    EXPECT_TRUE(server->ProxyLog().empty());
    EXPECT_EQ(server->Requests().size(), 2u);
}

TEST_F(TransportTest, AStopEndsASlowAnswerAtOnce)
{
    THttpTransport t(options());
    std::atomic<bool> stop{false};
    // The flag is set before Wake(), so that a transfer roused by it already finds the stop
    // condition true. The 150 ms let the request get under way and into its wait. The thread holds
    // references to t and stop and must be joined before they go out of scope.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        stop = true;
        t.Wake();
    });
    QElapsedTimer clock;
    clock.start();
    TNetOptions patient = options();
    // With a read limit of 60 s, a time-out cannot end the wait before the answer comes after 20
    // s, so an early end can come only from the stop. Configure() also shows that options can be
    // replaced on an existing client.
    patient.ReadTimeoutMs = 60000;
    t.Configure(patient);
    const TTransferResult r =
        t.Get(server->Url(QStringLiteral("/knobs?delay_ms=20000")), ApiLimit, [&] { return stop.load(); });
    // Taken before join(), so the time covers the transfer and not the end of the other thread.
    const qint64 elapsed = clock.elapsed();
    canceller.join();
    EXPECT_EQ(r.Error, QStringLiteral("Operation aborted"));
    // The answer would have taken 20 s.
    EXPECT_LT(elapsed, 1000);
    // The client goes on working.
    stop = false;
    EXPECT_TRUE(t.Get(server->Url(QStringLiteral("/echo")), ApiLimit, [&] { return stop.load(); }).Ok);
}

} // namespace
