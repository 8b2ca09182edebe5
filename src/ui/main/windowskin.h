#pragma once

// The main window's theme and skin: the theme painter over the window (and
// every other open window on a switch), then the skin built for the theme
// and the window's screen scale put on the window's buttons and pictures by
// name, and the window's own named colours. Built again at every theme
// switch and whenever the window moves to a screen of another scale.

#include "controls/skins.h"

#include <QObject>
#include <QPointer>

class QMainWindow;
class QWindow;

class TWindowSkin : public QObject {
    Q_OBJECT
public:
    explicit TWindowSkin(QMainWindow *window);

    // Colours the window for the theme and loads the skin. Switching: every
    // open window follows at once, in one repaint of the main window.
    void ApplyTheme(bool dark, bool switching);
    // Builds the skin for the current theme and scale and puts it on the
    // window (the theme must have been applied).
    void LoadBitmaps();
    const TSkinSet &Skins() const { return skins_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchScreen();

    QMainWindow *window_;
    TSkinSet skins_;
    QPointer<QWindow> watched_;
};
