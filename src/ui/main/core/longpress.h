#pragma once

// A button that clicks when released soon and repeats an action while held:
// held for HoldMs, Step runs at once and then every RepeatMs until it
// returns false or the button is released; a held press gives no click.
// Timers only: nothing waits and nothing runs the event loop.

#include <QObject>
#include <QTimer>

#include <functional>

class LongPress : public QObject {
    Q_OBJECT
public:
    LongPress(std::function<void()> click, std::function<bool()> step, QObject *parent = nullptr);

    void Press();
    void Release();
    // The hold began and its repeating has not ended.
    bool Repeating() const { return repeat_.isActive(); }

    static constexpr int HoldMs = 1100;
    static constexpr int RepeatMs = 100;

private:
    void held();
    void repeat();

    std::function<void()> click_;
    std::function<bool()> step_;
    QTimer hold_;
    QTimer repeat_;
    bool pressed_ = false;
    bool held_ = false;
};
