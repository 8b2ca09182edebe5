// Draws the program's skin pictures (button strips, player buttons, the
// About pictures, check-box images, small pictures and glyphs at every
// screen scale) and writes them as PNG files named by their number, with the
// Qt resource list that compiles them in:
//
//   skingen OUTDIR
//
// The build runs it; nothing here is copied from elsewhere. Shapes are drawn
// on a 16-unit grid and scaled to each size, so every scale is drawn afresh
// rather than resampled. Colours come from the theme palette where a picture
// has a light and a dark variant.

#include "controls/palette.h"
#include "controls/skins.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// Literals passed here, such as 0x686818, are TColor values like the palette's and go through the
// same conversion. They are not in the argument order of QColor(r, g, b).
QColor rgb(TColor c)
{
    return ToQColor(c);
}

QImage canvas(int w, int h)
{
    // A QImage made from a size has undefined pixels, so the fill below is needed before anything
    // is blended onto it.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A painter on a cell of Size pixels at Origin whose coordinates run 0..16
// across the cell's shorter side, centred.
void beginCell(QPainter &p, QPointF origin, QSizeF size)
{
    // This save is left open on purpose: the caller must call restore once the cell is drawn, as
    // iconStrip does. That restore also drops the pen, brush and composition mode the drawing left
    // behind.
    p.save();
    const double side = std::min(size.width(), size.height());
    // The shift is in pixels, so it has to come before the scale. An area of 13 by 12 gives a side
    // of 12, a shift of 0.5 to the right and 0.75 pixels to a grid unit.
    p.translate(origin.x() + (size.width() - side) / 2, origin.y() + (size.height() - side) / 2);
    p.scale(side / 16.0, side / 16.0);
}

QPen line(const QColor &c, double width = 1.5)
{
    QPen pen(c, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// The angle is the direction the tip points in, with y running down: 0 is right, 90 down, 180
// left, -90 up. The base lies Size behind the tip and is 1.2 times Size wide. Tip (14.5, 5), angle
// 0 and size 4 give the corners (10.5, 2.6) and (10.5, 7.4).
QPainterPath arrowHead(QPointF tip, double angleDegrees, double size)
{
    QPainterPath path;
    const double a = angleDegrees * M_PI / 180.0;
    const QPointF back(std::cos(a + M_PI), std::sin(a + M_PI));
    const QPointF side(-back.y(), back.x());
    path.moveTo(tip);
    path.lineTo(tip + back * size + side * size * 0.6);
    path.lineTo(tip + back * size - side * size * 0.6);
    path.closeSubpath();
    return path;
}

// Shapes shared by the glyphs and the small pictures.
void folder(QPainter &p, const QColor &c, bool filled)
{
    QPainterPath path;
    path.moveTo(1.5, 4);
    path.lineTo(6, 4);
    path.lineTo(7.5, 5.5);
    path.lineTo(14.5, 5.5);
    path.lineTo(14.5, 13.5);
    path.lineTo(1.5, 13.5);
    path.closeSubpath();
    // Neither fillPath nor strokePath touches the painter's own pen and brush, so a caller that
    // adds lines to the folder sets its pen itself.
    if (filled) {
        p.fillPath(path, c);
    } else {
        p.strokePath(path, line(c));
    }
}

void page(QPainter &p, const QColor &c, bool filled, bool lines)
{
    QPainterPath path;
    path.moveTo(3.5, 1.5);
    path.lineTo(9.5, 1.5);
    path.lineTo(12.5, 4.5);
    path.lineTo(12.5, 14.5);
    path.lineTo(3.5, 14.5);
    path.closeSubpath();
    if (filled) {
        p.fillPath(path, c);
    } else {
        p.strokePath(path, line(c));
    }
    if (lines) {
        // On a filled page the rules are white, as rules in the page's own colour would vanish
        // into it. This is the one branch that changes the painter's pen.
        p.setPen(line(filled ? QColor(255, 255, 255) : c, 1.2));
        for (double y : {7.0, 9.5, 12.0}) {
            p.drawLine(QPointF(5.5, y), QPointF(10.5, y));
        }
    }
}

// From and To must differ, since the direction is found by dividing by the distance between them.
// The pen set here stays on the painter afterwards, and the UpLevel glyph draws its foot with it.
void arrow(QPainter &p, const QColor &c, QPointF from, QPointF to, double width = 1.6)
{
    p.setPen(line(c, width));
    const QPointF d = to - from;
    const double len = std::hypot(d.x(), d.y());
    const QPointF unit = d / len;
    // The shaft ends 2 units short, halfway into the 4-unit head, so its blunt round cap does not
    // show beyond the tip. From (8, 14) to (8, 2.5) the shaft stops at y 4.5 and the head covers y
    // 6.5 to 2.5.
    p.drawLine(from, to - unit * 2.0);
    p.fillPath(arrowHead(to, std::atan2(d.y(), d.x()) * 180 / M_PI, 4.0), c);
}

// Leaves the painter with no pen and a solid brush. Code that goes on to draw outlines must set
// both again or wrap the call in save and restore.
void picture(QPainter &p, const QColor &c)
{
    p.setPen(line(c));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(1.5, 3, 13, 10.5), 1.5, 1.5);
    QPainterPath hill;
    hill.moveTo(3, 12);
    hill.lineTo(6.5, 7.5);
    hill.lineTo(9, 10);
    hill.lineTo(10.5, 8.5);
    hill.lineTo(13, 12);
    hill.closeSubpath();
    p.fillPath(hill, c);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(11, 6), 1.2, 1.2);
}

// The stems are drawn first with a pen, then the two heads as filled ellipses without one. As with
// picture, the solid brush and the missing pen remain set on return.
void note(QPainter &p, const QColor &c)
{
    p.setPen(line(c, 1.5));
    p.drawLine(QPointF(6.5, 12), QPointF(6.5, 3));
    p.drawLine(QPointF(6.5, 3), QPointF(12, 2));
    p.drawLine(QPointF(12, 2), QPointF(12, 10.5));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(4.7, 12.2), 2.2, 1.8);
    p.drawEllipse(QPointF(10.2, 10.7), 2.2, 1.8);
}

void lock(QPainter &p, const QColor &c, bool open)
{
    p.setPen(line(c, 1.6));
    p.setBrush(Qt::NoBrush);
    QPainterPath shackle;
    shackle.moveTo(5, 7.5);
    shackle.lineTo(5, 5);
    // Qt counts angles counter-clockwise, so starting at 180 with a sweep of -180 goes from the
    // left end (5, 5) over the top to (11, 5). Leaving out the right leg afterwards is what makes
    // the lock look open, as the shackle then ends 2.5 units above the body.
    shackle.arcTo(QRectF(5, 2, 6, 6), 180, -180);
    if (!open) {
        shackle.lineTo(11, 7.5);
    }
    p.drawPath(shackle);
    // Filled after the shackle, so the body covers the round caps at the feet of its legs.
    p.fillRect(QRectF(3.5, 7.5, 9, 7), c);
}

void magnifier(QPainter &p, const QColor &c)
{
    p.setPen(line(c, 1.7));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(6.5, 6.5), 4.2, 4.2);
    p.setPen(line(c, 2.4));
    // The handle starts about 4.7 units from the lens centre, inside the ring's stroke (3.35 to
    // 5.05). It therefore joins the ring without its wide cap showing inside the lens.
    p.drawLine(QPointF(9.8, 9.8), QPointF(14, 14));
}

void gear(QPainter &p, const QColor &c)
{
    QPainterPath path;
    // Each pass adds a tooth at the top and then turns the whole path by 45 degrees, so the first
    // tooth ends up turned by 360 and the last by 45. This works because the gear is built around
    // (0, 0) and moved to the cell's centre only when painted.
    for (int i = 0; i < 8; ++i) {
        path.addRect(QRectF(-1.4, -7.3, 2.8, 3));
        path = QTransform().rotate(45).map(path);
    }
    path.addEllipse(QPointF(0, 0), 5.3, 5.3);
    // The teeth reach 1 unit into the disc (inner edge at 4.3, disc radius 5.3). Under the default
    // odd-even rule those overlaps would count as holes.
    path.setFillRule(Qt::WindingFill);
    QPainterPath hole;
    hole.addEllipse(QPointF(0, 0), 2.2, 2.2);
    p.save();
    p.translate(8, 8);
    p.fillPath(path.subtracted(hole), c);
    p.restore();
}

// Inset sets the size of the cross: 3.5 spans 3.5 to 12.5, while 5 spans 5 to 11 and so fits
// inside a frame or a badge. It is centred on the cell, so an off-centre cross has to be drawn by
// hand.
void cross(QPainter &p, const QColor &c, double inset = 3.5, double width = 1.8)
{
    p.setPen(line(c, width));
    p.drawLine(QPointF(inset, inset), QPointF(16 - inset, 16 - inset));
    p.drawLine(QPointF(16 - inset, inset), QPointF(inset, 16 - inset));
}

void tick(QPainter &p, const QColor &c, double width = 2.0)
{
    p.setPen(line(c, width));
    // drawPath fills even an open path with the current brush, so a brush left over from earlier
    // would turn the tick into a solid triangle.
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(3, 8.5);
    path.lineTo(6.5, 12);
    path.lineTo(13, 4.5);
    p.drawPath(path);
}

void disk(QPainter &p, const QColor &c)
{
    QPainterPath body;
    body.moveTo(2, 2);
    body.lineTo(11.5, 2);
    body.lineTo(14, 4.5);
    body.lineTo(14, 14);
    body.lineTo(2, 14);
    body.closeSubpath();
    QPainterPath label;
    label.addRect(QRectF(4.5, 2, 6, 4));
    QPainterPath window;
    window.addRoundedRect(QRectF(4, 8.5, 8, 5.5), 0.8, 0.8);
    // Label and window are cut out of the body rather than painted over it, so the background
    // shows through and one colour is enough.
    p.fillPath(body.subtracted(label).subtracted(window), c);
}

void listLines(QPainter &p, const QColor &c, int rows = 3)
{
    p.setPen(line(c, 1.6));
    for (int i = 0; i < rows; ++i) {
        // Rows fall at 4, 8 and 12, so three fill the cell and a fourth would sit on its bottom
        // edge at 16. SaveSelection asks for two to leave room for its bar at 10.5.
        const double y = 4 + i * 4;
        p.drawLine(QPointF(5.5, y), QPointF(14, y));
        p.drawPoint(QPointF(2.5, y));
    }
}

// The 38 glyphs (TGlyph), in one colour.
void drawGlyph(QPainter &p, int index)
{
    // Black serves only as a carrier for the shape: TImageList::Icon can repaint the picture's
    // alpha in a tint, so what counts here is coverage, not colour.
    const QColor c(0, 0, 0);
    // Many glyphs are outlines made with drawPath, drawRoundedRect or drawEllipse, which would be
    // filled if a brush were set. Cases that need a solid part set the brush themselves just
    // before it.
    p.setBrush(Qt::NoBrush);
    // An index without a case draws nothing and leaves its cell transparent, so a new glyph needs
    // a case here as well as its number.
    switch (index) {
    case TGlyph::OpenFolder:
        folder(p, c, false);
        p.fillPath(arrowHead(QPointF(8, 7.5), -90, 3), c);
        break;
    case TGlyph::AddFolder:
        folder(p, c, false);
        p.setPen(line(c, 1.5));
        p.drawLine(QPointF(8, 7.5), QPointF(8, 12));
        p.drawLine(QPointF(5.75, 9.75), QPointF(10.25, 9.75));
        break;
    case TGlyph::UpLevel:
        arrow(p, c, QPointF(8, 14), QPointF(8, 2.5));
        // Uses the pen that arrow has just set, so this line must stay after that call.
        p.drawLine(QPointF(8, 14), QPointF(13, 14));
        break;
    case TGlyph::Subfolders:
        p.setPen(line(c));
        p.drawLine(QPointF(3, 2), QPointF(3, 12));
        p.drawLine(QPointF(3, 6), QPointF(7, 6));
        p.drawLine(QPointF(3, 12), QPointF(7, 12));
        p.fillRect(QRectF(8, 4, 6, 4), c);
        p.fillRect(QRectF(8, 10, 6, 4), c);
        break;
    case TGlyph::Sort:
        arrow(p, c, QPointF(5, 14), QPointF(5, 2.5));
        arrow(p, c, QPointF(11, 2), QPointF(11, 13.5));
        break;
    case TGlyph::Group:
        p.fillRect(QRectF(1.5, 2, 13, 3), c);
        p.setPen(line(c, 1.4));
        p.drawLine(QPointF(5, 8), QPointF(14.5, 8));
        p.drawLine(QPointF(5, 11.5), QPointF(14.5, 11.5));
        p.drawLine(QPointF(2.5, 6), QPointF(2.5, 11.5));
        break;
    case TGlyph::SelectAll:
        p.setPen(line(c, 1.3));
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
        tick(p, c, 1.8);
        break;
    case TGlyph::SelectNone:
        p.setPen(line(c, 1.3));
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
        cross(p, c, 5, 1.6);
        break;
    case TGlyph::MoveUp:
        arrow(p, c, QPointF(8, 14), QPointF(8, 2.5), 2.0);
        break;
    case TGlyph::MoveDown:
        arrow(p, c, QPointF(8, 2), QPointF(8, 13.5), 2.0);
        break;
    case TGlyph::RemoveTags: {
        p.setPen(line(c, 1.4));
        p.drawLine(QPointF(2, 4), QPointF(14, 4));
        p.drawLine(QPointF(6, 4), QPointF(6.5, 2));
        p.drawLine(QPointF(6.5, 2), QPointF(9.5, 2));
        p.drawLine(QPointF(9.5, 2), QPointF(10, 4));
        QPainterPath bin;
        bin.moveTo(3.5, 5.5);
        bin.lineTo(12.5, 5.5);
        bin.lineTo(11.5, 14.5);
        bin.lineTo(4.5, 14.5);
        bin.closeSubpath();
        p.drawPath(bin);
        p.drawLine(QPointF(6.5, 7.5), QPointF(6.8, 12.5));
        p.drawLine(QPointF(9.5, 7.5), QPointF(9.2, 12.5));
        break;
    }
    case TGlyph::SavePlaylist:
        listLines(p, c);
        break;
    case TGlyph::SaveSelection:
        listLines(p, c, 2);
        p.fillRect(QRectF(5, 10.5, 10, 3.5), c);
        break;
    case TGlyph::ImportText:
        page(p, c, false, true);
        break;
    case TGlyph::RenameFolder:
        folder(p, c, false);
        p.setPen(line(c, 1.3));
        p.drawLine(QPointF(5, 11), QPointF(11, 11));
        p.drawLine(QPointF(8, 8), QPointF(8, 11));
        break;
    case TGlyph::FormatValue: {
        QPainterPath path;
        path.moveTo(2, 13.5);
        path.lineTo(6, 2.5);
        path.lineTo(10, 13.5);
        p.setPen(line(c, 1.6));
        p.drawPath(path);
        p.drawLine(QPointF(3.8, 9.5), QPointF(8.2, 9.5));
        p.drawLine(QPointF(11.5, 6), QPointF(15, 6));
        p.drawLine(QPointF(11.5, 10), QPointF(15, 10));
        break;
    }
    case TGlyph::AutoNumber:
        // The strokes form an upright 1 beside the upper line and an angular 2 beside the lower
        // one. Drawn as lines they need no font.
        p.setPen(line(c, 1.5));
        p.drawLine(QPointF(3, 3.5), QPointF(4.5, 2.5));
        p.drawLine(QPointF(4.5, 2.5), QPointF(4.5, 7.5));
        p.drawLine(QPointF(7.5, 4), QPointF(14.5, 4));
        p.drawLine(QPointF(2.8, 10), QPointF(5.8, 10));
        p.drawLine(QPointF(5.8, 10), QPointF(2.8, 14));
        p.drawLine(QPointF(2.8, 14), QPointF(5.8, 14));
        p.drawLine(QPointF(7.5, 12), QPointF(14.5, 12));
        break;
    case TGlyph::Undo: {
        p.setPen(line(c, 1.7));
        QPainterPath path;
        path.moveTo(4, 6.5);
        path.lineTo(10, 6.5);
        // With both control points at x 15 the curve bulges to x 13.75 halfway, which keeps the
        // stroke inside the cell. The shaft starts at x 4, within the head that spans 1.5 to 5.5,
        // so the two join.
        path.cubicTo(15, 6.5, 15, 14, 10, 14);
        path.lineTo(6, 14);
        p.drawPath(path);
        p.fillPath(arrowHead(QPointF(1.5, 6.5), 180, 4), c);
        break;
    }
    case TGlyph::Transform:
        p.setPen(line(c, 1.6));
        p.drawLine(QPointF(2, 5), QPointF(11, 5));
        p.fillPath(arrowHead(QPointF(14.5, 5), 0, 4), c);
        p.drawLine(QPointF(14, 11), QPointF(5, 11));
        p.fillPath(arrowHead(QPointF(1.5, 11), 180, 4), c);
        break;
    case TGlyph::Find:
        magnifier(p, c);
        break;
    case TGlyph::Settings:
        gear(p, c);
        break;
    case TGlyph::Help: {
        p.setPen(line(c, 1.4));
        p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
        QPainterPath q;
        q.moveTo(5.8, 6.2);
        q.cubicTo(5.8, 3.2, 10.5, 3.2, 10.3, 6.2);
        q.cubicTo(10.2, 8, 8, 8, 8, 10);
        p.setPen(line(c, 1.6));
        p.drawPath(q);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(8, 12.3), 1, 1);
        break;
    }
    case TGlyph::Reload: {
        p.setPen(line(c, 1.7));
        // drawArc takes sixteenths of a degree, counter-clockwise from three o'clock. The arc runs
        // from 60 to 340 degrees, which leaves a gap of 80 degrees on the right.
        p.drawArc(QRectF(2.5, 2.5, 11, 11), 60 * 16, 280 * 16);
        p.fillPath(arrowHead(QPointF(12.5, 2.2), 70, 4), c);
        break;
    }
    case TGlyph::Save:
        disk(p, c);
        break;
    case TGlyph::Preview: {
        QPainterPath eye;
        eye.moveTo(1, 8);
        // A quadratic curve reaches only halfway to its control point, so the lid peaks at y 4.25,
        // not 0.5, and the lower one ends at 11.75. The pupil, from 5.4 to 10.6, fits between
        // them.
        eye.quadTo(8, 0.5, 15, 8);
        eye.quadTo(8, 15.5, 1, 8);
        p.setPen(line(c, 1.4));
        p.drawPath(eye);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(8, 8), 2.6, 2.6);
        break;
    }
    case TGlyph::Apply:
        tick(p, c, 2.4);
        break;
    case TGlyph::Export:
        page(p, c, false, false);
        arrow(p, c, QPointF(6, 9), QPointF(15, 9));
        break;
    case TGlyph::Import:
        arrow(p, c, QPointF(8, 1.5), QPointF(8, 11));
        p.setPen(line(c, 1.6));
        p.drawLine(QPointF(2, 11), QPointF(2, 14.5));
        p.drawLine(QPointF(2, 14.5), QPointF(14, 14.5));
        p.drawLine(QPointF(14, 14.5), QPointF(14, 11));
        break;
    case TGlyph::PictureAdd:
    case TGlyph::PictureRemove:
    case TGlyph::PictureSave:
    case TGlyph::PictureView: {
        p.save();
        // Shrinks towards the top left corner, so the picture's frame ends near (11.6, 10.8) and
        // the lower right is freed for the mark.
        p.scale(0.8, 0.8);
        picture(p, c);
        // Brings back the empty brush as well as the scale. Without it the ring of the PictureView
        // mark would be filled with the brush that picture leaves set.
        p.restore();
        QPainterPath clear;
        clear.addEllipse(QPointF(12, 12), 4.3, 4.3);
        // Erases a disc so that a see-through gap separates the mark from the picture, as two
        // shapes in one colour would otherwise merge. Clear mode ignores the source colour, and
        // the mode must be set back before the mark is drawn or the mark would erase too.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.fillPath(clear, Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setPen(line(c, 1.5));
        if (index == TGlyph::PictureAdd) {
            p.drawLine(QPointF(12, 9.5), QPointF(12, 14.5));
            p.drawLine(QPointF(9.5, 12), QPointF(14.5, 12));
        } else if (index == TGlyph::PictureRemove) {
            p.drawLine(QPointF(10, 10), QPointF(14, 14));
            p.drawLine(QPointF(14, 10), QPointF(10, 14));
        } else if (index == TGlyph::PictureSave) {
            arrow(p, c, QPointF(12, 8.5), QPointF(12, 15), 1.5);
        } else {
            p.drawEllipse(QPointF(11.5, 11.5), 2.2, 2.2);
            p.drawLine(QPointF(13.2, 13.2), QPointF(15, 15));
        }
        break;
    }
    case TGlyph::LyricsLoad:
    case TGlyph::LyricsSave:
        p.save();
        p.scale(0.8, 0.8);
        note(p, c);
        p.restore();
        // The same two points are used in both cases and only swapped: loading points down from 8
        // to 15, saving points up from 15 to 8.
        arrow(p, c, index == TGlyph::LyricsLoad ? QPointF(12.5, 8) : QPointF(12.5, 15),
              index == TGlyph::LyricsLoad ? QPointF(12.5, 15) : QPointF(12.5, 8), 1.5);
        break;
    case TGlyph::Delete:
        cross(p, c);
        break;
    case TGlyph::Genres:
        listLines(p, c);
        p.setPen(Qt::NoPen);
        break;
    case TGlyph::Lock:
        lock(p, c, false);
        break;
    case TGlyph::Menu:
        p.setPen(line(c, 1.8));
        for (double y : {4.0, 8.0, 12.0}) {
            p.drawLine(QPointF(2.5, y), QPointF(13.5, y));
        }
        break;
    }
}

// Fixed colours rather than palette entries, because main writes one strip of small pictures for
// each scale and both themes share it.
const QColor kBlue(40, 120, 200);
const QColor kGreen(40, 155, 70);
const QColor kRed(205, 55, 45);
const QColor kAmber(225, 150, 25);
const QColor kSlate(95, 112, 128);
const QColor kFolder(226, 172, 58);

// The 42 small pictures (TPico), in colour; legible on light and dark.
void drawPico(QPainter &p, int index)
{
    p.setBrush(Qt::NoBrush);
    // Clears the brush again so that a mark drawn on the disc is not filled, but leaves the
    // painter without a pen. A mark therefore has to set its own pen, as tick and cross do.
    auto badge = [&p](const QColor &c) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(8, 8), 7, 7);
        p.setBrush(Qt::NoBrush);
    };
    const QColor white(255, 255, 255);
    switch (index) {
    case TPico::DropDown:
    // The two numbers after DropDown are used as further states of the same triangle, so they must
    // stay free in TPico. Giving either of them to another picture that has a case here would make
    // a duplicate case label. The backing is absent, then faint (alpha 60), then stronger (alpha
    // 110).
    case TPico::DropDown + 1:
    case TPico::DropDown + 2: {
        if (index > TPico::DropDown) {
            p.setPen(Qt::NoPen);
            p.setBrush(index == TPico::DropDown + 1 ? QColor(40, 120, 200, 60) : QColor(40, 120, 200, 110));
            p.drawRoundedRect(QRectF(1, 1, 14, 14), 2.5, 2.5);
        }
        QPainterPath tri;
        tri.moveTo(4, 6);
        tri.lineTo(12, 6);
        tri.lineTo(8, 10.5);
        tri.closeSubpath();
        p.fillPath(tri, kSlate);
        break;
    }
    case TPico::Ok:
        badge(kGreen);
        tick(p, white, 2.0);
        break;
    case TPico::Warning: {
        QPainterPath tri;
        tri.moveTo(8, 1);
        tri.lineTo(15.2, 14.5);
        tri.lineTo(0.8, 14.5);
        tri.closeSubpath();
        p.fillPath(tri, kAmber);
        p.setPen(line(white, 1.8));
        p.drawLine(QPointF(8, 5.5), QPointF(8, 9.5));
        p.drawPoint(QPointF(8, 12.2));
        break;
    }
    case TPico::Error:
        badge(kRed);
        cross(p, white, 5, 1.9);
        break;
    case TPico::Info:
        badge(kBlue);
        p.setPen(line(white, 1.9));
        p.drawLine(QPointF(8, 7), QPointF(8, 12));
        p.drawPoint(QPointF(8, 4.3));
        break;
    case TPico::Folder:
    case TPico::LogFolderRemoved:
        folder(p, kFolder, true);
        if (index == TPico::LogFolderRemoved) {
            p.setPen(line(kRed, 2));
            // Drawn by hand because cross centres on the cell, while this mark is centred on (8.5,
            // 10), on the folder's body.
            p.drawLine(QPointF(6, 7.5), QPointF(11, 12.5));
            p.drawLine(QPointF(11, 7.5), QPointF(6, 12.5));
        }
        break;
    case TPico::File:
    case TPico::LogFile:
        page(p, kSlate, true, true);
        break;
    case TPico::LogCompanion:
        page(p, QColor(150, 160, 170), true, false);
        p.setPen(line(kBlue, 1.6));
        p.drawEllipse(QPointF(8, 10), 2.3, 2.3);
        break;
    case TPico::Playlist:
        listLines(p, kBlue);
        break;
    case TPico::CoverHeaderLight:
    case TPico::CoverHeaderDark:
        picture(p, index == TPico::CoverHeaderLight ? QColor(90, 104, 118) : QColor(200, 210, 220));
        break;
    case TPico::Tag: {
        QPainterPath tag;
        tag.moveTo(1.5, 2);
        tag.lineTo(8, 2);
        tag.lineTo(14.5, 8.5);
        tag.lineTo(8.5, 14.5);
        tag.lineTo(1.5, 8);
        tag.closeSubpath();
        QPainterPath hole;
        hole.addEllipse(QPointF(5, 5.5), 1.4, 1.4);
        p.fillPath(tag.subtracted(hole), kAmber);
        break;
    }
    case TPico::Link:
        p.setPen(line(kBlue, 1.8));
        p.drawRoundedRect(QRectF(1.5, 5.5, 7.5, 5), 2.5, 2.5);
        p.drawRoundedRect(QRectF(7, 5.5, 7.5, 5), 2.5, 2.5);
        break;
    case TPico::Search:
        magnifier(p, kSlate);
        break;
    case TPico::Clear:
        badge(QColor(150, 160, 170));
        cross(p, white, 5, 1.7);
        break;
    case TPico::Star: {
        QPainterPath star;
        for (int i = 0; i < 10; ++i) {
            const double r = i % 2 ? 3 : 7;
            // Ten points 36 degrees apart, starting straight up, alternate between radius 7 and 3.
            // Point 0 is (8, 1.5) and point 1 about (9.76, 6.07). The centre lies at y 8.5 because
            // the lower tips reach down only about 5.7 units, against 7 for the top one.
            const double a = -M_PI / 2 + i * M_PI / 5;
            const QPointF pt(8 + r * std::cos(a), 8.5 + r * std::sin(a));
            i ? star.lineTo(pt) : star.moveTo(pt);
        }
        star.closeSubpath();
        p.fillPath(star, kAmber);
        break;
    }
    case TPico::Plus:
    case TPico::Minus:
        // Both signs share the horizontal bar, and only Plus adds the vertical one.
        badge(index == TPico::Plus ? kGreen : kRed);
        p.setPen(line(white, 2));
        p.drawLine(QPointF(4.5, 8), QPointF(11.5, 8));
        if (index == TPico::Plus) {
            p.drawLine(QPointF(8, 4.5), QPointF(8, 11.5));
        }
        break;
    case TPico::ArrowRight:
        arrow(p, kBlue, QPointF(2, 8), QPointF(14.5, 8), 2);
        break;
    case TPico::ArrowLeft:
        arrow(p, kBlue, QPointF(14, 8), QPointF(1.5, 8), 2);
        break;
    case TPico::ArrowUp:
        arrow(p, kBlue, QPointF(8, 14), QPointF(8, 1.5), 2);
        break;
    case TPico::ArrowDown:
        arrow(p, kBlue, QPointF(8, 2), QPointF(8, 14.5), 2);
        break;
    case TPico::Lock:
        lock(p, kAmber, false);
        break;
    case TPico::Unlock:
        lock(p, kSlate, true);
        break;
    case TPico::Note:
        note(p, kBlue);
        break;
    case TPico::Disc:
        p.setPen(Qt::NoPen);
        p.setBrush(kSlate);
        p.drawEllipse(QPointF(8, 8), 7, 7);
        p.setBrush(QColor(200, 210, 220));
        p.drawEllipse(QPointF(8, 8), 2.5, 2.5);
        break;
    case TPico::Globe:
        p.setPen(line(kBlue, 1.3));
        p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
        p.drawEllipse(QRectF(5, 1.5, 6, 13));
        p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
        break;
    case TPico::HasCover:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(214, 230, 245));
        // The pale card goes down first, as the picture's frame is only an outline and would
        // otherwise show the background through it.
        p.drawRoundedRect(QRectF(1, 2, 14, 12), 2, 2);
        picture(p, kBlue);
        break;
    case TPico::NoCover:
        note(p, QColor(150, 160, 170));
        break;
    case TPico::WriteFailed:
        badge(kRed);
        p.setPen(line(white, 2));
        p.drawLine(QPointF(8, 4), QPointF(8, 9));
        p.drawPoint(QPointF(8, 12));
        break;
    case TPico::Script:
        page(p, kSlate, false, false);
        p.setPen(line(kBlue, 1.4));
        p.drawLine(QPointF(7, 7), QPointF(5.5, 9.5));
        p.drawLine(QPointF(5.5, 9.5), QPointF(7, 12));
        p.drawLine(QPointF(9, 7), QPointF(10.5, 9.5));
        p.drawLine(QPointF(10.5, 9.5), QPointF(9, 12));
        break;
    case TPico::Template:
        page(p, kBlue, false, true);
        break;
    case TPico::Calendar:
        p.setPen(line(kSlate, 1.4));
        p.drawRoundedRect(QRectF(1.5, 3, 13, 11.5), 1.5, 1.5);
        // The order matters: the red band covers the top of the frame, and the two rings are then
        // drawn over the band.
        p.fillRect(QRectF(1.5, 3, 13, 3.5), kRed);
        p.setPen(line(kSlate, 1.6));
        p.drawLine(QPointF(5, 1.5), QPointF(5, 4));
        p.drawLine(QPointF(11, 1.5), QPointF(11, 4));
        break;
    case TPico::Person:
        p.setPen(Qt::NoPen);
        p.setBrush(kSlate);
        p.drawEllipse(QPointF(8, 5), 3.2, 3.2);
        // The chord keeps the upper half of an ellipse centred at y 14.5, so the shoulders rise to
        // y 9 and end in a flat base.
        p.drawChord(QRectF(2, 9, 12, 11), 0, 180 * 16);
        break;
    case TPico::Album:
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawRoundedRect(QRectF(1, 1.5, 11, 13), 1.5, 1.5);
        p.setBrush(kSlate);
        p.drawEllipse(QPointF(11, 8), 4.5, 4.5);
        break;
    case TPico::Genre:
        p.setPen(line(kAmber, 1.6));
        for (int i = 0; i < 4; ++i) {
            // The heights come out as 5, 10, 7 and 12, so the bars alternate between low and high
            // while growing to the right. Subtracted from the base at 14 they put the tops at y 9,
            // 4, 7 and 2.
            const double h = (i % 2 ? 9 : 5) + i;
            p.drawLine(QPointF(3 + i * 3.3, 14), QPointF(3 + i * 3.3, 14 - h));
        }
        break;
    case TPico::Pencil: {
        QPainterPath pen;
        pen.moveTo(11, 1.5);
        pen.lineTo(14.5, 5);
        pen.lineTo(5.5, 14);
        pen.lineTo(1.5, 14.5);
        pen.lineTo(2, 10.5);
        pen.closeSubpath();
        p.fillPath(pen, kAmber);
        break;
    }
    case TPico::Eye: {
        QPainterPath eye;
        eye.moveTo(1, 8);
        eye.quadTo(8, 0.5, 15, 8);
        eye.quadTo(8, 15.5, 1, 8);
        p.fillPath(eye, kSlate);
        p.setPen(Qt::NoPen);
        p.setBrush(white);
        p.drawEllipse(QPointF(8, 8), 2.6, 2.6);
        break;
    }
    }
}

// A row of Count cells of CellSize, each drawn by Draw on the 16-unit grid.
QImage iconStrip(QSize cell, int count, const std::function<void(QPainter &, int)> &draw)
{
    // Cells follow one another from left to right without gaps, which is the layout
    // TImageList::Add cuts up. Picture number and cell number therefore agree as long as the list
    // has the same cell size.
    QImage strip = canvas(cell.width() * count, cell.height());
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < count; ++i) {
        // One pixel of breathing room around each picture.
        const QSizeF inner(cell.width() - 2, cell.height() - 2);
        beginCell(p, QPointF(i * cell.width() + 1, 1), inner);
        // No clip is set, so a stroke that strays far off the 16-unit grid would land in the
        // neighbouring cell. A 16-pixel cell leaves 14 pixels for the grid, or 0.875 pixels to a
        // unit.
        draw(p, i);
        // Pairs with the save inside beginCell. Without it the shifts and scales would pile up
        // from one cell to the next.
        p.restore();
    }
    return strip;
}

// The check-box images (TBoxImage order) at Side pixels, on fuchsia.
QImage boxStrip(int side, const TThemeColors &pal, bool dark)
{
    QImage strip(side * TBoxImage::Count, side, QImage::Format_ARGB32_Premultiplied);
    // The loop below starts at 1, so cell 0 stays plain fuchsia and becomes an empty picture once
    // that colour is masked out.
    strip.fill(QColor(0xFF, 0x00, 0xFF));
    QPainter p(&strip);
    // The shapes are laid out on a 13-unit box, so this is the number of pixels to a unit: 1 at
    // side 13, about 1.54 at 20 and 2 at 26.
    const double u = side / 13.0;
    const QColor disabledFrame = dark ? QColor(0x80, 0x80, 0x80) : QColor(0xC0, 0xC0, 0xC0);
    const QColor disabledFace = dark ? rgb(pal.SurfaceAlt) : QColor(0xF0, 0xF0, 0xF0);
    for (int i = 1; i < TBoxImage::Count; ++i) {
        // Cell 0 is skipped before the split into groups of four. Image 14, for example, gives 13
        // % 4 = 1 and 13 / 4 = 3, a checked box while hovered.
        const int state = (i - 1) % 4; // normal, hot, pressed, disabled
        const int kind = (i - 1) / 4;  // radio off, radio on, box off, box on, box mixed, button
        QColor frame = state == 1 || state == 2 ? rgb(pal.CheckFocused) : rgb(pal.CheckBorder);
        QColor face = state == 2 ? rgb(pal.CheckDown) : rgb(pal.Window);
        QColor mark = rgb(pal.CheckMark);
        // Comes after the normal colours so that it replaces all three of them, the mark taking
        // the same grey as the frame.
        if (state == 3) {
            frame = disabledFrame;
            face = disabledFace;
            mark = disabledFrame;
        }
        const QRectF cell(i * side, 0, side, side);
        // Cut down to whole pixels to keep frames crisp: 1 at sides 13 and 20, 2 at side 26.
        const int w = std::max(1, int(u));
        if (kind <= 1) {
            // Round, so drawn smooth on a see-through cell: the fuchsia key
            // would fringe their edges.
            p.setRenderHint(QPainter::Antialiasing, true);
            // Source mode replaces the fuchsia with transparency. Under SourceOver a transparent
            // fill would change nothing, and the mode is set back at once so that the circle
            // blends normally.
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(cell, Qt::transparent);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            p.setPen(QPen(frame, w));
            p.setBrush(face);
            // The pen straddles the outline, so half its width is taken off along with half a
            // pixel of margin. At side 13 the outline is 11 wide and the ring's outer edge runs
            // from 0.5 to 12.5.
            p.drawEllipse(cell.adjusted(0.5 + w / 2.0, 0.5 + w / 2.0, -0.5 - w / 2.0, -0.5 - w / 2.0));
            if (kind == 1) {
                p.setPen(Qt::NoPen);
                p.setBrush(mark);
                p.drawEllipse(cell.center(), side * 0.2, side * 0.2);
            }
            continue;
        }
        // Square, pixel-exact: the frame, then the face inside it.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(cell, frame);
        // The frame fills the whole cell and the face then covers all but a border of W pixels, so
        // no fuchsia is left in these cells. The button (kind 5) keeps the SurfaceAlt face in each
        // state but pressed, the disabled one included.
        p.fillRect(cell.adjusted(w, w, -w, -w), kind == 5 && state != 2 ? rgb(pal.SurfaceAlt) : face);
        if (kind == 3) {
            p.setRenderHint(QPainter::Antialiasing, true);
            QPainterPath path;
            path.moveTo(cell.left() + 3 * u, cell.top() + 6.5 * u);
            path.lineTo(cell.left() + 5.5 * u, cell.top() + 9 * u);
            path.lineTo(cell.left() + 10 * u, cell.top() + 4 * u);
            p.setPen(QPen(mark, std::max(1.5, 2 * u), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPath(path);
        } else if (kind == 4) {
            // The mixed mark is a bar centred in the box: from 3 to 10 units across and from 5.5
            // to 7.5 down, about the middle at 6.5.
            p.fillRect(QRectF(cell.left() + 3 * u, cell.top() + 5.5 * u, 7 * u, 2 * u), mark);
        }
    }
    return strip;
}

// A strip of four frames of Frame size from four painters of one frame.
QImage frames(QSize frame, const std::function<void(QPainter &, QRectF, int)> &draw)
{
    QImage strip = canvas(frame.width() * 4, frame.height());
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 4; ++i) {
        // The painter is not saved between frames, so pen and brush carry over and each Draw has
        // to set what it uses. The callers treat the number as 0 up, 1 hovered, 2 down and 3
        // disabled, and a frame they leave alone stays transparent.
        draw(p, QRectF(i * frame.width(), 0, frame.width(), frame.height()), i);
    }
    return strip;
}

// The large action buttons: a flat face with a one-pixel frame and soft
// corners, lighter while hovered, tinted while down.
QImage actionStrip(bool dark)
{
    return frames(QSize(42, 25), [dark](QPainter &p, QRectF r, int state) {
        // One row for each state, the face first and the edge second. These colours are held here
        // and not read from the palette, so a change in ThemePalette does not reach this strip.
        static const TColor light[4][2] = {
            {0xFDFCFB, 0xC7B9A5}, {0xFAEDD5, 0xF0A930}, {0xFFE7BF, 0xD9992B}, {0xEEE9E2, 0xDCD4C6}};
        static const TColor darkColours[4][2] = {
            {0x584E3F, 0xA29480}, {0x6A5D4A, 0xCC7A00}, {0x464033, 0xF2B124}, {0x5E5243, 0x6D6151}};
        const TColor *c = dark ? darkColours[state] : light[state];
        p.setPen(QPen(rgb(c[1]), 1));
        p.setBrush(rgb(c[0]));
        // Half a pixel of inset puts the one-pixel pen on the centres of the edge pixels. On the
        // whole coordinate the frame would be smeared over two half-covered rows.
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    });
}

// The tag editor's field switches: nothing while up, a soft fill while
// hovered, a tinted face with an accent edge while down (the field kept).
QImage fieldSwitchStrip(const TThemeColors &pal, bool dark)
{
    return frames(QSize(67, 20), [&pal, dark](QPainter &p, QRectF r, int state) {
        // Frames 0 and 3 draw nothing, so a switch that is up or disabled shows just what lies
        // behind it.
        if (state == 1) {
            p.setPen(Qt::NoPen);
            p.setBrush(rgb(pal.SurfaceAlt));
            p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 3, 3);
        } else if (state == 2) {
            p.setPen(Qt::NoPen);
            // The same values as the dark palette's Highlight and the light one's CheckDown. The
            // dark CheckDown is black, which is why the two themes cannot share that field here.
            p.setBrush(dark ? rgb(0x686818) : rgb(0xFFE7CC));
            p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 3, 3);
            // In the first frame's coordinates the bar covers x 63 to 65.5 and y 3 to 17, just
            // inside the right edge of the tinted face.
            p.fillRect(QRectF(r.right() - 4, r.top() + 3, 2.5, r.height() - 6), rgb(pal.ActiveBorder));
        }
    });
}

// Tabs over any background: see-through faces, an accent bar under the
// chosen one.
QImage tabStrip()
{
    return frames(QSize(35, 18), [](QPainter &p, QRectF r, int state) {
        if (state == 1) {
            // A mid grey with low alpha darkens a light background and lightens a dark one, so one
            // strip does for both themes.
            p.fillRect(r.adjusted(1, 1, -1, 0), QColor(128, 128, 128, 40));
        } else if (state == 2) {
            p.fillRect(r.adjusted(1, 1, -1, 0), QColor(128, 128, 128, 28));
            p.fillRect(QRectF(r.left() + 1, r.bottom() - 2, r.width() - 2, 3), QColor(36, 140, 215));
        }
    });
}

// The generator's mode buttons: pills, the chosen one tinted.
QImage modeStrip(const TThemeColors &pal, bool dark)
{
    return frames(QSize(35, 18), [&pal, dark](QPainter &p, QRectF r, int state) {
        // An inset of 1.5 leaves a clear pixel around the one-pixel edge. The pill is then 32 by
        // 15, and a radius of 7.5, half its height, makes the ends full half circles.
        const QRectF pill = r.adjusted(1.5, 1.5, -1.5, -1.5);
        QColor face = rgb(pal.SurfaceAlt);
        QColor edge = rgb(pal.Border);
        if (state == 1) {
            face = dark ? rgb(0x6A5D4A) : rgb(0xFAEDD5);
        } else if (state == 2) {
            face = rgb(pal.CheckDown);
            edge = rgb(pal.ActiveBorder);
            // The dark CheckDown is black, so the chosen pill takes its own tint there while
            // keeping the accent edge set above.
            if (dark) {
                face = rgb(0x686818);
            }
        } else if (state == 3) {
            // The disabled pill keeps the colours of the normal one and only fades them to 120 of
            // 255.
            face.setAlpha(120);
            edge.setAlpha(120);
        }
        p.setPen(QPen(edge, 1));
        p.setBrush(face);
        p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    });
}

// The About page's emblem: a rounded square in a blue to teal sweep with a
// note and two sound arcs.
QImage aboutPicture()
{
    QImage image = canvas(192, 199);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The sweep is set in picture coordinates from corner to corner, so its ends must follow if
    // the picture's size changes.
    QLinearGradient g(0, 0, 192, 199);
    g.setColorAt(0, QColor(36, 110, 190));
    g.setColorAt(1, QColor(30, 160, 150));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(8, 10, 176, 180), 34, 34);
    // The note is drawn on its 16-unit grid at 7 pixels to a unit, pen width included. The restore
    // is needed because the arcs after it are given in plain pixels.
    p.save();
    p.translate(30, 40);
    p.scale(7, 7);
    note(p, QColor(255, 255, 255));
    p.restore();
    p.setPen(QPen(QColor(255, 255, 255, 200), 7, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // From -50 over 100 degrees the arc ends at +50, evenly about three o'clock, so it opens like
    // sound leaving to the right. Both arcs are centred on y 100, as is the rounded square.
    p.drawArc(QRectF(96, 60, 60, 80), -50 * 16, 100 * 16);
    p.drawArc(QRectF(90, 40, 90, 120), -50 * 16, 100 * 16);
    return image;
}

// A ribbon of level bars under the About text.
QImage aboutBanner()
{
    QImage image = canvas(203, 24);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 34; ++i) {
        // The product of sine and cosine lies between 0 and 1 once its sign is dropped, so bars
        // are 4 to 22 pixels high and, centred on y 12, stay within the 24 rows. No random numbers
        // are used, so repeated runs draw the same ribbon.
        const double h = 4 + 18 * std::fabs(std::sin(i * 0.55) * std::cos(i * 0.21));
        QColor c = QColor::fromHsvF(0.55 + 0.1 * i / 34.0, 0.7, 0.85);
        // The last bar starts at 2 + 33 * 5.9 = 196.7 and ends at 200.3, inside the width of 203.
        // More bars or a wider step would need a wider picture.
        p.fillRect(QRectF(2 + i * 5.9, 12 - h / 2, 3.6, h), c);
    }
    return image;
}

// The options panel's back button: a ring with an arrow pointing back.
QImage optionsButton()
{
    return frames(QSize(160, 160), [](QPainter &p, QRectF r, int state) {
        const QPointF c = r.center();
        QColor ring(120, 136, 152);
        QColor face = Qt::transparent;
        QColor mark = ring;
        if (state == 1) {
            ring = QColor(36, 140, 215);
            face = QColor(36, 140, 215, 40);
            mark = ring;
        } else if (state == 2) {
            ring = QColor(24, 100, 170);
            face = ring;
            mark = QColor(255, 255, 255);
        } else if (state == 3) {
            ring = QColor(150, 160, 170, 120);
            mark = ring;
        }
        p.setPen(QPen(ring, 8));
        p.setBrush(face);
        // Radius 66 and half of the 8-pixel pen reach 70 from the centre, which leaves 10 pixels
        // clear on each side of the 160-pixel frame.
        p.drawEllipse(c, 66, 66);
        p.setPen(QPen(mark, 12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The shaft stops 4 pixels before the point at -30 where the barbs meet. The 12-pixel
        // pen's round caps close that gap.
        p.drawLine(c + QPointF(32, 0), c + QPointF(-26, 0));
        p.drawLine(c + QPointF(-30, 0), c + QPointF(-6, -24));
        p.drawLine(c + QPointF(-30, 0), c + QPointF(-6, 24));
    });
}

// The player's buttons: accent discs with white symbols; a lighter disc
// while hovered, a deeper one while down, grey when disabled.
QImage playerButtons()
{
    // Six bands of four 80-pixel cells: the button chooses the row, the state the column.
    QImage image = canvas(320, 480);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor discs[4] = {QColor(45, 118, 180), QColor(52, 140, 212), QColor(28, 88, 140), QColor(128, 138, 148)};
    for (int band = 0; band < 6; ++band) {
        for (int state = 0; state < 4; ++state) {
            const QRectF cell(state * 80, band * 80, 80, 80);
            const QPointF c = cell.center();
            // Set again for each cell, as the Loop symbol works with a real pen and the disc must
            // have no outline.
            p.setPen(Qt::NoPen);
            p.setBrush(discs[state]);
            p.drawEllipse(c, 36, 36);
            const QColor mark = state == 3 ? QColor(225, 228, 232) : QColor(255, 255, 255);
            p.setBrush(mark);
            QPainterPath path;
            // The band number is the enum's value, so the order of TPlayerButton fixes the order
            // of the rows. Each case only builds a path, which the shared drawPath after the
            // switch fills in the mark colour.
            switch (TPlayerButton(band)) {
            case TPlayerButton::Play:
                // The triangle reaches 10 to the left but 18 to the right, which puts its centre
                // of mass within a pixel of the disc's centre.
                path.moveTo(c + QPointF(-10, -16));
                path.lineTo(c + QPointF(18, 0));
                path.lineTo(c + QPointF(-10, 16));
                path.closeSubpath();
                break;
            case TPlayerButton::FastForward:
            case TPlayerButton::Rewind: {
                const double s = TPlayerButton(band) == TPlayerButton::FastForward ? 1 : -1;
                // The sign mirrors the offsets for Rewind. Going forward, the triangles span -17
                // to -1 and -1 to 15, so they touch at the tip of the first.
                for (double x0 : {-17.0, -1.0}) {
                    path.moveTo(c + QPointF(s * x0, -13));
                    path.lineTo(c + QPointF(s * (x0 + 16), 0));
                    path.lineTo(c + QPointF(s * x0, 13));
                    path.closeSubpath();
                }
                // A rectangle is placed by its left edge, so its offset cannot simply be negated.
                // The mirror of 15.5 to 19.5 starts at -19.5, whereas starting at -15.5 would put
                // the bar over the triangle.
                path.addRect(QRectF(c.x() + (s > 0 ? 15.5 : -19.5), c.y() - 13, 4, 26));
                break;
            }
            case TPlayerButton::Pause:
                path.addRoundedRect(QRectF(c.x() - 13, c.y() - 16, 9, 32), 2, 2);
                path.addRoundedRect(QRectF(c.x() + 4, c.y() - 16, 9, 32), 2, 2);
                break;
            case TPlayerButton::Stop:
                path.addRoundedRect(QRectF(c.x() - 14, c.y() - 14, 28, 28), 3, 3);
                break;
            case TPlayerButton::Loop: {
                p.setBrush(Qt::NoBrush);
                p.setPen(QPen(mark, 6, Qt::SolidLine, Qt::RoundCap));
                // The ring is stroked at once, from 100 over 250 degrees, leaving its gap at the
                // upper right. Pen and brush are then set back so that only the arrow head is left
                // for the shared fill below.
                p.drawArc(QRectF(c.x() - 18, c.y() - 18, 36, 36), 100 * 16, 250 * 16);
                p.setPen(Qt::NoPen);
                p.setBrush(mark);
                path = arrowHead(c + QPointF(-4, -19.5), 180, 11);
                break;
            }
            }
            p.drawPath(path);
        }
    }
    return image;
}

// The name is added only after the picture has been written, so the resource list does not name a
// file that failed. Ids must differ, because a repeated one would overwrite the earlier picture
// and be listed twice.
bool save(const QString &dir, int id, const QImage &image, QStringList &names)
{
    const QString name = QStringLiteral("%1.png").arg(id);
    if (!image.save(dir + QLatin1Char('/') + name, "PNG")) {
        std::fprintf(stderr, "skingen: cannot write %s\n", qPrintable(name));
        return false;
    }
    names << name;
    return true;
}

} // namespace

// Returns 2 for a wrong command line and 1 when the folder, a picture or the resource list cannot
// be written. No QGuiApplication is created: painting on a QImage does without one as long as no
// text is drawn.
int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: skingen OUTDIR\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    // Creates missing parent folders too, and succeeds when the folder is already there, so the
    // build can run this repeatedly.
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "skingen: cannot create %s\n", argv[1]);
        return 1;
    }
    const TThemeColors light = ThemePalette(false);
    const TThemeColors dark = ThemePalette(true);
    QStringList names;
    bool ok = true;
    // The &= does not short-circuit, so after a failure the remaining pictures are still tried and
    // each one that fails is reported.
    ok &= save(dir, TSkinId::ActionStripLight, actionStrip(false), names);
    ok &= save(dir, TSkinId::ActionStripDark, actionStrip(true), names);
    ok &= save(dir, TSkinId::FieldSwitchStripLight, fieldSwitchStrip(light, false), names);
    ok &= save(dir, TSkinId::FieldSwitchStripDark, fieldSwitchStrip(dark, true), names);
    ok &= save(dir, TSkinId::TabStrip, tabStrip(), names);
    ok &= save(dir, TSkinId::ModeStripLight, modeStrip(light, false), names);
    ok &= save(dir, TSkinId::ModeStripDark, modeStrip(dark, true), names);
    ok &= save(dir, TSkinId::AboutPicture, aboutPicture(), names);
    ok &= save(dir, TSkinId::AboutBanner, aboutBanner(), names);
    ok &= save(dir, TSkinId::OptionsButton, optionsButton(), names);
    ok &= save(dir, TSkinId::PlayerButtons, playerButtons(), names);
    // Side 13 at 150 percent is 19.5, rounded up to 20. Boxes come in three sizes, with none for
    // 125 percent, unlike the small pictures and glyphs below.
    const struct {
        int lightId;
        int darkId;
        int side;
    } boxes[] = {{TSkinId::BoxLight, TSkinId::BoxDark, 13},
                 {TSkinId::Box150Light, TSkinId::Box150Dark, 20},
                 {TSkinId::Box200Light, TSkinId::Box200Dark, 26}};
    for (const auto &b : boxes) {
        ok &= save(dir, b.lightId, boxStrip(b.side, light, false), names);
        ok &= save(dir, b.darkId, boxStrip(b.side, dark, true), names);
    }
    // The 15 by 14 cell times each scale, with halves rounded up: 18.75 by 17.5 gives 19 by 18,
    // and 22.5 by 21 gives 23 by 21.
    const struct {
        int id;
        QSize cell;
    } picos[] = {{TSkinId::PicoBase, {15, 14}},
                 {TSkinId::Pico125, {19, 18}},
                 {TSkinId::Pico150, {23, 21}},
                 {TSkinId::Pico200, {30, 28}}};
    for (const auto &set : picos) {
        ok &= save(dir, set.id, iconStrip(set.cell, TPico::Count, drawPico), names);
    }
    const struct {
        int id;
        int side;
    } glyphs[] = {
        {TSkinId::GlyphsBase, 16}, {TSkinId::Glyphs125, 20}, {TSkinId::Glyphs150, 24}, {TSkinId::Glyphs200, 32}};
    for (const auto &set : glyphs) {
        ok &= save(dir, set.id, iconStrip(QSize(set.side, set.side), TGlyph::Count, drawGlyph), names);
    }

    // Written last because it needs the finished list of names. It is written even if a picture
    // failed, then lists those that succeeded, and the exit code still reports the failure.
    QFile qrc(dir + QStringLiteral("/skins.qrc"));
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "skingen: cannot write skins.qrc\n");
        return 1;
    }
    // Declared after the file, so it is destroyed first and flushes its buffer while the file is
    // still open.
    QTextStream out(&qrc);
    // The names are relative to the list, which lies in the same folder. With this prefix a
    // picture is opened as ":/skin/" followed by its file name.
    out << "<RCC>\n  <qresource prefix=\"/skin\">\n";
    for (const QString &name : std::as_const(names)) {
        out << "    <file>" << name << "</file>\n";
    }
    out << "  </qresource>\n</RCC>\n";
    return ok ? 0 : 1;
}
