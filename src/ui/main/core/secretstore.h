#pragma once

// Where the settings' secrets (the proxy password, the Discogs token and the
// Discogs consumer key and secret) are kept: the desktop keyring. The settings
// file holds only a marker that names the keyring entry.

#include <QString>

class SecretStore {
public:
    enum class Result {
        Ok,
        NotFound,   // the keyring answered, but holds no such entry
        Unavailable // no keyring answered (none runs, no session bus, time-out)
    };

    virtual ~SecretStore();
    // False when it is already known that no keyring answers: callers then
    // skip the store at once.
    virtual bool Available() const = 0;
    virtual Result Read(const QString &name, QString &value) = 0;
    virtual Result Write(const QString &name, const QString &value) = 0;
    virtual Result Remove(const QString &name) = 0;
};

// The desktop keyring through QtKeychain (the Secret Service of GNOME and
// KDE, or KWallet), under the service name "Melodex". The calls are
// asynchronous underneath: each one waits in a local event loop for at most
// TimeoutMs, so it must run on the main thread where no worker signals are
// expected (start-up and shutdown). Without an application object or a D-Bus
// session bus no call is made; after a time-out or a missing backend the store
// counts as unavailable for the rest of the session, so that no further call
// waits again.
class KeychainSecretStore : public SecretStore {
public:
    explicit KeychainSecretStore(int timeoutMs = 30000);
    bool Available() const override;
    Result Read(const QString &name, QString &value) override;
    Result Write(const QString &name, const QString &value) override;
    Result Remove(const QString &name) override;

    // True when a D-Bus session bus is named in the environment (or the
    // standard per-user socket exists); without one, no keyring can answer.
    static bool SessionBusPresent();

private:
    int timeoutMs_;
    bool unavailable_ = false;
};
