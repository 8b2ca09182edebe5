/*
 * Gives a one-line edit and a multi-line memo the same flat look: rings around a face that changes
 * while the control is hot. Events set the hover flag and call RedrawBorder, which picks the face
 * through Hot and writes it into the palette, so that Qt's own painting fills the background; the
 * rings are then painted over the result. The idle face follows the parent's background until a
 * flat colour is set. Since writing a palette sends a change event that leads back to
 * RedrawBorder, the palette is written only when the colour really differs.
 */
#include "controls/flatedit.h"

#include "controls/colors.h"
#include "controls/flatutils.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QScrollBar>

// Qt reports an active window only while one of this program's own windows has the focus, so hover
// handlers can ignore a pointer that passes over while another program is in use.
bool ApplicationIsActive()
{
    return QApplication::activeWindow() != nullptr;
}

namespace {

// The face colour into every palette group, so that a disabled control keeps
// its flat face instead of the style's greyed one.
void setFace(QWidget *w, TColor face)
{
    const QColor c = ToQColor(face);
    // Without this early return the controls would loop: setPalette raises a palette change,
    // changeEvent calls followParent, and that reaches setFace again through RedrawBorder.
    if (w->palette().color(QPalette::Active, QPalette::Base) == c &&
        w->palette().color(QPalette::Disabled, QPalette::Base) == c) {
        return;
    }
    QPalette p = w->palette();
    p.setColor(QPalette::Base, c);
    w->setPalette(p);
}

TColor parentFace(const QWidget *w)
{
    // Needs a parent, which the callers check first. It takes the parent's own background role, as
    // a parent need not paint itself with the window colour.
    const QWidget *parent = w->parentWidget();
    return FromQColor(parent->palette().color(parent->backgroundRole()));
}

// Rings of the flat frame: the outer one, then Inner rings in the face.
void paintRings(QPainter &p, const QRect &r, TColor outer, TColor face, int inner)
{
    // The inner rings start one pixel in, so the whole frame is inner + 1 pixels wide; callers
    // pass FrameWidth - 1 to fill FrameWidth exactly.
    DrawGradientFrame(p, r, outer, outer, 1);
    DrawGradientFrame(p, r.adjusted(1, 1, -1, -1), face, face, inner);
}

} // namespace

// --- the edit ----------------------------------------------------------------

TCustomFlatEdit::TCustomFlatEdit(QWidget *parent) : QLineEdit(parent)
{
    // Qt's frame is switched off and the text margins keep the same width free, so the rings
    // painted later do not run over the text.
    setFrame(false);
    setTextMargins(FrameWidth, FrameWidth, FrameWidth, FrameWidth);
    setAttribute(Qt::WA_Hover);
    resize(121, 19);
    // An edit without a parent keeps the built-in flat colour until it gets one, when changeEvent
    // calls followParent.
    if (parentWidget()) {
        colors_[ciFlat] = parentFace(this);
    }
    RedrawBorder();
}

TColor TCustomFlatEdit::Colors(int index) const
{
    // An index out of range reads the nearest entry, while SetColors drops such a call.
    return colors_[std::clamp(index, 0, 3)];
}

void TCustomFlatEdit::SetColors(int index, TColor value)
{
    if (index < 0 || index > 3) {
        return;
    }
    colors_[index] = value;
    // A flat colour of its own ends the following; otherwise the next palette change would
    // overwrite it with the parent's. The other three colours leave the following as it is.
    if (index == ciFlat) {
        parentColor_ = false;
    }
    RedrawBorder();
}

void TCustomFlatEdit::SetParentColor(bool on)
{
    if (on == parentColor_) {
        return;
    }
    // Switching off keeps the colour last taken from the parent; switching on fetches the parent's
    // colour at once. The flag must be set first, because followParent tests it.
    parentColor_ = on;
    if (on) {
        followParent();
    }
}

void TCustomFlatEdit::followParent()
{
    if (parentColor_ && parentWidget()) {
        colors_[ciFlat] = parentFace(this);
        RedrawBorder();
    }
}

bool TCustomFlatEdit::Hot() const
{
    return hasFocus() || mouseInControl_;
}

void TCustomFlatEdit::RedrawBorder()
{
    // The face has to go through the palette, since QLineEdit fills its background from the base
    // colour before the rings are painted. The explicit update is still needed: a border colour
    // can change while the face stays the same.
    setFace(this, Hot() ? colors_[ciFocused] : colors_[ciFlat]);
    update();
}

void TCustomFlatEdit::paintEvent(QPaintEvent *event)
{
    // The base paints first; the rings would otherwise vanish under its background.
    QLineEdit::paintEvent(event);
    QPainter p(this);
    const bool hot = Hot();
    paintRings(p, rect(), hot ? colors_[ciActiveBorder] : colors_[ciBorder], hot ? colors_[ciFocused] : colors_[ciFlat],
               FrameWidth - 1);
}

void TCustomFlatEdit::enterEvent(QEnterEvent *event)
{
    QLineEdit::enterEvent(event);
    // Only the flag depends on the program being active. It is never cleared here; leaveEvent does
    // that without any condition.
    if (ApplicationIsActive()) {
        mouseInControl_ = true;
    }
    RedrawBorder();
}

void TCustomFlatEdit::leaveEvent(QEvent *event)
{
    QLineEdit::leaveEvent(event);
    mouseInControl_ = false;
    RedrawBorder();
}

void TCustomFlatEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // Qt has already moved the focus when this event arrives, so Hot sees the new state; the same
    // holds when the focus goes out.
    RedrawBorder();
}

void TCustomFlatEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    RedrawBorder();
}

void TCustomFlatEdit::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    switch (event->type()) {
    case QEvent::EnabledChange:
        RedrawBorder();
        break;
    case QEvent::ParentChange:
    case QEvent::PaletteChange:
        // Either event can mean a new background behind the edit, so the flat colour is read
        // again. With a flat colour of its own, followParent does nothing and the edit keeps its
        // face.
        followParent();
        break;
    default:
        break;
    }
}

QColor TCustomFlatEdit::colorFocused() const
{
    return ToQColor(colors_[ciFocused]);
}
void TCustomFlatEdit::setColorFocused(const QColor &c)
{
    SetColors(ciFocused, FromQColor(c));
}
QColor TCustomFlatEdit::colorBorder() const
{
    return ToQColor(colors_[ciBorder]);
}
void TCustomFlatEdit::setColorBorder(const QColor &c)
{
    SetColors(ciBorder, FromQColor(c));
}
QColor TCustomFlatEdit::colorFlat() const
{
    return ToQColor(colors_[ciFlat]);
}
void TCustomFlatEdit::setColorFlat(const QColor &c)
{
    // Setting this property therefore also stops the following of the parent, as SetColors does
    // for ciFlat.
    SetColors(ciFlat, FromQColor(c));
}
QColor TCustomFlatEdit::colorActiveBorder() const
{
    return ToQColor(colors_[ciActiveBorder]);
}
void TCustomFlatEdit::setColorActiveBorder(const QColor &c)
{
    SetColors(ciActiveBorder, FromQColor(c));
}

// --- the memo ----------------------------------------------------------------

TFlatMemo::TFlatMemo(QWidget *parent) : QPlainTextEdit(parent)
{
    // A plain frame as wide as our rings keeps the scroll bars and the text
    // inside them; the rings are painted over it.
    setFrameStyle(QFrame::Box | QFrame::Plain);
    // The line width equals FrameWidth and the middle line is zero, so Qt reserves just the pixels
    // that paintFrame covers.
    setLineWidth(FrameWidth);
    setMidLineWidth(0);
    setAttribute(Qt::WA_Hover);
    resize(185, 89);
    if (parentWidget()) {
        // The memo is no subclass of the edit but uses its index names, so both arrays must keep
        // the same order.
        colors_[TCustomFlatEdit::ciFlat] = parentFace(this);
    }
    RedrawBorder();
}

TColor TFlatMemo::Colors(int index) const
{
    return colors_[std::clamp(index, 0, 3)];
}

void TFlatMemo::SetColors(int index, TColor value)
{
    if (index < 0 || index > 3) {
        return;
    }
    colors_[index] = value;
    // Same rule as in the edit: a flat colour given from outside wins over the parent's.
    if (index == TCustomFlatEdit::ciFlat) {
        parentColor_ = false;
    }
    RedrawBorder();
}

void TFlatMemo::SetParentColor(bool on)
{
    if (on == parentColor_) {
        return;
    }
    parentColor_ = on;
    if (on) {
        followParent();
    }
}

void TFlatMemo::followParent()
{
    // Both conditions matter: parentFace would dereference a null parent, and a flat colour set by
    // hand must survive.
    if (parentColor_ && parentWidget()) {
        colors_[TCustomFlatEdit::ciFlat] = parentFace(this);
        RedrawBorder();
    }
}

bool TFlatMemo::Hot() const
{
    return hasFocus() || mouseInControl_;
}

void TFlatMemo::RedrawBorder()
{
    const TColor face = Hot() ? colors_[TCustomFlatEdit::ciFocused] : colors_[TCustomFlatEdit::ciFlat];
    setFace(this, face);
    // The margin around the viewport is the widget's own background.
    QPalette p = palette();
    // The palette is copied after setFace, so the copy already holds the new base colour and does
    // not undo it. The comparison stops the same loop as in setFace, since this setPalette also
    // comes back through changeEvent.
    if (p.color(QPalette::Window) != ToQColor(face)) {
        p.setColor(QPalette::Window, ToQColor(face));
        setPalette(p);
    }
    update();
}

void TFlatMemo::paintFrame()
{
    // Paints on the memo itself, not on its viewport, so it has to run while the memo handles its
    // own paint event.
    QPainter p(this);
    const bool hot = Hot();
    const TColor face = hot ? colors_[TCustomFlatEdit::ciFocused] : colors_[TCustomFlatEdit::ciFlat];
    paintRings(p, rect(), hot ? colors_[TCustomFlatEdit::ciActiveBorder] : colors_[TCustomFlatEdit::ciBorder], face,
               FrameWidth - 1);
    // The square between two scroll bars, in the face.
    const QScrollBar *h = horizontalScrollBar();
    const QScrollBar *v = verticalScrollBar();
    if (h->isVisible() && v->isVisible()) {
        p.fillRect(QRect(v->geometry().left(), h->geometry().top(), v->width(), h->height()), ToQColor(face));
    }
}

bool TFlatMemo::event(QEvent *event)
{
    // A scroll area's paintEvent receives the viewport's paints, so the frame's paint is caught
    // here instead. The base runs first and draws the plain box, which the rings then cover.
    const bool handled = QPlainTextEdit::event(event);
    if (event->type() == QEvent::Paint) {
        paintFrame();
    }
    return handled;
}

void TFlatMemo::enterEvent(QEnterEvent *event)
{
    QPlainTextEdit::enterEvent(event);
    // Works as in the edit: an inactive program does not light the memo, but the face is worked
    // out again either way.
    if (ApplicationIsActive()) {
        mouseInControl_ = true;
    }
    RedrawBorder();
}

void TFlatMemo::leaveEvent(QEvent *event)
{
    QPlainTextEdit::leaveEvent(event);
    mouseInControl_ = false;
    RedrawBorder();
}

void TFlatMemo::focusInEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusInEvent(event);
    RedrawBorder();
}

void TFlatMemo::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    RedrawBorder();
}

void TFlatMemo::changeEvent(QEvent *event)
{
    QPlainTextEdit::changeEvent(event);
    switch (event->type()) {
    // Enabling or disabling switches the palette group in use, so the face is checked and the
    // rings are painted again.
    case QEvent::EnabledChange:
        RedrawBorder();
        break;
    case QEvent::ParentChange:
    case QEvent::PaletteChange:
        followParent();
        break;
    default:
        break;
    }
}

QColor TFlatMemo::colorFocused() const
{
    return ToQColor(colors_[TCustomFlatEdit::ciFocused]);
}
void TFlatMemo::setColorFocused(const QColor &c)
{
    SetColors(TCustomFlatEdit::ciFocused, FromQColor(c));
}
QColor TFlatMemo::colorBorder() const
{
    return ToQColor(colors_[TCustomFlatEdit::ciBorder]);
}
void TFlatMemo::setColorBorder(const QColor &c)
{
    SetColors(TCustomFlatEdit::ciBorder, FromQColor(c));
}
QColor TFlatMemo::colorFlat() const
{
    return ToQColor(colors_[TCustomFlatEdit::ciFlat]);
}
void TFlatMemo::setColorFlat(const QColor &c)
{
    // Like the edit's property, this goes through SetColors and so ends the following of the
    // parent.
    SetColors(TCustomFlatEdit::ciFlat, FromQColor(c));
}
QColor TFlatMemo::colorActiveBorder() const
{
    return ToQColor(colors_[TCustomFlatEdit::ciActiveBorder]);
}
void TFlatMemo::setColorActiveBorder(const QColor &c)
{
    // Shows at once if the memo is hot; otherwise the colour waits in the array until paintFrame
    // next finds it hot.
    SetColors(TCustomFlatEdit::ciActiveBorder, FromQColor(c));
}
