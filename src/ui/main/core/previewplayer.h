#pragma once

// The audio preview's logic: which file plays, the idle / playing / paused
// states, previous and next over the list's rows in view order, the 250 ms
// timer that moves the time text and the position bar, the end of a file,
// seeking and the volume. The buttons and bars are drawn by the window;
// the sound comes from a PreviewEngine. Main thread only.

#include "ui/main/core/filelist.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <vector>

class PreviewEngine;
struct TMainSettings;

// What the player needs of the list's view.
class PreviewView {
public:
    virtual ~PreviewView() = default;
    // Every row of the view from the first, in view order (collapsed groups'
    // rows too): a file row's entry, NoEntry for a group row.
    virtual std::vector<EntryId> ViewRows() const = 0;
    // The focused row's entry (a group row's first file row); NoEntry when none.
    virtual EntryId FocusedEntry() const = 0;
    virtual bool HasSelection() const = 0;
    // The playing file changed: the rows that mark it are drawn again.
    virtual void PlayingChanged() = 0;
};

enum class PreviewState { Idle, Playing, Paused };

// The time text of the shared duration format: "mm:ss" below one hour,
// else "h:mm:ss".
QString PreviewTimeText(qint64 ms);

class PreviewPlayer : public QObject {
    Q_OBJECT
public:
    // Engine may be null (sound switched off): then nothing ever plays.
    // Settings hold the volume and the loop switch and outlive the player.
    PreviewPlayer(FileList &list, PreviewView &view, PreviewEngine *engine, TMainSettings &settings,
                  QObject *parent = nullptr);
    ~PreviewPlayer() override;

    PreviewState State() const { return state_; }
    // The timer runs exactly while a file is loaded (playing or paused).
    bool TimerActive() const { return timer_.isActive(); }
    EntryId PlayingEntry() const { return list_.PlayingEntry(); }

    // The Play button and the play half of the Play/Pause key.
    void Play();
    // Plays the entry from the start (a double click, the menu's Play).
    void PlayEntry(EntryId id);
    // The focused row (the list's context menu).
    void PlayFocused();
    void Pause();
    // Play when nothing plays or paused, else Pause (the media key).
    void PlayPause();
    // The Stop button: idle, no playing entry.
    void Stop();
    // The previous or next file row, wrapping; with nothing playing, the
    // last or first file row.
    void Previous();
    void Next();

    // One step of a held Previous (Direction -1) or Next (+1) button: 2 s
    // back or ahead. False when the step cannot be made (the start or the
    // end is near, nothing loaded, the length not known yet): the holding
    // ends there.
    bool SeekStep(int direction);
    // A click at X on the position bar of Width pixels.
    void SeekAt(int x, int width);
    // The volume bar: the volume a click at X on a bar of Width pixels gives.
    static int VolumeAt(int x, int width);
    void SetVolume(int volume); // 0..100
    int Volume() const;
    void SetLoop(bool loop);
    bool Loop() const;

    // What the bar shows.
    QString Title() const { return title_; }
    QString TimeText() const { return timeText_; }
    int Position() const { return position_; } // 0..96

    // One beat of the timer (also called by tests).
    void Tick();

    static constexpr int TimerMs = 250;
    static constexpr int PositionSteps = 96;
    static constexpr int SeekStepMs = 2000;
    // Beats without progress (at the end, or with no length known) after
    // which a file that never signals its end is taken as ended.
    static constexpr int StallBeats = 8;

Q_SIGNALS:
    // State, title, time or position changed.
    void changed();
    // A file could not be played (for the status bar).
    void message(const QString &text);

private:
    void songPlay(EntryId id);
    void songStop();
    void mediaEnded();
    void mediaFailed(const QString &why);
    EntryId firstFileRow(const std::vector<EntryId> &rows, bool fromEnd) const;

    FileList &list_;
    PreviewView &view_;
    PreviewEngine *engine_;
    TMainSettings &settings_;
    PreviewState state_ = PreviewState::Idle;
    QTimer timer_;
    QString title_;
    QString timeText_;
    int position_ = 0;
    qint64 lastPosition_ = -1;
    int stalled_ = 0;
    bool noOutputTold_ = false; // "no audio output" said once
};
