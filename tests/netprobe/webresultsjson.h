/*
 * Turns the results of a lookup into one JSON object and holds the file reading and printing that
 * goes with it. A verb reads a saved answer into bytes, has a client parse them into a
 * TWebResults, converts that and prints it as one line. The conversion builds the release's own
 * row and its child rows by the same function, then lists the records apart from them. Json keeps
 * the order of insertion, so the order of the assignments is the order of the output.
 */
#pragma once

// The results of an online lookup as JSON, for the probe verbs of the
// service clients: every release with its rows, then every record with its
// fields in order.

#include "netprobe.h"

#include "metadata/metadata.h"
#include "online/webresults.h"

#include <QFile>
#include <QString>

#include <cstdio>

namespace netprobe {

inline const char *RowKindName(TWebRowKind kind)
{
    switch (kind) {
    case TWebRowKind::Release:
        return "release";
    case TWebRowKind::Heading:
        return "heading";
    case TWebRowKind::Track:
        // Track leaves the switch for the shared return, so a value outside the enumeration is
        // also named "track".
        break;
    }
    return "track";
}

inline Json RowJson(const TWebRow &row)
{
    Json out;
    out["kind"] = RowKindName(row.Kind);
    out["tag"] = row.tag;
    // The cover index is written for releases only and the check mark for tracks only; a heading
    // has neither.
    if (row.Kind == TWebRowKind::Release) {
        out["imgidx"] = row.imgidx;
    }
    if (row.Kind == TWebRowKind::Track) {
        out["check"] = row.check;
    }
    const std::pair<const char *, const QString *> texts[] = {{"ctext", &row.ctext}, {"stext", &row.stext},
                                                              {"purl", &row.purl},   {"t1", &row.t1},
                                                              {"t2", &row.t2},       {"t3", &row.t3}};
    for (const auto &[name, text] : texts) {
        // Empty texts are left out, so a missing key stands for an empty text.
        if (!text->isEmpty()) {
            out[name] = text->toStdString();
        }
    }
    return out;
}

inline Json WebResultsJson(const TWebResults &results)
{
    Json releases = Json::array();
    for (const TWebRelease &r : results.Releases()) {
        Json release = RowJson(r.Row);
        Json children = Json::array();
        for (const TWebRow &c : r.Children) {
            children.push_back(RowJson(c));
        }
        release["rows"] = children;
        releases.push_back(release);
    }
    Json records = Json::array();
    for (const auto &m : results.Records()) {
        Json record;
        record["_sort"] = m->_sort.toStdString();
        record["_info"] = m->_info.toStdString();
        Json fields = Json::array();
        for (int i = 0; i < m->FieldsCount(); ++i) {
            // Since fields is an array, the two strings are added as a pair, ["TITLE", "x"], which
            // keeps repeated keys and their order.
            fields.push_back({m->GetKey(i).toStdString(), m->GetValueI(i).toStdString()});
        }
        record["fields"] = fields;
        records.push_back(record);
    }
    Json out;
    out["releases"] = releases;
    out["records"] = records;
    return out;
}

inline bool ReadWholeFile(const std::string &name, QByteArray &bytes)
{
    QFile f(QString::fromStdString(name));
    // On failure bytes is left as it was. An empty file is a success with empty bytes.
    if (!f.open(QIODevice::ReadOnly)) {
        return false;
    }
    bytes = f.readAll();
    return true;
}

inline void PrintJson(const Json &j)
{
    std::printf("%s\n", j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

} // namespace netprobe
