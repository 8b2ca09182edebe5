/*
 * Plays one local file at a time through a QMediaPlayer that is made on the first successful file
 * check in Load. loaded_ is the gate: Load sets it, Stop and the destructor clear it, and while it
 * is false playback calls have no effect and the player's signals are dropped. volume_ holds the
 * last volume asked for, so one set before the player exists is applied when it is made.
 */
#include "ui/main/mediapreview.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

TMediaPreview::TMediaPreview(QObject *parent) : PreviewEngine(parent) {}

void TMediaPreview::ensurePlayer()
{
    if (player_) {
        return;
    }
    player_ = new QMediaPlayer(this);
    output_ = new QAudioOutput(this);
    output_->setVolume(float(volume_));
    player_->setAudioOutput(output_);
    // The end comes from the status: the position is no guide while the
    // backend has not yet learnt the length.
    connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (!loaded_) {
            return;
        }
        if (status == QMediaPlayer::EndOfMedia) {
            Q_EMIT endOfMedia();
        } else if (status == QMediaPlayer::InvalidMedia) {
            Q_EMIT failed(player_->errorString());
        }
    });
    connect(player_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &text) {
        if (loaded_ && error != QMediaPlayer::NoError) {
            Q_EMIT failed(text);
        }
    });
}

TMediaPreview::~TMediaPreview()
{
    // Cleared before the stop, so that a signal sent by it is not passed on from an object being
    // destroyed.
    loaded_ = false;
    if (player_) {
        player_->stop();
    }
}

bool TMediaPreview::Load(const QString &fileName)
{
    // The old file goes first, so a missing new file leaves nothing loaded.
    Stop();
    if (!QFileInfo(fileName).isFile()) {
        return false;
    }
    ensurePlayer();
    // Set before the source, or an error reported while the source is being set would be dropped
    // by the handlers.
    loaded_ = true;
    player_->setSource(QUrl::fromLocalFile(fileName));
    // True means no error so far: the media loads asynchronously, and a later error arrives
    // through failed().
    return player_->error() == QMediaPlayer::NoError;
}

bool TMediaPreview::HasAudioOutput() const
{
    return !QMediaDevices::audioOutputs().isEmpty();
}

bool TMediaPreview::Play()
{
    if (!loaded_) {
        return false;
    }
    player_->play();
    return player_->error() == QMediaPlayer::NoError;
}

void TMediaPreview::Pause()
{
    if (loaded_) {
        player_->pause();
    }
}

void TMediaPreview::Stop()
{
    if (!loaded_) {
        return;
    }
    loaded_ = false;
    player_->stop();
    player_->setSource(QUrl());
}

void TMediaPreview::SetVolume(double volume)
{
    volume_ = volume;
    if (output_) {
        output_->setVolume(float(volume));
    }
}

qint64 TMediaPreview::PositionMs() const
{
    return loaded_ ? player_->position() : 0;
}

qint64 TMediaPreview::LengthMs() const
{
    return loaded_ ? player_->duration() : 0;
}

void TMediaPreview::Seek(qint64 ms)
{
    if (loaded_ && player_->isSeekable()) {
        player_->setPosition(ms);
    }
}
