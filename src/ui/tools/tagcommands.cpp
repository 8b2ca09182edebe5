/*
 * Turns the selected files into batch runs that change their tags. A command checks that nothing
 * else runs, takes the selection, asks its dialog if it has one, and hands a step for one file to
 * run(), which holds the TToolRun until it reports its end. The steps execute after the command
 * has returned, so they carry copies of their inputs and a pointer to the window's undo list,
 * which must outlive the run. Cut and Copy fill the clipboard that Paste reads; Copy does its work
 * at once, without a run.
 */
#include "ui/tools/tagcommands.h"

#include "metadata/bridge/bridge.h"
#include "script/settings.h"
#include "tools/cuesheet.h"
#include "tools/tagremove.h"
#include "tools/valuetools.h"
#include "ui/main/core/busystate.h"
#include "ui/main/core/language.h"
#include "ui/main/core/mainsettings.h"
#include "ui/main/filelistmodel.h"
#include "ui/main/filelistview.h"
#include "ui/tools/tagdialogs.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QTreeView>

#include <memory>

namespace {

QString Text(const char *key)
{
    return GetLangStr(QString::fromLatin1(key));
}

const QString kUndoChange = QStringLiteral("str_undo_change");

} // namespace

TTagCommands::TTagCommands(TTagCommandsEnvironment env, QObject *parent) : QObject(parent), env_(std::move(env))
{
    // The clipboard's keys work on the list without the menu.
    auto action = [this](const char *name, QKeyCombination key, void (TTagCommands::*command)()) {
        auto *a = new QAction(this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(QKeySequence(key));
        // The keys act only while the tree or a child of it has the focus, which is why the action
        // is also added to the tree below.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(a, &QAction::triggered, this, command);
        if (env_.view) {
            env_.view->Tree().addAction(a);
        }
        return a;
    };
    // Kept as members because AddTo puts these same actions into the menu; new ones with the same
    // keys would make the shortcuts ambiguous.
    cut_ = action("ac_tagcut", Qt::CTRL | Qt::SHIFT | Qt::Key_X, &TTagCommands::CutTags);
    copy_ = action("ac_tagcopy", Qt::CTRL | Qt::SHIFT | Qt::Key_C, &TTagCommands::CopyTags);
    paste_ = action("ac_tagpaste", Qt::CTRL | Qt::SHIFT | Qt::Key_V, &TTagCommands::PasteTags);
}

TTagCommands::~TTagCommands() = default;

void TTagCommands::AddTo(QMenu &menu)
{
    // The state is worked out once, when the menu is filled. The commands test it again
    // themselves, since the keys reach them without the menu.
    const bool any = env_.view && !env_.view->SelectedEntries().empty();
    const bool idle = any && mayStart();
    auto add = [&](const char *name, const char *key, void (TTagCommands::*command)()) {
        // These entries belong to the menu and go with it, while the three clipboard actions
        // belong to this object and outlive it.
        QAction *a = menu.addAction(Text(key));
        a->setObjectName(QString::fromLatin1(name));
        a->setEnabled(idle);
        connect(a, &QAction::triggered, this, command);
    };
    add("ConvertCodepage1", "mnu_filelist_cpage", &TTagCommands::ConvertCodePage);
    add("mnu_autonum", "mnu_filelist_autonum", &TTagCommands::Autonumbering);
    add("Tagfromcue", "mnu_filelist_cue", &TTagCommands::ImportCueSheet);
    menu.addSeparator();
    // Set on each call, so the texts follow the current language.
    cut_->setText(Text("mnu_filelist_tCut"));
    copy_->setText(Text("mnu_filelist_tcopy"));
    paste_->setText(Text("mnu_filelist_tPaste"));
    cut_->setEnabled(idle);
    copy_->setEnabled(idle);
    // Nothing to paste: no command that would only empty the undo list.
    paste_->setEnabled(idle && !clipboard_.empty());
    menu.addAction(cut_);
    menu.addAction(copy_);
    menu.addAction(paste_);
}

std::vector<TTagCommands::Row> TTagCommands::selection() const
{
    std::vector<Row> rows;
    if (!env_.view) {
        return rows;
    }
    const FileList &list = env_.view->List();
    const TFileListModel &model = env_.view->Model();
    // SelectedEntries holds file rows only, in list order; a row's group is
    // the group row above it (the rows outside groups share one).
    for (const EntryId id : env_.view->SelectedEntries()) {
        // An id the list no longer knows is left out.
        if (const FileEntry *e = list.Find(id)) {
            // A file below the third top-level row gets group 2; a file without a parent row gets
            // -1.
            const QModelIndex parent = model.IndexOfEntry(id).parent();
            rows.push_back({e->record->FileName(), parent.isValid() ? parent.row() : -1});
        }
    }
    return rows;
}

QStringList TTagCommands::selectedFiles() const
{
    QStringList files;
    for (const Row &r : selection()) {
        files << r.fileName;
    }
    return files;
}

bool TTagCommands::mayStart() const
{
    // run_ covers the commands of this object, the callback everything else in the window. A
    // missing callback counts as permission.
    return !run_ && (!env_.mayStart || env_.mayStart());
}

// Takes the step by value and moves it into the run. The caller has checked mayStart() and that
// there are files; env_.host must be set, as it is called without a test.
void TTagCommands::run(const QStringList &files, TToolRun::Step step, const QString &undoKey, bool cancellable)
{
    const TToolHost host = env_.host();
    TToolRunOptions options;
    options.undoKey = undoKey;
    auto *r = new TToolRun(host, files, std::move(step), options, this);
    connect(r, &TToolRun::finished, this, [this, r] {
        // The signal comes from r itself, so r may be deleted only after its handler has returned.
        // run_ is cleared before finished() goes out, so a listener sees Running() as false and
        // may start the next command.
        r->deleteLater();
        run_ = nullptr;
        Q_EMIT finished();
    });
    // Set for every run before it starts, so the CUE import's false does not carry over to the
    // next command.
    host.busy->SetCancellable(cancellable);
    if (!r->Start()) {
        // A refused start leaves run_ null, sends no finished() from here and gives Cancel back.
        host.busy->SetCancellable(true);
        delete r;
        return;
    }
    run_ = r;
}

void TTagCommands::FormatValue()
{
    if (!mayStart() || !env_.dialogs || !env_.settings) {
        return;
    }
    const QStringList files = selectedFiles();
    if (files.isEmpty()) {
        return;
    }
    QString fields = env_.settings->QuickFormatField;
    QString pattern = env_.settings->QuickFormatMask;
    if (!env_.dialogs->FormatValue(env_.window, fields, pattern)) {
        return;
    }
    // Kept only after OK, so a cancelled dialog leaves the remembered values alone.
    env_.settings->QuickFormatField = fields;
    env_.settings->QuickFormatMask = pattern;
    const QStringList list = SplitFieldList(fields);
    TMetaDataList *undo = &env_.host().Undo();
    // Read once, so all files of a run are written with the same options even if the settings
    // change meanwhile.
    const TWriteOptions options = Settings().WriteOptions();
    run(
        files,
        [=](const QString &fn, int) {
            return RewriteTags(
                fn, [&](TMetaData &md) { FormatFieldValues(md, list, pattern); }, *undo, options);
        },
        kUndoChange);
}

void TTagCommands::ConvertCodePage()
{
    if (!mayStart() || !env_.dialogs) {
        return;
    }
    const QStringList files = selectedFiles();
    if (files.isEmpty()) {
        return;
    }
    // Nothing is remembered from an earlier run.
    QString fields;
    // The position matches the one CodePageDialog falls back to for an unknown code page.
    int codePage = kConversionCodePages[4];
    if (!env_.dialogs->CodePage(env_.window, fields, codePage)) {
        return;
    }
    const QStringList list = SplitFieldList(fields);
    // Without a field there is nothing to convert, so no run is started.
    if (list.isEmpty()) {
        return;
    }
    TMetaDataList *undo = &env_.host().Undo();
    const TWriteOptions options = Settings().WriteOptions();
    run(
        files,
        [=](const QString &fn, int) {
            return RewriteTags(
                fn, [&](TMetaData &md) { ConvertFieldsCodePage(md, list, codePage); }, *undo, options);
        },
        kUndoChange);
}

void TTagCommands::Autonumbering()
{
    if (!mayStart() || !env_.dialogs || !env_.settings) {
        return;
    }
    // Needs the groups as well as the names, because numbering can restart with each group.
    const std::vector<Row> rows = selection();
    if (rows.empty()) {
        return;
    }
    TAutonumChoice choice;
    // Only these two choices come from the settings and go back to them; start value and disc mode
    // begin with the defaults of TAutonumChoice each time.
    choice.reset = env_.settings->AutonumResetGroup;
    choice.total = env_.settings->AutonumSaveTotal;
    if (!env_.dialogs->Autonumbering(env_.window, choice)) {
        return;
    }
    env_.settings->AutonumResetGroup = choice.reset;
    env_.settings->AutonumSaveTotal = choice.total;
    TAutonumOptions o;
    o.disc = choice.disc;
    o.reset = choice.reset;
    o.total = choice.total;
    o.start = choice.start;
    o.trackFormat = Settings().TrackFormat;
    o.discFormat = Settings().DiscFormat;
    std::vector<TAutonumRow> planned;
    QStringList files;
    for (const Row &r : rows) {
        // Both lists grow in the same loop, so position i means the same file in each. The step
        // relies on this when it uses its index on the plan.
        planned.push_back({r.fileName, r.group});
        files << r.fileName;
    }
    // The numbers depend on the whole selection, so they are worked out before the first file is
    // written. The shared pointer lets copies of the step use one plan; the third file reads entry
    // 2.
    auto plan = std::make_shared<const std::vector<TAutonumValue>>(PlanAutonumbering(planned, o));
    TMetaDataList *undo = &env_.host().Undo();
    const TWriteOptions options = Settings().WriteOptions();
    const bool disc = o.disc;
    run(
        files,
        [=](const QString &fn, int index) {
            return RewriteTags(
                fn, [&](TMetaData &md) { ApplyAutonumber(md, disc, (*plan)[size_t(index)]); }, *undo, options);
        },
        kUndoChange);
}

void TTagCommands::ImportCueSheet()
{
    if (!mayStart() || !env_.dialogs) {
        return;
    }
    const QStringList selected = selectedFiles();
    if (selected.isEmpty()) {
        return;
    }
    // The picker opens in the folder of the file in the editor, or else in that of the first
    // selected file.
    const QString current = env_.currentFile ? env_.currentFile() : QString();
    const QString folder =
        current.isEmpty() ? QFileInfo(selected.front()).absolutePath() : QFileInfo(current).absolutePath();
    const QString sheetFile = env_.dialogs->CueSheet(env_.window, folder);
    if (sheetFile.isEmpty()) {
        return;
    }
    auto sheet = std::make_shared<const TCueSheet>(ReadCueSheet(sheetFile));
    // A sheet that yields no tracks ends the command before any file is touched.
    if (sheet->tracks.empty()) {
        return;
    }
    TMetaDataList *undo = &env_.host().Undo();
    const TWriteOptions options = Settings().WriteOptions();
    // Track i into the i-th selected file; the undo copies join what the
    // list holds (no caption: the list is not emptied), and the import
    // runs to its end.
    run(
        selected.mid(0, qsizetype(sheet->tracks.size())),
        [=](const QString &fn, int index) {
            // The index counts tracks and files alike. With 12 files and 10 tracks the last 2
            // files stay as they are; with 3 files only the first 3 tracks are used.
            const auto md = CueTrackRecord(*sheet, index, fn);
            TToolStep s;
            s.result =
                SaveMetaData(fn, *md, false, true, true, options, undo) ? TBatchResult::Written : TBatchResult::Failed;
            return s;
        },
        QString(), false);
}

void TTagCommands::DeleteTags()
{
    if (!mayStart() || !env_.dialogs) {
        return;
    }
    const QStringList files = selectedFiles();
    if (files.isEmpty()) {
        return;
    }
    int choice = TagKinds::All;
    // TagKinds::None is refused here too, so the command does not depend on how the dialog treats
    // an empty choice.
    if (!env_.dialogs->RemoveTags(env_.window, choice) || choice == TagKinds::None) {
        return;
    }
    TMetaDataList *undo = &env_.host().Undo();
    const TWriteOptions options = Settings().WriteOptions();
    run(
        files,
        [=](const QString &fn, int) {
            TToolStep s;
            s.result = RemoveTags(fn, choice, *undo, options);
            return s;
        },
        kUndoChange);
}

void TTagCommands::CutTags()
{
    if (!mayStart()) {
        return;
    }
    const QStringList files = selectedFiles();
    if (files.isEmpty()) {
        return;
    }
    // Emptied before the run and handed to the step for each file in turn, so the earlier content
    // is gone even if the run is cancelled after the first file.
    clipboard_.clear();
    TMetaDataList *undo = &env_.host().Undo();
    const TWriteOptions options = Settings().WriteOptions();
    run(
        files,
        [this, undo, options](const QString &fn, int) {
            TToolStep s;
            // The leading :: is needed because the method of the same name hides the free
            // function.
            s.result = ::CutTags(fn, clipboard_, *undo, options);
            return s;
        },
        kUndoChange);
}

void TTagCommands::CopyTags()
{
    if (!mayStart()) {
        return;
    }
    const QStringList files = selectedFiles();
    if (files.isEmpty()) {
        return;
    }
    // Reads all files in this one call and replaces the clipboard as a whole. Nothing is written,
    // so there is no undo copy and no finished().
    clipboard_ = ::CopyTags(files, Settings().ReadOptions());
}

void TTagCommands::PasteTags()
{
    // Tested here as well as in AddTo, since a key press does not pass through the menu.
    if (!mayStart() || clipboard_.empty()) {
        return;
    }
    const QStringList files = selectedFiles();
    if (files.isEmpty()) {
        return;
    }
    TMetaDataList *undo = &env_.host().Undo();
    const TWriteOptions options = Settings().WriteOptions();
    run(
        files,
        [this, undo, options](const QString &fn, int index) {
            TToolStep s;
            // Files beyond the records of a multi-record clipboard stay.
            const TMetaData *record = PasteSource(clipboard_, index);
            // A null record leaves the file alone and counts it as skipped. The clipboard is not
            // emptied afterwards, so the same tags can be pasted again.
            s.result = record ? ::PasteTags(fn, *record, *undo, options) : TBatchResult::Skipped;
            return s;
        },
        kUndoChange);
}
