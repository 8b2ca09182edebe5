#pragma once

// Why a transfer failed, the one text each reason shows, and what the main
// thread does with a failed request. All pure functions.
//
// The texts are the ones the error handling keys on: "Connect timed out."
// takes a failed identity check or thumbnail down the general path, a status
// line holding "403" shows the "service unavailable" box, and the silent
// texts (a 404, a closed connection, a cancelled transfer) end the operation
// without a box. A text never holds the request's URL: signed URLs carry
// secrets.

#include "online/webrequest.h"

#include <QString>

enum class TNetFault {
    None,
    ConnectTimeout,     // no connection within the connect time-out
    ReadTimeout,        // the answer stalled longer than the read time-out
    Aborted,            // cancelled
    ClosedGracefully,   // the server closed the connection: no answer, or a cut body
    ConnectionReset,    // the connection broke while sending or receiving
    ConnectFailed,      // the server refused or could not be reached
    HostNotFound,       // the server's name did not resolve
    ProxyNotFound,      // the proxy's name did not resolve
    ProxyFailed,        // the proxy refused or broke the handshake
    ProxyNotSet,        // a proxy was chosen without a server
    TlsUntrusted,       // the certificate chain is not trusted
    TlsWrongName,       // the certificate is for another host
    TlsFailed,          // any other failure of the secure connection
    HttpStatus,         // the server answered with an error status
    TooManyRedirects,   // more redirects in a row than allowed
    RedirectRefused,    // a redirect to another scheme than http or https, or from https to http
    UnsupportedAddress, // not an http or https URL, or not a URL at all
    TooLarge,           // the body outgrew the kind's limit
    BadAnswer,          // not an HTTP answer, or a body that does not decode
    Other,              // anything else libcurl reports
};

// What libcurl's result means here. Connected tells whether the connection
// stood before it failed (a time-out then is a read time-out); CertTrusted
// whether the certificate chain passed (a failed verification of a trusted
// chain is a name mismatch); ProxyUsed whether the connection went to a
// proxy.
struct TCurlOutcome {
    int Code = 0; // CURLcode
    bool Connected = false;
    bool CertTrusted = false;
    bool ProxyUsed = false;
};
TNetFault FaultFromCurl(const TCurlOutcome &outcome);

// The error text of a fault. StatusLine is the answer's status line (for
// HttpStatus), Limit the size limit in bytes (for TooLarge), CurlCode the
// libcurl result behind Other.
QString NetErrorText(TNetFault fault, const QString &statusLine = QString(), qint64 limit = 0, int curlCode = 0);

// A size as the limit texts write it: "64 KiB", "8 MiB".
QString SizeText(qint64 bytes);

// The texts that end an operation without a message box.
bool IsSilentError(const QString &error);

// What the main thread does with a failed request of Kind whose error text is
// Error. UpdateCheckPending: the automatic update check has not ended yet
// (every failure is then shown quietly). Busy: more requests are queued or
// under way.
struct TErrorPlan {
    enum class Route {
        Authorise,      // a refused identity check: the Discogs authorisation starts
        BlankThumbnail, // a missing thumbnail keeps its place; the operation goes on
        EndOperation,   // the queue is emptied and the operation ends
    };
    enum class Report {
        None,        // nothing shown
        Quiet,       // in the status text, and the pending update check ends
        Unavailable, // box: the service is unavailable
        Box,         // box: the error's text
    };
    Route route = Route::EndOperation;
    bool endBusy = false; // the window leaves its busy state
    Report report = Report::None;

    bool operator==(const TErrorPlan &) const = default;
};
TErrorPlan PlanError(TReqType kind, const QString &error, bool updateCheckPending, bool busy);

// The second line of the "service unavailable" box.
inline constexpr char ServiceUnavailableText[] = "Service unavailable. Please try to connect later.";
