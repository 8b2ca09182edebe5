// The progress bar's arithmetic: what a report lights and when it redraws.

#include "ui/main/core/busystate.h"

#include <gtest/gtest.h>

namespace {

TEST(GaugeTest, StepTable)
{
    struct Case {
        int max, pos;
        bool lazy;
        int lastLit;
        int percent, lit;
        bool redraw, letEventsRun;
    };
    const Case cases[] = {
        // max 0 counts as 100
        {0, 50, false, -1, 50, 8, true, true},
        {0, 100, false, -1, 100, 17, true, true},
        // the last step lights every segment and shows 100
        {7, 7, false, 16, 100, 17, true, true},
        {100000, 100000, false, 16, 100, 17, true, true},
        // the first report after the bar was shown always draws, even at 0 lit
        {1000, 1, false, -1, 0, 0, true, true},
        // the same lit count again: the text only
        {1000, 2, false, 0, 0, 0, false, false},
        {1000, 500, false, 9, 50, 8, true, true},
        {1000, 501, false, 8, 50, 9, true, true},
        // halves go to even: 2.5% -> 2, 3.5% -> 4, 8.5 segments -> 8
        {200, 5, false, 0, 2, 0, false, false},
        {200, 7, false, 0, 4, 1, true, true},
        {34, 17, false, 7, 50, 8, true, true},
        // lazy: a change at an odd position redraws without letting events run
        {17, 3, true, 2, 18, 3, true, false},
        {17, 4, true, 3, 24, 4, true, true},
        {17, 5, true, 5, 29, 5, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.max << "/" << c.pos << (c.lazy ? " lazy" : ""));
        const GaugeStep s = ComputeGaugeStep(c.max, c.pos, c.lazy, c.lastLit);
        EXPECT_EQ(s.percent, c.percent);
        EXPECT_EQ(s.lit, c.lit);
        EXPECT_EQ(s.redraw, c.redraw);
        EXPECT_EQ(s.letEventsRun, c.letEventsRun);
    }
}

TEST(GaugeTest, ACommandRedrawsAtMost18Times)
{
    for (const int max : {1, 17, 100, 12345}) {
        int last = -1;
        int draws = 0;
        for (int pos = 1; pos <= max; ++pos) {
            const GaugeStep s = ComputeGaugeStep(max, pos, false, last);
            if (s.redraw) {
                ++draws;
                last = s.lit;
            }
        }
        EXPECT_LE(draws, 18) << max;
        EXPECT_EQ(last, GaugeSegments) << max;
    }
}

TEST(GaugeTest, GeometryAndMarquee)
{
    EXPECT_EQ(GaugeSegmentWidth(1.0), 7);
    EXPECT_EQ(GaugeBarWidth(1.0), 122);
    EXPECT_EQ(GaugeSegmentWidth(1.5), 10);
    EXPECT_EQ(GaugeBarWidth(1.5), 173);
    // One empty frame, then segments 1 .. 16 one at a time.
    int p = 0;
    std::vector<int> cycle;
    for (int i = 0; i < GaugeSegments + 1; ++i) {
        p = NextMarqueeSegment(p, GaugeSegments);
        cycle.push_back(p);
    }
    EXPECT_EQ(cycle.front(), 1);
    EXPECT_EQ(cycle[15], 16);
    EXPECT_EQ(cycle[16], 0);
    EXPECT_EQ(cycle[17], 1);
}

} // namespace
