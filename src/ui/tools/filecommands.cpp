/*
 * Runs the file list's menu commands on the focused or selected rows. Open, rename and the
 * clipboard commands act at once, while copy, move and delete ask first and then meet in transfer,
 * which builds a step for one file and gives it to a tool run. While that run exists run_ is set
 * and keeps a second one from starting. Results gather in shared lists during the steps, and the
 * rows are taken out of the list only when the run has finished.
 */
#include "ui/tools/filecommands.h"

#include "tools/fileops.h"
#include "tools/toolrun.h"
#include "ui/main/core/busystate.h"
#include "ui/main/core/langformat.h"
#include "ui/main/core/language.h"
#include "ui/main/desktop.h"
#include "ui/main/filelistview.h"
#include "ui/main/listdialogs.h"

#include <QAction>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QTreeView>

#include <memory>
#include <optional>

namespace {

QString Text(const char *key)
{
    return GetLangStr(QString::fromLatin1(key));
}

// At most this many failures are listed in the warning after a command.
constexpr int kFailuresShown = 10;

} // namespace

TFileCommands::TFileCommands(TFileCommandsEnvironment env, QObject *parent) : QObject(parent), env_(std::move(env))
{
    // Ctrl+Del works on the list without the menu.
    delete_ = new QAction(this);
    delete_->setObjectName(QStringLiteral("Delete1"));
    delete_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    // The shortcut works while the tree or a widget inside it has the focus, which is why the
    // action is also added to the tree below.
    delete_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(delete_, &QAction::triggered, this, &TFileCommands::Delete);
    if (env_.view) {
        env_.view->Tree().addAction(delete_);
    }
}

TFileCommands::~TFileCommands() = default;

void TFileCommands::AddTo(QMenu &menu)
{
    const bool file = !focusedFile().isEmpty();
    // Without a mayStart callback the list counts as idle; the commands below treat a missing one
    // the same way.
    const bool idle = !env_.mayStart || env_.mayStart();
    auto add = [&](const char *name, const char *key, void (TFileCommands::*command)(), bool enabled) {
        QAction *a = menu.addAction(Text(key));
        a->setObjectName(QString::fromLatin1(name));
        a->setEnabled(enabled);
        connect(a, &QAction::triggered, this, command);
    };
    add("Open1", "mnu_filelist_Open", &TFileCommands::Open, file);
    add("Openfilefolder1", "mnu_filelist_Openloc", &TFileCommands::OpenLocation, file);
    menu.addSeparator();
    add("Copypath1", "mnu_filelist_copypath", &TFileCommands::CopyPath, file);
    add("Copynames1", "mnu_filelist_copynames", &TFileCommands::CopyNames, file);
    menu.addSeparator();
    add("Copy1", "mnu_filelist_Copy", &TFileCommands::CopyTo, file && idle);
    add("Move1", "mnu_filelist_Move", &TFileCommands::MoveTo, file && idle);
    add("Rename1", "mnu_filelist_ren", &TFileCommands::Rename, file && idle);
    // This one action serves both the menu and the shortcut, so its text and state are refreshed
    // here instead of adding a new action as for the others.
    delete_->setText(Text("mnu_filelist_Del"));
    delete_->setEnabled(file && idle);
    menu.addAction(delete_);
}

TFileCommands::Work TFileCommands::selection() const
{
    Work work;
    if (!env_.view) {
        return work;
    }
    const FileList &list = env_.view->List();
    for (const EntryId id : env_.view->SelectedEntries()) {
        // Entries the list no longer finds are left out. Ids and names grow together, so the same
        // index means the same file in both; transfer relies on this.
        if (const FileEntry *e = list.Find(id)) {
            work.ids.push_back(id);
            work.names << e->record->FileName();
        }
    }
    return work;
}

QString TFileCommands::focusedFile() const
{
    if (!env_.view) {
        return {};
    }
    const FileEntry *e = env_.view->List().Find(env_.view->FocusedEntry());
    return e ? e->record->FileName() : QString();
}

void TFileCommands::Open()
{
    const QString file = focusedFile();
    if (!file.isEmpty() && env_.desktop) {
        env_.desktop->OpenPage(QUrl::fromLocalFile(file));
    }
}

void TFileCommands::OpenLocation()
{
    const QString file = focusedFile();
    if (!file.isEmpty() && env_.desktop) {
        env_.desktop->ShowInFolder(file);
    }
}

void TFileCommands::Rename()
{
    if ((env_.mayStart && !env_.mayStart()) || !env_.view) {
        return;
    }
    // The rename itself is the name cell's edit, which keeps the undo entry.
    const EntryId id = env_.view->FocusedEntry();
    if (id != NoEntry) {
        env_.view->EditName(id);
    }
}

void TFileCommands::CopyPath()
{
    const Work work = selection();
    if (!work.names.isEmpty()) {
        // Takes the folder of the first selected file only, with a closing slash: "/music/a.flac"
        // gives "/music/".
        QGuiApplication::clipboard()->setText(QFileInfo(work.names.front()).absolutePath() + QLatin1Char('/'));
    }
}

void TFileCommands::CopyNames()
{
    // One name a line, with the system's line end (LF here).
    QString text;
    for (const QString &name : selection().names) {
        text += QFileInfo(name).fileName() + QLatin1Char('\n');
    }
    // An empty selection leaves the clipboard as it was.
    if (!text.isEmpty()) {
        QGuiApplication::clipboard()->setText(text);
    }
}

void TFileCommands::CopyTo()
{
    transferToChosenFolder(FileOp::Copy);
}

void TFileCommands::MoveTo()
{
    transferToChosenFolder(FileOp::Move);
}

void TFileCommands::transferToChosenFolder(int op)
{
    // Checked before the picker opens, so nobody chooses a folder for a command that could not
    // start.
    if (run_ || (env_.mayStart && !env_.mayStart()) || !env_.dialogs) {
        return;
    }
    const Work work = selection();
    if (work.names.isEmpty()) {
        return;
    }
    const QString folder = env_.dialogs->SelectFolder(Text("dlg_folderdest_title"),
                                                      env_.startFolder ? env_.startFolder() : QString(), false, {});
    if (folder.isEmpty()) {
        return;
    }
    // Remembered only after a real choice; a cancelled picker has returned above and keeps the old
    // start folder.
    if (env_.setStartFolder) {
        env_.setStartFolder(folder);
    }
    transfer(op, work, folder);
}

void TFileCommands::Delete()
{
    if (run_ || (env_.mayStart && !env_.mayStart()) || !env_.dialogs) {
        return;
    }
    const Work work = selection();
    if (work.names.isEmpty()) {
        return;
    }
    // A single file is named in the question, several are given as a number.
    const QString question = work.names.size() == 1
                                 ? LangFormat(QStringLiteral("str_delete_confirm_one"), {work.names.front()})
                                 : LangFormat(QStringLiteral("str_delete_confirm"), {int(work.names.size())});
    if (!env_.dialogs->Question(Text("mnu_filelist_Del"), question)) {
        return;
    }
    transfer(FileOp::Delete, work, QString());
}

void TFileCommands::transfer(int op, const Work &work, const QString &folder)
{
    const EntryId playing = env_.view->List().PlayingEntry();
    // Playback stops only when the playing file is among those about to move or go. A copy leaves
    // the file in place, so it may play on.
    if (op != FileOp::Copy && env_.stopPlayback && playing != NoEntry &&
        std::find(work.ids.begin(), work.ids.end(), playing) != work.ids.end()) {
        env_.stopPlayback();
    }
    const TToolHost host = env_.host();
    TToolRunOptions options;
    // A copy leaves the list and the undo list as they are.
    options.updateRows = op != FileOp::Copy;
    if (op == FileOp::Move) {
        options.undoKey = QStringLiteral("str_undo_move");
    } else if (op == FileOp::Delete) {
        options.undoKey = QStringLiteral("str_undo_delete");
    }
    // Shared pointers, because the steps and the finished handler use these lists after this
    // function has returned.
    auto gone = std::make_shared<std::vector<EntryId>>();
    auto failures = std::make_shared<QStringList>();
    // The trash-less question is put once for the whole command.
    auto answer = std::make_shared<std::optional<bool>>();
    TFileOpOptions fileOptions;
    fileOptions.undo = &host.Undo();
    // The first file that needs the question gets it, with its own path in the text; later files
    // reuse the stored answer.
    fileOptions.confirmPermanentDelete = [this, answer](const QString &path) {
        if (!answer->has_value()) {
            *answer = env_.dialogs->Question(Text("mnu_filelist_Del"),
                                             LangFormat(QStringLiteral("str_delete_notrash"), {path}));
        }
        return **answer;
    };
    const std::vector<EntryId> ids = work.ids;
    BusyState *busy = host.busy;
    // Captured by value, since the run calls this after transfer has returned. The index is the
    // file's place in work.names and so also in ids.
    auto step = [=](const QString &fileName, int index) {
        const TFileOpResult r =
            FileOperationEx(fileName, folder, op, FileOpFlags::Interactive, op != FileOp::Copy, fileOptions);
        TToolStep s;
        s.reread = false;
        if (r.Ok()) {
            s.result = TBatchResult::Written;
            // Moved into the folder it was in: it stays, and so does its row.
            if (op != FileOp::Copy && r.finalName != fileName) {
                gone->push_back(ids[size_t(index)]);
            }
        } else if (r.code == kFileOpAborted) {
            // "No" to a permanent delete: the rest stays too.
            s.result = TBatchResult::Skipped;
            // Cancelling the busy state ends the whole batch rather than just this file. With
            // files 1 to 5 and a "No" at file 3, files 4 and 5 are not touched.
            busy->Cancel();
        } else {
            s.result = TBatchResult::Failed;
            failures->append(r.message);
        }
        return s;
    };
    auto *run = new TToolRun(host, work.names, step, options, this);
    connect(run, &TToolRun::finished, this, [this, run, gone, failures] {
        // Deleted later, as this handler runs inside a signal of the run itself. run_ is cleared
        // before the warning and before finished(), so whoever reacts to them sees Running() as
        // false.
        run->deleteLater();
        run_ = nullptr;
        // The rows of the files that moved or went; the others stay, marked
        // when they failed.
        env_.view->RemoveEntries(*gone);
        if (!failures->isEmpty()) {
            // With 12 failures the warning has ten messages and a last line with the ellipsis;
            // with exactly ten there is no ellipsis.
            QStringList shown = failures->mid(0, kFailuresShown);
            if (failures->size() > kFailuresShown) {
                shown << QStringLiteral("…");
            }
            env_.dialogs->Warning(shown.join(QLatin1Char('\n')));
        }
        Q_EMIT finished();
    });
    // A run that does not start is deleted on the spot, and run_ stays null, so the next command
    // is not blocked.
    if (!run->Start()) {
        delete run;
        return;
    }
    run_ = run;
}
