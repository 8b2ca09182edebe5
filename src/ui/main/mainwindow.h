#pragma once

#include "ui/main/core/mainsettings.h"

#include <QMainWindow>

#include <array>
#include <atomic>
#include <memory>

class QAbstractButton;
class QActionGroup;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QListWidget;
class QComboBox;
class QScrollArea;
class QSplitter;
class QStackedWidget;
class QTimer;
class QToolBar;
class QToolButton;
class TDesktop;
class TEditorPage;
class TFolderScan;
class TSegmentBar;
class TSettingsFile;

// Where the program's sound comes from; the preview player fills it in.
class TPreviewEngine {
public:
    virtual ~TPreviewEngine() = default;
    virtual void Stop() = 0;
};

// What the window needs from outside: the settings store, the desktop, the
// data folder (lang/, help/) and, for tests, a preview engine factory.
struct TMainEnvironment {
    TSettingsFile *settingsFile = nullptr; // not owned; none: built-in values, never written
    TDesktop *desktop = nullptr;           // not owned; none: the system desktop
    QString dataDir;                       // holds lang/ and help/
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

    // Busy state and progress.
    void Func_Start();
    void Func_Stop();
    void Func_Indeterminate();
    void ShowGauge(const QString &msg, int max, int pos, bool lazy);
    bool Stopped() const { return stopped_.load(); }

    // Module tabs: 1 renamer, 2 editor, 3 generator, 4 list maker, 5 online.
    void ActivateModule(int module);
    int ActiveModule() const { return main_.ActiveModule; }
    // Enables the commands for S selected rows of N entries.
    void UpdateToolbar(int selected, int count);
    // The help page of the active module.
    QString HelpPage() const;
    void OpenHelp();

    const TMainSettings &MainSettings() const { return main_; }
    const QString &WorkPath() const { return workPath_; }
    QStringList ListedFiles() const;
    bool Scanning() const;
    TPreviewEngine *Preview() const { return preview_.get(); }

    static const QStringList &FieldNames(); // the 70 field names of the pickers

Q_SIGNALS:
    void ScanFinished();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildShell();
    QWidget *buildToolbar();
    QWidget *buildFileSide();
    QWidget *buildModuleSide();
    void buildStatusBar();
    void applyLanguage();
    void nameIconButtons();
    void restoreBounds();
    void adaptToolbarCaptions();
    void startFolder(const QString &folder);
    void listSingleFile(const QString &fileName);
    void addListed(const QString &fileName);
    void onFound(const QStringList &names);
    void onScanFinished(bool stopped);
    void shutdown();
    void setListCount();
    void cancelClicked();
    // The editor: the selected files (in list order) loaded, and saved.
    QStringList selectedFiles() const;
    void loadEditor();
    void saveTags();

    TMainSettings main_;
    TSettingsFile *settingsFile_ = nullptr;
    std::unique_ptr<TDesktop> ownDesktop_;
    TDesktop *desktop_ = nullptr;
    QString dataDir_;
    QString workPath_;
    std::unique_ptr<TPreviewEngine> preview_;
    std::atomic<bool> stopped_{true};
    bool shutDown_ = false;
    bool busyCursor_ = false;
    int gaugeSegment_ = -1;
    int lastToolbarWidth_ = 0;
    QRect normalBounds_;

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
    QListWidget *fileList_ = nullptr;
    QComboBox *fieldPicker_ = nullptr;
    TEditorPage *editor_ = nullptr;
    QLabel *progressText_ = nullptr;
    QLabel *countText_ = nullptr;
    QToolButton *cancelButton_ = nullptr;
    TSegmentBar *bar_ = nullptr;
    QTimer *marquee_ = nullptr;
    QTimer *hideTimer_ = nullptr;
    TFolderScan *scan_ = nullptr;
    QList<QAbstractButton *> selectionCommands_; // enabled with a selection
    QList<QAbstractButton *> listCommands_;      // enabled with entries
};
