// The requests' encodings, kinds and proxy choices: plain functions.

#include "online/netoptions.h"
#include "online/urlencode.h"
#include "online/webrequest.h"
#include "script/textutil.h"

#include <gtest/gtest.h>

namespace {

// Checks the pure functions that prepare requests: two ways of encoding text for a URL, the fixed
// properties of each request kind, and the proxy made from the option boxes. Each test runs a
// table of inputs and expected results, and nothing is sent. The tables pin the values other code
// relies on, such as pauses, size limits and default ports, so a change there has to be made here
// too.
TEST(UrlEncodeTest, CopiesOnlyTheUnreservedAsciiBytes)
{
    // The bytes with a NUL in front are given with their length of 3, since a plain literal would
    // end at the NUL and test nothing.
    struct Case {
        QByteArray in;
        QByteArray out;
        const char *why;
    } cases[] = {
        {QByteArray("a&b c~\xC3\xA9"), "a%26b%20c%7E%C3%A9", "ampersand, blank, tilde, the two bytes of an e acute"},
        {"AZaz09-._", "AZaz09-._", "letters, digits, hyphen, full stop, underscore stay"},
        {"/?=+%", "%2F%3F%3D%2B%25", "URL syntax is encoded"},
        {QByteArray("\x00\xFF\x7F", 3), "%00%FF%7F", "any byte, upper-case hexadecimal"},
        {"", "", "empty"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(UrlEncode(c.in), c.out) << c.why;
    }
    // The text version encodes the UTF-8 bytes, so the single character U+00E9 becomes the two
    // groups %C3%A9.
    EXPECT_EQ(UrlEncodeUtf8(QStringLiteral("a&b c~\u00E9")), QStringLiteral("a%26b%20c%7E%C3%A9"));
}

TEST(UrlEncodeTest, TheFormEncodingTurnsBlanksIntoPlus)
{
    // The CDDB hello and commands use the form encoding of the metadata
    // library's text helpers.
    EXPECT_EQ(UrlEncodeForm(QStringLiteral("5.1 x")), QStringLiteral("5%2E1+x"));
    EXPECT_EQ(UrlEncodeForm(QStringLiteral("cddb query")), QStringLiteral("cddb+query"));
}

TEST(RequestKindTest, StepsAreNotQueuedAndReleasesArePaced)
{
    // The limits are written as shifts: 8 << 20 is 8388608, 32 << 20 is 33554432 and 64 << 10 is
    // 65536.
    struct Case {
        TReqType kind;
        bool queued;
        int pauseMs;
        qint64 limit;
    } cases[] = {
        {TReqType::fdInit, false, 0, 8 << 20},      {TReqType::fdIndex, true, 0, 8 << 20},
        {TReqType::fdElement, true, 0, 8 << 20},    {TReqType::fdGet, false, 0, 8 << 20},
        {TReqType::doIdent, true, 0, 8 << 20},      {TReqType::doNeedKey, false, 0, 8 << 20},
        {TReqType::doAuth, true, 0, 8 << 20},       {TReqType::doToken, true, 0, 8 << 20},
        {TReqType::doInit, false, 0, 8 << 20},      {TReqType::doIndex, true, 0, 8 << 20},
        {TReqType::doElement, true, 200, 8 << 20},  {TReqType::imThumb, true, 0, 32 << 20},
        {TReqType::imGet, true, 0, 32 << 20},       {TReqType::upGet, true, 0, 64 << 10},
        {TReqType::mbInit, false, 0, 8 << 20},      {TReqType::mbIndex, true, 0, 8 << 20},
        {TReqType::mbElement, true, 1000, 8 << 20},
    };
    for (const Case &c : cases) {
        const char *name = ReqTypeName(c.kind);
        EXPECT_EQ(IsQueuedKind(c.kind), c.queued) << name;
        EXPECT_EQ(PauseAfterMs(c.kind), c.pauseMs) << name;
        EXPECT_EQ(AnswerLimit(c.kind), c.limit) << name;
        // The start value equals the kind of the first row, so the returned flag has to be checked
        // as well as the kind.
        TReqType back = TReqType::fdInit;
        EXPECT_TRUE(ReqTypeFromName(QString::fromLatin1(name), back));
        EXPECT_EQ(back, c.kind);
    }
    TReqType unknown = TReqType::fdIndex;
    EXPECT_FALSE(ReqTypeFromName(QStringLiteral("mbelement"), unknown));
}

TEST(ProxyConfigTest, TheOptionsPageBecomesAProxy)
{
    // An unusable port falls back to the default of its type, 3128 for HTTP and 1080 for the three
    // SOCKS types.
    struct Case {
        int type;
        const char *port;
        const char *user;
        const char *pass;
        TProxyKind kind;
        int wantPort;
        bool auth;
        const char *why;
    } cases[] = {
        {0, "8080", "u", "p", TProxyKind::None, 0, false, "none means none, whatever the boxes hold"},
        {1, "", "", "", TProxyKind::Http, 3128, false, "HTTP with an empty port"},
        {1, "abc", "", "", TProxyKind::Http, 3128, false, "HTTP with a port that is no number"},
        {1, "70000", "", "", TProxyKind::Http, 3128, false, "a number that is no port"},
        {1, " 8080 ", "u", "", TProxyKind::Http, 8080, true, "a user alone turns authentication on"},
        {2, "", "", "", TProxyKind::Socks4, 1080, false, "SOCKS 4 with an empty port"},
        {3, "x", "", "p", TProxyKind::Socks4a, 1080, true, "SOCKS 4A; a password alone counts"},
        {4, "", "", "", TProxyKind::Socks5, 1080, false, "SOCKS 5 without credentials: no authentication"},
        {4, "1081", "u", "p", TProxyKind::Socks5, 1081, true, "SOCKS 5 with credentials"},
        {5, "1", "", "", TProxyKind::None, 0, false, "an unknown type counts as none"},
        {-1, "1", "", "", TProxyKind::None, 0, false, "so does a negative one"},
    };
    for (const Case &c : cases) {
        // The host is passed with blanks around it, which must be gone from the result, just as "
        // 8080 " must be read as 8080.
        const TProxyConfig p = MakeProxyConfig(c.type, QStringLiteral(" proxy.lan "), QString::fromLatin1(c.port),
                                               QString::fromLatin1(c.user), QString::fromLatin1(c.pass));
        EXPECT_EQ(p.Kind, c.kind) << c.why;
        EXPECT_EQ(p.Port, c.wantPort) << c.why;
        EXPECT_EQ(p.Auth, c.auth) << c.why;
        if (c.kind != TProxyKind::None) {
            EXPECT_EQ(p.Host, QStringLiteral("proxy.lan")) << c.why;
        }
        // Credentials must not linger when they are not used: the first row passes "u" and "p"
        // with type 0, and both have to come out empty.
        if (!c.auth) {
            EXPECT_TRUE(p.User.isEmpty() && p.Password.isEmpty()) << c.why;
        }
    }
}

} // namespace
