#include "script/pattern.h"

#include "metadata/metadata.h"
#include "metadata/toolkit/text.h"
#include "script/filefunc.h"
#include "script/scriptfuncs.h"
#include "script/settings.h"
#include "script/textutil.h"

#include <QCoreApplication>
#include <QHash>
#include <QLocale>
#include <QStringList>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

std::optional<QString> &paramStrOverride()
{
    static std::optional<QString> value;
    return value;
}

enum class Fixed {
    Track,
    TotalTracks,
    Disc,
    TotalDiscs,
    Cover,
    Channels,
    Samplerate,
    Bitrate,
    BitsPerSample,
    Length,
    LengthSec,
    LengthMsec,
    FileSize,
    FileSizeBytes,
    Codec,
    CodecProfile,
    Tool,
    TagType,
    Index,
    NewLine,
    ParamStr,
    Counter,
    BitrateType,
    MpegCopyright,
    MpegProtection,
    MpegPrivate,
    MpegOriginal,
    MpegEmphasis,
    FlacMd5,
    FileDate,
    FileDateRfc,
    FileDateIso,
    FileDateCreate,
    FileDateCreateIso,
    FolderName,
    FolderName2,
    FolderName3,
    FileName,
    FileExt,
    FileNameExt,
    FilePath,
    FullFileNameExt,
    WorkPath,
};

const QHash<QString, Fixed> &fixedPlaceholders()
{
    static const QHash<QString, Fixed> kTable = {
        {QStringLiteral("track"), Fixed::Track},
        {QStringLiteral("totaltracks"), Fixed::TotalTracks},
        {QStringLiteral("disc"), Fixed::Disc},
        {QStringLiteral("totaldiscs"), Fixed::TotalDiscs},
        {QStringLiteral("_cover"), Fixed::Cover},
        {QStringLiteral("_channels"), Fixed::Channels},
        {QStringLiteral("_samplerate"), Fixed::Samplerate},
        {QStringLiteral("_bitrate"), Fixed::Bitrate},
        {QStringLiteral("_bitspersample"), Fixed::BitsPerSample},
        {QStringLiteral("_length"), Fixed::Length},
        {QStringLiteral("_length_sec"), Fixed::LengthSec},
        {QStringLiteral("_length_msec"), Fixed::LengthMsec},
        {QStringLiteral("_filesize"), Fixed::FileSize},
        {QStringLiteral("_filesize_bytes"), Fixed::FileSizeBytes},
        {QStringLiteral("_codec"), Fixed::Codec},
        {QStringLiteral("_codec_profile"), Fixed::CodecProfile},
        {QStringLiteral("_tool"), Fixed::Tool},
        {QStringLiteral("_tagtype"), Fixed::TagType},
        {QStringLiteral("_index"), Fixed::Index},
        {QStringLiteral("_nl"), Fixed::NewLine},
        {QStringLiteral("_paramstr"), Fixed::ParamStr},
        {QStringLiteral("_counter"), Fixed::Counter},
        {QStringLiteral("_bitrate_type"), Fixed::BitrateType},
        {QStringLiteral("_mpeg_copyright"), Fixed::MpegCopyright},
        {QStringLiteral("_mpeg_protectection"), Fixed::MpegProtection},
        {QStringLiteral("_mpeg_private"), Fixed::MpegPrivate},
        {QStringLiteral("_mpeg_original"), Fixed::MpegOriginal},
        {QStringLiteral("_mpeg_emphasis"), Fixed::MpegEmphasis},
        {QStringLiteral("_flac_md5"), Fixed::FlacMd5},
        {QStringLiteral("_filedate"), Fixed::FileDate},
        {QStringLiteral("_filedate_rfc"), Fixed::FileDateRfc},
        {QStringLiteral("_filedate_iso"), Fixed::FileDateIso},
        {QStringLiteral("_filedate_create"), Fixed::FileDateCreate},
        {QStringLiteral("_filedate_create_iso"), Fixed::FileDateCreateIso},
        {QStringLiteral("foldername"), Fixed::FolderName},
        {QStringLiteral("foldername2"), Fixed::FolderName2},
        {QStringLiteral("foldername3"), Fixed::FolderName3},
        {QStringLiteral("filename"), Fixed::FileName},
        {QStringLiteral("fileext"), Fixed::FileExt},
        {QStringLiteral("filenameext"), Fixed::FileNameExt},
        {QStringLiteral("filepath"), Fixed::FilePath},
        {QStringLiteral("fullfilenameext"), Fixed::FullFileNameExt},
        {QStringLiteral("workpath"), Fixed::WorkPath},
    };
    return kTable;
}

// A character that may stand between the two percent signs of a placeholder:
// word characters, blanks, "#" and "-".
bool isPlaceholderChar(QChar c)
{
    return c.isLetterOrNumber() || c.isMark() || c == u'_' || c.isSpace() || c == u'#' || c == u'-';
}

// Length of the placeholder that starts with the "%" at I, 0 when none does.
qsizetype placeholderAt(const QString &s, qsizetype i)
{
    qsizetype j = i + 1;
    while (j < s.size() && isPlaceholderChar(s[j])) {
        ++j;
    }
    if (j == i + 1 || j >= s.size() || s[j] != u'%') {
        return 0;
    }
    return j - i + 1;
}

// A TRACK or DISC value: numbers of 1 or more through the user's format,
// anything else (such as "3/12") as it is.
QString numberField(const TMetaData &md, const char *name, bool disc)
{
    const QString value = md.GetValue(QString::fromLatin1(name));
    int32_t n = 0;
    if (ReadScriptInt(value, n) && n >= 1) {
        return disc ? FormatDiscNumber(n) : FormatTrackNumber(n);
    }
    return value;
}

// The locale's time format without its time-zone part.
QString timeFormatWithoutZone(const QLocale &locale)
{
    const QString fmt = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (const QChar c : fmt) {
        if (c == u'\'') {
            quoted = !quoted;
        }
        if (!quoted && c == u't') {
            continue;
        }
        out += c;
    }
    return out.trimmed();
}

QString localeDateTime(double date)
{
    const QLocale &locale = Settings().AppFormatSettings;
    const QDateTime dt = DateTimeToQDateTime(date);
    QString out = locale.toString(dt.date(), QLocale::ShortFormat);
    if (date != std::trunc(date)) {
        out += u' ' + locale.toString(dt.time(), timeFormatWithoutZone(locale));
    }
    return out;
}

// The separator the locale writes between hours and minutes.
QChar timeSeparator(const QLocale &locale)
{
    const QString fmt = locale.timeFormat(QLocale::ShortFormat);
    qsizetype i = 0;
    while (i < fmt.size() && fmt[i] != u'h' && fmt[i] != u'H') {
        ++i;
    }
    while (i < fmt.size() && (fmt[i] == u'h' || fmt[i] == u'H')) {
        ++i;
    }
    if (i < fmt.size() && !fmt[i].isLetter() && fmt[i] != u'\'' && !fmt[i].isSpace()) {
        return fmt[i];
    }
    return u':';
}

QString isoDateTime(double date)
{
    const QDateTime dt = DateTimeToQDateTime(date);
    QString out = QLocale::c().toString(dt, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    out.replace(u':', timeSeparator(Settings().AppFormatSettings));
    return out;
}

// Everything of one expansion that does not change between placeholders.
struct Context {
    const TMetaData &md;
    const QString &basePath;
    bool relativePaths;
    bool forwardSlashes;

    QString adjustPath(const QString &path) const
    {
        QString out = relativePaths ? RelativePathTo(basePath, path) : path;
        // Folders are already separated by "/" here; a "\" belongs to a name.
        (void)forwardSlashes;
        return out;
    }
};

qsizetype extensionStart(const QString &shortName)
{
    return shortName.lastIndexOf(u'.');
}

// The built-in placeholder Name stands for, -1 when it names a field.
int fixedKindOf(const QString &name)
{
    const auto &table = fixedPlaceholders();
    const auto it = table.constFind(AsciiLowerCase(name));
    return it == table.constEnd() ? -1 : int(it.value());
}

// The value of a fixed placeholder, or nothing when it does not apply to
// this record (then it is looked up as a field).
std::optional<QString> fixedValue(int kind, const Context &ctx)
{
    const TMetaData &md = ctx.md;
    switch (Fixed(kind)) {
    case Fixed::Track:
        return numberField(md, "TRACK", false);
    case Fixed::TotalTracks:
        return numberField(md, "TOTALTRACKS", false);
    case Fixed::Disc:
        return numberField(md, "DISC", true);
    case Fixed::TotalDiscs:
        return numberField(md, "TOTALDISCS", true);
    case Fixed::Cover:
        return md.PicParam;
    case Fixed::Channels:
        return md.Mode;
    case Fixed::Samplerate:
        return QString::number(md.Samplerate);
    case Fixed::Bitrate:
        return QString::number(md.Bitrate);
    case Fixed::BitsPerSample:
        return QString::number(md.BitDepth);
    case Fixed::Length:
        return FormatDuration(static_cast<int32_t>(md.Time));
    case Fixed::LengthSec:
        return QString::number(md.Time / 1000);
    case Fixed::LengthMsec:
        return QString::number(md.Time);
    case Fixed::FileSize:
        return FormatFileSize(md.Size);
    case Fixed::FileSizeBytes:
        return QString::number(md.Size);
    case Fixed::Codec:
        return md.Codec;
    case Fixed::CodecProfile:
        return md.Profile;
    case Fixed::Tool:
        return md.Tool;
    case Fixed::TagType:
        return md.Tagver;
    case Fixed::Index:
        return FormatIntPattern(QStringLiteral("%.5d"), md._idx, "%.5d");
    case Fixed::NewLine:
        return QStringLiteral("\r\n");
    case Fixed::ParamStr:
        return PatternParamStr();
    case Fixed::Counter:
        return FormatTrackNumber(Settings().ProgressCounter);
    case Fixed::BitrateType:
        if (md.Vbr.isEmpty()) {
            return std::nullopt;
        }
        return md.Vbr == QStringLiteral(" ") ? QStringLiteral("CBR") : QStringLiteral("VBR");
    case Fixed::MpegCopyright:
        return md.mpeg_copyright ? std::optional<QString>(QStringLiteral("true")) : std::nullopt;
    case Fixed::MpegProtection:
        return md.mpeg_protectection ? std::optional<QString>(QStringLiteral("true")) : std::nullopt;
    case Fixed::MpegPrivate:
        return md.mpeg_private ? std::optional<QString>(QStringLiteral("true")) : std::nullopt;
    case Fixed::MpegOriginal:
        return md.mpeg_original ? std::optional<QString>(QStringLiteral("true")) : std::nullopt;
    case Fixed::MpegEmphasis:
        return md.mpeg_emphasis;
    case Fixed::FlacMd5:
        return md.flac_md5;
    case Fixed::FileDate:
        return md.Date == 0 ? std::nullopt : std::optional<QString>(localeDateTime(md.Date));
    case Fixed::FileDateRfc:
        return md.Date == 0 ? std::nullopt : std::optional<QString>(FormatRfcDate(md.Date));
    case Fixed::FileDateIso:
        return md.Date == 0 ? std::nullopt : std::optional<QString>(isoDateTime(md.Date));
    case Fixed::FileDateCreate:
        return md.DateCreate == 0 ? std::nullopt : std::optional<QString>(localeDateTime(md.DateCreate));
    case Fixed::FileDateCreateIso:
        return md.DateCreate == 0 ? std::nullopt : std::optional<QString>(isoDateTime(md.DateCreate));
    case Fixed::FolderName:
        return ParentFolderName(md.FileName(), 1);
    case Fixed::FolderName2:
        return ParentFolderName(md.FileName(), 2);
    case Fixed::FolderName3:
        return ParentFolderName(md.FileName(), 3);
    case Fixed::FileName: {
        const qsizetype dot = extensionStart(md.ShortName());
        return dot < 0 ? md.ShortName() : md.ShortName().left(dot);
    }
    case Fixed::FileExt: {
        const qsizetype dot = extensionStart(md.ShortName());
        return dot < 0 ? QString() : md.ShortName().mid(dot);
    }
    case Fixed::FileNameExt:
        return md.ShortName();
    case Fixed::FilePath:
        return ctx.adjustPath(md.Path());
    case Fixed::FullFileNameExt:
        return ctx.adjustPath(md.FileName());
    case Fixed::WorkPath:
        return ctx.adjustPath(Settings().WorkPath);
    }
    return std::nullopt;
}

// Inserted text keeps none of the private syntax characters: the section
// marker is dropped and the function markers become what they stand for.
bool isSyntaxMarker(char16_t c)
{
    return c == kSectionMarker || c == kArgMarker || c == kOpenMarker || c == kCloseMarker;
}

QString cleanInserted(QString value)
{
    // Most values hold no marker: leave them shared rather than copy them.
    // Every marker lies at or above the section marker, so a text below it
    // throughout needs no closer look.
    static_assert(kArgMarker > kSectionMarker && kOpenMarker > kSectionMarker && kCloseMarker > kSectionMarker);
    char16_t highest = 0;
    for (const QChar c : QStringView(value)) {
        highest = std::max(highest, c.unicode());
    }
    if (highest < kSectionMarker ||
        std::none_of(value.cbegin(), value.cend(), [](QChar c) { return isSyntaxMarker(c.unicode()); })) {
        return value;
    }
    value.remove(QChar(kSectionMarker));
    for (QChar &c : value) {
        switch (c.unicode()) {
        case kArgMarker:
            c = u',';
            break;
        case kOpenMarker:
            c = u'(';
            break;
        case kCloseMarker:
            c = u')';
            break;
        default:
            break;
        }
    }
    return value;
}

void replaceMarkers(QString &s)
{
    const auto isMarker = [](QChar c) {
        return c.unicode() == kArgMarker || c.unicode() == kCloseMarker || c.unicode() == kOpenMarker;
    };
    if (std::none_of(s.cbegin(), s.cend(), isMarker)) {
        return;
    }
    for (QChar &c : s) {
        switch (c.unicode()) {
        case kArgMarker:
            c = u',';
            break;
        case kCloseMarker:
            c = u')';
            break;
        case kOpenMarker:
            c = u'(';
            break;
        default:
            break;
        }
    }
}

// "'X'" becomes X and every other X the marker, through a stand-in that a
// pattern is not expected to hold.
void escapeStep(QString &s, QChar ch, QChar marker, QChar standIn)
{
    const QString quoted = QStringLiteral("'") + ch + u'\'';
    s.replace(quoted, QString(standIn));
    s.replace(ch, marker);
    s.replace(standIn, ch);
}

} // namespace

void SetPatternParamStr(const QString &arg)
{
    paramStrOverride() = arg;
}

QString PatternParamStr()
{
    if (paramStrOverride()) {
        return *paramStrOverride();
    }
    if (QCoreApplication::instance()) {
        const QStringList args = QCoreApplication::arguments();
        return args.size() > 1 ? args[1] : QString();
    }
    return QString();
}

QString RelativePathTo(const QString &base, const QString &target)
{
    if (!base.startsWith(u'/') || !target.startsWith(u'/')) {
        return target;
    }
    const QStringList b = base.split(u'/', Qt::SkipEmptyParts);
    const QStringList t = target.split(u'/', Qt::SkipEmptyParts);
    qsizetype common = 0;
    while (common < b.size() && common < t.size() && b[common] == t[common]) {
        ++common;
    }
    QString out;
    for (qsizetype i = common; i < b.size(); ++i) {
        out += QStringLiteral("../");
    }
    out += t.mid(common).join(u'/');
    if (common < t.size() && target.endsWith(u'/')) {
        out += u'/';
    }
    return out;
}

// The calls of a pattern read once: a tree of literal text, inserted values
// and calls, each item tagged with the section it lies in. It is built only
// when evaluating it gives what the text engine gives (EvaluateFunctions
// over the marked text, innermost calls first, ten passes) for every record
// and every choice of kept sections:
// - every "$" of the pattern starts a call: within one run of pattern text
//   it is followed by its name and the opening marker, with no other "$" or
//   closing marker between, so no inserted text, dropped section or empty
//   result can ever join text into a new call;
// - every call is closed, and calls nest at most ten deep;
// - an optional section opens and closes among the items of one sequence,
//   so dropping it removes whole items (text, values, whole calls) and
//   never a call's separator or end.
// A call's arguments then run to the first closing marker at its own level
// and split at the argument markers at that level, as the text engine finds
// them once the inner calls' results (inserted text, never syntax) stand in
// their place.
struct TCompiledPattern::Program {
    struct Item {
        enum Kind : uint8_t { Text, Value, Call } kind;
        uint32_t segment; // the section it lies in (see keepSection in Expand)
        uint32_t at;      // Text: start in marked_; Value: its piece; Call: its call
        uint32_t length;  // Text only
    };
    using Sequence = std::vector<Item>;
    struct Call {
        TScriptFunction function;
        std::vector<Sequence> args;
    };

    Sequence top;
    std::vector<Call> calls;

    static std::shared_ptr<const Program> Build(const TCompiledPattern &pattern);
    QString Run(const QString &marked, const QString *values, const bool *keep) const
    {
        return sequence(top, marked, values, keep);
    }

private:
    class Parser;
    QString sequence(const Sequence &items, const QString &marked, const QString *values, const bool *keep) const;
    QString call(const Call &c, const QString &marked, const QString *values, const bool *keep) const;
};

namespace {

// One character of the marked template or one inserted value, in order.
struct Token {
    enum Kind : uint8_t { Char, Value, Border } kind;
    uint32_t at; // Char: position in the marked text; Value: its piece
};

} // namespace

class TCompiledPattern::Program::Parser {
public:
    Parser(const QString &marked, std::vector<Token> tokens, qsizetype borders, Program &program)
        : marked_(marked), tokens_(std::move(tokens)), borders_(borders), program_(program)
    {
    }

    bool parse()
    {
        int height = 0;
        Stop stop = Stop::End;
        if (!sequence(program_.top, false, stop, height) || stop != Stop::End) {
            return false;
        }
        // An optional section must open and close within one run of items
        // (one argument of one call, or the top level): then dropping it
        // drops whole items, and never a call's separator or end.
        for (qsizetype segment = 1; segment < borders_; segment += 2) {
            if (borderRuns_[size_t(segment) - 1] != borderRuns_[size_t(segment)]) {
                return false;
            }
        }
        return true;
    }

private:
    enum class Stop { End, Close, Arg };
    static constexpr int kMaxHeight = 10;

    char16_t charAt(size_t i) const { return marked_[tokens_[i].at].unicode(); }
    bool isChar(size_t i, char16_t c) const { return tokens_[i].kind == Token::Char && charAt(i) == c; }

    void appendText(Program::Sequence &out, uint32_t at)
    {
        if (!out.empty() && out.back().kind == Program::Item::Text && out.back().segment == segment_ &&
            out.back().at + out.back().length == at) {
            ++out.back().length;
            return;
        }
        out.push_back({Program::Item::Text, segment_, at, 1});
    }

    bool sequence(Program::Sequence &out, bool inCall, Stop &stop, int &height)
    {
        const size_t run = runs_++;
        while (next_ < tokens_.size()) {
            const Token &token = tokens_[next_];
            if (token.kind == Token::Border) {
                borderRuns_.push_back(run);
                ++segment_;
                ++next_;
                continue;
            }
            if (token.kind == Token::Value) {
                out.push_back({Program::Item::Value, segment_, token.at, 0});
                ++next_;
                continue;
            }
            const char16_t c = charAt(next_);
            if (c == u'$') {
                int callHeight = 0;
                if (!callAt(out, callHeight)) {
                    return false;
                }
                height = std::max(height, callHeight);
                continue;
            }
            if (inCall && (c == kCloseMarker || c == kArgMarker)) {
                ++next_;
                stop = c == kCloseMarker ? Stop::Close : Stop::Arg;
                return true;
            }
            appendText(out, token.at);
            ++next_;
        }
        stop = Stop::End;
        return true;
    }

    bool callAt(Program::Sequence &out, int &height)
    {
        // The name runs from the "$" to the opening marker, within one run
        // of pattern text.
        const size_t dollar = next_;
        size_t open = dollar + 1;
        while (open < tokens_.size() && tokens_[open].kind == Token::Char && charAt(open) != u'$' &&
               charAt(open) != kOpenMarker && charAt(open) != kCloseMarker) {
            ++open;
        }
        if (open >= tokens_.size() || !isChar(open, kOpenMarker)) {
            return false;
        }
        const uint32_t segment = segment_;
        Program::Call call{TScriptFunction(marked_.mid(tokens_[dollar].at, tokens_[open].at - tokens_[dollar].at)),
                           {}};
        next_ = open + 1;
        int inner = 0;
        for (;;) {
            Program::Sequence arg;
            Stop stop = Stop::End;
            if (!sequence(arg, true, stop, inner)) {
                return false;
            }
            call.args.push_back(std::move(arg));
            if (stop == Stop::Close) {
                break;
            }
            if (stop == Stop::End) {
                return false; // never closed
            }
        }
        height = inner + 1;
        if (height > kMaxHeight) {
            return false;
        }
        program_.calls.push_back(std::move(call));
        out.push_back({Program::Item::Call, segment, uint32_t(program_.calls.size() - 1), 0});
        return true;
    }

    const QString &marked_;
    std::vector<Token> tokens_;
    qsizetype borders_;
    Program &program_;
    size_t next_ = 0;
    uint32_t segment_ = 0;
    size_t runs_ = 0;                // runs of items begun so far
    std::vector<size_t> borderRuns_; // the run each bracket lies in
};

std::shared_ptr<const TCompiledPattern::Program> TCompiledPattern::Program::Build(const TCompiledPattern &pattern)
{
    std::vector<Token> tokens;
    for (size_t k = 0; k < pattern.pieces_.size(); ++k) {
        const Piece &p = pattern.pieces_[k];
        switch (p.kind) {
        case Piece::Literal:
            for (qsizetype i = p.start; i < p.start + p.length; ++i) {
                tokens.push_back({Token::Char, uint32_t(i)});
            }
            break;
        case Piece::Placeholder:
            tokens.push_back({Token::Value, uint32_t(k)});
            break;
        case Piece::Border:
            tokens.push_back({Token::Border, 0});
            break;
        }
    }
    auto program = std::make_shared<Program>();
    Parser parser(pattern.marked_, std::move(tokens), pattern.borders_, *program);
    if (!parser.parse()) {
        return nullptr;
    }
    return program;
}

QString TCompiledPattern::Program::sequence(const Sequence &items, const QString &marked, const QString *values,
                                            const bool *keep) const
{
    const Item *only = nullptr;
    size_t kept = 0;
    for (const Item &item : items) {
        if (keep[item.segment]) {
            only = &item;
            ++kept;
        }
    }
    if (kept == 0) {
        return QString();
    }
    // A lone value or call result is shared, not copied.
    if (kept == 1 && only->kind != Item::Text) {
        return only->kind == Item::Value ? values[only->at] : call(calls[only->at], marked, values, keep);
    }
    QVarLengthArray<QString, 4> results;
    qsizetype length = 0;
    for (const Item &item : items) {
        if (!keep[item.segment]) {
            continue;
        }
        switch (item.kind) {
        case Item::Text:
            length += item.length;
            break;
        case Item::Value:
            length += values[item.at].size();
            break;
        case Item::Call:
            results.append(call(calls[item.at], marked, values, keep));
            length += results.back().size();
            break;
        }
    }
    QString out;
    out.reserve(length);
    qsizetype nextResult = 0;
    for (const Item &item : items) {
        if (!keep[item.segment]) {
            continue;
        }
        switch (item.kind) {
        case Item::Text:
            out.append(QStringView(marked).mid(item.at, item.length));
            break;
        case Item::Value:
            out.append(values[item.at]);
            break;
        case Item::Call:
            out.append(results[nextResult++]);
            break;
        }
    }
    return out;
}

QString TCompiledPattern::Program::call(const Call &c, const QString &marked, const QString *values,
                                        const bool *keep) const
{
    QVarLengthArray<QString, 4> items;
    for (const Sequence &arg : c.args) {
        items.append(sequence(arg, marked, values, keep));
    }
    QString whole;
    if (c.function.NeedsWhole()) {
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (i > 0) {
                whole.append(QChar(kArgMarker));
            }
            whole.append(items[i]);
        }
    }
    return c.function.Apply(items.data(), size_t(items.size()), whole);
}

TCompiledPattern::TCompiledPattern(const QString &templ, const QString &basePath, bool relativePaths,
                                   bool forwardSlashes)
    : empty_(templ.isEmpty()), basePath_(basePath), relativePaths_(relativePaths), forwardSlashes_(forwardSlashes)
{
    if (empty_) {
        return;
    }
    constexpr QChar kTempLeft(u'\u2560');
    constexpr QChar kTempRight(u'\u2563');

    QString &t = marked_;
    t = templ;
    escapeStep(t, u'[', QChar(kSectionMarker), kTempLeft);
    escapeStep(t, u']', QChar(kSectionMarker), kTempRight);
    hasFunctions_ = t.contains(u'$');
    if (hasFunctions_) {
        escapeStep(t, u',', QChar(kArgMarker), kTempRight);
        escapeStep(t, u'(', QChar(kOpenMarker), kTempRight);
        escapeStep(t, u')', QChar(kCloseMarker), kTempRight);
    }

    // One left-to-right pass over the marked template: each placeholder is
    // looked up once, and what it inserts is never searched again.
    qsizetype literalStart = 0;
    auto flushLiteral = [&](qsizetype end) {
        if (end > literalStart) {
            pieces_.push_back({Piece::Literal, literalStart, end - literalStart, QString()});
        }
    };
    for (qsizetype i = 0; i < t.size();) {
        const QChar c = t[i];
        if (c == kSectionMarker) {
            flushLiteral(i);
            pieces_.push_back({Piece::Border, i, 1, QString()});
            ++borders_;
            literalStart = ++i;
            continue;
        }
        if (c == u'%') {
            if (const qsizetype len = placeholderAt(t, i)) {
                flushLiteral(i);
                QString name = t.mid(i + 1, len - 2);
                const int fixed = fixedKindOf(name);
                pieces_.push_back({Piece::Placeholder, i, len, std::move(name), fixed});
                i += len;
                literalStart = i;
                continue;
            }
        }
        ++i;
    }
    flushLiteral(t.size());
    for (size_t k = 0; k < pieces_.size(); ++k) {
        if (pieces_[k].kind == Piece::Placeholder && pieces_[k].fixed < 0) {
            fieldPieces_.push_back(k);
        }
    }
    if (hasFunctions_) {
        program_ = Program::Build(*this);
    }
}

void TCompiledPattern::FillValues(const TMetaData &metaData, QString *values) const
{
    const Context ctx{metaData, basePath_, relativePaths_, forwardSlashes_};
    // The fields are looked up in one pass over the record's fields: each
    // placeholder takes the first field of its name, as GetValue gives it.
    const size_t wanted = fieldPieces_.size();
    if (wanted > 0) {
        QVarLengthArray<bool, 16> found(qsizetype(wanted), false);
        size_t missing = wanted;
        for (const TTagField &f : metaData.Fields()) {
            for (size_t j = 0; j < wanted; ++j) {
                const Piece &p = pieces_[fieldPieces_[j]];
                if (!found[qsizetype(j)] && f.id.size() == p.name.size() && FieldNamesEqual(f.id, p.name)) {
                    values[fieldPieces_[j]] = cleanInserted(f.value);
                    found[qsizetype(j)] = true;
                    --missing;
                }
            }
            if (missing == 0) {
                break;
            }
        }
    }
    for (size_t k = 0; k < pieces_.size(); ++k) {
        const Piece &p = pieces_[k];
        if (p.kind != Piece::Placeholder || p.fixed < 0) {
            continue;
        }
        std::optional<QString> value = fixedValue(p.fixed, ctx);
        if (!value) {
            value = metaData.GetValue(p.name);
        }
        values[k] = cleanInserted(std::move(*value));
    }
}

void TCompiledPattern::InsertedValues(const TMetaData &metaData, std::vector<QString> &values) const
{
    values.clear();
    QVarLengthArray<QString, 16> all(qsizetype(pieces_.size()));
    FillValues(metaData, all.data());
    for (size_t k = 0; k < pieces_.size(); ++k) {
        if (pieces_[k].kind == Piece::Placeholder) {
            values.push_back(std::move(all[qsizetype(k)]));
        }
    }
}

QString TCompiledPattern::Expand(const TMetaData &metaData) const
{
    return Expand(metaData, nullptr);
}

QString TCompiledPattern::Expand(const TMetaData &metaData, Memo *memo) const
{
    if (empty_) {
        return QString();
    }
    QVarLengthArray<QString, 16> values(qsizetype(pieces_.size()));
    FillValues(metaData, values.data());
    // A lone placeholder, such as "%album%", is its value.
    if (!hasFunctions_ && pieces_.size() == 1 && pieces_[0].kind == Piece::Placeholder) {
        return values[0];
    }

    // Brackets pair up in order: the text between the first and second is
    // optional, between the second and third plain, and so on; an optional
    // section survives only when one of its placeholders gave some text.
    const qsizetype borders = borders_;
    QVarLengthArray<bool, 16> keepSection(borders + 1, true);
    if (borders >= 2) {
        QVarLengthArray<bool, 16> hasText(borders + 1, false);
        qsizetype seg = 0;
        for (size_t k = 0; k < pieces_.size(); ++k) {
            if (pieces_[k].kind == Piece::Border) {
                ++seg;
            } else if (pieces_[k].kind == Piece::Placeholder && !values[qsizetype(k)].isEmpty()) {
                hasText[seg] = true;
            }
        }
        for (qsizetype s = 1; s < borders; s += 2) {
            keepSection[s] = hasText[s];
        }
    }

    const QStringView t(marked_);
    QString result;
    QString memoKey;
    if (hasFunctions_ && memo) {
        // The values (each after its length) and the sections kept decide
        // the marked text, and so the result.
        for (size_t k = 0; k < pieces_.size(); ++k) {
            if (pieces_[k].kind == Piece::Placeholder) {
                const auto length = uint32_t(values[k].size());
                memoKey.append(QChar(char16_t(length >> 16)));
                memoKey.append(QChar(char16_t(length & 0xFFFF)));
                memoKey.append(values[k]);
            }
        }
        for (const bool keep : keepSection) {
            memoKey.append(keep ? u'1' : u'0');
        }
        const auto it = memo->constFind(memoKey);
        if (it != memo->constEnd()) {
            return it.value();
        }
    }
    // The kept sections' pieces, in order: literal text, then inserted values.
    const auto forKept = [&](const auto &literal, const auto &inserted) {
        qsizetype seg = 0;
        for (size_t k = 0; k < pieces_.size(); ++k) {
            const Piece &p = pieces_[k];
            if (p.kind == Piece::Border) {
                ++seg;
            } else if (!keepSection[size_t(seg)]) {
                continue;
            } else if (p.kind == Piece::Literal) {
                literal(t.mid(p.start, p.length));
            } else {
                inserted(values[k]);
            }
        }
    };
    if (hasFunctions_) {
        TMarkedText out;
        if (program_) {
            result = program_->Run(marked_, values.data(), keepSection.data());
        } else {
            forKept([&](const auto &text) { out.appendPattern(text); },
                    [&](const auto &v) { out.appendInserted(v); });
            result = EvaluateFunctions(std::move(out), QStringLiteral("$init"));
        }
    } else {
        // Without functions nothing reads the marks: the text alone serves.
        forKept([&](const auto &text) { result.append(text); }, [&](const auto &v) { result.append(v); });
    }
    replaceMarkers(result);
    // A memo is bounded: a list of distinct values gains nothing from it.
    if (memo && hasFunctions_ && memo->size() < (1 << 18)) {
        memo->insert(memoKey, result);
    }
    return result;
}

QString TCompiledPattern::ExpandFromText(const QString &templ, const TMetaData &metaData)
{
    TCompiledPattern pattern(templ);
    pattern.program_.reset();
    return pattern.Expand(metaData);
}

QString ExpandPattern(const QString &templ, const TMetaData &metaData, const QString &basePath, bool relativePaths,
                      bool forwardSlashes)
{
    return TCompiledPattern(templ, basePath, relativePaths, forwardSlashes).Expand(metaData);
}
