/*
 * Turns a search text into web service requests and the XML answers into result rows and track
 * records. The free functions build addresses and read answers without touching the session; the
 * client class ties them together through two handlers that the session calls by request type.
 * Lookup queues the first request, onSearch queues one request per accepted identifier, and
 * onRelease has the answer written into the results and queues its thumbnail. The options of the
 * lookup and the results' thumbnail index carry over between these steps, so Lookup must store the
 * one and reset the other before any answer arrives.
 */
#include "online/musicbrainz.h"

#include "metadata/metadata.h"
#include "metadata/toolkit/text.h"
#include "online/onlinesession.h"
#include "online/urlencode.h"
#include "online/webrequest.h"
#include "online/webresults.h"
#include "ui/main/core/langformat.h"

#include <QRegularExpression>

#include <pugixml.hpp>

#include <cstring>
#include <memory>

namespace {

// The three ways the answers are read.

// The first element named Name among all descendants of Node, depth first
// in document order.
pugi::xml_node find(pugi::xml_node node, const char *name)
{
    // A null node gives a null node back, so calls can be chained without testing each step: a
    // missing element simply ends in empty text or a zero count.
    if (!node) {
        return {};
    }
    return node.find_node(
        [name](pugi::xml_node n) { return n.type() == pugi::node_element && std::strcmp(n.name(), name) == 0; });
}

// The text of the first direct child named Name; Default when there is none.
QString value(pugi::xml_node node, const char *name, const QString &fallback = QString())
{
    // Looks at direct children, unlike find, which goes down to any depth. An element that is
    // present but empty gives an empty string, not the fallback.
    const pugi::xml_node child = node ? node.child(name) : pugi::xml_node();
    if (!child) {
        return fallback;
    }
    return QString::fromUtf8(child.text().get());
}

// The attribute Name of Node itself; Default when it is missing or empty.
QString attribute(pugi::xml_node node, const char *name, const QString &fallback = QString())
{
    // pugixml gives "" for a missing attribute, so missing and empty look the same here and both
    // take the fallback.
    const QString v = node ? QString::fromUtf8(node.attribute(name).value()) : QString();
    return v.isEmpty() ? fallback : v;
}

// An integer attribute: 0 when missing or not a number.
int intAttribute(pugi::xml_node node, const char *name)
{
    bool ok = false;
    const int v = attribute(node, name).trimmed().toInt(&ok);
    return ok ? v : 0;
}

// The whole trimmed text must be a number that fits an int: " 12 " gives 12, while "12a", an empty
// text or an overflow gives the fallback.
int toIntOr(const QString &text, int fallback)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

// False for anything pugixml cannot parse. The document may then hold part of a tree, so callers
// return before reading it.
bool load(pugi::xml_document &doc, const QByteArray &xml)
{
    return bool(doc.load_buffer(xml.constData(), size_t(xml.size())));
}

// Three texts built up side by side from the same artists. All are empty when the release or track
// has no credit.
struct Credit {
    QString names;
    QString sortNames;
    QString ids;
};

// The artists of a credit: names and sort names joined by the credits' join
// phrases, identifiers by "/".
Credit readCredit(pugi::xml_node credit)
{
    Credit c;
    if (!credit) {
        return c;
    }
    // Each join phrase belongs to the artist before it: "A" with the phrase " & " followed by "B"
    // without one gives "A & B", and the identifiers x and y give "x/y". A phrase after the last
    // artist stays in the text, which is why callers trim the names.
    for (pugi::xml_node n = credit.child("name-credit"); n; n = n.next_sibling("name-credit")) {
        // The name is read from the artist element, not from a name that may stand directly in the
        // name-credit.
        const pugi::xml_node artist = find(n, "artist");
        const QString join = attribute(n, "joinphrase");
        c.names += value(artist, "name") + join;
        c.sortNames += value(artist, "sort-name") + join;
        if (!c.ids.isEmpty()) {
            c.ids += QLatin1Char('/');
        }
        c.ids += attribute(artist, "id");
    }
    return c;
}

// The addresses of a small and a full picture, and the text for the row's t2 column. An empty
// thumb means that there is no cover.
struct Covers {
    QString thumb;
    QString full;
    QString marker;
};

// A store link: "http(s)://[www.]domain[:port]/.../ASIN[...]".
Covers storeCovers(const QString &target, const std::vector<TStoreSite> &stores)
{
    static const QRegularExpression link(
        QStringLiteral("^http[s]*://(www.)?(.*?)(\\:[0-9]+)?/.*/([0-9B][0-9A-Z]{9})([^0-9A-Z]|$)"));
    const QRegularExpressionMatch m = link.match(target);
    if (!m.hasMatch()) {
        return {};
    }
    const QString domain = m.captured(2);
    const QString asin = m.captured(4);
    // The link's host serves as a key into the table and must equal an entry exactly, case
    // included. The address itself is built from the entry, so of the link just the code gets into
    // it: for amazon.de the thumbnail ends in "/images/P/B00000ABCD.03.SZZZZZZZ.jpg".
    for (const TStoreSite &site : stores) {
        if (site.Domain == domain) {
            const QString base = site.ImageBase + QStringLiteral("/images/P/") + asin + QLatin1Char('.') + site.Locale;
            return {base + QStringLiteral(".SZZZZZZZ.jpg"), base + QStringLiteral(".LZZZZZZZ.jpg"),
                    QStringLiteral("---")};
        }
    }
    return {};
}

// Any other text, the empty one included, counts as false.
bool readsAsTrue(const QString &text)
{
    const QString t = text.trimmed();
    return t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1");
}

// An empty value is left out, so callers can pass on whatever the answer gave without testing it,
// and the record gets no empty field.
void set(TMetaData &record, const char *name, const QString &v)
{
    if (!v.isEmpty()) {
        record.SetValue(QString::fromLatin1(name), v);
    }
}

} // namespace

// Built at the first call and kept until the program ends, so the reference stays valid. Every
// TMusicBrainzOptions starts with its own copy in Stores.
const std::vector<TStoreSite> &DefaultStoreSites()
{
    static const std::vector<TStoreSite> sites = {
        {QStringLiteral("amazon.com"), QStringLiteral("https://images-na.ssl-images-amazon.com"), QStringLiteral("01")},
        {QStringLiteral("amazon.ca"), QStringLiteral("https://images-na.ssl-images-amazon.com"), QStringLiteral("01")},
        {QStringLiteral("amazon.co.uk"), QStringLiteral("https://images-eu.ssl-images-amazon.com"),
         QStringLiteral("02")},
        {QStringLiteral("amazon.de"), QStringLiteral("https://images-eu.ssl-images-amazon.com"), QStringLiteral("03")},
        {QStringLiteral("amazon.fr"), QStringLiteral("https://images-eu.ssl-images-amazon.com"), QStringLiteral("08")},
        {QStringLiteral("amazon.co.jp"), QStringLiteral("https://images-fe.ssl-images-amazon.com"),
         QStringLiteral("09")},
        {QStringLiteral("amazon.it"), QStringLiteral("https://images-eu.ssl-images-amazon.com"), QStringLiteral("29")},
    };
    return sites;
}

TMusicBrainzOptions MusicBrainzOptionsFor(const QString &server)
{
    TMusicBrainzOptions o;
    QString s = server.trimmed();
    while (s.endsWith(QLatin1Char('/'))) {
        s.chop(1);
    }
    // Blank or nothing but slashes: the default server stays.
    if (s.isEmpty()) {
        return o;
    }
    if (!s.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
        !s.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        s = QStringLiteral("https://") + s;
    }
    // The cover archive and the store table keep their defaults whatever the server is.
    o.Server = s;
    o.WebSite = s;
    return o;
}

// A loose test on what the user typed: neither the other characters nor the places of the dashes
// are checked, and capitals pass. The caller must therefore encode the text before it goes into an
// address.
bool LooksLikeReleaseId(const QString &text)
{
    const QString t = TrimBlanksAndControls(text);
    return t.size() == 36 && t.count(QLatin1Char('-')) == 4;
}

// Stricter on characters than LooksLikeReleaseId and without trimming, because identifiers that
// pass go into addresses unencoded. The places and number of the dashes are not checked.
bool IsSafeReleaseId(const QString &id)
{
    if (id.size() != 36) {
        return false;
    }
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || u == '-')) {
            return false;
        }
    }
    return true;
}

// The characters are dropped, not replaced by a blank: "AC/DC" becomes "ACDC". A text made up of
// nothing else comes out empty.
QString CleanMusicBrainzSearch(const QString &text)
{
    static const QString special = QStringLiteral("|!(){}[]^\"~*?:\\/");
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!special.contains(c)) {
            out += c;
        }
    }
    return out;
}

// Puts the identifier in as it stands; callers pass one that is encoded or has passed
// IsSafeReleaseId.
QString MusicBrainzReleaseUrl(const TMusicBrainzOptions &options, const QString &id)
{
    return options.Server + QStringLiteral("/ws/2/release/") + id + QStringLiteral("?fmt=xml&inc=") +
           QLatin1String(MusicBrainzIncludes);
}

TWebRequest MusicBrainzFirstRequest(const QString &text, const TMusicBrainzOptions &options)
{
    const QString t = TrimBlanksAndControls(text);
    if (t.isEmpty()) {
        return {};
    }
    if (LooksLikeReleaseId(t)) {
        // The request type decides which handler gets the answer: mbElement goes to onRelease, so
        // the search step is skipped; mbIndex goes to onSearch.
        return TWebRequest(MusicBrainzReleaseUrl(options, UrlEncodeUtf8(t)), options.Server, TReqType::mbElement);
    }
    // Cleaning must come before encoding: once encoded, a special character would be a "%"
    // sequence that the cleaning no longer recognises.
    return TWebRequest(options.Server + QStringLiteral("/ws/2/release/?fmt=xml&query=") +
                           UrlEncodeUtf8(CleanMusicBrainzSearch(t)),
                       options.Server, TReqType::mbIndex);
}

TMbSearch ParseMusicBrainzSearch(const QByteArray &xml)
{
    TMbSearch out;
    pugi::xml_document doc;
    if (!load(doc, xml)) {
        return out;
    }
    // Set before the error test, so an "error" answer counts as readable but without matches. The
    // client then reports no data instead of failing the lookup.
    out.Ok = true;
    if (find(doc, "error")) {
        return out;
    }
    const pugi::xml_node list = find(doc, "release-list");
    for (pugi::xml_node child = list.first_child(); child; child = child.next_sibling()) {
        // pugixml does not resolve namespaces, so the attribute is matched with its prefix as
        // written. A missing or unreadable score reads as 0 and the release is skipped; 33 is
        // skipped too, 34 is taken.
        if (child.type() != pugi::node_element || std::strcmp(child.name(), "release") != 0 ||
            intAttribute(child, "ns2:score") <= 33) {
            continue;
        }
        const QString id = attribute(child, "id");
        if (IsSafeReleaseId(id)) {
            out.Ids.push_back(id);
            // The limit counts accepted identifiers; releases skipped for their score or
            // identifier do not use it up.
            if (out.Ids.size() == size_t(MaxSearchReleases)) {
                break;
            }
        }
    }
    return out;
}

// Works in two stages. Everything that can refuse the answer, and all values shared by the tracks,
// come first; the results are touched after that, so a refused answer leaves them as they were. Ok
// with Release at -1 means the XML was readable but held no usable release.
TMbRelease ParseMusicBrainzRelease(const QByteArray &xml, const TMusicBrainzOptions &options, TWebResults &results,
                                   const QString &discWord)
{
    TMbRelease out;
    pugi::xml_document doc;
    if (!load(doc, xml)) {
        return out;
    }
    out.Ok = true;
    if (find(doc, "error")) {
        return out;
    }
    const pugi::xml_node r = find(doc, "release");
    const QString mbid = attribute(r, "id");
    if (!r || !IsSafeReleaseId(mbid)) {
        return out;
    }

    // Covers: a store link, then the archive's, which wins.
    Covers covers;
    // Just the first relation list below the release is looked at, and it must be the one with url
    // targets.
    if (const pugi::xml_node rels = find(r, "relation-list");
        rels && attribute(rels, "target-type") == QLatin1String("url")) {
        for (pugi::xml_node c = rels.child("relation"); c; c = c.next_sibling("relation")) {
            const QString type = attribute(c, "type");
            if (type != QLatin1String("amazon asin") && type != QLatin1String("has_Amazon_ASIN")) {
                continue;
            }
            const Covers found = storeCovers(value(c, "target"), options.Stores);
            // A link that is not recognised leaves an earlier find in place. The loop runs on
            // after a match, so the last recognised link wins.
            if (!found.thumb.isEmpty()) {
                covers = found;
            }
        }
    }
    if (const pugi::xml_node archive = find(r, "cover-art-archive");
        archive && readsAsTrue(value(archive, "artwork"))) {
        // The identifier passed IsSafeReleaseId above, so it can stand in the path unencoded. The
        // assignment replaces all three store values together.
        const QString base = options.CoverArchive + QStringLiteral("/release/") + mbid;
        covers = {base + QStringLiteral("/front-250"), base + QStringLiteral("/front"), QStringLiteral("---")};
    }

    // The release's values.
    const Credit albumCredit = readCredit(find(r, "artist-credit"));
    const QString albumArtist = albumCredit.names.trimmed();
    const QString albumArtistSort = albumCredit.sortNames.trimmed();
    const QString albumArtistId = albumCredit.ids.trimmed();
    // find sees a title at any depth, value just the release's own. A release with titles on its
    // tracks but none of its own is therefore "Unknown"; with no title anywhere the album stays
    // empty and set leaves it out.
    const QString album = find(r, "title") ? value(r, "title", QStringLiteral("Unknown")) : QString();
    const QString date = find(r, "date") ? value(r, "date") : QString();
    const QString country = find(r, "country") ? value(r, "country") : QString();
    const pugi::xml_node group = find(r, "release-group");
    const QString groupId = group ? attribute(group, "id") : QString();
    QString publisher;
    QString catalogNumber;
    const pugi::xml_node labels = find(r, "label-info-list");
    if (intAttribute(labels, "count") > 0) {
        // Publisher and catalogue number come from the same first entry, so they belong together;
        // further labels are ignored.
        const pugi::xml_node first = find(labels, "label-info");
        if (const pugi::xml_node label = find(first, "label")) {
            publisher = value(label, "name");
        }
        catalogNumber = value(first, "catalog-number");
    }
    const pugi::xml_node media = find(r, "medium-list");
    const QString totalDiscs = attribute(media, "count", QStringLiteral("0"));
    QString mediaType;
    // A missing count reads as "0" and leaves the media type empty. Otherwise the first medium's
    // format stands for the whole release, "CD" when it names none.
    if (toIntOr(totalDiscs, 0) > 0) {
        mediaType = value(find(media, "medium"), "format", QStringLiteral("CD"));
    }

    TWebRow row;
    row.imgidx = -1;
    // An index is taken just when there is a thumbnail address to hand back, so the row's index
    // and the queued picture go together. Without a cover the row keeps -1.
    if (!covers.thumb.isEmpty()) {
        out.ThumbUrl = covers.thumb;
        row.imgidx = results.NextThumbIndex();
    }
    row.stext = mbid;
    row.purl = covers.full;
    row.t1 = mediaType;
    row.t2 = covers.marker;
    row.t3 = options.WebSite + QStringLiteral("/release/") + mbid;
    // Headings, tracks and records below are added under this index. There is no return between
    // here and EndRelease, so every release begun is also ended.
    const int release = results.BeginRelease(std::move(row));
    out.Release = release;

    // Decided by the count attribute, not by the media found. With a count of 2 and the word
    // "Disc", an untitled medium at position 2 gets the heading "Disc 2".
    const bool severalDiscs = toIntOr(totalDiscs, 1) > 1;
    int tracks = 0;
    for (pugi::xml_node d = media.child("medium"); d; d = d.next_sibling("medium")) {
        const QString disc = value(d, "position", QStringLiteral("1"));
        const QString discTitle = value(d, "title");
        if (severalDiscs) {
            results.AddHeading(release, discTitle.isEmpty() ? discWord + QLatin1Char(' ') + disc : discTitle);
        }
        const pugi::xml_node list = find(d, "track-list");
        // A medium without a track list keeps its heading but adds no tracks.
        if (!list) {
            continue;
        }
        const QString totalTracks = attribute(list, "count");
        for (pugi::xml_node k = list.child("track"); k; k = k.next_sibling("track")) {
            // One record per track, each with its own copy of the release's values. The reference
            // m is for filling it in and must not be used once the record has been handed to
            // AddTrack.
            auto record = std::make_unique<TMetaData>();
            record->_info = covers.full;
            TMetaData &m = *record;
            set(m, "ALBUMARTIST", albumArtist);
            set(m, "ALBUMARTISTSORT", albumArtistSort);
            set(m, "ALBUM", album);
            set(m, "YEAR", date);
            set(m, "PUBLISHER", publisher);
            set(m, "COUNTRY", country);
            set(m, "DISC", disc);
            set(m, "TOTALDISCS", totalDiscs);
            set(m, "MEDIATYPE", mediaType);
            set(m, "TRACK", value(k, "position"));
            set(m, "TOTALTRACKS", totalTracks);
            set(m, "COMMENT", discTitle.isEmpty() ? QStringLiteral(" ") : discTitle);
            set(m, "CATALOGNUMBER", catalogNumber);
            set(m, "MUSICBRAINZ_ALBUMID", mbid);
            set(m, "MUSICBRAINZ_ALBUMARTISTID", albumArtistId);
            set(m, "MUSICBRAINZ_RELEASETRACKID", attribute(k, "id"));
            set(m, "MUSICBRAINZ_RELEASEGROUPID", groupId);
            const pugi::xml_node recording = find(k, "recording");
            if (recording) {
                set(m, "MUSICBRAINZ_TRACKID", attribute(recording, "id"));
            }
            if (find(k, "length")) {
                set(m, "_LENGTH", FormatDuration(toIntOr(value(k, "length"), 0)));
            }
            // The track's own credit, or else its recording's (found first
            // when the track has none).
            const Credit credit = readCredit(find(k, "artist-credit"));
            set(m, "ARTIST", credit.names.trimmed());
            set(m, "ARTISTSORT", credit.sortNames.trimmed());
            set(m, "MUSICBRAINZ_ARTISTID", credit.ids);
            if (recording) {
                const pugi::xml_node isrcs = find(recording, "isrc-list");
                for (pugi::xml_node i = isrcs.child("isrc"); i; i = i.next_sibling("isrc")) {
                    set(m, "ISRC", attribute(i, "id"));
                }
            }
            QString title = value(k, "title");
            // A missing title and an empty one both read as empty, so either falls back to the
            // recording's title. The track's own title comes first.
            if (title.isEmpty() && recording) {
                title = value(recording, "title");
            }
            set(m, "TITLE", title);
            // Ownership of the record passes to the results. The number passed along is text and
            // may be something like "A1", while TRACK was filled from the position.
            results.AddTrack(release, std::move(record), value(k, "number"));
            ++tracks;
        }
    }
    // The count runs over all media, so one track anywhere prevents this record. It carries the
    // cover address and four release values, without disc fields or identifiers.
    if (tracks == 0) {
        auto record = std::make_unique<TMetaData>();
        record->_info = covers.full;
        set(*record, "ALBUMARTIST", albumArtist);
        set(*record, "ALBUM", album);
        set(*record, "YEAR", date);
        set(*record, "PUBLISHER", publisher);
        results.AddReleaseRecord(release, std::move(record));
    }
    results.EndRelease(release);
    return out;
}

// The handlers capture this object's address, so it must stay where it is and live as long as the
// session may call them. Session and results are held by reference and must outlive the client.
TMusicBrainzClient::TMusicBrainzClient(TOnlineSession &session, TWebResults &results, TLookupHooks hooks)
    : session_(session), results_(results), hooks_(std::move(hooks))
{
    session_.SetHandler(TReqType::mbIndex, [this](const TWebAnswer &a) { return onSearch(a); });
    session_.SetHandler(TReqType::mbElement, [this](const TWebAnswer &a) { return onRelease(a); });
}

bool TMusicBrainzClient::Lookup(const QString &text, const TMusicBrainzOptions &options)
{
    TWebRequest first = MusicBrainzFirstRequest(text, options);
    // Tested before anything is changed: an empty text leaves the options and the thumbnail index
    // of the previous lookup alone.
    if (first.HTTPCommand.isEmpty()) {
        return false;
    }
    // Kept because the answers arrive later: the release requests and the cover and page addresses
    // must use the same options as the first request.
    options_ = options;
    results_.ResetThumbIndex();
    // A zero from Queue is reported as false as well.
    return session_.Queue(std::move(first)) != 0;
}

bool TMusicBrainzClient::onSearch(const TWebAnswer &answer)
{
    results_.ResetThumbIndex();
    const TMbSearch search = ParseMusicBrainzSearch(answer.Body);
    if (!search.Ok) {
        return false; // not XML: the session ends the lookup and says so
    }
    // Queued in the answer's order. The identifiers passed IsSafeReleaseId in the parser, so they
    // need no encoding here.
    for (const QString &id : search.Ids) {
        session_.Queue(TWebRequest(MusicBrainzReleaseUrl(options_, id), TReqType::mbElement));
    }
    // Counts the accepted matches, whose release answers have yet to come.
    const int found = int(search.Ids.size());
    hooks_.Info(found > 0 ? FormatLangText(hooks_.Text("str_webyesdata"), {found}) : hooks_.Text("str_webnodata"));
    return true;
}

bool TMusicBrainzClient::onRelease(const TWebAnswer &answer)
{
    // Writes straight into the results; what comes back is just what the session and the status
    // line need.
    const TMbRelease r = ParseMusicBrainzRelease(answer.Body, options_, results_, hooks_.Text("str_field_disc"));
    // Set just when a release row was added, so no picture is fetched for a refused answer.
    if (!r.ThumbUrl.isEmpty()) {
        session_.QueueAt(0, TWebRequest(r.ThumbUrl, TReqType::imThumb));
    }
    if (!r.Ok) {
        // One unreadable release among several: the others still come.
        hooks_.Info(hooks_.Text("msg_badanswer"));
    } else if (results_.ReleaseCount() == 0) {
        // For a readable answer that added nothing while the results are still empty. Once an
        // earlier release is in, such an answer passes without a message.
        hooks_.Info(hooks_.Text("str_webnodata"));
    }
    // True even for an unreadable answer, unlike onSearch, where returning false ends the lookup.
    return true;
}
