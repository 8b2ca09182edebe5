/*
 * Builds the page where scripts and their actions are edited, and the run list that shows the same
 * script model. Selecting a script fills its settings and points the action model at it; selecting
 * an action fills the find, replace and flag fields. Edits go the other way, from a widget's
 * signal into the store, addressed by the current selection. loading_ keeps the two directions
 * apart: while code fills the fields, the text handlers write nothing back. Commands that add,
 * copy, move or delete change the store first and select a row afterwards, because indexes may
 * have shifted.
 */
#include "ui/tools/scripteditor.h"

#include "script/settings.h"
#include "ui/main/core/langbinder.h"
#include "ui/main/core/langformat.h"
#include "ui/main/core/language.h"
#include "ui/main/editordialogs.h"
#include "ui/tools/patternaids.h"
#include "ui/tools/scriptmodels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

QString Text(const char *key)
{
    return GetLangStr(QString::fromLatin1(key));
}

// The text stays empty until Retranslate() sets it, so the first build and a language change take
// the same path. The buddy is optional: the actions label is made before its view, and the run
// list's title has none.
QLabel *Label(QWidget *parent, const char *name, QWidget *buddy = nullptr)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    if (buddy) {
        l->setBuddy(buddy);
    }
    return l;
}

// Single selection of whole rows is what CurrentScript() and CurrentAction() build on: they look
// at one current row and ask whether it is selected.
QTreeView *MakeList(QWidget *parent, const char *name)
{
    auto *v = new QTreeView(parent);
    v->setObjectName(QString::fromLatin1(name));
    v->setRootIsDecorated(false);
    v->setUniformRowHeights(true);
    v->setAllColumnsShowFocus(true);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    return v;
}

// The items of the target list: the four groups, then the standard field
// names (IGNORE aside) in order.
QStringList TargetItems()
{
    QStringList names;
    for (const char *name : StandardFieldNames) {
        // Wrapped so that the characters are compared; == on two plain char pointers would compare
        // addresses.
        if (QLatin1String(name) != QLatin1String("IGNORE")) {
            names << QString::fromLatin1(name);
        }
    }
    // Sorted before the groups are put in front, so the groups stay on top in their own order.
    names.sort();
    return QStringList{QStringLiteral("--ALL"), QStringLiteral("--TAG"), QStringLiteral("--FILENAME"),
                       QStringLiteral("--FILEEXT")} +
           names;
}

} // namespace

// Turns the store's last error into a language text with the store's detail as its one argument.
// None gives an empty string, which warnIfFailed() takes as nothing to show. The switch has no
// default, so a compiler can warn when a new error value is not handled.
QString ScriptErrorText(const TScriptStore &store)
{
    const QString detail = store.LastErrorDetail();
    switch (store.LastError()) {
    case TScriptError::None:
        return QString();
    case TScriptError::EmptyName:
        return Text("msg_script_noname");
    case TScriptError::NameTaken:
        return FormatLangText(Text("msg_script_exists"), {detail});
    case TScriptError::NotAScript:
        return FormatLangText(Text("msg_script_notscript"), {detail});
    case TScriptError::WriteFailed:
        return FormatLangText(Text("msg_script_savefailed"), {detail});
    // These four share one general text, so only the detail can tell them apart.
    case TScriptError::ReadFailed:
    case TScriptError::CopyFailed:
    case TScriptError::RenameFailed:
    case TScriptError::DeleteFailed:
        return FormatLangText(Text("msg_script_failed"), {detail});
    }
    return QString();
}

// ---- The page

TScriptEditor::TScriptEditor(TScriptStore &store, TScriptListModel &scripts, QWidget *parent)
    : QWidget(parent), store_(store), scripts_(scripts), actions_(new TScriptActionModel(store, this)),
      dialogs_(&StandardEditorDialogs())
{
    // The widgets are built without texts; Retranslate() fills them in near the end.
    setObjectName(QStringLiteral("P_scriptset"));
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // Left: the scripts and their buttons.
    scriptView_ = MakeList(this, "BoxASetV");
    scriptView_->setModel(&scripts_);
    // Column 1 is the target, which has its own field on this page; the run list shows the column.
    scriptView_->setColumnHidden(1, true);
    scriptView_->setHeaderHidden(true);
    // Scripts are renamed in place, by the edit key or a click on a selected row. A refused name
    // comes back through renameRefused.
    scriptView_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    scriptView_->setMinimumWidth(200);
    auto *scriptButtons = new QHBoxLayout;
    scriptButtons->setSpacing(1);
    auto *newScript = button("btn_set_addscr1", QStyle::SP_FileIcon, "dlg_set03_but_new_h");
    connect(newScript, &QToolButton::clicked, this, &TScriptEditor::NewScript);
    auto *deleteScript = button("btn_set_delscr1", QStyle::SP_TrashIcon, "dlg_set03_but_del_h");
    connect(deleteScript, &QToolButton::clicked, this, &TScriptEditor::DeleteScript);
    auto *copyScript = button("btn_set_cpyscr1", QStyle::SP_FileDialogNewFolder, "dlg_set03_but_cpy_h");
    connect(copyScript, &QToolButton::clicked, this, &TScriptEditor::CopyScript);
    auto *loadScript = button("btn_set_loadscr", QStyle::SP_DialogOpenButton, "dlg_set03_but_load_h");
    connect(loadScript, &QToolButton::clicked, this, &TScriptEditor::LoadScript);
    auto *up = button("XGButton55", QStyle::SP_ArrowUp, "dlg_set03_but_up_h");
    // A lambda, because clicked passes its checked state, while MoveScript() needs a direction of
    // -1 or 1.
    connect(up, &QToolButton::clicked, this, [this] { MoveScript(-1); });
    auto *down = button("XGButton56", QStyle::SP_ArrowDown, "dlg_set03_but_down_h");
    connect(down, &QToolButton::clicked, this, [this] { MoveScript(1); });
    for (QToolButton *b : {newScript, deleteScript, copyScript, loadScript, up, down}) {
        scriptButtons->addWidget(b);
    }
    scriptButtons->addStretch(1);
    // New and Load are left out, so they stay usable when no script is selected or the list is
    // empty.
    scriptButtons_ = {deleteScript, copyScript, up, down};
    auto *left = new QVBoxLayout;
    left->addWidget(scriptView_, 1);
    left->addLayout(scriptButtons);
    // Spans both rows of the right-hand column: settings in row 0, actions in row 1.
    layout->addLayout(left, 0, 0, 2, 1);

    // Right: the selected script's settings, then its actions.
    auto *settings = new QGridLayout;
    target_ = new QComboBox(this);
    target_->setObjectName(QStringLiteral("ccb_target"));
    target_->setEditable(true);
    // Without this, Enter would add the typed text to the list. Other targets may be typed, but
    // the list keeps to TargetItems().
    target_->setInsertPolicy(QComboBox::NoInsert);
    target_->addItems(TargetItems());
    targetLabel_ = Label(this, "lbl_tr_target", target_);
    caseBox_ = new QComboBox(this);
    caseBox_->setObjectName(QStringLiteral("ccb_case"));
    // Five empty entries reserve the indexes 0 to 4; Retranslate() names them by position.
    for (int i = 0; i < 5; ++i) {
        caseBox_->addItem(QString());
    }
    caseLabel_ = Label(this, "lbl_tr_case", caseBox_);
    format_ = new TPatternEdit(this);
    format_->setObjectName(QStringLiteral("ed_tr_format"));
    format_->SetLeftButton(TPatternEdit::LeftButton::Placeholders);
    formatLabel_ = Label(this, "lbl_tr_format", format_);
    settings->addWidget(targetLabel_, 0, 0);
    settings->addWidget(target_, 0, 1);
    settings->addWidget(caseLabel_, 1, 0);
    settings->addWidget(caseBox_, 1, 1);
    settings->addWidget(formatLabel_, 2, 0);
    settings->addWidget(format_, 2, 1);
    settings->setColumnStretch(1, 1);
    layout->addLayout(settings, 0, 1);

    auto *actionsBox = new QVBoxLayout;
    actionsLabel_ = Label(this, "lbl_tr_actions");
    actionsBox->addWidget(actionsLabel_);
    actionView_ = MakeList(this, "BoxISetV");
    actionView_->setModel(actions_);
    // The view does not take ownership of a delegate, so the view is made its parent to have it
    // deleted.
    actionView_->setItemDelegate(new TScriptFlagDelegate(actionView_));
    // No cell editor opens here; find and replace are edited in the fields below the list.
    actionView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The header emits sectionClicked, which sorts the actions, only when its sections are
    // clickable.
    actionView_->header()->setSectionsClickable(true);
    // Otherwise the last column would take the spare width and its fixed 56 pixels would not hold.
    actionView_->header()->setStretchLastSection(false);
    actionView_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    actionView_->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    actionView_->header()->setSectionResizeMode(2, QHeaderView::Fixed);
    actionView_->header()->setSectionResizeMode(3, QHeaderView::Fixed);
    actionView_->header()->resizeSection(2, 56);
    actionView_->header()->resizeSection(3, 56);
    // Set only now because the view did not exist when the label was made.
    actionsLabel_->setBuddy(actionView_);
    actionsBox->addWidget(actionView_, 1);
    auto *actionButtons = new QHBoxLayout;
    actionButtons->setSpacing(1);
    // Kept as a member because it depends on a selected script, not on an action: scriptSelected()
    // enables it together with the settings.
    newAction_ = button("btn_set_addscr2", QStyle::SP_FileIcon, "dlg_set03_but_newact_h");
    connect(newAction_, &QToolButton::clicked, this, &TScriptEditor::NewAction);
    auto *deleteAction = button("btn_set_delscr2", QStyle::SP_TrashIcon, "dlg_set03_but_delact_h");
    connect(deleteAction, &QToolButton::clicked, this, &TScriptEditor::DeleteAction);
    auto *copyAction = button("btn_set_cpyscr2", QStyle::SP_FileDialogNewFolder, "dlg_set03_but_cpyact_h");
    connect(copyAction, &QToolButton::clicked, this, &TScriptEditor::CopyAction);
    auto *actionUp = button("XGButton51", QStyle::SP_ArrowUp, "dlg_set03_but_upact_h");
    connect(actionUp, &QToolButton::clicked, this, [this] { MoveAction(-1); });
    auto *actionDown = button("XGButton52", QStyle::SP_ArrowDown, "dlg_set03_but_downact_h");
    connect(actionDown, &QToolButton::clicked, this, [this] { MoveAction(1); });
    for (QToolButton *b : {newAction_, deleteAction, copyAction, actionUp, actionDown}) {
        actionButtons->addWidget(b);
    }
    actionButtons->addStretch(1);
    actionButtons_ = {deleteAction, copyAction, actionUp, actionDown};
    actionsBox->addLayout(actionButtons);

    auto *fields = new QGridLayout;
    find_ = new QLineEdit(this);
    find_->setObjectName(QStringLiteral("ed_orig"));
    findLabel_ = Label(this, "lbl_tr_orig", find_);
    replace_ = new QLineEdit(this);
    replace_->setObjectName(QStringLiteral("ed_new"));
    replaceLabel_ = Label(this, "lbl_tr_new", replace_);
    fields->addWidget(findLabel_, 0, 0);
    fields->addWidget(find_, 0, 1);
    fields->addWidget(replaceLabel_, 1, 0);
    fields->addWidget(replace_, 1, 1);
    fields->setColumnStretch(1, 1);
    actionsBox->addLayout(fields);
    auto *flags = new QHBoxLayout;
    caseSensitive_ = new QCheckBox(this);
    caseSensitive_->setObjectName(QStringLiteral("cb_case"));
    words_ = new QCheckBox(this);
    words_->setObjectName(QStringLiteral("cb_words"));
    regexp_ = new QCheckBox(this);
    regexp_->setObjectName(QStringLiteral("cb_regexp"));
    flags->addWidget(caseSensitive_);
    flags->addWidget(words_);
    flags->addWidget(regexp_);
    flags->addStretch(1);
    actionsBox->addLayout(flags);
    layout->addLayout(actionsBox, 1, 1);
    // The spare width is shared as 2 to 5: of 1050 pixels, roughly 300 go to the scripts and 750
    // to the right side. Row 1 takes the spare height, so the settings keep their natural height.
    layout->setColumnStretch(0, 2);
    layout->setColumnStretch(1, 5);
    layout->setRowStretch(1, 1);

    // What the user changes goes to the store at once.
    connect(scriptView_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TScriptEditor::scriptSelected);
    // setModel() gives a view a new selection model, so these connections must come after the
    // models are set.
    connect(actionView_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TScriptEditor::actionSelected);
    // A model reset drops the current row without emitting currentRowChanged, so the fields are
    // refreshed from the reset itself.
    connect(actions_, &QAbstractItemModel::modelReset, this, &TScriptEditor::actionSelected);
    connect(&store_, &TScriptStore::listReset, this, &TScriptEditor::reselect);
    // A renamed script stays the one chosen.
    connect(&store_, &TScriptStore::scriptChanged, this, [this](int index) {
        // reselect() looks the script up by currentAlias_; with the old name left there, the next
        // listReset would lose the selection.
        if (index == CurrentScript()) {
            currentAlias_ = store_.Script(index)->alias;
        }
    });
    connect(&scripts_, &TScriptListModel::renameRefused, this, &TScriptEditor::warnIfFailed);
    connect(target_, &QComboBox::editTextChanged, this, [this](const QString &text) {
        // This signal also comes when scriptSelected() sets the text, and showing a script must
        // not store it again.
        if (loading_) {
            return;
        }
        // Field names are upper case, whatever is typed.
        if (text != text.toUpper()) {
            // setText() moves the cursor to the end, so its position is kept and put back to let
            // typing go on in mid-word.
            QLineEdit *edit = target_->lineEdit();
            const int cursor = edit->cursorPosition();
            // Runs this handler again with the upper-case text. Typing "a" comes in as "a", the
            // inner call gets "A" and stores it, and the outer call returns without storing
            // anything.
            edit->setText(text.toUpper());
            edit->setCursorPosition(cursor);
            return;
        }
        store_.SetTarget(CurrentScript(), text);
    });
    // activated comes only from the user's choice, not from setCurrentIndex(), so loading_ need
    // not be checked.
    connect(caseBox_, &QComboBox::activated, this, [this](int index) { store_.SetCase(CurrentScript(), index); });
    connect(format_, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!loading_) {
            store_.SetFormat(CurrentScript(), text);
        }
    });
    // Guarded like the format. The field is disabled while no action is selected, so typed text
    // has an action to go to.
    connect(find_, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!loading_) {
            store_.SetActionFind(CurrentAction(), text);
        }
    });
    connect(replace_, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!loading_) {
            store_.SetActionReplace(CurrentAction(), text);
        }
    });
    for (QCheckBox *box : {caseSensitive_, words_, regexp_}) {
        // clicked is not emitted by setChecked(), so actionSelected() can fill the boxes without
        // writing to the store.
        connect(box, &QCheckBox::clicked, this, &TScriptEditor::flagsClicked);
    }
    connect(actionView_->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        const int script = CurrentScript();
        // Only the two text columns sort; for columns 2 and 3 the first test fails and
        // SortActions() is not called. After a sort the model takes the script's actions again and
        // the first row is selected.
        if (column <= 1 && store_.SortActions(script, column)) {
            actions_->SetScript(script);
            if (actions_->rowCount() > 0) {
                SelectAction(actions_->ItemAt(0));
            }
        }
    });
    // The field handlers don't look at any result of the store's setters, so a failed write is
    // reported through this signal.
    connect(&store_, &TScriptStore::saveFailed, this, [this] { warnIfFailed(); });

    // With the texts in place, scriptSelected() brings the page to its state without a selection:
    // fields empty and disabled.
    Retranslate();
    scriptSelected();
}

// The hint's key is kept as a property, so Retranslate() can find the button and set its tooltip
// without a member for each one. The icon is a QStyle::StandardPixmap passed as an int, which lets
// the header do without QStyle.
QToolButton *TScriptEditor::button(const char *name, int icon, const char *hintKey)
{
    auto *b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(style()->standardIcon(QStyle::StandardPixmap(icon)));
    b->setAutoRaise(true);
    b->setProperty("hintKey", QString::fromLatin1(hintKey));
    return b;
}

void TScriptEditor::SetDialogs(TEditorDialogs *dialogs)
{
    // The pointer is not owned: the caller's object must live as long as the page uses it.
    dialogs_ = dialogs ? dialogs : &StandardEditorDialogs();
}

void TScriptEditor::Retranslate()
{
    // The search covers all descendants, so tool buttons not made by button() can turn up too;
    // they have no hintKey and are skipped.
    for (QToolButton *b : findChildren<QToolButton *>()) {
        const QString key = b->property("hintKey").toString();
        if (!key.isEmpty()) {
            b->setToolTip(GetLangStr(key));
            // The buttons show only an icon, so assistive tools get the tooltip as their name.
            b->setAccessibleName(b->toolTip());
        }
    }
    auto labelText = [](const char *key) { return DecorateLangText(Text(key), TLangDecoration::EditLabel); };
    targetLabel_->setText(labelText("dlg_set03_lbl_field"));
    caseLabel_->setText(labelText("dlg_set03_lbl_case"));
    formatLabel_->setText(labelText("dlg_set03_lbl_format"));
    actionsLabel_->setText(Text("dlg_set03_lbl_replace"));
    findLabel_->setText(labelText("dlg_set03_grid01_Orig"));
    replaceLabel_->setText(labelText("dlg_set03_grid01_Rep"));
    caseSensitive_->setText(Text("dlg_set03_lbl_useCase"));
    words_->setText(Text("dlg_set03_lbl_words"));
    regexp_->setText(Text("dlg_set03_lbl_regexp"));
    const int caseIndex = caseBox_->currentIndex();
    for (int i = 0; i < 5; ++i) {
        // The keys count from 1: index 0 reads dlg_set03_mnu_case01 and index 4
        // dlg_set03_mnu_case05. The temporary byte array lives until Text() has returned.
        caseBox_->setItemText(i, Text(QStringLiteral("dlg_set03_mnu_case0%1").arg(i + 1).toLatin1().constData()));
    }
    caseBox_->setCurrentIndex(caseIndex);
    const char *headers[] = {"dlg_set03_grid01_Orig", "dlg_set03_grid01_Rep", "dlg_set03_grid01_usecase",
                             "dlg_set03_grid01_Words"};
    // The position in the array is the column number, so the order must match the action model's
    // columns.
    for (int i = 0; i < 4; ++i) {
        actions_->setHeaderData(i, Qt::Horizontal, Text(headers[i]), Qt::DisplayRole);
    }
    actions_->SetValueTexts(Text("str_value_space"), Text("str_value_empty"));
    actions_->SetMarkNames(Text("dlg_set03_lbl_useCase"), Text("dlg_set03_lbl_words"), Text("dlg_set03_lbl_regexp"));
    scriptView_->setAccessibleName(Text("dlg_set03_title"));
    actionView_->setAccessibleName(Text("dlg_set03_lbl_replace"));
    target_->setAccessibleName(Text("dlg_set03_lbl_field"));
    // The line edit inside an editable combo box is a widget of its own and takes the typing, so
    // it needs the name as well.
    target_->lineEdit()->setAccessibleName(Text("dlg_set03_lbl_field"));
    format_->Retranslate();
}

// The row doubles as the store's index. A current row that is not selected counts as none, so both
// are tested.
int TScriptEditor::CurrentScript() const
{
    const QModelIndex current = scriptView_->currentIndex();
    return current.isValid() && scriptView_->selectionModel()->isSelected(current) ? current.row() : -1;
}

void TScriptEditor::SelectScript(int index)
{
    // Any index outside the list means no selection, such as the -1 that DeleteScript() works out
    // when the store is empty.
    if (index < 0 || index >= scripts_.rowCount()) {
        scriptView_->selectionModel()->clear();
        scriptSelected();
        return;
    }
    const QModelIndex at = scripts_.index(index, 0);
    scriptView_->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scriptView_->scrollTo(at);
    // The same row again (after a reset) shows the script again too.
    scriptSelected();
}

// A row of the action list is not a store index; ItemAt() translates it. If the script's first
// action is item 12, row 0 gives 12.
int TScriptEditor::CurrentAction() const
{
    const QModelIndex current = actionView_->currentIndex();
    if (!current.isValid() || !actionView_->selectionModel()->isSelected(current)) {
        return -1;
    }
    return actions_->ItemAt(current.row());
}

// The action model must already show the item's script: RowOf() looks among its rows, and an item
// without a row clears the selection and the fields.
void TScriptEditor::SelectAction(int item)
{
    const int row = actions_->RowOf(item);
    if (row < 0) {
        actionView_->selectionModel()->clear();
        actionSelected();
        return;
    }
    const QModelIndex at = actions_->index(row, 0);
    actionView_->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    actionView_->scrollTo(at);
    actionSelected();
}

void TScriptEditor::scriptSelected()
{
    const int script = CurrentScript();
    // g is null when there is no script to show; each use below then falls back to an empty or
    // disabled state.
    const TActGrp *g = store_.Script(script);
    currentAlias_ = g ? g->alias : QString();
    loading_ = true;
    target_->setEditText(g ? g->target : QString());
    // A stored value outside 0 to 4 shows as the nearest entry, 9 as entry 4 for instance. The
    // stored value itself is not changed by showing it.
    caseBox_->setCurrentIndex(g ? std::clamp<int>(g->cc, 0, 4) : 0);
    format_->setText(g ? g->fmt : QString());
    for (QWidget *w : std::initializer_list<QWidget *>{target_, caseBox_, format_, actionView_, newAction_}) {
        w->setEnabled(g != nullptr);
    }
    // Cleared before the actions are shown, because actionSelected() sets and clears the same flag
    // itself.
    loading_ = false;
    actions_->SetScript(script);
    if (actions_->rowCount() > 0) {
        SelectAction(actions_->ItemAt(0));
    } else {
        actionSelected();
    }
    updateButtons();
}

void TScriptEditor::actionSelected()
{
    const TActItem *a = store_.Action(CurrentAction());
    loading_ = true;
    find_->setText(a ? a->str1 : QString());
    replace_->setText(a ? a->str2 : QString());
    find_->setEnabled(a != nullptr);
    replace_->setEnabled(a != nullptr);
    // regexp_ is filled first because the state of words_ is worked out from it below.
    regexp_->setChecked(a && a->re);
    caseSensitive_->setChecked(a && a->cs);
    words_->setChecked(a && a->ww);
    words_->setEnabled(!regexp_->isChecked());
    loading_ = false;
    updateButtons();
}

void TScriptEditor::updateButtons()
{
    // The two levels are separate: for a script without actions, its own buttons work while those
    // for an action are grey.
    const bool script = CurrentScript() >= 0;
    const bool action = CurrentAction() >= 0;
    for (QAbstractButton *b : std::as_const(scriptButtons_)) {
        b->setEnabled(script);
    }
    for (QAbstractButton *b : std::as_const(actionButtons_)) {
        b->setEnabled(action);
    }
    for (QCheckBox *box : {caseSensitive_, regexp_}) {
        box->setEnabled(action);
    }
    // words_ needs both a selected action and regexp_ switched off. Disabling the box leaves its
    // check mark as it was.
    words_->setEnabled(action && !regexp_->isChecked());
}

// The list was rebuilt (by an operation, or by a change of the folder made
// outside): the same script stays selected when it is still there.
void TScriptEditor::reselect()
{
    // Searched by name because indexes shift: when a script above it disappears, the one at 3 is
    // found at 2. An empty name means nothing was selected.
    SelectScript(currentAlias_.isEmpty() ? -1 : store_.IndexOf(currentAlias_));
}

void TScriptEditor::flagsClicked()
{
    words_->setEnabled(!regexp_->isChecked());
    const int item = CurrentAction();
    if (item >= 0) {
        // The three states are sent together, whichever box was clicked; words_ sends its check
        // mark even while it is disabled.
        store_.SetActionFlags(item, regexp_->isChecked(), caseSensitive_->isChecked(), words_->isChecked());
    }
}

// Can be called without checking for a failure first, since an empty text shows no warning.
void TScriptEditor::warnIfFailed()
{
    const QString text = ScriptErrorText(store_);
    if (!text.isEmpty()) {
        dialogs_->Warning(window(), text);
    }
}

void TScriptEditor::NewScript()
{
    const int index = store_.NewScript();
    SelectScript(index);
    warnIfFailed();
}

void TScriptEditor::DeleteScript()
{
    const int index = CurrentScript();
    if (index < 0) {
        return;
    }
    // Cleared first, so that a listReset during the deletion makes reselect() drop the selection
    // instead of searching for the old name.
    currentAlias_.clear();
    // Of five scripts, deleting row 1 selects the new row 1, deleting row 4 selects row 3.
    // Deleting the only script gives -1, which empties the page. If the deletion fails and the
    // count stays, the same row is selected again.
    const bool ok = store_.DeleteScript(index);
    // The row below takes its place, else the one above.
    SelectScript(index < store_.Count() ? index : store_.Count() - 1);
    if (!ok) {
        warnIfFailed();
    }
}

void TScriptEditor::CopyScript()
{
    const int index = CurrentScript();
    if (index < 0) {
        return;
    }
    const int copy = store_.CopyScript(index);
    if (copy < 0) {
        warnIfFailed();
        return;
    }
    SelectScript(copy);
}

void TScriptEditor::LoadScript()
{
    QString folder = store_.Folder();
    // Without this cut, "cfg/scripts/" would lose only its last slash in the step below and give
    // "cfg/scripts"; with it the result is "cfg".
    if (folder.endsWith(QLatin1Char('/'))) {
        folder.chop(1);
    }
    // The settings folder, where the scripts folder lies.
    const QString start = folder.section(QLatin1Char('/'), 0, -2);
    const QString file = dialogs_->OpenFile(window(), Text("dlg_set03_but_load_h"), start,
                                            Text("dlg_set03_filter") + QStringLiteral(" (*.mxt)"));
    // An empty name means the dialog was cancelled, which is no error and needs no warning.
    if (file.isEmpty()) {
        return;
    }
    const int index = store_.LoadFrom(file);
    if (index < 0) {
        warnIfFailed();
        return;
    }
    SelectScript(index);
}

void TScriptEditor::MoveScript(int delta)
{
    // The selection follows the script to its new index, so the button can be pressed again and
    // again. A negative answer leaves the selection alone and gives no warning.
    const int moved = store_.MoveScript(CurrentScript(), delta);
    if (moved >= 0) {
        SelectScript(moved);
    }
}

void TScriptEditor::NewAction()
{
    const int script = CurrentScript();
    const int item = store_.AddAction(script);
    if (item < 0) {
        return;
    }
    // The model has to take the script's actions again first, or SelectAction() could find no row
    // for the new item.
    actions_->SetScript(script);
    SelectAction(item);
}

void TScriptEditor::DeleteAction()
{
    const int item = CurrentAction();
    if (item < 0) {
        return;
    }
    const int script = CurrentScript();
    // The store names the item to select next; if it has no row, SelectAction() empties the
    // fields.
    const int next = store_.DeleteAction(item);
    actions_->SetScript(script);
    SelectAction(next);
}

void TScriptEditor::CopyAction()
{
    const int item = CurrentAction();
    if (item < 0) {
        return;
    }
    // The index to select comes from the store's answer, because item may no longer fit once a
    // copy has been added.
    const int original = store_.CopyAction(item);
    actions_->SetScript(CurrentScript());
    SelectAction(original);
}

void TScriptEditor::MoveAction(int delta)
{
    const int moved = store_.MoveAction(CurrentAction(), delta);
    if (moved < 0) {
        return;
    }
    // Same order as in NewAction(): refresh the rows, then look up the moved item among them.
    actions_->SetScript(CurrentScript());
    SelectAction(moved);
}

// ---- The run list

TScriptRunList::TScriptRunList(TScriptListModel &scripts, QWidget *parent) : QWidget(parent)
{
    // Shares the script model with the editor page but has its own selection, so choosing a row
    // here does not change the script being edited.
    setObjectName(QStringLiteral("P_script"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(2);
    auto *top = new QHBoxLayout;
    title_ = Label(this, "lbl_trans_title");
    menuButton_ = new QToolButton(this);
    menuButton_->setObjectName(QStringLiteral("btn_trans_set"));
    menuButton_->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    menuButton_->setAutoRaise(true);
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    menu_ = new QMenu(menuButton_);
    menu_->setObjectName(QStringLiteral("m_trans"));
    // The order of these three actions matters: Retranslate() gives them their texts by position.
    QAction *add = menu_->addAction(QString());
    add->setObjectName(QStringLiteral("btn_set_addscr3"));
    QAction *edit = menu_->addAction(QString());
    edit->setObjectName(QStringLiteral("btn_trans_edit"));
    QAction *minimize = menu_->addAction(QString());
    minimize->setObjectName(QStringLiteral("btn_trans_close"));
    menuButton_->setMenu(menu_);
    connect(add, &QAction::triggered, this, &TScriptRunList::addRequested);
    // With -1 the library opens the editor and leaves the script selected there as it is.
    connect(edit, &QAction::triggered, this, [this] { Q_EMIT editRequested(-1); });
    connect(minimize, &QAction::triggered, this, &TScriptRunList::minimizeRequested);
    top->addWidget(title_, 1);
    top->addWidget(menuButton_);
    layout->addLayout(top);

    view_ = MakeList(this, "BoxARunV");
    view_->setModel(&scripts);
    // A double click opens the editor here, so it must not start a rename in the cell.
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->header()->setStretchLastSection(true);
    view_->header()->resizeSection(0, 180);
    connect(view_, &QTreeView::doubleClicked, this,
            [this](const QModelIndex &index) { Q_EMIT editRequested(index.row()); });
    layout->addWidget(view_, 1);
    Retranslate();
}

void TScriptRunList::Retranslate()
{
    title_->setText(Text("dlg_main_tbut_trans_h"));
    menuButton_->setToolTip(Text("dlg_trans_but_set_h"));
    menuButton_->setAccessibleName(menuButton_->toolTip());
    const QList<QAction *> actions = menu_->actions();
    actions[0]->setText(Text("dlg_trans_mnu_add"));
    actions[1]->setText(Text("dlg_trans_mnu_edit"));
    actions[2]->setText(Text("dlg_trans_mnu_min"));
    // The header texts belong to the shared model, but only this list shows them, as the editor
    // page hides its header.
    view_->model()->setHeaderData(0, Qt::Horizontal, Text("dlg_set03_col_script"), Qt::DisplayRole);
    view_->model()->setHeaderData(1, Qt::Horizontal, Text("dlg_set03_col_target"), Qt::DisplayRole);
    view_->setAccessibleName(Text("dlg_main_tbut_trans_h"));
}
