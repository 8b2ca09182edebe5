#pragma once

// The program's global keys, whichever of its windows has the focus: Esc
// cancels a running command and still reaches the focused control; the
// media and browser keys drive the preview and the find bar and go no
// further. It also reports when the program gains or loses the foreground.

#include <QObject>

#include <functional>

struct TAppKeyActions {
    std::function<void()> cancel;
    std::function<void()> previous;
    std::function<void()> next;
    std::function<void()> stop;
    std::function<void()> playPause;
    std::function<void()> find;
    std::function<void(bool active)> activation;
};

class TAppKeys : public QObject {
    Q_OBJECT
public:
    // Installs itself on the application; removed when destroyed.
    explicit TAppKeys(TAppKeyActions actions, QObject *parent = nullptr);
    ~TAppKeys() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TAppKeyActions actions_;
};
