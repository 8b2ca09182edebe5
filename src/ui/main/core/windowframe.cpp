/*
 * Decides which edges of a frameless window a press resizes, which cursor and caption action go
 * with it, and which bounds to restore after maximising. The free functions hold no state:
 * FrameResizeEdges turns a point into edges, and FrameZoneCursor turns such edges into a cursor.
 * TMainBounds starts from Reset, gathers bounds through Changed, discards in Maximised those that
 * were already the maximised ones, and answers through ToSave.
 */
#include "ui/main/core/windowframe.h"

Qt::Edges FrameResizeEdges(const QPoint &pos, const QSize &size, bool maximised, int zone)
{
    const int x = pos.x();
    const int y = pos.y();
    if (maximised || x < 0 || y < 0 || x >= size.width() || y >= size.height()) {
        return {};
    }
    // Distances to the right and bottom edges are taken from the exclusive
    // edge, as the platform's own frames measure them.
    const bool left = x < zone;
    // With a width of 800 and a zone of 4, x from 797 to 799 is near the right edge (800 - 797 =
    // 3) and x from 0 to 3 is near the left one.
    const bool right = size.width() - x < zone;
    const bool top = y < zone;
    const bool bottom = size.height() - y < zone;
    if (top && left) {
        return Qt::TopEdge | Qt::LeftEdge;
    }
    if (top && right) {
        return Qt::TopEdge | Qt::RightEdge;
    }
    if (bottom && left) {
        return Qt::BottomEdge | Qt::LeftEdge;
    }
    if (bottom && right) {
        return Qt::BottomEdge | Qt::RightEdge;
    }
    if (top) {
        return Qt::TopEdge;
    }
    if (left) {
        return Qt::LeftEdge;
    }
    if (bottom) {
        return Qt::BottomEdge;
    }
    if (right) {
        return Qt::RightEdge;
    }
    return {};
}

Qt::CursorShape FrameZoneCursor(Qt::Edges edges)
{
    const bool top = edges.testFlag(Qt::TopEdge);
    const bool bottom = edges.testFlag(Qt::BottomEdge);
    const bool left = edges.testFlag(Qt::LeftEdge);
    const bool right = edges.testFlag(Qt::RightEdge);
    if ((top && left) || (bottom && right)) {
        return Qt::SizeFDiagCursor;
    }
    if ((top && right) || (bottom && left)) {
        return Qt::SizeBDiagCursor;
    }
    if (top || bottom) {
        return Qt::SizeVerCursor;
    }
    if (left || right) {
        return Qt::SizeHorCursor;
    }
    return Qt::ArrowCursor;
}

CaptionDrag CaptionDragAction(int y, bool maximised, bool tabRow)
{
    return y < 2 && !maximised && !tabRow ? CaptionDrag::ResizeTop : CaptionDrag::Move;
}

void TMainBounds::Reset(const QRect &bounds)
{
    normal_ = bounds;
    for (QRect &r : earlier_) {
        r = QRect();
    }
}

void TMainBounds::Changed(const QRect &bounds, bool special)
{
    if (special || bounds == normal_) {
        return;
    }
    // Shifting from the oldest slot down copies each value before it is overwritten; the oldest
    // one drops out.
    for (int i = kKept - 1; i > 0; --i) {
        earlier_[i] = earlier_[i - 1];
    }
    earlier_[0] = normal_;
    normal_ = bounds;
}

void TMainBounds::Maximised(const QRect &bounds, const QRect &workArea)
{
    // Room for a desktop frame's borders and title bar.
    const bool fills = bounds.width() >= workArea.width() - 16 && bounds.height() >= workArea.height() - 64;
    if (!fills) {
        return;
    }
    // Only sizes are compared, so a maximised size recorded at several positions is dropped each
    // time. The loop stops once no valid earlier bounds remain, so it never puts an invalid
    // rectangle into normal_.
    while (normal_.size() == bounds.size() && earlier_[0].isValid()) {
        normal_ = earlier_[0];
        for (int i = 0; i + 1 < kKept; ++i) {
            earlier_[i] = earlier_[i + 1];
        }
        earlier_[kKept - 1] = QRect();
    }
}

QRect TMainBounds::ToSave(const QRect &current, bool maximised) const
{
    return maximised && normal_.isValid() ? normal_ : current;
}
