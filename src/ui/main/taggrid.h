#pragma once

// The advanced face of the tag editor: one row per field (name, value),
// sorted by name, edited in place. Rows are the editor model's; the grid
// shows them and turns the user's commands into model changes.

#include <QTreeWidget>

#include <functional>

class QAction;
class TEditorModel;

class TTagGrid : public QTreeWidget {
    Q_OBJECT
public:
    explicit TTagGrid(TEditorModel &model, QWidget *parent = nullptr);

    // Rebuilds the rows from the model, keeping the selection by field.
    void Refresh();
    void Retranslate();

    // The values the selected files hold for a field (the value editor's list).
    void SetValuesProvider(std::function<QStringList(const QString &field)> provider) { values_ = std::move(provider); }
    // The genre editor's list (CreateGenreList); the standard names when empty.
    void SetGenreItems(const QStringList &items) { genreItems_ = items; }

    // The model rows of the selected grid rows, in tree order.
    std::vector<int> SelectedRows() const;
    void SelectRow(int row);
    bool Editing() const { return state() == EditingState; }
    // Ends a running in-place edit, keeping (Commit) or dropping its text.
    void EndEdit(bool commit);

    // The commands of the context menu.
    void AddField();
    void EditField();
    void CopyRows();
    void CutRows();
    void PasteRows();
    void RemoveRows();
    void ToggleLock();

    QAction *Action(const char *name) const;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    friend class TGridValueDelegate;
    void openEditorOf(int row);
    void editNext();
    void updateActions();

    TEditorModel &model_;
    std::function<QStringList(const QString &)> values_;
    bool refreshing_ = false;
    QList<QAction *> actions_;
    QStringList genreItems_;
};
