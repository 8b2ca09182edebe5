// What a server sends is as untrusted as a file's content: any bytes may
// arrive as a CDDB answer, a version file, a picture or a name. Checks that
// an xmcd record gives the results it promises (at most 99 tracks, capped
// titles, one record per track or one for the disc), that a version is only
// ever announced within its length, that a thumbnail is always one square
// and only a recognised picture fills it, and that a cover's name stays one
// safe name.

#include "online/cddb.h"
#include "online/picturedl.h"
#include "online/updatecheck.h"
#include "online/webresults.h"

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

void checkRecord(const QByteArray &bytes)
{
    QStringList lines = SplitAnswerLines(bytes);
    if (!lines.isEmpty()) {
        const int code = CddbStatusCode(lines.first());
        check(code >= -1 && code <= 999);
        check(GetWord(lines.first(), QStringLiteral(" "), 2).size() <= lines.first().size());
    }
    TWebResults results;
    const QString key = QStringLiteral("k");
    const int release = ParseXmcd(lines, key, results);
    if (release < 0) {
        check(results.ReleaseCount() == 0 && results.RecordCount() == 0);
        return;
    }
    const size_t tracks = results.Releases()[0].Children.size();
    check(tracks <= size_t(MaxCddbTracks));
    check(results.RecordCount() == int(std::max<size_t>(tracks, 1)));
    for (int i = 0; i < results.RecordCount(); ++i) {
        const TMetaData &record = results.Record(i);
        check(record._sort == key);
        check(record.GetValue(u"TITLE").size() <= MaxXmcdText);
        check(record.GetValue(u"ALBUM").size() <= MaxXmcdText);
        check(record.GetIndexOf(u"ARTIST") < 0);
    }
}

void checkVersion(const QByteArray &bytes)
{
    const TUpdateVerdict verdict = JudgeVersionFile(ParseVersionFile(bytes), QStringLiteral("6.1.15"));
    if (verdict.What == TUpdateVerdict::Kind::NewVersion || verdict.What == TUpdateVerdict::Kind::UpToDate) {
        check(!verdict.Announced.isEmpty());
    } else {
        check(verdict.Announced.isEmpty());
    }
}

void checkPicture(const QByteArray &bytes)
{
    const TPictureKind kind = DownloadedPictureKind(bytes);
    check((kind == TPictureKind::Unknown) == PictureExtension(kind).isEmpty());
    bool blank = false;
    const QImage thumb = MakeThumbnail(bytes, 24, 0x123456, &blank);
    check(thumb.width() == 24 && thumb.height() == 24);
    check(blank || kind != TPictureKind::Unknown);
}

void checkName(const QByteArray &bytes)
{
    const QString base = CoverBaseName(QString::fromUtf8(bytes));
    check(!base.isEmpty() && !base.startsWith(QLatin1Char('.')) && !base.contains(QLatin1Char('/')));
    check(base.toUtf8().size() <= 255 - 5 - 4);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    checkRecord(bytes);
    checkVersion(bytes);
    checkPicture(bytes);
    // Names come from short texts of an answer.
    checkName(bytes.left(1024));
    return 0;
}
