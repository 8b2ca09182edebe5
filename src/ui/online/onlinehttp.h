#pragma once

// The online lookup's HTTP worker as the window knows it (THttpWorker): the
// engine's session, ended and waited for at shutdown and emptied by the
// window's Cancel. Attach gives the session what it needs of the window: the
// proxy settings when a worker is made, the busy state, the status line and
// the warning boxes. The lookup panel reaches the session through Session().

#include "online/onlinesession.h"
#include "ui/main/mainhooks.h"

class TMain;
struct TMainSettings;

// The network options of the settings: the proxy of the options page, the
// worker's time-outs.
TNetOptions NetOptionsFromSettings(const TMainSettings &settings);

class TOnlineHttp : public THttpWorker {
public:
    void Attach(TMain &window);
    TOnlineSession &Session() { return session_; }

    void StopAndWait() override { session_.StopAndWait(); }
    void Cancel() override { session_.Cancel(); }

private:
    TOnlineSession session_;
};
