#pragma once

// What the tests of the online clients share: an application object for the
// queued answers, the tests' own server for the whole test program, options
// that trust its certificates, and a record of what the window was asked to
// show.

#include "online/netoptions.h"
#include "online/support/testserver.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTest>

#include <map>

namespace nettest {

// Long enough for a slow machine under ThreadSanitizer; a passing test never
// waits for it.
inline constexpr int Patience = 30000;

inline void EnsureApplication()
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "worker_tests";
        static char *argv[] = {name, nullptr};
        // Kept to the end of the program, as Qt expects of its application.
        new QCoreApplication(argc, argv);
    }
}

// One server for every test of a program, started when first asked for.
inline TTestServer &SharedServer()
{
    static TTestServer server(/*tls=*/true);
    return server;
}

inline TNetOptions OptionsFor(const TTestServer &server)
{
    TNetOptions o;
    o.CaFile = server.CaFile();
    o.ConnectTimeoutMs = 3000;
    return o;
}

// The English texts of the keys the clients show, so that a test sees the
// formatting; any other key stands for itself.
inline QString TestText(const QString &key)
{
    static const std::map<QString, QString> texts{
        {QStringLiteral("str_webyesdata"), QStringLiteral("Found: %d")},
        {QStringLiteral("str_webnodata"), QStringLiteral("Nothing found")},
        {QStringLiteral("msg_update1"), QStringLiteral("Version %s is available.")},
    };
    const auto it = texts.find(key);
    return it == texts.end() ? key : it->second;
}

} // namespace nettest
