/*
 * Identifies a disc from its track lengths alone and fetches matching album records from a CDDB
 * server. Lengths become a table of contents in CD frames, from which the disc id and the query
 * command are built. The client queues that query on the session; the answer handler reads the
 * status line and queues reads for the matches, and the read handler parses each record into the
 * shared results. Queries and reads travel as different request types, which is how the session
 * picks the handler. The options given to a lookup are kept, because the later reads build their
 * addresses from them.
 */
#include "online/cddb.h"

#include "online/onlinesession.h"
#include "online/webresults.h"
#include "script/textutil.h"
#include "ui/main/core/langformat.h"
#include "ui/main/core/mainsettings.h"

#include <QStringDecoder>

#include <cmath>

namespace {

constexpr int64_t FramesPerSecond = 75;
// A CD plays 75 frames a second and its first track starts after a two second lead-in, hence 150
// frames.
constexpr int64_t FirstTrackFrame = 150;
// About 115 days: far beyond any file, and the frame counts stay exact.
constexpr double LongestLength = 1e7;

// Splits an absolute frame into whole seconds and a rest of 0 to 74, so the rest fits its byte:
// frame 15188 gives 202 seconds and 38 frames. Frames() is the exact inverse.
TTocEntry EntryAt(int64_t frame)
{
    return TTocEntry{frame / FramesPerSecond, uint8_t(frame % FramesPerSecond)};
}

int64_t Frames(const TTocEntry &e)
{
    return e.seconds * FramesPerSecond + e.frames;
}

// Blanks and control characters off both ends.
QString TrimControls(const QString &s)
{
    qsizetype start = 0;
    qsizetype end = s.size();
    // Everything from NUL up to the blank counts. In a string of nothing else start reaches end,
    // the second loop does not run and the result is empty.
    while (start < end && s[start].unicode() <= 0x20) {
        ++start;
    }
    while (end > start && s[end - 1].unicode() <= 0x20) {
        --end;
    }
    return s.mid(start, end - start);
}

// Appends Value to Text up to MaxXmcdText characters, never splitting a
// surrogate pair; true when Text changed.
bool AppendCapped(QString &text, QStringView value)
{
    const qsizetype room = MaxXmcdText - text.size();
    if (room <= 0 || value.isEmpty()) {
        return false;
    }
    qsizetype take = std::min(room, value.size());
    // If the cut would fall after the first half of a pair, that half is left out too. With room
    // for a single unit, take drops to 0 and the text counts as unchanged.
    if (take < value.size() && take > 0 && value[take - 1].isHighSurrogate()) {
        --take;
    }
    text += value.left(take);
    return take > 0;
}

} // namespace

TDiscToc CddbTocFromLengths(const std::vector<double> &lengths)
{
    TDiscToc toc;
    toc.count = uint8_t(std::min<size_t>(lengths.size(), MaxCddbTracks));
    int64_t position = FirstTrackFrame;
    for (int i = 0; i < toc.count; ++i) {
        toc.entries[size_t(i)] = EntryAt(position);
        double length = lengths[size_t(i)];
        // Written as a negated test so that NaN is caught along with zero and negative lengths.
        // Such a track keeps its entry, with the next one starting at the same frame, so the track
        // count still matches the input.
        if (!(length > 0) || !std::isfinite(length)) {
            length = 0;
        }
        length = std::min(length, LongestLength);
        // The default rounding mode rounds halves to even.
        position += int64_t(std::nearbyint(length * FramesPerSecond));
    }
    toc.entries[toc.count] = EntryAt(position);
    return toc;
}

std::vector<double> CddbLengthsOfDurations(const std::vector<int64_t> &milliseconds)
{
    std::vector<double> out;
    out.reserve(milliseconds.size());
    for (const int64_t ms : milliseconds) {
        // The division is done on integers, so parts of a second are dropped before the
        // conversion: 200999 ms becomes 200.0. Negative durations count as 0.
        out.push_back(double(std::max<int64_t>(ms, 0) / 1000));
    }
    return out;
}

int DigitSum(int64_t n)
{
    int sum = 0;
    while (n > 0) {
        sum += int(n % 10);
        n /= 10;
    }
    return sum;
}

// Packs three values: the digit sums of the start seconds modulo 255 in the top byte, the playing
// time in seconds in the middle 16 bits, the track count in the low byte. For starts at 2 and 202
// seconds and an end at 302, the sums are 2 + 4 = 6 and the time is 300, giving 06012c02.
uint32_t CddbDiscId(const TDiscToc &toc)
{
    if (toc.count == 0) {
        return 0;
    }
    int64_t n = 0;
    for (int i = 0; i < toc.count; ++i) {
        n += DigitSum(toc.entries[size_t(i)].seconds);
    }
    // Both ends are already cut to whole seconds here. Subtracting frames first and dividing
    // afterwards could differ by one second and so yield another id.
    const int64_t t = toc.entries[toc.count].seconds - toc.entries[0].seconds;
    return (uint32_t(n % 255) << 24) | (uint32_t(t & 0xFFFF) << 8) | toc.count;
}

// Yields id, track count, the start of each track in frames, then the end of the disc in seconds,
// not frames. The two-track example gives "06012c02 2 150 15188 302".
QString CddbTocString(const TDiscToc &toc)
{
    QString s = QStringLiteral("%1 %2").arg(CddbDiscId(toc), 8, 16, QLatin1Char('0')).arg(int(toc.count));
    for (int i = 0; i < toc.count; ++i) {
        s += QLatin1Char(' ') + QString::number(Frames(toc.entries[size_t(i)]));
    }
    s += QLatin1Char(' ') + QString::number(toc.entries[toc.count].seconds);
    return s;
}

// Looks at the first three characters only and gives -1 unless all are digits, which the callers
// take as "not a CDDB answer".
int CddbStatusCode(const QString &line)
{
    if (line.size() < 3) {
        return -1;
    }
    int code = 0;
    for (int i = 0; i < 3; ++i) {
        const char16_t c = line[i].unicode();
        if (c < '0' || c > '9') {
            return -1;
        }
        code = code * 10 + (c - '0');
    }
    return code;
}

// Words count from 1, and a missing word comes back empty. Separators in a row are not merged, so
// two blanks enclose an empty word.
QString GetWord(const QString &s, const QString &sep, int n)
{
    if (s.isEmpty() || s.size() < sep.size() || n <= 0) {
        return {};
    }
    if (sep.isEmpty()) {
        return n == 1 ? s : QString();
    }
    qsizetype start = 0;
    for (int part = 1; part < n; ++part) {
        const qsizetype next = s.indexOf(sep, start);
        if (next < 0) {
            return {};
        }
        start = next + sep.size();
    }
    const qsizetype end = s.indexOf(sep, start);
    return end < 0 ? s.mid(start) : s.mid(start, end - start);
}

QStringList SplitAnswerLines(const QByteArray &body)
{
    QByteArrayView bytes(body);
    // The mark has to go before decoding: left in front of the status line, it would make
    // CddbStatusCode fail, also after the Latin-1 fallback.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes = bytes.sliced(3);
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy object that converts when it is assigned to a QString. Keeping it as
    // auto would move the conversion past the hasError() test below.
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        text = QString::fromLatin1(bytes);
    }
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) {
            continue;
        }
        lines.append(text.mid(start, i - start));
        // CR LF ends one line, while a lone CR or LF ends one as well. Without the skip each CR LF
        // would add an empty line.
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
            ++i;
        }
        start = i + 1;
    }
    if (start < text.size()) {
        lines.append(text.mid(start));
    }
    return lines;
}

QString CddbRequestUrl(const TCddbOptions &options, const QString &command)
{
    QString mail = options.Mail.trimmed();
    if (mail.isEmpty()) {
        // A greeting without a user or host is refused by the servers.
        mail = QString::fromLatin1(DefaultCddbMail);
    }
    // The greeting wants user and host as separate words, so the mail address is taken apart at
    // its @ sign.
    mail.replace(QLatin1Char('@'), QLatin1Char(' '));
    return options.Server + QStringLiteral("?cmd=") + UrlEncodeForm(command) + QStringLiteral("&hello=") +
           UrlEncodeForm(mail) + QLatin1Char('+') + UrlEncodeForm(QString::fromLatin1(CddbClientName)) +
           QLatin1Char('+') + UrlEncodeForm(QString::fromLatin1(CddbClientVersion)) + QStringLiteral("&proto=6");
}

// Turns one record into a release with its tracks and returns the release's index, or -1 when the
// record holds nothing usable. A track takes the disc fields as they stand when its first TTITLE
// line comes, so disc lines after it reach only later tracks.
int ParseXmcd(const QStringList &lines, const QString &key, TWebResults &results)
{
    TWebRow row;
    row.imgidx = -1;
    row.stext = key;
    row.t3 = key;
    const int release = results.BeginRelease(std::move(row));

    QString title;
    bool titleChanged = false;
    QString artist;
    QString album;
    QString year;
    QString genre;
    // The disc artist and album of the title collected so far. Worked out
    // when a record needs them, not on every title line: a server may send
    // thousands of them.
    auto splitTitle = [&] {
        if (!titleChanged) {
            return;
        }
        titleChanged = false;
        // Only the first " / " splits: "A / B / C" gives artist "A" and album "B / C". Without one
        // the whole title is the album and the artist becomes "VA".
        const qsizetype split = title.indexOf(QLatin1String(" / "));
        if (split >= 0) {
            artist = title.left(split);
            album = TrimControls(title.mid(split + 3));
        } else {
            artist = QStringLiteral("VA");
            album = title;
        }
    };

    QString trackNumber; // as the record writes it, of the last TTITLE line
    bool anyTrackLine = false;
    TMetaData *last = nullptr; // null past the last track a disc can hold
    QString lastTitle;
    bool lastTitleChanged = false;
    // Continuation lines only grow lastTitle; the finished text is stored once here. It must
    // therefore run before last moves to another track and once more after the loop.
    auto finishTrack = [&] {
        if (last && lastTitleChanged) {
            last->SetValue(QStringLiteral("TITLE"), lastTitle);
        }
        lastTitleChanged = false;
    };
    int tracks = 0;
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) {
            continue; // comments, the closing "."
        }
        const QStringView name = QStringView(line).left(eq);
        // Cut at the first equals sign, so a title may contain more of them.
        const QStringView value = QStringView(line).mid(eq + 1);
        if (name == QLatin1String("DTITLE")) {
            // A long title goes on over several lines.
            if (AppendCapped(title, value)) {
                titleChanged = true;
            }
        } else if (name == QLatin1String("DYEAR")) {
            year = value.left(MaxXmcdText).toString();
        } else if (name == QLatin1String("DGENRE")) {
            genre = value.left(MaxXmcdText).toString();
        } else if (name.startsWith(QLatin1String("TTITLE"))) {
            const QStringView number = name.mid(6);
            // Numbers are compared as text and only with the line before, so the same number
            // coming back later starts a new track. The flag is needed because a bare "TTITLE="
            // has an empty number, equal to the initial trackNumber.
            if (anyTrackLine && number == trackNumber) {
                if (last && AppendCapped(lastTitle, value)) {
                    lastTitleChanged = true;
                }
            } else {
                finishTrack();
                anyTrackLine = true;
                trackNumber = number.toString();
                // Cleared before the limit is tested, so continuation lines of a track past the
                // limit are not appended to the last accepted one.
                last = nullptr;
                if (tracks < MaxCddbTracks) {
                    // Tracks are counted in the order they come, whatever
                    // the record numbers them.
                    ++tracks;
                    splitTitle();
                    lastTitle.clear();
                    AppendCapped(lastTitle, value);
                    auto record = std::make_unique<TMetaData>();
                    record->SetValue(QStringLiteral("ALBUMARTIST"), artist);
                    record->SetValue(QStringLiteral("ALBUM"), album);
                    record->SetValue(QStringLiteral("YEAR"), year);
                    record->SetValue(QStringLiteral("GENRE"), genre);
                    record->SetValue(QStringLiteral("TRACK"), QString::number(tracks));
                    record->SetValue(QStringLiteral("TITLE"), lastTitle);
                    // The pointer is taken before ownership moves to the results. finishTrack()
                    // writes through it later, so the record has to stay alive there until parsing
                    // ends.
                    last = record.get();
                    results.AddTrack(release, std::move(record), QString::number(tracks));
                }
            }
        }
    }
    finishTrack();
    // Needed when no track line came: only then are artist and album still unsplit for the disc
    // record below.
    splitTitle();
    results.ReleaseRow(release).t1 = genre;

    if (tracks == 0) {
        // No track: the disc's own fields, when it names any, stand for it.
        if (title.isEmpty() && year.isEmpty() && genre.isEmpty()) {
            // Takes back the release begun at the top, so an empty record leaves no row behind.
            results.DropRelease(release);
            return -1;
        }
        auto record = std::make_unique<TMetaData>();
        record->SetValue(QStringLiteral("ALBUMARTIST"), artist);
        record->SetValue(QStringLiteral("ALBUM"), album);
        record->SetValue(QStringLiteral("YEAR"), year);
        record->SetValue(QStringLiteral("GENRE"), genre);
        results.AddReleaseRecord(release, std::move(record));
    } else {
        const QString total = QString::number(tracks);
        // The total is known only after the last line, so the finished records are gone through
        // again.
        for (const int index : results.RecordsOf(release)) {
            results.Record(index).SetValue(QStringLiteral("TOTALTRACKS"), total);
        }
    }
    results.EndRelease(release);
    return release;
}

// The handlers capture this, so the session must not deliver answers once the client is gone.
TCddbClient::TCddbClient(TOnlineSession &session, TWebResults &results, TLookupHooks hooks)
    : session_(session), results_(results), hooks_(std::move(hooks))
{
    session_.SetHandler(TReqType::fdIndex, [this](const TWebAnswer &a) { return onQuery(a); });
    session_.SetHandler(TReqType::fdElement, [this](const TWebAnswer &a) { return onRead(a); });
}

// Only queues the query; results come later through onQuery and onRead. False means there were no
// lengths or the session did not take the request.
bool TCddbClient::Lookup(const std::vector<double> &lengths, const TCddbOptions &options)
{
    if (lengths.empty()) {
        return false;
    }
    options_ = options;
    const TDiscToc toc = CddbTocFromLengths(lengths);
    const QString url = CddbRequestUrl(options_, QStringLiteral("cddb query ") + CddbTocString(toc));
    return session_.Queue(TWebRequest(url, TReqType::fdIndex)) != 0;
}

void TCddbClient::read(const QString &category, const QString &discId)
{
    hooks_.Progress(hooks_.Text("str_webinfo"));
    const QString url = CddbRequestUrl(options_, QStringLiteral("cddb read ") + category + QLatin1Char(' ') + discId);
    session_.Queue(TWebRequest(url, TReqType::fdElement));
}

void TCddbClient::readMatches(const QStringList &lines)
{
    // The reads go out one after another in the list's order; the panel
    // counts them as they are queued.
    int found = 0;
    for (const QString &line : lines) {
        // Skipped lines do not count towards MaxCddbMatches. A match line starts with category and
        // disc id, so they are words 1 and 2 here.
        if (line.isEmpty() || line.startsWith(QLatin1Char('.'))) {
            continue;
        }
        if (found == MaxCddbMatches) {
            break;
        }
        ++found;
        hooks_.Info(FormatLangText(hooks_.Text("str_webyesdata"), {found}));
        read(GetWord(line, QStringLiteral(" "), 1), GetWord(line, QStringLiteral(" "), 2));
    }
}

bool TCddbClient::onQuery(const TWebAnswer &answer)
{
    QStringList lines = SplitAnswerLines(answer.Body);
    const int code = lines.isEmpty() ? -1 : CddbStatusCode(lines.first());
    if (code < 0) {
        return false; // not a CDDB answer: the session ends the lookup
    }
    const QString status = lines.takeFirst();
    switch (code) {
    case 200: // one exact match: "200 category discid title"
        // The status code is word 1 of this line, so category and disc id sit one word further on
        // than in a match list.
        read(GetWord(status, QStringLiteral(" "), 2), GetWord(status, QStringLiteral(" "), 3));
        return true;
    case 202: // no match
        hooks_.Info(status);
        hooks_.EndBusy();
        break;
    case 403: // the database entry is damaged
        hooks_.Warning(status);
        break;
    default:
        break;
    }
    // 210 and 211 list their matches, one a line, up to a "."; the others
    // usually list none.
    readMatches(lines);
    return true;
}

bool TCddbClient::onRead(const TWebAnswer &answer)
{
    hooks_.Progress(hooks_.Text("str_webinfo"));
    QStringList lines = SplitAnswerLines(answer.Body);
    const int code = lines.isEmpty() ? -1 : CddbStatusCode(lines.first());
    if (code < 0) {
        return false;
    }
    const QString status = lines.takeFirst();
    if (code == 401) { // no such entry
        hooks_.Info(hooks_.Text("str_webnodata"));
        return true;
    }
    // Codes other than 210 and 401 raise a warning, yet lines that came with them are still
    // parsed.
    if (code != 210) {
        hooks_.Warning(status);
    }
    if (!lines.isEmpty()) {
        hooks_.Progress(hooks_.Text("str_donemsg"));
        // The request's own command serves as the release's key. The returned index is not needed,
        // as an empty record has already removed its release.
        ParseXmcd(lines, answer.Request.HTTPCommand, results_);
    }
    return true;
}
