#pragma once

// The transformation scripts' two faces in the window: the "Transforming"
// page of the options panel, where scripts and their actions are edited, and
// the run list beside the file list, where they are switched on and off.
// Every change goes to the store at once, which writes the script's file:
// there is no save and no cancel.

#include <QWidget>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class QTreeView;
class TEditorDialogs;
class TPatternEdit;
class TScriptActionModel;
class TScriptListModel;
class TScriptStore;

// The words of an operation of the store that failed; empty when none did.
QString ScriptErrorText(const TScriptStore &store);

class TScriptEditor : public QWidget {
    Q_OBJECT
public:
    TScriptEditor(TScriptStore &store, TScriptListModel &scripts, QWidget *parent = nullptr);

    // The file dialog and the warnings; null gives the standard ones.
    void SetDialogs(TEditorDialogs *dialogs);
    void Retranslate();

    // The selected script (an index of the store), -1 when none.
    int CurrentScript() const;
    void SelectScript(int index);
    // The selected action (an index of the store's actions), -1 when none.
    int CurrentAction() const;
    void SelectAction(int item);

    // The page's commands, as its buttons run them.
    void NewScript();
    void DeleteScript();
    void CopyScript();
    void LoadScript();
    void MoveScript(int delta);
    void NewAction();
    void DeleteAction();
    void CopyAction();
    void MoveAction(int delta);

    QTreeView *ScriptList() const { return scriptView_; }
    QTreeView *ActionList() const { return actionView_; }
    TScriptActionModel &Actions() const { return *actions_; }

private:
    void scriptSelected();
    void actionSelected();
    void reselect();
    void flagsClicked();
    void warnIfFailed();
    void updateButtons();
    QToolButton *button(const char *name, int icon, const char *hintKey);

    TScriptStore &store_;
    TScriptListModel &scripts_;
    TScriptActionModel *actions_;
    TEditorDialogs *dialogs_;
    bool loading_ = false;
    QString currentAlias_;

    QTreeView *scriptView_;
    QTreeView *actionView_;
    QComboBox *target_;
    QComboBox *caseBox_;
    TPatternEdit *format_;
    QLineEdit *find_;
    QLineEdit *replace_;
    QCheckBox *caseSensitive_;
    QCheckBox *words_;
    QCheckBox *regexp_;
    QLabel *hint_;
    QLabel *targetLabel_;
    QLabel *caseLabel_;
    QLabel *formatLabel_;
    QLabel *actionsLabel_;
    QLabel *findLabel_;
    QLabel *replaceLabel_;
    QList<QAbstractButton *> scriptButtons_; // need a selected script
    QList<QAbstractButton *> actionButtons_; // need a selected action
    QToolButton *newAction_;
};

// The run list: the same scripts with their check boxes and target fields,
// and a menu to open the editor, add a script or fold the list away.
class TScriptRunList : public QWidget {
    Q_OBJECT
public:
    explicit TScriptRunList(TScriptListModel &scripts, QWidget *parent = nullptr);
    void Retranslate();
    QTreeView *List() const { return view_; }
    QMenu *Menu() const { return menu_; }

Q_SIGNALS:
    // "Edit", or a double click on Script (-1 from the menu).
    void editRequested(int script);
    void addRequested();
    void minimizeRequested();

private:
    QTreeView *view_;
    QToolButton *menuButton_;
    QMenu *menu_;
    QLabel *title_;
};
