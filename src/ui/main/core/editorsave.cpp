/*
 * Builds one edit record from the editor model, writes it into the work list's files one by one
 * and reports what was written, failed or cancelled. The BusyState overload only wraps that state
 * in hooks; the hook overload holds the loop. The undo list is emptied before the first write, and
 * the busy state started for the run is stopped again after a cancel too.
 */
#include "ui/main/core/editorsave.h"

#include "metadata/bridge/bridge.h"
#include "ui/main/core/busystate.h"
#include "ui/main/core/editormodel.h"
#include "ui/main/core/language.h"

namespace {
QString &CaptionKey()
{
    static QString key;
    return key;
}
} // namespace

void UndoClean(const QString &captionKey)
{
    TMetaDataList &list = UndoList();
    while (!list.empty()) {
        list.pop_back();
    }
    CaptionKey() = captionKey;
}

QString UndoCaptionKey()
{
    return CaptionKey();
}

TBusyHooks BusyHooks(BusyState &busy)
{
    // The hooks hold a reference, so busy must outlive them. undoClean stays unset, which makes
    // the save fall back to UndoClean.
    TBusyHooks h;
    h.stopped = [&busy] { return busy.Stopped(); };
    h.start = [&busy] { busy.Func_Start(); };
    h.stop = [&busy] { busy.Func_Stop(); };
    h.gauge = [&busy](const QString &msg, int max, int pos) { busy.ShowGauge(msg, max, pos, false); };
    return h;
}

TEditorSaveReport SaveEditorFiles(const TEditorModel &editor, const QStringList &workList, BusyState &busy,
                                  const TSaveFileDone &done, TMetaDataList *undo)
{
    return SaveEditorFiles(editor, workList, BusyHooks(busy), done, undo);
}

TEditorSaveReport SaveEditorFiles(const TEditorModel &editor, const QStringList &workList, const TBusyHooks &busy,
                                  const TSaveFileDone &done, TMetaDataList *undo)
{
    TEditorSaveReport report;
    // stopped() is true while idle, so false here means something else is running. After start()
    // the same call reports a cancel instead.
    if (workList.isEmpty() || !busy.stopped()) {
        return report;
    }
    report.started = true;
    const QString undoKey = QStringLiteral("str_undo_change");
    if (undo) {
        undo->clear();
    } else if (busy.undoClean) {
        busy.undoClean(undoKey);
    } else {
        UndoClean(undoKey);
    }
    busy.start();
    // Taken once before the loop, because the gauge lets events run and all files must get the
    // same edit.
    const TEditRecord edit = editor.MultiTagPrepare();
    const QString msg = GetLangStr(QStringLiteral("str_proc"));
    for (int i = 0; i < workList.size(); ++i) {
        if (busy.stopped()) {
            report.cancelled = true;
            break;
        }
        busy.gauge(msg, int(workList.size()), i + 1);
        // A cancel can arrive while the gauge runs events; asking again leaves this file
        // untouched.
        if (busy.stopped()) {
            report.cancelled = true;
            break;
        }
        const QString &fn = workList[i];
        const bool passed = MultiTagWrite(edit, fn, undo);
        if (passed) {
            ++report.written;
        } else {
            report.failed.append(fn);
        }
        if (done) {
            done(fn, passed);
        }
    }
    busy.stop();
    return report;
}

int NextFileRow(const std::vector<bool> &isGroup, int selected)
{
    int next = selected + 1;
    if (selected < 0 || next >= int(isGroup.size())) {
        return -1;
    }
    // With flags {group, file, group, file}, selected 1 steps to the group at 2 and on to 3;
    // selected 3 gives -1.
    if (isGroup[size_t(next)]) {
        ++next;
    }
    return next < int(isGroup.size()) && !isGroup[size_t(next)] ? next : -1;
}
