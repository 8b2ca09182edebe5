#pragma once

#include "ui/main/core/columns.h"
#include "ui/main/core/filelist.h"
#include "ui/main/core/mainsettings.h"
#include "ui/main/core/sortgroup.h"
#include "ui/main/core/previewengine.h"
#include "ui/main/mainhooks.h"
#include "tools/toolhost.h"

#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>

class QAbstractButton;
class QActionGroup;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QComboBox;
class QScrollArea;
class QSplitter;
class QStackedWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QVBoxLayout;
class PreviewPlayer;
class ResultsLog;
class TAppKeys;
class TMprisService;
class TPreviewBar;
class TPreviewRows;
class TResultsLogView;
class BusyState;
class FileListAdapter;
class FileWorkers;
class ScriptsWatcher;
class TDesktop;
class TEditorDialogs;
class TEditorPage;
class TFileCommands;
class TUndoReplay;
class TFileListView;
class TListDialogs;
class TOptionsPanel;
class TOwnFrame;
class TSegmentBar;
class TSettingsFile;
class TWindowSkin;

// What the window needs from outside: the settings store, the desktop, the
// data and scripts folders, and the subsystems behind the hooks. Every
// pointer is borrowed and may be null: the window then uses its own stand-in.
struct TMainEnvironment {
    TSettingsFile *settingsFile = nullptr; // none: built-in values, never written
    TDesktop *desktop = nullptr;           // none: the system desktop
    QString dataDir;                       // holds lang/ and help/
    QString scriptsDir;                    // the user's scripts and templates; empty: none
    TScriptLibrary *scripts = nullptr;
    TUpdateCheck *updateCheck = nullptr;
    THttpWorker *http = nullptr;
    // Makes the preview engine (not called with NoSound set); none: silent.
    std::function<std::unique_ptr<PreviewEngine>()> makePreview;
    // The file list's dialogs (folder picker, field and order dialogs); none:
    // the real ones.
    TListDialogs *listDialogs = nullptr;
    // The editor's questions and file dialogs; none: the real ones.
    TEditorDialogs *editorDialogs = nullptr;
};

// The program's one main window: the module tabs, the toolbar, the file
// list side and the module side, and the status bar with the progress.
class TMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TMain(const TMainEnvironment &env, QWidget *parent = nullptr);
    ~TMain() override;

    // The first activation: maximise when asked, then the command line's
    // folder or file, else the last folder. Args are the program's
    // arguments without the program name.
    void FirstActivation(const QStringList &args);
    // Opens Folder on an emptied list: stops a walk or scan that runs,
    // refused during a batch command. The open-folder commands end here.
    void OpenFolder(const QString &folder);
    // Reads every listed file again (F5); nothing while anything runs.
    void Reload();
    // The folder commands of the toolbar and the path box: choose a folder
    // and list it, or add its files to the list; list the parent folder;
    // list the folder typed in the path box (nothing while anything runs).
    void OpenFolderDialog();
    void AddFolderDialog();
    void UpOneLevel();
    void Rescan();
    // Chooses a playlist (Ctrl+Shift+O) and lists its files in its order.
    void OpenPlaylistDialog();

    // Busy state and progress.
    void Func_Start();
    void Func_Stop();
    void Func_Indeterminate();
    void ShowGauge(const QString &msg, int max, int pos, bool lazy);
    bool Stopped() const;
    // Empties the undo list before a command that changes files; the Undo
    // button's hint names the command (the language text of Key).
    void UndoClean(const QString &key);
    // Writes back what the undo list holds, last entry first, one entry per
    // turn of the event loop; it cannot be cancelled. What fails stays.
    void Undo();
    // What a batch tool reaches of the window: the busy state, the results
    // log, the undo list and the list's entries.
    TToolHost ToolHost();
    // The file list's context commands (open, copy, move, delete, rename).
    TFileCommands &FileCommands() { return *fileCommands_; }

    // Module tabs: 1 renamer, 2 editor, 3 generator, 4 list maker, 5 online.
    void ActivateModule(int module);
    int ActiveModule() const { return main_.ActiveModule; }
    // Enables the commands for S selected rows of N entries.
    void UpdateToolbar(int selected, int count);
    // The help page of the active module.
    QString HelpPage() const;
    void OpenHelp();

    const TMainSettings &MainSettings() const { return main_; }
    // The user's Discogs access token after an authorisation: kept with the
    // settings (the keyring at the save).
    void KeepDiscogsToken(const QString &key, const QString &secret);
    const QString &WorkPath() const { return workPath_; }
    // The full names of the listed files, in list order.
    QStringList ListedFiles() const;
    // A folder walk or tag scan runs.
    bool Scanning() const;
    PreviewEngine *Preview() const { return preview_.get(); }
    // The results log, the preview player and drops (mainwindowpreview.cpp).
    ResultsLog &Log() { return *log_; }
    PreviewPlayer &Player() { return *player_; }
    // The log's tab, or the file list's, to the front.
    void ShowLog();
    void ShowFileList();
    // Files and folders dropped on the list or the log; Ctrl appends.
    void DropFiles(const QStringList &paths, bool ctrl);
    FileList &Files() { return *list_; }
    TFileListView &ListView() { return *listView_; }
    BusyState &Busy() { return *busy_; }
    FileWorkers &Workers() { return *workers_; }
    // The order settings of the main settings, for the core's sorting.
    SortSettings CurrentSortSettings() const;

    static const QStringList &FieldNames(); // the 70 field names of the pickers

    // Failures of a command, each a message with its reason: the status bar
    // shows the one (or their count), the log lists them all.
    void ReportFailures(const QStringList &messages);

    // The options panel over the work area, and the window's own frame.
    TOptionsPanel &Options() { return *options_; }
    TOwnFrame &Frame() { return *frame_; }
    // Pages in the browser, the launcher's progress.
    TDesktop &Desktop() { return *desktop_; }
    // The theme and the skin of the window (the pictures for its scale).
    TWindowSkin &Skin() { return *skin_; }

Q_SIGNALS:
    void ScanFinished();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildShell();
    QWidget *buildToolbar();
    QWidget *buildFileSide();
    QWidget *buildModuleSide();
    QWidget *createModulePage(int module, QWidget *parent);
    void connectBusyState();
    void connectWorkers();
    void buildStatusBar();
    void applyLanguage();
    void nameIconButtons();
    void restoreBounds();
    void buildOptionsAndFrame();
    void adaptToolbarCaptions();
    void startFolder(const QString &folder);
    void listSingleFile(const QString &fileName);
    void scanFinished();
    void runPendingUpdateCheck();
    void shutdown();
    void setListCount();
    // Tells the user something once: in the status bar and as a row of the
    // results log, where it stays.
    void showNotice(const QString &text);
    void selectionChanged();
    void updateListBusy();
    void connectListView();
    void updateUndoButton();
    // A file back under a name the list does not show (an undone move or
    // delete): listed again when it is inside the work folder.
    void relistFile(const QString &fileName);
    // A folder renamed (or renamed back): entries, work path and start
    // folder follow.
    void folderRenamed(const QString &oldFolder, const QString &newFolder);
    // After a command outside the batch frame (the editor's save and batch
    // commands): a log line when the undo list's picture bound dropped
    // entries since the command emptied it.
    void noteUndoPartial();
    // The editor: the selected files (in list order) loaded, and saved.
    QStringList selectedFiles() const;
    void loadEditor();
    void saveTags();
    // Saves the editor into the selected files; false when nothing ran.
    bool saveSelection();
    // The editor's unsaved changes before the selection is lost: saved,
    // dropped, or kept (false) as the user chooses.
    bool settleUnsavedEdits();

    void buildLogAndPreview(QVBoxLayout *layout, QToolButton *filesTab, QToolButton *logTab);

    TMainSettings main_;
    TSettingsFile *settingsFile_ = nullptr;
    std::unique_ptr<TDesktop> ownDesktop_;
    TDesktop *desktop_ = nullptr;
    QString dataDir_;
    QString workPath_;
    QString scriptsDir_;
    std::unique_ptr<PreviewEngine> preview_;
    TScriptLibrary *scripts_ = nullptr;
    TUpdateCheck *updateCheck_ = nullptr;
    THttpWorker *http_ = nullptr;
    TNoScripts noScripts_;
    TNoUpdateCheck noUpdateCheck_;
    TNoHttpWorker noHttp_;
    bool updateCheckPending_ = true;
    bool shutDown_ = false;
    bool busyCursor_ = false;

    // The list and its workers; the workers go first, then the list.
    std::unique_ptr<FileList> list_;
    std::unique_ptr<FileListAdapter> port_;
    std::unique_ptr<BusyState> busy_;
    std::unique_ptr<FileWorkers> workers_;
    std::unique_ptr<ScriptsWatcher> watcher_;
    TListColumns columns_;
    TFileListView *listView_ = nullptr;
    std::unique_ptr<TListDialogs> ownListDialogs_;
    TListDialogs *listDialogs_ = nullptr;
    TEditorDialogs *editorDialogs_ = nullptr;
    TFileCommands *fileCommands_ = nullptr;
    TUndoReplay *undoRun_ = nullptr;
    uint64_t undoDropMark_ = 0; // UndoEntriesDropped() when the undo list was last emptied
    int lastToolbarWidth_ = 0;
    TOptionsPanel *options_ = nullptr;
    TOwnFrame *frame_ = nullptr;
    TWindowSkin *skin_ = nullptr;

    std::array<QToolButton *, 5> tabs_{}; // by module number - 1
    QButtonGroup *tabGroup_ = nullptr;
    QStackedWidget *modules_ = nullptr;
    QSplitter *split_ = nullptr;
    QToolBar *toolbar_ = nullptr;
    QToolButton *formatValButton_ = nullptr;
    QToolButton *autoNumButton_ = nullptr;
    QToolButton *helpButton_ = nullptr;
    QToolButton *undoButton_ = nullptr;
    QLineEdit *pathEdit_ = nullptr;
    QToolButton *recurseButton_ = nullptr;
    QComboBox *fieldPicker_ = nullptr;
    TEditorPage *editor_ = nullptr;
    QLabel *progressText_ = nullptr;
    QLabel *countText_ = nullptr;
    QToolButton *cancelButton_ = nullptr;
    TSegmentBar *bar_ = nullptr;
    QList<QAbstractButton *> selectionCommands_; // enabled with a selection
    QList<QAbstractButton *> listCommands_;      // enabled with entries
    QList<QAbstractButton *> pendingCommands_;   // modules not built yet: never enabled

    // The results log, the preview and the global keys; they go before the
    // list and the view they use.
    std::unique_ptr<ResultsLog> log_;
    std::unique_ptr<TPreviewRows> previewRows_;
    std::unique_ptr<PreviewPlayer> player_;
    QStackedWidget *listStack_ = nullptr;
    QToolButton *filesTab_ = nullptr;
    QToolButton *logTab_ = nullptr;
    TResultsLogView *logView_ = nullptr;
    TPreviewBar *previewBar_ = nullptr;
    TMprisService *mpris_ = nullptr;
    TAppKeys *appKeys_ = nullptr;
};
