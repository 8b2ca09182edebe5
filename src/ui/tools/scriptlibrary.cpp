/*
 * Ties the script store and its list model to the editor page and the run list, and connects them
 * with the host window's callbacks. A store change goes to host_.changed first and then out as
 * scriptsChanged(). Requests from the run list pass through edit(), which has the host open the
 * editor before a script is selected in it.
 */
#include "ui/tools/scriptlibrary.h"

#include "script/settings.h"
#include "tools/scriptstore.h"
#include "ui/tools/scripteditor.h"
#include "ui/tools/scriptmodels.h"

#include <QTreeView>

TTransformLibrary::TTransformLibrary(QObject *parent)
    : QObject(parent), store_(std::make_unique<TScriptStore>(Settings().ActGroups, Settings().ActItems)),
      model_(std::make_unique<TScriptListModel>(*store_))
{
    connect(store_.get(), &TScriptStore::changed, this, [this] {
        if (host_.changed) {
            host_.changed();
        }
        Q_EMIT scriptsChanged();
    });
}

TTransformLibrary::~TTransformLibrary()
{
    // The widgets read the store and the model: they go first (the window
    // that holds them may still be standing).
    delete editor_;
    delete runList_;
}

void TTransformLibrary::LoadScripts(const QString &folder)
{
    store_->SetFolder(folder);
    store_->LoadAll();
}

void TTransformLibrary::LoadTemplates(const QString &, const QString &chosen)
{
    chosenTemplate_ = chosen;
}

QString TTransformLibrary::ChosenTemplate() const
{
    return chosenTemplate_;
}

void TTransformLibrary::Release()
{
    // Nothing is written: every change is on disk already.
    Settings().ActGroups.clear();
    // Both lists are emptied directly, without the store's own operations, so listReset is emitted
    // by hand to tell the listeners that their indexes are void.
    Settings().ActItems.clear();
    Q_EMIT store_->listReset();
}

QWidget *TTransformLibrary::CreateEditor(QWidget *parent)
{
    // The QPointer turns null when a parent deletes the page, so a later call builds a new one;
    // until then the same page is returned and parent is ignored.
    if (!editor_) {
        editor_ = new TScriptEditor(*store_, *model_, parent);
    }
    return editor_;
}

QWidget *TTransformLibrary::CreateRunList(QWidget *parent)
{
    if (!runList_) {
        runList_ = new TScriptRunList(*model_, parent);
        connect(runList_, &TScriptRunList::editRequested, this, &TTransformLibrary::edit);
        connect(runList_, &TScriptRunList::addRequested, this, [this] {
            // Opening comes first because the host may create the page only then; editor_ is
            // therefore tested after the call.
            edit(-1);
            if (editor_) {
                editor_->NewScript();
            }
        });
        connect(runList_, &TScriptRunList::minimizeRequested, this, [this] {
            if (host_.hideRunList) {
                host_.hideRunList();
            }
        });
    }
    return runList_;
}

void TTransformLibrary::edit(int script)
{
    if (host_.openEditor) {
        host_.openEditor();
    }
    if (editor_ && script >= 0) {
        editor_->SelectScript(script);
        editor_->ScriptList()->setFocus();
    }
}

void TTransformLibrary::SetHost(const TScriptHost &host)
{
    host_ = host;
}

void TTransformLibrary::ScriptsFolderChanged()
{
    store_->SyncWithFolder();
}

void TTransformLibrary::Retranslate()
{
    if (editor_) {
        editor_->Retranslate();
    }
    if (runList_) {
        runList_->Retranslate();
    }
}
