#pragma once

// What the main window calls into the subsystems that come later: the
// transformation scripts and export templates, the online update check, the
// HTTP worker. Each is a small interface; the window runs with the empty
// ones below until the real ones are handed in through TMainEnvironment.
// The audio preview's engine is a PreviewEngine (core/previewengine.h).

#include "tools/toolhost.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;
class TListDialogs;
struct TMainSettings;

// What the script library's widgets ask of the window.
struct TScriptHost {
    std::function<void()> openEditor;  // the options panel on its "Transforming" page
    std::function<void()> hideRunList; // the run list's "Minimize"
    std::function<void()> changed;     // a script changed: previews are made again
};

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

    // The script editor for the options panel's "Transforming" page, and the
    // run list beside the file list; null when there are none.
    virtual QWidget *CreateEditor(QWidget *parent)
    {
        (void)parent;
        return nullptr;
    }
    virtual QWidget *CreateRunList(QWidget *parent)
    {
        (void)parent;
        return nullptr;
    }
    virtual void SetHost(const TScriptHost &host) { (void)host; }
    // Files of the scripts folder were added, removed or changed by someone
    // else (never called while a command runs: the window holds it back).
    virtual void ScriptsFolderChanged() {}
    // The language changed.
    virtual void Retranslate() {}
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

// What a module's tool reaches of the window. Every member is set by the
// window; a test may leave out what its tool does not use.
struct TModuleHost {
    // The busy state, results log, undo list and list entries.
    std::function<TToolHost()> toolHost;
    // True when no walk, scan or command runs.
    std::function<bool()> mayStart;
    // The selected files in the order of the rows on view (the work list).
    std::function<QStringList()> workList;
    // The file shown in the editor; empty when none.
    std::function<QString()> currentFile;
    // The listed folder.
    std::function<QString()> workPath;
    // A copy of the list's record of FileName when its tags were read; null
    // otherwise (the tool reads the file).
    std::function<std::unique_ptr<TMetaData>(const QString &fileName)> listedRecord;
    // Before FileName moves: stops playback when it is the playing file.
    std::function<void(const QString &fileName)> releaseFile;
    // Brings the module's tab to the front, and the results log (the
    // window shows the log itself before a dry run).
    std::function<void(int module)> activateModule;
    std::function<void()> showLog;
    // A command ended: the window refreshes its counts, the Undo button and
    // the editor.
    std::function<void()> commandDone;
    // The options the window reads and writes (the settings file at
    // shutdown), and the folder pickers' start folder.
    TMainSettings *settings = nullptr;
    TListDialogs *dialogs = nullptr;
    std::function<QString()> startFolder;
    std::function<void(const QString &folder)> setStartFolder;
};

// A module page's tool (module 1 the renamer; 3 the tag generator and 5 the
// online import follow): its controls on the module's page, its command and
// its dry run ("Preview..."), and a live preview that follows the file on
// view. The window makes each module's tool once and knows no more of it.
class TModuleTool {
public:
    virtual ~TModuleTool() = default;
    // The controls for the module's page (made once, owned by the page).
    virtual QWidget *CreatePanel(QWidget *parent) = 0;
    // The module's command; DryRun: "Preview...", which changes no file.
    // Nothing when anything else runs or nothing is selected.
    virtual void Run(bool dryRun) = 0;
    virtual bool Running() const = 0;
    // The file on view changed (or its tags did).
    virtual void CurrentFileChanged() {}
    // The language changed.
    virtual void Retranslate() {}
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
