#pragma once

// The transformation scripts as the window sees them: the store over the
// shared lists that every transformation reads, the editor page and the run
// list. Whoever shows a preview built with the scripts refreshes it on
// scriptsChanged() (the window passes it on as TMain::scriptsChanged).
//
// The export templates' half of the interface is still the stand-in's: it
// remembers the chosen template's name.

#include "ui/main/mainhooks.h"
#include "ui/tools/scripteditor.h"

#include <QObject>
#include <QPointer>
#include <QSet>

#include <memory>

class TEditorDialogs;
class TScriptListModel;
class TScriptStore;

class TTransformLibrary : public QObject, public TScriptLibrary {
    Q_OBJECT
public:
    explicit TTransformLibrary(QObject *parent = nullptr);
    ~TTransformLibrary() override;

    void LoadScripts(const QString &folder) override;
    void LoadTemplates(const QString &folder, const QString &chosen) override;
    QString ChosenTemplate() const override;
    void Release() override;
    QWidget *CreateEditor(QWidget *parent) override;
    QWidget *CreateRunList(QWidget *parent) override;
    void SetHost(const TScriptHost &host) override;
    void ScriptsFolderChanged() override;
    void Retranslate() override;

    TScriptStore &Store() { return *store_; }
    TScriptListModel &Model() { return *model_; }
    // Null until made.
    TScriptEditor *Editor() const { return editor_; }
    TScriptRunList *RunList() const { return runList_; }

Q_SIGNALS:
    void scriptsChanged();

private:
    void edit(int script);

    std::unique_ptr<TScriptStore> store_;
    std::unique_ptr<TScriptListModel> model_;
    QPointer<TScriptEditor> editor_;
    QPointer<TScriptRunList> runList_;
    TScriptHost host_;
    QString chosenTemplate_;
};
