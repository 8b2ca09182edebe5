#pragma once

// The preview on the desktop's media controls: an MPRIS2 service on the
// session bus (play, pause, stop, previous, next and the playing title).
// Desktops take the keyboard's media keys for themselves and send them
// here. Without a bus nothing is offered.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

class PreviewPlayer;

class TMprisService : public QObject {
    Q_OBJECT
public:
    // Registers on Bus; check Registered().
    TMprisService(PreviewPlayer &player, QDBusConnection bus, QObject *parent = nullptr);
    ~TMprisService() override;

    bool Registered() const { return registered_; }
    QString ServiceName() const { return serviceName_; }

    PreviewPlayer &Player() { return player_; }
    QString PlaybackStatus() const;
    QVariantMap Metadata() const;

    static constexpr const char *ObjectPath = "/org/mpris/MediaPlayer2";

private:
    void playerChanged();

    PreviewPlayer &player_;
    QDBusConnection bus_;
    QString serviceName_;
    bool registered_ = false;
    QString lastStatus_;
    QString lastTitle_;
};
