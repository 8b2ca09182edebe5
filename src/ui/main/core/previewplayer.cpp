/*
 * Turns the preview's commands, the timer's beats and the engine's signals into engine calls and
 * into the title, time and position the bar shows. Unless Play merely resumes a paused file, a
 * chosen entry goes through PlayEntry, which runs songStop before songPlay, so a file starts from
 * Idle. The playing entry is held by the list, not here: it outlasts the end of a file, so that
 * Play and Next can carry on from it, and Stop clears it. Without an engine the state never leaves
 * Idle.
 */
#include "ui/main/core/previewplayer.h"

#include "script/pattern.h"
#include "ui/main/core/langformat.h"
#include "ui/main/core/language.h"
#include "ui/main/core/mainsettings.h"
#include "ui/main/core/previewengine.h"

#include <algorithm>
#include <cmath>

namespace {

const QString &titlePattern()
{
    static const QString pattern = QStringLiteral("$if2([%artist% - ]%title%],%filename%)");
    return pattern;
}

} // namespace

QString PreviewTimeText(qint64 ms)
{
    // A negative time counts as 0, and part seconds are dropped: 3599999 ms gives 3599 s and
    // "59:59", 3600000 ms gives "1:00:00".
    const qint64 s = std::max<qint64>(ms, 0) / 1000;
    const QLatin1Char zero('0');
    if (s < 3600) {
        return QStringLiteral("%1:%2").arg(s / 60, 2, 10, zero).arg(s % 60, 2, 10, zero);
    }
    return QStringLiteral("%1:%2:%3").arg(s / 3600).arg((s / 60) % 60, 2, 10, zero).arg(s % 60, 2, 10, zero);
}

PreviewPlayer::PreviewPlayer(FileList &list, PreviewView &view, PreviewEngine *engine, TMainSettings &settings,
                             QObject *parent)
    : QObject(parent), list_(list), view_(view), engine_(engine), settings_(settings),
      timeText_(QStringLiteral("00:00"))
{
    timer_.setInterval(TimerMs);
    connect(&timer_, &QTimer::timeout, this, &PreviewPlayer::Tick);
    if (engine_) {
        connect(engine_, &PreviewEngine::endOfMedia, this, &PreviewPlayer::mediaEnded);
        connect(engine_, &PreviewEngine::failed, this, &PreviewPlayer::mediaFailed);
        engine_->SetVolume(Volume() / 100.0);
    }
}

// Cuts the engine's signals before the members go; QObject's own destructor would do it only after
// them. The engine is used here, so it must outlive the player.
PreviewPlayer::~PreviewPlayer()
{
    if (engine_) {
        disconnect(engine_, nullptr, this, nullptr);
    }
}

int PreviewPlayer::Volume() const
{
    // The setting may hold a number out of range, so it is clamped on reading as well as in
    // SetVolume.
    return std::clamp(settings_.PlaybackVolume, 0, 100);
}

bool PreviewPlayer::Loop() const
{
    return settings_.PlaybackLoop;
}

void PreviewPlayer::SetLoop(bool loop)
{
    // The switch is read when a file ends, so a change already counts for the file now playing.
    settings_.PlaybackLoop = loop;
}

void PreviewPlayer::SetVolume(int volume)
{
    settings_.PlaybackVolume = std::clamp(volume, 0, 100);
    if (engine_) {
        engine_->SetVolume(settings_.PlaybackVolume / 100.0);
    }
    Q_EMIT changed();
}

int PreviewPlayer::VolumeAt(int x, int width)
{
    // The bar's inner width is Width less 2, so a bar this narrow has nothing to divide by and
    // gives all or nothing. For a width of 102, X 25 gives 25, and X 101 is clamped to 100.
    if (width <= 2) {
        return x > 0 ? 100 : 0;
    }
    return std::clamp(int(std::lround(x * 100.0 / (width - 2))), 0, 100);
}

void PreviewPlayer::Play()
{
    if (list_.IsEmpty()) {
        return;
    }
    // A paused file is resumed whatever is selected or focused; if the engine does not start, the
    // state stays Paused and a later Play can try again.
    if (state_ == PreviewState::Paused && engine_) {
        engine_->SetVolume(Volume() / 100.0);
        if (engine_->Play()) {
            state_ = PreviewState::Playing;
            Q_EMIT changed();
        }
        return;
    }
    if (state_ == PreviewState::Playing || !view_.HasSelection()) {
        return;
    }
    if (!list_.CurrentFile.isEmpty() && view_.FocusedEntry() != NoEntry) {
        PlayFocused();
        return;
    }
    // The file played last, else the first of the list.
    const EntryId last = list_.PlayingEntry();
    // The last played entry may have left the list since, hence the lookup; At(0) exists because
    // an empty list returned above.
    PlayEntry(list_.Find(last) ? last : list_.At(0).id);
}

void PreviewPlayer::PlayFocused()
{
    const EntryId id = view_.FocusedEntry();
    if (id != NoEntry) {
        PlayEntry(id);
    }
}

void PreviewPlayer::PlayEntry(EntryId id)
{
    // Checked before anything is stopped, so an unknown id leaves the current playback alone.
    // songPlay relies on this check, as it uses the found entry without testing it.
    if (!list_.Find(id)) {
        return;
    }
    // songPlay tells a failed start by the state still being Idle, so the old file must be stopped
    // first. The view is told last, when the list already names the new entry.
    songStop();
    songPlay(id);
    view_.PlayingChanged();
}

void PreviewPlayer::Pause()
{
    // Playing is reached only with an engine, so this test also covers a null engine. The timer
    // runs on while paused.
    if (state_ != PreviewState::Playing) {
        return;
    }
    engine_->Pause();
    state_ = PreviewState::Paused;
    Q_EMIT changed();
}

void PreviewPlayer::PlayPause()
{
    if (state_ == PreviewState::Playing) {
        Pause();
    } else {
        Play();
    }
}

void PreviewPlayer::Stop()
{
    // songStop leaves the list's playing entry as it is, so it is cleared here; the next Next then
    // starts from the first file row.
    list_.SetPlaying(NoEntry);
    songStop();
    view_.PlayingChanged();
}

EntryId PreviewPlayer::firstFileRow(const std::vector<EntryId> &rows, bool fromEnd) const
{
    if (fromEnd) {
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            if (*it != NoEntry) {
                return *it;
            }
        }
    } else {
        for (const EntryId id : rows) {
            if (id != NoEntry) {
                return id;
            }
        }
    }
    return NoEntry;
}

// Group rows are passed over however many follow each other; past either
// end the walk wraps. With no playing file listed (nothing played yet, Stop,
// the file taken off the list) it starts from the first or last file row.
void PreviewPlayer::Next()
{
    if (list_.IsEmpty()) {
        return;
    }
    const std::vector<EntryId> rows = view_.ViewRows();
    const EntryId playing = list_.PlayingEntry();
    const auto at = playing == NoEntry ? rows.end() : std::find(rows.begin(), rows.end(), playing);
    EntryId target = NoEntry;
    if (at != rows.end()) {
        const auto next = std::find_if(at + 1, rows.end(), [](EntryId id) { return id != NoEntry; });
        target = next != rows.end() ? *next : NoEntry;
    }
    // With rows group, 5, group, 7 and entry 7 playing, nothing follows and the walk wraps to 5. A
    // list with a single file finds that file again and replays it.
    if (target == NoEntry) {
        target = firstFileRow(rows, false);
    }
    if (target != NoEntry) {
        PlayEntry(target);
    }
}

void PreviewPlayer::Previous()
{
    if (list_.IsEmpty()) {
        return;
    }
    const std::vector<EntryId> rows = view_.ViewRows();
    const EntryId playing = list_.PlayingEntry();
    const auto at = playing == NoEntry ? rows.end() : std::find(rows.begin(), rows.end(), playing);
    EntryId target = NoEntry;
    if (at != rows.end()) {
        // Steps back before looking, so the playing row itself is skipped and the first row is
        // still examined.
        for (auto it = at; it != rows.begin();) {
            --it;
            if (*it != NoEntry) {
                target = *it;
                break;
            }
        }
    }
    if (target == NoEntry) {
        target = firstFileRow(rows, true);
    }
    if (target != NoEntry) {
        PlayEntry(target);
    }
}

bool PreviewPlayer::SeekStep(int direction)
{
    if (state_ == PreviewState::Idle || !engine_) {
        return false;
    }
    // The length comes some time after loading; until then a target
    // cannot be checked against it.
    const qint64 length = engine_->LengthMs();
    const qint64 position = engine_->PositionMs();
    if (length <= 0) {
        return false;
    }
    const qint64 target = position + (direction < 0 ? -SeekStepMs : SeekStepMs);
    // A step that would touch or pass either end is refused, not shortened: with a length of
    // 10000, a step ahead from 8500 would reach 10500, and one back from 2000 would reach 0.
    if (direction < 0 ? target <= 0 : target >= length) {
        return false;
    }
    engine_->Seek(target);
    // Shows the new position at once instead of at the next beat.
    Tick();
    return true;
}

void PreviewPlayer::SeekAt(int x, int width)
{
    if (state_ == PreviewState::Idle || !engine_ || width <= 2) {
        return;
    }
    const qint64 length = engine_->LengthMs();
    if (length <= 0) {
        return;
    }
    // Multiplies in 64 bits before dividing, to keep precision: X 50 on a width of 202 with a
    // length of 180000 seeks to 45000. The clamp catches clicks on the outermost pixels.
    engine_->Seek(std::clamp<qint64>(qint64(x) * length / (width - 2), 0, length));
    Tick();
}

void PreviewPlayer::Tick()
{
    if (state_ == PreviewState::Idle || !engine_) {
        return;
    }
    const qint64 p = engine_->PositionMs();
    const qint64 length = engine_->LengthMs();
    if (length > 0) {
        // An engine position beyond the length is shown as the length, so the bar cannot pass its
        // last step. At 45000 of 180000 it stands at 24 of 96.
        const qint64 shown = std::min(p, length);
        timeText_ = PreviewTimeText(shown) + QStringLiteral(" / ") + PreviewTimeText(length);
        position_ = int(std::lround(double(shown) / double(length) * PositionSteps));
    } else {
        timeText_ = PreviewTimeText(p);
        position_ = 0;
    }
    // The end itself comes from the engine: the position reaching the length
    // says nothing while the length is still unknown. Some formats (Musepack
    // on the GStreamer backend) play to the end without ever saying so, or
    // telling their length: a position that moved and then stands still
    // while playing, at the end or with no length known, is the end.
    if (state_ == PreviewState::Playing) {
        stalled_ = p == lastPosition_ ? stalled_ + 1 : 0;
        lastPosition_ = p;
        // Eight unchanged beats are about 2 s. A position of 0 does not count, as the file may not
        // have begun; with a known length of 180000, standing still at 179200 is near enough to
        // the end.
        if (stalled_ >= StallBeats && p > 0 && (length <= 0 || p >= length - 1000)) {
            // The last position is announced before mediaEnded resets it or starts another file;
            // after that nothing here may go on with the old values.
            Q_EMIT changed();
            mediaEnded();
            return;
        }
    }
    Q_EMIT changed();
}

void PreviewPlayer::songPlay(EntryId id)
{
    // Set before loading, so a file that fails still marks the place from which Next goes on.
    list_.SetPlaying(id);
    const FileEntry *entry = list_.Find(id);
    title_ = ExpandPattern(titlePattern(), *entry->record);
    const QString fileName = entry->record->FileName();
    stalled_ = 0;
    // No real position equals -1, so the first beat never counts as a standstill.
    lastPosition_ = -1;
    if (engine_ && engine_->Load(fileName)) {
        engine_->SetVolume(Volume() / 100.0);
        if (engine_->Play()) {
            state_ = PreviewState::Playing;
            timer_.start();
            // The backend plays on without a sound device, silently: say so,
            // once, rather than leave the user wondering.
            if (!noOutputTold_ && !engine_->HasAudioOutput()) {
                noOutputTold_ = true;
                Q_EMIT message(Language().Text(QStringLiteral("str_play_nooutput")));
            }
        }
    }
    // Still Idle means that Load or Play refused. Stop then releases a file that was loaded but
    // did not start.
    if (engine_ && state_ == PreviewState::Idle) {
        engine_->Stop();
        Q_EMIT message(LangFormat(QStringLiteral("str_play_failed"), {fileName}));
    }
    Q_EMIT changed();
}

void PreviewPlayer::songStop()
{
    timer_.stop();
    // Set before the engine is stopped, so that an end or a failure it signals while stopping is
    // ignored by mediaEnded and mediaFailed.
    state_ = PreviewState::Idle;
    title_.clear();
    timeText_ = QStringLiteral("00:00");
    position_ = 0;
    if (engine_) {
        engine_->Stop();
    }
    Q_EMIT changed();
}

void PreviewPlayer::mediaEnded()
{
    if (state_ == PreviewState::Idle) {
        return;
    }
    // Looping goes round the whole list, as Next wraps at its end; it does not repeat the one
    // file.
    if (Loop()) {
        Next();
    } else {
        songStop();
        view_.PlayingChanged();
    }
}

void PreviewPlayer::mediaFailed(const QString &why)
{
    // A file that does not start is reported by songPlay, and the state is still Idle then, so it
    // is not reported twice.
    if (state_ == PreviewState::Idle) {
        return;
    }
    const QString fileName = list_.PlayingFile();
    // A failure ends playback even with the loop on; no next file is tried.
    songStop();
    view_.PlayingChanged();
    Q_EMIT message(LangFormat(QStringLiteral("str_play_failed"), {fileName}) +
                   (why.isEmpty() ? QString() : QStringLiteral(" (") + why + QLatin1Char(')')));
}
