/*
 * An event filter that accepts drags carrying local files and passes the dropped paths to a
 * callback. One filter can serve several widgets through Watch, and they all share the same
 * callback. Drags without a local path are left to the widget itself.
 */
#include "ui/main/dropfilter.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace {

QStringList localPaths(const QMimeData *mime)
{
    QStringList paths;
    if (!mime || !mime->hasUrls()) {
        return paths;
    }
    for (const QUrl &url : mime->urls()) {
        if (url.isLocalFile()) {
            paths << url.toLocalFile();
        }
    }
    return paths;
}

} // namespace

TDropFilter::TDropFilter(DropFn drop, QObject *parent) : QObject(parent), drop_(std::move(drop)) {}

void TDropFilter::Watch(QWidget *widget)
{
    widget->setAcceptDrops(true);
    widget->installEventFilter(this);
}

bool TDropFilter::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    // An enter event derives from the move event in Qt, so one cast serves both.
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (localPaths(drag->mimeData()).isEmpty()) {
            return false;
        }
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        // Returning true keeps the event from the widget, whose own handler could otherwise refuse
        // the drag.
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QStringList paths = localPaths(drop->mimeData());
        if (paths.isEmpty()) {
            return false;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // Runs inside the drop event, after it was accepted.
        drop_(paths, drop->modifiers().testFlag(Qt::ControlModifier));
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}
