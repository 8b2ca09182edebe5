// toolprobe cue SHEET FILE...: the sheet's tracks into the files, track i
// into file i; the undo list is not emptied and the run cannot be cancelled.

#include "tagframe.h"

#include "metadata/bridge/bridge.h"
#include "script/settings.h"
#include "tools/cuesheet.h"

#include <cstdio>

namespace toolprobe {

int CmdCue(Context &context, const QStringList &argsIn)
{
    QStringList args = argsIn;
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: toolprobe cue SHEET FILE...\n");
        return 2;
    }
    const TCueSheet sheet = ReadCueSheet(args.takeFirst());
    Json tracks = Json::array();
    for (const TCueTrack &t : sheet.tracks) {
        tracks.push_back(Json{{"performer", Utf8(t.performer)}, {"title", Utf8(t.title)}});
    }
    Json line{{"verb", "cue"},
              {"read", sheet.read},
              {"album", Utf8(sheet.albumTitle)},
              {"albumArtist", Utf8(sheet.albumPerformer)},
              {"genre", Utf8(sheet.genre)},
              {"date", Utf8(sheet.date)},
              {"tracks", std::move(tracks)}};
    if (sheet.tracks.empty()) {
        line["started"] = false;
        context.Emit(std::move(line));
        return 1;
    }
    const QStringList files = args.mid(0, qsizetype(sheet.tracks.size()));
    const TWriteOptions options = Settings().WriteOptions();
    TMetaDataList &undo = context.undo;
    return RunTagFrame(
        context, std::move(line), files,
        [&](const QString &fn, int index) {
            auto md = CueTrackRecord(sheet, index, fn);
            TToolStep s;
            s.result =
                SaveMetaData(fn, *md, false, true, true, options, &undo) ? TBatchResult::Written : TBatchResult::Failed;
            return s;
        },
        {}, false);
}

} // namespace toolprobe
