#pragma once

// The window's own frame, as plain logic: which edge a point of a frameless
// window resizes, what a press on the caption row does, and which bounds are
// the window's normal ones whatever maximised it. The frame widget
// (ownframe.h) hands the platform's move and resize requests what these say.

#include <QRect>


// The width of the resize zones along the window's edges, in pixels.
inline constexpr int FrameResizeZone = 4;

// The edges a press at Pos (window coordinates) resizes for a window of Size:
// a point less than Zone pixels from an edge (right and bottom exclusive) is
// near it; corners first, then top, left, bottom, right. A maximised window
// has no zones; a point outside the window has none either.
Qt::Edges FrameResizeEdges(const QPoint &pos, const QSize &size, bool maximised, int zone = FrameResizeZone);

// The cursor of a zone (the arrow outside every zone).
Qt::CursorShape FrameZoneCursor(Qt::Edges edges);

// What a left-button drag that starts on the caption row does. Y is the
// press's row in the control pressed; the top two rows of the caption
// (never of the tab row) resize from the top edge while the window is not
// maximised; anywhere else the window moves.
enum class CaptionDrag { Move, ResizeTop };
CaptionDrag CaptionDragAction(int y, bool maximised, bool tabRow);

// The window's normal bounds (its position with the frame, and its size)
// taken from every move and resize seen while it was neither maximised,
// minimised nor full screen. A window manager may send the resize to the
// maximised size before the state change that explains it: when the window
// turns maximised with bounds that are the last ones taken and fill the work
// area, those were already the maximised ones, and the ones before stand.
class TMainBounds {
public:
    // The bounds the window was placed at (the settings' value).
    void Reset(const QRect &bounds);
    // A move or resize; Special while maximised, minimised or full screen.
    void Changed(const QRect &bounds, bool special);
    // The window became maximised (or full screen); Bounds are its bounds
    // at that moment, WorkArea the screen's work area.
    void Maximised(const QRect &bounds, const QRect &workArea);
    // What the settings keep: the normal bounds while maximised, else the
    // current ones.
    QRect ToSave(const QRect &current, bool maximised) const;
    const QRect &Normal() const { return normal_; }

private:
    static constexpr int kKept = 4;
    QRect normal_;
    QRect earlier_[kKept]; // the bounds before normal_, newest first
};
