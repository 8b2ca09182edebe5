#pragma once

// The CDDB client: albums looked up in a CDDB server's HTTP gateway
// (protocol level 6, answers in UTF-8) by the disc identifier and table of
// contents that the selected files' lengths give.
//
// A lookup is a chain of requests on the online session: one "cddb query",
// then one "cddb read" for every disc the server names. Each read's xmcd
// record becomes a release of the results (TWebResults): a release row
// (t1 the genre, the read's URL as its key and web page, no thumbnail), one
// checked track row and one record per track, numbered 1, 2, 3 in the
// record's order. Records carry ALBUMARTIST, ALBUM, YEAR, GENRE, TRACK,
// TITLE and TOTALTRACKS, never ARTIST (the import takes the artist from
// ALBUMARTIST). A record that names no track gives one record of the disc's
// fields and no track row, or nothing at all when it names nothing.
//
// The server and the e-mail address of the greeting come from the caller
// (the window's settings); http and https servers alike.

#include "online/lookuphooks.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

class TOnlineSession;
class TWebResults;
struct TWebAnswer;

// One position on the disc: frames (1/75 s) as whole seconds and the rest.
struct TTocEntry {
    int64_t seconds = 0;
    uint8_t frames = 0;
};

// The table of contents: the start of each track, then the lead-out at
// index count. The first track starts at frame 150.
struct TDiscToc {
    uint8_t count = 0; // 1 to 99; 0 for no tracks
    std::array<TTocEntry, 100> entries{};
};

inline constexpr int MaxCddbTracks = 99;

// The table of contents of tracks of these lengths in seconds, in order: at
// most 99 tracks (further lengths are ignored), each length rounded to whole
// frames (halves to even). A negative or absurd length counts as 0.
TDiscToc CddbTocFromLengths(const std::vector<double> &lengths);
// The lengths in seconds of files of these durations in milliseconds: whole
// seconds, the rest dropped.
std::vector<double> CddbLengthsOfDurations(const std::vector<int64_t> &milliseconds);
// The sum of the decimal digits of N (0 for 0 and below).
int DigitSum(int64_t n);
// The published CDDB disc identifier.
uint32_t CddbDiscId(const TDiscToc &toc);
// "0d017c02 2 150 13650 382": the identifier in 8 lower-case hexadecimal
// digits, the track count, each track's start in frames, the disc's length
// in seconds.
QString CddbTocString(const TDiscToc &toc);

// The first three characters of a status line as a number; -1 when they are
// not three digits.
int CddbStatusCode(const QString &line);
// The N-th part (from 1) of S cut at every Sep; empty when there is none.
QString GetWord(const QString &s, const QString &sep, int n);
// An answer's lines (CR LF, LF or CR), decoded as UTF-8, or as Latin-1 when
// it is not UTF-8 (the code-page command can then re-decode it). A line
// break at the end gives no empty last line.
QStringList SplitAnswerLines(const QByteArray &body);

struct TCddbOptions {
    // The gateway's URL, "https://host/~cddb/cddb.cgi".
    QString Server;
    // The address whose user and host parts greet the server; empty: a
    // placeholder.
    QString Mail;
};
// The client's name and version as it greets the server.
inline constexpr char CddbClientName[] = "Melodex";
inline constexpr char CddbClientVersion[] = "5.1";
// Server + "?cmd=" + the command + "&hello=" + user, host, client and
// version + "&proto=6", every value form-encoded.
QString CddbRequestUrl(const TCddbOptions &options, const QString &command);

// Adds the release of one xmcd record (its lines without the status line)
// to Results under the release key Key. Returns the release's index, -1 when
// the record named nothing and no release was added.
int ParseXmcd(const QStringList &lines, const QString &key, TWebResults &results);

class TCddbClient {
public:
    // Registers the handlers of the query and read answers on Session.
    TCddbClient(TOnlineSession &session, TWebResults &results, TLookupHooks hooks);

    // Queues the query for tracks of these lengths in seconds; false (and
    // nothing queued) when there are none. The caller has emptied the
    // results and started a new worker.
    bool Lookup(const std::vector<double> &lengths, const TCddbOptions &options);

private:
    bool onQuery(const TWebAnswer &answer);
    bool onRead(const TWebAnswer &answer);
    void read(const QString &category, const QString &discId);
    void readMatches(const QStringList &lines);

    TOnlineSession &session_;
    TWebResults &results_;
    TLookupHooks hooks_;
    TCddbOptions options_;
};
