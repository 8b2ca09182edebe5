#include "online/httptransport.h"

#include <QUrl>

#include <curl/curl.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

void initCurlOnce()
{
    // Not thread-safe in every libcurl: done once, before any handle exists.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool isWebScheme(const QString &scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool isRedirect(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The proxy as a URL of its own, so that the scheme chosen on the options
// page is the one used whatever the host box holds ("http://host/" works).
QByteArray proxyUrl(const TProxyConfig &proxy)
{
    QString host = proxy.Host.trimmed();
    const qsizetype scheme = host.indexOf(QLatin1String("://"));
    if (scheme >= 0) {
        host = host.mid(scheme + 3);
    }
    const qsizetype slash = host.indexOf(QLatin1Char('/'));
    if (slash >= 0) {
        host.truncate(slash);
    }
    if (host.isEmpty()) {
        return {};
    }
    if (host.count(QLatin1Char(':')) > 1 && !host.startsWith(QLatin1Char('['))) {
        host = QLatin1Char('[') + host + QLatin1Char(']');
    }
    const char *prefix = "http://";
    switch (proxy.Kind) {
    case TProxyKind::Socks4:
        prefix = "socks4://";
        break;
    case TProxyKind::Socks4a:
        prefix = "socks4a://";
        break;
    case TProxyKind::Socks5:
        // The proxy resolves the server's name: no lookup leaves this
        // machine outside the proxy.
        prefix = "socks5h://";
        break;
    default:
        break;
    }
    return QByteArray(prefix) + host.toUtf8() + ':' + QByteArray::number(proxy.Port);
}

} // namespace

struct THttpTransport::Impl {
    CURL *easy = nullptr;
    CURLM *multi = nullptr;
    int wakeFd = -1;
    curl_slist *headers = nullptr;
    TNetOptions options;
    bool proxyMissing = false;
    // libcurl's own certificate authorities, put back when a test's file is
    // no longer named.
    QByteArray defaultCaFile;
    QByteArray defaultCaPath;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // The transfer under way (one hop of it).
    QByteArray body;
    qint64 maxBytes = 0;
    bool tooLarge = false;
    bool connected = false;
    QString statusLine;
    Clock::time_point lastActivity;

    Impl();
    ~Impl();
    void configure(const TNetOptions &o);
    // One GET without following redirects; the own fault (abort, read
    // time-out, size) when one ended it, else None and libcurl's result.
    TNetFault perform(const QByteArray &url, const std::function<bool()> &stop, CURLcode &code);
    void drainWake();
    void disconnect();

    static size_t onWrite(char *data, size_t size, size_t count, void *self);
    static size_t onHeader(char *data, size_t size, size_t count, void *self);
    static int onConnected(void *self, char *, char *, int, int);
};

THttpTransport::Impl::Impl()
{
    initCurlOnce();
    easy = curl_easy_init();
    wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (!easy) {
        return;
    }
    char *text = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_CAINFO, &text) == CURLE_OK && text) {
        defaultCaFile = text;
    }
    text = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_CAPATH, &text) == CURLE_OK && text) {
        defaultCaPath = text;
    }
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Redirects are followed here, hop by hop, to refuse a step down from
    // https to http (libcurl would allow it).
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // An empty name turns the cookie engine on without reading a file: the
    // cookies live in this handle only.
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip");
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    // A proxy's own answer to CONNECT is not the server's answer.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
#if LIBCURL_VERSION_NUM >= 0x075700
    // A name lookup still running when a transfer ends is left behind, not
    // waited for: ending a transfer must not hang on a slow resolver.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
#endif
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::onWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Impl::onConnected);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);
}

THttpTransport::Impl::~Impl()
{
    disconnect();
    if (easy) {
        curl_easy_cleanup(easy);
    }
    curl_slist_free_all(headers);
    if (wakeFd >= 0) {
        ::close(wakeFd);
    }
}

void THttpTransport::Impl::configure(const TNetOptions &o)
{
    options = o;
    if (!easy) {
        return;
    }
    curl_easy_setopt(easy, CURLOPT_USERAGENT, options.UserAgentText.constData());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(std::max(1, options.ConnectTimeoutMs)));
    if (options.CaFile.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, defaultCaFile.isEmpty() ? nullptr : defaultCaFile.constData());
        curl_easy_setopt(easy, CURLOPT_CAPATH, defaultCaPath.isEmpty() ? nullptr : defaultCaPath.constData());
    } else {
        const QByteArray ca = options.CaFile.toLocal8Bit();
        curl_easy_setopt(easy, CURLOPT_CAINFO, ca.constData());
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    }

    // The environment's proxy variables count for nothing: an empty proxy
    // turns them off, an empty exception list keeps no_proxy from sending
    // anything around the chosen proxy.
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    proxyMissing = false;
    curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, nullptr);
    curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, nullptr);
    if (options.Proxy.Kind == TProxyKind::None) {
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        return;
    }
    const QByteArray url = proxyUrl(options.Proxy);
    if (url.isEmpty()) {
        proxyMissing = true;
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        return;
    }
    curl_easy_setopt(easy, CURLOPT_PROXY, url.constData());
    if (options.Proxy.Kind == TProxyKind::Http) {
        curl_easy_setopt(easy, CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC));
    }
    // SOCKS 5 offers the user-and-password method only with credentials,
    // and never GSS-API.
    curl_easy_setopt(easy, CURLOPT_SOCKS5_AUTH, long(options.Proxy.Auth ? CURLAUTH_BASIC : CURLAUTH_NONE));
    if (options.Proxy.Auth) {
        const QByteArray user = options.Proxy.User.toUtf8();
        const QByteArray pass = options.Proxy.Password.toUtf8();
        curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, user.constData());
        curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, pass.constData());
    }
}

size_t THttpTransport::Impl::onWrite(char *data, size_t size, size_t count, void *self)
{
    auto *d = static_cast<Impl *>(self);
    const size_t n = size * count;
    d->lastActivity = Clock::now();
    if (qint64(d->body.size()) + qint64(n) > d->maxBytes) {
        d->tooLarge = true;
        return 0; // fails the transfer
    }
    d->body.append(data, qsizetype(n));
    return n;
}

size_t THttpTransport::Impl::onHeader(char *data, size_t size, size_t count, void *self)
{
    auto *d = static_cast<Impl *>(self);
    const size_t n = size * count;
    d->lastActivity = Clock::now();
    if (n >= 5 && std::equal(data, data + 5, "HTTP/")) {
        // The status line of the last answer counts (an interim "100
        // Continue" comes before the real one).
        d->statusLine = QString::fromLatin1(data, qsizetype(n)).trimmed();
    }
    return n;
}

int THttpTransport::Impl::onConnected(void *self, char *, char *, int, int)
{
    auto *d = static_cast<Impl *>(self);
    d->connected = true;
    d->lastActivity = Clock::now();
    return CURL_PREREQFUNC_OK;
}

void THttpTransport::Impl::drainWake()
{
    uint64_t value = 0;
    while (wakeFd >= 0 && ::read(wakeFd, &value, sizeof value) == sizeof value) {
    }
}

void THttpTransport::Impl::disconnect()
{
    if (multi) {
        curl_multi_cleanup(multi);
        multi = nullptr;
    }
}

TNetFault THttpTransport::Impl::perform(const QByteArray &url, const std::function<bool()> &stop, CURLcode &code)
{
    body.clear();
    tooLarge = false;
    connected = false;
    statusLine.clear();
    errorBuffer[0] = 0;
    lastActivity = Clock::now();
    code = CURLE_OK;
    if (!multi) {
        multi = curl_multi_init();
        if (!multi) {
            code = CURLE_OUT_OF_MEMORY;
            return TNetFault::None;
        }
    }
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
        code = CURLE_FAILED_INIT;
        return TNetFault::None;
    }
    const auto readTimeout = std::chrono::milliseconds(std::max(1, options.ReadTimeoutMs));
    TNetFault own = TNetFault::None;
    bool done = false;
    while (!done) {
        if (stop && stop()) {
            own = TNetFault::Aborted;
            break;
        }
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        while (CURLMsg *msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg == CURLMSG_DONE) {
                code = msg->data.result;
                done = true;
            }
        }
        if (done || running == 0) {
            break;
        }
        if (connected && Clock::now() - lastActivity > readTimeout) {
            own = TNetFault::ReadTimeout;
            break;
        }
        // Wakes on socket activity, on Wake(), and at least every 100 ms
        // for the read time-out.
        curl_waitfd wake{wakeFd, CURL_WAIT_POLLIN, 0};
        int ready = 0;
        curl_multi_poll(multi, &wake, wakeFd >= 0 ? 1 : 0, 100, &ready);
        if (wake.revents) {
            drainWake();
        }
    }
    // Removing the handle ends a transfer cut short; its connection is
    // closed, not kept.
    curl_multi_remove_handle(multi, easy);
    if (tooLarge) {
        return TNetFault::TooLarge;
    }
    return own;
}

THttpTransport::THttpTransport(const TNetOptions &options) : d(std::make_unique<Impl>())
{
    d->configure(options);
}

THttpTransport::~THttpTransport() = default;

void THttpTransport::Configure(const TNetOptions &options)
{
    d->configure(options);
}

void THttpTransport::Wake()
{
    if (d->wakeFd >= 0) {
        const uint64_t one = 1;
        (void)!::write(d->wakeFd, &one, sizeof one);
    }
}

void THttpTransport::Disconnect()
{
    d->disconnect();
}

TTransferResult THttpTransport::Get(const QString &url, qint64 maxBytes, const std::function<bool()> &stop)
{
    TTransferResult r;
    auto fail = [&r](TNetFault fault, qint64 limit = 0, int curlCode = 0) {
        r.Ok = false;
        r.Fault = fault;
        r.Error = NetErrorText(fault, r.StatusLine, limit, curlCode);
        r.Body.clear();
        return r;
    };
    if (!d->easy) {
        return fail(TNetFault::Other, 0, CURLE_FAILED_INIT);
    }
    // Only the scheme and the host are judged here; the rest is libcurl's to
    // parse as the service clients encoded it.
    QUrl current(url);
    if (!current.isValid() || !isWebScheme(current.scheme()) || current.host().isEmpty()) {
        return fail(TNetFault::UnsupportedAddress);
    }
    if (d->proxyMissing) {
        return fail(TNetFault::ProxyNotSet);
    }
    d->maxBytes = maxBytes;
    QByteArray address = url.toUtf8();
    for (;;) {
        CURLcode code = CURLE_OK;
        const TNetFault own = d->perform(address, stop, code);
        long status = 0;
        curl_easy_getinfo(d->easy, CURLINFO_RESPONSE_CODE, &status);
        r.Status = int(status);
        r.StatusLine = d->statusLine;
        char *effective = nullptr;
        curl_easy_getinfo(d->easy, CURLINFO_EFFECTIVE_URL, &effective);
        if (effective) {
            const QUrl at(QString::fromUtf8(effective));
            r.FinalScheme = at.scheme();
            r.FinalHost = at.host();
        }
        if (own == TNetFault::TooLarge) {
            return fail(own, maxBytes);
        }
        if (own != TNetFault::None) {
            return fail(own);
        }
        if (code != CURLE_OK) {
            TCurlOutcome outcome;
            outcome.Code = code;
            outcome.Connected = d->connected;
            outcome.ProxyUsed = d->options.Proxy.Kind != TProxyKind::None;
            // OpenSSL's verdict on the chain: a real error code (from 2 on)
            // when the chain failed; libcurl keeps 1 ("unspecified") when it
            // refused the host name of a chain that passed.
            long verify = 0;
            curl_easy_getinfo(d->easy, CURLINFO_SSL_VERIFYRESULT, &verify);
            outcome.CertTrusted = verify <= 1;
            return fail(FaultFromCurl(outcome), 0, code);
        }
        if (isRedirect(status)) {
            char *location = nullptr;
            curl_easy_getinfo(d->easy, CURLINFO_REDIRECT_URL, &location);
            if (location) {
                if (r.Redirects >= d->options.MaxRedirects) {
                    return fail(TNetFault::TooManyRedirects);
                }
                const QUrl next(QString::fromUtf8(location));
                if (!next.isValid() || !isWebScheme(next.scheme()) || next.host().isEmpty() ||
                    (current.scheme() == QLatin1String("https") && next.scheme() != QLatin1String("https"))) {
                    return fail(TNetFault::RedirectRefused);
                }
                ++r.Redirects;
                current = next;
                address = QByteArray(location);
                continue;
            }
        }
        if (status < 200 || status >= 300) {
            // An error status, or a redirect that leads nowhere: the body is
            // not the answer asked for.
            return fail(TNetFault::HttpStatus);
        }
        r.Ok = true;
        r.Body = std::move(d->body);
        d->body = QByteArray();
        return r;
    }
}
