#pragma once

// The busy state of the main window and the arithmetic of its progress bar.
//
// Func_Start marks the window busy and clears the shared stop flag; Func_Stop
// ends the busy state and sets it (it is also the cancel). The flag is written
// on the main thread only and read fresh by every loop, the folder walk and
// the tag scan included, so it is an atomic shared with them.
//
// The bar itself is drawn by the window: this object says what to draw
// (signals) and when the caller may let pending events run, which is the only
// point where a batch running on the main thread sees a cancel.

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

// The bar holds this many segments at any scale.
inline constexpr int GaugeSegments = 17;

// Width of one segment (gap included) and of the whole bar at a scale.
int GaugeSegmentWidth(double dpiScale);
int GaugeBarWidth(double dpiScale);

// What one progress report does.
struct GaugeStep {
    int percent = 0;     // shown in the status text
    int lit = 0;         // segments lit
    bool redraw = false; // the lit count changed: draw, update the taskbar
    bool letEventsRun = false;
};

// Step Pos (counting from 1) of Max, with LastLit the count of the last
// drawing (-1 right after the bar was shown). Max 0 counts as 100; both
// roundings take halves to even. Nothing is redrawn while the lit count
// stays; a Lazy report lets events run at even positions only.
GaugeStep ComputeGaugeStep(int max, int pos, bool lazy, int lastLit);

// The moving segment after Current in a bar of Segments whole segments: 0
// (an empty bar), then 1 .. Segments - 1, then 0 again.
int NextMarqueeSegment(int current, int segments);

class BusyState : public QObject {
    Q_OBJECT
public:
    explicit BusyState(QObject *parent = nullptr);
    ~BusyState() override;

    // True while idle or after a cancel; false while a command, a walk or a
    // scan runs.
    bool Stopped() const { return stopped_->load(std::memory_order_acquire); }
    // The flag itself, for the workers: they keep it alive as long as they run.
    std::shared_ptr<const std::atomic<bool>> StopFlag() const { return stopped_; }

    // Enters the busy state. With LetEventsRun the pump hook runs once so the
    // new texts show; a slot that receives worker signals passes false.
    void Func_Start(bool letEventsRun = true);
    // Leaves the busy state; harmless when already idle.
    void Func_Stop();
    // Starts the moving one-segment bar; only Func_Stop ends it.
    void Func_Indeterminate();

    // Reports step Pos of Max for a command running on the main thread: the
    // status text is Msg (a language text) filled with Pos and the percentage;
    // the pump hook runs when the step lets events run. Returns the step.
    GaugeStep ShowGauge(const QString &msg, int max, int pos, bool lazy);
    // The same for progress a worker reported: never lets events run.
    GaugeStep ReportProgress(const QString &msg, int max, int pos);

    // The cancel text's click and the Esc key: nothing while idle or while
    // the running command cannot be cancelled, else cancelRequested (the
    // online lookup empties its queue) and Func_Stop.
    void Cancel();
    // Off before a Func_Start of a command that must run to its end (Undo):
    // no cancel text, and Cancel does nothing. Func_Stop turns it on again.
    void SetCancellable(bool on) { cancellable_ = on; }
    bool Cancellable() const { return cancellable_; }

    void SetStatusText(const QString &text);
    QString StatusText() const { return statusText_; }
    QString CancelText() const { return cancelText_; }

    int ProgressCounter() const { return progressCounter_; }
    int GaugeSegment() const { return gaugeSegment_; }
    bool BarVisible() const { return barVisible_; }
    bool Indeterminate() const { return marquee_.isActive(); }

    // What a batch command runs to let pending events through (the window
    // sets it; empty in headless use).
    void SetPumpHook(std::function<void()> hook) { pump_ = std::move(hook); }
    // The hide delay after Func_Stop (5 s; tests shorten it).
    void SetHideDelay(int ms) { hide_.setInterval(ms); }

Q_SIGNALS:
    void busyChanged(bool busy); // the cursor
    void statusTextChanged(const QString &text);
    void cancelTextChanged(const QString &text);
    // The bar is visible and shows Lit segments; the taskbar shows Pos of Max.
    void gaugeDrawn(int lit, int pos, int max);
    // The bar shows the moving segment at Position (0: none lit).
    void marqueeDrawn(int position);
    void barHidden();
    // Func_Stop raised the flag (the workers are told at once).
    void stopRaised();
    void cancelRequested();
    // The busy state ended (the window updates Undo and the taskbar).
    void finished();

private:
    GaugeStep step(const QString &msg, int max, int pos, bool lazy);
    void tick();

    std::shared_ptr<std::atomic<bool>> stopped_;
    int progressCounter_ = 1;
    int gaugeSegment_ = 0;
    bool barVisible_ = false;
    bool cancellable_ = true;
    QString statusText_;
    QString cancelText_;
    QTimer marquee_;
    QTimer hide_;
    std::function<void()> pump_;
};
