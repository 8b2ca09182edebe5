/*
 * Turns a libcurl result into a fault, the fault into one text, and that text with the kind of
 * request into a plan for the main thread. The last step works on strings, not faults: PlanError
 * and IsSilentError recognise a failure by the wording NetErrorText gave it, so rewording a text
 * can change what happens after the failure. No state is kept between calls but one cached text.
 */
#include "online/neterrors.h"

#include <curl/curl.h>

#include <array>

namespace {

struct CodeRow {
    CURLcode code;
    TNetFault fault;
};

// libcurl's results, one row each; the three whose meaning depends on the
// moment of the failure are decided in FaultFromCurl.
constexpr std::array kCodes{
    CodeRow{CURLE_OK, TNetFault::None},
    CodeRow{CURLE_UNSUPPORTED_PROTOCOL, TNetFault::UnsupportedAddress},
    CodeRow{CURLE_URL_MALFORMAT, TNetFault::UnsupportedAddress},
    CodeRow{CURLE_COULDNT_RESOLVE_PROXY, TNetFault::ProxyNotFound},
    CodeRow{CURLE_COULDNT_RESOLVE_HOST, TNetFault::HostNotFound},
    CodeRow{CURLE_PROXY, TNetFault::ProxyFailed},
    CodeRow{CURLE_ABORTED_BY_CALLBACK, TNetFault::Aborted},
    CodeRow{CURLE_GOT_NOTHING, TNetFault::ClosedGracefully},
    CodeRow{CURLE_PARTIAL_FILE, TNetFault::ClosedGracefully},
    CodeRow{CURLE_SEND_ERROR, TNetFault::ConnectionReset},
    CodeRow{CURLE_RECV_ERROR, TNetFault::ConnectionReset},
    CodeRow{CURLE_SSL_CONNECT_ERROR, TNetFault::TlsFailed},
    CodeRow{CURLE_SSL_CERTPROBLEM, TNetFault::TlsFailed},
    CodeRow{CURLE_SSL_CIPHER, TNetFault::TlsFailed},
    CodeRow{CURLE_SSL_CACERT_BADFILE, TNetFault::TlsFailed},
    CodeRow{CURLE_SSL_ISSUER_ERROR, TNetFault::TlsFailed},
    CodeRow{CURLE_SSL_INVALIDCERTSTATUS, TNetFault::TlsFailed},
    CodeRow{CURLE_SSL_PINNEDPUBKEYNOTMATCH, TNetFault::TlsFailed},
    CodeRow{CURLE_TOO_MANY_REDIRECTS, TNetFault::TooManyRedirects},
    CodeRow{CURLE_FILESIZE_EXCEEDED, TNetFault::TooLarge},
    CodeRow{CURLE_WEIRD_SERVER_REPLY, TNetFault::BadAnswer},
    CodeRow{CURLE_BAD_CONTENT_ENCODING, TNetFault::BadAnswer},
    CodeRow{CURLE_HTTP_RETURNED_ERROR, TNetFault::HttpStatus},
};

struct TextRow {
    TNetFault fault;
    const char *text;
};

// None, HttpStatus, TooLarge and Other have no row, because NetErrorText settles them before it
// searches here. "Operation aborted" and "Connection Closed Gracefully." are repeated letter for
// letter in IsSilentError; change them in both places or the failure starts to raise a box.
constexpr std::array kTexts{
    TextRow{TNetFault::ConnectTimeout, "Connect timed out."},
    TextRow{TNetFault::ReadTimeout, "Read timed out."},
    TextRow{TNetFault::Aborted, "Operation aborted"},
    TextRow{TNetFault::ClosedGracefully, "Connection Closed Gracefully."},
    TextRow{TNetFault::ConnectionReset, "Connection reset by peer."},
    TextRow{TNetFault::ConnectFailed, "The server could not be reached."},
    TextRow{TNetFault::HostNotFound, "Host not found."},
    TextRow{TNetFault::ProxyNotFound, "Proxy host not found."},
    TextRow{TNetFault::ProxyFailed, "The proxy server refused the connection."},
    TextRow{TNetFault::ProxyNotSet, "No proxy server is set."},
    TextRow{TNetFault::TlsUntrusted, "The server's certificate is not trusted."},
    TextRow{TNetFault::TlsWrongName, "The server's certificate is issued for another host."},
    TextRow{TNetFault::TlsFailed, "The secure connection could not be made."},
    TextRow{TNetFault::TooManyRedirects, "Too many redirects."},
    TextRow{TNetFault::RedirectRefused, "Redirect to an unsafe address refused."},
    TextRow{TNetFault::UnsupportedAddress, "Unsupported address."},
    TextRow{TNetFault::BadAnswer, "The server's answer could not be read."},
};

// Taken from the table once, on the first call, so that PlanError compares with the very wording
// NetErrorText gives out and not with a second copy of it.
const QString &connectTimedOut()
{
    static const QString text = NetErrorText(TNetFault::ConnectTimeout);
    return text;
}

} // namespace

TNetFault FaultFromCurl(const TCurlOutcome &outcome)
{
    // These three codes have no row in kCodes. Without their cases they would fall through to
    // Other and lose what the flags tell: a time-out with Connected set is ReadTimeout, without it
    // ConnectTimeout.
    switch (outcome.Code) {
    case CURLE_OPERATION_TIMEDOUT:
        return outcome.Connected ? TNetFault::ReadTimeout : TNetFault::ConnectTimeout;
    case CURLE_PEER_FAILED_VERIFICATION:
        return outcome.CertTrusted ? TNetFault::TlsWrongName : TNetFault::TlsUntrusted;
    case CURLE_COULDNT_CONNECT:
        return outcome.ProxyUsed ? TNetFault::ProxyFailed : TNetFault::ConnectFailed;
    default:
        break;
    }
    for (const CodeRow &row : kCodes) {
        if (row.code == outcome.Code) {
            return row.fault;
        }
    }
    // Other says nothing by itself, so the caller has to pass the same code on to NetErrorText;
    // with the default of 0 the text would be the one for CURLE_OK.
    return TNetFault::Other;
}

QString SizeText(qint64 bytes)
{
    constexpr qint64 KiB = 1024;
    constexpr qint64 MiB = 1024 * KiB;
    // A unit is used only when it divides the size evenly, so no size is rounded: 8388608 gives "8
    // MiB", 1049600 gives "1025 KiB" and 1536 stays "1536 bytes". Zero fails both minimum tests
    // and gives "0 bytes".
    if (bytes >= MiB && bytes % MiB == 0) {
        return QStringLiteral("%1 MiB").arg(bytes / MiB);
    }
    if (bytes >= KiB && bytes % KiB == 0) {
        return QStringLiteral("%1 KiB").arg(bytes / KiB);
    }
    return QStringLiteral("%1 bytes").arg(bytes);
}

QString NetErrorText(TNetFault fault, const QString &statusLine, qint64 limit, int curlCode)
{
    switch (fault) {
    case TNetFault::None:
        return {};
    case TNetFault::HttpStatus:
        // The status line goes out unchanged because the later checks look for its code: PlanError
        // for "403", IsSilentError for a leading "HTTP/1.1 404". The substitute text matches
        // neither and so counts as an ordinary error.
        return statusLine.isEmpty() ? QStringLiteral("HTTP error") : statusLine;
    case TNetFault::TooLarge:
        return QStringLiteral("The answer is larger than %1.").arg(SizeText(limit));
    case TNetFault::Other: {
        // libcurl's own wording of the result: a fixed text that names no
        // host and no address.
        QString text = QString::fromUtf8(curl_easy_strerror(static_cast<CURLcode>(curlCode)));
        // Adds the full stop only when it is missing, so the text never ends in two.
        if (!text.endsWith(QLatin1Char('.'))) {
            text += QLatin1Char('.');
        }
        return text;
    }
    default:
        break;
    }
    for (const TextRow &row : kTexts) {
        if (row.fault == fault) {
            return QString::fromLatin1(row.text);
        }
    }
    // Each fault of the enum has a case above or a row in kTexts; this text catches a new one that
    // was given neither.
    return QStringLiteral("Transfer failed.");
}

// The 404 prefix is twelve characters long, so the character at index 12 must be a blank or the
// text must end there: "HTTP/1.1 404 Gone Away" is silent, "HTTP/1.1 4041" is not. The size test
// comes first and keeps at(12) inside the string.
bool IsSilentError(const QString &error)
{
    // A missing page is no news worth a box: the operation ends with what
    // it found. Any reason phrase counts, not only the usual one.
    if ((error.startsWith(QLatin1String("HTTP/1.1 404")) || error.startsWith(QLatin1String("HTTP/1.0 404"))) &&
        (error.size() == 12 || error.at(12) == QLatin1Char(' '))) {
        return true;
    }
    // The first four must match in full, case and full stop included; the socket error may stand
    // anywhere in the text.
    return error == QLatin1String("Disconnected.") || error == QLatin1String("Not Connected") ||
           error == QLatin1String("Operation aborted") || error == QLatin1String("Connection Closed Gracefully.") ||
           error.contains(QLatin1String("Socket Error # 10004"));
}

TErrorPlan PlanError(TReqType kind, const QString &error, bool updateCheckPending, bool busy)
{
    // Starts as EndOperation with nothing shown and the busy state kept, so the early returns
    // below set only what differs.
    TErrorPlan plan;
    // A time-out says nothing about the token or the picture: the service is
    // away, so the operation ends as for any other error.
    if (error != connectTimedOut()) {
        if (kind == TReqType::doIdent) {
            // endBusy stays false: the window remains busy while the authorisation takes over.
            plan.route = TErrorPlan::Route::Authorise;
            return plan;
        }
        if (kind == TReqType::imThumb) {
            plan.route = TErrorPlan::Route::BlankThumbnail;
            // One lost thumbnail ends the busy state only when nothing else is queued or under
            // way; otherwise the rest of the batch goes on.
            plan.endBusy = !busy;
            return plan;
        }
    }
    plan.route = TErrorPlan::Route::EndOperation;
    // The update check never entered the busy state, and must not end a
    // batch that runs beside it.
    plan.endBusy = kind != TReqType::upGet;
    // A pending update check comes before the other tests: "HTTP/1.1 403 Forbidden" is then
    // reported quietly, and even a silent text reaches the status line.
    if (updateCheckPending) {
        plan.report = TErrorPlan::Report::Quiet;
    } else if (error.contains(QLatin1String("403"))) {
        plan.report = TErrorPlan::Report::Unavailable;
    } else if (!IsSilentError(error)) {
        plan.report = TErrorPlan::Report::Box;
    }
    return plan;
}
