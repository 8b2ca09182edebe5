// The main window's results log, audio preview, drops and global keys.

#include "ui/main/mainwindow.h"

#include "script/settings.h"
#include "ui/main/appkeys.h"
#include "ui/main/core/busystate.h"
#include "ui/main/core/filedrop.h"
#include "ui/main/core/fileworkers.h"
#include "ui/main/core/previewplayer.h"
#include "ui/main/core/resultslog.h"
#include "ui/main/dropfilter.h"
#include "ui/main/filelistmodel.h"
#include "ui/main/filelistview.h"
#include "ui/main/mpris.h"
#include "ui/main/previewbar.h"
#include "ui/main/previewrows.h"
#include "ui/main/resultslogview.h"

#include <QAction>
#include <QDBusConnection>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

// Needs list_, listView_ and toolbar_ in place, as it dereferences them at once. preview_ may be
// null: the player is then built on the null pointer and the desktop's media controls are left
// out.
void TMain::buildLogAndPreview(QVBoxLayout *layout, QToolButton *filesTab, QToolButton *logTab)
{
    filesTab_ = filesTab;
    logTab_ = logTab;
    log_ = std::make_unique<ResultsLog>();
    logView_ = new TResultsLogView(*log_, listView_->parentWidget());
    listStack_ = new QStackedWidget(listView_->parentWidget());
    listStack_->setObjectName(QStringLiteral("PP_lists"));
    // Adding the list view makes the stack its parent, so listView_->parentWidget() names the
    // stack from here on. The first page added becomes the current one, which is why the list
    // shows at the start.
    listStack_->addWidget(listView_);
    listStack_->addWidget(logView_);
    layout->addWidget(listStack_, 1);
    connect(filesTab_, &QToolButton::clicked, this, &TMain::ShowFileList);
    connect(logTab_, &QToolButton::clicked, this, &TMain::ShowLog);
    connect(log_.get(), &ResultsLog::captionChanged, logTab_, &QToolButton::setText);
    auto *copyLog = new QAction(this);
    copyLog->setObjectName(QStringLiteral("acthot_log"));
    copyLog->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    connect(copyLog, &QAction::triggered, logView_, &TResultsLogView::CopyToClipboard);
    // A shortcut works only once its action belongs to a widget; giving it to the window makes it
    // reach the log while the list is in front too.
    addAction(copyLog);

    // The player under the list.
    previewRows_ = std::make_unique<TPreviewRows>(*listView_);
    player_ = std::make_unique<PreviewPlayer>(*list_, *previewRows_, preview_.get(), main_);
    previewBar_ = new TPreviewBar(*player_, listView_->parentWidget());
    layout->addWidget(previewBar_);
    connect(player_.get(), &PreviewPlayer::message, this, [this](const QString &text) { busy_->SetStatusText(text); });
    // The list marks the playing row only while a file is loaded (playing or
    // paused); the player keeps the entry for Next and Play all the same.
    const auto markPlaying = [this] {
        const bool shown = player_->State() != PreviewState::Idle;
        // The view is told only when the flag flips: going from playing to paused keeps it true
        // and costs nothing, going to Idle clears it.
        if (listView_->Model().PlayingShown() != shown) {
            listView_->Model().SetPlayingShown(shown);
            listView_->PlayingChanged();
        }
    };
    connect(player_.get(), &PreviewPlayer::changed, this, markPlaying);
    // Called once by hand, because no change signal has come yet to set the first state.
    markPlaying();
    if (preview_) {
        mpris_ = new TMprisService(*player_, QDBusConnection::sessionBus(), this);
    }

    // Drops on the list and on the log.
    auto *drops = new TDropFilter([this](const QStringList &paths, bool ctrl) { DropFiles(paths, ctrl); }, this);
    // In a scroll area the drag and drop events arrive at the viewport, so the filter has to sit
    // there and not on the view itself.
    drops->Watch(listView_->Tree().viewport());
    drops->Watch(logView_->viewport());

    QToolButton *find = toolbar_->findChild<QToolButton *>(QStringLiteral("toolbtn_find"));
    TAppKeyActions keys;
    keys.cancel = [this] { busy_->Cancel(); };
    keys.previous = [this] { player_->Previous(); };
    keys.next = [this] { player_->Next(); };
    keys.stop = [this] { player_->Stop(); };
    keys.playPause = [this] { player_->PlayPause(); };
    keys.find = [find] {
        if (find) {
            find->click();
        }
    };
    keys.activation = [this](bool active) {
        // The thin line at the top shows when the program is in front.
        // (the window's skin draws it; a style sheet would take the
        // theme's colours off the row).
        if (QWidget *tabs = findChild<QWidget *>(QStringLiteral("tb_navi_top"))) {
            // A dynamic property does not repaint its widget, so update() has to follow.
            tabs->setProperty("Active", active);
            tabs->update();
        }
    };
    appKeys_ = new TAppKeys(std::move(keys), this);
}

void TMain::ShowLog()
{
    // setChecked does not emit clicked, so the tab's connection does not call back into this
    // method.
    logTab_->setChecked(true);
    listStack_->setCurrentWidget(logView_);
}

void TMain::ShowFileList()
{
    filesTab_->setChecked(true);
    listStack_->setCurrentWidget(listView_);
}

void TMain::DropFiles(const QStringList &paths, bool ctrl)
{
    DropHooks hooks;
    hooks.showFileList = [this] { ShowFileList(); };
    // Sort order 0 keeps the entries in the order in which they were dropped.
    hooks.keepOrder = [this] { main_.ListSortOrder = 0; };
    hooks.workPathEmpty = [this] { return pathEdit_->text().isEmpty(); };
    hooks.setWorkPath = [this](const QString &folder) {
        // The folder is kept as it came in workPath_ and the settings; only the path box shows it
        // with the system's separators.
        workPath_ = folder;
        Settings().WorkPath = folder;
        pathEdit_->setText(QDir::toNativeSeparators(folder));
    };
    workers_->SetRecurse(main_.Recurse);
    ::DropFiles(*workers_, list_->Count(), paths, ctrl, Settings().AnsiCodePage, hooks);
}
