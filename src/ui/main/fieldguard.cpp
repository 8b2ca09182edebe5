#include "ui/main/fieldguard.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>

namespace {

// The drop-down or spin field that Widget belongs to (its own edit is a
// child of it), within one window; null for any other widget.
QWidget *valueField(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w) ||
            w->inherits("TFlatSpinEditInteger")) {
            return w;
        }
    }
    return nullptr;
}

// A text field, or the viewport of a memo.
bool textField(QObject *o)
{
    if (qobject_cast<QLineEdit *>(o)) {
        return true;
    }
    QObject *area = o->parent();
    return area && (qobject_cast<QPlainTextEdit *>(area) || qobject_cast<QTextEdit *>(area)) &&
           static_cast<QAbstractScrollArea *>(area)->viewport() == o;
}

bool fileDrag(const QEvent *event)
{
    const QMimeData *data = static_cast<const QDropEvent *>(event)->mimeData();
    if (!data || !data->hasUrls()) {
        return false;
    }
    const QList<QUrl> urls = data->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl &u) { return u.isLocalFile(); });
}

} // namespace

void TFieldGuard::Install(QObject *owner)
{
    qApp->installEventFilter(new TFieldGuard(owner));
}

bool TFieldGuard::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        if (textField(watched) && fileDrag(event)) {
            event->ignore();
            return true;
        }
        return false;
    case QEvent::Wheel:
        break;
    default:
        return false;
    }
    if (!watched->isWidgetType()) {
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
