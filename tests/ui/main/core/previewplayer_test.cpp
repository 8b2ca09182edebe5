// The preview player's states, its walk over the view's rows, the end of a
// file and seeking, with an engine that makes no sound.

#include "ui/main/core/filelist.h"
#include "ui/main/core/language.h"
#include "ui/main/core/longpress.h"
#include "ui/main/core/mainsettings.h"
#include "ui/main/core/previewengine.h"
#include "ui/main/core/previewplayer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The view: rows in view order (NoEntry for a group row).
class FakeView : public PreviewView {
public:
    std::vector<EntryId> ViewRows() const override { return rows; }
    EntryId FocusedEntry() const override { return focused; }
    bool HasSelection() const override { return selected; }
    void PlayingChanged() override { ++repaints; }

    std::vector<EntryId> rows;
    EntryId focused = NoEntry;
    bool selected = false;
    int repaints = 0;
};

class PreviewPlayerTest : public ::testing::Test {
protected:
    PreviewPlayerTest()
    {
        Language().Load(QStringLiteral(MELODEX_SOURCE_DIR "/lang/"), QStringLiteral("English"), 1252);
        list.ListFlood(QStringList{QStringLiteral("/m/a.mp3"), QStringLiteral("/m/b.mp3"),
                                   QStringLiteral("/m/c.mp3")});
        for (int i = 0; i < list.Count(); ++i) {
            ids.push_back(list.At(i).id);
        }
        // A group row at the top and one between b and c.
        view.rows = {NoEntry, ids[0], ids[1], NoEntry, ids[2]};
    }

    QString playing() const
    {
        const FileEntry *e = list.Find(player.PlayingEntry());
        return e ? e->record->ShortName() : QString();
    }

    int argc = 1;
    char name[8] = "preview";
    char *argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv}; // the player's timer
    FileList list;
    std::vector<EntryId> ids;
    FakeView view;
    FakePreviewEngine engine;
    TMainSettings settings;
    PreviewPlayer player{list, view, &engine, settings};
};

TEST_F(PreviewPlayerTest, PlayPauseResumeAndStop)
{
    EXPECT_EQ(player.State(), PreviewState::Idle);
    EXPECT_FALSE(player.TimerActive());
    player.Play(); // nothing selected: nothing
    EXPECT_EQ(player.State(), PreviewState::Idle);

    player.PlayEntry(ids[1]);
    EXPECT_EQ(player.State(), PreviewState::Playing);
    EXPECT_TRUE(player.TimerActive());
    EXPECT_EQ(engine.loaded, QStringLiteral("/m/b.mp3"));
    EXPECT_EQ(player.Title(), QStringLiteral("b")); // the name without its extension
    EXPECT_DOUBLE_EQ(engine.volume, 0.8);

    player.PlayPause();
    EXPECT_EQ(player.State(), PreviewState::Paused);
    EXPECT_TRUE(player.TimerActive());
    EXPECT_FALSE(engine.playing);
    // Resuming takes the volume as it is now, at the same position.
    engine.position = 1500;
    engine.volume = -1;
    player.PlayPause();
    EXPECT_EQ(player.State(), PreviewState::Playing);
    EXPECT_DOUBLE_EQ(engine.volume, 0.8);
    EXPECT_EQ(engine.position, 1500);

    player.Stop();
    EXPECT_EQ(player.State(), PreviewState::Idle);
    EXPECT_FALSE(player.TimerActive());
    EXPECT_EQ(player.PlayingEntry(), NoEntry);
    EXPECT_TRUE(engine.loaded.isEmpty());
    EXPECT_EQ(player.TimeText(), QStringLiteral("00:00"));
    EXPECT_EQ(player.Title(), QString());

    // Play with a selection: the focused row once the editor shows a file.
    view.selected = true;
    view.focused = ids[2];
    list.CurrentFile = QStringLiteral("/m/c.mp3");
    player.Play();
    EXPECT_EQ(playing(), QStringLiteral("c.mp3"));
}

TEST_F(PreviewPlayerTest, NextAndPreviousWrapAndSkipGroupRows)
{
    struct Step {
        int from; // index into ids, -1: nothing playing
        bool next;
        const char *expected;
    };
    const Step steps[] = {
        {-1, true, "a.mp3"},  // nothing played yet: the first file row
        {-1, false, "c.mp3"}, // the last one
        {0, true, "b.mp3"},   {1, true, "c.mp3"},  // over the group row
        {2, true, "a.mp3"},   // wraps over the group row at the top
        {0, false, "c.mp3"},  // wraps to the last row
        {2, false, "b.mp3"},
    };
    for (const Step &s : steps) {
        player.Stop();
        if (s.from >= 0) {
            player.PlayEntry(ids[size_t(s.from)]);
        }
        s.next ? player.Next() : player.Previous();
        EXPECT_EQ(playing(), QString::fromLatin1(s.expected)) << s.from << (s.next ? " next" : " previous");
        EXPECT_EQ(player.State(), PreviewState::Playing);
    }
    // An empty list: nothing.
    player.Stop();
    list.Clear();
    player.Next();
    EXPECT_EQ(player.State(), PreviewState::Idle);
}

TEST_F(PreviewPlayerTest, TheEndComesFromTheEngineAndTheLengthMayComeLate)
{
    player.PlayEntry(ids[2]);
    // The backend does not know the length yet: no end, no seeking.
    engine.length = 0;
    engine.position = 0;
    player.Tick();
    EXPECT_EQ(player.State(), PreviewState::Playing);
    EXPECT_EQ(player.TimeText(), QStringLiteral("00:00"));
    EXPECT_FALSE(player.SeekStep(+1));
    player.SeekAt(50, 102);
    EXPECT_TRUE(engine.seeks.isEmpty());

    engine.length = 61 * 60 * 1000;
    engine.position = 59 * 1000;
    player.Tick();
    EXPECT_EQ(player.TimeText(), QStringLiteral("00:59 / 1:01:00"));
    EXPECT_EQ(player.Position(), 2);

    // Loop on: the end moves on to the next file row (wrapping).
    ASSERT_TRUE(player.Loop());
    engine.FinishMedia();
    EXPECT_EQ(playing(), QStringLiteral("a.mp3"));
    EXPECT_EQ(player.State(), PreviewState::Playing);
    // Loop off: the end stops, the file stays the last played one.
    player.SetLoop(false);
    EXPECT_FALSE(settings.PlaybackLoop);
    engine.FinishMedia();
    EXPECT_EQ(player.State(), PreviewState::Idle);
    EXPECT_FALSE(player.TimerActive());
    EXPECT_EQ(playing(), QStringLiteral("a.mp3"));
}

TEST_F(PreviewPlayerTest, AFileThatNeverSignalsItsEndStillEnds)
{
    player.PlayEntry(ids[0]);
    engine.length = 5000;
    engine.position = 2000;
    // Standing still in the middle is not the end.
    for (int i = 0; i < PreviewPlayer::StallBeats + 2; ++i) {
        player.Tick();
    }
    EXPECT_EQ(playing(), QStringLiteral("a.mp3"));
    engine.position = 4990;
    for (int i = 0; i <= PreviewPlayer::StallBeats; ++i) {
        player.Tick();
    }
    EXPECT_EQ(playing(), QStringLiteral("b.mp3"));
    // A format whose length never comes: played some, then standing still.
    engine.length = 0;
    engine.position = 1515;
    for (int i = 0; i <= PreviewPlayer::StallBeats; ++i) {
        player.Tick();
    }
    EXPECT_EQ(playing(), QStringLiteral("c.mp3"));
}

TEST_F(PreviewPlayerTest, FailuresSeekingAndVolume)
{
    QStringList messages;
    QObject::connect(&player, &PreviewPlayer::message, [&](const QString &m) { messages << m; });
    engine.unplayable.insert(QStringLiteral("/m/b.mp3"));
    player.PlayEntry(ids[1]);
    EXPECT_EQ(player.State(), PreviewState::Idle);
    EXPECT_FALSE(player.TimerActive());
    EXPECT_EQ(player.Title(), QStringLiteral("b")); // the name without its extension
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("/m/b.mp3")));

    // A failure found after loading.
    player.PlayEntry(ids[0]);
    Q_EMIT engine.failed(QStringLiteral("no decoder"));
    EXPECT_EQ(player.State(), PreviewState::Idle);
    EXPECT_EQ(messages.size(), 2);

    // Held buttons: 2 s a step, never past either end.
    player.PlayEntry(ids[0]);
    engine.length = 10000;
    engine.position = 5000;
    EXPECT_TRUE(player.SeekStep(+1));
    EXPECT_TRUE(player.SeekStep(+1));
    EXPECT_FALSE(player.SeekStep(+1));
    EXPECT_EQ(engine.seeks, (QStringList{QStringLiteral("7000"), QStringLiteral("9000")}));
    engine.position = 1500;
    EXPECT_FALSE(player.SeekStep(-1));
    player.SeekAt(100, 102);
    EXPECT_EQ(engine.position, 10000);

    EXPECT_EQ(PreviewPlayer::VolumeAt(0, 102), 0);
    EXPECT_EQ(PreviewPlayer::VolumeAt(100, 102), 100);
    EXPECT_EQ(PreviewPlayer::VolumeAt(150, 102), 100);
    EXPECT_EQ(PreviewPlayer::VolumeAt(50, 102), 50);
    player.SetVolume(30);
    EXPECT_EQ(settings.PlaybackVolume, 30);
    EXPECT_DOUBLE_EQ(engine.volume, 0.3);
}

// Without a sound device the backend plays on silently: the user is told,
// once, and the list is not left to "play" unexplained.
TEST_F(PreviewPlayerTest, NoSoundDeviceIsToldOnce)
{
    QStringList messages;
    QObject::connect(&player, &PreviewPlayer::message, [&](const QString &m) { messages << m; });
    player.PlayEntry(ids[0]);
    EXPECT_TRUE(messages.isEmpty());
    engine.audioOutput = false;
    player.PlayEntry(ids[1]);
    player.PlayEntry(ids[2]);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("No sound device")));
}

TEST(PreviewPlayerNoSound, NothingPlays)
{
    FileList list;
    list.ListFlood(QStringLiteral("/m/a.mp3"));
    FakeView view;
    view.rows = {list.At(0).id};
    TMainSettings settings;
    PreviewPlayer player(list, view, nullptr, settings);
    player.Next();
    EXPECT_EQ(player.State(), PreviewState::Idle);
    EXPECT_FALSE(player.TimerActive());
}

TEST(PreviewTimeText, MinutesBelowAnHour)
{
    EXPECT_EQ(PreviewTimeText(59 * 1000), QStringLiteral("00:59"));
    EXPECT_EQ(PreviewTimeText(61 * 60 * 1000), QStringLiteral("1:01:00"));
    EXPECT_EQ(PreviewTimeText(0), QStringLiteral("00:00"));
}

// A held button: the step repeats every 100 ms until it says no more, and
// letting go then is no click; a short press is a click.
TEST(LongPressTest, ClickOrRepeatedSteps)
{
    int argc = 1;
    char name[] = "longpress";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    int clicks = 0;
    int steps = 0;
    QEventLoop loop;
    LongPress press([&] { ++clicks; },
                    [&] {
                        ++steps;
                        if (steps == 3) {
                            loop.quit();
                            return false;
                        }
                        return true;
                    });
    press.Press();
    press.Release();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(steps, 0);

    press.Press();
    QTimer::singleShot(10000, &loop, &QEventLoop::quit); // a safety net only
    loop.exec();
    EXPECT_EQ(steps, 3);
    EXPECT_FALSE(press.Repeating());
    press.Release();
    EXPECT_EQ(clicks, 1);
}

} // namespace
