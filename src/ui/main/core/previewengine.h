#pragma once

// Where the preview's sound comes from: one loaded file at a time, played,
// paused, sought and released. The window uses the media backend's engine;
// tests use FakePreviewEngine. Main thread only.

#include <QObject>
#include <QSet>
#include <QString>

class PreviewEngine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~PreviewEngine() override = default;

    // Loads FileName in place of what was loaded; false when it cannot be
    // played at all (then nothing is loaded).
    virtual bool Load(const QString &fileName) = 0;
    // Starts or resumes the loaded file; false when it did not start.
    virtual bool Play() = 0;
    virtual void Pause() = 0;
    // Stops and releases the loaded file; harmless when none is loaded.
    virtual void Stop() = 0;
    // 0 to 1; kept for the next file too.
    virtual void SetVolume(double volume) = 0;
    virtual qint64 PositionMs() const = 0;
    // 0 while the length is not known yet (a backend learns it after loading).
    virtual qint64 LengthMs() const = 0;
    virtual void Seek(qint64 ms) = 0;
    // Whether the system has a sound device to play to at all.
    virtual bool HasAudioOutput() const { return true; }

Q_SIGNALS:
    // The loaded file played to its end.
    void endOfMedia();
    // The loaded file cannot be played (found after loading); Message says why.
    void failed(const QString &message);
};

// An engine without sound for tests: it records what was asked of it, and
// the test moves the position, tells the length and ends the media.
class FakePreviewEngine : public PreviewEngine {
    Q_OBJECT
public:
    using PreviewEngine::PreviewEngine;

    bool Load(const QString &fileName) override;
    bool Play() override;
    void Pause() override { playing = false; }
    void Stop() override;
    void SetVolume(double v) override { volume = v; }
    qint64 PositionMs() const override { return position; }
    qint64 LengthMs() const override { return length; }
    void Seek(qint64 ms) override;
    bool HasAudioOutput() const override { return audioOutput; }

    // Ends the media as a backend would.
    void FinishMedia() { Q_EMIT endOfMedia(); }

    QSet<QString> unplayable; // names Load refuses
    bool audioOutput = true;  // false: a system without a sound device
    QString loaded;           // empty: nothing loaded
    bool playing = false;
    double volume = -1;
    qint64 position = 0;
    qint64 length = 0;
    QStringList seeks; // every seek, as milliseconds
    QStringList calls; // "load NAME", "play", "stop"
};
