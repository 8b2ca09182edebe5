/*
 * Tells a click from a hold with two timers: Press starts the single-shot one, its timeout runs
 * the step and may start the repeating one, and Release stops both.
 */
#include "ui/main/core/longpress.h"

LongPress::LongPress(std::function<void()> click, std::function<bool()> step, QObject *parent)
    : QObject(parent), click_(std::move(click)), step_(std::move(step))
{
    hold_.setSingleShot(true);
    hold_.setInterval(HoldMs);
    repeat_.setInterval(RepeatMs);
    connect(&hold_, &QTimer::timeout, this, &LongPress::held);
    connect(&repeat_, &QTimer::timeout, this, &LongPress::repeat);
}

void LongPress::Press()
{
    pressed_ = true;
    held_ = false;
    hold_.start();
}

void LongPress::Release()
{
    if (!pressed_) {
        return;
    }
    pressed_ = false;
    hold_.stop();
    repeat_.stop();
    // Flags and timers are settled first, so a click callback may call Press again.
    if (!held_ && click_) {
        click_();
    }
}

void LongPress::held()
{
    held_ = true;
    if (step_ && step_()) {
        repeat_.start();
    }
}

void LongPress::repeat()
{
    if (!step_ || !step_()) {
        repeat_.stop();
    }
}
