// OAuth 1.0 request signing: the published test vectors, the standard's
// base string for URLs of any shape, and the signed query's form.

#include "online/httptransport.h"
#include "online/oauth.h"
#include "online/support/testserver.h"

#include <QDateTime>
#include <QSet>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const TOAuthConsumer kPhotosConsumer(QStringLiteral("dpf43f3p2l4k3l03"), QStringLiteral("kd94hf93k423kf44"));
const TOAuthToken kPhotosToken(QStringLiteral("nnpp935s01sl7vtp"), QStringLiteral("pfsferu6ol9j7j98"));
// When sorted, its two names fall on either side of the OAuth names, file before oauth_ and size
// after, which shows whether the URL's query is merged into the base string or just appended.
const QString kPhotosUrl = QStringLiteral("http://photos.example.net/photos?file=vacation.jpg&size=original");

// Follows a request through the steps a signature needs: FromConsumerAndToken gathers the
// parameters, Sign_Request adds the signature method and the signature, and GetString writes the
// query to send. Checking the base string as well as the signature shows which half is wrong when
// a row fails.
TEST(OAuthTest, PublishedVectors)
{
    struct Case {
        // A null version leaves oauth_version out of the request altogether, and so out of the
        // base string.
        QString version;
        // Time and nonce are fixed because both are signed; with fresh ones no expected signature
        // could be written down.
        TOAuthStamp stamp;
        QString baseString;
        QString signature;
        const char *why;
    } cases[] = {
        {QStringLiteral("1.0"),
         {QStringLiteral("1191242096"), QStringLiteral("kllo9940pd9333jh")},
         QStringLiteral("GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_key%"
                        "3Ddpf43f3p2l4k3l03%26oauth_nonce%3Dkllo9940pd9333jh%26oauth_signature_method%3DHMAC-"
                        "SHA1%26oauth_timestamp%3D1191242096%26oauth_token%3Dnnpp935s01sl7vtp%26oauth_version%"
                        "3D1.0%26size%3Doriginal"),
         QStringLiteral("tR3+Ty81lMeYAr/Fid0kMTYa/WM="),
         "OAuth Core 1.0, appendix A"},
        {QString(),
         {QStringLiteral("137131202"), QStringLiteral("chapoH")},
         QStringLiteral("GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_key%"
                        "3Ddpf43f3p2l4k3l03%26oauth_nonce%3DchapoH%26oauth_signature_method%3DHMAC-SHA1%26oauth_"
                        "timestamp%3D137131202%26oauth_token%3Dnnpp935s01sl7vtp%26size%3Doriginal"),
         QStringLiteral("MdpQcU8iPSUjWoN/UDMsK2sui9I="),
         "RFC 5849 section 1.2 (no oauth_version)"},
    };
    for (const Case &c : cases) {
        TOAuthRequest r(kPhotosUrl);
        r.Version = c.version;
        r.FromConsumerAndToken(kPhotosConsumer, &kPhotosToken, QString(), c.stamp);
        // The secrets enter here and not in the base string: joined by "&" they form the HMAC key,
        // kd94hf93k423kf44&pfkkdhi9sl3r4s00 in both rows.
        r.Sign_Request(TOAuthSignatureMethod_HMAC_SHA1(), kPhotosConsumer, &kPhotosToken);
        // Read after signing, yet the expected string has no oauth_signature: a signature can't
        // cover itself, so it has to be left out.
        EXPECT_EQ(r.BaseString(), c.baseString) << c.why;
        ASSERT_FALSE(r.Parameters().empty()) << c.why;
        QString signature;
        for (const auto &[name, value] : r.Parameters()) {
            if (name == QLatin1String("oauth_signature")) {
                signature = value;
            }
        }
        EXPECT_EQ(signature, c.signature) << c.why;
        // Sent once encoded: "+", "/" and "=" of the signature as %2B, %2F, %3D.
        EXPECT_TRUE(
            r.GetString().contains(QStringLiteral("oauth_signature=") + TOAuthUtil::urlEncodeRFC3986(c.signature)))
            << c.why;
        // A bare "+" in a query is commonly read as a blank, which would corrupt the signature at
        // the receiver.
        EXPECT_FALSE(r.GetString().contains(QLatin1Char('+'))) << c.why;
    }
}

TEST(OAuthTest, BaseStringFollowsTheStandardForAnyUrl)
{
    // The OAuth part of each expected string. It has no oauth_signature_method because these
    // requests aren't signed, and no oauth_token because the token is null.
    const QString o = QStringLiteral("oauth_consumer_key=ck&oauth_nonce=n&oauth_timestamp=1&oauth_version=1.0");
    struct Case {
        QString url;
        QString uri;
        QString params;
        const char *why;
    } cases[] = {
        {QStringLiteral("HTTP://Photos.Example.NET:80/photos"), QStringLiteral("http://photos.example.net/photos"), o,
         "scheme and host lower-cased, the default port dropped"},
        {QStringLiteral("https://api.example.org:443/oauth/identity"),
         QStringLiteral("https://api.example.org/oauth/identity"), o, "no \".com\" in the host; 443 dropped"},
        {QStringLiteral("http://127.0.0.1:8081/Path/X"), QStringLiteral("http://127.0.0.1:8081/Path/X"), o,
         "another port stays; the path keeps its case"},
        {QStringLiteral("https://user:pw@example.com"), QStringLiteral("https://example.com/"), o,
         "no user information; an empty path is \"/\""},
        {QStringLiteral("https://api.example.com/database/search?type=release&q=a%20b+c%7E&per_page=15#top"),
         QStringLiteral("https://api.example.com/database/search"),
         o + QStringLiteral("&per_page=15&q=a%20b%20c~&type=release"),
         "query pairs decoded (\"+\" a blank), encoded again and sorted among the OAuth names; no fragment"},
        {QStringLiteral("http://h.example/p?b=2&a=3&a=1&c"), QStringLiteral("http://h.example/p"),
         QStringLiteral("a=1&a=3&b=2&c=&") + o, "equal names sorted by value; a name without a value"},
    };
    for (const Case &c : cases) {
        TOAuthRequest r(c.url);
        r.FromConsumerAndToken(TOAuthConsumer(QStringLiteral("ck"), QStringLiteral("cs")), nullptr, QString(),
                               {QStringLiteral("1"), QStringLiteral("n")});
        EXPECT_EQ(r.BaseStringUri(), c.uri) << c.why;
        // The URL's names and the OAuth names are sorted together: a, b and c come before oauth_,
        // while per_page, q and type come after it. Decoding first gives one form to different
        // spellings: a%20b+c%7E becomes "a b c~" and then a%20b%20c~.
        EXPECT_EQ(r.NormalizedParameters(), c.params) << c.why;
    }
}

TEST(OAuthTest, SignedQueryCarriesTheParametersInOrderBeforeTheUrlsOwn)
{
    const TOAuthConsumer consumer(QStringLiteral("key"), QStringLiteral("sec ret"));
    struct Case {
        // Three states that must stay distinct: null sends no oauth_token, an empty token sends
        // one without a value, and a filled one sends its key. The token secret isn't among the
        // names in any of them.
        const TOAuthToken *token;
        QString verifier;
        QStringList names;
        const char *why;
    };
    const TOAuthToken token(QStringLiteral("tk"), QStringLiteral("ts"));
    const TOAuthToken emptyToken;
    // The order is alphabetical, with oauth_signature in its sorted place although it is computed
    // last; the token, verifier and version names sort after these five.
    const QStringList common = {QStringLiteral("oauth_consumer_key"), QStringLiteral("oauth_nonce"),
                                QStringLiteral("oauth_signature"), QStringLiteral("oauth_signature_method"),
                                QStringLiteral("oauth_timestamp")};
    const Case cases[] = {
        {nullptr, QString(), common + QStringList{QStringLiteral("oauth_version")}, "no token: no oauth_token"},
        {&token, QStringLiteral("V"),
         common + QStringList{QStringLiteral("oauth_token"), QStringLiteral("oauth_verifier"),
                              QStringLiteral("oauth_version")},
         "token and verifier"},
        {&emptyToken, QString(), common + QStringList{QStringLiteral("oauth_token"), QStringLiteral("oauth_version")},
         "a token with an empty key is still sent"},
    };
    for (const Case &c : cases) {
        TOAuthRequest r(QStringLiteral("https://api.example.com/database/search?per_page=15&q=x&type=release"));
        r.FromConsumerAndToken(consumer, c.token, c.verifier, {QStringLiteral("7"), QStringLiteral("N")});
        r.Sign_Request(TOAuthSignatureMethod_HMAC_SHA1(), consumer, c.token);
        QStringList names;
        for (const QString &part : r.GetString().split(QLatin1Char('&'))) {
            names << part.section(QLatin1Char('='), 0, 0);
        }
        EXPECT_EQ(names, c.names) << c.why;
        // Unlike the base string, the sent URL does not merge the two sets of parameters: the
        // OAuth ones come first, and the URL's own query follows as it was given.
        EXPECT_TRUE(r.SignedUrl().startsWith(QStringLiteral("https://api.example.com/database/search?oauth_")))
            << c.why;
        EXPECT_TRUE(r.SignedUrl().endsWith(QStringLiteral("&per_page=15&q=x&type=release"))) << c.why;
        if (c.token == &emptyToken) {
            EXPECT_TRUE(r.GetString().contains(QStringLiteral("&oauth_token=&"))) << c.why;
        }
    }
}

TEST(OAuthTest, KeyWithoutTokenEndsInAmpersand)
{
    // The signature of a request without a token is the HMAC under
    // "secret&": the same as a token whose secret is empty.
    const TOAuthConsumer consumer(QStringLiteral("k"), QStringLiteral("s&1"));
    const TOAuthStamp stamp{QStringLiteral("1"), QStringLiteral("n")};
    TOAuthRequest a(QStringLiteral("http://h.example/x"));
    a.FromConsumerAndToken(consumer, nullptr, QString(), stamp);
    // The consumer secret contains "&", which also separates the two halves of the key. It is
    // encoded to s%261 first, so the separator stays unambiguous.
    const QString withoutToken = a.Build_Signature(TOAuthSignatureMethod_HMAC_SHA1(), consumer, nullptr);
    const TOAuthToken empty;
    const QString withEmptySecret = a.Build_Signature(TOAuthSignatureMethod_HMAC_SHA1(), consumer, &empty);
    EXPECT_EQ(withoutToken, withEmptySecret);
    // Computed apart: base64(hmac_sha1("s%261&", base string)).
    EXPECT_EQ(withoutToken, QStringLiteral("4CfO0aXj6XSeLxMC3wv2I69WXxA="));
    // There is no oauth_signature_method here: Build_Signature returns a signature without adding
    // that parameter, while Sign_Request adds it.
    EXPECT_EQ(a.BaseString(), QStringLiteral("GET&http%3A%2F%2Fh.example%2Fx&oauth_consumer_key%3Dk%26oauth_nonce%3Dn%"
                                             "26oauth_timestamp%3D1%26oauth_version%3D1.0"));
}

TEST(OAuthTest, StampsOfOneSecondDifferInNonce)
{
    QSet<QString> nonces;
    // Fifty calls normally take far less than a second, so the timestamps are mostly equal and the
    // nonce has to make the difference. The set drops duplicates, so 50 entries mean that no nonce
    // was repeated.
    for (int i = 0; i < 50; ++i) {
        const TOAuthStamp s = OAuthStampNow();
        EXPECT_EQ(s.Nonce.size(), 32);
        EXPECT_EQ(s.Nonce, s.Nonce.toUpper());
        nonces.insert(s.Nonce);
    }
    EXPECT_EQ(nonces.size(), 50);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Two seconds of slack, since the clock may move on between the two readings.
    EXPECT_LE(std::abs(OAuthStampNow().Timestamp.toLongLong() - now), 2);
}

TEST(OAuthTest, EncodingAndTokenAnswers)
{
    // The accented letter is encoded as its UTF-8 bytes C3 A9, with upper-case hex digits, while
    // "~", "-", "." and "_" stay as they are. Any other spelling would change the base string and
    // with it the signature.
    EXPECT_EQ(TOAuthUtil::urlEncodeRFC3986(QStringLiteral("a b~-._+/=\u00E9")),
              QStringLiteral("a%20b~-._%2B%2F%3D%C3%A9"));
    EXPECT_EQ(TOAuthToken(QStringLiteral("K"), QStringLiteral("S")).AsString(),
              QStringLiteral("oauth_token=K&oauth_token_secret=S"));
    struct Case {
        QByteArray body;
        TOAuthToken token;
        const char *why;
    } cases[] = {
        {"oauth_token=abc&oauth_token_secret=def&oauth_callback_confirmed=true",
         {QStringLiteral("abc"), QStringLiteral("def")},
         "a request token answer"},
        {"oauth_token_secret=s%2B1&oauth_token=t\n",
         {QStringLiteral("t"), QStringLiteral("s+1")},
         "any order; values decoded; a line end at the end"},
        {"oauth_token=abc", {}, "fewer than two entries: nothing"},
        {"<html>error</html>", {}, "not a token answer"},
    };
    // Entries are found by name, not by position. A body with a single entry gives an empty token,
    // even if that entry is oauth_token, so a caller doesn't get a key without its secret.
    for (const Case &c : cases) {
        EXPECT_EQ(OAuthTokenFromAnswer(c.body), c.token) << c.why;
    }
}

TEST(OAuthTest, TheTestServerRecomputesEverySignature)
{
    // An independent check end to end: the server signs again with Python's
    // hmac and answers 401 on any difference.
    nettest::TTestServer server;
    ASSERT_TRUE(server.Running()) << server.Failure();
    // Both secrets hold a character that must be encoded in the HMAC key, giving c%20s&t%2Fs. A
    // client that joined them raw would get a 401.
    const nlohmann::json oauth = {{"consumer_secret", "c s"}, {"token_secret", "t/s"}};
    server.SetRoutes({{{"path", "/api/x"}, {"body", "fine"}, {"oauth", oauth}}});
    const TOAuthConsumer consumer(QStringLiteral("ck"), QStringLiteral("c s"));
    const TOAuthToken token(QStringLiteral("tk"), QStringLiteral("t/s"));
    // Has the same key as the good token, so the 401 it expects can come from nothing but the
    // signature.
    const TOAuthToken wrong(QStringLiteral("tk"), QStringLiteral("t/x"));
    struct Case {
        QString pathAndQuery;
        const TOAuthToken *token;
        int status;
        const char *why;
    } cases[] = {
        {QStringLiteral("/api/x?q=a%20b%2Bc&type=release&per_page=15"), &token, 200, "query out of order, encoded"},
        {QStringLiteral("/api/x"), &token, 200, "no query of its own"},
        {QStringLiteral("/api/x?q=%C3%A9~"), &token, 200, "UTF-8 and a tilde"},
        {QStringLiteral("/api/x?q=1"), &wrong, 401, "another token secret"},
        {QStringLiteral("/api/x?q=1"), nullptr, 401, "no token at all"},
    };
    THttpTransport http;
    for (const Case &c : cases) {
        // Signed inside the loop, so that each request gets a timestamp and nonce of its own.
        // Host, path and query are all covered by the signature, so the URL must be sent exactly
        // as it is returned.
        const QString url = OAuthSignUrl(server.Url(c.pathAndQuery), consumer, c.token, QString(), OAuthStampNow());
        const TTransferResult r = http.Get(url, 1 << 20);
        EXPECT_EQ(r.Status, c.status) << c.why << " " << r.Body.toStdString();
    }
}

TEST(OAuthTest, ProbeSignsAsTheClientDoes)
{
    // The first published vector again, this time through the command line; the fixed nonce and
    // timestamp make the result comparable. The single quotes keep "&" from ending the shell
    // command.
    const std::string cmd = std::string(MELODEX_NETPROBE) +
                            " sign 'http://photos.example.net/photos?file=vacation.jpg&size=original'"
                            " --consumer dpf43f3p2l4k3l03:kd94hf93k423kf44 --token nnpp935s01sl7vtp:pfsferu6ol9j7j98"
                            " --nonce kllo9940pd9333jh --timestamp 1191242096 --version";
    std::string out;
    if (FILE *p = ::popen(cmd.c_str(), "r")) {
        char buf[4096];
        while (size_t n = std::fread(buf, 1, sizeof buf, p)) {
            out.append(buf, n);
        }
        ::pclose(p);
    }
    const nlohmann::json r = nlohmann::json::parse(out, nullptr, false);
    EXPECT_EQ(r.value("signature", ""), "tR3+Ty81lMeYAr/Fid0kMTYa/WM=");
    EXPECT_EQ(r.value("signed_url", ""),
              "http://photos.example.net/photos?oauth_consumer_key=dpf43f3p2l4k3l03&oauth_nonce=kllo9940pd9333jh&"
              "oauth_signature=tR3%2BTy81lMeYAr%2FFid0kMTYa%2FWM%3D&oauth_signature_method=HMAC-SHA1&oauth_timestamp="
              "1191242096&oauth_token=nnpp935s01sl7vtp&oauth_version=1.0&file=vacation.jpg&size=original");
}

} // namespace
