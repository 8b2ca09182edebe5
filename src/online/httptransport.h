#pragma once

// One HTTP client on libcurl: GET requests, one at a time, on the calling
// thread. What it promises:
// - http and https only; TLS 1.2 or later with the certificate chain and the
//   host name verified (a test may name its own CA file, nothing turns the
//   check off); HTTP/1.1, so a status line keeps its reason phrase;
// - redirects followed up to the limit, only to http or https and never
//   from https down to http;
// - the proxy of the options and no other: "none" ignores http_proxy and
//   the like from the environment;
// - its own cookies, kept from request to request for the client's life;
// - gzip answers decoded; a body larger than the caller's limit fails;
// - a transfer ends at once when the caller's stop test turns true, after
//   Wake() from any thread; every failure is one of neterrors.h's texts.
// It writes nothing to any log.

#include "online/neterrors.h"
#include "online/netoptions.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

struct TTransferResult {
    bool Ok = false;
    TNetFault Fault = TNetFault::None;
    QString Error;      // the text of Fault; empty when Ok
    QByteArray Body;    // decoded; empty when the transfer failed
    int Status = 0;     // of the last answer; 0 when none came
    QString StatusLine; // of the last answer, as received
    // Where the last answer came from (no path, no query: addresses may carry
    // secrets).
    QString FinalScheme;
    QString FinalHost;
    int Redirects = 0;
};

class THttpTransport {
public:
    explicit THttpTransport(const TNetOptions &options = TNetOptions());
    ~THttpTransport();
    THttpTransport(const THttpTransport &) = delete;
    THttpTransport &operator=(const THttpTransport &) = delete;

    // New options for the next transfers; the cookies stay.
    void Configure(const TNetOptions &options);

    // GETs Url. A body over MaxBytes (decoded) fails the transfer. Stop is
    // asked between steps of the transfer, and at once after Wake(); when it
    // says true the transfer ends with "Operation aborted".
    TTransferResult Get(const QString &url, qint64 maxBytes, const std::function<bool()> &stop = {});

    // Makes a running Get ask its stop test now. Any thread.
    void Wake();

    // Closes the connections kept open for the next request.
    void Disconnect();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
