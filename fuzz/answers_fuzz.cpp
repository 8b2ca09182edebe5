// Drives the readers of the lookup services' answers with arbitrary bytes: a
// server (or whoever stands between it and us) decides every byte of them.
// Layout of an input: one selector byte, then the answer's body. Besides not
// crashing, no answer may make an address of its own choosing: identifiers
// that reach a request are checked, and cover and page addresses are web
// addresses on the hosts the readers were given.

#include "online/cddb.h"
#include "online/discogs.h"
#include "online/musicbrainz.h"
#include "online/webresults.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

bool isWebAddress(const QString &url)
{
    return url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ||
           url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
}

bool startsWithAny(const QString &url, const QStringList &bases)
{
    for (const QString &b : bases) {
        if (url.startsWith(b + QLatin1Char('/'))) {
            return true;
        }
    }
    return false;
}

// Every record belongs to a release, every track row names a record of its
// own release.
void checkResults(const TWebResults &results)
{
    for (int r = 0; r < results.ReleaseCount(); ++r) {
        const TWebRelease &release = results.Releases()[size_t(r)];
        for (const TWebRow &row : release.Children) {
            if (row.Kind == TWebRowKind::Track) {
                check(row.tag >= 0 && row.tag < results.RecordCount());
                check(results.Records()[size_t(row.tag)]->_sort == release.Row.stext);
            }
        }
    }
}

void musicBrainz(const QByteArray &body, bool release)
{
    if (!release) {
        static const QRegularExpression safe(QStringLiteral("^[0-9a-f-]{36}$"));
        for (const QString &id : ParseMusicBrainzSearch(body).Ids) {
            check(safe.match(id).hasMatch());
        }
        return;
    }
    const TMusicBrainzOptions options;
    QStringList coverHosts{options.CoverArchive};
    for (const TStoreSite &s : options.Stores) {
        coverHosts << s.ImageBase;
    }
    TWebResults results;
    const TMbRelease r = ParseMusicBrainzRelease(body, options, results, QStringLiteral("Disc"));
    check(r.ThumbUrl.isEmpty() || startsWithAny(r.ThumbUrl, coverHosts));
    for (const TWebRelease &rel : results.Releases()) {
        check(rel.Row.purl.isEmpty() || startsWithAny(rel.Row.purl, coverHosts));
        check(startsWithAny(rel.Row.t3, {options.WebSite}));
    }
    checkResults(results);
}

void discogs(const QByteArray &body, uint8_t flags)
{
    TDiscogsOptions options;
    options.MoveThe = (flags & 2) != 0;
    options.Vinyl = (flags & 4) != 0;
    if ((flags & 1) == 0) {
        for (const qint64 id : ParseDiscogsSearch(body, QStringLiteral("cd"), options.AnyFormat).Ids) {
            check(id > 0);
        }
        return;
    }
    TWebResults results;
    const TDiscogsRelease r = ParseDiscogsRelease(body, options, results);
    check(r.ThumbUrl.isEmpty() || isWebAddress(r.ThumbUrl));
    for (const TWebRelease &rel : results.Releases()) {
        for (const QString &cover : rel.Row.purl.split(QChar(CoverUrlSeparator), Qt::SkipEmptyParts)) {
            check(isWebAddress(cover));
        }
        check(rel.Row.t3.isEmpty() || isWebAddress(rel.Row.t3));
    }
    checkResults(results);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Answers are read whole; long inputs (the sample audio files) only make
    // the run slow.
    if (size > 65536) {
        size = 65536;
    }
    if (size == 0) {
        return 0;
    }
    const uint8_t selector = data[0];
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    switch (selector % 4) {
    case 0:
        musicBrainz(body, (selector & 4) != 0);
        break;
    case 1:
        discogs(body, uint8_t(selector >> 2));
        break;
    default: {
        TWebResults results;
        ParseXmcd(QString::fromUtf8(body).split(QLatin1Char('\n')), QStringLiteral("misc 0a0b0c0d"), results);
        checkResults(results);
        break;
    }
    }
    return 0;
}
