#pragma once

// The renamer's module page: the pattern with its favourites and the live
// preview of the file on view, the restructure options (move or copy under a
// destination folder, the rest of the source folder along, emptied folders
// to the trash), and the runs of the engine (tools/renamer.h): "Rename" and
// its dry run "Preview...". The options go into the window's settings as
// they change; the companion items and their auto-rename switch are read
// from the settings (the options panel shows them). Main thread only.

#include "ui/main/mainhooks.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QToolButton;
class TRenamer;
struct TRenameReport;

class TRenamerPanel : public QWidget {
    Q_OBJECT
public:
    explicit TRenamerPanel(QWidget *parent = nullptr);

    QComboBox *Pattern() const { return pattern_; }
    QComboBox *BasePath() const { return basePath_; }
    QLabel *Live() const { return live_; }
    QCheckBox *Restructure() const { return restruct_; }
    QComboBox *MoveCopy() const { return moveCopy_; }
    QCheckBox *MoveAll() const { return moveAll_; }
    QCheckBox *DeleteEmpty() const { return delEmpty_; }
    QToolButton *Browse() const { return browse_; }
    QToolButton *Favourites() const { return favourites_; }

    // Enables the destination group with "Restructure", "Delete empty" only
    // in move mode, and names the folder-content box by the mode.
    void UpdateControls();
    void Retranslate();

Q_SIGNALS:
    // A favourites command ran on the pattern list.
    void favouritesChanged();

private:
    QLabel *patternLabel_ = nullptr;
    QComboBox *pattern_ = nullptr;
    QToolButton *favourites_ = nullptr;
    QLabel *live_ = nullptr;
    QCheckBox *restruct_ = nullptr;
    QComboBox *moveCopy_ = nullptr;
    QLabel *baseLabel_ = nullptr;
    QComboBox *basePath_ = nullptr;
    QToolButton *browse_ = nullptr;
    QCheckBox *moveAll_ = nullptr;
    QCheckBox *delEmpty_ = nullptr;
};

// The renamer as the window's module 1: makes the panel, keeps the settings
// in step with it, shows the live preview and runs the engine.
class TRenamerTool : public QObject, public TModuleTool {
    Q_OBJECT
public:
    explicit TRenamerTool(TModuleHost host, QObject *parent = nullptr);
    ~TRenamerTool() override;

    QWidget *CreatePanel(QWidget *parent) override;
    void Run(bool dryRun) override;
    bool Running() const override { return run_ != nullptr; }
    void CurrentFileChanged() override;
    void Retranslate() override;

    TRenamerPanel *Panel() const { return panel_; }
    // The folder picker of the destination.
    void BrowseDestination();

Q_SIGNALS:
    void finished(const TRenameReport &report);

private:
    void loadSettings();
    void storeSettings();
    void updatePreview();

    TModuleHost host_;
    QPointer<TRenamerPanel> panel_;
    TRenamer *run_ = nullptr;
};
