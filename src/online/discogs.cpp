/*
 * Finds releases at the Discogs service and turns their JSON into rows and records of TWebResults.
 * TDiscogsClient is a chain of signed requests in which each handler queues the next: identity,
 * then a search and its releases, or one release directly when the text is a number. When
 * authorisation is needed, the chain detours through a request token, the user's code and an
 * access token, then resumes at the search. The format filter travels along as the request's
 * Param, while Lookup stores the options, token and text that the later steps read. The Parse
 * functions work without the session.
 */
#include "online/discogs.h"

#include "metadata/metadata.h"
#include "online/onlinesession.h"
#include "online/urlencode.h"
#include "online/webrequest.h"
#include "online/webresults.h"
#include "script/textutil.h"
#include "ui/main/core/langformat.h"

#include <nlohmann/json.hpp>

#include <memory>

namespace {

using Json = nlohmann::json;

// Member Name of O as text: a number as its decimal text, a missing member
// or a null (or anything that is no text nor number) as an empty text.
QString member(const Json &o, const char *name)
{
    if (!o.is_object()) {
        return {};
    }
    const auto it = o.find(name);
    if (it == o.end()) {
        return {};
    }
    if (it->is_string()) {
        return QString::fromStdString(it->get_ref<const std::string &>());
    }
    // Asked before is_number_integer(), which is true for unsigned numbers too; this keeps values
    // above the signed range positive.
    if (it->is_number_unsigned()) {
        return QString::number(it->get<quint64>());
    }
    if (it->is_number_integer()) {
        return QString::number(it->get<qint64>());
    }
    if (it->is_number_float()) {
        return QString::number(it->get<double>());
    }
    if (it->is_boolean()) {
        return it->get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    }
    return {};
}

// A null counts as missing, so callers can tell "not given" from an empty list.
bool has(const Json &o, const char *name)
{
    if (!o.is_object()) {
        return false;
    }
    const auto it = o.find(name);
    return it != o.end() && !it->is_null();
}

// Member Name of O when it is an array; an empty one otherwise.
const Json &array(const Json &o, const char *name)
{
    // Static, because a reference to it is returned. A found array is a reference into O, so the
    // document must outlive its use.
    static const Json empty = Json::array();
    if (!o.is_object()) {
        return empty;
    }
    const auto it = o.find(name);
    return it != o.end() && it->is_array() ? *it : empty;
}

// An element of an array as text ("styles", "format").
QString text(const Json &v)
{
    if (v.is_string()) {
        return QString::fromStdString(v.get_ref<const std::string &>());
    }
    if (v.is_number()) {
        return QString::fromStdString(v.dump());
    }
    return {};
}

bool parse(const QByteArray &bytes, Json &out)
{
    // The last argument turns exceptions off: malformed text gives a discarded value, which the
    // return value reports.
    out = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    return !out.is_discarded();
}

bool isWebAddress(const QString &url)
{
    return url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ||
           url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
}

// Artists joined as the service credits them: "A & B", "A, B", "A B".
QString joinArtists(const Json &artists, bool moveThe)
{
    // Each artist's "join" stands between that artist and the next, so it is kept for the
    // following turn and the last one is dropped. The name variation "anv" goes before "name" when
    // it is filled.
    QString out;
    QString join;
    bool first = true;
    for (const Json &a : artists) {
        const QString anv = member(a, "anv");
        const QString name = MoveTheToEnd(anv.isEmpty() ? member(a, "name") : anv, moveThe);
        if (!first) {
            // A comma closes the name before it ("A, B"), as the service
            // shows it; any other join stands between blanks.
            out += join.startsWith(QLatin1Char(',')) ? join + QLatin1Char(' ')
                                                     : QLatin1Char(' ') + join + QLatin1Char(' ');
        }
        out += name;
        join = member(a, "join");
        first = false;
    }
    // An empty join has put two blanks between the names; this makes them one.
    out.replace(QStringLiteral("  "), QStringLiteral(" "));
    return out.trimmed();
}

// The names of the extra artists whose role holds one of Roles.
QString credited(const Json &extra, std::initializer_list<const char *> roles, bool moveThe)
{
    QStringList names;
    for (const Json &a : extra) {
        const QString role = member(a, "role");
        bool match = false;
        for (const char *r : roles) {
            // The comparison is by substring and minds the case: "Remix" also matches "Remixed
            // By". Collecting the result in one flag names an artist once even when several roles
            // fit.
            match = match || role.contains(QLatin1String(r));
        }
        if (match) {
            const QString anv = member(a, "anv");
            names << MoveTheToEnd(anv.isEmpty() ? member(a, "name") : anv, moveThe);
        }
    }
    return names.join(QLatin1Char('/'));
}

// Vinyl sides as discs: "A3" becomes "1-3", "B1" "2-1" (side n, disc n).
QString sidesToDiscs(const QString &position)
{
    QString out;
    for (const QChar c : position) {
        const char16_t u = c.toUpper().unicode();
        // The test of the original character keeps out non-ASCII letters whose upper case is
        // ASCII, such as the dotless i. Lower-case sides count like upper-case ones.
        if (u >= 'A' && u <= 'Z' && c.unicode() < 0x80) {
            out += QString::number(u - 'A' + 1) + QLatin1Char('-');
        } else {
            out += c;
        }
    }
    return out;
}

// One release being read.
struct ReleaseValues {
    // The address as the service gave it; it also marks the records of this release for
    // setTotals().
    QString page;
    // The same address, but empty unless it is a web address.
    QString link;
    // All cover addresses in one text, the chosen one first.
    QString covers;
    QString albumArtist;
    QString title;
    QString released;
    QString country;
    QString formats;
    QString labels;
    QString catalogNumbers;
    QString genre;
    QString contentGroup;
    // The latest heading of the track list; it becomes the COMMENT of the tracks after it.
    QString heading;
    // Whether letters in positions are to be read as disc numbers.
    bool vinyl = false;
    int release = -1;
    // Tracks counted on the current disc, not in the whole release.
    int trackCount = 0;
    // Index of the record at which the current disc begins.
    int discStart = 0;
};

void set(TMetaData &m, const char *name, const QString &v)
{
    m.SetValue(QString::fromLatin1(name), v);
}

// Writes the current count into the records from index From to the end. The comparison of _sort
// leaves records that do not carry this release's page alone.
void setTotals(TWebResults &results, const ReleaseValues &r, int from)
{
    const QString total = QString::number(r.trackCount);
    for (int i = from; i < results.RecordCount(); ++i) {
        TMetaData &m = results.Record(i);
        if (m._sort == r.page) {
            set(m, "TOTALTRACKS", total);
        }
    }
}

// Builds one record in layers: the release's values, then those of the parent index track, then
// the entry's own. Later layers overwrite earlier ones, so the order of the blocks matters. R is
// changed as well, since it carries the disc count from track to track.
void parseTrack(const Json &e, const TMetaData *parent, ReleaseValues &r, const TDiscogsOptions &options,
                TWebResults &results)
{
    auto record = std::make_unique<TMetaData>();
    TMetaData &m = *record;
    m._info = r.covers;
    set(m, "ALBUMARTIST", r.albumArtist);
    set(m, "ALBUM", r.title);
    set(m, "YEAR", r.released);
    set(m, "GENRE", r.genre);
    set(m, "CONTENTGROUP", r.contentGroup);
    set(m, "PUBLISHER", r.labels);
    set(m, "CATALOGNUMBER", r.catalogNumbers);
    set(m, "COUNTRY", r.country);
    set(m, "COMMENT", r.heading);
    set(m, "MEDIATYPE", r.formats);
    set(m, "WWW", r.page);
    set(m, "TITLE", member(e, "title"));
    if (parent != nullptr) {
        for (int i = parent->FieldsCount() - 1; i >= 0; --i) {
            const QString key = parent->GetKey(i);
            // The parent's title is not copied but put in front: parent "Suite" and part "Opening"
            // give "Suite - Opening".
            if (key.compare(QLatin1String("TITLE"), Qt::CaseInsensitive) != 0) {
                m.SetValue(key, parent->GetValueI(i));
            }
        }
        const QString parentTitle = parent->GetValue(u"TITLE");
        if (!parentTitle.isEmpty()) {
            set(m, "TITLE", parentTitle + QStringLiteral(" - ") + m.GetValue(u"TITLE"));
        }
    }
    set(m, "ARTIST", joinArtists(array(e, "artists"), options.MoveThe));
    // Without credits of its own, a part keeps those just copied from its parent.
    if (has(e, "extraartists")) {
        const Json &extra = array(e, "extraartists");
        const bool moveThe = options.MoveThe;
        // "Written-By" fills both fields first; a more exact role then replaces its field only
        // when it names someone. Written-By A with Lyrics By B gives composer A and lyricist B.
        const QString written = credited(extra, {"Written-By"}, moveThe);
        set(m, "COMPOSER", written);
        set(m, "LYRICIST", written);
        set(m, "REMIXEDBY", credited(extra, {"Remix", "Mixed By"}, moveThe));
        if (const QString v = credited(extra, {"Music By", "Composed By"}, moveThe); !v.isEmpty()) {
            set(m, "COMPOSER", v);
        }
        if (const QString v = credited(extra, {"Lyrics By"}, moveThe); !v.isEmpty()) {
            set(m, "LYRICIST", v);
        }
        if (const QString v = credited(extra, {"Conductor"}, moveThe); !v.isEmpty()) {
            set(m, "CONDUCTOR", v);
        }
        set(m, "_FEAT", credited(extra, {"Featuring"}, moveThe));
    }
    const QString given = member(e, "position");
    const QString position = r.vinyl ? sidesToDiscs(given) : given;
    static const QString separators = QStringLiteral("-./");
    // Position "2-05" is disc "2", track "05". A plain "7" has no second word, so its first word
    // is moved to the track below and the disc stays empty. On vinyl, "B1" arrives here as "2-1".
    QString track = NthWord(2, position, separators).trimmed();
    QString disc = NthWord(1, position, separators).trimmed();
    if (track.isEmpty()) {
        track = disc;
        disc.clear();
    }
    set(m, "TRACK", track);
    set(m, "DISC", disc);
    set(m, "TOTALDISCS", QString());
    if (has(e, "duration")) {
        set(m, "_LENGTH", member(e, "duration"));
    }

    if (has(e, "sub_tracks") && member(e, "type_") == QLatin1String("index")) {
        // An index track gives rows for its parts only.
        for (const Json &sub : array(e, "sub_tracks")) {
            // The record built so far serves as the parent of the parts and is freed on return
            // without being added. Parts without a position are passed over.
            if (!member(sub, "position").isEmpty()) {
                parseTrack(sub, &m, r, options, results);
            }
        }
        return;
    }

    bool ok = false;
    const int n = track.toInt(&ok);
    // For numbers 1, 2, 3, 1 the count rises to 3; the second 1 is not above 3, so a new disc
    // starts. A track that is no number compares as 1000 and simply goes on counting. The count
    // rises by one per track, even when numbers are skipped.
    if (r.trackCount < (ok ? n : 1000)) {
        ++r.trackCount;
    } else {
        // A number not above the tracks counted so far starts a new disc.
        setTotals(results, r, r.discStart);
        // The finished disc has received its total by now, so the count may restart with this
        // track. The start index is read before the record is added and therefore points at it.
        r.trackCount = 1;
        r.discStart = results.RecordCount();
    }
    // The row gets the position as the service wrote it, "B1" rather than "2-1".
    results.AddTrack(r.release, std::move(record), given);
}

} // namespace

// Note the sense of moveThe: true leaves the name alone, false turns "The Band" into "Band, The".
// The blank in the prefix protects names such as "Theatre".
QString MoveTheToEnd(const QString &name, bool moveThe)
{
    if (!moveThe && name.startsWith(QLatin1String("The "))) {
        return name.mid(4) + QStringLiteral(", The");
    }
    return name;
}

// Trims first and drops the characters afterwards, so a blank next to a dropped bracket stays:
// "(abc )" gives "abc ". "#1234" becomes "1234", which search() then takes as a release number.
QString CleanDiscogsSearch(const QString &text)
{
    QString out;
    for (const QChar c : text.trimmed()) {
        if (c != QLatin1Char('#') && c != QLatin1Char('?') && c != QLatin1Char('(') && c != QLatin1Char(')') &&
            c != QLatin1Char('"')) {
            out += c;
        }
    }
    return out;
}

qint64 DiscogsReleaseNumber(const QString &text)
{
    // Eighteen digits always fit a qint64, so the conversion below cannot overflow. 0 stands for
    // "not a release number", and the text "0" gives it too.
    if (text.isEmpty() || text.size() > 18) {
        return 0;
    }
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return 0;
        }
    }
    return text.toLongLong();
}

QString DiscogsIdentityUrl(const TDiscogsOptions &options)
{
    return options.Api + QStringLiteral("/oauth/identity");
}

QString DiscogsRequestTokenUrl(const TDiscogsOptions &options)
{
    return options.Api + QStringLiteral("/oauth/request_token");
}

QString DiscogsAccessTokenUrl(const TDiscogsOptions &options)
{
    return options.Api + QStringLiteral("/oauth/access_token");
}

QString DiscogsSearchUrl(const TDiscogsOptions &options, const QString &text)
{
    // The format filter is not part of the request: ParseDiscogsSearch applies it afterwards, to
    // the at most 15 results of this page.
    return options.Api + QStringLiteral("/database/search?per_page=15&q=") + UrlEncodeUtf8(text) +
           QStringLiteral("&type=release");
}

QString DiscogsReleaseUrl(const TDiscogsOptions &options, qint64 id)
{
    return options.Api + QStringLiteral("/releases/") + QString::number(id);
}

QString DiscogsAuthorizeUrl(const TDiscogsOptions &options, const QString &requestToken)
{
    // Built on the web site's address, not the API's, since the user opens this page in a browser.
    return options.WebSite + QStringLiteral("/oauth/authorize?oauth_token=") + UrlEncodeUtf8(requestToken);
}

// Ok tells only that the answer was JSON; a text from the service itself arrives in Message, with
// no ids. Filter has to be in lower case, because just the other side of each comparison is
// lowered.
TDiscogsSearch ParseDiscogsSearch(const QByteArray &json, const QString &filter, const QString &anyFormat)
{
    TDiscogsSearch out;
    Json doc;
    if (!parse(json, doc)) {
        return out;
    }
    out.Ok = true;
    out.Message = member(doc, "message");
    if (!out.Message.isEmpty()) {
        return out;
    }
    const bool any = filter == anyFormat.toLower();
    // The bar ties the match to the end of a format's name: "cd|" is found in "cd|album|" but not
    // in "cdr|album|".
    const QString wanted = filter + QLatin1Char('|');
    for (const Json &result : array(doc, "results")) {
        if (member(result, "type") != QLatin1String("release")) {
            continue;
        }
        QString formats;
        for (const Json &f : array(result, "format")) {
            formats += text(f) + QLatin1Char('|');
        }
        if (!any && !formats.toLower().contains(wanted)) {
            continue;
        }
        if (const qint64 id = DiscogsReleaseNumber(member(result, "id")); id > 0) {
            out.Ids.push_back(id);
            // Counts accepted releases, so results that the filter rejects do not use up the
            // limit.
            if (out.Ids.size() == size_t(MaxSearchReleases)) {
                break;
            }
        }
    }
    return out;
}

// Reads the whole header before touching Results, so an unreadable answer or a message from the
// service adds nothing. From BeginRelease on, headings, tracks and totals are added under the
// returned index until EndRelease closes it.
TDiscogsRelease ParseDiscogsRelease(const QByteArray &json, const TDiscogsOptions &options, TWebResults &results)
{
    TDiscogsRelease out;
    Json doc;
    if (!parse(json, doc) || !doc.is_object()) {
        return out;
    }
    out.Ok = true;
    out.Message = member(doc, "message");
    if (!out.Message.isEmpty()) {
        return out;
    }
    ReleaseValues r;
    r.page = member(doc, "uri");
    r.link = isWebAddress(r.page) ? r.page : QString();

    // Covers: the primary image first, then the others; only web addresses.
    std::vector<const Json *> images;
    // The list holds pointers into doc, which must stay unchanged while they are in use.
    for (const Json &image : array(doc, "images")) {
        if (isWebAddress(member(image, "uri"))) {
            images.push_back(&image);
        }
    }
    QString thumb;
    QString size;
    if (!images.empty()) {
        // Falls back to the first image when none is marked as primary.
        const Json *chosen = images.front();
        for (const Json *image : images) {
            if (member(*image, "type") == QLatin1String("primary")) {
                chosen = image;
                break;
            }
        }
        thumb = member(*chosen, "uri150");
        if (!isWebAddress(thumb)) {
            thumb.clear();
        }
        r.covers = member(*chosen, "uri");
        size = member(*chosen, "width") + QLatin1Char('x') + member(*chosen, "height");
        QStringList list{r.covers};
        for (const Json *image : images) {
            const QString uri = member(*image, "uri");
            // Keeps the chosen cover from appearing a second time, along with other repeated
            // addresses.
            if (!list.contains(uri)) {
                list << uri;
            }
        }
        r.covers = list.join(QChar(CoverUrlSeparator));
        // Three images with a chosen one of 600 by 600 give "600x600 (+2)".
        if (images.size() > 1) {
            size += QStringLiteral(" (+%1)").arg(images.size() - 1);
        }
    }

    r.albumArtist = joinArtists(array(doc, "artists"), options.MoveThe);
    r.title = member(doc, "title");
    r.released = member(doc, "released");
    r.country = member(doc, "country");
    QStringList formats;
    for (const Json &f : array(doc, "formats")) {
        const QString name = member(f, "name");
        if (!name.isEmpty() && !formats.contains(name)) {
            formats << name;
        }
    }
    // Makes the text independent of the service's order: Vinyl and CD give "CD/Vinyl" either way.
    formats.sort(Qt::CaseInsensitive);
    r.formats = formats.join(QLatin1Char('/'));
    // With the Vinyl option set, side letters stay as they are. The decision covers the whole
    // release, so one vinyl among several formats is enough.
    r.vinyl = r.formats.contains(QLatin1String("Vinyl")) && !options.Vinyl;

    // Labels and catalogue numbers once each; "Not On Label" (a release of
    // the artist's own) is no label.
    QStringList labels;
    QStringList numbers;
    for (const Json &l : array(doc, "labels")) {
        QString name = member(l, "name");
        if (name.startsWith(QLatin1String("Not On Label"))) {
            // The prefix is 12 characters long. Alone it leaves an empty name, which is skipped,
            // while text after it is kept as the label. The catalogue number is read in both
            // cases.
            name = name.mid(12).trimmed();
        }
        if (!name.isEmpty() && !labels.contains(name)) {
            labels << name;
        }
        const QString number = member(l, "catno");
        if (!number.isEmpty() && !numbers.contains(number)) {
            numbers << number;
        }
    }
    r.labels = labels.join(QLatin1Char(','));
    r.catalogNumbers = numbers.join(QLatin1Char(','));

    QStringList styles;
    for (const Json &s : array(doc, "styles")) {
        styles << text(s);
    }
    QStringList genres;
    for (const Json &g : array(doc, "genres")) {
        genres << text(g);
    }
    const QString styleText = styles.join(QLatin1Char('/'));
    // The genres go here in any case; GENRE itself prefers the styles and uses the genres only
    // when there are none.
    r.contentGroup = genres.join(QLatin1Char('/'));
    // "Drum n Bass" as "Drum & Bass".
    r.genre = ReplaceString(styleText.isEmpty() ? r.contentGroup : styleText, QStringLiteral("n"), QStringLiteral("&"),
                            true, true);

    TWebRow row;
    row.imgidx = -1;
    if (!thumb.isEmpty()) {
        out.ThumbUrl = thumb;
        // A thumbnail number is drawn only when there is an address to load; ThumbUrl makes
        // onRelease queue that request.
        row.imgidx = results.NextThumbIndex();
    }
    row.ctext = QStringLiteral("bbbb");
    row.stext = r.page;
    row.purl = r.covers;
    row.t1 = r.formats;
    row.t2 = size;
    row.t3 = r.link;
    r.release = results.BeginRelease(std::move(row));
    out.Release = r.release;
    // The results may already hold other releases, so this one's records start at the present
    // count.
    r.discStart = results.RecordCount();
    const int first = r.discStart;

    for (const Json &e : array(doc, "tracklist")) {
        const QString title = member(e, "title");
        if (title.isEmpty()) {
            continue;
        }
        // A titled entry without a position is a heading, unless it is an index track, whose
        // positions are in its parts.
        if (member(e, "position").isEmpty() && member(e, "type_") != QLatin1String("index")) {
            r.heading = title;
            results.AddHeading(r.release, title);
            continue;
        }
        parseTrack(e, nullptr, r, options, results);
    }

    // With no track counted, the release still gets one record, made of its own fields without a
    // title or track number.
    if (r.trackCount == 0) {
        auto record = std::make_unique<TMetaData>();
        record->_info = r.covers;
        set(*record, "ALBUMARTIST", r.albumArtist);
        set(*record, "ALBUM", r.title);
        set(*record, "YEAR", r.released);
        set(*record, "GENRE", r.genre);
        set(*record, "CONTENTGROUP", r.contentGroup);
        set(*record, "PUBLISHER", r.labels);
        set(*record, "CATALOGNUMBER", r.catalogNumbers);
        set(*record, "COUNTRY", r.country);
        results.AddReleaseRecord(r.release, std::move(record));
    }
    // Just the last disc is still open here; parseTrack() gave the earlier ones their totals when
    // the next disc began.
    setTotals(results, r, std::max(first, r.discStart));
    results.EndRelease(r.release);
    return out;
}

// The handlers capture this, so the session must not call them after the client is gone. The
// authorisation handler passes on the Param of the answer it is given, and so the filter outlives
// the detour.
TDiscogsClient::TDiscogsClient(TOnlineSession &session, TWebResults &results, TDiscogsHooks hooks)
    : session_(session), results_(results), hooks_(std::move(hooks))
{
    session_.SetHandler(TReqType::doIdent, [this](const TWebAnswer &a) { return onIdentity(a); });
    session_.SetHandler(TReqType::doAuth, [this](const TWebAnswer &a) { return onRequestToken(a); });
    session_.SetHandler(TReqType::doToken, [this](const TWebAnswer &a) { return onAccessToken(a); });
    session_.SetHandler(TReqType::doIndex, [this](const TWebAnswer &a) { return onSearch(a); });
    session_.SetHandler(TReqType::doElement, [this](const TWebAnswer &a) { return onRelease(a); });
    session_.SetAuthorisationHandler([this](const TWebAnswer &a) { authorise(a.Request.Param); });
}

QString TDiscogsClient::sign(const QString &url, const TOAuthToken *token, const QString &verifier) const
{
    // A null token signs with the consumer alone, as the request token needs. options_.Stamp, when
    // set, supplies the stamp in place of the current one.
    return OAuthSignUrl(url, options_.Consumer, token, verifier, options_.Stamp ? options_.Stamp() : OAuthStampNow());
}

// Both checks come before anything is stored, so a refused lookup leaves the previous options,
// token and text in place. True means that the identity request was queued.
bool TDiscogsClient::Lookup(const QString &text, const QString &filter, const TOAuthToken &token,
                            const TDiscogsOptions &options)
{
    // Also refuses a text made only of dropped characters, such as "(?)".
    if (CleanDiscogsSearch(text).isEmpty()) {
        return false;
    }
    if (options.Consumer.Key.isEmpty() || options.Consumer.Secret.isEmpty()) {
        // The service refuses every request without them: say why at once
        // rather than after a browser window that cannot help.
        hooks_.lookup.Info(hooks_.lookup.Text("msg_discogs_nokey"));
        return false;
    }
    options_ = options;
    token_ = token;
    text_ = text;
    results_.ResetThumbIndex();
    return session_.Queue(TWebRequest(sign(DiscogsIdentityUrl(options_), &token_), filter, TReqType::doIdent)) != 0;
}

// Starts the detour: request token, the user's code, access token, and from there back to
// search().
void TDiscogsClient::authorise(const QString &filter)
{
    session_.Queue(TWebRequest(sign(DiscogsRequestTokenUrl(options_), nullptr), filter, TReqType::doAuth));
}

// Both ways to a usable token end here, from onIdentity() and from onAccessToken(). A text that is
// a release number skips the search, and the filter then has no effect.
void TDiscogsClient::search(const QString &filter)
{
    const QString text = CleanDiscogsSearch(text_);
    if (const qint64 id = DiscogsReleaseNumber(text); id > 0) {
        results_.ResetThumbIndex();
        session_.Queue(TWebRequest(sign(DiscogsReleaseUrl(options_, id), &token_), TReqType::doElement));
        return;
    }
    session_.Queue(TWebRequest(sign(DiscogsSearchUrl(options_, text), &token_), filter, TReqType::doIndex));
}

bool TDiscogsClient::onIdentity(const TWebAnswer &answer)
{
    // The body is not read: that the answer arrived here is enough to go on with the present
    // token.
    search(answer.Request.Param);
    return true;
}

bool TDiscogsClient::onRequestToken(const TWebAnswer &answer)
{
    const TOAuthToken request = OAuthTokenFromAnswer(answer.Body);
    const QString filter = answer.Request.Param;
    if (hooks_.openPage) {
        // The page is opened before the question is put, as the user gets the code for it there.
        hooks_.openPage(DiscogsAuthorizeUrl(options_, request.Key));
    }
    if (!hooks_.askText) {
        return true; // nobody to ask: the lookup ends here
    }
    // The operation waits for the user's answer; a new lookup or Cancel in
    // the meantime makes the answer void.
    const uint64_t wait = session_.BeginUserWait();
    // Held weakly, so that the callback can find out whether the client still exists before it
    // uses this. The callback copies the request token and filter because it may run long after
    // this method has returned.
    const std::weak_ptr<bool> alive = alive_;
    hooks_.askText(QStringLiteral("Melodex"), hooks_.lookup.Text("msg_discogs"),
                   [this, alive, wait, request, filter](bool ok, const QString &verifier) {
                       if (alive.expired()) {
                           return; // the client has gone with its window
                       }
                       session_.EndUserWait(wait, [&] {
                           // A cancelled question still ends the wait but queues nothing, which
                           // ends the lookup.
                           if (ok) {
                               // Signed with the request token and the user's code, trimmed
                               // because pasted text may carry blanks.
                               session_.Queue(
                                   TWebRequest(sign(DiscogsAccessTokenUrl(options_), &request, verifier.trimmed()),
                                               filter, TReqType::doToken));
                           }
                       });
                   });
    return true;
}

bool TDiscogsClient::onAccessToken(const TWebAnswer &answer)
{
    // Replaces the token Lookup was given, so the search and release requests that follow are
    // signed with the new one. The hook lets the caller keep it for later lookups.
    token_ = OAuthTokenFromAnswer(answer.Body);
    if (hooks_.keepToken) {
        hooks_.keepToken(token_);
    }
    search(answer.Request.Param);
    return true;
}

// Returns false only for a body that is not JSON; a message from the service is shown and counts
// as handled.
bool TDiscogsClient::onSearch(const TWebAnswer &answer)
{
    results_.ResetThumbIndex();
    const TDiscogsSearch found = ParseDiscogsSearch(answer.Body, answer.Request.Param, options_.AnyFormat);
    if (!found.Ok) {
        return false;
    }
    if (!found.Message.isEmpty()) {
        hooks_.lookup.Info(found.Message);
        return true;
    }
    for (const qint64 id : found.Ids) {
        // Queued in the order of the search results; the filter has done its work and is not
        // passed on.
        session_.Queue(TWebRequest(sign(DiscogsReleaseUrl(options_, id), &token_), TReqType::doElement));
    }
    const int count = int(found.Ids.size());
    // Reports the number of releases found, before their own answers have come in.
    hooks_.lookup.Info(count > 0 ? FormatLangText(hooks_.lookup.Text("str_webyesdata"), {count})
                                 : hooks_.lookup.Text("str_webnodata"));
    return true;
}

bool TDiscogsClient::onRelease(const TWebAnswer &answer)
{
    const TDiscogsRelease r = ParseDiscogsRelease(answer.Body, options_, results_);
    if (!r.ThumbUrl.isEmpty()) {
        // Put at the head, so the thumbnail goes before the releases still waiting instead of
        // after them all.
        session_.QueueAt(0, TWebRequest(r.ThumbUrl, TReqType::imThumb));
    }
    // One message at most, the most basic failure first. The result is true in each case, so an
    // unreadable release is reported here and not passed to the session as a failure.
    if (!r.Ok) {
        hooks_.lookup.Info(hooks_.lookup.Text("msg_badanswer"));
    } else if (!r.Message.isEmpty()) {
        hooks_.lookup.Info(r.Message);
    } else if (results_.ReleaseCount() == 0) {
        hooks_.lookup.Info(hooks_.lookup.Text("str_webnodata"));
    }
    return true;
}
