// From libcurl's results to the error texts, and from a failed request to
// what the main thread does: pure tables.

#include "online/neterrors.h"

#include <curl/curl.h>

#include <gtest/gtest.h>

namespace {

// Each row passes through both steps: FaultFromCurl reduces the outcome to a TNetFault, and
// NetErrorText turns that fault into the text. A failing row can come from either step. The flags
// matter as much as the code, since three codes appear twice with different texts.
TEST(NetErrorsTest, LibcurlResultsMapToTheirTexts)
{
    struct Case {
        CURLcode code;
        // Tells the two time-outs apart, which share CURLE_OPERATION_TIMEDOUT: false gives
        // "Connect timed out.", true gives "Read timed out.". PlanError routes a connect time-out
        // differently for some request kinds, so the split affects more than the wording.
        bool connected;
        // Splits CURLE_PEER_FAILED_VERIFICATION: once the certificate is trusted, the failure that
        // remains is the host name, so the text speaks of another host.
        bool trusted;
        // With a proxy in use, CURLE_COULDNT_CONNECT means the proxy did not accept the
        // connection, and it gets the same text as CURLE_PROXY.
        bool proxy;
        const char *text;
    } cases[] = {
        {CURLE_OPERATION_TIMEDOUT, false, false, false, "Connect timed out."},
        {CURLE_OPERATION_TIMEDOUT, true, false, false, "Read timed out."},
        {CURLE_ABORTED_BY_CALLBACK, true, false, false, "Operation aborted"},
        {CURLE_GOT_NOTHING, true, false, false, "Connection Closed Gracefully."},
        {CURLE_PARTIAL_FILE, true, false, false, "Connection Closed Gracefully."},
        {CURLE_RECV_ERROR, true, false, false, "Connection reset by peer."},
        {CURLE_COULDNT_CONNECT, false, false, false, "The server could not be reached."},
        {CURLE_COULDNT_CONNECT, false, false, true, "The proxy server refused the connection."},
        {CURLE_PROXY, false, false, true, "The proxy server refused the connection."},
        {CURLE_COULDNT_RESOLVE_HOST, false, false, false, "Host not found."},
        {CURLE_COULDNT_RESOLVE_PROXY, false, false, true, "Proxy host not found."},
        {CURLE_PEER_FAILED_VERIFICATION, false, false, false, "The server's certificate is not trusted."},
        {CURLE_PEER_FAILED_VERIFICATION, false, true, false, "The server's certificate is issued for another host."},
        {CURLE_SSL_CONNECT_ERROR, false, false, false, "The secure connection could not be made."},
        {CURLE_UNSUPPORTED_PROTOCOL, false, false, false, "Unsupported address."},
        {CURLE_BAD_CONTENT_ENCODING, true, false, false, "The server's answer could not be read."},
    };
    for (const Case &c : cases) {
        TCurlOutcome o;
        o.Code = c.code;
        o.Connected = c.connected;
        o.CertTrusted = c.trusted;
        o.ProxyUsed = c.proxy;
        // The code goes in twice, inside the outcome and as the last argument. The last argument
        // lets TNetFault::Other, which is not tied to one code, still name the particular failure.
        EXPECT_EQ(NetErrorText(FaultFromCurl(o), {}, 0, c.code), QString::fromLatin1(c.text)) << c.code;
    }
    EXPECT_EQ(FaultFromCurl(TCurlOutcome{}), TNetFault::None);
    // Whatever else libcurl reports reads as its own fixed text.
    TCurlOutcome other;
    other.Code = CURLE_OUT_OF_MEMORY;
    EXPECT_EQ(FaultFromCurl(other), TNetFault::Other);
    EXPECT_EQ(NetErrorText(TNetFault::Other, {}, 0, CURLE_OUT_OF_MEMORY), QStringLiteral("Out of memory."));
}

TEST(NetErrorsTest, StatusAndSizeTextsCarryTheirDetail)
{
    EXPECT_EQ(NetErrorText(TNetFault::HttpStatus, QStringLiteral("HTTP/1.1 404 Not Found")),
              QStringLiteral("HTTP/1.1 404 Not Found"));
    // Sizes are passed in bytes and shown in the larger unit: 64 << 10 is 65536 bytes, or 64 KiB,
    // and 8 << 20 is 8388608 bytes, or 8 MiB.
    EXPECT_EQ(NetErrorText(TNetFault::TooLarge, {}, 64 << 10), QStringLiteral("The answer is larger than 64 KiB."));
    EXPECT_EQ(NetErrorText(TNetFault::TooLarge, {}, 8 << 20), QStringLiteral("The answer is larger than 8 MiB."));
    // 1000 is below 1024, so it stays in bytes and is not rounded to a KiB.
    EXPECT_EQ(SizeText(1000), QStringLiteral("1000 bytes"));
}

// IsSilentError sees nothing but the text, so the wording is part of the contract: "Operation
// aborted" and "Connection Closed Gracefully." are also what NetErrorText produces above, and
// changing one side alone would make a silent error visible.
TEST(NetErrorsTest, SilentErrorsAreKnownByTheirText)
{
    // For a status line the code has to be exactly 404: HTTP/1.0 or 1.1 and any or no reason
    // phrase will do, but 4040 must not match as a prefix.
    struct Case {
        const char *text;
        bool silent;
    } cases[] = {
        {"HTTP/1.1 404 Not Found", true},
        {"HTTP/1.0 404 Not Found", true},
        {"HTTP/1.1 404 Nicht gefunden", true}, // any reason phrase
        {"HTTP/1.1 404", true},
        {"HTTP/1.1 4040 Odd", false},
        {"Disconnected.", true},
        {"Not Connected", true},
        {"Operation aborted", true},
        {"Connection Closed Gracefully.", true},
        {"Socket Error # 10004\nInterrupted system call.", true},
        {"HTTP/1.1 403 Forbidden", false},
        {"Connect timed out.", false},
        {"Read timed out.", false},
        {"The answer is larger than 8 MiB.", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(IsSilentError(QString::fromLatin1(c.text)), c.silent) << c.text;
    }
}

TEST(NetErrorsTest, AFailedRequestFollowsItsPlan)
{
    using Route = TErrorPlan::Route;
    using Report = TErrorPlan::Report;
    struct Case {
        TReqType kind;
        const char *error;
        // True while an update check is pending. It changes how the error is reported, not how the
        // operation ends: upGet with a 500 gives Quiet when true and Box when false, with the same
        // route and flag.
        bool pending;
        // For a thumbnail that is merely left blank, busy keeps the operation running (second plan
        // field false); without it the same route ends the busy state (true). A connect time-out
        // ends it even when busy is true.
        bool busy;
        TErrorPlan plan;
        const char *why;
    } cases[] = {
        {TReqType::doIdent,
         "HTTP/1.1 401 Unauthorized",
         false,
         false,
         {Route::Authorise, false, Report::None},
         "a refused token starts the authorisation"},
        {TReqType::doIdent,
         "Operation aborted",
         false,
         false,
         {Route::Authorise, false, Report::None},
         "any error but a connect time-out does"},
        {TReqType::doIdent,
         "Connect timed out.",
         false,
         false,
         {Route::EndOperation, true, Report::Box},
         "a time-out takes the general path"},
        {TReqType::imThumb,
         "HTTP/1.1 404 Not Found",
         false,
         true,
         {Route::BlankThumbnail, false, Report::None},
         "a blank thumbnail, the operation goes on"},
        {TReqType::imThumb,
         "HTTP/1.1 500 Internal Server Error",
         false,
         false,
         {Route::BlankThumbnail, true, Report::None},
         "the last thumbnail ends the busy state"},
        {TReqType::imThumb,
         "Connect timed out.",
         false,
         true,
         {Route::EndOperation, true, Report::Box},
         "a thumbnail's time-out ends the operation"},
        {TReqType::mbIndex,
         "HTTP/1.1 404 Not Found",
         false,
         true,
         {Route::EndOperation, true, Report::None},
         "404 is silent"},
        {TReqType::mbIndex,
         "HTTP/1.1 403 Forbidden",
         false,
         true,
         {Route::EndOperation, true, Report::Unavailable},
         "403 shows the service-unavailable box"},
        {TReqType::fdIndex,
         "HTTP/1.1 500 Internal Server Error",
         false,
         false,
         {Route::EndOperation, true, Report::Box},
         "other errors show their text"},
        {TReqType::fdIndex,
         "Connection Closed Gracefully.",
         false,
         false,
         {Route::EndOperation, true, Report::None},
         "a closed connection is silent"},
        {TReqType::upGet,
         "HTTP/1.1 500 Internal Server Error",
         true,
         false,
         {Route::EndOperation, false, Report::Quiet},
         "the pending update check reports quietly"},
        {TReqType::upGet,
         "HTTP/1.1 403 Forbidden",
         true,
         false,
         {Route::EndOperation, false, Report::Quiet},
         "quietly even for 403"},
        {TReqType::mbIndex,
         "Read timed out.",
         true,
         false,
         {Route::EndOperation, true, Report::Quiet},
         "any request fails quietly while the check is pending"},
        {TReqType::upGet,
         "HTTP/1.1 500 Internal Server Error",
         false,
         false,
         {Route::EndOperation, false, Report::Box},
         "an update check never ends a busy state"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PlanError(c.kind, QString::fromLatin1(c.error), c.pending, c.busy), c.plan) << c.why;
    }
}

} // namespace
