#pragma once

// toolprobe: the batch tools' engines from a shell, on real files, for
// black-box checks. One source per verb (cmd_<verb>.cpp) and one line for it
// in the verb list of main.cpp. Every verb prints one JSON line: what it did
// to each file, the log rows it left, the list entries it refreshed, and the
// undo list as it stands afterwards.
//
// "toolprobe run SCRIPT" runs one verb per line in one process, so that a
// command and the Undo after it share the undo list.

#include "tools/toolhost.h"
#include "ui/main/core/busystate.h"
#include "ui/main/core/resultslog.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <string>

namespace toolprobe {

using Json = nlohmann::ordered_json;

inline std::string Utf8(const QString &s)
{
    return s.toStdString();
}

// What the verbs of one run share.
class Context {
public:
    Context();

    BusyState busy;
    ResultsLog log;
    TMetaDataList undo;
    // Over the members above; list entries refreshed are collected for the
    // next line's "rows".
    TToolHost host;
    // The answer to a question (a permanent delete): "--yes" on the line.
    bool yes = false;

    // The verb's line: Line plus "log" (rows added since the last line),
    // "rows" (entries refreshed) and "undo" (the whole undo list).
    void Emit(Json line);

private:
    int logShown_ = 0;
    Json rows_ = Json::array();
};

using VerbFn = int (*)(Context &context, const QStringList &args);

// The undo list as JSON: kind ("tags", "move", "copy", "folder", "trash",
// "rename"), from (where the item is now), to (where Undo puts it).
Json UndoJson(const TMetaDataList &undo);
// Kind's name as UndoJson writes it (0: "tags", else the entry's _fop).
const char *UndoKindName(uint8_t kind);

} // namespace toolprobe
