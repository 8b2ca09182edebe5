#pragma once

// The two genre lists as the user edits them: the standard genres with a
// check box each (checked = offered in the drop-downs) and the user's own
// genres, which can be added, renamed, removed, reordered, loaded from a
// text file and saved to one. Every change is reported, so the drop-downs
// are rebuilt at once.

#include <QWidget>

class QListWidget;
class QListWidgetItem;
class QToolButton;
class TEditorDialogs;
class TGenreLists;

class TGenreListsPanel : public QWidget {
    Q_OBJECT
public:
    TGenreListsPanel(TGenreLists &lists, TEditorDialogs &dialogs, QWidget *parent = nullptr);

    // Shows the lists' state again (after they changed elsewhere).
    void Reload();
    void Retranslate();
    // The folder the load and save dialogs start in.
    void SetStartFolder(const QString &folder) { startFolder_ = folder; }

    QListWidget *StandardList() const { return standard_; }
    QListWidget *UserList() const { return user_; }
    QToolButton *Button(const char *name) const;

    // The buttons' commands.
    void CheckAll(bool checked);
    void AddGenre();
    void RemoveGenre();
    void MoveGenre(int delta);
    void LoadGenres();
    void SaveGenres();

Q_SIGNALS:
    void changed();

private:
    void updateButtons();
    void reloadUser(int select);

    TGenreLists &lists_;
    TEditorDialogs &dialogs_;
    QString startFolder_;
    QListWidget *standard_;
    QListWidget *user_;
    bool filling_ = false;
};
