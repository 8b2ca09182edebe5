/*
 * Signs the URL of a GET request by adding OAuth parameters to its query, and reads a token out of
 * the service's answer. OAuthSignUrl shows the order the steps need: the constructor splits the
 * URL, FromConsumerAndToken fills a sorted parameter list, Sign_Request signs that list together
 * with the URL's own query, and SignedUrl puts the result together. The signature is computed over
 * decoded and re-encoded pairs, while the URL's own query is sent as it was written.
 */
#include "online/oauth.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <atomic>

namespace {

// Plain byte ranges do not depend on the locale, and no byte from 128 up passes, so each byte of a
// multi-byte UTF-8 character gets encoded.
bool unreserved(unsigned char b)
{
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '-' || b == '.' ||
           b == '_' || b == '~';
}

// Form decoding of one query name or value: "+" is a blank, "%XX" a byte.
QByteArray formDecode(QByteArray s)
{
    // The blanks must come first. Done after the percent-decoding, this would also turn a decoded
    // "%2B" into a blank; in this order "a%2Bb+c" gives "a+b c".
    s.replace('+', ' ');
    return QByteArray::fromPercentEncoding(s);
}

QString encodeLatin(const QByteArray &bytes)
{
    return QString::fromLatin1(TOAuthUtil::encodeBytes(bytes));
}

} // namespace

QString TOAuthToken::AsString() const
{
    return QStringLiteral("oauth_token=") + Key + QStringLiteral("&oauth_token_secret=") + Secret;
}

TOAuthStamp OAuthStampNow()
{
    // The counter alone keeps nonces apart within a run; the random part
    // keeps two runs started in the same second apart.
    static std::atomic<uint64_t> counter{0};
    // Drawn once, on the first call, and then shared by all stamps of the run.
    static const quint64 runSalt = QRandomGenerator::system()->generate64();
    TOAuthStamp stamp;
    stamp.Timestamp = QString::number(QDateTime::currentSecsSinceEpoch());
    // The slashes keep the parts apart, so digits cannot move from the salt to the counter and
    // give the same seed. fetch_add hands each caller its own number, also when several threads
    // ask at once.
    const QByteArray seed = stamp.Timestamp.toLatin1() + '/' + QByteArray::number(runSalt, 16) + '/' +
                            QByteArray::number(quint64(counter.fetch_add(1)));
    stamp.Nonce = QString::fromLatin1(QCryptographicHash::hash(seed, QCryptographicHash::Md5).toHex().toUpper());
    return stamp;
}

QByteArray TOAuthUtil::encodeBytes(const QByteArray &bytes)
{
    static const char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    // Three characters for each byte is the worst case, so the loop never has to grow the buffer.
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        // char may be signed; without the cast a byte from 128 up could give a negative index into
        // kHex. The two bytes of "é", C3 and A9, come out as "%C3%A9".
        const auto b = static_cast<unsigned char>(c);
        if (unreserved(b)) {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
        }
    }
    return out;
}

QString TOAuthUtil::urlEncodeRFC3986(const QString &text)
{
    return encodeLatin(text.toUtf8());
}

QString TOAuthSignatureMethod_HMAC_SHA1::Build_Signature(TOAuthRequest &request, const TOAuthConsumer &consumer,
                                                         const TOAuthToken *token) const
{
    // NormalizedParameters skips an old signature anyway, but Sign_Request inserts the new one
    // afterwards and the list would then hold two.
    request.RemoveParameter(QStringLiteral("oauth_signature"));
    const QString base = request.SignatureBaseString();
    request.SetBaseString(base);
    // Encoding turns an "&" inside a secret into "%26", so the one added here is the only
    // separator in the key.
    QString key = TOAuthUtil::urlEncodeRFC3986(consumer.Secret) + QLatin1Char('&');
    if (token != nullptr) {
        key += TOAuthUtil::urlEncodeRFC3986(token->Secret);
    }
    // Both are plain ASCII after the encoding.
    const QByteArray k = key.toLatin1();
    const QByteArray data = base.toLatin1();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (HMAC(EVP_sha1(), k.constData(), int(k.size()), reinterpret_cast<const unsigned char *>(data.constData()),
             size_t(data.size()), digest, &length) == nullptr) {
        // An empty string tells the caller that the HMAC failed; a SHA-1 digest of 20 bytes gives
        // 28 Base64 characters.
        return QString();
    }
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toBase64());
}

TOAuthRequest::TOAuthRequest(QString httpUrl) : url_(std::move(httpUrl))
{
    qsizetype end = url_.indexOf(QLatin1Char('#'));
    if (end < 0) {
        end = url_.size();
    }
    const qsizetype q = url_.indexOf(QLatin1Char('?'));
    if (q >= 0 && q < end) {
        withoutQuery_ = url_.left(q);
        fields_ = url_.mid(q + 1, end - q - 1);
    } else {
        withoutQuery_ = url_.left(end);
    }
}

void TOAuthRequest::insertSorted(const QString &name, const QString &value)
{
    // The binary search needs params_ sorted by name, which holds because this is the only place
    // that inserts. An equal name goes behind those already there.
    const auto at = std::upper_bound(params_.begin(), params_.end(), name,
                                     [](const QString &n, const Parameter &p) { return n < p.first; });
    params_.insert(at, Parameter(name, value));
}

void TOAuthRequest::RemoveParameter(const QString &name)
{
    // remove_if keeps the order of what remains, so the list stays sorted for insertSorted.
    params_.erase(std::remove_if(params_.begin(), params_.end(), [&](const Parameter &p) { return p.first == name; }),
                  params_.end());
}

TOAuthRequest &TOAuthRequest::FromConsumerAndToken(const TOAuthConsumer &consumer, const TOAuthToken *token,
                                                   const QString &verify, const TOAuthStamp &stamp)
{
    // Drops what an earlier call left, a signature included.
    params_.clear();
    insertSorted(QStringLiteral("oauth_consumer_key"), consumer.Key);
    insertSorted(QStringLiteral("oauth_nonce"), stamp.Nonce);
    insertSorted(QStringLiteral("oauth_timestamp"), stamp.Timestamp);
    if (token != nullptr) {
        insertSorted(QStringLiteral("oauth_token"), token->Key);
    }
    if (!verify.isEmpty()) {
        insertSorted(QStringLiteral("oauth_verifier"), verify);
    }
    if (!Version.isEmpty()) {
        insertSorted(QStringLiteral("oauth_version"), Version);
    }
    return *this;
}

QString TOAuthRequest::Build_Signature(const TOAuthSignatureMethod &method, const TOAuthConsumer &consumer,
                                       const TOAuthToken *token)
{
    return method.Build_Signature(*this, consumer, token);
}

void TOAuthRequest::Sign_Request(const TOAuthSignatureMethod &method, const TOAuthConsumer &consumer,
                                 const TOAuthToken *token)
{
    RemoveParameter(QStringLiteral("oauth_signature_method"));
    // The signature covers the method's name, so the name must be in the list before signing; the
    // signature itself can only follow.
    insertSorted(QStringLiteral("oauth_signature_method"), method.get_name());
    const QString signature = Build_Signature(method, consumer, token);
    insertSorted(QStringLiteral("oauth_signature"), signature);
    QStringList parts;
    parts.reserve(qsizetype(params_.size()));
    for (const auto &[name, value] : params_) {
        // Names need no encoding here, as the ones inserted consist of letters and "_". Values do:
        // the "+", "/" and "=" of a Base64 signature become "%2B", "%2F" and "%3D".
        parts.append(name + QLatin1Char('=') + TOAuthUtil::urlEncodeRFC3986(value));
    }
    getString_ = parts.join(QLatin1Char('&'));
}

QString TOAuthRequest::BaseStringUri() const
{
    const qsizetype sep = withoutQuery_.indexOf(QStringLiteral("://"));
    if (sep < 0) {
        return withoutQuery_;
    }
    const QString scheme = withoutQuery_.left(sep).toLower();
    const qsizetype authStart = sep + 3;
    qsizetype pathStart = withoutQuery_.indexOf(QLatin1Char('/'), authStart);
    if (pathStart < 0) {
        pathStart = withoutQuery_.size();
    }
    QString authority = withoutQuery_.mid(authStart, pathStart - authStart);
    if (const qsizetype at = authority.lastIndexOf(QLatin1Char('@')); at >= 0) {
        authority = authority.mid(at + 1); // user information is no part of it
    }
    QString host = authority;
    QString port;
    // A port follows the last ":" unless that colon lies inside an IPv6
    // literal ("[::1]").
    const qsizetype colon = authority.lastIndexOf(QLatin1Char(':'));
    // In "[::1]:8080" the last colon lies behind the bracket and starts a port; in "[::1]" it does
    // not. Without a bracket the search gives -1 and any colon counts.
    if (colon >= 0 && colon > authority.lastIndexOf(QLatin1Char(']'))) {
        host = authority.left(colon);
        port = authority.mid(colon + 1);
    }
    host = host.toLower();
    const bool defaultPort = port.isEmpty() || (scheme == QLatin1String("http") && port == QLatin1String("80")) ||
                             (scheme == QLatin1String("https") && port == QLatin1String("443"));
    QString path = withoutQuery_.mid(pathStart);
    if (path.isEmpty()) {
        path = QStringLiteral("/");
    }
    return scheme + QStringLiteral("://") + host + (defaultPort ? QString() : QLatin1Char(':') + port) + path;
}

QString TOAuthRequest::NormalizedParameters() const
{
    std::vector<std::pair<QByteArray, QByteArray>> pairs;
    for (const auto &[name, value] : params_) {
        if (name != QLatin1String("oauth_signature")) {
            pairs.emplace_back(TOAuthUtil::encodeBytes(name.toUtf8()), TOAuthUtil::encodeBytes(value.toUtf8()));
        }
    }
    if (!fields_.isEmpty()) {
        for (const QByteArray &item : fields_.toUtf8().split('&')) {
            if (item.isEmpty()) {
                continue;
            }
            // An item without "=" is signed as a name with an empty value, so "flag" becomes
            // "flag=".
            const qsizetype eq = item.indexOf('=');
            const QByteArray name = eq < 0 ? item : item.left(eq);
            const QByteArray value = eq < 0 ? QByteArray() : item.mid(eq + 1);
            pairs.emplace_back(TOAuthUtil::encodeBytes(formDecode(name)), TOAuthUtil::encodeBytes(formDecode(value)));
        }
    }
    // Sorting follows the encoding because the order is that of the encoded bytes. Pairs with the
    // same name are ordered by value, and duplicates stay.
    std::sort(pairs.begin(), pairs.end());
    QByteArray out;
    for (const auto &[name, value] : pairs) {
        if (!out.isEmpty()) {
            out += '&';
        }
        out += name + '=' + value;
    }
    return QString::fromLatin1(out);
}

QString TOAuthRequest::SignatureBaseString() const
{
    // The parameter string is already encoded and is encoded here a second time as a whole: a
    // blank in a value is "%20" there and "%2520" in the base string.
    return QStringLiteral("GET&") + TOAuthUtil::urlEncodeRFC3986(BaseStringUri()) + QLatin1Char('&') +
           TOAuthUtil::urlEncodeRFC3986(NormalizedParameters());
}

QString TOAuthRequest::SignedUrl() const
{
    // Needs Sign_Request to have run, since getString_ is empty until then. A fragment of the
    // original URL is not sent.
    QString out = withoutQuery_ + QLatin1Char('?') + getString_;
    if (!fields_.isEmpty()) {
        out += QLatin1Char('&') + fields_;
    }
    return out;
}

QString OAuthSignUrl(const QString &url, const TOAuthConsumer &consumer, const TOAuthToken *token,
                     const QString &verifier, const TOAuthStamp &stamp)
{
    TOAuthRequest request(url);
    request.FromConsumerAndToken(consumer, token, verifier, stamp);
    // The token must be the one passed above: its key went into the parameters, its secret goes
    // into the signing key.
    request.Sign_Request(TOAuthSignatureMethod_HMAC_SHA1(), consumer, token);
    return request.SignedUrl();
}

TOAuthToken OAuthTokenFromAnswer(const QByteArray &body)
{
    const QList<QByteArray> entries = body.trimmed().split('&');
    TOAuthToken token;
    if (entries.size() < 2) {
        return token;
    }
    for (const QByteArray &entry : entries) {
        const qsizetype eq = entry.indexOf('=');
        if (eq < 0) {
            continue;
        }
        // Only the first "=" splits, so a value may hold more of them. The name is compared as
        // received, the value is decoded: "oauth_token=a%2Fb" gives the key "a/b". A repeated name
        // overwrites the earlier value.
        const QByteArray name = entry.left(eq);
        const QString value = QString::fromUtf8(formDecode(entry.mid(eq + 1)));
        if (name == "oauth_token") {
            token.Key = value;
        } else if (name == "oauth_token_secret") {
            token.Secret = value;
        }
    }
    return token;
}
