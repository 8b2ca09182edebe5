#pragma once

// What the window asks of the desktop: open a page in the browser and show
// progress on the program's launcher. Tests put a recorder in its place.

#include <QString>
#include <QUrl>

class TDesktop {
public:
    virtual ~TDesktop() = default;
    // A page in the browser, or a local file (QUrl::fromLocalFile) in the
    // program the desktop gives its type.
    virtual bool OpenPage(const QUrl &url) = 0;
    // The file manager showing File's folder, File selected where it can;
    // by default the folder is opened as a page.
    virtual bool ShowInFolder(const QString &file);
    // Progress 0..1 on the launcher; Visible false takes it away. Desktops
    // without a launcher entry ignore it.
    virtual void LauncherProgress(bool visible, double progress) = 0;
};

// The real desktop: the user's browser, and the launcher-entry signal on
// the session bus (docks, KDE's task manager) when there is a bus.
class TSystemDesktop : public TDesktop {
public:
    bool OpenPage(const QUrl &url) override;
    // The file managers' common interface on the session bus selects the
    // file; without it the folder opens.
    bool ShowInFolder(const QString &file) override;
    void LauncherProgress(bool visible, double progress) override;
};
