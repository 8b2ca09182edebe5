/*
 * Keeps a list of scripts and a list of their actions in step with the .mxt files of one folder.
 * An action is tied to its script by id, so list positions are free to change, and scripts that
 * share an alias share one file. Loading runs from readFile through the parser into appendParsed;
 * a typical edit changes the lists in memory, writes the alias's file through SaveTransformScript
 * and then emits signals. known_ holds the bytes of loaded and saved files, by which
 * SyncWithFolder tells outside changes from the store's own writes. SetFolder has to come before
 * LoadAll, since an empty folder yields no files.
 */
#include "tools/scriptstore.h"

#include "script/filefunc.h"
#include "script/textutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <algorithm>

namespace {

// LoadNewFiles and SyncWithFolder chop this many characters off a file name to get the alias,
// while LoadScriptsTransform cuts a fixed four. A longer or shorter extension has to change both.
const QString kExtension = QStringLiteral(".mxt");
// LoadFrom falls back on this name too, when nothing is left of the source file's own name.
const QString kNewName = QStringLiteral("New transform");

// "Name (N)" for N from 2 on.
QString Numbered(const QString &base, int n)
{
    // A number below 2 gives the bare base, so the loops that count from 1 try the plain name
    // first and "(2)" next.
    return n < 2 ? base : QStringLiteral("%1 (%2)").arg(base).arg(n);
}

} // namespace

TScriptStore::TScriptStore(TScriptGroups &groups, TScriptItems &items, QObject *parent)
    : QObject(parent), groups_(groups), items_(items)
{
}

// An empty folder stays empty, which the other methods read as "no folder": nothing is listed and
// saving succeeds without writing. The lists keep their contents until LoadAll is called.
void TScriptStore::SetFolder(const QString &folder)
{
    folder_ = folder;
    // Paths are built by plain concatenation, so the separator has to be there: "/a/b" becomes
    // "/a/b/".
    if (!folder_.isEmpty() && !folder_.endsWith(QLatin1Char('/'))) {
        folder_ += QLatin1Char('/');
    }
    // The remembered bytes belong to files of the previous folder. If they stayed, SyncWithFolder
    // would take those files for deleted ones.
    known_.clear();
}

QString TScriptStore::FileNameOf(const QString &alias) const
{
    // A loaded script is named after its file (whatever characters that
    // holds) and a new or renamed one is made safe first; a name that could
    // still reach outside the folder never names a path.
    if (alias.contains(QLatin1Char('/')) || alias.contains(QChar(0))) {
        return folder_ + SanitizeFileName(alias, true) + kExtension;
    }
    return folder_ + alias + kExtension;
}

// Gives null for an index out of range, so callers use it as their bounds check. The pointer is
// borrowed from the list and dies with the script, for example in removeScriptAt.
const TActGrp *TScriptStore::Script(int index) const
{
    return index >= 0 && index < Count() ? groups_[size_t(index)].get() : nullptr;
}

const TActItem *TScriptStore::Action(int item) const
{
    return item >= 0 && item < int(items_.size()) ? items_[size_t(item)].get() : nullptr;
}

int TScriptStore::IndexOf(const QString &alias) const
{
    // Searching from the end finds the newest entry when several scripts share the alias, as
    // scripts loaded from one file do.
    for (int i = Count() - 1; i >= 0; --i) {
        if (groups_[size_t(i)]->alias == alias) {
            return i;
        }
    }
    return -1;
}

int TScriptStore::ScriptOfAction(int item) const
{
    const TActItem *a = Action(item);
    if (a == nullptr) {
        return -1;
    }
    for (int i = 0; i < Count(); ++i) {
        // idx holds the script's id, not its place in the list, so the link survives moves and
        // sorting of the scripts.
        if (groups_[size_t(i)]->id == a->idx) {
            return i;
        }
    }
    return -1;
}

// The actions of all scripts lie mixed in one list, so the result can have gaps: owners 7, 4, 7
// give 0 and 2 for the script with id 7. The indexes are ascending, which DeleteAction and
// MoveAction rely on.
std::vector<int> TScriptStore::ActionsOf(int script) const
{
    std::vector<int> out;
    const TActGrp *g = Script(script);
    if (g == nullptr) {
        return out;
    }
    for (size_t j = 0; j < items_.size(); ++j) {
        if (items_[j]->idx == g->id) {
            out.push_back(int(j));
        }
    }
    return out;
}

// Replaces an earlier failure, so after a pass over many files the last one that failed is
// reported.
void TScriptStore::fail(TScriptError error, const QString &detail)
{
    error_ = error;
    errorDetail_ = detail;
}

QStringList TScriptStore::folderFiles() const
{
    if (folder_.isEmpty()) {
        return {};
    }
    // The extension is matched exactly: "x.MXT" would be saved back as
    // "x.mxt", a second file.
    QStringList out;
    const QDir dir(folder_);
    for (const QString &name :
         dir.entryList(QStringList{QLatin1Char('*') + kExtension}, QDir::Files | QDir::CaseSensitive, QDir::Name)) {
        out << folder_ + name;
    }
    return out;
}

// Leaves the lists and known_ alone. On failure it records the reason and returns nothing, which
// is different from the empty array of an empty file.
std::optional<QByteArray> TScriptStore::readFile(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        fail(TScriptError::ReadFailed, fileName + QStringLiteral(": ") + f.errorString());
        return std::nullopt;
    }
    // One byte more than the limit is asked for: a file of exactly the limit passes, a larger one
    // shows itself without being read whole.
    QByteArray bytes = f.read(kMaxScriptFileSize + 1);
    if (f.error() != QFileDevice::NoError) {
        fail(TScriptError::ReadFailed, fileName + QStringLiteral(": ") + f.errorString());
        return std::nullopt;
    }
    if (bytes.size() > kMaxScriptFileSize) {
        fail(TScriptError::NotAScript, fileName);
        return std::nullopt;
    }
    return bytes;
}

// One above the highest id in use, 0 for an empty list; ids 0, 3 and 1 give 4. The id of a deleted
// script can come back, which works because removeScriptAt drops its actions as well.
int TScriptStore::NextScriptId() const
{
    int id = -1;
    for (const auto &g : groups_) {
        id = std::max(id, g->id);
    }
    return id + 1;
}

// Moves parsed scripts into the list from position at onwards and gives them fresh ids. Their
// actions go to the end of items_ in file order. Neither pos nor known_ is updated and no signal
// is sent; that is left to the callers.
bool TScriptStore::appendParsed(std::vector<TParsedScript> parsed, int at, int *firstIndex)
{
    if (parsed.empty()) {
        return false;
    }
    // Any place outside the list means "append", which is why callers pass -1 for it.
    if (at < 0 || at > Count()) {
        at = Count();
    }
    if (firstIndex) {
        *firstIndex = at;
    }
    for (TParsedScript &p : parsed) {
        auto g = std::make_unique<TActGrp>(std::move(p.header));
        // The id is asked for inside the loop, after the previous script was inserted, so two
        // scripts of one file never get the same one.
        g->id = NextScriptId();
        for (TActItem &a : p.actions) {
            auto item = std::make_unique<TActItem>(std::move(a));
            item->idx = g->id;
            items_.push_back(std::move(item));
        }
        // Stepping at keeps the order of the file: two scripts put in at 3 end up at 3 and 4.
        groups_.insert(groups_.begin() + at++, std::move(g));
    }
    return true;
}

// Only appends. Ordering, numbering and signals are up to the caller, so LoadAll can do them once
// for the whole folder.
int TScriptStore::LoadScriptsTransform(const QString &fileName)
{
    const std::optional<QByteArray> bytes = readFile(fileName);
    if (!bytes) {
        return -1;
    }
    const QString name = QFileInfo(fileName).fileName();
    // The parser gets the file name without its last four characters, so "abc.mxt" is passed as
    // "abc". The minimum keeps a shorter name from being cut by more than it has.
    std::vector<TParsedScript> parsed = ParseTransformScript(*bytes, name.chopped(std::min<qsizetype>(4, name.size())));
    const int n = int(parsed.size());
    appendParsed(std::move(parsed), -1, nullptr);
    // Remembered even when no script was found, so SyncWithFolder does not parse the same bytes
    // again.
    known_.insert(QFileInfo(fileName).absoluteFilePath(), *bytes);
    return n;
}

int TScriptStore::LoadAll()
{
    error_ = TScriptError::None;
    groups_.clear();
    items_.clear();
    known_.clear();
    int n = 0;
    for (const QString &file : folderFiles()) {
        // An unreadable file returns -1 and counts as zero; the other files are still loaded.
        n += std::max(0, LoadScriptsTransform(file));
    }
    // Scripts saved at the same place (at different times) keep the order of
    // their file names.
    std::stable_sort(groups_.begin(), groups_.end(), [](const auto &a, const auto &b) { return a->pos < b->pos; });
    // Has to follow the sort: it replaces the saved positions, which may have gaps or duplicates,
    // with the list order.
    Renumber();
    Q_EMIT listReset();
    Q_EMIT changed();
    return n;
}

// Compares against the aliases present at the start, so the scripts of a file read here do not
// affect the files after it. The callers renumber and emit the signals.
int TScriptStore::LoadNewFiles()
{
    QSet<QString> loaded;
    for (const auto &g : groups_) {
        loaded.insert(g->alias);
    }
    int first = -1;
    for (const QString &file : folderFiles()) {
        const QString name = QFileInfo(file).fileName();
        if (loaded.contains(name.chopped(kExtension.size()))) {
            continue;
        }
        // New scripts are appended, so the count before the load is the index of the first one.
        const int before = Count();
        if (LoadScriptsTransform(file) > 0 && first < 0) {
            first = before;
        }
    }
    return first;
}

void TScriptStore::Renumber()
{
    for (size_t i = 0; i < groups_.size(); ++i) {
        groups_[i]->pos = int(i) + 1;
    }
}

// Writes all scripts of the alias in one go, because they share the file. Callers therefore change
// the lists first and save afterwards.
bool TScriptStore::SaveTransformScript(const QString &alias)
{
    const QByteArray bytes = TransformScriptBytes(alias, groups_, items_);
    // With nothing to write or no folder to write to, this counts as success, so the store also
    // works purely in memory.
    if (bytes.isEmpty() || folder_.isEmpty()) {
        return true;
    }
    const QString fileName = FileNameOf(alias);
    QSaveFile f(fileName);
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failure at
    // any of the three steps leaves the previous file intact.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        const QString reason = f.errorString();
        fail(TScriptError::WriteFailed, fileName + QStringLiteral(": ") + reason);
        Q_EMIT saveFailed(fileName, reason);
        return false;
    }
    // Without this the next SyncWithFolder would see the store's own write as an outside change
    // and reload the scripts.
    known_.insert(QFileInfo(fileName).absoluteFilePath(), bytes);
    return true;
}

bool TScriptStore::saveIndex(int index)
{
    const TActGrp *g = Script(index);
    return g != nullptr && SaveTransformScript(g->alias);
}

// The common end of the setters and action edits. The file is written before the signals, so
// listeners find the disk already updated. A failed write does not stop the signals, as the change
// in memory stands.
void TScriptStore::touched(int index)
{
    saveIndex(index);
    Q_EMIT scriptChanged(index);
    Q_EMIT changed();
}

// Looks at the loaded scripts first, then at the folder's entries, including directories and
// hidden files, since these block a file name as well.
bool TScriptStore::NameTaken(const QString &alias, int except) const
{
    for (int i = 0; i < Count(); ++i) {
        if (i != except && groups_[size_t(i)]->alias.compare(alias, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    if (folder_.isEmpty()) {
        return false;
    }
    // A file the store did not read (it holds no script) is not replaced
    // either.
    const QString own = Script(except) ? FileNameOf(Script(except)->alias) : QString();
    const QString wanted = alias + kExtension;
    const QDir dir(folder_);
    for (const QString &name :
         dir.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        // The script's own file is left out by its exact path. That lets a rename from "foo" to
        // "Foo" through, while a separate "FOO.mxt" still counts as taken.
        if (name.compare(wanted, Qt::CaseInsensitive) == 0 && folder_ + name != own) {
            return true;
        }
    }
    return false;
}

QString TScriptStore::NewScriptName() const
{
    for (int n = 1;; ++n) {
        const QString name = Numbered(kNewName, n);
        if (!NameTaken(name)) {
            return name;
        }
    }
}

int TScriptStore::NewScript()
{
    error_ = TScriptError::None;
    auto g = std::make_unique<TActGrp>();
    g->alias = NewScriptName();
    g->id = NextScriptId();
    g->pos = Count() + 1;
    g->cc = 0;
    g->check = true;
    g->target = QStringLiteral("--ALL");
    groups_.push_back(std::move(g));
    const int index = Count() - 1;
    // The script has to be in the list by now, because saving collects the scripts from there by
    // alias.
    saveIndex(index);
    Renumber();
    Q_EMIT listReset();
    Q_EMIT changed();
    return index;
}

void TScriptStore::removeActionsOf(int id)
{
    std::erase_if(items_, [id](const auto &a) { return a->idx == id; });
}

// Expects a valid index. The actions go first, since their owner's id is read from the script that
// is erased next.
void TScriptStore::removeScriptAt(int index)
{
    removeActionsOf(groups_[size_t(index)]->id);
    groups_.erase(groups_.begin() + index);
}

bool TScriptStore::DeleteScript(int index)
{
    error_ = TScriptError::None;
    const TActGrp *g = Script(index);
    if (g == nullptr) {
        return false;
    }
    // Copied, because g points to nothing once removeScriptAt has run.
    const QString alias = g->alias;
    const QString fileName = FileNameOf(alias);
    removeScriptAt(index);
    bool ok = true;
    // Any script still found under the alias lives in the same file, so the file is rewritten
    // rather than deleted.
    if (IndexOf(alias) >= 0) {
        // The file holds other scripts too: they are written back without it.
        ok = SaveTransformScript(alias);
    } else if (QFileInfo::exists(fileName)) {
        QFile f(fileName);
        ok = f.remove();
        if (!ok) {
            fail(TScriptError::DeleteFailed, fileName + QStringLiteral(": ") + f.errorString());
        } else {
            // Forgotten only after the file is really gone, so the next sync does not look for it.
            known_.remove(QFileInfo(fileName).absoluteFilePath());
        }
    }
    Renumber();
    Q_EMIT listReset();
    Q_EMIT changed();
    return ok;
}

QString TScriptStore::freeFileName(const QString &base) const
{
    for (int n = 1;; ++n) {
        const QString name = Numbered(base, n);
        if (!NameTaken(name)) {
            return name;
        }
    }
}

// Sets copied only on success and loads nothing; the callers follow with LoadNewFiles.
bool TScriptStore::copyIn(const QString &source, const QString &base, QString *copied)
{
    const QString name = freeFileName(base);
    const QString target = folder_ + name + kExtension;
    // QFile::copy never replaces a file; the name was free a moment ago.
    QFile f(source);
    if (!f.copy(target)) {
        fail(TScriptError::CopyFailed, source + QStringLiteral(": ") + f.errorString());
        return false;
    }
    // QFile::copy carries the source's permissions over. A read-only source would otherwise leave
    // a copy its owner cannot write to.
    QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
    *copied = name;
    return true;
}

// Works on the whole file: if it holds three scripts, the copy brings in three as well. The file
// is written first only when it does not exist.
int TScriptStore::CopyScript(int index)
{
    error_ = TScriptError::None;
    const TActGrp *g = Script(index);
    if (g == nullptr || folder_.isEmpty()) {
        return -1;
    }
    const QString source = FileNameOf(g->alias);
    // What is on view is what gets copied, even after a failed write.
    if (!QFileInfo::exists(source) && !SaveTransformScript(g->alias)) {
        return -1;
    }
    QString copied;
    if (!copyIn(source, g->alias, &copied)) {
        return -1;
    }
    // The copy's name is not among the loaded aliases, so it is picked up here, together with any
    // other file not yet loaded.
    LoadNewFiles();
    Renumber();
    Q_EMIT listReset();
    Q_EMIT changed();
    return IndexOf(copied);
}

int TScriptStore::LoadFrom(const QString &fileName)
{
    error_ = TScriptError::None;
    if (folder_.isEmpty()) {
        return -1;
    }
    const std::optional<QByteArray> bytes = readFile(fileName);
    if (!bytes) {
        return -1;
    }
    QString base = QFileInfo(fileName).fileName();
    if (base.endsWith(kExtension, Qt::CaseInsensitive)) {
        base.chop(kExtension.size());
    }
    // Something that is not a script stays out of the scripts folder.
    if (ParseTransformScript(*bytes, base).empty()) {
        fail(TScriptError::NotAScript, fileName);
        return -1;
    }
    // Done after the check of the contents, so a refused file never gets as far as a name in the
    // folder.
    base = SanitizeFileName(base, true);
    if (base.isEmpty()) {
        base = kNewName;
    }
    QString copied;
    if (!copyIn(fileName, base, &copied)) {
        return -1;
    }
    // Other unread files may be loaded in the same pass, so first need not belong to the copy. The
    // search below goes by alias and uses first only when it finds nothing.
    const int first = LoadNewFiles();
    Renumber();
    Q_EMIT listReset();
    Q_EMIT changed();
    // The first script of the copied file.
    for (int i = 0; i < Count(); ++i) {
        if (groups_[size_t(i)]->alias == copied) {
            return i;
        }
    }
    return first;
}

// Takes one of two ways: a file used by this script alone is renamed on disk, while a shared or
// absent one leads to a new file being written. The alias changes only if that step succeeds.
bool TScriptStore::RenameScript(int index, const QString &newName)
{
    error_ = TScriptError::None;
    TActGrp *g = index >= 0 && index < Count() ? groups_[size_t(index)].get() : nullptr;
    if (g == nullptr) {
        return false;
    }
    const QString name = SanitizeFileName(newName, true);
    if (name.isEmpty()) {
        fail(TScriptError::EmptyName, newName);
        return false;
    }
    // Compared after the name was made safe, so input that comes out as the current name is a
    // success without any work.
    if (name == g->alias) {
        return true;
    }
    if (NameTaken(name, index)) {
        fail(TScriptError::NameTaken, name);
        return false;
    }
    const QString oldAlias = g->alias;
    const QString oldFile = FileNameOf(oldAlias);
    const QString newFile = FileNameOf(name);
    bool shared = false;
    for (int i = 0; i < Count(); ++i) {
        shared = shared || (i != index && groups_[size_t(i)]->alias == oldAlias);
    }
    if (shared || !QFileInfo::exists(oldFile)) {
        // This script alone moves to a file of its own; the old file keeps
        // the others.
        g->alias = name;
        // The new file is written before the old one is rewritten. If it fails, the alias is put
        // back and the old file still holds the script.
        if (!SaveTransformScript(name)) {
            g->alias = oldAlias;
            return false;
        }
        if (shared) {
            SaveTransformScript(oldAlias);
        }
    } else {
        QFile f(oldFile);
        // QFile::rename does not overwrite an existing file, so a name taken since the check above
        // makes this fail instead of destroying something.
        if (!f.rename(newFile)) {
            fail(TScriptError::RenameFailed, oldFile + QStringLiteral(": ") + f.errorString());
            return false;
        }
        g->alias = name;
        const QString oldKey = QFileInfo(oldFile).absoluteFilePath();
        // The bytes are unchanged and move to the new key. Without the entry the next sync would
        // take the renamed file for a new one and load it again.
        known_.insert(QFileInfo(newFile).absoluteFilePath(), known_.value(oldKey));
        known_.remove(oldKey);
    }
    Q_EMIT scriptChanged(index);
    return true;
}

int TScriptStore::MoveScript(int index, int delta)
{
    error_ = TScriptError::None;
    const int other = index + delta;
    if (Script(index) == nullptr || Script(other) == nullptr || (delta != 1 && delta != -1)) {
        return -1;
    }
    std::swap(groups_[size_t(index)], groups_[size_t(other)]);
    // Both files take their new places as "order".
    saveIndex(other);
    // Two scripts of the same alias share a file, which the first write has already covered.
    if (groups_[size_t(index)]->alias != groups_[size_t(other)]->alias) {
        saveIndex(index);
    }
    Renumber();
    Q_EMIT listReset();
    Q_EMIT changed();
    return other;
}

bool TScriptStore::SetChecked(int index, bool on)
{
    error_ = TScriptError::None;
    if (Script(index) == nullptr) {
        return false;
    }
    groups_[size_t(index)]->check = on;
    touched(index);
    return true;
}

bool TScriptStore::SetTarget(int index, const QString &target)
{
    error_ = TScriptError::None;
    if (Script(index) == nullptr || Script(index)->target == target) {
        return false;
    }
    groups_[size_t(index)]->target = target;
    touched(index);
    return true;
}

bool TScriptStore::SetCase(int index, int cc)
{
    error_ = TScriptError::None;
    // The range check also guarantees that the value fits the int8_t it is stored in.
    if (Script(index) == nullptr || cc < 0 || cc > 4) {
        return false;
    }
    groups_[size_t(index)]->cc = int8_t(cc);
    touched(index);
    return true;
}

bool TScriptStore::SetFormat(int index, const QString &fmt)
{
    error_ = TScriptError::None;
    if (Script(index) == nullptr || Script(index)->fmt == fmt) {
        return false;
    }
    groups_[size_t(index)]->fmt = fmt;
    touched(index);
    return true;
}

int TScriptStore::AddAction(int script)
{
    error_ = TScriptError::None;
    const TActGrp *g = Script(script);
    if (g == nullptr) {
        return -1;
    }
    auto a = std::make_unique<TActItem>();
    // The id links the action to its script; the list index would go wrong as soon as scripts are
    // moved.
    a->idx = g->id;
    a->str1 = QStringLiteral("old value");
    a->str2 = QStringLiteral("new value");
    items_.push_back(std::move(a));
    touched(script);
    return int(items_.size()) - 1;
}

int TScriptStore::DeleteAction(int item)
{
    error_ = TScriptError::None;
    const int script = ScriptOfAction(item);
    if (script < 0) {
        return -1;
    }
    // Taken before the erase, so these indexes describe the old list. With actions at 2, 5 and 7,
    // deleting 5 selects 7 - 1 = 6, and deleting 7 selects 5, which has not shifted.
    const std::vector<int> actions = ActionsOf(script);
    const auto at = std::find(actions.begin(), actions.end(), item) - actions.begin();
    items_.erase(items_.begin() + item);
    int select = -1;
    if (at + 1 < qsizetype(actions.size())) {
        select = actions[size_t(at + 1)] - 1; // it moved up by one
    } else if (at > 0) {
        select = actions[size_t(at - 1)];
    }
    touched(script);
    return select;
}

int TScriptStore::CopyAction(int item)
{
    error_ = TScriptError::None;
    const int script = ScriptOfAction(item);
    if (script < 0) {
        return -1;
    }
    // The copy takes the original's place and pushes it down by one, so copying item 4 leaves the
    // copy at 4 and the original at 5.
    items_.insert(items_.begin() + item, std::make_unique<TActItem>(*items_[size_t(item)]));
    touched(script);
    return item + 1;
}

int TScriptStore::MoveAction(int item, int delta)
{
    error_ = TScriptError::None;
    const int script = ScriptOfAction(item);
    if (script < 0 || (delta != 1 && delta != -1)) {
        return -1;
    }
    const std::vector<int> actions = ActionsOf(script);
    const qsizetype at = std::find(actions.begin(), actions.end(), item) - actions.begin();
    const qsizetype to = at + delta;
    if (to < 0 || to >= qsizetype(actions.size())) {
        return -1;
    }
    // The neighbour within the script may lie several places away in items_. Swapping just the two
    // slots leaves the actions of other scripts between them where they are.
    const int other = actions[size_t(to)];
    std::swap(items_[size_t(item)], items_[size_t(other)]);
    touched(script);
    return other;
}

// Takes the script's actions out, sorts them and appends them to items_. Owners 1, 2, 1 become 2,
// 1, 1 after sorting script id 1, so item indexes held by callers are no longer valid, even for
// other scripts.
bool TScriptStore::SortActions(int script, int column)
{
    error_ = TScriptError::None;
    const TActGrp *g = Script(script);
    if (g == nullptr || (column != 0 && column != 1)) {
        return false;
    }
    std::vector<std::unique_ptr<TActItem>> mine;
    for (auto &a : items_) {
        if (a->idx == g->id) {
            mine.push_back(std::move(a));
        }
    }
    // Moving the pointers out left null slots, which must go before anything reads items_ again.
    std::erase_if(items_, [](const auto &a) { return !a; });
    std::stable_sort(mine.begin(), mine.end(), [column](const auto &a, const auto &b) {
        const QString &a1 = column == 0 ? a->str1 : a->str2;
        const QString &b1 = column == 0 ? b->str1 : b->str2;
        const int c = CompareNames(a1, b1, true);
        if (c != 0) {
            return c < 0;
        }
        return CompareNames(column == 0 ? a->str2 : a->str1, column == 0 ? b->str2 : b->str1, true) < 0;
    });
    for (auto &a : mine) {
        items_.push_back(std::move(a));
    }
    touched(script);
    return true;
}

bool TScriptStore::SetActionFind(int item, const QString &text)
{
    error_ = TScriptError::None;
    const int script = ScriptOfAction(item);
    // A script was found, so item is known to be in range and can be used as an index here.
    if (script < 0 || items_[size_t(item)]->str1 == text) {
        return false;
    }
    items_[size_t(item)]->str1 = text;
    touched(script);
    return true;
}

bool TScriptStore::SetActionReplace(int item, const QString &text)
{
    error_ = TScriptError::None;
    const int script = ScriptOfAction(item);
    if (script < 0 || items_[size_t(item)]->str2 == text) {
        return false;
    }
    items_[size_t(item)]->str2 = text;
    touched(script);
    return true;
}

bool TScriptStore::SetActionFlags(int item, bool re, bool cs, bool ww)
{
    error_ = TScriptError::None;
    const int script = ScriptOfAction(item);
    if (script < 0) {
        return false;
    }
    TActItem &a = *items_[size_t(item)];
    a.re = re;
    a.cs = cs;
    a.ww = ww;
    touched(script);
    return true;
}

// Handles removed files first, then new and changed ones. The signals come once at the end and
// only if the lists changed, so it can be called often.
bool TScriptStore::SyncWithFolder()
{
    error_ = TScriptError::None;
    if (folder_.isEmpty()) {
        return false;
    }
    bool any = false;
    const QStringList files = folderFiles();
    QSet<QString> present;
    for (const QString &file : files) {
        present.insert(QFileInfo(file).absoluteFilePath());
    }
    // Files removed take their scripts along.
    const QStringList knownFiles = known_.keys();
    // Runs over a copy of the keys, because known_ is modified inside the loop.
    for (const QString &file : knownFiles) {
        if (present.contains(file)) {
            continue;
        }
        known_.remove(file);
        // Going backwards, an erase does not shift the indexes still to be visited.
        for (int i = Count() - 1; i >= 0; --i) {
            if (QFileInfo(FileNameOf(groups_[size_t(i)]->alias)).absoluteFilePath() == file) {
                removeScriptAt(i);
                any = true;
            }
        }
    }
    // New files are read, changed ones read again in place.
    for (const QString &file : files) {
        const QString key = QFileInfo(file).absoluteFilePath();
        const std::optional<QByteArray> bytes = readFile(file);
        // An unreadable file is skipped and its scripts stay. Equal bytes mean the file is as the
        // store last read or wrote it.
        if (!bytes || (known_.contains(key) && known_.value(key) == *bytes)) {
            continue;
        }
        const QString alias = QFileInfo(file).fileName().chopped(kExtension.size());
        std::vector<TParsedScript> parsed = ParseTransformScript(*bytes, alias);
        if (parsed.empty()) {
            continue; // half written or damaged: what is loaded stays
        }
        int at = -1;
        // The last hit is the lowest index, so at ends as the place of the file's first script.
        // With scripts at 1 and 3, the new ones go in from 1; for a new file at stays -1 and they
        // are appended.
        for (int i = Count() - 1; i >= 0; --i) {
            if (groups_[size_t(i)]->alias == alias) {
                removeScriptAt(i);
                at = i;
            }
        }
        appendParsed(std::move(parsed), at, nullptr);
        // Only reached when the bytes held a script, so a half-written file is tried again on the
        // next sync.
        known_.insert(key, *bytes);
        any = true;
    }
    if (any) {
        Renumber();
        Q_EMIT listReset();
        Q_EMIT changed();
    }
    return any;
}
