#pragma once

// metaprobe: a small program for black-box checks of the metadata library.
// One source per subcommand; each tag kind and each format adds its part of
// the "tags" output in a source of its own with one registration line:
//
//   static void id3v1Json(TMetaInfo &info, nlohmann::ordered_json &tags) {...}
//   METAPROBE_TAGS(id3v1, id3v1Json, "id3v1: {title, ...}");
//
// A writer adds its key only when its tag kind (or stream) was found.

#include <QString>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

class TMetaInfo;

namespace metaprobe {

using Json = nlohmann::ordered_json;
using CommandFn = int (*)(const std::vector<std::string> &args);
using TagsFn = void (*)(TMetaInfo &info, Json &tags);
using StreamFn = void (*)(TMetaInfo &info, Json &stream);

struct Command {
    std::string name;
    CommandFn fn;
    std::string help;
};
struct TagsWriter {
    std::string kind;
    TagsFn fn;
    std::string help;
};
struct StreamWriter {
    std::string code; // the format code whose reader it shows
    StreamFn fn;
    std::string help;
};

bool RegisterCommand(const char *name, CommandFn fn, const char *help);
bool RegisterTags(const char *kind, TagsFn fn, const char *help);
bool RegisterStream(const char *code, StreamFn fn, const char *help);

// Sorted by name, so that the output does not depend on the link order.
std::vector<Command> Commands();
std::vector<TagsWriter> TagsWriters();
std::vector<StreamWriter> StreamWriters();

inline std::string Utf8(const QString &s)
{
    return s.toStdString();
}

} // namespace metaprobe

#define METAPROBE_CONCAT2(a, b) a##b
#define METAPROBE_CONCAT(a, b) METAPROBE_CONCAT2(a, b)
#define METAPROBE_COMMAND(name, fn, help)                                                                              \
    static const bool METAPROBE_CONCAT(metaprobeCommand_, __COUNTER__) = metaprobe::RegisterCommand(name, fn, help)
#define METAPROBE_TAGS(kind, fn, help)                                                                                 \
    static const bool METAPROBE_CONCAT(metaprobeTags_, __COUNTER__) = metaprobe::RegisterTags(kind, fn, help)
#define METAPROBE_STREAM(code, fn, help)                                                                               \
    static const bool METAPROBE_CONCAT(metaprobeStream_, __COUNTER__) = metaprobe::RegisterStream(code, fn, help)
