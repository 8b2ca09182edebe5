// What the verbs of one toolprobe run share, and its JSON output.

#include "toolprobe.h"

#include "tools/fileops.h"

#include <cstdio>

namespace toolprobe {

// Connects one run's state to the host the engines work through, and prints it as JSON. The host's
// callbacks collect refreshed entries in rows_, and Emit hands these out with the log rows that
// came since the previous line, whereas the undo list is written whole each time. The host holds
// pointers to this object's members and its callbacks hold this, so a Context must stay where it
// was constructed.
Context::Context()
{
    host.busy = &busy;
    host.log = &log;
    host.undo = &undo;
    host.updateListItem = [this](const QString &fileName, const QString &newName, bool reread, bool passed) {
        rows_.push_back(
            Json{{"file", Utf8(fileName)}, {"newName", Utf8(newName)}, {"reread", reread}, {"passed", passed}});
        return true;
    };
    host.folderRenamed = [this](const QString &oldFolder, const QString &newFolder) {
        rows_.push_back(Json{{"folder", Utf8(oldFolder)}, {"newName", Utf8(newFolder)}});
    };
    host.confirmPermanentDelete = [this](const QString &) { return yes; };
}

void Context::Emit(Json line)
{
    Json rows = Json::array();
    // With 3 rows printed before and 5 in the log, rows 3 and 4 go out.
    for (int r = logShown_; r < log.RowCount(); ++r) {
        const LogRow &row = log.Row(r);
        rows.push_back(Json{{"t1", Utf8(row.t1)},
                            {"t2", Utf8(row.t2)},
                            {"t3", Utf8(row.t3)},
                            {"ctext", Utf8(row.ctext)},
                            {"stext", Utf8(row.stext)}});
    }
    logShown_ = log.RowCount();
    line["log"] = std::move(rows);
    line["rows"] = std::move(rows_);
    // The move leaves null behind; a new array makes a line without refreshed entries print []
    // instead.
    rows_ = Json::array();
    line["undo"] = UndoJson(undo);
    std::printf("%s\n", line.dump().c_str());
    std::fflush(stdout);
}

const char *UndoKindName(uint8_t kind)
{
    switch (kind) {
    case 0:
        return "tags";
    case 2: // a folder renamed by the folder-renaming tool
        return "folder";
    case kUndoTrashed:
        return "trash";
    case FileOp::Rename:
        return "rename";
    default:
        return "move";
    }
}

Json UndoJson(const TMetaDataList &undo)
{
    Json out = Json::array();
    for (const auto &e : undo) {
        // An empty unName marks a tag copy, whose from and to are the same file.
        const bool tags = e->unName.isEmpty();
        out.push_back(Json{{"kind", UndoKindName(tags ? 0 : e->_fop)},
                           {"from", Utf8(e->FileName())},
                           {"to", Utf8(tags ? e->FileName() : e->unName)}});
    }
    return out;
}

} // namespace toolprobe
