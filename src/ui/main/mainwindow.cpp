/*
 * Builds the main window and joins the file list, its workers, the editor, the player and the
 * tools. The constructor loads settings and language, makes the widgets, then connects them by
 * object name. A folder goes from startFolder to the workers, whose hooks fill the list and end in
 * scanFinished, which sorts it and selects the first file; selectionChanged then refreshes the
 * buttons, the counts and the editor. Tools reach the window through the callbacks of ToolHost and
 * moduleHost, and share one busy state and one undo list. The shutdown runs once, in a fixed
 * order.
 */
#include "ui/main/mainwindow.h"

#include "controls/flatcombo.h"
#include "controls/flatpanel.h"
#include "controls/theme.h"
#include "metadata/bridge/bridge.h"
#include "metadata/bridge/undo.h"
#include "metadata/metainfo.h"
#include "metadata/toolkit/nativename.h"
#include "script/settings.h"
#include "tools/folderfollow.h"
#include "tools/undoreplay.h"
#include "ui/main/core/busystate.h"
#include "ui/main/core/commandline.h"
#include "ui/main/core/editorsave.h"
#include "ui/main/core/failures.h"
#include "ui/main/core/fileworkers.h"
#include "ui/main/core/langbinder.h"
#include "ui/main/core/langformat.h"
#include "ui/main/core/language.h"
#include "ui/main/core/listport.h"
#include "ui/main/core/previewplayer.h"
#include "ui/main/core/resultslog.h"
#include "ui/main/core/scriptswatcher.h"
#include "ui/main/core/settingsapply.h"
#include "ui/main/core/settingsfile.h"
#include "ui/main/accessiblecombo.h"
#include "ui/main/appkeys.h"
#include "ui/main/desktop.h"
#include "ui/main/editorpage.h"
#include "ui/main/editorpanel.h"
#include "ui/main/favouritesbox.h"
#include "ui/main/fieldguard.h"
#include "ui/main/filelistview.h"
#include "ui/main/genrelistspanel.h"
#include "ui/main/langapply.h"
#include "ui/main/listdialogs.h"
#include "ui/main/mpris.h"
#include "ui/main/optionspanel.h"
#include "ui/main/ownframe.h"
#include "ui/main/pendingcommands.h"
#include "ui/main/previewbar.h"
#include "ui/main/previewrows.h"
#include "ui/main/resultslogview.h"
#include "ui/main/segmentbar.h"
#include "ui/main/taggrid.h"
#include "ui/main/windowskin.h"
#include "ui/tools/filecommands.h"
#include "ui/tools/tagcommands.h"
#include "ui/tools/tagdialogs.h"
#include "ui/tools/renamerpanel.h"
#include "ui/tools/scriptlibrary.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// The module numbers in the tabs' visual order; Ctrl+1..5 follow it.
constexpr std::array<int, 5> kVisualOrder{1, 2, 5, 3, 4};
// Each side has its minimum here, and restoreBounds splits the width by the same numbers. With the
// 5 pixel handle they add up to 711, which fits the window's minimum width of 800.
constexpr int kFileSideMinimum = 350;
constexpr int kModuleSideMinimum = 356;
constexpr int kWheelStep = 51; // pixels per wheel notch in the settings panels

// What differs between the module pages: the object name of the page's scroll box, which is also
// part of its title label's name, the language key of the title, and the name of the help page
// without its ending.
struct TModulePage {
    const char *panel;
    const char *titleKey;
    const char *help;
};
// In the order of the module numbers, not of the tabs: module n is entry n - 1. createModulePage,
// applyLanguage and HelpPage rely on that.
constexpr std::array<TModulePage, 5> kModules{{
    {"Panel_rename", "dlg_main_but_renamer_c", "mod_rename"},
    {"Panel_editor", "dlg_main_but_editor_c", "mod_edit"},
    {"Panel_proc", "dlg_main_but_generator_c", "mod_generate"},
    {"Panel_export", "dlg_main_but_list_c", "mod_export"},
    {"Panel_web", "dlg_main_but_web_c", "mod_online"},
}};

// A flat panel that holds a part of the window, filled in the theme's
// colour for its name and drawn without edge lines.
TFlatPanel *containerPanel(QWidget *parent, const char *name)
{
    auto *panel = new TFlatPanel(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->SetBorder(0);
    return panel;
}

// The object name is more than a label: later code finds buttons by it with findChild, in part
// without a check for null. A button renamed here must be renamed in those lookups too.
QToolButton *toolButton(QWidget *parent, const char *name, QStyle::StandardPixmap icon)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(parent->style()->standardIcon(icon));
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return b;
}

} // namespace

// The list is split once, at the first call, and the same object is returned from then on. The
// names must stay separated by single spaces, or the split would give empty names. Their order is
// the order in the editor's field picker.
const QStringList &TMain::FieldNames()
{
    static const QStringList names =
        QStringLiteral("ALBUM ALBUMARTIST ALBUMARTISTSORT ALBUMSORT ARTIST ARTISTSORT BPM CATALOGNUMBER COMMENT "
                       "COMPILATION COMPOSER COMPOSERSORT CONDUCTOR CONTENTGROUP COPYRIGHT DISC ENCODEDBY "
                       "ENCODERSETTINGS ENCODINGTIME FILEOWNER GENRE INITIALKEY INVOLVEDPEOPLE ISRC LANGUAGE LENGTH "
                       "LYRICIST LYRICS MEDIATYPE MUSICIANCREDITS ORIGALBUM ORIGARTIST ORIGFILENAME ORIGLYRICIST "
                       "ORIGYEAR PODCAST PODCASTCATEGORY PODCASTDESC PODCASTID PODCASTKEYWORD PODCASTURL PUBLISHER "
                       "RADIOOWNER RADIOSTATION RATING RELEASETIME REMIXEDBY SETSUBTITLE SUBTITLE TAGGINGTIME TITLE "
                       "TITLESORT TOTALDISCS TOTALTRACKS TRACK TVEPISODE TVEPISODENUM TVNETWORK TVSEASON TVSHOW WWW "
                       "WWWARTIST WWWAUDIOFILE WWWCOMMERCIAL WWWCOPYRIGHT WWWPAYMENT WWWPUBLISHER WWWRADIO WWWSOURCE "
                       "YEAR")
            .split(QLatin1Char(' '));
    return names;
}

// The list comes first, then the adapter over it and the busy state, then the workers over both.
// The services in the environment are borrowed pointers; for most of them the window makes a
// replacement of its own, or takes its empty one, when none is given. The editor's dialogs are
// passed on as they are.
TMain::TMain(const TMainEnvironment &env, QWidget *parent)
    : QMainWindow(parent), settingsFile_(env.settingsFile), list_(std::make_unique<FileList>()),
      port_(std::make_unique<FileListAdapter>(*list_)), busy_(std::make_unique<BusyState>()),
      workers_(std::make_unique<FileWorkers>(*port_, *busy_))
{
    desktop_ = env.desktop;
    if (!desktop_) {
        ownDesktop_ = std::make_unique<TSystemDesktop>();
        desktop_ = ownDesktop_.get();
    }
    dataDir_ = env.dataDir;
    listDialogs_ = env.listDialogs;
    if (!listDialogs_) {
        ownListDialogs_ = std::make_unique<TWidgetListDialogs>(this);
        listDialogs_ = ownListDialogs_.get();
    }
    tagDialogs_ = env.tagDialogs;
    if (!tagDialogs_) {
        ownTagDialogs_ = std::make_unique<TWidgetTagCommandDialogs>();
        tagDialogs_ = ownTagDialogs_.get();
    }
    editorDialogs_ = env.editorDialogs;
    scriptsDir_ = env.scriptsDir;
    if (!env.scripts) {
        ownScripts_ = std::make_unique<TTransformLibrary>();
    }
    scripts_ = env.scripts ? env.scripts : ownScripts_.get();
    updateCheck_ = env.updateCheck ? env.updateCheck : &noUpdateCheck_;
    http_ = env.http ? env.http : &noHttp_;
    setObjectName(QStringLiteral("Main"));
    setWindowTitle(QStringLiteral("Melodex"));
    setMinimumSize(800, 560);

    // Settings before anything that shows them.
    SetBuiltInSettings(Settings(), main_);
    if (settingsFile_) {
        settingsFile_->Load(Settings(), main_);
    }
    // The theme's look before the first widget is made.
    InstallTheme(Settings().DarkMode);
    const QString langDir = QDir(dataDir_).filePath(QStringLiteral("lang")) + QLatin1Char('/');
    // The stored name is matched against the languages found in the folder and the outcome is
    // written back, so the language loaded now is also the one the shutdown saves.
    main_.LanguageName = LanguageToLoad(main_.LanguageName, ListLanguages(langDir));
    Language().Load(langDir, main_.LanguageName, Settings().AnsiCodePage);

    // The list's columns as the settings left them.
    for (const QString &text : std::as_const(main_.UserColumns)) {
        columns_.AddStoredColumn(text);
    }
    if (!main_.ListColumns.isEmpty()) {
        columns_.ApplySettingsText(main_.ListColumns);
    }

    // With sound switched off, or without a maker for it, the preview engine stays null.
    if (!main_.NoSound && env.makePreview) {
        preview_ = env.makePreview();
    }
    InstallAccessibleComboBoxes();
    buildShell();
    TFieldGuard::Install(this);
    // Looks up buttons that must exist by now, so it follows buildShell; names without a button
    // are passed over. UpdateToolbar disables the buttons collected here after it has set the
    // others, so they stay grey whatever is selected.
    for (const char *name : kPendingCommands) {
        if (auto *b = findChild<QAbstractButton *>(QString::fromLatin1(name))) {
            pendingCommands_ << b;
        }
    }
    // These connect objects buildShell has made, such as the list view, the segment bar and the
    // cancel button. applyLanguage follows, since it finds the widgets to caption by name.
    connectBusyState();
    connectWorkers();
    connectListView();
    applyLanguage();

    // Toolbar and panel states, then the module tab.
    UpdateToolbar(0, 0);
    // A stored number outside 1 to 5 is passed over. The options panel is made only further down,
    // which is why ActivateModule tests it for null.
    const int module = main_.ActiveModule;
    if (module >= 1 && module <= 5) {
        ActivateModule(module);
    }
    restoreBounds();
    buildOptionsAndFrame();

    // Scripts and templates, and a watch on their folder for changes; what
    // changes while a command runs is read after it.
    if (!scriptsDir_.isEmpty()) {
        scripts_->LoadScripts(scriptsDir_);
        scripts_->LoadTemplates(scriptsDir_, main_.ExportFormat);
        watcher_ = std::make_unique<ScriptsWatcher>();
        // A reload keeps the template chosen in this session, while the first load above takes the
        // one from the settings.
        connect(watcher_.get(), &ScriptsWatcher::reloadTemplates, this, [this] {
            scripts_->ScriptsFolderChanged();
            scripts_->LoadTemplates(scriptsDir_, scripts_->ChosenTemplate());
        });
        connect(busy_.get(), &BusyState::busyChanged, watcher_.get(), &ScriptsWatcher::SetHeld);
        watcher_->Watch(scriptsDir_);
    }

    // Settings that were not read, or will not be saved, are said once.
    if (settingsFile_ && !settingsFile_->NoticeKey().isEmpty()) {
        showNotice(LangFormat(settingsFile_->NoticeKey(), {settingsFile_->Path()}));
    }
}

TMain::~TMain()
{
    // Does nothing when the window was closed before, but covers a window destroyed without a
    // close event.
    shutdown();
    // Widgets left to Qt's parent and child rule would be deleted by the base class, after this
    // class's own members are gone. What still refers to such members is therefore deleted by hand
    // here, and its pointer cleared.
    delete appKeys_;
    appKeys_ = nullptr;
    delete mpris_;
    mpris_ = nullptr;
    // The log's list and the player's bar go while the log and the player
    // they show are still there.
    listStack_->removeWidget(logView_);
    delete logView_;
    logView_ = nullptr;
    delete previewBar_;
    previewBar_ = nullptr;
    // The view goes while the columns and the list it shows are still there.
    delete listView_;
    listView_ = nullptr;
}

void TMain::buildShell()
{
    // The toolbar is made before the two sides because createModulePage looks for the lyrics
    // button on it. The list view in turn does not exist while the toolbar is built, so the
    // toolbar's handlers may touch it only when they run later.
    auto *central = containerPanel(this, "PP_bg");
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The module tabs, in their visual order.
    auto *tabRow = containerPanel(central, "tb_navi_top");
    auto *tabLayout = new QHBoxLayout(tabRow);
    tabLayout->setContentsMargins(4, 2, 4, 0);
    tabLayout->setSpacing(2);
    tabGroup_ = new QButtonGroup(this);
    tabGroup_->setExclusive(true);
    // Position and module number differ: position 2, the third tab, holds module 5. Its button is
    // "MainTab5", its shortcut is Ctrl+3, and it is kept in tabs_[4]. The tab and the shortcut
    // both lead to ActivateModule.
    for (int position = 0; position < 5; ++position) {
        const int module = kVisualOrder[position];
        auto *tab = new QToolButton(tabRow);
        tab->setObjectName(QStringLiteral("MainTab%1").arg(module));
        tab->setCheckable(true);
        tab->setAutoRaise(true);
        tabGroup_->addButton(tab, module);
        tabLayout->addWidget(tab);
        tabs_[module - 1] = tab;
        connect(tab, &QToolButton::clicked, this, [this, module] { ActivateModule(module); });
        auto *shortcut = new QAction(this);
        shortcut->setObjectName(QStringLiteral("acthot_tab%1").arg(module));
        shortcut->setShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + position)));
        shortcut->setShortcutContext(Qt::WindowShortcut);
        connect(shortcut, &QAction::triggered, this, [this, module] { ActivateModule(module); });
        addAction(shortcut);
    }
    tabLayout->addStretch(1);
    layout->addWidget(tabRow);
    layout->addWidget(buildToolbar());

    split_ = new QSplitter(Qt::Horizontal, central);
    split_->setObjectName(QStringLiteral("split1"));
    split_->setHandleWidth(5);
    // Without this, dragging the handle could fold a side away completely despite its minimum
    // width.
    split_->setChildrenCollapsible(false);
    split_->addWidget(buildFileSide());
    split_->addWidget(buildModuleSide());
    // When the window grows the file side takes the extra width, and the module side keeps its
    // own.
    split_->setStretchFactor(0, 1);
    split_->setStretchFactor(1, 0);
    layout->addWidget(split_, 1);
    setCentralWidget(central);

    buildStatusBar();

    auto *help = new QAction(this);
    help->setObjectName(QStringLiteral("acthot_help"));
    help->setShortcut(QKeySequence(Qt::Key_F1));
    connect(help, &QAction::triggered, this, &TMain::OpenHelp);
    addAction(help);
    auto *reload = new QAction(this);
    reload->setObjectName(QStringLiteral("acthot_reload"));
    reload->setShortcut(QKeySequence(Qt::Key_F5));
    connect(reload, &QAction::triggered, this, &TMain::Reload);
    addAction(reload);
}

QWidget *TMain::buildToolbar()
{
    // Buttons put into listCommands_ need a file in the list, those in selectionCommands_ need a
    // selected one; UpdateToolbar switches them by that. Several buttons get their action only
    // later, in connectListView, createModulePage or buildOptionsAndFrame, which find them by
    // name.
    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName(QStringLiteral("tb_navi_main"));
    toolbar_->setMovable(false);
    toolbar_->setIconSize(QSize(16, 16));
    // Flat buttons side by side: with the style's gaps the row did not fit
    // the window's minimum width and its last buttons went behind "»".
    toolbar_->layout()->setSpacing(0);
    auto add = [this](const char *name, QStyle::StandardPixmap icon) {
        QToolButton *b = toolButton(toolbar_, name, icon);
        toolbar_->addWidget(b);
        return b;
    };
    connect(add("toolbtn_openfolder", QStyle::SP_DirOpenIcon), &QToolButton::clicked, this,
            &TMain::OpenFolderDialog);
    connect(add("dlg_main_tbut_add_h", QStyle::SP_FileDialogNewFolder), &QToolButton::clicked, this,
            &TMain::AddFolderDialog);
    connect(add("dlg_main_tbut_uplevel_h", QStyle::SP_FileDialogToParent), &QToolButton::clicked, this,
            &TMain::UpOneLevel);
    recurseButton_ = add("dlg_main_lbl_recurse", QStyle::SP_DirLinkIcon);
    recurseButton_->setCheckable(true);
    // The state is set before the connection is made, so the stored value is not written back at
    // once. A later toggle changes the setting alone; a running walk is not told, and the next
    // folder opened takes the new value.
    recurseButton_->setChecked(main_.Recurse);
    connect(recurseButton_, &QToolButton::toggled, this, [this](bool on) { main_.Recurse = on; });
    auto *browse = new QAction(this);
    browse->setObjectName(QStringLiteral("acthot_browse"));
    browse->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(browse, &QAction::triggered, this, &TMain::OpenFolderDialog);
    addAction(browse);
    auto *playlist = new QAction(this);
    playlist->setObjectName(QStringLiteral("acthot_playlist"));
    playlist->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    connect(playlist, &QAction::triggered, this, &TMain::OpenPlaylistDialog);
    addAction(playlist);
    toolbar_->addSeparator();
    auto *sortButton = add("dlg_plist_tbut_sort_h", QStyle::SP_FileDialogListView);
    sortButton->setPopupMode(QToolButton::InstantPopup);
    listCommands_ << sortButton;
    // The grouping button is kept out of listCommands_, so it is not disabled by an empty list as
    // the sort button is.
    auto *groupButton = add("dlg_main_tbut_grp_h", QStyle::SP_FileDialogDetailedView);
    groupButton->setPopupMode(QToolButton::InstantPopup);
    listCommands_ << add("dlg_main_tbut_selall_h", QStyle::SP_DialogApplyButton);
    selectionCommands_ << add("dlg_main_tbut_unselall_h", QStyle::SP_DialogCancelButton);
    selectionCommands_ << add("toolbtn_up", QStyle::SP_ArrowUp);
    selectionCommands_ << add("toolbtn_down", QStyle::SP_ArrowDown);
    selectionCommands_ << add("dlg_main_tbut_tagdel_h", QStyle::SP_TrashIcon);
    listCommands_ << add("toolbtn_psave", QStyle::SP_DialogSaveButton);
    selectionCommands_ << add("toolbtn_p2save", QStyle::SP_DriveFDIcon);
    selectionCommands_ << add("dlg_main_tbut_txtimport_h", QStyle::SP_FileDialogDetailedView);
    selectionCommands_ << add("toolbtn_renfolder", QStyle::SP_FileDialogNewFolder);
    toolbar_->addSeparator();
    formatValButton_ = add("toolbtn_formatval", QStyle::SP_FileDialogContentsView);
    autoNumButton_ = add("toolbtn_anum", QStyle::SP_FileDialogListView);
    selectionCommands_ << formatValButton_ << autoNumButton_;
    // In neither of the two command lists: its state follows the undo list through
    // updateUndoButton and not the selection, because there can be something to undo while nothing
    // is listed.
    undoButton_ = add("toolbtn_undo", QStyle::SP_ArrowBack);
    undoButton_->setEnabled(false);
    connect(undoButton_, &QToolButton::clicked, this, &TMain::Undo);
    auto *undo = new QAction(this);
    undo->setObjectName(QStringLiteral("acthot_undo"));
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    connect(undo, &QAction::triggered, this, &TMain::Undo);
    addAction(undo);
    transButton_ = add("dlg_main_tbut_trans_h", QStyle::SP_BrowserReload);
    transButton_->setCheckable(true);
    transButton_->setChecked(main_.ShowTransformation);
    connect(transButton_, &QToolButton::toggled, this, &TMain::showRunList);
    auto *find = add("toolbtn_find", QStyle::SP_FileDialogInfoView);
    find->setCheckable(true);
    // Must stay before the connection: the handler below uses the list view, which is made after
    // the toolbar. connectListView shows the filter bar from the same setting once the view
    // exists.
    find->setChecked(main_.ShowFilters);
    connect(find, &QToolButton::toggled, this, [this](bool on) {
        main_.ShowFilters = on;
        listView_->SetFilterBarVisible(on);
        if (on) {
            listView_->FilterEdit().setFocus();
        }
    });
    auto *findKey = new QAction(this);
    findKey->setObjectName(QStringLiteral("acthot_find"));
    findKey->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // The shortcut toggles the button rather than the filter bar, so the button's mark, the
    // setting and the bar change together.
    connect(findKey, &QAction::triggered, find, &QToolButton::toggle);
    addAction(findKey);

    // An empty widget that takes the free width and pushes the buttons after it to the right end.
    // adaptToolbarCaptions and buildOptionsAndFrame find it by its name.
    auto *spacer = new QWidget(toolbar_);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    spacer->setObjectName(QStringLiteral("toolbar_gap"));
    toolbar_->addWidget(spacer);
    add("toolbtn_set", QStyle::SP_FileDialogDetailedView);
    helpButton_ = add("toolbtn_help", QStyle::SP_MessageBoxQuestion);
    connect(helpButton_, &QToolButton::clicked, this, &TMain::OpenHelp);
    for (QToolButton *b : toolbar_->findChildren<QToolButton *>()) {
        if (b != formatValButton_ && b != autoNumButton_ && b->objectName() != QLatin1String("toolbtn_set")) {
            b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        }
    }
    // Lets eventFilter see the toolbar's resizes, which decide whether two of the buttons have
    // room for their captions.
    toolbar_->installEventFilter(this);
    return toolbar_;
}

QWidget *TMain::buildFileSide()
{
    auto *side = containerPanel(this, "PP_left");
    side->setMinimumWidth(kFileSideMinimum);
    auto *layout = new QVBoxLayout(side);
    layout->setContentsMargins(4, 4, 0, 0);
    auto *pathRow = new QHBoxLayout;
    auto *pathLabel = new QLabel(side);
    pathLabel->setObjectName(QStringLiteral("dlg_main_lbl_path"));
    // The path box drops down the favourite folders ([Paths]); its left
    // button's menu keeps them.
    auto *pathBox = new TFavouritesBox(QStringLiteral("ed_path"), side);
    pathBox->SetFavourites(main_.PathHistory);
    connect(pathBox, &TFavouritesBox::favouritesChanged, this,
            [this](const QStringList &items) { main_.PathHistory = items; });
    pathEdit_ = pathBox->lineEdit();
    pathLabel->setBuddy(pathBox);
    // A path pasted between double quotes loses them.
    connect(pathEdit_, &QLineEdit::textChanged, this, [this](const QString &text) {
        // setText raises textChanged again. The second call finds no quote and ends there, so the
        // handler calls itself once at most. A pasted "/music/my songs" in quotes ends up without
        // them.
        if (text.contains(QLatin1Char('"'))) {
            QString plain = text;
            pathEdit_->setText(plain.remove(QLatin1Char('"')));
        }
    });
    connect(pathEdit_, &QLineEdit::returnPressed, this, &TMain::Rescan);
    auto *scanButton = toolButton(side, "Ibtn_scan", QStyle::SP_BrowserReload);
    scanButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    connect(scanButton, &QToolButton::clicked, this, &TMain::Rescan);
    auto *rescan = new QAction(this);
    rescan->setObjectName(QStringLiteral("acthot_update"));
    rescan->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F5));
    connect(rescan, &QAction::triggered, this, &TMain::Rescan);
    addAction(rescan);
    pathRow->addWidget(pathLabel);
    pathRow->addWidget(pathBox, 1);
    pathRow->addWidget(scanButton);
    layout->addLayout(pathRow);

    auto *tabRow = new QHBoxLayout;
    auto *filesTab = new QToolButton(side);
    filesTab->setObjectName(QStringLiteral("toolbtn_tab_flist"));
    filesTab->setCheckable(true);
    filesTab->setChecked(true);
    filesTab->setAutoRaise(true);
    auto *logTab = new QToolButton(side);
    logTab->setObjectName(QStringLiteral("toolbtn_tab_log"));
    logTab->setCheckable(true);
    logTab->setAutoRaise(true);
    // A button group is exclusive by default, so pressing one of the two tabs releases the other.
    auto *tabGroup = new QButtonGroup(side);
    tabGroup->addButton(filesTab);
    tabGroup->addButton(logTab);
    tabRow->addWidget(filesTab);
    tabRow->addWidget(logTab);
    tabRow->addStretch(1);
    layout->addLayout(tabRow);

    // The view works on the window's columns and list without owning them, which is why the
    // destructor deletes it before those members go.
    listView_ = new TFileListView(columns_, list_.get(), side);
    listView_->Tree().setObjectName(QStringLiteral("FileBoxV"));
    buildLogAndPreview(layout, filesTab, logTab);
    return side;
}

QWidget *TMain::buildModuleSide()
{
    auto *side = containerPanel(this, "PP_right");
    side->setMinimumWidth(kModuleSideMinimum);
    auto *layout = new QVBoxLayout(side);
    layout->setContentsMargins(0, 4, 4, 0);
    modules_ = new QStackedWidget(side);
    // The pages go in by module number, so module n has the stack index n - 1, as ActivateModule
    // expects. The order of the tabs plays no part here.
    for (int module = 1; module <= int(kModules.size()); ++module) {
        modules_->addWidget(createModulePage(module, modules_));
    }
    // The scripts' run list below the modules, shown by its toolbar switch.
    moduleSplit_ = new QSplitter(Qt::Vertical, side);
    moduleSplit_->setObjectName(QStringLiteral("split2"));
    moduleSplit_->setChildrenCollapsible(false);
    moduleSplit_->addWidget(modules_);
    // The script library may give no run list. The splitter then holds the modules alone, and
    // showRunList only stores its setting.
    runList_ = scripts_->CreateRunList(moduleSplit_);
    if (runList_) {
        moduleSplit_->addWidget(runList_);
        moduleSplit_->setStretchFactor(0, 1);
        moduleSplit_->setStretchFactor(1, 0);
        moduleSplit_->setSizes({400, 160});
    }
    showRunList(main_.ShowTransformation);
    layout->addWidget(moduleSplit_, 1);

    // The module commands below the panels; each tab shows its own.
    auto *commands = new QHBoxLayout;
    // Makes a button of the command row and adds it to selectionCommands_, so it is enabled by the
    // selection; which of them is on view is decided separately, by name, in ActivateModule.
    auto command = [&](const char *name, QStyle::StandardPixmap icon) {
        QToolButton *b = toolButton(side, name, icon);
        b->setAutoRaise(false);
        commands->addWidget(b);
        selectionCommands_ << b;
        return b;
    };
    // "Preview..." is the dry run of the module on view; each module's own
    // command runs its tool.
    connect(command("IBtn_preview", QStyle::SP_FileDialogContentsView), &QToolButton::clicked, this, [this] {
        ShowLog();
        // The module on view is read at the click, and a module without a tool does nothing beyond
        // showing the log. Run(true) is the dry run, Run(false) the real one.
        if (TModuleTool *tool = ModuleTool(main_.ActiveModule)) {
            tool->Run(true);
        }
    });
    connect(command("IBtn_ren", QStyle::SP_DialogApplyButton), &QToolButton::clicked, this, [this] {
        if (TModuleTool *tool = ModuleTool(1)) {
            tool->Run(false);
        }
    });
    // Works from whichever tab is open, since it asks for module 1 directly. Ctrl+S below differs:
    // it saves only while the editor's tab is the active one.
    auto *rename = new QAction(this);
    rename->setObjectName(QStringLiteral("acthot_rename"));
    rename->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(rename, &QAction::triggered, this, [this] {
        if (TModuleTool *tool = ModuleTool(1)) {
            tool->Run(false);
        }
    });
    addAction(rename);
    connect(command("IBtn_tagsave", QStyle::SP_DialogSaveButton), &QToolButton::clicked, this, &TMain::saveTags);
    auto *save = new QAction(this);
    save->setObjectName(QStringLiteral("acthot_save"));
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(save, &QAction::triggered, this, [this] {
        if (main_.ActiveModule == 2) {
            saveTags();
        }
    });
    addAction(save);
    command("IBtn_gen", QStyle::SP_DialogApplyButton);
    command("Ibtn_export", QStyle::SP_DialogSaveButton);
    command("IBtn_import", QStyle::SP_DialogApplyButton);
    commands->addStretch(1);
    layout->addLayout(commands);
    return side;
}

// The one place where the module pages are made. Each module's settings sit
// in a scroll box the wheel moves by a fixed step; the modules of the later
// subsystems put their panels into these pages.
QWidget *TMain::createModulePage(int module, QWidget *parent)
{
    // Module numbers start at 1, the table at 0; a number outside 1 to 5 would read past the
    // table. Module 2 gets the editor, module 1 the renamer with its tool, and the others a title
    // over empty space.
    const TModulePage &m = kModules[size_t(module - 1)];
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(QString::fromLatin1(m.panel));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget(scroll);
    auto *pageLayout = new QVBoxLayout(page);
    auto *title = new QLabel(page);
    title->setObjectName(QStringLiteral("title_%1").arg(QLatin1String(m.panel)));
    QFont f = title->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    title->setFont(f);
    pageLayout->addWidget(title);
    if (module == 2) {
        // The editor's field picker stands here until the editor comes.
        fieldPicker_ = new TFlatComboBox(page);
        fieldPicker_->setObjectName(QStringLiteral("ccb_field"));
        fieldPicker_->setEditable(true);
        fieldPicker_->addItems(
            QStringList{QStringLiteral("--ALL"), QStringLiteral("--TAG"), QStringLiteral("--FILENAME")} + FieldNames());
        auto *fieldLabel = new QLabel(page);
        fieldLabel->setObjectName(QStringLiteral("lbl_field"));
        fieldLabel->setBuddy(fieldPicker_);
        pageLayout->addWidget(fieldLabel);
        pageLayout->addWidget(fieldPicker_);
        // The tag editor: the selection's tags, saved by IBtn_tagsave.
        editor_ = new TEditorPage(page);
        editor_->SetDialogs(editorDialogs_);
        editor_->SetExtraFields(main_.EditorExtFields);
        // The field groups folded as the last session left them.
        if (const auto collapsed = EditorGroupsCollapsed(main_.EditorGroups)) {
            // Runs only when the stored text yields the four states; otherwise the panel keeps the
            // folding it was made with.
            for (int group = 0; group < 4; ++group) {
                editor_->Panel()->SetFolded(group, (*collapsed)[size_t(group)], false);
            }
        }
        connect(editor_, &TEditorPage::extraFieldsChanged, this,
                [this](const QString &list) { main_.EditorExtFields = list; });
        connect(editor_, &TEditorPage::reloadRequested, this, &TMain::loadEditor);
        // The editor's batch commands (covers, lyrics) and its genre lists.
        TEditorEnvironment editorEnv;
        // The editor gets callbacks into the window rather than the list or the undo list
        // themselves. The selection is worked out at each call, so a command sees what is selected
        // when it starts and not what was selected when the page was built.
        editorEnv.settings = &main_;
        editorEnv.busy = busy_.get();
        editorEnv.selectedFiles = [this] { return selectedFiles(); };
        editorEnv.updateRow = [this](const QString &fn, bool passed) { list_->UpdateListItem(fn, {}, true, passed); };
        editorEnv.undoClean = [this](const QString &key) { UndoClean(key); };
        // After a batch command: the undo button first, then a log row if undo entries were
        // dropped, and last the selection loaded again, so the editor shows the tags as they are
        // now.
        editorEnv.commandDone = [this] {
            updateUndoButton();
            noteUndoPartial();
            loadEditor();
        };
        editor_->SetEnvironment(editorEnv);
        // The toolbar's lyrics import is the editor's; the editor's commands
        // on the selected files want a selection.
        if (auto *lyrics = toolbar_->findChild<QToolButton *>(QStringLiteral("dlg_main_tbut_txtimport_h"))) {
            connect(lyrics, &QToolButton::clicked, editor_, &TEditorPage::ImportLyrics);
        }
        for (const char *name : {"toolbtn_picin", "toolbtn_picout", "toolbtn_txtin"}) {
            if (auto *b = editor_->findChild<QToolButton *>(QString::fromLatin1(name))) {
                selectionCommands_ << b;
            }
        }
        pageLayout->addWidget(editor_, 1);
    } else if (module == 1) {
        auto *renamer = new TRenamerTool(moduleHost(), this);
        // The slot is the module number less one. selectionChanged and applyLanguage go through
        // these slots and pass over empty ones.
        moduleTools_[0] = renamer;
        pageLayout->addWidget(renamer->CreatePanel(page));
        pageLayout->addStretch(1);
    } else {
        pageLayout->addStretch(1);
    }
    scroll->setWidget(page);
    // Wheel events arrive at the scroll area's viewport, not at the area itself, so the filter has
    // to sit there. eventFilter finds the area again as the viewport's parent.
    scroll->viewport()->installEventFilter(this);
    return scroll;
}

TModuleHost TMain::moduleHost()
{
    // The callbacks look at the window's state when they are called. The tools are made while the
    // window is still being built and could not take the list, the work folder or the selection as
    // values.
    TModuleHost h;
    h.toolHost = [this] { return ToolHost(); };
    h.mayStart = [this] { return workers_->MayStartCommand(); };
    h.workList = [this] { return selectedFiles(); };
    h.currentFile = [this] { return list_->CurrentFile; };
    h.workPath = [this] { return workPath_; };
    h.listedRecord = [this](const QString &fileName) -> std::unique_ptr<TMetaData> {
        // Hands out a copy, so the tool can change or keep it without touching the list. The
        // answer is null when the file is not listed, has no record, or its record's _tag is 0.
        const FileEntry *e = list_->Find(list_->FirstNamed(fileName));
        if (!e || !e->record || e->record->_tag == 0) {
            return nullptr;
        }
        return std::make_unique<TMetaData>(*e->record);
    };
    h.releaseFile = [this](const QString &fileName) {
        // Only the file in question stops the player; when another one plays, it goes on.
        if (list_->PlayingFile() == fileName) {
            player_->Stop();
        }
    };
    h.activateModule = [this](int module) {
        // Skipping the module already on view keeps ActivateModule's side effects away, such as
        // hiding an open options panel.
        if (main_.ActiveModule != module) {
            ActivateModule(module);
        }
    };
    h.showLog = [this] { ShowLog(); };
    // After a tool has run, names and rows may have changed: the counts, the buttons, the editor
    // and the undo button are all brought up to date from the list as it is now.
    h.commandDone = [this] {
        setListCount();
        selectionChanged();
        updateUndoButton();
    };
    h.settings = &main_;
    h.dialogs = listDialogs_;
    h.startFolder = [] { return Settings().StartFolder; };
    h.setStartFolder = [](const QString &folder) { Settings().StartFolder = folder; };
    return h;
}

void TMain::showRunList(bool shown)
{
    // The setting is stored even when there is no run list to show, so the user's choice still
    // reaches the settings file.
    main_.ShowTransformation = shown;
    if (runList_) {
        runList_->setVisible(shown);
    }
}

void TMain::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("PP_bottom"));
    countText_ = new QLabel(bar);
    countText_->setObjectName(QStringLiteral("lbl_count"));
    progressText_ = new QLabel(bar);
    progressText_->setObjectName(QStringLiteral("lbl_progress"));
    cancelButton_ = new QToolButton(bar);
    cancelButton_->setObjectName(QStringLiteral("lbl_cancel"));
    cancelButton_->setAutoRaise(true);
    cancelButton_->setCursor(Qt::PointingHandCursor);
    // The cancel button and the gauge start hidden. The busy state's signals, connected in
    // connectBusyState, bring them up and hide them again.
    cancelButton_->hide();
    connect(cancelButton_, &QToolButton::clicked, this, [this] { busy_->Cancel(); });
    bar_ = new TSegmentBar(bar);
    bar_->setObjectName(QStringLiteral("ProgImg"));
    bar_->hide();
    bar->addWidget(countText_);
    bar->addWidget(progressText_, 1);
    bar->addPermanentWidget(cancelButton_);
    bar->addPermanentWidget(bar_);
    setListCount();
}

void TMain::applyLanguage()
{
    // Runs at the start and again whenever another language is chosen, so it must be fit to
    // repeat. It goes from the bound captions to the parts that translate themselves and then to
    // the button names, which are taken from the finished hints.
    const TLanguageStore &store = Language();
    ApplyLanguage(this, MainWindowBindings(), store);
    if (editor_) {
        editor_->Retranslate();
    }
    for (TModuleTool *tool : moduleTools_) {
        if (tool) {
            tool->Retranslate();
        }
    }
    scripts_->Retranslate();
    for (std::size_t i = 0; i < kModules.size(); ++i) {
        if (auto *title = findChild<QLabel *>(QStringLiteral("title_%1").arg(QLatin1String(kModules[i].panel)))) {
            title->setText(store.Text(QString::fromLatin1(kModules[i].titleKey)));
        }
    }
    auto hint = [&](const char *name, const char *key) {
        if (auto *w = findChild<QWidget *>(QString::fromLatin1(name))) {
            if (w->toolTip().isEmpty()) {
                w->setToolTip(store.Text(QString::fromLatin1(key)));
            }
        }
    };
    hint("toolbtn_formatval", "dlg_edit_but_format_c");
    hint("toolbtn_anum", "mnu_filelist_autonum");
    hint("IBtn_preview", "dlg_ren_but_preview_h");
    hint("dlg_plist_tbut_sort_h", "dlg_plist_tbut_sort_h");
    if (auto *fieldLabel = findChild<QLabel *>(QStringLiteral("lbl_field"))) {
        const QString caption = store.Text(QStringLiteral("dlg_main_lbl_field"));
        fieldLabel->setText(DecorateLangText(caption, TLangDecoration::EditLabel));
        // The edit inside the combo is a control of its own for a screen reader.
        fieldPicker_->setAccessibleName(caption);
        fieldPicker_->lineEdit()->setAccessibleName(caption);
    }
    // While something runs, the cancel button's text belongs to the busy state, which sets it
    // through cancelTextChanged; it is left alone here until then.
    if (!Stopped()) {
        cancelButton_->setText(store.Text(QStringLiteral("str_proc_cancel")));
    }
    cancelButton_->setToolTip(store.Text(QStringLiteral("dlg_main_tbut_cancel_h")) + QStringLiteral(" (Esc)"));
    for (TFavouritesBox *box : findChildren<TFavouritesBox *>()) {
        box->Retranslate();
    }
    // The counts in the status bar, in the new language.
    countText_->setText(listView_->SelectionStatusText());
    // Comes after the hints are set, because it copies them into the names screen readers use.
    nameIconButtons();
    // A last width of 0 makes the next call take the widening branch whatever the toolbar's width
    // is, so captions that fit in the new language can come in.
    lastToolbarWidth_ = 0;
    adaptToolbarCaptions();
}

// A button that shows only an icon or a mark is named by its hint, so screen
// readers say what it does; one whose caption says it keeps no name of its
// own, and a name its owner gave it stays.
void TMain::nameIconButtons()
{
    for (QAbstractButton *b : findChildren<QAbstractButton *>()) {
        // The property marks names given here in an earlier run. Those may be replaced after a
        // change of language, while a name without the mark belongs to the widget's owner and is
        // left alone.
        const bool ours = b->property("nameFromHint").toBool();
        if (!ours && !b->accessibleName().isEmpty()) {
            continue;
        }
        const QString text = b->text();
        // True when the text has no letter: an empty text, "..." and "+" count as marks, "OK" does
        // not.
        const bool mark = std::none_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
        // The adaptive captions come and go with the toolbar's width.
        if (mark || b == formatValButton_ || b == autoNumButton_) {
            b->setAccessibleName(b->toolTip());
            b->setProperty("nameFromHint", true);
        } else if (ours) {
            b->setAccessibleName(QString());
            b->setProperty("nameFromHint", false);
        }
    }
    listView_->Tree().setAccessibleName(Language().Text(QStringLiteral("dlg_main_tab_files")));
    listView_->FilterEdit().setAccessibleName(listView_->FilterEdit().placeholderText());
}

void TMain::restoreBounds()
{
    // Without a primary screen the stored rectangle is used as it is; otherwise it is first
    // clamped to the screens and to the window's minimum size.
    QRect bounds = Settings().MainBounds;
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        bounds = ClampWindowBounds(bounds, screen->availableVirtualGeometry(), screen->availableSize(), minimumSize());
    }
    // Wayland lets a program choose only its size.
    if (QGuiApplication::platformName() != QLatin1String("wayland")) {
        move(bounds.topLeft());
    }
    resize(bounds.size());
    // The right side gets its stored width and the left the rest less the 5 pixel handle: 1200
    // wide with 400 stored gives 795 and 400. At 800 wide with 600 stored the left asks for 350
    // instead of 195; the sum is then too large, and the splitter scales both to fit.
    const int right = std::max(kModuleSideMinimum, main_.RightPanelWidth);
    split_->setSizes({std::max(kFileSideMinimum, bounds.width() - right - 5), right});
}

void TMain::ActivateModule(int module)
{
    // Numbers outside 1 to 5 change nothing, which also guards the two array and stack indexes
    // below.
    if (module < 1 || module > 5) {
        return;
    }
    main_.ActiveModule = module;
    if (options_) {
        options_->Hide();
    }
    tabs_[module - 1]->setChecked(true);
    modules_->setCurrentIndex(module - 1);
    // Each module shows its own commands.
    auto show = [this](const char *name, bool on) {
        if (auto *w = findChild<QWidget *>(QString::fromLatin1(name))) {
            w->setVisible(on);
        }
    };
    // "Preview..." of the renamer, the tag generator and the online import,
    // where the module's tool is there already.
    show("IBtn_preview", (module == 1 || module == 3 || module == 5) && ModuleTool(module));
    show("IBtn_ren", module == 1);
    show("IBtn_tagsave", module == 2);
    show("IBtn_gen", module == 3);
    show("Ibtn_export", module == 4);
    show("IBtn_import", module == 5);
}

void TMain::UpdateToolbar(int selected, int count)
{
    // The three passes must keep this order. A button can stand in more than one list, and the
    // last pass has the final word, so a pending command stays disabled even with files selected.
    for (QAbstractButton *b : std::as_const(listCommands_)) {
        b->setEnabled(count > 0);
    }
    for (QAbstractButton *b : std::as_const(selectionCommands_)) {
        b->setEnabled(selected > 0);
    }
    for (QAbstractButton *b : std::as_const(pendingCommands_)) {
        b->setEnabled(false);
    }
}

QString TMain::HelpPage() const
{
    // Module 5 gives "help/mod_online.html" below the data folder. A module number outside the
    // table, as the settings may hold, gives the general first page.
    const int module = main_.ActiveModule;
    const char *page = module >= 1 && module <= 5 ? kModules[module - 1].help : "getting_started";
    return QDir(dataDir_).filePath(QStringLiteral("help/%1.html").arg(QLatin1String(page)));
}

void TMain::OpenHelp()
{
    desktop_->OpenPage(QUrl::fromLocalFile(HelpPage()));
}

// The format-value and numbering buttons show their captions only while the
// toolbar has room; narrowing drops the numbering caption first.
void TMain::adaptToolbarCaptions()
{
    // Called after each resize of the toolbar and after a change of language. It compares the
    // width with that of the last call and either adds captions or takes them away, never both in
    // one call.
    const QWidget *gap = toolbar_->findChild<QWidget *>(QStringLiteral("toolbar_gap"));
    if (!gap) {
        return;
    }
    const QFontMetrics metrics(font());
    const QString formatText = Language().Text(QStringLiteral("dlg_edit_but_format_c")) + QStringLiteral("...");
    const QString numberText = Language().Text(QStringLiteral("mnu_filelist_autonum"));
    const int width = toolbar_->width();
    // The free room is what the toolbar's items leave when all stand on it:
    // the gap widget's own width says nothing once items overflow.
    auto room = [&] {
        // The layout caches its size hint; without invalidating it, a caption just set or cleared
        // would not count in the measure.
        toolbar_->layout()->invalidate();
        return width - toolbar_->layout()->sizeHint().width();
    };
    auto setCaption = [](QToolButton *b, const QString &text) {
        b->setText(text);
        b->setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    };
    if (width >= lastToolbarWidth_) {
        // A caption comes in only when its text fits with 30 pixels to spare: a text 70 pixels
        // wide needs 100 free. The numbering caption also waits until the format caption is there,
        // the reverse of the order in which they go.
        if (formatValButton_->text().isEmpty() && room() >= metrics.horizontalAdvance(formatText) + 30) {
            setCaption(formatValButton_, formatText);
            toolbar_->layout()->activate();
        }
        if (!formatValButton_->text().isEmpty() && autoNumButton_->text().isEmpty() &&
            room() >= metrics.horizontalAdvance(numberText) + 30) {
            setCaption(autoNumButton_, numberText);
        }
    } else {
        // Fewer than 30 free pixels cost the numbering caption first. The room is then measured
        // again, and the format caption goes only if that was not enough.
        if (room() < 30) {
            setCaption(autoNumButton_, QString());
            toolbar_->layout()->activate();
        }
        if (room() < 30) {
            setCaption(formatValButton_, QString());
        }
    }
    lastToolbarWidth_ = width;
}

bool TMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == toolbar_ && event->type() == QEvent::Resize) {
        // Put off to the next turn of the event loop, so the captions change after the resize has
        // been dealt with and not in the middle of it.
        QTimer::singleShot(0, this, &TMain::adaptToolbarCaptions);
    } else if (event->type() == QEvent::Wheel) {
        auto *viewport = qobject_cast<QWidget *>(watched);
        auto *scroll = viewport ? qobject_cast<QScrollArea *>(viewport->parentWidget()) : nullptr;
        if (scroll) {
            // Lists and memos of more than three lines scroll themselves;
            // their unhandled wheel events never reach here.
            const auto *wheel = static_cast<QWheelEvent *>(event);
            // One notch is 120 units and moves 51 pixels; half a notch, 60 units, gives 25.5 and
            // is cut to 25, and -60 to -25, so both directions move alike. A positive delta lowers
            // the bar's value, which scrolls up.
            const int notchPixels = static_cast<int>(std::trunc(wheel->angleDelta().y() / 120.0 * kWheelStep));
            QScrollBar *bar = scroll->verticalScrollBar();
            bar->setValue(bar->value() - notchPixels);
            // The event ends here, so the scroll area does not add its own step to the one just
            // made.
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TMain::Stopped() const
{
    return busy_->Stopped();
}

void TMain::Func_Start()
{
    // Passes true, while the list's cell edits start the busy state with false, because they run
    // inside the view's commit and must not have events pumped there.
    busy_->Func_Start(true);
}

void TMain::Func_Stop()
{
    busy_->Func_Stop();
}

void TMain::Func_Indeterminate()
{
    busy_->Func_Indeterminate();
}

void TMain::ShowGauge(const QString &msg, int max, int pos, bool lazy)
{
    busy_->ShowGauge(msg, max, pos, lazy);
}

// The busy state's news into the status bar, the cursor and the launcher.
void TMain::connectBusyState()
{
    // Lets a long command on the main thread keep the window alive, so a click on Cancel arrives;
    // socket events are held back. It also means that slots can run in the middle of a command,
    // which is why the commands ask MayStartCommand first.
    busy_->SetPumpHook([] { QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers); });
    connect(busy_.get(), &BusyState::busyChanged, this, [this](bool busy) {
        // Pushed once per busy state, however often it is entered.
        if (busy && !busyCursor_) {
            QApplication::setOverrideCursor(Qt::BusyCursor);
            busyCursor_ = true;
        } else if (!busy && busyCursor_) {
            QApplication::restoreOverrideCursor();
            busyCursor_ = false;
        }
        // Follows both the start and the end of the busy state, so the list's permissions are
        // refreshed each time.
        updateListBusy();
    });
    connect(busy_.get(), &BusyState::statusTextChanged, progressText_, &QLabel::setText);
    // Before the busy state ends: an online operation's queue goes first.
    connect(busy_.get(), &BusyState::cancelRequested, this, [this] { http_->Cancel(); });
    connect(busy_.get(), &BusyState::cancelTextChanged, this, [this](const QString &text) {
        // An empty text means there is nothing to cancel, and the button hides.
        cancelButton_->setText(text);
        cancelButton_->setAccessibleName(text);
        cancelButton_->setVisible(!text.isEmpty());
    });
    connect(busy_.get(), &BusyState::gaugeDrawn, this, [this](int lit, int pos, int max) {
        bar_->show();
        bar_->SetLit(lit);
        // repaint draws at once. An update would wait for the event loop, which a command running
        // on this thread may not reach for a while.
        bar_->repaint();
        // The launcher takes a fraction: 3 of 12 is 0.25. A maximum of 0 gives 0.0 and not a
        // division by zero.
        desktop_->LauncherProgress(true, max > 0 ? static_cast<double>(pos) / max : 0.0);
    });
    connect(busy_.get(), &BusyState::marqueeDrawn, this, [this](int position) {
        bar_->show();
        bar_->SetMoving(position);
    });
    connect(busy_.get(), &BusyState::barHidden, bar_, &QWidget::hide);
    // UndoClean disabled the undo button when the command began; here it is enabled again if the
    // command left entries in the undo list.
    connect(busy_.get(), &BusyState::finished, this, [this] {
        desktop_->LauncherProgress(false, 0);
        updateUndoButton();
    });
}

// The walk and scan: what the window does at each step of theirs.
void TMain::connectWorkers()
{
    // The hooks are the steps the workers ask the window to take; the signals connected below them
    // tell of the end of a walk or a scan.
    FileWorkerHooks hooks;
    hooks.initScan = [this] {
        // A regroup still running in slices is stopped first, since it works on a list that is
        // about to change. The player and the current file are let go for the same reason.
        listView_->CancelRegroup();
        player_->Stop();
        list_->CurrentFile.clear();
        // The names come in as the walk finds them, in walk order, unfiltered.
        listView_->Model().SetGrouped(false);
        listView_->ClearFilter();
    };
    hooks.scanFinished = [this] { scanFinished(); };
    hooks.updateToolbar = [this] { selectionChanged(); };
    hooks.updateCheck = [this] { runPendingUpdateCheck(); };
    // The number handed over is not used; setListCount reads the count from the list itself.
    hooks.filesCount = [this](int) { setListCount(); };
    hooks.unlisted = [this](const QStringList &names) {
        for (const QString &name : names) {
            showNotice(LangFormat(QStringLiteral("str_unlisted_name"), {ShownName(name)}));
        }
    };
    // The main thread mostly waits during a scan: meanwhile it readies what
    // the end-of-scan sort can make ahead (the settings scanFinished sorts by).
    hooks.scanSideWork = [this] { return RegroupPrepSteps(*list_, CurrentSortSettings()); };
    workers_->SetHooks(std::move(hooks));
    connect(workers_.get(), &FileWorkers::scanFinished, this, [this] {
        updateListBusy();
        Q_EMIT ScanFinished();
    });
    // A walk can end without starting a scan. ScanFinished is then sent from here, so whoever
    // waits for it gets an end in that case too.
    connect(workers_.get(), &FileWorkers::walkFinished, this, [this](bool scanStarted) {
        updateListBusy();
        if (!scanStarted) {
            setListCount();
            Q_EMIT ScanFinished();
        }
    });
    // Undo follows the edits the list's cells make.
    connect(&listView_->Model(), &QAbstractItemModel::dataChanged, this, [this] {
        // Edits made in cells add undo entries outside the window's commands. The button is
        // touched only when its state and the undo list disagree, because this signal also comes
        // for each row a scan fills in.
        if (undoButton_->isEnabled() != !UndoList().empty()) {
            updateUndoButton();
        }
    });
}

SortSettings TMain::CurrentSortSettings() const
{
    return SortSettingsFrom(main_, workPath_);
}

// The end of a scan (or of listing a single file): group, sort and draw the
// list, the first entry becoming the current file.
void TMain::scanFinished()
{
    // A kept order (a playlist's) holds once; the direction is back to what
    // the regroup left, which the view's order signal stores.
    listView_->Order().Settings() = CurrentSortSettings();
    // A big list is sorted a slice per event-loop turn: the window keeps
    // answering meanwhile, and the rows change once, to the new order.
    listView_->RegroupInSlices([this] {
        // Runs after the sort, so entry 0 is the first in the new order. An empty list clears the
        // current file instead, as there is no record to ask for a name.
        list_->CurrentFile = list_->IsEmpty() ? QString() : list_->At(0).record->FileName();
        setListCount();
        // The first file selected, which shows it in the editor (and reads a
        // file listed alone); a filter may hide it.
        const EntryId first = list_->IsEmpty() ? NoEntry : list_->At(0).id;
        if (first != NoEntry && listView_->Model().IndexOfEntry(first).isValid() &&
            listView_->SelectedEntries() != std::vector<EntryId>{first}) {
            listView_->SelectEntry(first, true);
        } else {
            // Nothing is selected anew here, either because there is no row to select or because
            // the first file is already the whole selection. No change of selection would follow,
            // so the refresh is called directly.
            selectionChanged();
        }
    });
}

void TMain::runPendingUpdateCheck()
{
    // The flag allows one check per start and is cleared before the setting is read. With the
    // setting off the chance is used up as well, so later scans do not start a check.
    if (!updateCheckPending_) {
        return;
    }
    updateCheckPending_ = false;
    if (main_.CheckUpdates) {
        updateCheck_->Start();
    }
}

void TMain::UndoClean(const QString &key)
{
    // Called when a command that can be undone begins: it drops the entries of the command before,
    // so Undo reaches back one command. The count of dropped entries is noted for noteUndoPartial
    // to compare with afterwards.
    UndoList().clear();
    undoDropMark_ = UndoEntriesDropped();
    // The hint names the command that follows; the end of the busy state
    // enables the button when the command left something to undo.
    undoButton_->setEnabled(false);
    undoButton_->setToolTip(Language().Text(key) + QStringLiteral(" (Ctrl+Shift+Z)"));
    undoButton_->setAccessibleName(undoButton_->toolTip());
}

// Undo is there exactly while the undo list holds something; an empty list
// gives the button its own hint back.
void TMain::updateUndoButton()
{
    // The hint of the last command stays while there are entries, since UndoClean put that
    // command's name into it.
    const bool any = !UndoList().empty();
    undoButton_->setEnabled(any);
    if (!any) {
        undoButton_->setToolTip(Language().Text(QStringLiteral("dlg_main_tbut_undo_h")) +
                                QStringLiteral(" (Ctrl+Shift+Z)"));
    }
    undoButton_->setAccessibleName(undoButton_->toolTip());
}

void TMain::Undo()
{
    // An empty list is no reason to refuse: after every listed file was
    // moved or deleted, Undo brings them back.
    if (undoRun_ || UndoList().empty() || !workers_->MayStartCommand()) {
        return;
    }
    auto *replay = new TUndoReplay(ToolHost(), this);
    // The replay goes on after this function returns and reports through its signal. It is
    // released with deleteLater because the signal comes from the object itself, which must not be
    // deleted inside its own call.
    connect(replay, &TUndoReplay::finished, this, [this, replay](const TUndoReport &report) {
        replay->deleteLater();
        undoRun_ = nullptr;
        updateUndoButton();
        if (report.kept > 0) {
            busy_->SetStatusText(LangFormat(QStringLiteral("str_undo_kept"), {report.kept}));
        }
        loadEditor();
    });
    // A replay that did not start sends no report to clean up after it, so it is deleted here, and
    // undoRun_ is left null for the next try.
    if (!replay->Start()) {
        delete replay;
        return;
    }
    undoRun_ = replay;
}

TToolHost TMain::ToolHost()
{
    // A fresh bundle is made for each request. Its pointers refer to the window's own busy state
    // and log and to the shared undo list, so a tool must not outlive the window.
    TToolHost host;
    host.busy = busy_.get();
    host.log = log_.get();
    host.undo = &UndoList();
    host.undoClean = [this](const QString &key) { UndoClean(key); };
    host.updateListItem = [this](const QString &fileName, const QString &newName, bool reread, bool passed) {
        const EntryId id = list_->UpdateListItem(fileName, newName, reread, passed);
        // When the current file is renamed, the current name follows: with "a.mp3" current, a
        // change to "b.mp3" makes that the current file. An empty new name means the file kept its
        // name. The return value tells whether the file was in the list.
        if (id != NoEntry && !newName.isEmpty() && list_->CurrentFile == fileName) {
            list_->CurrentFile = newName;
        }
        return id != NoEntry;
    };
    host.relist = [this](const QString &fileName) { relistFile(fileName); };
    host.folderRenamed = [this](const QString &from, const QString &to) { folderRenamed(from, to); };
    host.confirmPermanentDelete = [this](const QString &path) {
        return listDialogs_->Question(Language().Text(QStringLiteral("mnu_filelist_Del")),
                                      LangFormat(QStringLiteral("str_delete_notrash"), {path}));
    };
    return host;
}

void TMain::noteUndoPartial()
{
    // The counter of dropped entries only has to differ from the mark: marked at 7 and now 9 gives
    // one log row, still 7 gives none. Moving the mark up keeps the same drops from being reported
    // twice.
    const uint64_t dropped = UndoEntriesDropped();
    if (dropped == undoDropMark_) {
        return;
    }
    undoDropMark_ = dropped;
    LogRow row;
    row.t2 = Language().Text(QStringLiteral("str_undo_partial"));
    log_->AddRow(std::move(row));
}

void TMain::relistFile(const QString &fileName)
{
    // Takes back a file only when it lies below the work folder and is not listed yet. The work
    // folder ends in "/", so "/music/" does not match "/music2/a.mp3".
    if (workPath_.isEmpty() || !fileName.startsWith(workPath_) || list_->FirstNamed(fileName) != NoEntry) {
        return;
    }
    // Two steps: the name is added unread, then the entry is read from the file.
    list_->ListFlood(fileName);
    list_->UpdateListItem(fileName, QString(), true, true);
    setListCount();
}

void TMain::folderRenamed(const QString &oldFolder, const QString &newFolder)
{
    // No scan follows a renamed folder. The entries, the current file, the work folder and the
    // start folder each have their old path replaced, so the list keeps its records and its order.
    RenameEntriesBelow(*list_, oldFolder, newFolder);
    list_->CurrentFile = FollowFolderRename(list_->CurrentFile, oldFolder, newFolder);
    const QString work = FollowFolderRename(workPath_, oldFolder, newFolder);
    // The path box, the setting and the view are changed only when the work folder itself is
    // concerned; a renamed folder further down leaves them as they are.
    if (work != workPath_) {
        workPath_ = work;
        Settings().WorkPath = work;
        pathEdit_->setText(QDir::toNativeSeparators(work));
        listView_->SetWorkPath(work);
    }
    Settings().StartFolder = FollowFolderRename(Settings().StartFolder, oldFolder, newFolder);
    // Folder groups are captioned by their paths.
    if (listView_->Order().Settings().grouping == GroupMode::Folder) {
        listView_->Regroup();
    }
}

void TMain::FirstActivation(const QStringList &args)
{
    if (Settings().StartMaximized) {
        showMaximized();
    }
    const TStartAction action =
        StartActionFromArgs(args, QDir::currentPath(), main_.LastFolderAutoopen, Settings().StartFolder);
    if (!action.refused.isEmpty()) {
        showNotice(LangFormat(QStringLiteral("str_unlisted_name"), {ShownName(action.refused)}));
    }
    // The update check waits for the list: a scan asks for it through the workers' hook, and
    // listSingleFile when it is done. The two cases that load nothing ask for it here themselves.
    switch (action.kind) {
    case TStartAction::Kind::ScanFolder:
        startFolder(action.workPath);
        break;
    case TStartAction::Kind::ListFile:
        listSingleFile(action.file);
        break;
    case TStartAction::Kind::EmptyList:
        workPath_ = action.workPath;
        Settings().WorkPath = workPath_;
        pathEdit_->setText(QDir::toNativeSeparators(workPath_));
        runPendingUpdateCheck();
        break;
    case TStartAction::Kind::Nothing:
        runPendingUpdateCheck();
        break;
    }
}

void TMain::OpenFolder(const QString &folder)
{
    startFolder(folder);
}

void TMain::Reload()
{
    workers_->Reload();
    updateListBusy();
}

void TMain::startFolder(const QString &folder)
{
    // Ends the path in exactly one "/", with "/" itself left alone. relistFile depends on that
    // form when it compares beginnings of paths.
    QString path = QDir::cleanPath(folder);
    if (!path.endsWith(QLatin1Char('/'))) {
        path += QLatin1Char('/');
    }
    // Must succeed before a path or a setting is changed, so that a refusal leaves the window on
    // the folder it showed.
    if (!workers_->PrepareListReplacement()) {
        return; // a batch command runs
    }
    workPath_ = path;
    Settings().WorkPath = path;
    Settings().StartFolder = path;
    pathEdit_->setText(QDir::toNativeSeparators(path));
    listView_->SetWorkPath(path);
    // Set before the walk starts, so this walk already follows the present state of the
    // "subfolders" switch. The true in the next line starts a new list, where AddFolderDialog
    // passes false to add to it.
    workers_->SetRecurse(main_.Recurse);
    workers_->SearchForFiles(path, true);
    updateListBusy();
    setListCount();
}

// The folder picker; its "subfolders" box writes Recurse at once, so a toggle
// counts even when the picker is then cancelled.
static QString pickFolder(TListDialogs &dialogs, TMainSettings &main, QToolButton *recurseButton)
{
    const QString folder = dialogs.SelectFolder(Language().Text(QStringLiteral("dlg_foldersrc_title")),
                                                Settings().StartFolder, main.Recurse,
                                                [&main](bool on) { main.Recurse = on; });
    // The picker writes only the setting, so the toolbar's button is brought in line with it here,
    // after a cancel too.
    recurseButton->setChecked(main.Recurse);
    return folder;
}

void TMain::OpenFolderDialog()
{
    // Asked before the dialog opens, so the user does not choose a folder that would then be
    // refused. startFolder asks again, as the state may have changed while the dialog was open.
    if (workers_->BatchRunning()) {
        return;
    }
    const QString folder = pickFolder(*listDialogs_, main_, recurseButton_);
    if (!folder.isEmpty()) {
        startFolder(folder);
    }
}

void TMain::AddFolderDialog()
{
    if (workers_->BatchRunning()) {
        return;
    }
    const QString folder = pickFolder(*listDialogs_, main_, recurseButton_);
    if (folder.isEmpty() || !workers_->PrepareListReplacement()) {
        return;
    }
    // The walk appends; the scan reads only the new entries, and its end
    // groups, sorts and draws the whole list again.
    workPath_ = QDir::cleanPath(folder) + QLatin1Char('/');
    Settings().WorkPath = workPath_;
    Settings().StartFolder = workPath_;
    // The path box names the first folder only; adding more folders to a filled list leaves its
    // text alone.
    if (list_->IsEmpty()) {
        pathEdit_->setText(QDir::toNativeSeparators(workPath_));
    }
    listView_->SetWorkPath(workPath_);
    workers_->SetRecurse(main_.Recurse);
    workers_->SearchForFiles(workPath_, false);
    updateListBusy();
}

void TMain::OpenPlaylistDialog()
{
    if (workers_->BatchRunning()) {
        return;
    }
    // Starts beside the current file when there is one, and else in the start folder.
    const QString folder = list_->CurrentFile.isEmpty() ? Settings().StartFolder
                                                        : QFileInfo(list_->CurrentFile).absolutePath();
    QString name;
    // Filters count from 1, so this picks the first one, the playlists. The number that comes back
    // is not used.
    int filter = 1;
    if (!listDialogs_->FileName(QStringLiteral("m3u"), QStringLiteral("Playlists (*.m3u;*.m3u8;*.pls)|*.m3u;*.m3u8;*.pls"),
                                folder, QString(), name, filter, true)) {
        return;
    }
    player_->Stop();
    // As a dropped playlist: the list emptied, the files in their order.
    DropFiles({name}, false);
}

void TMain::UpOneLevel()
{
    if (workPath_.isEmpty()) {
        return;
    }
    // The root stays the root.
    QDir dir(workPath_);
    // From "/music/live/" this leads to "/music". At the root cdUp fails and leaves the folder
    // unchanged, so the root is simply scanned again.
    dir.cdUp();
    startFolder(dir.absolutePath());
}

void TMain::Rescan()
{
    // Takes the text of the path box and not the work folder, so a path typed by hand is what gets
    // scanned. The text may have the system's own separators, which are turned into "/" before
    // use.
    const QString path = pathEdit_->text().trimmed();
    if (path.isEmpty() || !workers_->MayStartCommand()) {
        return;
    }
    player_->Stop();
    startFolder(QDir::fromNativeSeparators(path));
}

// What the list may do follows what runs: a batch command refuses all of
// it, a walk or scan only the edits and the duplicates finder.
void TMain::updateListBusy()
{
    listView_->SetWorkersRunning(workers_->Running());
    listView_->SetBatchRunning(workers_->BatchRunning());
}

// The list's own commands on the toolbar (built before the list side).
void TMain::connectListView()
{
    // The result is used without a test for null below, so the toolbar must have been built and
    // must keep these names.
    auto button = [this](const char *name) { return findChild<QToolButton *>(QString::fromLatin1(name)); };
    button("dlg_plist_tbut_sort_h")->setMenu(listView_->SortMenu());
    button("dlg_main_tbut_grp_h")->setMenu(listView_->GroupMenu());
    connect(button("dlg_main_tbut_selall_h"), &QToolButton::clicked, listView_, &TFileListView::SelectAll);
    connect(button("dlg_main_tbut_unselall_h"), &QToolButton::clicked, listView_, &TFileListView::Unselect);
    connect(button("toolbtn_up"), &QToolButton::clicked, listView_, [this] { listView_->MoveSelected(true); });
    connect(button("toolbtn_down"), &QToolButton::clicked, listView_, [this] { listView_->MoveSelected(false); });

    listView_->SetDialogs(listDialogs_);
    // Gives the view the stored sort and grouping before the first regroup asks for them.
    listView_->Order().Settings() = CurrentSortSettings();
    listView_->SetSelectNextFile(main_.SelectNextFile);
    listView_->SetFilterHistory(main_.FilterHistory);
    listView_->SetFilterBarVisible(main_.ShowFilters);
    listView_->SetAutosize(main_.FilelistAutosize);
    // Starts from the general hooks and replaces three: the start, the gauge, which is drawn
    // lazily, and the cleaning of the undo list, which has to pass through the window to reach the
    // undo button.
    TBusyHooks busy = BusyHooks(*busy_);
    // A cell edit runs inside the view's commit: no events pumped there.
    busy.start = [this] { busy_->Func_Start(false); };
    busy.gauge = [this](const QString &msg, int max, int pos) { busy_->ShowGauge(msg, max, pos, true); };
    busy.undoClean = [this](const QString &key) { UndoClean(key); };
    listView_->SetBusyHooks(busy);
    TListHooks hooks;
    // The entries handed over are not used; the window's method reads the selection from the view
    // again, so it can also be called from places that have no such list.
    hooks.selectionChanged = [this](const std::vector<EntryId> &) { selectionChanged(); };
    hooks.play = [this](EntryId id) { player_->PlayEntry(id); };
    hooks.stopPlayback = [this] { player_->Stop(); };
    hooks.statusTexts = [this](const QString &counts, const QString &sizeAndLength) {
        countText_->setText(sizeAndLength.isEmpty() ? counts : counts + QStringLiteral("  ") + sizeAndLength);
    };
    // False keeps the view from hiding the selection, which is how "stay" in the question about
    // unsaved edits takes effect.
    hooks.confirmHidingSelection = [this] { return settleUnsavedEdits(); };
    TFileCommandsEnvironment commands;
    commands.view = listView_;
    commands.dialogs = listDialogs_;
    commands.desktop = desktop_;
    commands.host = [this] { return ToolHost(); };
    commands.mayStart = [this] { return workers_->MayStartCommand(); };
    commands.startFolder = [] { return Settings().StartFolder; };
    commands.setStartFolder = [](const QString &folder) { Settings().StartFolder = folder; };
    commands.stopPlayback = [this] { player_->Stop(); };
    fileCommands_ = new TFileCommands(std::move(commands), this);
    // The command may have removed or renamed files, so the count and what depends on the
    // selection are worked out again.
    connect(fileCommands_, &TFileCommands::finished, this, [this] {
        setListCount();
        selectionChanged();
    });
    TTagCommandsEnvironment tags;
    tags.view = listView_;
    tags.dialogs = tagDialogs_;
    tags.window = this;
    tags.host = [this] { return ToolHost(); };
    tags.mayStart = [this] { return workers_->MayStartCommand(); };
    tags.settings = &main_;
    tags.currentFile = [this] { return list_->CurrentFile; };
    tagCommands_ = new TTagCommands(std::move(tags), this);
    connect(tagCommands_, &TTagCommands::finished, this, [this] { selectionChanged(); });
    connect(formatValButton_, &QToolButton::clicked, tagCommands_, &TTagCommands::FormatValue);
    connect(autoNumButton_, &QToolButton::clicked, tagCommands_, &TTagCommands::Autonumbering);
    connect(button("dlg_main_tbut_tagdel_h"), &QToolButton::clicked, tagCommands_, &TTagCommands::DeleteTags);
    // Fills the list's menu each time it is asked for, with the file commands above the tag
    // commands.
    hooks.fileCommands = [this](QMenu &menu) {
        fileCommands_->AddTo(menu);
        menu.addSeparator();
        tagCommands_->AddTo(menu);
    };
    // The hooks are moved into the view, so whatever it is to call must be set in them before this
    // line.
    listView_->SetHooks(std::move(hooks));
    // A refused or failed cell edit (a rename onto a taken name, a save that
    // failed) says why.
    connect(listView_, &TFileListView::EditRefused, this,
            [this](const QString &message) { ReportFailures({message}); });
    // A new order is stored in the settings at once. CurrentSortSettings reads them, so the next
    // scan sorts the same way.
    connect(listView_, &TFileListView::orderChanged, this,
            [this] { StoreSortSettings(listView_->Order().Settings(), main_); });
}

// A single file is listed unread, without a walk or scan; its tags are read
// when it is selected.
void TMain::listSingleFile(const QString &fileName)
{
    if (!workers_->PrepareListReplacement()) {
        return;
    }
    // The folder of the file becomes the work folder, while the start folder is left as it is.
    const QFileInfo info(fileName);
    workPath_ = info.absolutePath() + QLatin1Char('/');
    Settings().WorkPath = workPath_;
    pathEdit_->setText(QDir::toNativeSeparators(workPath_));
    port_->Clear();
    // A path that is no regular file leaves the list empty. scanFinished is called by hand below
    // because no worker runs that would call it.
    if (info.isFile()) {
        list_->ListFlood(info.absoluteFilePath());
    }
    scanFinished();
    runPendingUpdateCheck();
}

void TMain::setListCount()
{
    countText_->setText(LangFormat(QStringLiteral("str_filescount"), {static_cast<qint64>(list_->Count())}));
}

void TMain::showNotice(const QString &text)
{
    // The status bar's text is replaced by the next one, so the notice also goes into the log,
    // where it can be read later.
    busy_->SetStatusText(text);
    log_->AddNotice(text);
}

void TMain::selectionChanged()
{
    // The meeting point of the list and the rest of the window: the commands, the scan and the
    // view's own hook come here. It works from the present state alone, so calling it once more
    // does no harm beyond loading the editor again.
    const std::vector<EntryId> selected = listView_->SelectedEntries();
    UpdateToolbar(int(selected.size()), list_->Count());
    countText_->setText(listView_->SelectionStatusText());
    loadEditor();
    for (TModuleTool *tool : moduleTools_) {
        if (tool) {
            tool->CurrentFileChanged();
        }
    }
    // A file shown in the editor that cannot be read shows empty: say why.
    if (!list_->CurrentFile.isEmpty() && !selected.empty()) {
        // An empty reason means there is no read failure to tell of, and the status bar keeps its
        // text.
        const QString reason = ReadFailureReason(list_->CurrentFile);
        if (!reason.isEmpty()) {
            busy_->SetStatusText(LangFormat(QStringLiteral("str_readfailed"),
                                            {QDir::toNativeSeparators(list_->CurrentFile), reason}));
        }
    }
}

QStringList TMain::ListedFiles() const
{
    // Names the whole list in its present order, whatever is selected; selectedFiles is the
    // counterpart for the selection.
    QStringList names;
    names.reserve(list_->Count());
    for (int i = 0; i < list_->Count(); ++i) {
        names << list_->At(i).record->FileName();
    }
    return names;
}

void TMain::KeepDiscogsToken(const QString &key, const QString &secret)
{
    main_.DiscogsTokenKey = key;
    main_.DiscogsTokenSecret = secret;
}

bool TMain::Scanning() const
{
    return workers_->Running();
}

void TMain::closeEvent(QCloseEvent *event)
{
    // Runs while the window is still open, so its size, its maximized state and the splitter's
    // widths can still be read for the settings.
    shutdown();
    event->accept();
}

// The order matters: the busy state ends and the workers stop before the
// list they feed goes, the settings are written after the list is gone, and
// the scripts are released last.
void TMain::shutdown()
{
    // Both the close event and the destructor come here, and the flag lets the first one do the
    // work.
    if (shutDown_) {
        return;
    }
    shutDown_ = true;
    busy_->Func_Stop();
    // Safe to wait: the workers never wait for the main thread.
    workers_->StopFileWorkers();
    if (watcher_) {
        watcher_->Stop();
    }
    http_->StopAndWait();
    updateCheck_->StopAndWait();
    player_->Stop();
    Settings().StartMaximized = isMaximized();
    Settings().MainBounds = frame_->BoundsToSave();
    // Guards the index below and keeps the stored width if the splitter does not hold its two
    // sides.
    if (split_->sizes().size() == 2) {
        main_.RightPanelWidth = split_->sizes().at(1);
    }
    listView_->StoreHeader();
    main_.ListColumns = columns_.SettingsText();
    main_.UserColumns.clear();
    // Only the second part of each pair is kept. These are the texts the constructor gives back to
    // AddStoredColumn at the next start.
    for (const auto &line : columns_.UserColumnLines()) {
        main_.UserColumns << line.second;
    }
    main_.FilelistAutosize = listView_->Autosize();
    if (editor_) {
        main_.EditorGroups = EditorGroupsText(editor_->Panel()->Folded());
    }
    main_.ShowFilters = listView_->FilterBarVisible();
    main_.FilterHistory = listView_->FilterHistory();
    StoreSortSettings(listView_->Order().Settings(), main_);
    main_.ExportFormat = scripts_->ChosenTemplate();
    main_.ExportFormatChosen = !main_.ExportFormat.isEmpty();
    // What the settings take from the view, the columns and the scripts is read above this line;
    // after it the list is empty.
    port_->Clear();
    if (settingsFile_) {
        // A read-only or unreadable file is left as it is; nothing to tell
        // a window that is going away.
        settingsFile_->Save(Settings(), main_);
    }
    scripts_->Release();
    // The override cursor belongs to the whole application and would outlive the window, so one
    // that is still set is taken back here. The flag keeps it from being restored twice.
    if (busyCursor_) {
        QApplication::restoreOverrideCursor();
        busyCursor_ = false;
    }
}

QStringList TMain::selectedFiles() const
{
    // In the order the view gives the selection. An entry without a record in the model is left
    // out, so there can be fewer names than selected entries.
    QStringList names;
    for (const EntryId id : listView_->SelectedEntries()) {
        if (const TMetaData *record = listView_->Model().Record(id)) {
            names << record->FileName();
        }
    }
    return names;
}

void TMain::loadEditor()
{
    if (!editor_) {
        return;
    }
    // The records stay the model's own; only pointers to them are collected for this call. An
    // empty selection is passed on as well, so the editor learns that nothing is selected.
    std::vector<const TMetaData *> records;
    for (const EntryId id : listView_->SelectedEntries()) {
        if (const TMetaData *record = listView_->Model().Record(id)) {
            records.push_back(record);
        }
    }
    editor_->LoadSelection(records);
}

bool TMain::saveSelection()
{
    // Refused without an editor, without selected files, or while something else runs. True means
    // that the save was started, not that each file went through: failures are reported here and
    // do not change the result.
    const QStringList work = selectedFiles();
    if (!editor_ || work.isEmpty() || !Stopped()) {
        return false;
    }
    TBusyHooks hooks = BusyHooks(*busy_);
    hooks.undoClean = [this](const QString &key) { UndoClean(key); };
    // Each saved file is read again into the list, which marks a failure.
    const TEditorSaveReport report = editor_->Save(work, hooks, [this](const QString &fileName, bool passed) {
        list_->UpdateListItem(fileName, {}, true, passed);
    });
    updateUndoButton();
    QStringList failures;
    for (const QString &fileName : report.failed) {
        failures << SaveFailedText(fileName);
    }
    // The order counts: reporting failures clears what the log showed, so the note about dropped
    // undo entries is added afterwards and stays readable.
    ReportFailures(failures);
    noteUndoPartial();
    return report.started;
}

bool TMain::settleUnsavedEdits()
{
    // True lets the caller go on. Without changes it comes at once, and of the three answers only
    // "stay" gives false.
    if (!editor_ || !editor_->Model().Modified()) {
        return true;
    }
    switch (editor_->Dialogs().AskUnsavedChanges(this)) {
    case TEditorDialogs::Unsaved::Save:
        saveSelection();
        return true;
    case TEditorDialogs::Unsaved::Discard:
        return true;
    case TEditorDialogs::Unsaved::Stay:
        break;
    }
    return false;
}

// The status bar names the failure (or counts them); the log lists each one
// with its reason, in place of what it showed.
void TMain::ReportFailures(const QStringList &messages)
{
    if (messages.isEmpty()) {
        return;
    }
    // A single failure is shown in full; with two or more the status bar gives their number, and
    // the rows below carry the details.
    busy_->SetStatusText(messages.size() == 1 ? messages.first()
                                              : LangFormat(QStringLiteral("str_failedcount"), {qint64(messages.size())}));
    log_->UpdateLogView(3, nullptr);
    for (const QString &message : messages) {
        LogRow row;
        row.t2 = message;
        row.t3 = Language().Text(QStringLiteral("str_failed"));
        log_->AddRow(std::move(row));
    }
}

void TMain::saveTags()
{
    // Noted before the save, because the row to move on from is the one that was selected when the
    // user asked for it.
    const std::vector<EntryId> selected = listView_->SelectedEntries();
    if (!saveSelection()) {
        return;
    }
    // One file saved: on to the next file row, which loads it; else the
    // selection is shown again as saved.
    if (main_.SelectNextFile && selected.size() == 1) {
        QTreeView &tree = listView_->Tree();
        const QModelIndex current = listView_->Model().IndexOfEntry(selected.front());
        // indexBelow goes through the rows on view and gives an invalid index after the last one,
        // which ends the search; the saved file is then loaded again below.
        for (QModelIndex next = tree.indexBelow(current); next.isValid(); next = tree.indexBelow(next)) {
            if (!listView_->Model().IsGroupRow(next)) {
                tree.selectionModel()->setCurrentIndex(
                    next, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                tree.scrollTo(next);
                // No load is needed here: the changed selection reaches selectionChanged through
                // the view's hook, and that loads the editor.
                return;
            }
            // The files of a folded group are not on view, so the group is opened before the next
            // step. From the last file of one group the search passes the next group's row and
            // stops at its first file.
            tree.expand(next);
        }
    }
    loadEditor();
}

// The options panel over the work area (toggled by its toolbar button, its
// back button and Ctrl+P), the number-format combos, and the window's frame.
void TMain::buildOptionsAndFrame()
{
    // Needs the splitter, the toolbar and the editor, so it runs late in the constructor. The
    // panel is a sibling of the splitter and lies over it.
    const QString langDir = QDir(dataDir_).filePath(QStringLiteral("lang")) + QLatin1Char('/');
    options_ = new TOptionsPanel(main_, *desktop_, langDir, split_->parentWidget());
    options_->Cover(split_);
    // The genre lists behind the editor's drop-downs are edited on the
    // panel's "User defined data" page; the editor's genre button leads there.
    options_->EmbedGenreLists(editor_->EmbedGenreLists(options_));
    // The panel is opened first and then turned to the page with the genre lists.
    connect(editor_, &TEditorPage::genreListsRequested, this, [this] {
        options_->Open();
        options_->ShowPage(OptionsPage::UserData);
    });
    auto *toggle = new QAction(this);
    toggle->setObjectName(QStringLiteral("acthot_option"));
    toggle->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    connect(toggle, &QAction::triggered, options_, &TOptionsPanel::Toggle);
    addAction(toggle);
    if (auto *button = toolbar_->findChild<QToolButton *>(QStringLiteral("toolbtn_set"))) {
        connect(button, &QToolButton::clicked, options_, &TOptionsPanel::Toggle);
    }
    // Closing the panel brings back the module that was open before it. A stored number outside 1
    // to 5 falls back to the first module.
    connect(options_, &TOptionsPanel::closed, this, [this] {
        const int module = main_.ActiveModule;
        ActivateModule(module >= 1 && module <= 5 ? module : 1);
    });
    // The new texts are loaded before anything is captioned again. applyLanguage covers the
    // window, while the options panel and the frame translate themselves.
    connect(options_, &TOptionsPanel::languageChosen, this, [this, langDir](const QString &name) {
        main_.LanguageName = LanguageToLoad(name, ListLanguages(langDir));
        Language().Load(langDir, main_.LanguageName, Settings().AnsiCodePage);
        applyLanguage();
        options_->Retranslate();
        frame_->Retranslate();
    });
    // A size typed for the cover mode shows on the cover-size button at once.
    connect(options_, &TOptionsPanel::coverSizeChanged, editor_, &TEditorPage::UpdateCoverModeCaption);
    connect(options_, &TOptionsPanel::themeChosen, this, [this](bool dark) {
        // The skin changes first, and only then are the editor's rows and grid redrawn, so they
        // pick up the new colours.
        skin_->ApplyTheme(dark, true);
        // The editor's kept fields are drawn in the theme's colour.
        editor_->Panel()->RecolourRows();
        editor_->Grid()->Refresh();
    });
    connect(options_, &TOptionsPanel::nativeFrameChosen, this, [this](bool native) { frame_->SetNative(native); });
    connect(options_, &TOptionsPanel::secretChanged, this, [this] {
        if (settingsFile_ && settingsFile_->TakeSessionOnlyNotice()) {
            options_->ShowSecretNotice(Language().Text(QLatin1String(SecretsSessionOnlyTextKey)));
        }
    });
    connect(options_, &TOptionsPanel::updateCheckRequested, this, [this] { updateCheck_->StartOnDemand(); });
    // Widgets on a toolbar are placed through actions, so the action that holds the gap is
    // searched for; it marks the place for the number-format combos.
    for (QAction *action : toolbar_->actions()) {
        if (toolbar_->widgetForAction(action) == toolbar_->findChild<QWidget *>(QStringLiteral("toolbar_gap"))) {
            AddNumberFormatCombos(toolbar_, action);
            break;
        }
    }

    // The script editor on the "Transforming" page; the run list leads there.
    if (QWidget *scriptEditor = scripts_->CreateEditor(options_)) {
        options_->EmbedScriptEditor(scriptEditor);
    }
    TScriptHost host;
    host.openEditor = [this] {
        // An open panel is only turned to the page and not opened a second time.
        if (!options_->Shown()) {
            options_->Open();
        }
        options_->ShowPage(OptionsPage::Transforming);
    };
    // Goes through the toolbar's button: its toggled signal leads to showRunList, so the button,
    // the setting and the list stay in step.
    host.hideRunList = [this] { transButton_->setChecked(false); };
    host.changed = [this] { Q_EMIT scriptsChanged(); };
    scripts_->SetHost(host);

    frame_ = new TOwnFrame(this, main_.NativeFrame);
    skin_ = new TWindowSkin(this);
    skin_->ApplyTheme(Settings().DarkMode, false);
    // The first captions of the panel, which did not exist yet when the constructor called
    // applyLanguage.
    options_->Retranslate();
}
