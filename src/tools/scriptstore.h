#pragma once

// The user's transformation scripts: the two shared lists that the
// transformation rules read (the scripts in run order and the actions of all
// of them) and the script files in the scripts folder that keep them. Every
// operation of the script editor is a call here; each one that changes a
// script writes that script's file at once, so what is on view is what is on
// disk. Main thread only.
//
// Names are compared without regard to case wherever a new name is tested,
// so two scripts never differ by case alone and no file is ever replaced by
// a new, copied or renamed script.

#include "tools/scriptfile.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

// Why an operation of the store failed; the window words it.
enum class TScriptError {
    None,
    EmptyName,    // nothing is left of the name once it is made safe
    NameTaken,    // another script or file has the name (letter case aside)
    NotAScript,   // the file holds no script header (or is far too large)
    ReadFailed,   // the file could not be read
    WriteFailed,  // a script's file could not be written
    CopyFailed,   // a file could not be copied into the folder
    RenameFailed, // the script's file could not be renamed
    DeleteFailed, // the script's file could not be deleted
};

class TScriptStore : public QObject {
    Q_OBJECT
public:
    // Groups and Items are the lists the transformation rules read
    // (Settings().ActGroups and ActItems in the program); the store edits them
    // in place and does not own them.
    TScriptStore(TScriptGroups &groups, TScriptItems &items, QObject *parent = nullptr);

    // The scripts folder; a trailing separator is optional.
    void SetFolder(const QString &folder);
    const QString &Folder() const { return folder_; }
    // The file of a script of that name.
    QString FileNameOf(const QString &alias) const;

    const TScriptGroups &Groups() const { return groups_; }
    const TScriptItems &Items() const { return items_; }
    int Count() const { return int(groups_.size()); }
    const TActGrp *Script(int index) const;
    const TActItem *Action(int item) const;
    // The index of the last script named exactly Alias; -1 when none.
    int IndexOf(const QString &alias) const;
    // The index of the script that Item belongs to; -1 when none.
    int ScriptOfAction(int item) const;
    // The indexes in Items of a script's actions, in run order.
    std::vector<int> ActionsOf(int script) const;

    // Why the last operation that failed did, and the file and the
    // system's reason (cleared by every operation).
    TScriptError LastError() const { return error_; }
    const QString &LastErrorDetail() const { return errorDetail_; }

    // ---- Loading and writing

    // Empties both lists and reads every script file of the folder, then
    // puts the scripts in the order they were saved in (ties by file name)
    // and numbers them 1..n. Returns how many scripts were read.
    int LoadAll();
    // Reads one script file and appends its scripts and their actions.
    // Returns how many scripts it held; -1 when it could not be read.
    int LoadScriptsTransform(const QString &fileName);
    // Reads every script file of the folder that no loaded script is named
    // after (exact comparison). Returns the index of the first script read,
    // -1 when none was.
    int LoadNewFiles();
    // Writes the file of the scripts named Alias. False (and saveFailed)
    // when it could not be written; the scripts stay as they are in memory.
    bool SaveTransformScript(const QString &alias);
    // The positions become 1..n in list order.
    void Renumber();
    // The id for a script about to be added.
    int NextScriptId() const;

    // Brings the lists in line with the folder after a change made outside
    // the program: a new file is read, a changed one read again in place, a
    // file removed takes its scripts along. A file that holds no script (half
    // written, or damaged) leaves the scripts it had alone. True when
    // anything changed.
    bool SyncWithFolder();

    // ---- The script editor's operations

    // A new, enabled script "New transform" (or the first of "New transform
    // (2)", "(3)", ... that is free) for every field. Returns its index, -1
    // when its file could not be written.
    int NewScript();
    // Deletes the script and its actions, and its file (for good: a script
    // is small and the user asked for it). Other scripts keep their places.
    bool DeleteScript(int index);
    // Copies the script's file beside it under the next free name ("name
    // (2)", ...) and reads it. Returns the index of the copy, -1 on failure.
    int CopyScript(int index);
    // Copies a script file from elsewhere into the folder (under a free name)
    // and reads it. A file that holds no script is refused. Returns the index
    // of the first script read, -1 on failure.
    int LoadFrom(const QString &fileName);
    // Renames the script and its file. The name is made safe as a file name;
    // an empty name, or one that another script or file already has (letter
    // case aside), is refused.
    bool RenameScript(int index, const QString &newName);
    // Exchanges the script with the one above (Delta -1) or below (+1) and
    // writes both. Returns the moved script's new index, -1 when it cannot
    // move.
    int MoveScript(int index, int delta);

    bool SetChecked(int index, bool on);
    bool SetTarget(int index, const QString &target);
    // 0 none, 1 lower case, 2 upper case, 3 words, 4 lines.
    bool SetCase(int index, int cc);
    bool SetFormat(int index, const QString &fmt);

    // Appends an action "old value" -> "new value" to the script. Returns its
    // index in Items, -1 when there is no such script.
    int AddAction(int script);
    // Deletes the action. Returns the action to select afterwards: the
    // script's next one, else its previous one; -1 when none is left.
    int DeleteAction(int item);
    // Puts a copy of the action just before it. Returns the original's new
    // index (the copy's + 1).
    int CopyAction(int item);
    // Exchanges the action with its script's previous (-1) or next (+1)
    // action. Returns the moved action's new index, -1 when it cannot move.
    int MoveAction(int item, int delta);
    // Orders the script's actions by find text then replacement (column 0)
    // or the other way round (column 1), in natural order.
    bool SortActions(int script, int column);
    bool SetActionFind(int item, const QString &text);
    bool SetActionReplace(int item, const QString &text);
    bool SetActionFlags(int item, bool re, bool cs, bool ww);

    // The name New would give now.
    QString NewScriptName() const;
    // Whether a script or a script file of that name exists, letter case
    // aside; Except is a script index to leave out.
    bool NameTaken(const QString &alias, int except = -1) const;

Q_SIGNALS:
    // Scripts were added, removed, moved or renamed: rebuild the lists.
    void listReset();
    // One script's settings or actions changed.
    void scriptChanged(int index);
    // Anything a transformation gives may differ now (previews refresh).
    void changed();
    // A script's file could not be written; the change stays in memory.
    void saveFailed(const QString &fileName, const QString &error);

private:
    bool saveIndex(int index);
    bool appendParsed(std::vector<TParsedScript> parsed, int at, int *firstIndex);
    void removeScriptAt(int index);
    void removeActionsOf(int id);
    QString freeFileName(const QString &base) const;
    bool copyIn(const QString &source, const QString &base, QString *copied);
    std::optional<QByteArray> readFile(const QString &fileName);
    void touched(int index);
    void fail(TScriptError error, const QString &detail);
    QStringList folderFiles() const;

    TScriptGroups &groups_;
    TScriptItems &items_;
    QString folder_;
    TScriptError error_ = TScriptError::None;
    QString errorDetail_;
    // The bytes of each script file as last read or written, so that a
    // change made outside the program is told from our own writes.
    QHash<QString, QByteArray> known_;
};
