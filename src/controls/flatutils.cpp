/*
 * Gradients, frames and arrows are built here from solid one-pixel-thick fills at whole
 * coordinates, while a parent's background is rendered by the parent widget itself.
 * CalcButtonLayout paints nothing: it turns sizes into positions that the caller then draws at.
 * The functions do not call one another, and the one that hands the painter to other code saves
 * and restores its state around that call.
 */
#include "controls/flatutils.h"

#include "controls/colors.h"

#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

#include <algorithm>

bool FillGradientRect(QPainter &painter, const QRect &rect, bool horizontal, std::span<const TColor> colors)
{
    if (colors.size() < 2) {
        return false;
    }
    // Tested after the colour count, so an empty rectangle with two colours still counts as
    // success.
    if (rect.isEmpty()) {
        return true;
    }
    const int steps = horizontal ? rect.width() : rect.height();
    const TColor from = colors[0];
    const TColor to = colors[1];
    auto channel = [steps](int a, int b, int i) {
        // A single step would make the divisor below zero.
        if (steps <= 1) {
            return a;
        }
        // The extra 8 bits hold the fraction until the last shift: from 0 to 255 in 3 steps, i = 1
        // gives 65280 * 1 / 2 = 32640, drawn as 127. The product is 64-bit because 65280 * i
        // outgrows an int once i passes 32896.
        const int a16 = a << 8;
        const int b16 = b << 8;
        return (a16 + int(int64_t(b16 - a16) * i / (steps - 1))) >> 8;
    };
    for (int i = 0; i < steps; ++i) {
        const QColor c(channel(RedOf(from), RedOf(to), i), channel(GreenOf(from), GreenOf(to), i),
                       channel(BlueOf(from), BlueOf(to), i));
        if (horizontal) {
            painter.fillRect(QRect(rect.left() + i, rect.top(), 1, rect.height()), c);
        } else {
            painter.fillRect(QRect(rect.left(), rect.top() + i, rect.width(), 1), c);
        }
    }
    return true;
}

void DrawGradientFrame(QPainter &painter, QRect rect, TColor topColor, TColor bottomColor, int width)
{
    const QColor top = ToQColor(topColor);
    const QColor bottom = ToQColor(bottomColor);
    int l = rect.left();
    int t = rect.top();
    int r = rect.right();
    int b = rect.bottom();
    for (; width > 0 && l <= r && t <= b; --width) {
        // The top-left sides stop one short of the far corners, which the
        // bottom-right sides take.
        if (b > t) {
            painter.fillRect(QRect(l, t, 1, b - t), top);
        }
        if (r > l) {
            painter.fillRect(QRect(l, t, r - l, 1), top);
        }
        // A ring shrunk to one column or one row is covered whole by these two fills, so it shows
        // bottomColor alone.
        painter.fillRect(QRect(r, t, 1, b - t + 1), bottom);
        painter.fillRect(QRect(l, b, r - l + 1, 1), bottom);
        ++l;
        ++t;
        --r;
        --b;
    }
}

void DrawParentBackground(const QWidget *control, QPainter &painter)
{
    QWidget *parent = control->parentWidget();
    if (!parent || control->isWindow()) {
        return;
    }
    painter.save();
    // The parent alone: its children, this control among them, stay out.
    parent->render(&painter, QPoint(0, 0), QRegion(control->geometry()), QWidget::DrawWindowBackground);
    painter.restore();
}

TButtonLayoutResult CalcButtonLayout(const QFontMetrics &metrics, const QRect &client, TButtonLayout layout,
                                     int spacing, int margin, QSize glyphSize, int numGlyphs, const QString &caption)
{
    const int w = client.width();
    const int h = client.height();
    int gw = 0;
    int gh = 0;
    if (!glyphSize.isEmpty()) {
        gw = glyphSize.width() / std::clamp(numGlyphs, 1, 4);
        gh = glyphSize.height();
    }
    int tw = 0;
    int th = 0;
    if (!caption.isEmpty()) {
        tw = metrics.horizontalAdvance(caption);
        th = metrics.height();
    }
    int gx = 0;
    int gy = 0;
    int tx = 0;
    int ty = 0;
    // The axis across the layout is settled here by centring; the switch below sets only the
    // coordinate along it.
    const bool across = layout == TButtonLayout::blGlyphLeft || layout == TButtonLayout::blGlyphRight;
    if (across) {
        gy = (h - gh + 1) / 2;
        ty = (h - th + 1) / 2;
    } else {
        gx = (w - gw + 1) / 2;
        tx = (w - tw + 1) / 2;
    }
    // Must precede the -1 tests: a lone picture with both values at -1 is then centred instead of
    // placed at a third of the room.
    if (tw == 0 || gw == 0) {
        spacing = 0;
    }
    const int s = across ? w : h;
    const int g = across ? gw : gh;
    const int t = across ? tw : th;
    // With s = 100, g = 16 and t = 40, the 44 free pixels give 14 for both margin and spacing.
    if (margin == -1 && spacing == -1) {
        margin = (s - (g + t)) / 3;
        spacing = margin;
    } else if (margin == -1) {
        margin = (s - (g + spacing + t) + 1) / 2;
    } else if (spacing == -1) {
        // Centres the caption in the room beyond the picture: s = 100, margin = 4, g = 16 and t =
        // 40 give (80 - 40) / 2 = 20.
        spacing = ((s - (margin + g)) - t) / 2;
    }
    // For right and bottom the margin counts from the far edge, and the caption is placed back
    // from the picture.
    switch (layout) {
    case TButtonLayout::blGlyphLeft:
        gx = margin;
        tx = margin + gw + spacing;
        break;
    case TButtonLayout::blGlyphRight:
        gx = w - margin - gw;
        tx = gx - spacing - tw;
        break;
    case TButtonLayout::blGlyphTop:
        gy = margin;
        ty = margin + gh + spacing;
        break;
    case TButtonLayout::blGlyphBottom:
        gy = h - margin - gh;
        ty = gy - spacing - th;
        break;
    }
    TButtonLayoutResult result;
    result.glyphPos = QPoint(gx + client.left(), gy + client.top());
    result.textBounds = QRect(tx + client.left(), ty + client.top(), tw, th);
    return result;
}

// Size 2 draws lines of 5, 3 and 1 pixels, each starting one pixel further in; size 0 is a single
// pixel and a negative size draws nothing.
void DrawArrow(QPainter &painter, Qt::ArrowType direction, QPoint origin, int size, const QColor &colour)
{
    if (size < 0) {
        return;
    }
    const int x = origin.x();
    const int y = origin.y();
    for (int i = 0; i <= size; ++i) {
        const int span = 2 * (size - i) + 1; // the base is the widest line
        switch (direction) {
        case Qt::DownArrow:
            painter.fillRect(QRect(x + i, y + i, span, 1), colour);
            break;
        case Qt::UpArrow:
            painter.fillRect(QRect(x + i, y + size - i, span, 1), colour);
            break;
        case Qt::RightArrow:
            painter.fillRect(QRect(x + i, y + i, 1, span), colour);
            break;
        case Qt::LeftArrow:
            painter.fillRect(QRect(x + size - i, y + i, 1, span), colour);
            break;
        default:
            return;
        }
    }
}

// MinWord(65537, 2) returns 65537, since its low word is 1; -1 counts as 65535. On a tie a is
// returned.
int MinWord(int a, int b)
{
    return (unsigned(a) & 0xFFFFu) <= (unsigned(b) & 0xFFFFu) ? a : b;
}

bool RectsOverlap(const QRect &a, const QRect &b)
{
    return a.intersects(b);
}
