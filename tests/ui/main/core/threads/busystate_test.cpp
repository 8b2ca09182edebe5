// The busy state: the flag, the texts, the cancel, the timers.

#include "ui/main/core/busystate.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// How long a test waits for the workers: generous, because the race checker
// on a loaded machine runs them many times slower; a wait ends as soon as its
// condition holds.
constexpr int Patience = 30000;

TEST(BusyStateTest, StartStopAndCancel)
{
    BusyState busy;
    busy.SetHideDelay(10);
    int pumps = 0;
    busy.SetPumpHook([&] { ++pumps; });
    QSignalSpy cancels(&busy, &BusyState::cancelRequested);
    QSignalSpy finished(&busy, &BusyState::finished);

    EXPECT_TRUE(busy.Stopped());
    busy.Cancel(); // idle: nothing
    EXPECT_EQ(cancels.count(), 0);
    EXPECT_EQ(finished.count(), 0);

    busy.Func_Start();
    EXPECT_FALSE(busy.Stopped());
    EXPECT_EQ(pumps, 1);
    busy.Func_Start(false);
    EXPECT_EQ(pumps, 1);

    busy.Cancel();
    EXPECT_TRUE(busy.Stopped());
    EXPECT_EQ(cancels.count(), 1);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(busy.CancelText().isEmpty());
    busy.Func_Stop(); // the loop's own closing stop: harmless
    EXPECT_TRUE(busy.Stopped());
    EXPECT_EQ(busy.ProgressCounter(), 1);
}

TEST(BusyStateTest, GaugeRedrawsOnlyWhenTheLitCountChanges)
{
    BusyState busy;
    busy.SetHideDelay(20);
    int pumps = 0;
    busy.SetPumpHook([&] { ++pumps; });
    QSignalSpy drawn(&busy, &BusyState::gaugeDrawn);
    QSignalSpy hidden(&busy, &BusyState::barHidden);

    busy.Func_Start(false);
    const QString msg = QStringLiteral("file %d (%d%%)");
    busy.ShowGauge(msg, 1000, 1, false);
    EXPECT_EQ(drawn.count(), 1); // first report after showing: draws 0 lit
    EXPECT_EQ(pumps, 1);
    EXPECT_EQ(busy.StatusText(), QStringLiteral("file 1 (0%)"));
    busy.ShowGauge(msg, 1000, 2, false);
    EXPECT_EQ(drawn.count(), 1);
    EXPECT_EQ(pumps, 1);
    EXPECT_EQ(busy.StatusText(), QStringLiteral("file 2 (0%)"));
    EXPECT_EQ(busy.ProgressCounter(), 2);
    busy.ShowGauge(msg, 1000, 1000, false);
    ASSERT_EQ(drawn.count(), 2);
    EXPECT_EQ(drawn.at(1).at(0).toInt(), 17);
    EXPECT_EQ(busy.StatusText(), QStringLiteral("file 1000 (100%)"));

    // Worker progress never lets events run.
    busy.Func_Stop();
    ASSERT_TRUE(hidden.wait(Patience));
    EXPECT_FALSE(busy.BarVisible());
    busy.Func_Start(false);
    const int before = pumps;
    busy.ReportProgress(msg, 10, 5);
    EXPECT_EQ(pumps, before);
    EXPECT_TRUE(busy.BarVisible());
    busy.Func_Stop();
}

TEST(BusyStateTest, MarqueeCyclesUntilStop)
{
    BusyState busy;
    QSignalSpy marquee(&busy, &BusyState::marqueeDrawn);
    busy.Func_Indeterminate();
    busy.Func_Start(false);
    EXPECT_TRUE(busy.Indeterminate());
    ASSERT_TRUE(QTest::qWaitFor([&] { return marquee.count() >= 3; }, Patience));
    EXPECT_EQ(marquee.at(0).at(0).toInt(), 1);
    EXPECT_EQ(marquee.at(1).at(0).toInt(), 2);
    busy.Func_Stop();
    EXPECT_FALSE(busy.Indeterminate());
}

} // namespace
