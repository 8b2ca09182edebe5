// netprobe sign URL --consumer KEY:SECRET [--token KEY:SECRET] [--verifier V]
// --nonce N --timestamp T [--version]: signs a GET of URL by OAuth 1.0
// HMAC-SHA1 as the Discogs client does and prints {"base_string",
// "signature", "signed_url"}. --version adds oauth_version=1.0 (the program
// always sends it; the RFC's own example has none). Only for checks against
// published vectors or a server of one's own: the output holds what a signed
// request reveals.

#include "netprobe.h"

#include "online/oauth.h"

#include <QString>

#include <cstdio>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: netprobe sign URL --consumer KEY:SECRET [--token KEY:SECRET] [--verifier V] "
                         "--nonce N --timestamp T [--version]\n");
    return 2;
}

// KEY:SECRET, split at the first colon (a secret may hold more).
bool splitPair(const std::string &text, QString &key, QString &secret)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    key = QString::fromStdString(text.substr(0, colon));
    secret = QString::fromStdString(text.substr(colon + 1));
    return true;
}

int signCommand(const std::vector<std::string> &args)
{
    QString url;
    TOAuthConsumer consumer;
    TOAuthToken token;
    bool haveConsumer = false;
    bool haveToken = false;
    bool version = false;
    QString verifier;
    TOAuthStamp stamp;
    bool haveNonce = false;
    bool haveTimestamp = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--consumer" && hasValue) {
            haveConsumer = splitPair(args[++i], consumer.Key, consumer.Secret);
        } else if (a == "--token" && hasValue) {
            haveToken = splitPair(args[++i], token.Key, token.Secret);
            if (!haveToken) {
                return usage();
            }
        } else if (a == "--verifier" && hasValue) {
            verifier = QString::fromStdString(args[++i]);
        } else if (a == "--nonce" && hasValue) {
            stamp.Nonce = QString::fromStdString(args[++i]);
            haveNonce = true;
        } else if (a == "--timestamp" && hasValue) {
            stamp.Timestamp = QString::fromStdString(args[++i]);
            haveTimestamp = true;
        } else if (a == "--version") {
            version = true;
        } else if (url.isEmpty() && a.rfind("--", 0) != 0) {
            url = QString::fromStdString(a);
        } else {
            return usage();
        }
    }
    if (url.isEmpty() || !haveConsumer || !haveNonce || !haveTimestamp) {
        return usage();
    }
    TOAuthRequest request(url);
    if (!version) {
        request.Version.clear();
    }
    const TOAuthToken *t = haveToken ? &token : nullptr;
    request.FromConsumerAndToken(consumer, t, verifier, stamp);
    request.Sign_Request(TOAuthSignatureMethod_HMAC_SHA1(), consumer, t);
    QString signature;
    for (const auto &[name, value] : request.Parameters()) {
        if (name == QLatin1String("oauth_signature")) {
            signature = value;
        }
    }
    netprobe::Json out;
    out["base_string"] = request.BaseString().toStdString();
    out["signature"] = signature.toStdString();
    out["signed_url"] = request.SignedUrl().toStdString();
    std::printf("%s\n", out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    return 0;
}

} // namespace

NETPROBE_COMMAND("sign", signCommand,
                 "sign URL --consumer KEY:SECRET [--token KEY:SECRET] [--verifier V] --nonce N --timestamp T "
                 "[--version]: OAuth 1.0 HMAC-SHA1; {base_string, signature, signed_url}");
