/*
 * Offers the preview player on the session bus as an MPRIS2 service. Two adaptors owned by
 * TMprisService carry the two D-Bus interfaces: calls go on to PreviewPlayer, and status and
 * metadata are worked out from its state at each read. The other way, its changed signal is
 * compared with the status and title last announced, and a difference goes out as a
 * PropertiesChanged message. The constructor registers the object first and the name second, and
 * listens to the player once both have succeeded.
 */
#include "ui/main/mpris.h"

#include "ui/main/core/previewplayer.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusObjectPath>

namespace {

// Quitting, raising and a track list are reported as not offered, so Raise and Quit exist for the
// interface's sake and do nothing.
class TMprisRoot : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ Empty)
    Q_PROPERTY(QStringList SupportedMimeTypes READ Empty)
public:
    explicit TMprisRoot(QObject *parent) : QDBusAbstractAdaptor(parent) {}
    bool CanQuit() const { return false; }
    bool CanRaise() const { return false; }
    bool HasTrackList() const { return false; }
    QString Identity() const { return QStringLiteral("Melodex"); }
    QString DesktopEntry() const { return QStringLiteral("melodex"); }
    QStringList Empty() const { return {}; }
public Q_SLOTS:
    void Raise() {}
    void Quit() {}
};

// One, Yes and No each serve several properties. The three rates are all 1.0, which tells clients
// that the speed is fixed, and CanSeek is false to match the empty Seek and SetPosition.
class TMprisPlayer : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Rate READ One)
    Q_PROPERTY(double MinimumRate READ One)
    Q_PROPERTY(double MaximumRate READ One)
    Q_PROPERTY(double Volume READ Volume)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(bool CanGoNext READ Yes)
    Q_PROPERTY(bool CanGoPrevious READ Yes)
    Q_PROPERTY(bool CanPlay READ Yes)
    Q_PROPERTY(bool CanPause READ Yes)
    Q_PROPERTY(bool CanSeek READ No)
    Q_PROPERTY(bool CanControl READ Yes)
public:
    explicit TMprisPlayer(TMprisService *service) : QDBusAbstractAdaptor(service), service_(service) {}
    QString PlaybackStatus() const { return service_->PlaybackStatus(); }
    QVariantMap Metadata() const { return service_->Metadata(); }
    double One() const { return 1.0; }
    // The player counts in percent and the bus expects a fraction: 80 becomes 0.8.
    double Volume() const { return service_->Player().Volume() / 100.0; }
    qlonglong Position() const { return 0; }
    bool Yes() const { return true; }
    bool No() const { return false; }
public Q_SLOTS:
    void Next() { service_->Player().Next(); }
    void Previous() { service_->Player().Previous(); }
    void Pause() { service_->Player().Pause(); }
    void PlayPause() { service_->Player().PlayPause(); }
    void Stop() { service_->Player().Stop(); }
    void Play()
    {
        // Play while playing must have no effect; from paused or idle the call goes through.
        if (service_->Player().State() != PreviewState::Playing) {
            service_->Player().Play();
        }
    }
    void Seek(qlonglong) {}
    void SetPosition(const QDBusObjectPath &, qlonglong) {}
    void OpenUri(const QString &) {}
Q_SIGNALS:
    void Seeked(qlonglong position);

private:
    TMprisService *service_;
};

} // namespace

TMprisService::TMprisService(PreviewPlayer &player, QDBusConnection bus, QObject *parent)
    : QObject(parent), player_(player), bus_(std::move(bus))
{
    if (!bus_.isConnected()) {
        return;
    }
    // Both adaptors are children of this object, which owns them and is where ExportAdaptors finds
    // them.
    new TMprisRoot(this);
    new TMprisPlayer(this);
    // The object comes before the name, so a client that sees the name appear can call it at once.
    if (!bus_.registerObject(QString::fromLatin1(ObjectPath), this, QDBusConnection::ExportAdaptors)) {
        return;
    }
    // A second running copy takes a name of its own.
    serviceName_ = QStringLiteral("org.mpris.MediaPlayer2.melodex");
    if (!bus_.registerService(serviceName_)) {
        // The process id makes the name unique: process 4711 asks for
        // org.mpris.MediaPlayer2.melodex.instance4711.
        serviceName_ += QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid());
        if (!bus_.registerService(serviceName_)) {
            // Without a name the object is withdrawn again, and the cleared name makes
            // ServiceName() empty in step with Registered() being false.
            bus_.unregisterObject(QString::fromLatin1(ObjectPath));
            serviceName_.clear();
            return;
        }
    }
    registered_ = true;
    // The starting status counts as announced. lastTitle_ stays empty, so the first title that is
    // not empty is sent as a change.
    lastStatus_ = PlaybackStatus();
    connect(&player_, &PreviewPlayer::changed, this, &TMprisService::playerChanged);
}

TMprisService::~TMprisService()
{
    if (registered_) {
        bus_.unregisterService(serviceName_);
        bus_.unregisterObject(QString::fromLatin1(ObjectPath));
    }
}

QString TMprisService::PlaybackStatus() const
{
    switch (player_.State()) {
    case PreviewState::Playing:
        return QStringLiteral("Playing");
    case PreviewState::Paused:
        return QStringLiteral("Paused");
    case PreviewState::Idle:
        // Idle leaves the switch for the last return; MPRIS calls this state Stopped.
        break;
    }
    return QStringLiteral("Stopped");
}

QVariantMap TMprisService::Metadata() const
{
    QVariantMap map;
    if (player_.State() == PreviewState::Idle) {
        // MPRIS reserves the NoTrack path for the case that there is no current track.
        map.insert(QStringLiteral("mpris:trackid"),
                   QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"))));
        return map;
    }
    // The track id has to be an object path, so the entry is put at its end: entry 12 gives
    // /org/melodex/track/12.
    map.insert(QStringLiteral("mpris:trackid"),
               QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/melodex/track/%1").arg(player_.PlayingEntry()))));
    map.insert(QStringLiteral("xesam:title"), player_.Title());
    return map;
}

// The desktop learns of changes from the standard signal.
void TMprisService::playerChanged()
{
    const QString status = PlaybackStatus();
    const QString title = player_.Title();
    // The player's signal can come without a change in what is published here; nothing is sent
    // then.
    if (status == lastStatus_ && title == lastTitle_) {
        return;
    }
    QVariantMap changed;
    if (status != lastStatus_) {
        changed.insert(QStringLiteral("PlaybackStatus"), status);
    }
    if (title != lastTitle_) {
        // Metadata is one property, so a new title sends the whole map.
        changed.insert(QStringLiteral("Metadata"), Metadata());
    }
    lastStatus_ = status;
    lastTitle_ = title;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(ObjectPath),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // Qt does not send this signal for adaptor properties by itself. Its arguments are the
    // interface, the changed values, and the names of properties changed without a value, a list
    // left empty because the values are included.
    signal << QStringLiteral("org.mpris.MediaPlayer2.Player") << changed << QStringList();
    bus_.send(signal);
}

#include "mpris.moc"
