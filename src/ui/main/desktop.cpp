/*
 * Opens pages and folders through Qt and talks to the file manager and the launcher over the
 * session bus. Showing a file asks the file manager first and falls back to opening the folder,
 * either at once when there is no bus or later when the call fails. Launcher progress is a
 * broadcast signal that expects no answer.
 */
#include "ui/main/desktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QVariantMap>

bool TDesktop::ShowInFolder(const QString &file)
{
    return OpenPage(QUrl::fromLocalFile(QFileInfo(file).absolutePath()));
}

bool TSystemDesktop::OpenPage(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

bool TSystemDesktop::ShowInFolder(const QString &file)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        auto message = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        message << QStringList{QUrl::fromLocalFile(file).toString()} << QString();
        // The bus may start a file manager first: answered later, and an
        // error (no file manager offers it) opens the folder instead.
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, 10000));
        // The watcher is both sender and context, and deletes itself once the answer is in;
        // deleteLater is needed because this runs inside its own signal. The path is captured by
        // value since the function has returned by then.
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, file] {
            if (watcher->isError()) {
                QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absolutePath()));
            }
            watcher->deleteLater();
        });
        // True means only that the request was sent, as the outcome is not known yet.
        return true;
    }
    return TDesktop::ShowInFolder(file);
}

void TSystemDesktop::LauncherProgress(bool visible, double progress)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    QString desktopFile = QGuiApplication::desktopFileName();
    // The launcher entry is identified by the desktop file name, so without one there is nothing
    // to address.
    if (desktopFile.isEmpty()) {
        return;
    }
    auto message =
        QDBusMessage::createSignal(QStringLiteral("/com/melodex/Aurelo"),
                                   QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("progress-visible"), visible);
    properties.insert(QStringLiteral("progress"), progress);
    message << QStringLiteral("application://%1.desktop").arg(desktopFile) << properties;
    bus.send(message);
}
