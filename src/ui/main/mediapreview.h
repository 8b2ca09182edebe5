#pragma once

// The preview's sound through Qt Multimedia (the GStreamer backend on
// Linux), which needs no sound card to play.

#include "ui/main/core/previewengine.h"

class QAudioOutput;
class QMediaPlayer;

class TMediaPreview : public PreviewEngine {
    Q_OBJECT
public:
    explicit TMediaPreview(QObject *parent = nullptr);
    ~TMediaPreview() override;

    bool Load(const QString &fileName) override;
    bool Play() override;
    void Pause() override;
    void Stop() override;
    void SetVolume(double volume) override;
    qint64 PositionMs() const override;
    qint64 LengthMs() const override;
    void Seek(qint64 ms) override;
    bool HasAudioOutput() const override;

private:
    // The backend starts with the first file: a window that never plays
    // never loads it.
    void ensurePlayer();

    QMediaPlayer *player_ = nullptr;
    QAudioOutput *output_ = nullptr;
    double volume_ = 0.8;
    bool loaded_ = false;
};
