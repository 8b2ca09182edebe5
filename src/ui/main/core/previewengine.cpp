/*
 * Plays no sound: it logs the calls and keeps just enough state to answer them. Play succeeds only
 * while a file is loaded, so not after a refused Load or a Stop.
 */
#include "ui/main/core/previewengine.h"

bool FakePreviewEngine::Load(const QString &fileName)
{
    calls << QStringLiteral("load ") + fileName;
    if (unplayable.contains(fileName)) {
        loaded.clear();
        return false;
    }
    loaded = fileName;
    position = 0;
    return true;
}

bool FakePreviewEngine::Play()
{
    calls << QStringLiteral("play");
    playing = !loaded.isEmpty();
    return playing;
}

void FakePreviewEngine::Stop()
{
    calls << QStringLiteral("stop");
    loaded.clear();
    playing = false;
    position = 0;
}

void FakePreviewEngine::Seek(qint64 ms)
{
    seeks << QString::number(ms);
    position = ms;
}
