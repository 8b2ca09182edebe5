/*
 * Holds the busy flag and the progress bar's numbers, and signals each change for others to draw.
 * Between Func_Start and Func_Stop, reports pass through step(), which draws only when the lit
 * count differs from gaugeSegment_. The marquee timer keeps its moving position in that same
 * field, so the two uses must be kept apart when one follows the other. Func_Stop also starts the
 * timer that hides the bar.
 */
#include "ui/main/core/busystate.h"

#include "ui/main/core/langformat.h"
#include "ui/main/core/language.h"

#include <algorithm>
#include <cmath>

int GaugeSegmentWidth(double dpiScale)
{
    // Whole pixels, at least one: scale 1.5 gives 10.5, so 10, and a bar of 17 * 10 + 3 = 173.
    return std::max(1, int(std::floor(7 * dpiScale)));
}

int GaugeBarWidth(double dpiScale)
{
    return GaugeSegments * GaugeSegmentWidth(dpiScale) + 3;
}

GaugeStep ComputeGaugeStep(int max, int pos, bool lazy, int lastLit)
{
    if (max == 0) {
        max = 100;
    }
    GaugeStep s;
    const double part = double(pos) / double(max);
    // std::nearbyint rounds halves to even in the default rounding mode.
    s.percent = int(std::nearbyint(part * 100.0));
    // Position 10 of 40 is 25 percent and 4.25 segments, so 4 are lit; position 11 gives 4.675, so
    // 5, and a redraw. Being odd, position 11 lets no events run if lazy.
    s.lit = int(std::nearbyint(part * GaugeSegments));
    // An unchanged count leaves letEventsRun false as well, lazy or not, so a long run pumps
    // events only when the bar moves.
    if (s.lit == lastLit) {
        return s;
    }
    s.redraw = true;
    s.letEventsRun = !lazy || pos % 2 == 0;
    return s;
}

int NextMarqueeSegment(int current, int segments)
{
    return current < segments - 1 ? current + 1 : 0;
}

BusyState::BusyState(QObject *parent) : QObject(parent), stopped_(std::make_shared<std::atomic<bool>>(true))
{
    marquee_.setInterval(50);
    hide_.setInterval(5000);
    hide_.setSingleShot(true);
    connect(&marquee_, &QTimer::timeout, this, &BusyState::tick);
    connect(&hide_, &QTimer::timeout, this, [this] {
        barVisible_ = false;
        Q_EMIT barHidden();
    });
}

BusyState::~BusyState() = default;

void BusyState::Func_Start(bool letEventsRun)
{
    progressCounter_ = 1;
    // Cleared before the first signal, so slots called directly already see the busy state.
    stopped_->store(false, std::memory_order_release);
    Q_EMIT busyChanged(true);
    SetStatusText(GetLangStr(QStringLiteral("str_wait")));
    cancelText_ = cancellable_ ? GetLangStr(QStringLiteral("str_proc_cancel")) : QString();
    Q_EMIT cancelTextChanged(cancelText_);
    if (letEventsRun && pump_) {
        pump_();
    }
}

void BusyState::Func_Stop()
{
    progressCounter_ = 1;
    // SetCancellable(false) thus lasts for one command only.
    cancellable_ = true;
    stopped_->store(true, std::memory_order_release);
    if (marquee_.isActive()) {
        // The moving segment's position is no lit count: the next report
        // must draw whatever it lights.
        gaugeSegment_ = -1;
    }
    Q_EMIT stopRaised();
    Q_EMIT busyChanged(false);
    SetStatusText(GetLangStr(QStringLiteral("str_donemsg")));
    hide_.start();
    marquee_.stop();
    cancelText_.clear();
    Q_EMIT cancelTextChanged(cancelText_);
    Q_EMIT finished();
}

void BusyState::Func_Indeterminate()
{
    gaugeSegment_ = 0;
    marquee_.start();
}

GaugeStep BusyState::step(const QString &msg, int max, int pos, bool lazy)
{
    progressCounter_ = pos;
    if (!barVisible_) {
        barVisible_ = true;
        // -1 equals no lit count, so the first report on a hidden bar draws even when it lights
        // nothing.
        gaugeSegment_ = -1;
    }
    const GaugeStep s = ComputeGaugeStep(max, pos, lazy, gaugeSegment_);
    SetStatusText(FormatLangText(msg, {pos, s.percent}));
    if (s.redraw) {
        gaugeSegment_ = s.lit;
        Q_EMIT gaugeDrawn(s.lit, pos, max == 0 ? 100 : max);
    }
    return s;
}

GaugeStep BusyState::ShowGauge(const QString &msg, int max, int pos, bool lazy)
{
    const GaugeStep s = step(msg, max, pos, lazy);
    if (s.letEventsRun && pump_) {
        pump_();
    }
    return s;
}

GaugeStep BusyState::ReportProgress(const QString &msg, int max, int pos)
{
    GaugeStep s = step(msg, max, pos, false);
    s.letEventsRun = false;
    return s;
}

void BusyState::Cancel()
{
    if (Stopped() || !cancellable_) {
        return;
    }
    // Sent while the flag is still down, so directly connected slots can drop waiting work before
    // Func_Stop announces the end.
    Q_EMIT cancelRequested();
    Func_Stop();
}

void BusyState::SetStatusText(const QString &text)
{
    statusText_ = text;
    Q_EMIT statusTextChanged(text);
}

void BusyState::tick()
{
    gaugeSegment_ = NextMarqueeSegment(gaugeSegment_, GaugeSegments);
    // With the bar marked visible, step() no longer resets gaugeSegment_; after a marquee,
    // Func_Stop does that.
    barVisible_ = true;
    Q_EMIT marqueeDrawn(gaugeSegment_);
}
