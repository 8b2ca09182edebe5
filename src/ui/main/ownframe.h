#pragma once

// The main window's own frame: a frameless window with its own caption row
// (program icon, caption, minimise, maximise and close buttons), resize zones
// along its edges, a size grip in the status bar and a one-pixel border. Moving
// and resizing are the platform's own (QWindow::startSystemMove and
// startSystemResize, on X11 and Wayland alike), so the window manager still
// snaps, tiles and constrains the window. With the native-frame setting the
// desktop's frame stays and only the bounds are tracked.

#include "ui/main/core/windowframe.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRect>

class QLabel;
class QMainWindow;
class QMenu;
class QTimer;
class QToolButton;
class QWidget;

class TOwnFrame : public QObject {
    Q_OBJECT
public:
    // Frames Window (before it is first shown); Native keeps the desktop's
    // frame. The window's current position and size are its normal bounds.
    TOwnFrame(QMainWindow *window, bool native);

    bool Native() const { return native_; }
    // Switches between the own and the desktop's frame at once.
    void SetNative(bool native);

    // Maximises to the work area, or restores the normal bounds.
    void ToggleMaximised();
    // The window menu (restore, minimise, maximise, close) at a screen point.
    void ShowWindowMenu(const QPoint &globalPos);
    QMenu *WindowMenu() const { return menu_; }

    // The bounds the settings keep: the normal ones while maximised.
    QRect BoundsToSave() const;
    const TMainBounds &Bounds() const { return bounds_; }
    // The bounds the window stands at, with its frame.
    QRect CurrentBounds() const;

    // The texts of the buttons and of the window menu.
    void Retranslate();

    // The border's colours while the window is active and inactive.
    static QColor BorderColor(bool active);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildCaptionRow();
    void watchWindowHandle();
    void stateChanged();
    void applyFrame();
    bool frameEvent(QEvent *event);
    bool captionEvent(QWidget *source, QEvent *event);
    void setZoneCursor(Qt::Edges edges, const QPoint &globalPos);

    QMainWindow *window_;
    bool native_;
    TMainBounds bounds_;
    QWidget *captionRow_ = nullptr;
    QLabel *icon_ = nullptr;
    QLabel *caption_ = nullptr;
    QToolButton *minButton_ = nullptr;
    QToolButton *maxButton_ = nullptr;
    QToolButton *closeButton_ = nullptr;
    QWidget *grip_ = nullptr;
    QMenu *menu_ = nullptr;
    QTimer *iconClick_ = nullptr; // a click on the icon waits for a double click
    QPoint iconClickPos_;
    QPointer<QObject> watchedHandle_;
    bool zoneCursor_ = false;
    bool wasMaximised_ = false;
};
