#pragma once

// OAuth 1.0 signing of GET requests with HMAC-SHA1 (RFC 5849), every OAuth
// parameter in the query string, no Authorization header.
//
// The signature base string follows RFC 5849 section 3.4.1 to the letter:
// the scheme and host lower-cased, a default port dropped, the OAuth
// parameters and the query's own pairs percent-encoded and sorted. Any
// server that checks signatures the standard way accepts it, whatever its
// host name and whatever order the caller wrote its query in.
//
// The parameters travel in the query string, in the order of their names,
// before the URL's own query:
//
//   TOAuthRequest r(url);
//   r.FromConsumerAndToken(consumer, &token, verifier);
//   r.Sign_Request(TOAuthSignatureMethod_HMAC_SHA1(), consumer, &token);
//   queue(r.SignedUrl());
//
// A signed URL carries the token and the signature: it goes to the HTTP
// worker and nowhere else (no log, no message). Empty credentials still give
// a well-formed request; the service refuses it.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// The program's credentials with the service.
struct TOAuthConsumer {
    QString Key;
    QString Secret;
    QString Callback_URL; // kept, never sent

    TOAuthConsumer() = default;
    TOAuthConsumer(QString key, QString secret, QString callback = QString())
        : Key(std::move(key)), Secret(std::move(secret)), Callback_URL(std::move(callback))
    {
    }
};

// A request token or an access token.
struct TOAuthToken {
    QString Key;
    QString Secret;

    TOAuthToken() = default;
    TOAuthToken(QString key, QString secret) : Key(std::move(key)), Secret(std::move(secret)) {}
    // "oauth_token=" + Key + "&oauth_token_secret=" + Secret.
    QString AsString() const;
    bool operator==(const TOAuthToken &) const = default;
};

// When a request is signed and its nonce.
struct TOAuthStamp {
    QString Timestamp; // whole seconds since 1970-01-01 UTC
    QString Nonce;
};
// The UTC clock now and a nonce that no other request of this run shares
// (32 upper-case hexadecimal digits of an MD5 digest).
TOAuthStamp OAuthStampNow();
// Where the clients take their stamps from; tests and the probe fix them.
using TOAuthStamper = std::function<TOAuthStamp()>;

class TOAuthUtil {
public:
    // RFC 3986 percent-encoding of Text's UTF-8 bytes: letters, digits, "-",
    // ".", "_" and "~" stay, every other byte becomes "%" and two upper-case
    // hexadecimal digits.
    static QString urlEncodeRFC3986(const QString &text);
    static QByteArray encodeBytes(const QByteArray &bytes);
};

class TOAuthRequest;

class TOAuthSignatureMethod {
public:
    virtual ~TOAuthSignatureMethod() = default;
    // The value of oauth_signature_method.
    virtual QString get_name() const = 0;
    // The signature of Request, not yet percent-encoded. Token may be null.
    virtual QString Build_Signature(TOAuthRequest &request, const TOAuthConsumer &consumer,
                                    const TOAuthToken *token) const = 0;
};

class TOAuthSignatureMethod_HMAC_SHA1 : public TOAuthSignatureMethod {
public:
    QString get_name() const override { return QStringLiteral("HMAC-SHA1"); }
    // Base64 of the HMAC-SHA1 of the request's base string under the key
    // "consumer secret&token secret" (both percent-encoded; without a token
    // the key ends with the "&"). Leaves the base string in the request.
    QString Build_Signature(TOAuthRequest &request, const TOAuthConsumer &consumer,
                            const TOAuthToken *token) const override;
};

class TOAuthRequest {
public:
    using Parameter = std::pair<QString, QString>; // name, value (not encoded)

    explicit TOAuthRequest(QString httpUrl);

    const QString &HTTPURL() const { return url_; }
    // The URL without its query (and fragment), as given.
    const QString &UrlWithoutQuery() const { return withoutQuery_; }
    // What follows the "?"; empty when there is none.
    const QString &Fields() const { return fields_; }

    // "1.0" unless written; an empty version sends no oauth_version.
    QString Version = QStringLiteral("1.0");

    // Fills the OAuth parameters: the consumer key, the stamp's nonce and
    // timestamp, the token's key when a token is given (also an empty one),
    // the verifier when not empty, and the version.
    TOAuthRequest &FromConsumerAndToken(const TOAuthConsumer &consumer, const TOAuthToken *token, const QString &verify,
                                        const TOAuthStamp &stamp = OAuthStampNow());
    // Adds oauth_signature_method and oauth_signature; BaseString and
    // GetString are then set. Called once, with the consumer and token given
    // to FromConsumerAndToken.
    void Sign_Request(const TOAuthSignatureMethod &method, const TOAuthConsumer &consumer, const TOAuthToken *token);
    QString Build_Signature(const TOAuthSignatureMethod &method, const TOAuthConsumer &consumer,
                            const TOAuthToken *token);

    // The OAuth parameters, in the order of their names.
    const std::vector<Parameter> &Parameters() const { return params_; }
    void RemoveParameter(const QString &name);

    // RFC 5849 section 3.4.1.2: scheme and host lower-cased, the port only
    // when it is not the scheme's default, the path ("/" when empty).
    QString BaseStringUri() const;
    // Section 3.4.1.3: the OAuth parameters but the signature and the URL's
    // own query pairs (decoded, encoded again), sorted by name and value,
    // each "name=value", joined by "&".
    QString NormalizedParameters() const;
    // "GET&" + encoded base URI + "&" + encoded parameter string; also kept
    // as the base string of the last signature.
    QString SignatureBaseString() const;
    const QString &BaseString() const { return baseString_; }
    void SetBaseString(QString s) { baseString_ = std::move(s); }

    // The signed query: the OAuth parameters in order, each value encoded.
    const QString &GetString() const { return getString_; }
    // The URL to send: the URL without its query, "?", GetString, and "&"
    // with the URL's own query when it had one.
    QString SignedUrl() const;

private:
    void insertSorted(const QString &name, const QString &value);

    QString url_;
    QString withoutQuery_;
    QString fields_;
    std::vector<Parameter> params_;
    QString baseString_;
    QString getString_;
};

// Signs Url for a GET as above and returns the URL to send.
QString OAuthSignUrl(const QString &url, const TOAuthConsumer &consumer, const TOAuthToken *token,
                     const QString &verifier, const TOAuthStamp &stamp);

// Splits a token answer ("oauth_token=K&oauth_token_secret=S&...") into a
// token; both parts stay empty unless the answer holds at least two entries.
TOAuthToken OAuthTokenFromAnswer(const QByteArray &body);
