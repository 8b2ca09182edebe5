#pragma once

// The online lookup's requests: their kinds, one queued GET, and the answer
// the HTTP worker hands back to the main thread.
//
// A kind says which handler reads the answer (the clients register one per
// kind, see onlinesession.h). Some kinds are only steps of a client (build a
// query, parse an answer) and are never queued; the worker refuses them.

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <cstdint>

enum class TReqType : int {
    fdInit,    // step: build the CDDB disc query
    fdIndex,   // CDDB "cddb query" by disc identifier
    fdElement, // CDDB "cddb read" of one disc record
    fdGet,     // step: parse a CDDB answer
    doIdent,   // Discogs identity check with the user's token
    doNeedKey, // step: start the Discogs authorisation
    doAuth,    // Discogs request token
    doToken,   // Discogs access token
    doInit,    // step: build the Discogs search
    doIndex,   // Discogs search
    doElement, // one Discogs release (the worker pauses 200 ms after it)
    imThumb,   // a thumbnail, queued at the head of the queue
    imGet,     // a picture to be saved; Param is the target file
    upGet,     // the version file of the update check
    mbInit,    // step: build the MusicBrainz search
    mbIndex,   // MusicBrainz release search; Param is the server address
    mbElement, // one MusicBrainz release (the worker pauses 1000 ms after it)
};

// True for the kinds that are sent; false for the steps.
bool IsQueuedKind(TReqType kind);
// The rest the worker takes after a request of this kind, so that release
// requests reach the services spaced as they ask (0: none).
int PauseAfterMs(TReqType kind);
// The largest body accepted for a kind: the version file 64 KiB, pictures
// 32 MiB, every service answer 8 MiB. A bigger answer fails the transfer.
qint64 AnswerLimit(TReqType kind);
// The most releases one search answer may queue: real pages list a few
// dozen, and every release is a request of its own, spaced as above.
inline constexpr int MaxSearchReleases = 100;
// The kind's name as written here ("mbElement"), and back; false for an
// unknown name.
const char *ReqTypeName(TReqType kind);
bool ReqTypeFromName(const QString &name, TReqType &kind);

// One queued GET. HTTPCommand is the whole URL, query included; it may carry
// secrets (signed requests), so it never goes into a log or a message.
struct TWebRequest {
    QString HTTPCommand;
    TReqType RequestType = TReqType::fdIndex;
    // An extra value for the answer's handler: the MusicBrainz server, the
    // Discogs format filter, the file a picture is saved to.
    QString Param;
    // Empty while the request waits or succeeded; the error's text when the
    // transfer failed (see neterrors.h).
    QString ErrorMessage;

    TWebRequest() = default;
    TWebRequest(QString command, TReqType type) : HTTPCommand(std::move(command)), RequestType(type) {}
    TWebRequest(QString command, QString param, TReqType type)
        : HTTPCommand(std::move(command)), RequestType(type), Param(std::move(param))
    {
    }
};

// What the worker hands to the main thread for one finished request.
struct TWebAnswer {
    uint64_t Id = 0; // as QueueRequest returned it
    TWebRequest Request;
    QByteArray Body;    // the decoded body; empty when the transfer failed
    int Status = 0;     // the HTTP status; 0 when no answer came
    QString StatusLine; // as received, "HTTP/1.1 200 OK"

    bool Failed() const { return !Request.ErrorMessage.isEmpty(); }
};

Q_DECLARE_METATYPE(TWebAnswer)
