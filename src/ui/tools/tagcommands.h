#pragma once

// The commands that change the selected files' tags in one step: format
// value and Autonumbering (toolbar), Convert code page, Tags from a CUE
// sheet and the tag clipboard (Tag Cut, Tag Copy, Tag Paste, in the file
// list's menu and on Ctrl+Shift+X, C and V), and Delete tag (toolbar). Each
// asks through TTagCommandDialogs, then runs the engines of tools/valuetools.h,
// tools/cuesheet.h and tools/tagremove.h in the batch frame: one file per
// turn of the event loop, progress, Cancel between files (not for the CUE
// import), undo copies, rows refreshed. Tag Copy only reads. Main thread
// only.

#include "metadata/metadata.h"
#include "tools/toolhost.h"
#include "tools/toolrun.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QMenu;
class QWidget;
class TFileListView;
class TTagCommandDialogs;
struct TMainSettings;

struct TTagCommandsEnvironment {
    TFileListView *view = nullptr;
    TTagCommandDialogs *dialogs = nullptr;
    // The dialogs' parent.
    QWidget *window = nullptr;
    // The window's host for tools (busy state, undo list, list entries).
    std::function<TToolHost()> host;
    // True when no walk, scan or command runs.
    std::function<bool()> mayStart;
    // The last field lists, pattern and numbering choices (read and kept).
    TMainSettings *settings = nullptr;
    // The file the editor shows (the CUE picker starts in its folder).
    std::function<QString()> currentFile;
};

class TTagCommands : public QObject {
    Q_OBJECT
public:
    explicit TTagCommands(TTagCommandsEnvironment env, QObject *parent = nullptr);
    ~TTagCommands() override;

    // The list menu's part: Convert code page, Autonumbering, Tags from a
    // CUE sheet, then the tag clipboard.
    void AddTo(QMenu &menu);

    // On the selected files, each refused while anything else runs.
    void FormatValue();
    void ConvertCodePage();
    void Autonumbering();
    void ImportCueSheet();
    void DeleteTags();
    void CutTags();
    void CopyTags();
    void PasteTags();

    // The tag sets Copy or Cut took last, in selection order.
    const TMetaDataList &Clipboard() const { return clipboard_; }
    bool Running() const { return run_ != nullptr; }

Q_SIGNALS:
    // A command ended (the editor shows the selection's tags again).
    void finished();

private:
    struct Row {
        QString fileName;
        int group = 0;
    };
    std::vector<Row> selection() const;
    QStringList selectedFiles() const;
    bool mayStart() const;
    // Runs Step over Files in the batch frame.
    void run(const QStringList &files, TToolRun::Step step, const QString &undoKey, bool cancellable = true);

    TTagCommandsEnvironment env_;
    TMetaDataList clipboard_;
    QAction *cut_ = nullptr;
    QAction *copy_ = nullptr;
    QAction *paste_ = nullptr;
    TToolRun *run_ = nullptr;
};
