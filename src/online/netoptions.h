#pragma once

// What an HTTP client of the online lookup is set up with. The engine reads
// no settings: the window turns its proxy settings into a TProxyConfig
// (MakeProxyConfig) and hands TNetOptions to the worker it creates.

#include <QByteArray>
#include <QString>

enum class TProxyKind { None, Http, Socks4, Socks4a, Socks5 };

struct TProxyConfig {
    TProxyKind Kind = TProxyKind::None;
    QString Host;
    int Port = 0;
    // Sent only when Auth is set. The password is a secret: it goes to the
    // proxy and nowhere else (no log, no message).
    bool Auth = false;
    QString User;
    QString Password;
};

// The default ports when the port text is empty or not a port number.
inline constexpr int DefaultHttpProxyPort = 3128;
inline constexpr int DefaultSocksPort = 1080;

// The options page's proxy choice: ProxyType 0 none, 1 HTTP, 2 SOCKS 4,
// 3 SOCKS 4A, 4 SOCKS 5 (anything else counts as none), with the texts of
// the server, port, user and password boxes. Credentials are used when the
// user or the password is not empty.
TProxyConfig MakeProxyConfig(int proxyType, const QString &host, const QString &port, const QString &user,
                             const QString &password);

// The user agent every request sends.
inline constexpr char UserAgent[] = "Melodex/6.1.15";

struct TNetOptions {
    TProxyConfig Proxy;
    // Until the connection (proxy and TLS handshakes included) stands, and
    // between two pieces of an answer.
    int ConnectTimeoutMs = 10000;
    int ReadTimeoutMs = 10000;
    // Redirects followed in a row; one more fails the transfer.
    int MaxRedirects = 15;
    QByteArray UserAgentText = UserAgent;
    // For tests only: trust the certificate authorities of this file in
    // place of the system's. Nothing turns verification off.
    QString CaFile;
};
