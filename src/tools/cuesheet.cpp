/*
 * Turns the text of a CUE sheet into album and track values, then builds the tag record for one
 * file from them. Reading goes from file to bytes to decoded text, and a single pass over the
 * lines fills the sheet, with a TRACK line switching from album to track values. Building a record
 * is a separate step that takes the finished sheet and a track index, so one parsed sheet serves
 * many files.
 */
#include "tools/cuesheet.h"

#include "script/textutil.h"
#include "script/transform.h"
#include "ui/main/core/lyrics.h"

#include <QFile>

namespace {

// The words of a line split at runs of blanks and tabs: the first two, and
// the rest of the line after each of them.
struct CueLine {
    QString first;
    QString second;
    QString afterFirst;
    QString afterSecond;
};

// For TITLE "A B" the first word is TITLE and the second is "A, while afterFirst holds the whole
// quoted value and afterSecond only B". A missing word comes back empty.
CueLine splitLine(QString line)
{
    line.replace(u'\t', u' ');
    CueLine out;
    qsizetype i = 0;
    auto word = [&](QString &into) {
        while (i < line.size() && line[i] == u' ') {
            ++i;
        }
        const qsizetype from = i;
        while (i < line.size() && line[i] != u' ') {
            ++i;
        }
        into = line.mid(from, i - from);
    };
    word(out.first);
    out.afterFirst = line.mid(i);
    word(out.second);
    out.afterSecond = line.mid(i);
    return out;
}

QString cueValue(QString text)
{
    return text.remove(u'"').trimmed();
}

} // namespace

TCueSheet ParseCueSheet(const QString &text)
{
    TCueSheet sheet;
    // Set even for empty text, so a sheet without tracks differs from a file that could not be
    // read.
    sheet.read = true;
    bool inTrack = false;
    // These flags make the first non-empty value win; the two track flags start anew at each
    // TRACK.
    bool trackPerformer = false;
    bool trackTitle = false;
    bool albumPerformer = false;
    bool albumTitle = false;
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
        const CueLine l = splitLine(line);
        if (l.second == u"GENRE") {
            sheet.genre = cueValue(l.afterSecond);
        } else if (l.second == u"DATE") {
            sheet.date = cueValue(l.afterSecond);
        }
        const QString value = cueValue(l.afterFirst);
        if (l.first == u"TRACK") {
            inTrack = true;
            trackPerformer = false;
            trackTitle = false;
            // The entry is added as inTrack turns true, so tracks.back() below has an element to
            // refer to.
            sheet.tracks.push_back({});
        } else if (l.first == u"PERFORMER" && !value.isEmpty()) {
            if (!inTrack && !albumPerformer) {
                sheet.albumPerformer = value;
                albumPerformer = true;
            } else if (inTrack && !trackPerformer) {
                sheet.tracks.back().performer = value;
                trackPerformer = true;
            }
        } else if (l.first == u"TITLE" && !value.isEmpty()) {
            if (!inTrack && !albumTitle) {
                sheet.albumTitle = value;
                albumTitle = true;
            } else if (inTrack && !trackTitle) {
                sheet.tracks.back().title = value;
                trackTitle = true;
            }
        }
    }
    for (TCueTrack &t : sheet.tracks) {
        if (t.performer.isEmpty()) {
            t.performer = sheet.albumPerformer;
        }
    }
    return sheet;
}

TCueSheet ParseCueSheetBytes(const QByteArray &bytes)
{
    return ParseCueSheet(DecodeLyricsText(bytes).text);
}

TCueSheet ReadCueSheet(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxCueSheetBytes) {
        return {};
    }
    const QByteArray bytes = f.readAll();
    // A read that breaks off yields an unread sheet instead of a shortened track list.
    if (f.error() != QFileDevice::NoError) {
        return {};
    }
    return ParseCueSheetBytes(bytes);
}

std::unique_ptr<TMetaData> CueTrackRecord(const TCueSheet &sheet, int index, const QString &fileName)
{
    auto md = std::make_unique<TMetaData>();
    md->SetFileName(fileName);
    // The negative test comes first, since the cast would turn -1 into a huge number. Such an
    // index gives a record with the file name alone.
    if (index < 0 || size_t(index) >= sheet.tracks.size()) {
        return md;
    }
    const TCueTrack &t = sheet.tracks[size_t(index)];
    // The scripts' field name is passed apart from the tag name: ALBUMARTIST follows the rules for
    // "artist" too.
    auto set = [&](const char *name, const QString &value, const char *rules) {
        md->SetValue(QString::fromLatin1(name), ApplyTransformRules(value, QString::fromLatin1(rules), nullptr));
    };
    set("ALBUMARTIST", sheet.albumPerformer, "artist");
    set("ARTIST", t.performer, "artist");
    set("ALBUM", sheet.albumTitle, "album");
    set("TITLE", t.title, "title");
    set("GENRE", sheet.genre, "genre");
    set("YEAR", sheet.date, "year");
    // The number is the track's position, not the one written in the sheet: index 0 of 12 gives 01
    // and 12.
    md->SetValue(QStringLiteral("TRACK"), FormatIntPattern(QStringLiteral("%.2d"), index + 1, nullptr));
    md->SetValue(QStringLiteral("TOTALTRACKS"),
                 FormatIntPattern(QStringLiteral("%.2d"), int64_t(sheet.tracks.size()), nullptr));
    return md;
}
