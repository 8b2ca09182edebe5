#include "ui/main/appkeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWindow>

TAppKeys::TAppKeys(TAppKeyActions actions, QObject *parent) : QObject(parent), actions_(std::move(actions))
{
    qApp->installEventFilter(this);
}

TAppKeys::~TAppKeys()
{
    qApp->removeEventFilter(this);
}

bool TAppKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ApplicationStateChange) {
        if (actions_.activation) {
            actions_.activation(static_cast<QApplicationStateChangeEvent *>(event)->applicationState() ==
                                Qt::ApplicationActive);
        }
        return false;
    }
    // A key comes to its top-level window first and then travels down to
    // the focused control and up its parents: taken at the window, it is
    // seen once.
    if (event->type() != QEvent::KeyPress || !watched->isWindowType()) {
        return false;
    }
    const auto *key = static_cast<QKeyEvent *>(event);
    const auto run = [](const std::function<void()> &action) {
        if (action) {
            action();
        }
        return true;
    };
    switch (key->key()) {
    case Qt::Key_Escape:
        if (actions_.cancel) {
            actions_.cancel();
        }
        return false; // the dialog or editor still gets its Esc
    case Qt::Key_Back:
    case Qt::Key_MediaPrevious:
        return run(actions_.previous);
    case Qt::Key_Forward:
    case Qt::Key_MediaNext:
        return run(actions_.next);
    case Qt::Key_Stop:
    case Qt::Key_MediaStop:
        return run(actions_.stop);
    case Qt::Key_Search:
        return run(actions_.find);
    case Qt::Key_MediaTogglePlayPause:
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaPause:
        return run(actions_.playPause);
    default:
        return false;
    }
}
