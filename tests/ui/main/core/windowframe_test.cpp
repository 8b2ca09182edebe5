#include "ui/main/core/windowframe.h"

#include <gtest/gtest.h>

namespace {

constexpr Qt::Edges kNone;
constexpr Qt::Edges kTop = Qt::TopEdge;
constexpr Qt::Edges kLeft = Qt::LeftEdge;
constexpr Qt::Edges kBottom = Qt::BottomEdge;
constexpr Qt::Edges kRight = Qt::RightEdge;

} // namespace

// Zones of a 800x600 window: 4 pixels from the left and top, and less than 4
// from the exclusive right and bottom edges (3 rows of pixels there).
TEST(WindowFrame, ResizeZones)
{
    const QSize size(800, 600);
    const struct {
        QPoint pos;
        bool maximised;
        Qt::Edges edges;
    } cases[] = {
        {{0, 0}, false, kTop | kLeft},        {{3, 3}, false, kTop | kLeft},
        {{4, 4}, false, kNone},               {{3, 4}, false, kLeft},
        {{4, 3}, false, kTop},                {{799, 0}, false, kTop | kRight},
        {{797, 2}, false, kTop | kRight},     {{796, 0}, false, kTop},
        {{0, 599}, false, kBottom | kLeft},   {{799, 599}, false, kBottom | kRight},
        {{400, 0}, false, kTop},              {{0, 300}, false, kLeft},
        {{400, 597}, false, kBottom},         {{400, 596}, false, kNone},
        {{797, 300}, false, kRight},          {{796, 300}, false, kNone},
        {{400, 300}, false, kNone},           {{-1, 10}, false, kNone}, // outside the window
        {{800, 10}, false, kNone},            {{10, 600}, false, kNone},
        {{0, 0}, true, kNone},                {{799, 599}, true, kNone}, // maximised: no zones at all
        {{400, 0}, true, kNone},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(FrameResizeEdges(c.pos, size, c.maximised), c.edges)
            << c.pos.x() << "," << c.pos.y() << (c.maximised ? " maximised" : "");
    }
}

TEST(WindowFrame, ZoneCursors)
{
    EXPECT_EQ(FrameZoneCursor(kTop | kLeft), Qt::SizeFDiagCursor);
    EXPECT_EQ(FrameZoneCursor(kBottom | kRight), Qt::SizeFDiagCursor);
    EXPECT_EQ(FrameZoneCursor(kTop | kRight), Qt::SizeBDiagCursor);
    EXPECT_EQ(FrameZoneCursor(kBottom | kLeft), Qt::SizeBDiagCursor);
    EXPECT_EQ(FrameZoneCursor(kTop), Qt::SizeVerCursor);
    EXPECT_EQ(FrameZoneCursor(kRight), Qt::SizeHorCursor);
    EXPECT_EQ(FrameZoneCursor(kNone), Qt::ArrowCursor);
}

TEST(WindowFrame, CaptionDrag)
{
    const struct {
        int y;
        bool maximised;
        bool tabRow;
        CaptionDrag drag;
    } cases[] = {
        {0, false, false, CaptionDrag::ResizeTop}, {1, false, false, CaptionDrag::ResizeTop},
        {2, false, false, CaptionDrag::Move},      {0, true, false, CaptionDrag::Move}, // maximised: only moved
        {0, false, true, CaptionDrag::Move},                                            // the tab row always moves
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CaptionDragAction(c.y, c.maximised, c.tabRow), c.drag) << c.y << c.maximised << c.tabRow;
    }
}

TEST(WindowFrame, MainBoundsSurviveMaximiseAndRestore)
{
    const QRect start(100, 80, 900, 600);
    const QRect moved(140, 90, 900, 600);
    const QRect work(0, 0, 1280, 800);
    const QRect full(0, 0, 1280, 800);

    // A maximise whose state change comes first: the resize to the work
    // area follows while maximised.
    TMainBounds b;
    b.Reset(start);
    b.Changed(moved, false);
    b.Maximised(moved, work);
    b.Changed(full, true);
    EXPECT_EQ(b.Normal(), moved);
    EXPECT_EQ(b.ToSave(full, true), moved);
    // Restored: the window is back and its bounds are the ones saved.
    b.Changed(moved, false);
    EXPECT_EQ(b.ToSave(moved, false), moved);

    // A window manager that resizes before it says the window is maximised.
    TMainBounds early;
    early.Reset(start);
    early.Changed(full, false);
    early.Maximised(full, work);
    EXPECT_EQ(early.Normal(), start);
    EXPECT_EQ(early.ToSave(full, true), start);

    // A normal window as large as the work area, maximised: kept as it is.
    TMainBounds large;
    large.Reset(start);
    large.Changed(QRect(0, 0, 1280, 760), false);
    large.Maximised(QRect(0, 0, 1280, 760), work);
    EXPECT_EQ(large.Normal(), start); // indistinguishable from an early resize
    EXPECT_EQ(large.ToSave(full, true), start);

    // Minimised and full-screen bounds are never taken.
    TMainBounds minimised;
    minimised.Reset(start);
    minimised.Changed(QRect(0, 0, 160, 30), true);
    EXPECT_EQ(minimised.ToSave(QRect(0, 0, 160, 30), false), QRect(0, 0, 160, 30));
    EXPECT_EQ(minimised.Normal(), start);
}
