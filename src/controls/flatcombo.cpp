/*
 * Paints a combo box by hand while Qt's base class keeps the items, the list and the typing.
 * Events for the mouse, the focus and the list update flags or ask for a repaint; paintEvent then
 * asks Hot for the ring colour and draws the frame, the button and, when the box is not editable,
 * the current item. The face colour lives in color_, and applyFace copies it into the palettes
 * that the edit part and the list paint from. Qt's own layout keeps moving the edit part, so
 * placeEdit is called from several events and puts it back.
 */
#include "controls/flatcombo.h"

#include "controls/colors.h"
#include "controls/flatedit.h"
#include "controls/flatutils.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QChildEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>

namespace {

// The rings and the button's frame take this much of the text area's side.
constexpr int kFrame = 3;

} // namespace

// The button is at least 17 pixels wide, however thin the style's scroll bar is. The face starts
// as the palette's base colour, so the first applyFace starts from a colour that the style already
// uses.
TFlatComboBox::TFlatComboBox(QWidget *parent)
    : QComboBox(parent), color_(FromQColor(palette().color(QPalette::Base))),
      buttonWidth_(std::max(style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this), 17))
{
    setAttribute(Qt::WA_Hover);
    resize(145, 20);
    applyFace();
}

TColor TFlatComboBox::Colors(int index) const
{
    // Reading clamps where SetColors ignores: index -1 gives entry 0 and index 9 gives entry 3, so
    // a read stays inside the array.
    return colors_[std::clamp(index, 0, 3)];
}

void TFlatComboBox::SetColors(int index, TColor value)
{
    if (index < 0 || index > 3) {
        return;
    }
    colors_[index] = value;
    update();
}

void TFlatComboBox::SetAlert(bool on)
{
    if (on != alert_) {
        alert_ = on;
        update();
    }
}

void TFlatComboBox::SetColor(TColor value)
{
    // Stored before applyFace, which reads color_ rather than taking the colour as an argument.
    color_ = value;
    applyFace();
    update();
}

// The edit part and the open list show the face too.
void TFlatComboBox::applyFace()
{
    const QColor c = ToQColor(color_);
    // Written only on a difference, as setPalette sends a palette change that comes back through
    // changeEvent. The disabled group is compared too, because a greyed base there would show once
    // the box is disabled.
    if (palette().color(QPalette::Base) != c || palette().color(QPalette::Disabled, QPalette::Base) != c) {
        QPalette p = palette();
        p.setColor(QPalette::Base, c);
        setPalette(p);
    }
    if (view() && view()->palette().color(QPalette::Base) != c) {
        QPalette p = view()->palette();
        p.setColor(QPalette::Base, c);
        // The list has a palette of its own, so it is given the box's text colour together with
        // the new face; otherwise the two might not suit each other.
        p.setColor(QPalette::Text, palette().color(QPalette::Text));
        view()->setPalette(p);
    }
}

bool TFlatComboBox::Hot() const
{
    const QWidget *focus = QApplication::focusWidget();
    // The null test on focus matters: a box that is not editable has a null lineEdit(), which
    // would equal a null focus widget and light the box while nothing has the focus.
    const bool focused = hasFocus() || (focus && (focus == lineEdit() || focus == view()));
    return focused || droppedDown_ || mouseInControl_;
}

QRect TFlatComboBox::ButtonRect() const
{
    return QRect(width() - buttonWidth_, 0, buttonWidth_, height());
}

void TFlatComboBox::showPopup()
{
    // Set before the base opens the list, so that paints during the opening already see the box as
    // hot with its arrow up. applyFace then compares the list's palette again, in case its base
    // colour no longer matches.
    droppedDown_ = true;
    applyFace();
    update();
    QComboBox::showPopup();
}

void TFlatComboBox::hidePopup()
{
    QComboBox::hidePopup();
    droppedDown_ = false;
    update();
}

QSize TFlatComboBox::sizeHint() const
{
    const QSize base = QComboBox::sizeHint();
    // Room for the text line plus the rings above and below, but not under 20: a font 16 pixels
    // high gives 16 + 1 + 6 = 23, one of 12 gives 19 and so 20.
    return {base.width(), std::max(20, fontMetrics().height() + 1 + 2 * kFrame)};
}

QSize TFlatComboBox::minimumSizeHint() const
{
    const QSize base = QComboBox::minimumSizeHint();
    return {base.width(), sizeHint().height()};
}

void TFlatComboBox::drawButton(QPainter &p) const
{
    const bool hot = Hot();
    const QRect r = ButtonRect();
    const TColor frame = hot ? colors_[ciActiveBorder] : colors_[ciBorder];
    p.fillRect(r, ToQColor(colors_[ciArrowBackground]));
    DrawGradientFrame(p, r, frame, frame, 1);
    const int w = r.width();
    // For a button 17 wide and 20 high at left edge 128, x is 133, y is 9 and the arrow size is 18
    // / 6 = 3, so the arrow grows with the button.
    const int x = r.left() + w / 3;
    const int y = r.top() + r.height() / 2 - 1;
    const Qt::ArrowType direction = droppedDown_ ? Qt::UpArrow : Qt::DownArrow;
    if (isEnabled()) {
        DrawArrow(p, direction, QPoint(x, y), (w + 1) / 6, ToQColor(colors_[ciArrow]));
        return;
    }
    // Disabled: a small fixed triangle, embossed: grey over the theme's
    // light shade (white in the light theme; a white glint would stand out
    // on the dark one).
    auto small = [&p, direction](int ax, int ay, const QColor &c) { DrawArrow(p, direction, QPoint(ax + 4, ay), 2, c); };
    // The light copy goes first, one pixel right and down, so that the grey one covers all but its
    // edge.
    small(x + 1, y + 1, palette().color(QPalette::Light));
    small(x, y, QColor(0x80, 0x80, 0x80));
}

void TFlatComboBox::paintEvent(QPaintEvent *)
{
    // Repeated at each paint to catch an edit part that was moved or created since; it costs
    // little when the place is already right.
    placeEdit();
    QPainter p(this);
    const bool hot = Hot();
    const QColor face = ToQColor(color_);
    // The text area's frame ends under the button's left edge.
    const QRect area(0, 0, width() - buttonWidth_ + 1, height());
    p.fillRect(area, face);
    const TColor outer = hot ? colors_[ciActiveBorder] : colors_[ciBorder];
    DrawGradientFrame(p, area, outer, outer, 1);
    // One outer ring and these two make up the three pixels of kFrame.
    DrawGradientFrame(p, area.adjusted(1, 1, -1, -1), color_, color_, 2);
    // Drawn after the text area because they share a column: in a box 145 wide with a button of
    // 17, the area covers 0 to 128 and the button starts at 128.
    drawButton(p);
    // Comes after the other frames so that it covers them, the button's edges included. The item's
    // text, drawn later, starts kFrame inside and leaves these two pixels alone.
    if (alert_) {
        // Red reads on both themes' faces.
        DrawGradientFrame(p, rect(), 0x2020E0, 0x2020E0, 2);
    }

    if (isEditable()) {
        return;
    }
    // A list without typing: the chosen item, highlighted while the box has
    // the focus and its list is closed.
    const QRect text = area.adjusted(kFrame, kFrame, -kFrame, -kFrame);
    QColor pen = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text);
    if (hasFocus() && !droppedDown_) {
        p.fillRect(text, palette().color(QPalette::Highlight));
        pen = palette().color(QPalette::HighlightedText);
    }
    int x = text.left() + 2;
    const QIcon icon = itemIcon(currentIndex());
    if (!icon.isNull()) {
        const QSize s = iconSize();
        icon.paint(&p, QRect(QPoint(x, text.top() + (text.height() - s.height()) / 2), s), Qt::AlignCenter,
                   isEnabled() ? QIcon::Normal : QIcon::Disabled);
        x += s.width() + 4;
    }
    p.setPen(pen);
    // Leaves two pixels free on the right, like those on the left: with text from 3 to 125 and x
    // at 5, the width is 119 and the label ends at 123.
    const QRect label(x, text.top(), text.right() - x - 1, text.height());
    p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               fontMetrics().elidedText(currentText(), Qt::ElideRight, label.width()));
}

// Qt places the edit part by its style; ours stays inside the rings and
// left of the button.
void TFlatComboBox::placeEdit()
{
    QLineEdit *edit = lineEdit();
    if (!edit) {
        return;
    }
    // Installing the same filter again does not stack it; Qt keeps one entry, so calling this at
    // each placement also covers a replaced edit part.
    edit->installEventFilter(this);
    const QRect want(kFrame, kFrame, width() - buttonWidth_ - kFrame - 1, height() - 2 * kFrame);
    // This test ends the recursion: setGeometry sends move and resize events, eventFilter answers
    // them with placeEdit, and that second call finds the geometry already right.
    if (edit->geometry() != want) {
        edit->setGeometry(want);
    }
}

bool TFlatComboBox::eventFilter(QObject *watched, QEvent *event)
{
    // Only watches: the event still goes on to the base class, whose answer is returned. Focus
    // changes need a repaint because Hot counts the edit part's focus.
    if (watched == lineEdit()) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
            placeEdit();
            break;
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            update();
            break;
        default:
            break;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void TFlatComboBox::childEvent(QChildEvent *event)
{
    QComboBox::childEvent(event);
    // Waits for the polished event, as a child that was just added may not be fully constructed
    // yet and the cast to QLineEdit would fail.
    if (event->type() == QEvent::ChildPolished && qobject_cast<QLineEdit *>(event->child())) {
        placeEdit();
    }
}

void TFlatComboBox::resizeEvent(QResizeEvent *event)
{
    QComboBox::resizeEvent(event);
    placeEdit();
}

void TFlatComboBox::enterEvent(QEnterEvent *event)
{
    QComboBox::enterEvent(event);
    // Entering while the program is inactive leaves the flag off, and it stays off until the
    // pointer enters again.
    if (ApplicationIsActive()) {
        mouseInControl_ = true;
        update();
    }
}

void TFlatComboBox::leaveEvent(QEvent *event)
{
    QComboBox::leaveEvent(event);
    mouseInControl_ = false;
    update();
}

void TFlatComboBox::focusInEvent(QFocusEvent *event)
{
    QComboBox::focusInEvent(event);
    update();
}

void TFlatComboBox::focusOutEvent(QFocusEvent *event)
{
    QComboBox::focusOutEvent(event);
    update();
}

void TFlatComboBox::changeEvent(QEvent *event)
{
    QComboBox::changeEvent(event);
    // A new palette changes the text and highlight colours used in painting; color_ stays as it
    // was.
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange) {
        update();
    }
    // The height hint depends on the font, so layouts must ask for it again, and the edit part is
    // put back in case the base class has moved it.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        updateGeometry();
        placeEdit();
    }
}

QColor TFlatComboBox::colorArrow() const
{
    return ToQColor(colors_[ciArrow]);
}
void TFlatComboBox::setColorArrow(const QColor &c)
{
    // The property setters go through SetColors, which brings the repaint with it.
    SetColors(ciArrow, FromQColor(c));
}
QColor TFlatComboBox::colorArrowBackground() const
{
    return ToQColor(colors_[ciArrowBackground]);
}
void TFlatComboBox::setColorArrowBackground(const QColor &c)
{
    SetColors(ciArrowBackground, FromQColor(c));
}
QColor TFlatComboBox::colorBorder() const
{
    return ToQColor(colors_[ciBorder]);
}
void TFlatComboBox::setColorBorder(const QColor &c)
{
    SetColors(ciBorder, FromQColor(c));
}
QColor TFlatComboBox::colorActiveBorder() const
{
    return ToQColor(colors_[ciActiveBorder]);
}
void TFlatComboBox::setColorActiveBorder(const QColor &c)
{
    SetColors(ciActiveBorder, FromQColor(c));
}
QColor TFlatComboBox::color() const
{
    return ToQColor(color_);
}
void TFlatComboBox::setColor(const QColor &c)
{
    // Goes through SetColor rather than color_, so the edit part and the list follow as well.
    SetColor(FromQColor(c));
}
