#include "ui/main/filelistview.h"

#include "script/textutil.h"
#include "ui/main/core/langformat.h"
#include "ui/main/core/language.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
// Hours are not wrapped into days: a long selection reads "100:00:00".
QString TotalLength(int64_t ms)
{
    const int64_t s = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}
} // namespace

TFileListView::TFileListView(TListColumns &columns, QWidget *parent)
    : QWidget(parent), columns_(columns), model_(new TFileListModel(columns, this)), tree_(new QTreeView(this)),
      filterEdit_(new QLineEdit(this)), regexBox_(new QCheckBox(this)), caseBox_(new QCheckBox(this))
{
    setObjectName(QStringLiteral("FileListView"));
    filterEdit_->setObjectName(QStringLiteral("FilterEdit"));
    filterEdit_->setPlaceholderText(GetLangStr(QStringLiteral("str_filter_hint")));
    filterEdit_->setClearButtonEnabled(true);
    regexBox_->setText(GetLangStr(QStringLiteral("str_filter_regex")));
    caseBox_->setText(GetLangStr(QStringLiteral("str_filter_case")));

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 0, 0);
    bar->addWidget(filterEdit_, 1);
    bar->addWidget(regexBox_);
    bar->addWidget(caseBox_);

    tree_->setObjectName(QStringLiteral("FileTree"));
    tree_->setModel(model_);
    tree_->setUniformRowHeights(true); // keeps 100,000 rows cheap to lay out
    tree_->setAlternatingRowColors(true);
    tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    tree_->setRootIsDecorated(false);
    // A group row's double click selects its files instead.
    tree_->setExpandsOnDoubleClick(false);
    tree_->setAllColumnsShowFocus(true);
    tree_->setSortingEnabled(false);
    QHeaderView *header = tree_->header();
    header->setSectionsMovable(true);
    header->setFirstSectionMovable(false);
    header->setSortIndicatorShown(false);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    header->setStretchLastSection(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(bar);
    layout->addWidget(tree_, 1);

    RestoreHeader();

    connect(filterEdit_, &QLineEdit::textChanged, this, [this] { ApplyFilter(); });
    connect(regexBox_, &QCheckBox::toggled, this, [this] { ApplyFilter(); });
    connect(caseBox_, &QCheckBox::toggled, this, [this] { ApplyFilter(); });
    connect(header, &QHeaderView::sectionClicked, this, &TFileListView::HeaderClicked);
    connect(header, &QHeaderView::customContextMenuRequested, this, &TFileListView::showHeaderMenu);
    connect(header, &QHeaderView::sectionMoved, this, [this] { StoreHeader(); });
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        if (width > 0) {
            columns_.SetWidth(column, width);
        }
    });
    connect(model_, &TFileListModel::EditFailed, this, &TFileListView::EditRefused);
    connect(tree_, &QTreeView::doubleClicked, this, &TFileListView::onDoubleClicked);
    connect(tree_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { Q_EMIT SelectionStatusChanged(SelectionStatusText()); });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        if (model_->Grouped()) {
            for (int row = 0; row < model_->rowCount(); ++row) {
                tree_->setFirstColumnSpanned(row, {}, true);
            }
            tree_->expandAll();
        }
    });
}

void TFileListView::SetBusy(bool busy)
{
    // An editor left open meanwhile is refused by the model when it commits.
    model_->SetBusy(busy);
}

std::vector<int> TFileListView::SelectedEntries() const
{
    // Read from the selection's ranges: asking for the selected rows checks
    // every cell of every row, far too slow for a list of 100,000.
    std::vector<char> seen(size_t(model_->EntryCount()), 0);
    std::vector<int> ids;
    const QItemSelection selection = tree_->selectionModel()->selection();
    for (const QItemSelectionRange &range : selection) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            const int id = model_->EntryIdOf(model_->index(row, 0, range.parent()));
            if (id >= 0 && !seen[size_t(id)]) {
                seen[size_t(id)] = 1;
                ids.push_back(id);
            }
        }
    }
    const TRowTree &tree = model_->Rows();
    std::vector<std::pair<TRowTree::Position, int>> placed;
    placed.reserve(ids.size());
    for (int id : ids) {
        placed.emplace_back(tree.Locate(id), id);
    }
    std::sort(placed.begin(), placed.end(), [](const auto &a, const auto &b) {
        return a.first.top != b.first.top ? a.first.top < b.first.top : a.first.child < b.first.child;
    });
    for (size_t i = 0; i < placed.size(); ++i) {
        ids[i] = placed[i].second;
    }
    return ids;
}

QString TFileListView::SelectionStatusText() const
{
    const std::vector<int> ids = SelectedEntries();
    QString text = LangFormat(QStringLiteral("str_selcount"), {int(ids.size()), model_->Rows().FileRowCount()});
    if (ids.empty()) {
        return text;
    }
    int64_t size = 0;
    int64_t length = 0;
    for (int id : ids) {
        if (const TMetaData *md = model_->Entry(id)) {
            size += md->Size;
            length += md->Time;
        }
    }
    return text + QStringLiteral("  ") +
           LangFormat(QStringLiteral("str_selsizelength"), {FormatFileSize(size), TotalLength(length)});
}

void TFileListView::SelectAll()
{
    QItemSelection all;
    const int tops = model_->rowCount();
    const int last = model_->columnCount() - 1;
    for (int row = 0; row < tops; ++row) {
        const QModelIndex top = model_->index(row, 0);
        if (model_->IsGroupRow(top)) {
            const int n = model_->rowCount(top);
            if (n > 0) {
                all.select(model_->index(0, 0, top), model_->index(n - 1, last, top));
            }
        }
    }
    if (!model_->Grouped() && tops > 0) {
        all.select(model_->index(0, 0), model_->index(tops - 1, last));
    }
    tree_->selectionModel()->select(all, QItemSelectionModel::ClearAndSelect);
}

bool TFileListView::ApplyFilter()
{
    TFilterOptions options;
    options.text = filterEdit_->text();
    options.regex = regexBox_->isChecked();
    options.caseSensitive = caseBox_->isChecked();
    filterValid_ = model_->ApplyFilter(options);
    // A bad expression keeps the rows on show and marks the box.
    filterEdit_->setStyleSheet(filterValid_ ? QString() : QStringLiteral("QLineEdit { border: 2px solid red; }"));
    return filterValid_;
}

void TFileListView::HeaderClicked(int column)
{
    if (model_->Busy() || column <= 0) {
        return;
    }
    if (column == sortColumn_) {
        sortOrder_ = sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    } else {
        sortColumn_ = column;
        sortOrder_ = Qt::AscendingOrder;
    }
    model_->SortByColumn(sortColumn_, sortOrder_);
    tree_->header()->setSortIndicatorShown(true);
    tree_->header()->setSortIndicator(sortColumn_, sortOrder_);
}

void TFileListView::StoreHeader()
{
    QHeaderView *header = tree_->header();
    for (int column = 0; column < columns_.Count(); ++column) {
        columns_.SetPosition(column, header->visualIndex(column));
        columns_.SetVisible(column, !header->isSectionHidden(column));
        if (!header->isSectionHidden(column)) {
            columns_.SetWidth(column, header->sectionSize(column));
        }
    }
}

void TFileListView::RestoreHeader()
{
    QHeaderView *header = tree_->header();
    const QSignalBlocker blocker(header);
    for (int position = 0; position < int(columns_.Order().size()); ++position) {
        const int column = columns_.Order()[size_t(position)];
        header->moveSection(header->visualIndex(column), position);
    }
    for (int column = 0; column < columns_.Count(); ++column) {
        const TListColumn &c = columns_.Column(column);
        header->resizeSection(column, c.width);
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

void TFileListView::onDoubleClicked(const QModelIndex &index)
{
    if (model_->IsGroupRow(index)) {
        // A group row's double click selects its files.
        const int n = model_->rowCount(index.siblingAtColumn(0));
        if (n > 0) {
            const QModelIndex top = index.siblingAtColumn(0);
            tree_->selectionModel()->select(
                QItemSelection(model_->index(0, 0, top), model_->index(n - 1, model_->columnCount() - 1, top)),
                QItemSelectionModel::ClearAndSelect);
        }
        return;
    }
    const int id = model_->EntryIdOf(index);
    if (id >= 0) {
        Q_EMIT PlayRequested(id);
    }
}

void TFileListView::showHeaderMenu(const QPoint &pos)
{
    QMenu menu(this);
    for (int column = 1; column < columns_.Count(); ++column) {
        QAction *action = menu.addAction(model_->headerData(column, Qt::Horizontal).toString());
        action->setCheckable(true);
        action->setChecked(!tree_->header()->isSectionHidden(column));
        action->setEnabled(column != TListColumns::FileNameColumn);
        connect(action, &QAction::toggled, this, [this, column](bool on) { SetColumnVisible(column, on); });
    }
    menu.exec(tree_->header()->mapToGlobal(pos));
}
