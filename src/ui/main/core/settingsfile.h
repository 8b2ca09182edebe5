#pragma once

// The settings file "Aurelo.ini": read once while the main window is created,
// written once while it is destroyed. Values go to the shared variables of
// TSettings and to the window's TMainSettings.
//
// Secrets never stand in the file in the clear: the keyring holds them and the
// file a marker ("{keyring:<id>}"). Values that older copies stored (plain, or
// Base64 for the Discogs token) are still read, and moved into the keyring at
// the next save when one answers. Without a keyring, a value found in the file
// is kept as found and a changed secret lives for the session only.

#include "ui/main/core/inifile.h"
#include "ui/main/core/mainsettings.h"

#include <QHash>
#include <QString>
#include <QStringList>

class SecretStore;
class TSettings;

// Reads every key but the secrets into Shared and Main; keys that are missing
// or do not parse take their key defaults.
void ReadSettingsValues(const TIniFile &ini, TSettings &shared, TMainSettings &main);
// Writes every key but the secrets and NoSound. Keys the program does not know
// stay as they are.
void WriteSettingsValues(TIniFile &ini, const TSettings &shared, const TMainSettings &main);

// The five protected keys, all in [Freedb].
enum class SecretKey { ProxyPass, DiscogsTokenKey, DiscogsTokenSecret, DiscogsConsumerKey, DiscogsConsumerSecret };
inline constexpr int SecretKeyCount = 5;
// "ProxyPass", "DO_key", ...; the consumer credentials are read from the
// keys of earlier builds ("DO_consumer_key") too and move at the next save.
const char *SecretKeyName(SecretKey key);
QString &SecretValue(TMainSettings &main, SecretKey key);
const QString &SecretValue(const TMainSettings &main, SecretKey key);

class TSettingsFile {
public:
    enum class LoadStatus {
        Loaded,
        NoFile,    // the built-in values stay; the file is created at the save
        Unreadable // the values stay built-in and the file is never overwritten
    };
    enum class SaveStatus {
        Written,
        ReadOnly,   // the file is read-only: the changes are dropped, silently
        Unreadable, // the present file could not be read: it is left alone
        Failed      // the write failed (full disk, no folder); the old file stands
    };
    struct SaveResult {
        SaveStatus status = SaveStatus::Written;
        QString error;
        // Secrets changed this session that no keyring took: not saved.
        QStringList secretsNotStored;
    };

    // Store may be null (no keyring at all).
    TSettingsFile(const QString &path, SecretStore *store);

    const QString &Path() const { return path_; }

    // Reads the file into the values; without a file they stay as they are
    // (the caller gave them the built-in values first).
    LoadStatus Load(TSettings &shared, TMainSettings &main);
    // Loads the present file (an absent one gives an empty document), writes
    // every value into it and replaces it atomically; a read-only file is left
    // untouched.
    SaveResult Save(const TSettings &shared, const TMainSettings &main);

    // Why the settings were not read, or will not be saved, as found by the
    // load: the language key of the text that tells the user ("%s" is the
    // file's path), SettingsNotReadTextKey or SettingsNotSavedTextKey; empty
    // when the file
    // was read (or there is none yet) and a save can write it.
    QString NoticeKey() const;

    // To be called when the user changes a secret: true once per session when
    // no keyring can keep it, so that the window says so (text key
    // SecretsSessionOnlyTextKey).
    bool TakeSessionOnlyNotice();

    // True when the file exists and its owner may not write it.
    static bool IsReadOnly(const QString &path);

private:
    // Takes the five secrets from Ini (marker, or an older form).
    void ReadSecrets(const TIniFile &ini, TMainSettings &main);
    void WriteSecrets(TIniFile &ini, const TMainSettings &main, QStringList &notStored);

    QString path_;
    SecretStore *store_;
    QString loadedSecrets_[SecretKeyCount]; // the values as read at start-up
    bool noticeGiven_ = false;
    LoadStatus loadStatus_ = LoadStatus::NoFile;
};

// The language key of the message shown when a changed secret cannot be kept.
inline constexpr const char *SecretsSessionOnlyTextKey = "msg_secrets_session";
// The keys of TSettingsFile::NoticeKey.
inline constexpr const char *SettingsNotReadTextKey = "msg_settings_notread";
inline constexpr const char *SettingsNotSavedTextKey = "msg_settings_notsaved";

// "{keyring:<id>}": the marker that names a keyring entry; empty Id for any
// other value.
QString KeyringMarkerId(const QString &value);
QString KeyringMarker(const QString &id);
