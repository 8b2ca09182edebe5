/*
 * Builds the rename page and joins it to the settings, a live preview and the rename engine. The
 * panel only holds widgets and enables them to suit each other; the tool listens to their signals,
 * writes the whole page into the shared settings and redraws the preview when the pattern changes.
 * A run takes the page's values into an options object, so typing during a run does not alter it,
 * and one run pointer keeps a second from starting. Saved values must be loaded before the tool's
 * signals are connected, because storing writes every field at once.
 */
#include "ui/tools/renamerpanel.h"

#include "metadata/bridge/bridge.h"
#include "tools/renamer.h"
#include "ui/main/core/langbinder.h"
#include "ui/main/core/language.h"
#include "ui/main/core/mainsettings.h"
#include "ui/main/listdialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString Text(const char *key)
{
    return GetLangStr(QString::fromLatin1(key));
}

// The most recent first, each once.
void PutFirst(QStringList &items, const QString &text)
{
    // An empty text would become a blank line in the drop-down, so the list stays as it is.
    if (text.isEmpty()) {
        return;
    }
    // Removing before prepending moves a known text instead of doubling it: "b" put into a, b, c
    // gives b, a, c. The comparison is case-sensitive.
    items.removeAll(text);
    items.prepend(text);
}

// Replaces the drop-down's items and leaves the typed text alone. No signal of the box gets out,
// so a caller that wants the new list saved has to store it or emit favouritesChanged itself.
void SetItems(QComboBox *box, const QStringList &items)
{
    // Clearing the box changes its edit text. Unblocked, that would reach storeSettings and save
    // an empty text and a half-filled list.
    const QSignalBlocker block(box);
    // Saved because clear() empties the edit and adding to an empty box selects the first item,
    // which would replace what the user typed.
    const QString text = box->currentText();
    box->clear();
    box->addItems(items);
    box->setEditText(text);
}

QComboBox *EditableBox(QWidget *parent, const char *name)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(true);
    // Enter in the edit must not add an item; the list changes only through SetItems and the
    // remove command.
    box->setInsertPolicy(QComboBox::NoInsert);
    // The width follows the minimum length of 12 characters and not the longest item, so a long
    // pattern or path in the list cannot stretch the panel.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(12);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return box;
}

} // namespace

TRenamerPanel::TRenamerPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RenamerPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    patternLabel_ = new QLabel(this);
    patternLabel_->setObjectName(QStringLiteral("lbl_format"));
    layout->addWidget(patternLabel_);
    auto *patternRow = new QHBoxLayout;
    pattern_ = EditableBox(this, "ed_format");
    patternLabel_->setBuddy(pattern_);
    patternRow->addWidget(pattern_, 1);
    favourites_ = new QToolButton(this);
    favourites_->setObjectName(QStringLiteral("ibtn_favfmt"));
    favourites_->setText(QStringLiteral("\u2605"));
    favourites_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    favourites_->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(favourites_);
    // The object name of each action is also its language key: Retranslate looks the caption up by
    // it, so changing a name changes which text is shown.
    auto favourite = [&](const char *name) {
        QAction *a = menu->addAction(QString());
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    connect(favourite("dlg_ren_but_addfmt_h"), &QAction::triggered, this, [this] {
        QStringList items;
        for (int i = 0; i < pattern_->count(); ++i) {
            items << pattern_->itemText(i);
        }
        const QString text = pattern_->currentText().trimmed();
        // A pattern already in the list keeps its place here, unlike in a real run, which moves it
        // to the front. Case counts, so two patterns that differ only in case can both be kept.
        if (!text.isEmpty() && !items.contains(text)) {
            items.prepend(text);
            SetItems(pattern_, items);
            Q_EMIT favouritesChanged();
        }
    });
    connect(favourite("dlg_ren_but_delfmt_h"), &QAction::triggered, this, [this] {
        // findText gives -1 when the typed pattern is not in the list; then nothing is removed and
        // no signal is sent.
        const int at = pattern_->findText(pattern_->currentText().trimmed(), Qt::MatchExactly);
        if (at >= 0) {
            pattern_->removeItem(at);
            Q_EMIT favouritesChanged();
        }
    });
    connect(favourite("dlg_ren_but_sortfmt_h"), &QAction::triggered, this, [this] {
        QStringList items;
        for (int i = 0; i < pattern_->count(); ++i) {
            items << pattern_->itemText(i);
        }
        // Ignoring case puts "a" before "Z", which a plain comparison would reverse. Items that
        // differ only in case may come out in either order.
        std::sort(items.begin(), items.end(),
                  [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        SetItems(pattern_, items);
        Q_EMIT favouritesChanged();
    });
    favourites_->setMenu(menu);
    patternRow->addWidget(favourites_);
    layout->addLayout(patternRow);

    // What the pattern makes of the file on view, as typed.
    live_ = new QLabel(this);
    live_->setObjectName(QStringLiteral("lbl_live"));
    live_->setWordWrap(true);
    live_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    live_->setFrameShape(QFrame::StyledPanel);
    live_->setMargin(4);
    // Room for two lines of text and 10 pixels more, 8 of which go to the margin of 4 above and
    // below, so the page does not jump when a short preview wraps to a second line.
    live_->setMinimumHeight(live_->fontMetrics().height() * 2 + 10);
    live_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The width of the text is ignored, so a long file name wraps inside the panel instead of
    // widening it.
    live_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    layout->addWidget(live_);
    layout->addSpacing(6);

    auto *restructRow = new QHBoxLayout;
    restruct_ = new QCheckBox(this);
    restruct_->setObjectName(QStringLiteral("cb_restruct"));
    restructRow->addWidget(restruct_);
    moveCopy_ = new QComboBox(this);
    moveCopy_->setObjectName(QStringLiteral("cbb_movecopy"));
    // The two items start blank and get their captions in Retranslate, which needs them to exist.
    // Their order is fixed: index 0 moves and index 1 copies, and the code elsewhere tests the
    // index, not the caption.
    moveCopy_->addItems({QString(), QString()});
    restructRow->addWidget(moveCopy_);
    restructRow->addStretch(1);
    layout->addLayout(restructRow);

    auto *group = new QGridLayout;
    group->setContentsMargins(20, 0, 0, 0);
    baseLabel_ = new QLabel(this);
    baseLabel_->setObjectName(QStringLiteral("lbl_move1"));
    group->addWidget(baseLabel_, 0, 0, 1, 2);
    basePath_ = EditableBox(this, "ed_basepath");
    baseLabel_->setBuddy(basePath_);
    group->addWidget(basePath_, 1, 0);
    browse_ = new QToolButton(this);
    browse_->setObjectName(QStringLiteral("ibtn_brws2"));
    browse_->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    group->addWidget(browse_, 1, 1);
    moveAll_ = new QCheckBox(this);
    moveAll_->setObjectName(QStringLiteral("cb_moveall"));
    group->addWidget(moveAll_, 2, 0, 1, 2);
    delEmpty_ = new QCheckBox(this);
    delEmpty_->setObjectName(QStringLiteral("cb_delempty"));
    group->addWidget(delEmpty_, 3, 0, 1, 2);
    layout->addLayout(group);

    // Connected only after all the widgets exist, since UpdateControls uses the destination group
    // without checking for null.
    connect(restruct_, &QCheckBox::toggled, this, &TRenamerPanel::UpdateControls);
    connect(moveCopy_, &QComboBox::currentIndexChanged, this, &TRenamerPanel::UpdateControls);
    Retranslate();
    UpdateControls();
}

void TRenamerPanel::UpdateControls()
{
    const bool on = restruct_->isChecked();
    // Anything but index 1 counts as a move, including -1 when nothing is selected.
    const bool move = moveCopy_->currentIndex() != 1;
    for (QWidget *w : {static_cast<QWidget *>(baseLabel_), static_cast<QWidget *>(basePath_),
                       static_cast<QWidget *>(browse_), static_cast<QWidget *>(moveAll_)}) {
        w->setEnabled(on);
    }
    // A copy leaves its source files where they are, so it empties no folder and the option has no
    // use there. The box is only disabled and keeps its tick for a return to move mode.
    delEmpty_->setEnabled(on && move);
    moveAll_->setText(Text(move ? "dlg_ren_lbl_moveother" : "dlg_ren_lbl_copyother"));
}

void TRenamerPanel::Retranslate()
{
    const QString patternCaption = Text("dlg_ren_hint_format");
    // The label gets the decorated caption, while the accessible names and the tool tip use the
    // plain one.
    patternLabel_->setText(DecorateLangText(patternCaption, TLangDecoration::EditLabel));
    pattern_->setAccessibleName(patternCaption);
    pattern_->lineEdit()->setAccessibleName(patternCaption);
    pattern_->setToolTip(patternCaption);
    favourites_->setToolTip(Text("dlg_ren_but_favfmt_h"));
    favourites_->setAccessibleName(favourites_->toolTip());
    for (QAction *a : favourites_->menu()->actions()) {
        a->setText(GetLangStr(a->objectName()));
    }
    live_->setAccessibleName(Text("dlg_ren_lbl_live"));
    restruct_->setText(Text("dlg_ren_lbl_restruct"));
    moveCopy_->setItemText(0, Text("dlg_ren_mnu_restruct1"));
    moveCopy_->setItemText(1, Text("dlg_ren_mnu_restruct2"));
    moveCopy_->setAccessibleName(restruct_->text());
    const QString baseCaption = Text("dlg_ren_lbl_destfolder");
    baseLabel_->setText(DecorateLangText(baseCaption, TLangDecoration::EditLabel));
    basePath_->setAccessibleName(baseCaption);
    basePath_->lineEdit()->setAccessibleName(baseCaption);
    basePath_->lineEdit()->setPlaceholderText(Text("str_ren_ownfolder"));
    browse_->setToolTip(Text("dlg_ren_but_destfolder"));
    browse_->setAccessibleName(browse_->toolTip());
    delEmpty_->setText(Text("dlg_ren_lbl_del"));
    // The caption of the folder-content box depends on the mode and is set only in UpdateControls,
    // so a language change has to pass through it too.
    UpdateControls();
}

TRenamerTool::TRenamerTool(TModuleHost host, QObject *parent) : QObject(parent), host_(std::move(host)) {}

TRenamerTool::~TRenamerTool() = default;

QWidget *TRenamerTool::CreatePanel(QWidget *parent)
{
    // The parent widget owns the panel. The tool holds a QPointer that turns null when the panel
    // is destroyed, which is why the other methods test it first.
    panel_ = new TRenamerPanel(parent);
    // Must come before the connections below. Otherwise setting the pattern would trigger
    // storeSettings while the destination edit is still blank, and RestructRootFolder would be
    // overwritten before it is read.
    loadSettings();
    TRenamerPanel *p = panel_;
    // Of the page's options only the pattern affects the preview, so the others just store.
    connect(p->Pattern(), &QComboBox::editTextChanged, this, [this] {
        storeSettings();
        updatePreview();
    });
    connect(p->BasePath(), &QComboBox::editTextChanged, this, &TRenamerTool::storeSettings);
    for (QCheckBox *box : {p->Restructure(), p->MoveAll(), p->DeleteEmpty()}) {
        connect(box, &QCheckBox::toggled, this, &TRenamerTool::storeSettings);
    }
    connect(p->MoveCopy(), &QComboBox::currentIndexChanged, this, &TRenamerTool::storeSettings);
    // The add and sort commands change the list with the box's signals blocked, so this signal is
    // what gets their result saved.
    connect(p, &TRenamerPanel::favouritesChanged, this, &TRenamerTool::storeSettings);
    connect(p->Browse(), &QToolButton::clicked, this, &TRenamerTool::BrowseDestination);
    updatePreview();
    return p;
}

void TRenamerTool::loadSettings()
{
    const TMainSettings *s = host_.settings;
    if (!s || !panel_) {
        return;
    }
    SetItems(panel_->Pattern(), s->RenamerHistory);
    // Set after the items, because SetItems puts back the text the box had before.
    panel_->Pattern()->setEditText(s->RenameMask);
    SetItems(panel_->BasePath(), s->DestinationHistory);
    panel_->BasePath()->setEditText(s->RestructRootFolder);
    panel_->Restructure()->setChecked(s->RestructMode);
    // A stored value other than 1 falls back to index 0, so the box always shows one of its two
    // entries.
    panel_->MoveCopy()->setCurrentIndex(s->RestructType == 1 ? 1 : 0);
    panel_->MoveAll()->setChecked(s->RestructMoveAll);
    panel_->DeleteEmpty()->setChecked(s->RestructDelEmpty);
    // setChecked and setCurrentIndex send no signal when the value is unchanged, so the enabled
    // states are brought up to date explicitly.
    panel_->UpdateControls();
}

// Copies the whole page into the settings, whichever control changed, and runs on each keystroke
// in the two edits. The lists are rebuilt from the boxes, so the boxes decide what is kept.
void TRenamerTool::storeSettings()
{
    TMainSettings *s = host_.settings;
    if (!s || !panel_) {
        return;
    }
    s->RenameMask = panel_->Pattern()->currentText();
    s->RenamerHistory.clear();
    for (int i = 0; i < panel_->Pattern()->count(); ++i) {
        s->RenamerHistory << panel_->Pattern()->itemText(i);
    }
    s->RestructRootFolder = panel_->BasePath()->currentText();
    s->DestinationHistory.clear();
    for (int i = 0; i < panel_->BasePath()->count(); ++i) {
        s->DestinationHistory << panel_->BasePath()->itemText(i);
    }
    s->RestructMode = panel_->Restructure()->isChecked();
    s->RestructType = panel_->MoveCopy()->currentIndex() == 1 ? 1 : 0;
    s->RestructMoveAll = panel_->MoveAll()->isChecked();
    s->RestructDelEmpty = panel_->DeleteEmpty()->isChecked();
}

void TRenamerTool::Retranslate()
{
    if (panel_) {
        panel_->Retranslate();
    }
}

void TRenamerTool::CurrentFileChanged()
{
    updatePreview();
}

// The pattern as typed: not sanitised or cut, and no comparison with a file
// without tags; the dry run shows those.
void TRenamerTool::updatePreview()
{
    if (!panel_) {
        return;
    }
    // The host's hooks are optional and are tested before each call; without a current file the
    // preview is blank.
    const QString file = host_.currentFile ? host_.currentFile() : QString();
    if (file.isEmpty()) {
        panel_->Live()->clear();
        return;
    }
    // The record the list already holds is preferred; the file itself is read only when there is
    // none. If both fail, the preview is cleared so that it does not show the name of an earlier
    // file.
    std::unique_ptr<TMetaData> record = host_.listedRecord ? host_.listedRecord(file) : nullptr;
    if (!record) {
        record = ReadMetaData(file, true);
    }
    if (!record) {
        panel_->Live()->clear();
        return;
    }
    const TRenamePattern pattern(panel_->Pattern()->currentText());
    panel_->Live()->setText(pattern.Preview(*record));
}

void TRenamerTool::BrowseDestination()
{
    if (!panel_ || !host_.dialogs) {
        return;
    }
    // The dialog opens at the typed destination, or at the host's start folder when the edit is
    // blank.
    QString start = panel_->BasePath()->currentText().trimmed();
    if (start.isEmpty() && host_.startFolder) {
        start = host_.startFolder();
    }
    const QString folder = host_.dialogs->SelectFolder(Text("dlg_folderdest_title"), start, false, {});
    if (folder.isEmpty()) {
        return;
    }
    if (host_.setStartFolder) {
        host_.setStartFolder(folder);
    }
    // Ends the path with exactly one added slash where it lacks one: "D:/Music" becomes
    // "D:/Music/", while "D:/" stays. Changing the edit text also stores the settings through the
    // connection made in CreatePanel.
    panel_->BasePath()->setEditText(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

void TRenamerTool::Run(bool dryRun)
{
    // One run at a time. A host without a mayStart hook counts as allowing the start.
    if (run_ || !panel_ || (host_.mayStart && !host_.mayStart())) {
        return;
    }
    const QStringList files = host_.workList ? host_.workList() : QStringList();
    if (files.isEmpty()) {
        return;
    }
    if (host_.activateModule) {
        host_.activateModule(1);
    }
    TRenameOptions o;
    o.pattern = panel_->Pattern()->currentText();
    o.restructure = panel_->Restructure()->isChecked();
    o.copy = panel_->MoveCopy()->currentIndex() == 1;
    o.basePath = panel_->BasePath()->currentText();
    o.moveAll = panel_->MoveAll()->isChecked();
    o.deleteEmpty = panel_->DeleteEmpty()->isChecked();
    // Without settings these two options keep the defaults of TRenameOptions.
    if (host_.settings) {
        o.companionMask = host_.settings->RenameSupportExt;
        o.autoRename = host_.settings->AutorenameSupport;
    }
    o.workPath = host_.workPath ? host_.workPath() : QString();
    o.dryRun = dryRun;
    // A dry run names files from what the list shows; a real run reads
    // each file as it is now.
    if (dryRun && host_.listedRecord) {
        // The hook is captured by value, so the reader does not depend on this object. A file the
        // list has no record for is read from disk.
        o.readRecord = [listed = host_.listedRecord](const QString &fileName) {
            std::unique_ptr<TMetaData> record = listed(fileName);
            return record ? std::move(record) : ReadMetaData(fileName, true);
        };
    }
    o.releaseFile = host_.releaseFile;

    if (!dryRun) {
        // The patterns and folders really used come first in the lists.
        QStringList patterns;
        for (int i = 0; i < panel_->Pattern()->count(); ++i) {
            patterns << panel_->Pattern()->itemText(i);
        }
        // The list gets the trimmed pattern, while the run uses it exactly as typed.
        PutFirst(patterns, o.pattern.trimmed());
        SetItems(panel_->Pattern(), patterns);
        // The destination plays a part only when restructuring, so otherwise its list keeps its
        // order. A blank destination is skipped by PutFirst.
        if (o.restructure) {
            QStringList folders;
            for (int i = 0; i < panel_->BasePath()->count(); ++i) {
                folders << panel_->BasePath()->itemText(i);
            }
            PutFirst(folders, o.basePath.trimmed());
            SetItems(panel_->BasePath(), folders);
        }
        // SetItems blocked the signals that would normally save the new order, so it is stored
        // here.
        storeSettings();
    }

    const TToolHost host = host_.toolHost ? host_.toolHost() : TToolHost();
    // Nothing starts unless the tool host supplies busy.
    if (!host.busy) {
        return;
    }
    auto *run = new TRenamer(host, files, std::move(o), this);
    connect(run, &TRenamer::finished, this, [this, run](const TRenameReport &report) {
        // This handler runs inside a signal of the run itself, so deleting it at once would
        // destroy the sender in mid-call. The deletion waits for the event loop, which also keeps
        // the run alive while the report is passed on.
        run->deleteLater();
        // Cleared before the host and the listeners are told, so they already see Running() as
        // false and may start another run.
        run_ = nullptr;
        if (host_.commandDone) {
            host_.commandDone();
        }
        // The run may have changed the file on view or its name, so the preview is worked out
        // again.
        updatePreview();
        Q_EMIT finished(report);
    });
    // Set before Start, so that Running() is true during the call and a finish inside Start can
    // still reset it. Setting it afterwards would bring back a pointer to a run already due for
    // deletion.
    run_ = run;
    // A run that refuses to start is deleted here at once, and the tool returns to idle.
    if (!run->Start()) {
        run_ = nullptr;
        delete run;
    }
}
