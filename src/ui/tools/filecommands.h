#pragma once

// The file commands of the file list's context menu: Open, Open file
// location, Copy path, Copy names, Copy to..., Move to..., Rename and Delete.
// Copy, move and delete go through the file operations (tools/fileops.h), one
// file per turn in the batch frame, so they show progress and stop at a
// Cancel between files; moves and deletions (to the trash) can be undone,
// copies are never recorded. Questions go through the list's dialogs, the
// desktop through TDesktop, so tests answer both. Main thread only.

#include "tools/toolhost.h"
#include "ui/main/core/filelist.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QAction;
class QMenu;
class TDesktop;
class TFileListView;
class TListDialogs;
class TToolRun;

struct TFileCommandsEnvironment {
    TFileListView *view = nullptr;
    TListDialogs *dialogs = nullptr;
    TDesktop *desktop = nullptr;
    // The window's host for tools (busy state, undo list, list entries).
    std::function<TToolHost()> host;
    // True when no walk, scan or command runs.
    std::function<bool()> mayStart;
    // The folder pickers' start folder, and where it goes after a choice.
    std::function<QString()> startFolder;
    std::function<void(const QString &folder)> setStartFolder;
    // Stops playback (before the playing file moves or goes).
    std::function<void()> stopPlayback;
};

class TFileCommands : public QObject {
    Q_OBJECT
public:
    explicit TFileCommands(TFileCommandsEnvironment env, QObject *parent = nullptr);
    ~TFileCommands() override;

    // The commands, in the menu's order, enabled for the row under the menu.
    void AddTo(QMenu &menu);

    // On the focused row (a group row's first file).
    void Open();
    void OpenLocation();
    void Rename();
    // On the selected files.
    void CopyPath();
    void CopyNames();
    void CopyTo();
    void MoveTo();
    void Delete();

    // A copy, move or delete runs.
    bool Running() const { return run_ != nullptr; }

Q_SIGNALS:
    // A copy, move or delete ended (the list has lost the rows of the files
    // that moved or went).
    void finished();

private:
    struct Work {
        std::vector<EntryId> ids;
        QStringList names;
    };
    Work selection() const;
    QString focusedFile() const;
    // Runs Op on every file of Work in the batch frame.
    void transfer(int op, const Work &work, const QString &folder);
    // Asks for the destination folder, then transfers the selection there.
    void transferToChosenFolder(int op);

    TFileCommandsEnvironment env_;
    QAction *delete_ = nullptr;
    TToolRun *run_ = nullptr;
};
