// toolprobe script-*: the transformation scripts of a scripts folder, through
// the same store the script editor uses. Every verb reads the folder first;
// the verbs that change something print one line saying what became of it,
// then the folder's scripts in run order, one JSON line each.
//
//   script-load DIR                     the scripts, in run order
//   script-save DIR JSON                scripts given as JSON (text, or @FILE)
//                                       written into DIR; a name already
//                                       there is replaced in place
//   script-new DIR
//   script-delete DIR NAME
//   script-copy DIR NAME
//   script-import DIR FILE              a script file from elsewhere
//   script-rename DIR NAME NEWNAME
//   script-up DIR NAME / script-down DIR NAME
//   script-check DIR NAME on|off
//   script-apply DIR FIELD VALUE [NAME=VALUE...]
//                                       VALUE through the enabled scripts

#include "toolscript.h"

#include "metadata/metadata.h"
#include "script/settings.h"
#include "script/transform.h"
#include "tools/scriptstore.h"

#include <QFile>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>

namespace {

using Json = nlohmann::ordered_json;

std::string U8(const QString &s)
{
    return s.toStdString();
}

QString Q(const std::string &s)
{
    return QString::fromStdString(s);
}

void Print(const Json &j)
{
    std::printf("%s\n", j.dump().c_str());
}

const char *ErrorName(TScriptError e)
{
    switch (e) {
    case TScriptError::None:
        return "none";
    case TScriptError::EmptyName:
        return "empty-name";
    case TScriptError::NameTaken:
        return "name-taken";
    case TScriptError::NotAScript:
        return "not-a-script";
    case TScriptError::ReadFailed:
        return "read-failed";
    case TScriptError::WriteFailed:
        return "write-failed";
    case TScriptError::CopyFailed:
        return "copy-failed";
    case TScriptError::RenameFailed:
        return "rename-failed";
    case TScriptError::DeleteFailed:
        return "delete-failed";
    }
    return "?";
}

Json ScriptJson(const TScriptStore &store, int index)
{
    const TActGrp &g = *store.Script(index);
    Json j;
    j["name"] = U8(g.alias);
    j["file"] = U8(store.FileNameOf(g.alias));
    j["position"] = g.pos;
    j["active"] = g.check;
    j["case"] = g.cc;
    j["target"] = U8(g.target);
    j["format"] = U8(g.fmt);
    Json actions = Json::array();
    for (int i : store.ActionsOf(index)) {
        const TActItem &a = *store.Action(i);
        actions.push_back({{"find", U8(a.str1)},
                           {"replace", U8(a.str2)},
                           {"case_sensitive", a.cs},
                           {"whole_words", a.ww},
                           {"regexp", a.re}});
    }
    j["actions"] = actions;
    return j;
}

void PrintScripts(const TScriptStore &store)
{
    for (int i = 0; i < store.Count(); ++i) {
        Print(ScriptJson(store, i));
    }
}

// The outcome line of a verb that changes something; 0 or 1 as exit status.
int Outcome(const TScriptStore &store, const char *verb, bool ok, int index = -1)
{
    Json j;
    j["verb"] = verb;
    j["ok"] = ok;
    if (ok && store.Script(index)) {
        j["script"] = U8(store.Script(index)->alias);
    }
    if (!ok) {
        j["error"] = ErrorName(store.LastError());
        j["detail"] = U8(store.LastErrorDetail());
    }
    Print(j);
    PrintScripts(store);
    return ok ? 0 : 1;
}

int Named(const TScriptStore &store, const std::string &name)
{
    const int index = store.IndexOf(Q(name));
    if (index < 0) {
        std::fprintf(stderr, "toolprobe: no script named %s\n", name.c_str());
    }
    return index;
}

bool ReadJsonArgument(const std::string &arg, Json *out)
{
    std::string text = arg;
    if (!arg.empty() && arg[0] == '@') {
        QFile f(Q(arg.substr(1)));
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "toolprobe: cannot read %s\n", arg.c_str() + 1);
            return false;
        }
        text = f.readAll().toStdString();
    }
    *out = Json::parse(text, nullptr, false);
    if (out->is_discarded()) {
        std::fprintf(stderr, "toolprobe: not JSON\n");
        return false;
    }
    if (out->is_object()) {
        *out = Json::array({*out});
    }
    return out->is_array();
}

// Puts one script given as JSON into the store under its name.
bool SaveOne(TScriptStore &store, const Json &j)
{
    if (!j.is_object() || !j.contains("name") || !j["name"].is_string()) {
        std::fprintf(stderr, "toolprobe: a script needs a \"name\"\n");
        return false;
    }
    int index = store.IndexOf(Q(j["name"].get<std::string>()));
    if (index < 0) {
        index = store.NewScript();
        if (index < 0 || !store.RenameScript(index, Q(j["name"].get<std::string>()))) {
            return false;
        }
    }
    auto text = [&](const char *key) { return j.contains(key) && j[key].is_string() ? Q(j[key]) : QString(); };
    store.SetChecked(index, j.value("active", true));
    store.SetTarget(index, j.contains("target") ? text("target") : QStringLiteral("--ALL"));
    store.SetCase(index, j.value("case", 0));
    store.SetFormat(index, text("format"));
    for (int item : store.ActionsOf(index)) {
        (void)item;
        store.DeleteAction(store.ActionsOf(index).front());
    }
    if (j.contains("actions") && j["actions"].is_array()) {
        for (const Json &a : j["actions"]) {
            const int item = store.AddAction(index);
            store.SetActionFind(item, a.contains("find") ? Q(a["find"].get<std::string>()) : QString());
            store.SetActionReplace(item, a.contains("replace") ? Q(a["replace"].get<std::string>()) : QString());
            store.SetActionFlags(item, a.value("regexp", false), a.value("case_sensitive", false),
                                 a.value("whole_words", false));
        }
    }
    return store.LastError() == TScriptError::None;
}

int Usage()
{
    std::fprintf(stderr, "usage: toolprobe script-load DIR | script-save DIR JSON | script-new DIR |\n"
                         "       script-delete DIR NAME | script-copy DIR NAME | script-import DIR FILE |\n"
                         "       script-rename DIR NAME NEWNAME | script-up DIR NAME | script-down DIR NAME |\n"
                         "       script-check DIR NAME on|off | script-apply DIR FIELD VALUE [NAME=VALUE...]\n");
    return 2;
}

} // namespace

int ScriptVerb(const std::string &verb, const std::vector<std::string> &args)
{
    if (args.empty()) {
        return Usage();
    }
    TSettings &settings = Settings();
    TScriptStore store(settings.ActGroups, settings.ActItems);
    store.SetFolder(Q(args[0]));
    store.LoadAll();
    const auto need = [&](size_t n) { return args.size() >= n; };

    if (verb == "script-load") {
        PrintScripts(store);
        return 0;
    }
    if (verb == "script-save" && need(2)) {
        Json scripts;
        if (!ReadJsonArgument(args[1], &scripts)) {
            return 2;
        }
        bool ok = true;
        int last = -1;
        for (const Json &j : scripts) {
            ok = SaveOne(store, j) && ok;
            last = j.is_object() && j.contains("name") && j["name"].is_string()
                       ? store.IndexOf(Q(j["name"].get<std::string>()))
                       : last;
        }
        return Outcome(store, "script-save", ok, last);
    }
    if (verb == "script-new") {
        const int index = store.NewScript();
        return Outcome(store, "script-new", index >= 0 && store.LastError() == TScriptError::None, index);
    }
    if (verb == "script-import" && need(2)) {
        const int index = store.LoadFrom(Q(args[1]));
        return Outcome(store, "script-import", index >= 0, index);
    }
    if (verb == "script-apply" && need(3)) {
        TMetaData md;
        for (size_t i = 3; i < args.size(); ++i) {
            const QString kv = Q(args[i]);
            const qsizetype eq = kv.indexOf(QLatin1Char('='));
            if (eq > 0) {
                md.SetValue(kv.left(eq), kv.mid(eq + 1));
            }
        }
        Print({{"value", U8(ApplyTransformRules(Q(args[2]), Q(args[1]), &md))}});
        return 0;
    }
    if (!need(2)) {
        return Usage();
    }
    const int index = Named(store, args[1]);
    if (index < 0) {
        return 1;
    }
    if (verb == "script-delete") {
        return Outcome(store, "script-delete", store.DeleteScript(index));
    }
    if (verb == "script-copy") {
        const int copy = store.CopyScript(index);
        return Outcome(store, "script-copy", copy >= 0, copy);
    }
    if (verb == "script-rename" && need(3)) {
        const bool ok = store.RenameScript(index, Q(args[2]));
        return Outcome(store, "script-rename", ok, index);
    }
    if (verb == "script-up" || verb == "script-down") {
        const int moved = store.MoveScript(index, verb == "script-up" ? -1 : 1);
        return Outcome(store, verb.c_str(), moved >= 0, moved);
    }
    if (verb == "script-check" && need(3)) {
        const bool ok = store.SetChecked(index, args[2] == "on") && store.LastError() == TScriptError::None;
        return Outcome(store, "script-check", ok, index);
    }
    return Usage();
}
