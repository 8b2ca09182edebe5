#include "ui/main/desktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QVariantMap>

bool TSystemDesktop::OpenPage(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

void TSystemDesktop::LauncherProgress(bool visible, double progress)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    QString desktopFile = QGuiApplication::desktopFileName();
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
