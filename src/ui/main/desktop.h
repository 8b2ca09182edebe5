#pragma once

// What the window asks of the desktop: open a page in the browser and show
// progress on the program's launcher. Tests put a recorder in its place.

#include <QUrl>

class TDesktop {
public:
    virtual ~TDesktop() = default;
    virtual bool OpenPage(const QUrl &url) = 0;
    // Progress 0..1 on the launcher; Visible false takes it away. Desktops
    // without a launcher entry ignore it.
    virtual void LauncherProgress(bool visible, double progress) = 0;
};

// The real desktop: the user's browser, and the launcher-entry signal on
// the session bus (docks, KDE's task manager) when there is a bus.
class TSystemDesktop : public TDesktop {
public:
    bool OpenPage(const QUrl &url) override;
    void LauncherProgress(bool visible, double progress) override;
};
