// metaprobe pattern PATTERN ...: the pattern engine's expansion, one per line.

#include "metaprobe.h"

#include "metadata/bridge/bridge.h"

#include "metadata/metadata.h"
#include "metadata/toolkit/safefile.h"
#include "script/pattern.h"
#include "script/settings.h"
#include "script/textutil.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QString>

#include <cstdio>
#include <functional>
#include <map>

namespace {

// Cuts at the first '=', so the value may hold more of them: "a=b=c" gives key "a" and value
// "b=c". An empty value is accepted, an empty name is not. On false, key and value are left as
// they were.
bool splitPair(const std::string &arg, QString &key, QString &value)
{
    const auto eq = arg.find('=');
    if (eq == std::string::npos || eq == 0) {
        return false;
    }
    key = QString::fromStdString(arg.substr(0, eq));
    value = QString::fromStdString(arg.substr(eq + 1));
    return true;
}

// The result tells whether all of s was a number. v is written either way and becomes 0 on
// failure, so callers must test the result before using it.
bool toInt64(const QString &s, int64_t &v)
{
    bool ok = false;
    v = s.toLongLong(&ok);
    return ok;
}

// A date-time given as ISO text ("2024-03-05T14:07:09"), local time.
bool toDate(const QString &s, double &v)
{
    // Text that does not parse as ISO leaves v untouched, so a caller's earlier value survives a
    // false result.
    const QDateTime dt = QDateTime::fromString(s, Qt::ISODate);
    if (!dt.isValid()) {
        return false;
    }
    v = QDateTimeToDateTime(dt);
    return true;
}

// Changes the process-wide settings, so the effect reaches every later expansion. Names match in
// any case. A numeric setting whose value is not a number fails its own condition, matches none of
// the later names either, and so ends in the final else as false.
bool setSetting(const QString &key, const QString &value)
{
    TSettings &s = Settings();
    const QString k = key.toLower();
    int64_t n = 0;
    if (k == u"trackformat") {
        s.TrackFormat = value;
    } else if (k == u"discformat") {
        s.DiscFormat = value;
    } else if (k == u"workpath") {
        s.WorkPath = value;
    } else if (k == u"progresscounter" && toInt64(value, n)) {
        s.ProgressCounter = int(n);
    } else if (k == u"ansicodepage" && toInt64(value, n)) {
        s.AnsiCodePage = int(n);
    } else if (k == u"locale") {
        s.AppFormatSettings = QLocale(value);
    } else if (k == u"paramstr") {
        // This one goes through a function of its own and not into a member of s.
        SetPatternParamStr(value);
    } else if (k.startsWith(u"lang.") && k.size() > 5) {
        // The size test turns away a bare "lang." with no key after it. The key is cut from the
        // lower-cased name, so "Lang.str_field_artist" and "Lang.STR_Field_Artist" both store
        // under "str_field_artist".
        s.LanguageStrings.insert(k.mid(5), value);
    } else {
        return false;
    }
    return true;
}

// The record's technical values, by the names the record gives them.
bool setRecordValue(TMetaData &md, const QString &key, const QString &value)
{
    const QString k = key.toLower();
    int64_t n = 0;
    double d = 0;
    // Parsed once for all the integer branches below. "time" with the value "abc" fails the isInt
    // test, finds no other branch with that name and returns false, which the command reports as a
    // bad argument.
    const bool isInt = toInt64(value, n);
    // Only "1" and "true" in any case count as set. Other text means false and is not an error, so
    // the mpeg flag branches always succeed.
    const bool flag = value == u"1" || value.toLower() == u"true";
    if (k == u"filename") {
        md.SetFileName(value);
    } else if (k == u"time" && isInt) {
        md.Time = n;
    } else if (k == u"size" && isInt) {
        md.Size = n;
    } else if (k == u"bitrate" && isInt) {
        md.Bitrate = int32_t(n);
    } else if (k == u"samplerate" && isInt) {
        md.Samplerate = int32_t(n);
    } else if (k == u"bitdepth" && isInt) {
        md.BitDepth = int32_t(n);
    } else if (k == u"index" && isInt) {
        md._idx = int32_t(n);
    } else if (k == u"date" && toDate(value, d)) {
        // toDate runs only when the name matches, and d is used only when it succeeded, so the
        // initial 0 never reaches the record.
        md.Date = d;
    } else if (k == u"datecreate" && toDate(value, d)) {
        md.DateCreate = d;
    } else if (k == u"mode") {
        md.Mode = value;
    } else if (k == u"codec") {
        md.Codec = value;
    } else if (k == u"profile") {
        md.Profile = value;
    } else if (k == u"tool") {
        md.Tool = value;
    } else if (k == u"tagver") {
        md.Tagver = value;
    } else if (k == u"vbr") {
        md.Vbr = value;
    } else if (k == u"picparam") {
        md.PicParam = value;
    } else if (k == u"mpeg_emphasis") {
        md.mpeg_emphasis = value;
    } else if (k == u"flac_md5") {
        md.flac_md5 = value;
    } else if (k == u"mpeg_copyright") {
        md.mpeg_copyright = flag;
    } else if (k == u"mpeg_protectection") {
        md.mpeg_protectection = flag;
    } else if (k == u"mpeg_private") {
        md.mpeg_private = flag;
    } else if (k == u"mpeg_original") {
        md.mpeg_original = flag;
    } else {
        return false;
    }
    return true;
}

// With json, line breaks inside the expansion are escaped and each result stays on one output
// line. Plain output prints the text as it is, so an expansion that contains line breaks spans
// several lines. The replace handler puts a substitute character in place of invalid UTF-8, where
// the default handler would throw.
void printExpansion(const QString &text, bool json)
{
    if (json) {
        std::printf("%s\n", metaprobe::Json(metaprobe::Utf8(text))
                                .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                                .c_str());
    } else {
        std::printf("%s\n", metaprobe::Utf8(text).c_str());
    }
}

// Reads all arguments first and expands afterwards, so an option applies to every file, even one
// named before it. Fields and technical values gather in base, while settings go straight to the
// global object. Returns 2 for a missing pattern or a bad NAME=VALUE, otherwise 0.
int patternCommand(const std::vector<std::string> &args)
{
    if (args.empty()) {
        std::fprintf(stderr, "usage: metaprobe pattern PATTERN [options] [FILE...] (see --help)\n");
        return 2;
    }
    const QString pattern = QString::fromStdString(args[0]);
    TMetaData base;
    QString basePath;
    bool relative = false;
    bool slashes = false;
    bool json = false;
    std::vector<QString> files;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string &a = args[i];
        // Keeps the args[++i] reads below inside the vector: an option that takes a value matches
        // its branch only if another argument follows.
        const bool hasValue = i + 1 < args.size();
        QString key;
        QString value;
        if ((a == "--field" || a == "--set" || a == "--record") && hasValue) {
            const std::string &pair = args[++i];
            // ok first holds the result of the split and is then replaced by the result of the
            // setter. A pair that did not split skips all three setters, so none of them sees
            // empty strings. For --field the split is the only check.
            bool ok = splitPair(pair, key, value);
            if (ok && a == "--field") {
                base.SetValue(key, value);
            } else if (ok && a == "--set") {
                ok = setSetting(key, value);
            } else if (ok) {
                ok = setRecordValue(base, key, value);
            }
            if (!ok) {
                std::fprintf(stderr, "metaprobe pattern: bad %s %s\n", a.c_str(), pair.c_str());
                return 2;
            }
        } else if (a == "--base" && hasValue) {
            basePath = QString::fromStdString(args[++i]);
        } else if (a == "--relative") {
            relative = true;
        } else if (a == "--slashes") {
            slashes = true;
        } else if (a == "--json") {
            json = true;
        } else {
            files.push_back(QString::fromStdString(a));
        }
    }
    // Without files the pattern is expanded exactly once, over base itself, with both its fields
    // and its technical values.
    if (files.empty()) {
        printExpansion(ExpandPattern(pattern, base, basePath, relative, slashes), json);
        return 0;
    }
    for (const QString &file : files) {
        // The file's own record as the program reads it; the given fields
        // are set over it.
        std::unique_ptr<TMetaData> read = ReadMetaData(file, true);
        TMetaData md(*read);
        // Only the fields are carried over from base. The technical values in md stay those read
        // from the file. A given field replaces the file's value, and fields that were not given
        // keep theirs.
        for (const TTagField &f : base.Fields()) {
            md.SetValue(f.id, f.value);
        }
        printExpansion(ExpandPattern(pattern, md, basePath, relative, slashes), json);
    }
    return 0;
}

} // namespace

// Expands to a static constant whose initializer makes the registration, so the command is in the
// list before main looks it up.
METAPROBE_COMMAND(
    "pattern", patternCommand,
    "pattern PATTERN [--field NAME=VALUE]... [--record NAME=VALUE]... [--set SETTING=VALUE]... [--base DIR "
    "[--relative] [--slashes]] [--json] [FILE...]  the expansion of PATTERN, one per line (with --json as a JSON "
    "string): once over a record of the given fields, or once per FILE over the record read from it, with the "
    "given fields set over it. --record sets technical values: FileName, Time (ms), Size, Bitrate, Samplerate, BitDepth, Index, "
    "Date and DateCreate (ISO text), Mode, Codec, Profile, Tool, Tagver, Vbr, PicParam, mpeg_emphasis, flac_md5 "
    "and the flags mpeg_copyright, mpeg_protectection, mpeg_private, mpeg_original (1 or true). --set: "
    "TrackFormat, DiscFormat, WorkPath, ProgressCounter, AnsiCodePage, Locale (e.g. de_DE, for decimals and "
    "dates), ParamStr (the command-line argument of %_paramstr%), Lang.KEY (a language text, e.g. "
    "Lang.str_field_artist).");
