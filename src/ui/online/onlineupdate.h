#pragma once

// The update check as the window knows it (TUpdateCheck): the engine's
// checker with the window's settings, status line, boxes and browser. The
// automatic check of a start tells what it found in the status line; the
// options page's link "Check for updates" answers in a box. A new version
// is offered in a box either way, whose Yes opens the download page.
//
// The check never enters the busy state and never ends anything: it runs
// on a worker of its own, beside a lookup or a batch command.

#include "online/updatecheck.h"
#include "ui/main/mainhooks.h"

class TMain;

class TOnlineUpdateCheck : public TUpdateCheck {
public:
    void Attach(TMain &window);

    void Start() override;
    void StartOnDemand() override;
    void StopAndWait() override { checker_.StopAndWait(); }

    TUpdateChecker &Checker() { return checker_; }

private:
    void start(bool automatic);

    TMain *window_ = nullptr;
    TUpdateChecker checker_;
};
