#pragma once

// The MusicBrainz client: albums looked up in the MusicBrainz web service
// (version 2, XML), with covers from the Cover Art Archive or from a store
// link of the release.
//
// A lookup is a chain of requests on the online session: a release search
// (or, for a text that is a release identifier, that release at once), then
// one release lookup for every match scored above 33, in the answer's order.
// Each release answer becomes a release of the results (TWebResults): the
// release row, a disc row per medium when there are several, a checked track
// row and a record per track; a release without tracks gets one record and
// no track row. When the release has a cover, its thumbnail is queued at the
// head of the queue, so that it is fetched before the next release.
//
// Nothing of an answer decides where a request goes beyond what is checked:
// a release identifier from an answer is used only when it is 36 characters
// of [0-9a-f-], otherwise the release is skipped; a store link gives cover
// addresses only on the image hosts of the store table.
//
// The server, the archive and the store table come from the caller (the
// window's settings, or a test's own server); https by default.

#include "online/lookuphooks.h"

#include <QByteArray>
#include <QString>

#include <vector>

class TOnlineSession;
class TWebResults;
struct TWebAnswer;
struct TWebRequest;

// One regional web site of the store whose links a release may carry: its
// domain without "www.", the address of its picture server and the two
// digits the server expects for that site.
struct TStoreSite {
    QString Domain;
    QString ImageBase; // scheme and host, "https://images-eu.ssl-images-amazon.com"
    QString Locale;
};
// The seven sites the program knows.
const std::vector<TStoreSite> &DefaultStoreSites();

struct TMusicBrainzOptions {
    // The service: requests go to Server + "/ws/2/release/...", a release's
    // page is WebSite + "/release/" + its identifier.
    QString Server = QStringLiteral("https://musicbrainz.org");
    QString WebSite = QStringLiteral("https://musicbrainz.org");
    // Covers: CoverArchive + "/release/" + identifier + "/front" (and
    // "/front-250" for the thumbnail).
    QString CoverArchive = QStringLiteral("https://coverartarchive.org");
    std::vector<TStoreSite> Stores = DefaultStoreSites();
};
// The options for the server of the settings ("musicbrainz.org", or an
// address with its scheme): https unless the setting names http; the
// release pages on the same server.
TMusicBrainzOptions MusicBrainzOptionsFor(const QString &server);

// What a release lookup asks to include.
inline constexpr char MusicBrainzIncludes[] = "artist-credits+labels+isrcs+recordings+url-rels++release-groups";

// A search text that names a release: 36 characters with four "-" (after
// trimming).
bool LooksLikeReleaseId(const QString &text);
// An identifier from an answer that may go into an address: 36 characters,
// each a lower-case hexadecimal digit or "-".
bool IsSafeReleaseId(const QString &id);
// The search text without the characters the service's query syntax gives a
// meaning: | ! ( ) { } [ ] ^ " ~ * ? : \ /
QString CleanMusicBrainzSearch(const QString &text);

// The first request of a lookup for the search edit's text: the release
// itself (mbElement) for an identifier, else the search (mbIndex); both with
// the server as Param. Null (empty address) for an empty text.
TWebRequest MusicBrainzFirstRequest(const QString &text, const TMusicBrainzOptions &options);
// The lookup of one release.
QString MusicBrainzReleaseUrl(const TMusicBrainzOptions &options, const QString &id);

// A search answer: the releases scored above 33, in order. Ok is false when
// the answer is not XML; an answer that holds an "error" element gives none.
struct TMbSearch {
    bool Ok = false;
    std::vector<QString> Ids;
};
TMbSearch ParseMusicBrainzSearch(const QByteArray &xml);

// A release answer added to Results. Release is the release's index, -1
// when nothing was added (not XML, an "error" element, no release, an
// identifier that is not safe). ThumbUrl is the thumbnail to queue (the row
// already names its position, taken from Results). DiscWord is the language
// text of a disc ("Disc") for media without a title.
struct TMbRelease {
    bool Ok = false;
    int Release = -1;
    QString ThumbUrl;
};
TMbRelease ParseMusicBrainzRelease(const QByteArray &xml, const TMusicBrainzOptions &options, TWebResults &results,
                                   const QString &discWord);

class TMusicBrainzClient {
public:
    // Registers the handlers of the search and release answers on Session.
    TMusicBrainzClient(TOnlineSession &session, TWebResults &results, TLookupHooks hooks);

    // Queues the first request for the search edit's Text; false (nothing
    // queued) when the text is empty. The caller has emptied the results
    // and started a new worker.
    bool Lookup(const QString &text, const TMusicBrainzOptions &options);

private:
    bool onSearch(const TWebAnswer &answer);
    bool onRelease(const TWebAnswer &answer);

    TOnlineSession &session_;
    TWebResults &results_;
    TLookupHooks hooks_;
    TMusicBrainzOptions options_;
};
