/*
 * Paints a container with a solid, linear or mirrored gradient fill, optional edge lines and a
 * caption. The setters store one property each and ask for a repaint; SetBorder also moves the
 * layout margins and SetTransparent also changes a widget attribute. paintEvent then draws in a
 * fixed order of background, edges and caption, each over the one before.
 */
#include "controls/flatpanel.h"

#include "controls/colors.h"
#include "controls/flatutils.h"
#include "controls/theme.h"

#include <QEvent>
#include <QPainter>

TFlatPanel::TFlatPanel(QWidget *parent) : QWidget(parent)
{
    // This tells Qt not to erase the background first, which holds because the fills in paintEvent
    // cover the whole rectangle. SetTransparent must keep the attribute in step.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A snapshot of the parent's colour: unlike an unset Color(), it does not follow later
    // changes.
    colors_[ciColor2] = Color();
    resize(185, 41);
    // border_ already starts at 1, but only this call sets the matching contents margins.
    SetBorder(1);
}

TColor TFlatPanel::Colors(int index) const
{
    return colors_[std::clamp(index, 0, 2)];
}

void TFlatPanel::SetColors(int index, TColor value)
{
    // A bad index is ignored here, while Colors clamps it to the nearest valid one.
    if (index < 0 || index > 2) {
        return;
    }
    colors_[index] = value;
    update();
}

TColor TFlatPanel::Color() const
{
    if (color_) {
        return *color_;
    }
    // The lookup is repeated on each call, so until SetColor stores a value the face follows the
    // parent's palette.
    const QWidget *from = parentWidget() ? parentWidget() : this;
    return FromQColor(from->palette().color(from->backgroundRole()));
}

void TFlatPanel::SetColor(TColor value)
{
    color_ = value;
    update();
}

void TFlatPanel::SetTransparent(bool on)
{
    transparent_ = on;
    setAttribute(Qt::WA_OpaquePaintEvent, !on);
    update();
}

void TFlatPanel::SetGradient(TGradientMode mode)
{
    gradient_ = mode;
    update();
}

void TFlatPanel::SetHorizontal(bool on)
{
    horizontal_ = on;
    update();
}

// Children keep clear of the edge lines.
void TFlatPanel::SetBorder(int width)
{
    // Negative widths count as 0. The margin is 1 for any positive width, so a border of 3 still
    // moves the children in by 1.
    border_ = std::max(0, width);
    const int m = border_ > 0 ? 1 : 0;
    setContentsMargins(m, m, m, m);
    update();
}

void TFlatPanel::SetBevelEdges(int edges)
{
    // Bits outside the four sides are dropped, so BevelEdges() may return less than was passed in.
    bevelEdges_ = edges & beAll;
    update();
}

void TFlatPanel::SetCaption(const QString &caption)
{
    caption_ = caption;
    update();
}

void TFlatPanel::SetAlignment(Qt::Alignment alignment)
{
    alignment_ = alignment;
    update();
}

void TFlatPanel::SetShowCaption(bool on)
{
    showCaption_ = on;
    update();
}

void TFlatPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r = rect();
    if (transparent_) {
        DrawParentBackground(this, p);
    } else {
        const TColor c1 = Color();
        const TColor c2 = colors_[ciColor2];
        switch (gradient_) {
        case TGradientMode::gmNone:
            p.fillRect(r, ToQColor(c1));
            break;
        case TGradientMode::gmLinear: {
            const TColor colours[] = {c1, c2};
            FillGradientRect(p, r, horizontal_, colours);
            break;
        }
        case TGradientMode::gmGlass: {
            // The outer half first, then the inner one: on an odd size they
            // share the middle line.
            const TColor out[] = {c2, c1};
            const TColor in[] = {c1, c2};
            // At height 41, half is 20: the lower part covers rows 20 to 40 and the upper rows 0
            // to 20, sharing row 20. At height 40 they meet without overlap, at 20 to 39 and 0 to
            // 19.
            if (horizontal_) {
                const int half = r.width() / 2;
                FillGradientRect(p, QRect(QPoint(r.left() + half, r.top()), r.bottomRight()), true, out);
                FillGradientRect(p, QRect(r.topLeft(), QPoint(r.right() - half, r.bottom())), true, in);
            } else {
                const int half = r.height() / 2;
                FillGradientRect(p, QRect(QPoint(r.left(), r.top() + half), r.bottomRight()), false, out);
                FillGradientRect(p, QRect(r.topLeft(), QPoint(r.right(), r.bottom() - half)), false, in);
            }
            break;
        }
        }
    }
    // Sides without an edge are pushed outside, so their lines fall off.
    if (border_ > 0) {
        // With a border of 2 and no left edge, the frame starts at -2, so both left lines land in
        // columns -2 and -1 and are clipped.
        QRect frame = r;
        if (!(bevelEdges_ & beLeft)) {
            frame.setLeft(frame.left() - border_);
        }
        if (!(bevelEdges_ & beTop)) {
            frame.setTop(frame.top() - border_);
        }
        if (!(bevelEdges_ & beRight)) {
            frame.setRight(frame.right() + border_);
        }
        if (!(bevelEdges_ & beBottom)) {
            frame.setBottom(frame.bottom() + border_);
        }
        DrawGradientFrame(p, frame, colors_[ciHighLight], colors_[ciShadow], border_);
    }
    if (showCaption_ && !caption_.isEmpty()) {
        // Only the horizontal part of alignment_ counts; the caption is centred vertically
        // whatever else was set.
        const int align = Qt::AlignVCenter | Qt::TextSingleLine | (alignment_ & Qt::AlignHorizontal_Mask);
        p.setFont(font());
        if (!isEnabled()) {
            p.setPen(palette().color(QPalette::Light));
            // The light copy goes down first, one pixel right and below, so that the disabled text
            // drawn over it looks engraved.
            p.drawText(r.translated(1, 1), align, caption_);
            p.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
        } else {
            p.setPen(palette().color(QPalette::WindowText));
        }
        p.drawText(r, align, caption_);
    }
}

void TFlatPanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange) {
        update();
    }
}

QColor TFlatPanel::colorHighLight() const
{
    return ToQColor(colors_[ciHighLight]);
}
void TFlatPanel::setColorHighLight(const QColor &c)
{
    SetColors(ciHighLight, FromQColor(c));
}
QColor TFlatPanel::colorShadow() const
{
    return ToQColor(colors_[ciShadow]);
}
void TFlatPanel::setColorShadow(const QColor &c)
{
    SetColors(ciShadow, FromQColor(c));
}
QColor TFlatPanel::color2() const
{
    return ToQColor(colors_[ciColor2]);
}
void TFlatPanel::setColor2(const QColor &c)
{
    SetColors(ciColor2, FromQColor(c));
}
QColor TFlatPanel::color() const
{
    return ToQColor(Color());
}
void TFlatPanel::setColor(const QColor &c)
{
    SetColor(FromQColor(c));
}
