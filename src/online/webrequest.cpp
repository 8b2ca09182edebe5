/*
 * Answers fixed questions about a request kind: its name, whether it is queued, the pause after it
 * and the size limit of its answer. The first three come from one table through info(), the limit
 * from a switch with a default. A new kind needs a row at the place of its enum value, or the
 * lookups return another kind's data.
 */
#include "online/webrequest.h"

#include <array>
#include <iterator>

namespace {

struct KindInfo {
    TReqType kind;
    const char *name;
    bool queued;
    int pauseMs;
};

// In declared order, so that a kind's row is found by its value.
constexpr std::array<KindInfo, 17> kKinds{{
    {TReqType::fdInit, "fdInit", false, 0},
    {TReqType::fdIndex, "fdIndex", true, 0},
    {TReqType::fdElement, "fdElement", true, 0},
    {TReqType::fdGet, "fdGet", false, 0},
    {TReqType::doIdent, "doIdent", true, 0},
    {TReqType::doNeedKey, "doNeedKey", false, 0},
    {TReqType::doAuth, "doAuth", true, 0},
    {TReqType::doToken, "doToken", true, 0},
    {TReqType::doInit, "doInit", false, 0},
    {TReqType::doIndex, "doIndex", true, 0},
    {TReqType::doElement, "doElement", true, 200},
    {TReqType::imThumb, "imThumb", true, 0},
    {TReqType::imGet, "imGet", true, 0},
    {TReqType::upGet, "upGet", true, 0},
    {TReqType::mbInit, "mbInit", false, 0},
    {TReqType::mbIndex, "mbIndex", true, 0},
    {TReqType::mbElement, "mbElement", true, 1000},
}};

const KindInfo *info(TReqType kind)
{
    // The cast makes a negative value huge, so it fails the range test too and gives null, which
    // the callers turn into false, 0 or an empty name.
    const auto i = static_cast<size_t>(kind);
    return i < kKinds.size() ? &kKinds[i] : nullptr;
}

constexpr qint64 KiB = 1024;
constexpr qint64 MiB = 1024 * KiB;

} // namespace

bool IsQueuedKind(TReqType kind)
{
    const KindInfo *k = info(kind);
    return k && k->queued;
}

int PauseAfterMs(TReqType kind)
{
    const KindInfo *k = info(kind);
    return k ? k->pauseMs : 0;
}

qint64 AnswerLimit(TReqType kind)
{
    switch (kind) {
    case TReqType::upGet:
        return 64 * KiB;
    case TReqType::imThumb:
    case TReqType::imGet:
        return 32 * MiB;
    default:
        return 8 * MiB;
    }
}

const char *ReqTypeName(TReqType kind)
{
    const KindInfo *k = info(kind);
    return k ? k->name : "";
}

bool ReqTypeFromName(const QString &name, TReqType &kind)
{
    // The match is case-sensitive; Kind is left as it was when no row fits.
    for (const KindInfo &k : kKinds) {
        if (name == QLatin1String(k.name)) {
            kind = k.kind;
            return true;
        }
    }
    return false;
}
