/*
 * Shows the file list as a tree over TFileListModel, with a filter bar above it and menus for
 * sorting, grouping and columns. Commands that reorder the list go through rearrange, which holds
 * the model's rebuilds, runs the command and then rebuilds once. The model's rowsRebuilt leads to
 * afterRebuild, which brings expansion, sort mark and selection back, the latter from reported_,
 * the entries selectionChanged last dealt with. A regroup of a large list runs in slices from a
 * timer, and rearrange completes one still under way before its own command. The column layout is
 * kept in columns_: the header is stored there before columns change and restored from there
 * afterwards.
 */
#include "ui/main/filelistview.h"

#include "controls/flatcombo.h"
#include "controls/flatpanel.h"
#include "metadata/bridge/bridge.h"
#include "script/settings.h"
#include "script/textutil.h"
#include "ui/main/core/langformat.h"
#include "ui/main/core/language.h"
#include "ui/main/listdelegate.h"
#include "ui/main/listdialogs.h"
#include "ui/tools/patternaids.h"

#include <QActionGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <stop_token>

namespace {
// Hours are not wrapped into days; from 100 hours on they take three digits.
QString TotalLength(int64_t ms)
{
    // The part below a second is dropped, not rounded. 3,725,999 ms gives s = 3725 and h = 1, then
    // 62 % 60 = 2 minutes and 3725 % 60 = 5 seconds: "01:02:05".
    const int64_t s = ms / 1000;
    const int64_t h = s / 3600;
    return QStringLiteral("%1:%2:%3")
        .arg(h, h < 100 ? 2 : 3, 10, QLatin1Char('0'))
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

// A language text, or the name itself where the language has none.
QString FieldCaption(const QString &name)
{
    // A name with a leading underscore keeps it, so "_cover" asks for "str_field__cover".
    const QString text = GetLangStr(QStringLiteral("str_field_") + name.toLower());
    return text == QLatin1String("(n/a)") ? name : text;
}

// The width of column 0 while no group rows show. With group rows afterRebuild adds two
// indentation steps: 28 + 2 * 12 = 52.
constexpr int kCoverColumnWidth = 28;

QString Text(const char *key)
{
    return GetLangStr(QString::fromLatin1(key));
}

// The items of the sort menu: each names a field, "shuffle" the shuffle.
constexpr const char *kSortItems[] = {"shuffle", "filename", "artist",   "title",     "track",     "album",
                                      "albumartist", "year", "bpm",      "initialkey", "contentgroup", "filepath",
                                      "_cover",  "_length",  "_filesize", "_filedate"};
} // namespace

// Without a list the view makes and owns one. list_ is set from ownList_, so ownList_ has to be
// declared ahead of it in the class. A list passed in is not owned and must outlive the view,
// because the model keeps a reference to it.
TFileListView::TFileListView(TListColumns &columns, FileList *list, QWidget *parent)
    : QWidget(parent), columns_(columns), ownList_(list ? nullptr : std::make_unique<FileList>()),
      list_(list ? list : ownList_.get())
{
    setObjectName(QStringLiteral("FileListView"));
    model_ = new TFileListModel(columns_, *list_, this);
    // Single shot with interval 0: the timeout comes on a later turn of the event loop, and
    // regroupStep starts the timer again while work is left. Input gets its turn between two
    // slices.
    regroupTimer_ = new QTimer(this);
    regroupTimer_->setSingleShot(true);
    regroupTimer_->setInterval(0);
    connect(regroupTimer_, &QTimer::timeout, this, &TFileListView::regroupStep);
    // A new list makes a regroup of the old one pointless.
    connect(list_, &FileList::cleared, this, &TFileListView::CancelRegroup);
    tree_ = new TListTree(this);
    tree_->setObjectName(QStringLiteral("FileTree"));
    // The model is set before anything asks for the selection model or the header's sections:
    // setModel makes a new selection model, and the sections come from the model's columns.
    tree_->setModel(model_);
    tree_->setUniformRowHeights(true); // keeps 100,000 rows cheap to lay out
    tree_->setAlternatingRowColors(false); // the delegate alternates by sibling
    tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    tree_->setRootIsDecorated(false);
    tree_->setIndentation(12);
    // A group row's double click selects its files instead.
    tree_->setExpandsOnDoubleClick(false);
    tree_->setAllColumnsShowFocus(true);
    tree_->setSortingEnabled(false);
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    QHeaderView *header = tree_->header();
    header->setSectionsMovable(true);
    // Column 0, the cover mark, stays at the left edge while the other columns can be dragged.
    header->setFirstSectionMovable(false);
    // Sorting is off in the tree (the list sorts itself), which leaves its
    // header deaf to clicks unless told otherwise.
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // Section -1 shows no mark; updateSortIndicator sets the real one after each rebuild.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    header->setStretchLastSection(false);
    header->setHighlightSections(false);
    header->setMinimumSectionSize(10);

    buildFilterBar();
    buildMenus();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(filterBar_);
    layout->addWidget(tree_, 1);

    RestoreHeader();
    order_.Settings().columns.clear();
    refreshColumnTexts();

    connect(header, &QHeaderView::sectionClicked, this, &TFileListView::HeaderClicked);
    connect(header, &QHeaderView::customContextMenuRequested, this, [this, header](const QPoint &pos) {
        // The menu lives until the end of this lambda. exec blocks until it closes, so the chosen
        // action's slot has run by then.
        const std::unique_ptr<QMenu> menu = ColumnMenu(header->logicalIndexAt(pos));
        menu->exec(header->mapToGlobal(pos));
    });
    // Dragging one section shifts the positions of those it passes, so the whole header is stored,
    // not just the moved column.
    connect(header, &QHeaderView::sectionMoved, this, [this] { StoreHeader(); });
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        // Hiding a section reports a width of 0. The stored width has to survive that, as
        // RestoreHeader gives it back to the section.
        if (width > 0 && column < columns_.Count()) {
            columns_.SetWidth(column, width);
        }
    });
    connect(model_, &TFileListModel::EditFailed, this, &TFileListView::EditRefused);
    connect(model_, &TFileListModel::rowsRebuilt, this, &TFileListView::afterRebuild);
    // The column is captured when the signal arrives, because the current cell may be another one
    // by the time the queued part runs. The entry goes along by id, not by index, since a rebuild
    // in between would make an index stale.
    connect(model_, &TFileListModel::cellEdited, this, [this](EntryId id) {
        // Once the editor has closed: on to the next file's same column.
        QMetaObject::invokeMethod(
            this,
            [this, id, column = tree_->currentIndex().column()] {
                if (!selectNext_ || SelectedEntries().size() != 1) {
                    return;
                }
                // An entry that has left the view gives an invalid index, indexBelow then gives
                // one too, and the selection stays as it is.
                QModelIndex next = tree_->indexBelow(model_->IndexOfEntry(id, column));
                if (next.isValid() && model_->IsGroupRow(next)) {
                    // indexBelow steps over the files of a collapsed group, so the group is opened
                    // before its first file is asked for.
                    tree_->expand(next.siblingAtColumn(0));
                    next = tree_->indexBelow(next);
                }
                if (next.isValid() && !model_->IsGroupRow(next)) {
                    SelectEntry(model_->EntryIdOf(next));
                    // SelectEntry picks its column from the current cell; this puts the current
                    // cell back in the column that was edited, ready for the next edit.
                    tree_->setCurrentIndex(next.siblingAtColumn(column));
                }
            },
            Qt::QueuedConnection);
    });
    connect(tree_, &QTreeView::doubleClicked, this, &TFileListView::onDoubleClicked);
    // This holds for the selection model made by setModel above. Setting another model on the tree
    // would bring a new selection model and need a new connection.
    connect(tree_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TFileListView::selectionChanged);
    connect(tree_, &QWidget::customContextMenuRequested, this, &TFileListView::showContextMenu);

    // The tree turns its keys into these callbacks, so the checks for running work stay here, in
    // MoveSelected and RemoveSelected.
    TListTree::Keys keys;
    keys.selectAll = [this] { SelectAll(); };
    keys.moveRows = [this](bool up) { MoveSelected(up); };
    keys.nextFile = [this] { NextFile(); };
    keys.removeRows = [this] { RemoveSelected(); };
    keys.groups = [this](bool expand) { ExpandGroups(expand); };
    // Whether the group row is itself selected decides what happens to the rest: if it is, its
    // files replace the selection, otherwise they are added to it.
    keys.selectGroup = [this](const QModelIndex &group) {
        selectGroupFiles(group, tree_->selectionModel()->isSelected(group));
    };
    keys.grouped = [this] { return model_->Grouped() || model_->ShowingDuplicates(); };
    tree_->SetKeys(std::move(keys));
    // Called by hand once, since no rebuild has been signalled yet: the cover column's width, the
    // decoration and the sort mark need their first state.
    afterRebuild();
}

// Left to QWidget's destructor, the children would go after the members, ownList_ among them,
// while the model still referred to the list. The tree goes first because it uses the model.
TFileListView::~TFileListView()
{
    // The model goes before a list of our own.
    delete tree_;
    tree_ = nullptr;
    delete model_;
    model_ = nullptr;
}

QTreeView &TFileListView::Tree()
{
    return *tree_;
}

QLineEdit &TFileListView::FilterEdit()
{
    // The line edit exists because buildFilterBar makes the box editable; nothing may call this
    // before that.
    return *filterBox_->lineEdit();
}

void TFileListView::SetBusyHooks(const TBusyHooks &hooks)
{
    // Both keep the hooks: the view for the search for duplicates, the model for edits of cells.
    busy_ = hooks;
    model_->SetBusyHooks(hooks);
}

void TFileListView::SetBatchRunning(bool running)
{
    // The flag is stored before MayStartCommand is asked, so that the model's editable state
    // follows the new value. SetWorkersRunning keeps the same order.
    batch_ = running;
    model_->SetEditable(MayStartCommand());
}

void TFileListView::SetWorkersRunning(bool running)
{
    workers_ = running;
    model_->SetEditable(MayStartCommand());
}

void TFileListView::buildFilterBar()
{
    auto *filterBar = new TFlatPanel(this);
    filterBar->setObjectName(QStringLiteral("P_find"));
    filterBar->SetBorder(0);
    filterBar_ = filterBar;
    filterBox_ = new TFlatComboBox(filterBar_);
    filterBox_->setObjectName(QStringLiteral("ed_find"));
    filterBox_->setEditable(true);
    filterBox_->setInsertPolicy(QComboBox::NoInsert);
    filterBox_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    FilterEdit().setPlaceholderText(Text("str_filter_hint"));
    FilterEdit().setClearButtonEnabled(true);
    // The placeholders for a pattern, with the filter's favourites buttons;
    // the pop-up opens upwards when the list runs to the screen's foot.
    QAction *placeholders =
        FilterEdit().addAction(style()->standardIcon(QStyle::SP_FileDialogListView), QLineEdit::LeadingPosition);
    placeholders->setObjectName(QStringLiteral("ed_find_placeholders"));
    placeholders->setText(Text("dlg_placehold_title"));
    placeholders->setToolTip(placeholders->text());
    connect(placeholders, &QAction::triggered, this, [this] { OpenPlaceholders(filterBox_, true, true); });
    filterBox_->setAccessibleName(Text("str_filter_hint"));
    FilterEdit().setAccessibleName(Text("str_filter_hint"));

    auto *fieldBox = new TFlatComboBox(filterBar_);
    fieldBox_ = fieldBox;
    fieldBox_->setObjectName(QStringLiteral("ccb_findfield"));
    fieldBox_->setEditable(true);
    fieldBox_->setInsertPolicy(QComboBox::NoInsert);
    QStringList names;
    for (const char *name : StandardFieldNames) {
        // "IGNORE" is in the table of standard names but is not offered as a field to search.
        if (QLatin1String(name) != QLatin1String("IGNORE")) {
            names << QString::fromLatin1(name);
        }
    }
    // Sorted before the three "--" entries are put in front, so those stay on top and index 0 is
    // "--ALL".
    names.sort();
    fieldBox_->addItems(QStringList{QStringLiteral("--ALL"), QStringLiteral("--TAG"), QStringLiteral("--FILENAME")} +
                        names);
    fieldBox_->setCurrentIndex(0);
    fieldBox_->setToolTip(Text("dlg_find_fields_h"));
    fieldBox_->setAccessibleName(Text("dlg_find_fields_h"));
    fieldBox_->lineEdit()->setAccessibleName(Text("dlg_find_fields_h"));
    fieldBox_->setMinimumContentsLength(10);
    // Field names are upper case, whatever is typed.
    connect(fieldBox_->lineEdit(), &QLineEdit::textEdited, this, [this](const QString &text) {
        // textEdited comes from typing, not from setText, so the handler does not call itself. The
        // comparison skips text that is upper case already, as setText would move the cursor to
        // the end and drop the undo history.
        if (text != text.toUpper()) {
            QLineEdit *edit = fieldBox_->lineEdit();
            const int cursor = edit->cursorPosition();
            edit->setText(text.toUpper());
            edit->setCursorPosition(cursor);
        }
    });

    // The options are short marks, named in full by their hints.
    auto toggle = [this](const char *name, const char *key, const QString &mark) {
        auto *b = new QToolButton(filterBar_);
        b->setObjectName(QString::fromLatin1(name));
        b->setCheckable(true);
        b->setText(mark);
        b->setToolTip(Text(key));
        b->setAccessibleName(Text(key));
        b->setAutoRaise(true);
        // A toggled option applies at once, through the same slot as a change of the text.
        connect(b, &QToolButton::toggled, this, &TFileListView::filterChanged);
        return b;
    };
    regexButton_ = toggle("btn_flt_regexp", "str_filter_regex", QStringLiteral(".*"));
    caseButton_ = toggle("btn_flt_case", "str_filter_case", QStringLiteral("Aa"));
    wordsButton_ = toggle("btn_flt_words", "str_filter_words", QStringLiteral("W"));
    applyButton_ = new QToolButton(filterBar_);
    applyButton_->setObjectName(QStringLiteral("btn8"));
    applyButton_->setText(Text("dlg_find_lbl_find"));
    applyButton_->setAutoRaise(true);
    applyButton_->setCursor(Qt::PointingHandCursor);
    // Edits run filterChanged by themselves. The button runs it again with the bar as it stands,
    // for instance after an edit that came while MayRearrange refused.
    connect(applyButton_, &QToolButton::clicked, this, &TFileListView::filterChanged);
    duplicatesButton_ = new QToolButton(filterBar_);
    duplicatesButton_->setObjectName(QStringLiteral("lbl_finddup"));
    duplicatesButton_->setText(Text("dlg_find_but_finddup_c"));
    duplicatesButton_->setAutoRaise(true);
    connect(duplicatesButton_, &QToolButton::clicked, this, &TFileListView::FindDuplicates);

    // The text and its fields above, the options and commands below: the
    // file side is often narrow.
    auto *bar = new QVBoxLayout(filterBar_);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(2);
    auto *top = new QHBoxLayout;
    top->addWidget(filterBox_, 3);
    top->addWidget(fieldBox_, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(regexButton_);
    bottom->addWidget(caseButton_);
    bottom->addWidget(wordsButton_);
    bottom->addStretch(1);
    bottom->addWidget(applyButton_);
    bottom->addWidget(duplicatesButton_);
    bar->addLayout(top);
    bar->addLayout(bottom);

    // Connected last: filling the field box and choosing its first item above would otherwise run
    // the filter on a bar half built.
    connect(filterBox_, &QComboBox::editTextChanged, this, &TFileListView::filterChanged);
    connect(fieldBox_, &QComboBox::editTextChanged, this, &TFileListView::filterChanged);
    connect(&FilterEdit(), &QLineEdit::returnPressed, this, [this] {
        // A filter confirmed with Enter joins the history, newest first.
        const QString text = FilterEdit().text();
        // The text that marks the duplicates view is not a filter and stays out of the history.
        if (text.isEmpty() || text == QString::fromUtf16(kDuplicatesFilterText)) {
            return;
        }
        // Taking an item out and putting it back changes the edit text on the way; without the
        // blocker the list would be filtered for those passing states. With the history A, B, C,
        // Enter on "C" finds it at 2, removes it and inserts it at 0: C, A, B. The search minds
        // case, so "abc" and "ABC" are two items.
        const QSignalBlocker blocker(filterBox_);
        const int at = filterBox_->findText(text);
        if (at >= 0) {
            filterBox_->removeItem(at);
        }
        filterBox_->insertItem(0, text);
        filterBox_->setCurrentIndex(0);
    });
}

QStringList TFileListView::FilterHistory() const
{
    QStringList items;
    for (int i = 0; i < filterBox_->count(); ++i) {
        items << filterBox_->itemText(i);
    }
    return items;
}

void TFileListView::SetFilterHistory(const QStringList &items)
{
    const QSignalBlocker blocker(filterBox_);
    // Clearing the box empties its edit field, and filling an empty box puts the first item into
    // it. The text is kept and set again, so loading a history neither changes nor applies a
    // filter.
    const QString text = FilterEdit().text();
    filterBox_->clear();
    filterBox_->addItems(items);
    FilterEdit().setText(text);
}

void TFileListView::buildMenus()
{
    sortMenu_ = new QMenu(this);
    sortMenu_->setObjectName(QStringLiteral("m_sort"));
    for (const char *item : kSortItems) {
        const QString name = QString::fromLatin1(item);
        QAction *a = sortMenu_->addAction(FieldCaption(name));
        a->setObjectName(QStringLiteral("m_sortf_") + name);
        connect(a, &QAction::triggered, this, [this, name] { SortByField(name); });
    }
    sortMenu_->addSeparator();
    QAction *reverse = sortMenu_->addAction(Text("mnu_order_reverse"));
    reverse->setObjectName(QStringLiteral("m_sort_reverse"));
    connect(reverse, &QAction::triggered, this, &TFileListView::Reverse);
    QAction *custom = sortMenu_->addAction(Text("mnu_order_custom"));
    custom->setObjectName(QStringLiteral("m_sort_more"));
    connect(custom, &QAction::triggered, this, [this] { CustomOrder(false); });

    groupMenu_ = new QMenu(this);
    groupMenu_->setObjectName(QStringLiteral("m_group"));
    auto *modes = new QActionGroup(groupMenu_);
    modes->setExclusive(true);
    const std::pair<int, const char *> items[] = {{GroupMode::None, "mnu_grp_none"},
                                                  {GroupMode::Folder, "mnu_grp_folder"},
                                                  {GroupMode::ArtistYearAlbum, "mnu_grp_artistyearalbum"},
                                                  {GroupMode::AlbumArtist, "mnu_grp_albumartist"},
                                                  {GroupMode::Automatic, "mnu_order_autogrp"}};
    for (const auto &[mode, key] : items) {
        QAction *a = groupMenu_->addAction(Text(key));
        // The object name ends in the mode's number, and the aboutToShow handler below finds the
        // items by it. Prefix and number have to stay the same in both places.
        a->setObjectName(QStringLiteral("grp_item%1").arg(mode));
        a->setCheckable(true);
        modes->addAction(a);
        // The init-capture makes a copy: before C++20 a lambda cannot capture a structured binding
        // by its plain name.
        connect(a, &QAction::triggered, this, [this, mode = mode] { SetGrouping(mode); });
    }
    groupMenu_->addSeparator();
    QAction *customGroup = groupMenu_->addAction(Text("mnu_order_custom"));
    customGroup->setObjectName(QStringLiteral("grp_more"));
    connect(customGroup, &QAction::triggered, this, [this] { CustomOrder(true); });
    connect(groupMenu_, &QMenu::aboutToShow, this, [this] {
        // The marks are taken from the settings at each opening, as SetGrouping can be called
        // without this menu. setChecked emits toggled but not triggered, so setting a mark does
        // not regroup the list.
        const int grouping = order_.Settings().grouping;
        for (QAction *a : groupMenu_->actions()) {
            if (a->objectName().startsWith(QLatin1String("grp_item"))) {
                a->setChecked(a->objectName() == QStringLiteral("grp_item%1").arg(grouping));
            }
        }
        // "(None)" is offered only while the list is grouped.
        if (QAction *none = groupMenu_->findChild<QAction *>(QStringLiteral("grp_item0"))) {
            none->setVisible(grouping > 0);
        }
    });
}

// The order settings hold their own copy of the column texts, by column number. It goes stale when
// a column is added, edited or deleted, so those commands call this at their end and rearrange
// calls it before it sorts.
void TFileListView::refreshColumnTexts()
{
    QStringList texts;
    texts.reserve(columns_.Count());
    for (int c = 0; c < columns_.Count(); ++c) {
        texts << columns_.Column(c).text;
    }
    order_.Settings().columns = texts;
}

// The one path for commands that reorder the list. With refusable false the command runs even
// where MayRearrange would say no, as Regroup needs. A sliced regroup still running is completed
// first, with its own rebuild, signal and callback, so the command finds finished rows and a
// finished order.
void TFileListView::rearrange(const std::function<void()> &command, bool refusable)
{
    if (refusable && !MayRearrange()) {
        return;
    }
    // The command starts from the order the end of the scan asked for.
    finishRegroup();
    refreshColumnTexts();
    // The command reorders the list; the rows are built once, afterwards,
    // with the grouping it left.
    model_->HoldRebuilds(true);
    command();
    model_->HoldRebuilds(false);
    // Set quietly because SetGrouped would rebuild on its own, and the rows would then be built
    // twice.
    model_->SetGroupedQuietly(order_.Settings().grouping != GroupMode::None);
    model_->Rebuild();
    Q_EMIT orderChanged();
}

void TFileListView::Regroup()
{
    // Not refusable: the regroup belongs to the end of a scan, not to a click that can be turned
    // down.
    rearrange([this] { order_.Regroup(*list_); }, false);
}

namespace {

// Lists up to this size are grouped and sorted at once: they take a few
// milliseconds.
constexpr int SlicedRegroupFrom = 20000;
// The main thread's work per event-loop turn; events wait at most this long.
constexpr std::chrono::milliseconds RegroupSlice(15);

} // namespace

// Regroups the list and then calls done. Below the limit both happen before this returns, so the
// caller must be ready for done at once: 19,999 entries are sorted here, 20,000 go to the timer. A
// job already running is dropped and its callback is not called.
void TFileListView::RegroupInSlices(std::function<void()> done)
{
    CancelRegroup();
    if (list_->Count() < SlicedRegroupFrom) {
        Regroup();
        if (done) {
            done();
        }
        return;
    }
    // This path does not pass through rearrange, so the column texts are refreshed here, before
    // the job is made.
    refreshColumnTexts();
    regroupJob_ = order_.StartRegroup(*list_);
    regroupDone_ = std::move(done);
    regroupTimer_->start();
}

// Drops the job together with its callback, without a rebuild or orderChanged. With no job running
// it changes nothing.
void TFileListView::CancelRegroup()
{
    regroupTimer_->stop();
    regroupJob_.reset();
    regroupDone_ = nullptr;
}

void TFileListView::regroupStep()
{
    if (!regroupJob_) {
        return;
    }
    // The list's new order reaches the rows in one rebuild, below.
    model_->HoldRebuilds(true);
    // Step works for about one slice and tells whether the job is finished. The hold covers just
    // this call, so rebuilds asked for between slices are not held back.
    const bool done = regroupJob_->Step(RegroupSlice);
    model_->HoldRebuilds(false);
    if (done) {
        endRegroup();
    } else {
        regroupTimer_->start();
    }
}

void TFileListView::finishRegroup()
{
    if (!regroupJob_) {
        return;
    }
    regroupTimer_->stop();
    model_->HoldRebuilds(true);
    // An hour instead of a slice, so the rest of the work is done in this one blocking call.
    regroupJob_->Step(std::chrono::hours(1));
    model_->HoldRebuilds(false);
    endRegroup();
}

// The common end of a sliced and of a hurried regroup: rows first, then orderChanged, then the
// callback, which therefore sees the finished view.
void TFileListView::endRegroup()
{
    regroupJob_.reset();
    model_->SetGroupedQuietly(order_.Settings().grouping != GroupMode::None);
    model_->Rebuild();
    Q_EMIT orderChanged();
    // The callback is moved out of its member before it runs. It may start another regroup, which
    // sets regroupDone_ anew, and clearing the member afterwards would lose that one.
    if (const std::function<void()> done = std::exchange(regroupDone_, nullptr)) {
        done();
    }
}

void TFileListView::HeaderClicked(int column)
{
    if (column < 0 || column >= columns_.Count()) {
        return;
    }
    rearrange([this, column] {
        // Only a click on column 0 needs the rows in view order; the other columns get an empty
        // vector and spare the walk through the tree.
        order_.HeaderClick(*list_, column, column == 0 ? model_->EntriesOnView() : std::vector<EntryId>{});
    });
}

void TFileListView::SortByField(const QString &field)
{
    // EntriesOnView is asked inside the command, so after rearrange has finished a pending
    // regroup. Taken before the call, it could be the order from before that regroup.
    rearrange([this, field] { order_.SortByField(*list_, field, model_->EntriesOnView()); });
}

void TFileListView::Reverse()
{
    rearrange([this] { order_.Reverse(*list_); });
}

void TFileListView::SetGrouping(int mode)
{
    rearrange([this, mode] { order_.SetGrouping(*list_, mode); });
}

void TFileListView::CustomOrder(bool grouping)
{
    // Asked before the dialog opens, so that nobody fills it in for a command that would be
    // refused. rearrange asks again, since work may have started while the dialog was open.
    if (!dialogs_ || !MayRearrange()) {
        return;
    }
    QStringList fields;
    if (!dialogs_->CustomOrder(grouping, CustomOrderChoices([](const QString &key) { return GetLangStr(key); }),
                               fields)) {
        return;
    }
    if (grouping) {
        const QString pattern = BuildCustomGroupPattern(fields);
        rearrange([this, pattern] { order_.ApplyCustomGrouping(*list_, pattern); });
    } else {
        const QString pattern = BuildCustomSortPattern(fields);
        rearrange([this, pattern] { order_.ApplyCustomSort(*list_, pattern); });
    }
}

Qt::SortOrder TFileListView::SortOrder() const
{
    // Zero counts as descending, as do negative values.
    return order_.Settings().listSortOrder > 0 ? Qt::AscendingOrder : Qt::DescendingOrder;
}

void TFileListView::updateSortIndicator()
{
    // Column 0 carries no sort mark, nor does a number beyond the last column; both turn into -1.
    const int column = order_.Settings().listSort;
    tree_->header()->setSortIndicator(column >= 1 && column < columns_.Count() ? column : -1, SortOrder());
}

void TFileListView::afterRebuild()
{
    // A model reset drops the tree's expansion, selection and current row. The steps below put
    // them back for the new rows.
    const bool grouped = model_->Grouped() || model_->ShowingDuplicates();
    tree_->setRootIsDecorated(grouped);
    // The cover mark keeps its room beside the indentation of file rows.
    tree_->header()->resizeSection(0, kCoverColumnWidth + (grouped ? 2 * tree_->indentation() : 0));
    // Group rows are made expanded.
    if (grouped) {
        tree_->expandAll();
    }
    if (autosize_) {
        for (int c = 0; c < columns_.Count(); ++c) {
            if (!tree_->header()->isSectionHidden(c)) {
                tree_->resizeColumnToContents(c);
            }
        }
    }
    updateSortIndicator();
    // The selection comes back as far as it is still on view, the file shown
    // in the editor current and in the middle of the view; with nothing
    // selected before (the end of a scan), that file alone. Files a filter
    // hid leave the selection, and the editor and the status say so.
    std::vector<EntryId> kept;
    for (EntryId id : reported_) {
        if (model_->IndexOfEntry(id).isValid()) {
            kept.push_back(id);
        }
    }
    // CurrentFile is a name, so a file listed twice gives its first entry, which need not be the
    // selected one. If the current entry is not among those kept, the last kept one takes its
    // place. With 3, 5 and 8 selected, 5 current and then hidden by a filter, kept is 3 and 8,
    // current falls to NoEntry and then to 8.
    EntryId current = list_->CurrentFile.isEmpty() ? NoEntry : list_->FirstNamed(list_->CurrentFile);
    if (current != NoEntry && !model_->IndexOfEntry(current).isValid()) {
        current = NoEntry;
    }
    if (!kept.empty() && std::find(kept.begin(), kept.end(), current) == kept.end()) {
        current = kept.back();
    }
    if (kept.empty() && current != NoEntry) {
        kept.push_back(current);
    }
    if (kept.empty()) {
        // The reset cleared the selection without a signal, so the loss is reported by hand. If
        // nothing was reported before, there is nothing to take back.
        if (!reported_.empty()) {
            selectionChanged();
        }
        return;
    }
    // The same entries as before mean that only their rows moved: selectionChanged then refreshes
    // the status texts but reads no file and does not call the selection hook. The signal arrives
    // during selectEntries, so the flag is needed just around that call.
    quietRestore_ = kept == reported_;
    selectEntries(kept, current);
    quietRestore_ = false;
}

// Selects the rows of Ids (runs of neighbouring rows as one range: a whole
// list selected stays cheap) and makes Current's row current, centred.
void TFileListView::selectEntries(const std::vector<EntryId> &ids, EntryId current)
{
    // The ids must have rows on view; afterRebuild has sorted out the others.
    std::vector<QModelIndex> rows;
    rows.reserve(ids.size());
    for (EntryId id : ids) {
        rows.push_back(model_->IndexOfEntry(id));
    }
    // Order on screen for rows of one kind: by group, then by row in the group. A file row at the
    // top level has no parent and gets -1, so such rows come before those under groups.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) {
        const int pa = a.parent().isValid() ? a.parent().row() : -1;
        const int pb = b.parent().isValid() ? b.parent().row() : -1;
        return pa != pb ? pa < pb : a.row() < b.row();
    });
    QItemSelection selection;
    const int last = model_->columnCount() - 1;
    for (size_t i = 0; i < rows.size();) {
        size_t end = i + 1;
        // A run goes on while parent and row number follow on. Rows 2, 3, 4 and 7 of one group
        // become the ranges 2 to 4 and 7 to 7.
        while (end < rows.size() && rows[end].parent() == rows[i].parent() &&
               rows[end].row() == rows[end - 1].row() + 1) {
            ++end;
        }
        selection.select(rows[i], rows[end - 1].siblingAtColumn(last));
        i = end;
    }
    // After a reset there is no current index and its column is -1, hence the lower bound of 0.
    const int column = std::max(0, tree_->currentIndex().column());
    const QModelIndex at = model_->IndexOfEntry(current, column);
    // The current row is set without touching the selection, and the selection then changes in one
    // step. selectionChanged so runs once, with the current row already in place.
    tree_->selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
    tree_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    tree_->scrollTo(at, QAbstractItemView::PositionAtCenter);
}

void TFileListView::SetFilterBarVisible(bool visible)
{
    filterShown_ = visible;
    filterBar_->setVisible(visible);
    // Clearing the text reaches filterChanged through the box's signal, so nothing more needs
    // calling here.
    if (!visible && !FilterEdit().text().isEmpty()) {
        // A hidden bar filters nothing: the whole list again.
        FilterEdit().clear();
    }
}

void TFileListView::filterChanged()
{
    // While the box shows the mark of the duplicates view, a toggled option must not filter the
    // list for that text.
    if (FilterEdit().text() == QString::fromUtf16(kDuplicatesFilterText)) {
        return;
    }
    ApplyFilter();
}

// Applies the bar as it stands. False covers three cases: rearranging is refused now, the user
// kept the selection, or the expression is not valid; only the last one marks the box.
bool TFileListView::ApplyFilter()
{
    if (!MayRearrange()) {
        return false;
    }
    TFilterOptions options;
    options.text = FilterEdit().text();
    options.fields = fieldBox_->currentText().trimmed().isEmpty() ? QStringLiteral("--ALL") : fieldBox_->currentText();
    options.regex = regexButton_->isChecked();
    options.caseSensitive = caseButton_->isChecked();
    options.wholeWords = wordsButton_->isChecked();
    // A trial filter is run over the reported selection before the model changes. An invalid
    // expression asks nothing, since the model then keeps its rows, and an entry without a record
    // does not count as hidden. In the duplicates view the question is left out.
    if (hooks_.confirmHidingSelection && !model_->ShowingDuplicates()) {
        const TFileFilter filter(options);
        const bool hides = filter.IsValid() && std::any_of(reported_.begin(), reported_.end(), [&](EntryId id) {
                               const TMetaData *md = model_->Record(id);
                               return md && !filter.Matches(*md);
                           });
        if (hides && !hooks_.confirmHidingSelection()) {
            // The bar goes back to the filter in force, so it does not show one that was declined.
            showFilterOptions(model_->Filter());
            return false;
        }
    }
    filterValid_ = model_->ApplyFilter(options);
    // A bad expression keeps the rows on show and marks the box.
    filterBox_->SetAlert(!filterValid_);
    return filterValid_;
}

// The filter bar back to Options, without applying anything.
void TFileListView::showFilterOptions(const TFilterOptions &options)
{
    // Each widget is blocked by itself, because each one's change leads to filterChanged, which
    // would apply a bar half put back.
    const QSignalBlocker text(filterBox_);
    const QSignalBlocker fields(fieldBox_);
    const QSignalBlocker regex(regexButton_);
    const QSignalBlocker matchCase(caseButton_);
    const QSignalBlocker words(wordsButton_);
    FilterEdit().setText(options.text);
    fieldBox_->setEditText(options.fields);
    regexButton_->setChecked(options.regex);
    caseButton_->setChecked(options.caseSensitive);
    wordsButton_->setChecked(options.wholeWords);
}

void TFileListView::ClearFilter()
{
    {
        // Blocked, so that clearing does not go through ApplyFilter with its checks and its
        // question; the model is called directly below.
        const QSignalBlocker blocker(filterBox_);
        FilterEdit().clear();
    }
    filterValid_ = true;
    filterBox_->SetAlert(false);
    TFilterOptions none;
    // The chosen fields stay, so the next text typed is looked for in the same place.
    none.fields = model_->Filter().fields;
    model_->ApplyFilter(none);
}

void TFileListView::FindDuplicates()
{
    if (!dialogs_ || !MayStartCommand()) {
        return;
    }
    // The dialog opens with this field and writes the user's choice, a field or a pattern, back
    // into it. A blank answer counts as a cancel.
    QString fieldOrPattern = QStringLiteral("TITLE");
    if (!dialogs_->DuplicatesField(fieldOrPattern) || fieldOrPattern.trimmed().isEmpty()) {
        return;
    }
    // From here on there is no early return, so the busy state started here reaches the stop at
    // the end.
    if (busy_.start) {
        busy_.start();
    }
    {
        // The mark goes into the box without a signal; filterChanged knows it and leaves the rows
        // alone.
        const QSignalBlocker blocker(filterBox_);
        FilterEdit().setText(QString::fromUtf16(kDuplicatesFilterText));
    }
    std::stop_source stop;
    const QString message = Text("str_proc");
    // The leading :: picks the free function, which the member of the same name would hide. It
    // gets the records of the whole list, so files hidden by the filter are compared as well.
    const TDuplicatesResult result =
        ::FindDuplicates(model_->ListRecords(), fieldOrPattern, stop.get_token(), [&](int done, int total) {
            if (busy_.gauge) {
                // The hook takes the total before the count done, the reverse of the order in
                // which the search reports them.
                busy_.gauge(message, total, done);
            }
            // A cancel keeps the groups found so far.
            if (busy_.start && busy_.stopped && busy_.stopped()) {
                stop.request_stop();
            }
        });
    model_->ShowDuplicates(result);
    if (busy_.stop) {
        busy_.stop();
    }
}

// Returns the selected files in view order, whatever order they were clicked in. Group rows give
// NoEntry and are left out; files in collapsed groups count when they are selected.
std::vector<EntryId> TFileListView::SelectedEntries() const
{
    // Read from the selection's ranges: asking for the selected rows checks
    // every cell of every row, far too slow for a list of 100,000.
    struct Placed {
        int top;
        int child;
        EntryId id;
    };
    std::vector<Placed> placed;
    const QItemSelection selection = tree_->selectionModel()->selection();
    for (const QItemSelectionRange &range : selection) {
        const QModelIndex parent = range.parent();
        for (int row = range.top(); row <= range.bottom(); ++row) {
            const EntryId id = model_->EntryIdOf(model_->index(row, 0, parent));
            if (id != NoEntry) {
                // A file under a group is placed by the group's row and its own, a file at the top
                // level by its row and -1. Rows 0 and 1 of group 2 and a top-level file in row 5
                // sort as (2, 0), (2, 1), (5, -1).
                placed.push_back(parent.isValid() ? Placed{parent.row(), row, id} : Placed{row, -1, id});
            }
        }
    }
    std::sort(placed.begin(), placed.end(), [](const Placed &a, const Placed &b) {
        return a.top != b.top ? a.top < b.top : a.child < b.child;
    });
    std::vector<EntryId> ids;
    ids.reserve(placed.size());
    // Ranges that cover different columns of a row name it more than once. After the sort such
    // repeats are neighbours, so comparing with the one before is enough; the place is compared,
    // not the id.
    for (size_t i = 0; i < placed.size(); ++i) {
        if (i == 0 || placed[i].top != placed[i - 1].top || placed[i].child != placed[i - 1].child) {
            ids.push_back(placed[i].id);
        }
    }
    return ids;
}

QString TFileListView::CountText() const
{
    return countText(SelectedEntries());
}

QString TFileListView::countText(const std::vector<EntryId> &ids) const
{
    const qint64 selected = qint64(ids.size());
    // A selection of group rows alone counts as none. The total is that of the whole list,
    // including files the filter hides.
    if (selected == 0) {
        return LangFormat(QStringLiteral("str_filescount"), {qint64(list_->Count())});
    }
    return LangFormat(QStringLiteral("str_selcount"), {selected, qint64(list_->Count())});
}

QString TFileListView::SizeLengthText() const
{
    return sizeLengthText(SelectedEntries());
}

QString TFileListView::sizeLengthText(const std::vector<EntryId> &ids) const
{
    if (ids.empty()) {
        return {};
    }
    int64_t size = 0;
    int64_t length = 0;
    for (EntryId id : ids) {
        // An entry without a record adds nothing to the sums, though countText still counts it.
        if (const TMetaData *md = model_->Record(id)) {
            size += md->Size;
            length += md->Time;
        }
    }
    return FormatFileSize(size) + QStringLiteral(" (") + TotalLength(length) + QLatin1Char(')');
}

QString TFileListView::SelectionStatusText() const
{
    // Taken once and handed to both texts, as SelectedEntries walks and sorts the whole selection.
    const std::vector<EntryId> ids = SelectedEntries();
    const QString sizeLength = sizeLengthText(ids);
    return sizeLength.isEmpty() ? countText(ids) : countText(ids) + QStringLiteral("  ") + sizeLength;
}

// Brings the selected records up to date and then tells the owner. The hooks come last, so that
// what they read from the list is already fresh. reported_ is what afterRebuild restores and what
// ApplyFilter checks before it hides files.
void TFileListView::selectionChanged()
{
    const std::vector<EntryId> ids = SelectedEntries();
    if (quietRestore_) {
        if (hooks_.statusTexts) {
            hooks_.statusTexts(countText(ids), sizeLengthText(ids));
        }
        return;
    }
    reported_ = ids;
    list_->CurrentFile.clear();
    const uint8_t stamp = CurrentReadStamp();
    bool first = true;
    for (EntryId id : ids) {
        const TMetaData *md = model_->Record(id);
        if (!md) {
            continue;
        }
        const QString name = md->FileName();
        // Overwritten on each pass, so the last selected entry with a record, in view order, ends
        // up as the current file.
        list_->CurrentFile = name;
        // A placeholder, or a record read under another read mode.
        if (md->_tag != stamp) {
            // The name was copied out above because this call replaces the record it came from. md
            // is fetched again for the same reason.
            list_->ReplaceRecord(id, ReadMetaData(name, true));
            md = model_->Record(id);
        }
        if (first) {
            first = false;
            // The first file changed on disk since it was read: read again.
            const QFileInfo info(name);
            // A missing file counts as changed while its record still carries a date. Once the
            // date is 0 it is left alone, so a file that is gone is not read again at each
            // selection.
            const bool changed = info.exists()
                                     ? UnixMsToLocalDateTime(info.lastModified().toMSecsSinceEpoch()) != md->Date
                                     : md->Date != 0;
            if (changed) {
                const FileEntry *e = list_->Find(id);
                list_->UpdateListItem(name, QString(), true, !(e && e->writeFailed));
            }
        }
    }
    if (hooks_.selectionChanged) {
        hooks_.selectionChanged(ids);
    }
    if (hooks_.statusTexts) {
        hooks_.statusTexts(countText(ids), sizeLengthText(ids));
    }
}

// Selects the files below a group row across all columns, also when the group is collapsed. With
// clearFirst the group row itself loses its selection, so just the files remain.
void TFileListView::selectGroupFiles(const QModelIndex &group, bool clearFirst)
{
    const QModelIndex top = group.siblingAtColumn(0);
    const int n = model_->rowCount(top);
    if (n == 0) {
        return;
    }
    const QItemSelection files(model_->index(0, 0, top), model_->index(n - 1, model_->columnCount() - 1, top));
    tree_->selectionModel()->select(files, clearFirst ? QItemSelectionModel::ClearAndSelect
                                                      : QItemSelectionModel::Select);
}

void TFileListView::onDoubleClicked(const QModelIndex &)
{
    // The current cell decides, not the index passed with the signal.
    const QModelIndex current = tree_->currentIndex();
    if (!current.isValid()) {
        return;
    }
    int selectedRows = 0;
    for (const QItemSelectionRange &range : tree_->selectionModel()->selection()) {
        selectedRows += range.height();
    }
    if (model_->IsGroupRow(current)) {
        // Only that row selected: its files instead.
        if (selectedRows == 1) {
            selectGroupFiles(current, true);
        }
        return;
    }
    const EntryId id = model_->EntryIdOf(current);
    if (id == NoEntry) {
        return;
    }
    // The list names the playing entry before the hook starts playback, and the repaint follows
    // when the hook is through.
    list_->SetPlaying(id);
    if (hooks_.play) {
        hooks_.play(id);
    }
    PlayingChanged();
}

void TFileListView::PlayingChanged()
{
    // The delegate reads the playing mark when it draws, so repainting the visible rows is enough;
    // no row needs a signal from the model.
    tree_->viewport()->update();
}

void TFileListView::SelectAll()
{
    QItemSelection all;
    const int tops = model_->rowCount();
    const int last = model_->columnCount() - 1;
    // Neighbouring file rows at the top level are gathered into one range, and closeRun takes the
    // row just past the run. With files in rows 0 and 1, an open group in row 2 and a file in row
    // 3, the ranges are 0 to 1, the group's files, and 3 to 3, the last one closed by closeRun(4).
    int runStart = -1; // a run of file rows at the top level
    auto closeRun = [&](int end) {
        if (runStart >= 0) {
            all.select(model_->index(runStart, 0), model_->index(end - 1, last));
            runStart = -1;
        }
    };
    for (int row = 0; row < tops; ++row) {
        const QModelIndex top = model_->index(row, 0);
        if (!model_->IsGroupRow(top)) {
            if (runStart < 0) {
                runStart = row;
            }
            continue;
        }
        closeRun(row);
        const int n = model_->rowCount(top);
        // The files of collapsed groups stay unselected.
        if (n > 0 && tree_->isExpanded(top)) {
            all.select(model_->index(0, 0, top), model_->index(n - 1, last, top));
        }
    }
    closeRun(tops);
    tree_->selectionModel()->select(all, QItemSelectionModel::ClearAndSelect);
}

void TFileListView::Unselect()
{
    tree_->selectionModel()->clearSelection();
}

void TFileListView::NextFile()
{
    int selectedRows = 0;
    for (const QItemSelectionRange &range : tree_->selectionModel()->selection()) {
        selectedRows += range.height();
    }
    const QModelIndex current = tree_->currentIndex();
    // Moves on only from a single selected row, so the key does not throw away a larger selection.
    if (selectedRows != 1 || !current.isValid()) {
        return;
    }
    // The row below may be a group row; it is selected like any other.
    const QModelIndex next = tree_->indexBelow(current);
    if (!next.isValid()) {
        return;
    }
    tree_->selectionModel()->setCurrentIndex(next, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    tree_->scrollTo(next);
}

void TFileListView::MoveSelected(bool up)
{
    if (!MayRearrange()) {
        return;
    }
    // Not through rearrange: the move changes the rows but not the list, and a rebuild of the rows
    // in list order undoes it.
    model_->MoveRows(SelectedEntries(), up);
}

void TFileListView::ExpandGroups(bool expand)
{
    if (expand) {
        tree_->expandAll();
    } else {
        tree_->collapseAll();
    }
}

void TFileListView::SelectEntry(EntryId id, bool center)
{
    // Keeps the column of the current cell, or takes 0 where there is none. An entry without a row
    // on view leaves the selection untouched.
    const int column = std::max(0, tree_->currentIndex().column());
    const QModelIndex index = model_->IndexOfEntry(id, column);
    if (!index.isValid()) {
        return;
    }
    tree_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    tree_->scrollTo(index, center ? QAbstractItemView::PositionAtCenter : QAbstractItemView::EnsureVisible);
}

void TFileListView::RemoveSelected()
{
    if (!MayRearrange()) {
        return;
    }
    RemoveEntries(SelectedEntries());
}

EntryId TFileListView::FocusedEntry() const
{
    QModelIndex current = tree_->currentIndex();
    if (current.isValid() && model_->IsGroupRow(current)) {
        // A group row stands for its first file. Children hang under column 0, hence the sibling;
        // a group without files gives an invalid index and so NoEntry.
        current = model_->index(0, 0, current.siblingAtColumn(0));
    }
    return current.isValid() ? model_->EntryIdOf(current) : NoEntry;
}

bool TFileListView::EditName(EntryId id)
{
    for (int column = 0; column < columns_.Count(); ++column) {
        // The first column whose edit renames the file decides. The model's flags are asked as for
        // an edit by the user, so nothing opens while edits are switched off or the entry is not
        // on view.
        if (columns_.EditOf(column).rename) {
            const QModelIndex index = model_->IndexOfEntry(id, column);
            if (!index.isValid() || !(model_->flags(index) & Qt::ItemIsEditable)) {
                return false;
            }
            tree_->setCurrentIndex(index);
            tree_->scrollTo(index);
            tree_->edit(index);
            return true;
        }
    }
    return false;
}

// Expects the ids in view order, as SelectedEntries gives them, because the last one decides which
// row is selected next. Playback of a file that goes is stopped before it leaves the list.
void TFileListView::RemoveEntries(const std::vector<EntryId> &ids)
{
    if (ids.empty()) {
        return;
    }
    if (std::find(ids.begin(), ids.end(), list_->PlayingEntry()) != ids.end() && hooks_.stopPlayback) {
        hooks_.stopPlayback();
    }
    // The next sibling of the last removed row takes the selection, unless
    // it goes too.
    EntryId next = NoEntry;
    // Looked up before the removal, while the rows are still there; each pass overwrites the one
    // before. Of A, B, C, D with B and C removed, the loop ends on C and next is D. After a last
    // row, or before a group row, next is NoEntry and the selection is cleared.
    for (EntryId id : ids) {
        const QModelIndex row = model_->IndexOfEntry(id);
        const QModelIndex sibling = row.siblingAtRow(row.row() + 1);
        next = sibling.isValid() ? model_->EntryIdOf(sibling) : NoEntry;
    }
    if (std::find(ids.begin(), ids.end(), next) != ids.end()) {
        next = NoEntry;
    }
    list_->Remove(ids);
    if (next != NoEntry) {
        SelectEntry(next);
    } else {
        Unselect();
    }
}

void TFileListView::showContextMenu(const QPoint &pos)
{
    const QModelIndex index = tree_->indexAt(pos);
    if (!index.isValid()) {
        return;
    }
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("m_flist"));
    // A pop-up is a window of its own: it takes the theme's palette only so.
    menu.setAttribute(Qt::WA_WindowPropagation);
    if (model_->IsGroupRow(index)) {
        // The group's files are what the menu's commands work on.
        selectGroupFiles(index, true);
        connect(menu.addAction(Text("mnu_flist_expandall")), &QAction::triggered, this,
                [this] { ExpandGroups(true); });
        connect(menu.addAction(Text("mnu_flist_collapseall")), &QAction::triggered, this,
                [this] { ExpandGroups(false); });
        menu.addSeparator();
    }
    // The owner adds its own commands here, between the group commands and Remove.
    if (hooks_.fileCommands) {
        hooks_.fileCommands(menu);
        menu.addSeparator();
    }
    QAction *remove = menu.addAction(Text("mnu_filelist_remove"));
    // Shows the key beside the text. The action goes with the menu; while no menu is open, the
    // tree's removeRows callback does the work.
    remove->setShortcut(QKeySequence(Qt::Key_Delete));
    remove->setEnabled(MayRearrange());
    connect(remove, &QAction::triggered, this, &TFileListView::RemoveSelected);
    menu.exec(tree_->viewport()->mapToGlobal(pos));
}

// Copies positions, visibility and widths into columns_. It has to run before columns_ gains or
// loses a column, since the header still counts by the old numbers.
void TFileListView::StoreHeader()
{
    QHeaderView *header = tree_->header();
    for (int column = 0; column < columns_.Count() && column < header->count(); ++column) {
        columns_.SetPosition(column, header->visualIndex(column));
        columns_.SetVisible(column, !header->isSectionHidden(column));
        // A hidden section measures 0, so its stored width is left as it was.
        if (!header->isSectionHidden(column)) {
            columns_.SetWidth(column, header->sectionSize(column));
        }
    }
}

void TFileListView::RestoreHeader()
{
    QHeaderView *header = tree_->header();
    // Without the blocker the first moveSection would run StoreHeader and write a half-restored
    // layout over the one being read.
    const QSignalBlocker blocker(header);
    // Filled from left to right: a later move takes its section from further right, so places
    // already filled stay put. For the order 0, 2, 1, position 1 fetches column 2 from place 2,
    // and column 1 is then already in place 2.
    for (int position = 0; position < int(columns_.Order().size()); ++position) {
        const int column = columns_.Order()[size_t(position)];
        if (column < header->count()) {
            header->moveSection(header->visualIndex(column), position);
        }
    }
    for (int column = 0; column < columns_.Count() && column < header->count(); ++column) {
        const TListColumn &c = columns_.Column(column);
        header->resizeSection(column, c.width);
        // The file name column is shown even where the stored layout says hidden.
        header->setSectionHidden(column, !c.visible && column != TListColumns::FileNameColumn);
    }
}

void TFileListView::SetColumnVisible(int column, bool visible)
{
    if (column < 0 || column >= columns_.Count() || (column == TListColumns::FileNameColumn && !visible)) {
        return;
    }
    tree_->header()->setSectionHidden(column, !visible);
    columns_.SetVisible(column, visible);
}

void TFileListView::AddColumn(int afterColumn)
{
    TFieldDialogData data;
    if (!dialogs_ || !dialogs_->EditField(data)) {
        return;
    }
    // The order that AddColumn, EditColumn and DeleteColumn share: store the layout under the old
    // numbers, change columns_, let the model announce its new columns, lay the header out again,
    // and last refresh the texts used for sorting.
    StoreHeader();
    if (columns_.AddColumn(data.value, data.name, data.align, afterColumn) < 0) {
        return; // another column shows that field already
    }
    model_->ColumnsChanged();
    RestoreHeader();
    refreshColumnTexts();
}

void TFileListView::EditColumn(int column)
{
    if (!dialogs_ || !columns_.IsUserColumn(column)) {
        return;
    }
    TFieldDialogData data;
    // Tells the dialog that an existing column is being changed; the fields below fill it with the
    // column's present values.
    data.adding = false;
    data.name = columns_.CaptionName(column);
    data.value = columns_.Field(column);
    data.align = columns_.Column(column).align;
    if (!dialogs_->EditField(data)) {
        return;
    }
    StoreHeader();
    if (!columns_.EditColumn(column, data.value, data.name, data.align)) {
        return;
    }
    model_->ColumnsChanged();
    RestoreHeader();
    refreshColumnTexts();
}

void TFileListView::DeleteColumn(int column)
{
    if (!columns_.IsUserColumn(column)) {
        return;
    }
    StoreHeader();
    if (!columns_.DeleteColumn(column)) {
        return;
    }
    model_->ColumnsChanged();
    RestoreHeader();
    refreshColumnTexts();
}

void TFileListView::ResetColumns()
{
    // Fitting to contents goes off too, as the next rebuild would otherwise replace the standard
    // widths.
    autosize_ = false;
    StoreHeader();
    columns_.Reset();
    model_->ColumnsChanged();
    RestoreHeader();
    refreshColumnTexts();
}

// Switched on, it fits the visible columns now and afterRebuild fits them again after each
// rebuild. Switched off, it leaves the widths as they are.
void TFileListView::SetAutosize(bool on)
{
    autosize_ = on;
    if (on) {
        for (int c = 0; c < columns_.Count(); ++c) {
            if (!tree_->header()->isSectionHidden(c)) {
                tree_->resizeColumnToContents(c);
            }
        }
    }
}

// The caller owns the menu although this widget is its parent; deleting it takes it off the
// parent. Its actions carry column numbers, so a menu is good only until the columns change and is
// built anew for each click.
std::unique_ptr<QMenu> TFileListView::ColumnMenu(int column)
{
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QStringLiteral("m_columns"));
    QAction *add = menu->addAction(Text("mnu_cols_add"));
    add->setObjectName(QStringLiteral("m_cols_add"));
    connect(add, &QAction::triggered, this, [this, column] { AddColumn(column); });
    // Edit and Delete only for a user column.
    if (columns_.IsUserColumn(column)) {
        menu->addSeparator();
        QAction *edit = menu->addAction(Text("str_item_edit"));
        edit->setObjectName(QStringLiteral("m_cols_edit"));
        connect(edit, &QAction::triggered, this, [this, column] { EditColumn(column); });
        QAction *remove = menu->addAction(Text("str_item_remove"));
        remove->setObjectName(QStringLiteral("m_cols_del"));
        connect(remove, &QAction::triggered, this, [this, column] { DeleteColumn(column); });
    }
    menu->addSeparator();
    QMenu *choose = menu->addMenu(Text("mnu_cols_choose"));
    choose->setObjectName(QStringLiteral("m_cols_choose"));
    QHeaderView *header = tree_->header();
    // Listed in the order on screen, while names and actions use the logical number, which
    // dragging does not change. Column 0, the cover mark, is left out.
    for (int position = 0; position < header->count(); ++position) {
        const int c = header->logicalIndex(position);
        if (c <= 0 || c >= columns_.Count()) {
            continue;
        }
        QAction *a = choose->addAction(model_->headerData(c, Qt::Horizontal).toString());
        a->setObjectName(QStringLiteral("m_colsf%1").arg(c));
        a->setCheckable(true);
        // Set before toggled is connected, so building the menu does not itself show or hide a
        // column. The autofit item below is set up in the same order.
        a->setChecked(!header->isSectionHidden(c));
        // The file name column cannot be hidden.
        a->setEnabled(columns_.CaptionName(c) != QLatin1String("FILENAME"));
        connect(a, &QAction::toggled, this, [this, c](bool on) { SetColumnVisible(c, on); });
    }
    QAction *reset = menu->addAction(Text("mnu_cols_reset"));
    reset->setObjectName(QStringLiteral("m_cols_reset"));
    connect(reset, &QAction::triggered, this, &TFileListView::ResetColumns);
    QAction *autosize = menu->addAction(Text("mnu_cols_autofit"));
    autosize->setObjectName(QStringLiteral("el_hhdrauto"));
    autosize->setCheckable(true);
    autosize->setChecked(autosize_);
    connect(autosize, &QAction::toggled, this, &TFileListView::SetAutosize);
    return menu;
}
