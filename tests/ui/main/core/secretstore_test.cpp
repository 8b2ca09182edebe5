/*
 * Checks that the keyring store reports itself unavailable, both before and after an application
 * object exists, when no session bus can be found. The environment is changed first and put back
 * at the end.
 */
#include "ui/main/core/secretstore.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

// Without a session bus (a server, CI) the keyring store answers at once and
// never waits on D-Bus.
TEST(KeychainSecretStore, NoSessionBusMeansUnavailableAtOnce)
{
    const QByteArray oldBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Clearing the address is not enough, because a session bus can also be found through its
    // socket in the runtime folder.
    qputenv("XDG_RUNTIME_DIR", "/nonexistent-runtime-dir");

    int argc = 1;
    char name[] = "core_tests";
    char *argv[] = {name, nullptr};
    {
        KeychainSecretStore noApp(100);
        EXPECT_FALSE(noApp.Available());
    }
    QCoreApplication app(argc, argv);
    KeychainSecretStore store(100);
    EXPECT_FALSE(KeychainSecretStore::SessionBusPresent());
    EXPECT_FALSE(store.Available());
    // A failed read must leave the caller's value as it was.
    QString value = "untouched";
    EXPECT_EQ(store.Read("ProxyPass 1", value), SecretStore::Result::Unavailable);
    EXPECT_EQ(value, "untouched");
    EXPECT_EQ(store.Write("ProxyPass 1", "x"), SecretStore::Result::Unavailable);
    EXPECT_EQ(store.Remove("ProxyPass 1"), SecretStore::Result::Unavailable);

    if (!oldBus.isEmpty()) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", oldBus);
    }
    if (oldRuntime.isEmpty()) {
        qunsetenv("XDG_RUNTIME_DIR");
    } else {
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
    }
}
