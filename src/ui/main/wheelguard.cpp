#include "ui/main/wheelguard.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QWheelEvent>

namespace {

// The drop-down or spin field that Widget belongs to (its own edit is a
// child of it), within one window; null for any other widget.
QWidget *valueField(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w)) {
            return w;
        }
    }
    return nullptr;
}

} // namespace

void TWheelGuard::Install(QObject *owner)
{
    qApp->installEventFilter(new TWheelGuard(owner));
}

bool TWheelGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel || !watched->isWidgetType()) {
        return false;
    }
    QWidget *field = valueField(static_cast<QWidget *>(watched));
    if (!field) {
        return false;
    }
    const QWidget *focus = QApplication::focusWidget();
    if (focus && (focus == field || field->isAncestorOf(focus))) {
        return false;
    }
    // The panel under the field scrolls as if the field were not there: the
    // nearest one that still can (a panel inside a panel may be at its end).
    const auto *wheel = static_cast<QWheelEvent *>(event);
    for (QWidget *w = field->isWindow() ? nullptr : field->parentWidget(); w;
         w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w)) {
            QWidget *viewport = area->viewport();
            QWheelEvent moved(viewport->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                              wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                              wheel->phase(), wheel->inverted(), wheel->source());
            QCoreApplication::sendEvent(viewport, &moved);
            if (moved.isAccepted()) {
                break;
            }
        }
    }
    return true;
}
