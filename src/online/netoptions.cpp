/*
 * Turns the proxy settings into a TProxyConfig; an unknown type returns early with the defaults,
 * which mean no proxy, and the other types get a trimmed host and a port in range.
 */
#include "online/netoptions.h"

namespace {

// " 8080 " gives 8080; "0", "70000" and "abc" give the fallback.
int portOr(const QString &text, int fallback)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    return ok && port > 0 && port <= 65535 ? port : fallback;
}

} // namespace

TProxyConfig MakeProxyConfig(int proxyType, const QString &host, const QString &port, const QString &user,
                             const QString &password)
{
    TProxyConfig c;
    switch (proxyType) {
    case 1:
        c.Kind = TProxyKind::Http;
        break;
    case 2:
        c.Kind = TProxyKind::Socks4;
        break;
    case 3:
        c.Kind = TProxyKind::Socks4a;
        break;
    case 4:
        c.Kind = TProxyKind::Socks5;
        break;
    default:
        return c;
    }
    c.Host = host.trimmed();
    c.Port = portOr(port, c.Kind == TProxyKind::Http ? DefaultHttpProxyPort : DefaultSocksPort);
    c.Auth = !user.isEmpty() || !password.isEmpty();
    if (c.Auth) {
        c.User = user;
        c.Password = password;
    }
    return c;
}
