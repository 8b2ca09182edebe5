#pragma once

// What the main window calls into the subsystems that come later: the
// transformation scripts and export templates, the online update check, the
// HTTP worker. Each is a small interface; the window runs with the empty
// ones below until the real ones are handed in through TMainEnvironment.
// The audio preview's engine is a PreviewEngine (core/previewengine.h).

#include <QString>

#include <memory>

// The user's transformation scripts (*.mxt) and export templates (*.mxe) in
// the scripts folder.
class TScriptLibrary {
public:
    virtual ~TScriptLibrary() = default;
    // Loads every script of Folder and builds the script trees.
    virtual void LoadScripts(const QString &folder) = 0;
    // Loads every export template of Folder, selecting the one named Chosen.
    virtual void LoadTemplates(const QString &folder, const QString &chosen) = 0;
    // The name of the selected template, empty when none is selected.
    virtual QString ChosenTemplate() const = 0;
    // Releases scripts and templates (the last step of the shutdown).
    virtual void Release() = 0;
};

// The check for a newer version (an online request): automatic once per
// start, reporting quietly, or asked for on the options page.
class TUpdateCheck {
public:
    virtual ~TUpdateCheck() = default;
    virtual void Start() = 0;
    virtual void StartOnDemand() { Start(); }
    // Ends a check that runs and waits for its worker (the shutdown).
    virtual void StopAndWait() {}
};

// The online lookups' worker: asked to end and waited for at shutdown;
// the window's Cancel empties its queue and aborts its transfer.
class THttpWorker {
public:
    virtual ~THttpWorker() = default;
    virtual void StopAndWait() = 0;
    virtual void Cancel() {}
};

// The empty stand-ins.
class TNoScripts : public TScriptLibrary {
public:
    void LoadScripts(const QString &) override {}
    void LoadTemplates(const QString &, const QString &chosen) override { chosen_ = chosen; }
    QString ChosenTemplate() const override { return chosen_; }
    void Release() override {}

private:
    QString chosen_;
};

class TNoUpdateCheck : public TUpdateCheck {
public:
    void Start() override {}
};

class TNoHttpWorker : public THttpWorker {
public:
    void StopAndWait() override {}
};
