/*
 * Answers the player's questions from the tree's model, as it stands at each call and without a
 * cache. Rows are read two levels deep, top rows and their children, through the index in column
 * 0.
 */
#include "ui/main/previewrows.h"

#include "ui/main/filelistmodel.h"
#include "ui/main/filelistview.h"

#include <QTreeView>

std::vector<EntryId> TPreviewRows::ViewRows() const
{
    const TFileListModel &model = view_.Model();
    std::vector<EntryId> rows;
    const auto add = [&](const QModelIndex &index) {
        rows.push_back(model.EntryIdOf(index));
    };
    // Each top row comes before its children, and collapsed children count too, since the model is
    // walked and not the tree.
    for (int top = 0; top < model.rowCount(); ++top) {
        const QModelIndex index = model.index(top, 0);
        add(index);
        for (int child = 0; child < model.rowCount(index); ++child) {
            add(model.index(child, 0, index));
        }
    }
    return rows;
}

EntryId TPreviewRows::FocusedEntry() const
{
    const TFileListModel &model = view_.Model();
    QModelIndex index = view_.Tree().currentIndex().siblingAtColumn(0);
    if (!index.isValid()) {
        return NoEntry;
    }
    // A focused group stands for its first child; an empty one gives NoEntry.
    if (model.IsGroupRow(index)) {
        if (model.rowCount(index) == 0) {
            return NoEntry;
        }
        index = model.index(0, 0, index);
    }
    return model.EntryIdOf(index);
}

bool TPreviewRows::HasSelection() const
{
    return !view_.SelectedEntries().empty();
}

void TPreviewRows::PlayingChanged()
{
    view_.Tree().viewport()->update();
}
