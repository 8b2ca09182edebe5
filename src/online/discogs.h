#pragma once

// The Discogs client: releases looked up in the Discogs REST API (JSON),
// every request signed by OAuth 1.0 with the program's consumer credentials
// and the user's access token (oauth.h).
//
// A lookup is a chain of requests on the online session:
// 1. the identity check with the stored token;
// 2. when the service refuses it (any failure but a connect time-out), the
//    authorisation: a request token, the service's authorisation page opened
//    in the user's browser, the code the page shows asked in an input box
//    (opened, never waited for: the operation stays under way until the
//    answer), then the access token, which the window keeps;
// 3. the search (at most 15 results, filtered by format), or for a text that
//    is a release number that release at once;
// 4. one request per release, each answer a release of the results with its
//    thumbnail queued at the head of the queue.
//
// Safe forms: a release id from an answer goes into an address only as a
// positive integer, otherwise the result is skipped; the request token is
// percent-encoded into the authorisation page's address; a release's page
// from an answer becomes the row's link only when it is http or https, and
// cover addresses only when they are. Signed addresses carry the token: they
// go to the worker and nowhere else.

#include "online/lookuphooks.h"
#include "online/oauth.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TOnlineSession;
class TWebResults;
struct TWebAnswer;

struct TDiscogsOptions {
    // The API and the web site (the authorisation page).
    QString Api = QStringLiteral("https://api.discogs.com");
    QString WebSite = QStringLiteral("https://www.discogs.com");
    // The program's credentials (settings).
    TOAuthConsumer Consumer;
    // False: a leading "The " of artist names goes to the end ("Band, The").
    bool MoveThe = true;
    // True: vinyl side positions (A3) stay as they are; false: sides become
    // discs (A3: disc 1, track 3).
    bool Vinyl = false;
    // The lower-cased text of the any-format choice of the format button.
    QString AnyFormat = QStringLiteral("any format");
    // Where the signatures' time and nonce come from.
    TOAuthStamper Stamp = OAuthStampNow;
};

// What the client asks of the window beyond the lookup hooks. All on the
// main thread.
struct TDiscogsHooks {
    TLookupHooks lookup;
    // Opens the authorisation page in the user's browser.
    std::function<bool(const QString &url)> openPage;
    // Asks for a line of text (caption, prompt) without waiting: Answer is
    // called later with true and the text, or false when cancelled.
    std::function<void(const QString &caption, const QString &prompt,
                       std::function<void(bool ok, const QString &text)> answer)>
        askText;
    // A new access token to keep (the settings, then the keyring).
    std::function<void(const TOAuthToken &token)> keepToken;
};

// "The Band" as "Band, The" unless MoveThe (a lower-case "the " stays).
QString MoveTheToEnd(const QString &name, bool moveThe);

// The search edit's text without "#", "?", "(", ")" and '"', trimmed.
QString CleanDiscogsSearch(const QString &text);
// The release number a text stands for: a positive integer of digits only;
// 0 otherwise (the text is searched).
qint64 DiscogsReleaseNumber(const QString &text);

// A search answer: the release ids to look up, in order, of the results of
// type "release" whose formats hold Filter ("cd"; AnyFormat: all). Message
// is the service's "message" (nothing is then found); Ok false: not JSON.
struct TDiscogsSearch {
    bool Ok = false;
    QString Message;
    std::vector<qint64> Ids;
};
TDiscogsSearch ParseDiscogsSearch(const QByteArray &json, const QString &filter, const QString &anyFormat);

// A release answer added to Results (see ParseMusicBrainzRelease).
struct TDiscogsRelease {
    bool Ok = false;
    QString Message;
    int Release = -1;
    QString ThumbUrl;
};
TDiscogsRelease ParseDiscogsRelease(const QByteArray &json, const TDiscogsOptions &options, TWebResults &results);

// The addresses of the API.
QString DiscogsIdentityUrl(const TDiscogsOptions &options);
QString DiscogsRequestTokenUrl(const TDiscogsOptions &options);
QString DiscogsAccessTokenUrl(const TDiscogsOptions &options);
QString DiscogsSearchUrl(const TDiscogsOptions &options, const QString &text);
QString DiscogsReleaseUrl(const TDiscogsOptions &options, qint64 id);
QString DiscogsAuthorizeUrl(const TDiscogsOptions &options, const QString &requestToken);

class TDiscogsClient {
public:
    // Registers the handlers of the answers on Session, and the
    // authorisation that a refused identity check starts.
    TDiscogsClient(TOnlineSession &session, TWebResults &results, TDiscogsHooks hooks);

    // Starts a lookup of the search edit's Text with the format Filter (the
    // lower-cased caption of the format button) and the stored Token. False
    // (nothing queued) when the text is empty, or when the consumer
    // credentials are missing (said in the panel's status line).
    bool Lookup(const QString &text, const QString &filter, const TOAuthToken &token, const TDiscogsOptions &options);

    // The token the lookups sign with (the stored one, or a new one).
    const TOAuthToken &Token() const { return token_; }

private:
    QString sign(const QString &url, const TOAuthToken *token, const QString &verifier = QString()) const;
    void search(const QString &filter);
    void authorise(const QString &filter);
    bool onIdentity(const TWebAnswer &answer);
    bool onRequestToken(const TWebAnswer &answer);
    bool onAccessToken(const TWebAnswer &answer);
    bool onSearch(const TWebAnswer &answer);
    bool onRelease(const TWebAnswer &answer);

    TOnlineSession &session_;
    TWebResults &results_;
    TDiscogsHooks hooks_;
    TDiscogsOptions options_;
    TOAuthToken token_;
    QString text_; // the search edit's text of the running lookup
    // Tells a late answer of the input box whether the client still stands.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
