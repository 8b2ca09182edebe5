// The preview's real engine on the media backend (GStreamer), which plays
// without a sound card: short generated files play to their end, pause,
// seek, and the player moves on to the next file by itself.

#include "ui/main/core/filelist.h"
#include "ui/main/core/mainsettings.h"
#include "ui/main/core/previewplayer.h"
#include "ui/main/mediapreview.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

// Appends the low bytes of v, least significant first, so the header comes out the same whatever
// the host's byte order: 8000 in four bytes becomes 40 1F 00 00. Higher bits are dropped, and
// bytes must not exceed 4, because a 32-bit value cannot be shifted any further.
void putLE(QByteArray &b, quint32 v, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        b.append(char((v >> (8 * i)) & 0xFF));
    }
}

// A mono 16-bit WAV of a tone, Ms long.
bool writeWav(const QString &path, int ms, int rate = 8000)
{
    // 700 ms at 8000 Hz gives 5600 samples. The product is formed in 32 bits before the division,
    // so rate times ms has to stay below 2^32.
    const quint32 samples = quint32(rate) * quint32(ms) / 1000;
    QByteArray b("RIFF");
    // The RIFF size leaves out the first 8 bytes of the file: 36 bytes of header plus 2 per
    // sample, so 5600 samples give 11236.
    putLE(b, 36 + samples * 2, 4);
    b.append("WAVEfmt ");
    putLE(b, 16, 4);
    putLE(b, 1, 2);
    putLE(b, 1, 2);
    putLE(b, quint32(rate), 4);
    putLE(b, quint32(rate) * 2, 4);
    putLE(b, 2, 2);
    putLE(b, 16, 2);
    b.append("data");
    putLE(b, samples * 2, 4);
    for (quint32 i = 0; i < samples; ++i) {
        // The step through quint16 keeps the two's complement bits of a negative sample: -1 is
        // written as FF FF.
        putLE(b, quint32(quint16(qint16(3000 * std::sin(i * 0.3)))), 2);
    }
    QFile f(path);
    // A short write counts as a failure. Closing is left to the destructor of f.
    return f.open(QIODevice::WriteOnly) && f.write(b) == b.size();
}

// Gives the player a row order and nothing else: with no focus and no selection, rows is all the
// view contributes.
class TListView : public PreviewView {
public:
    std::vector<EntryId> ViewRows() const override { return rows; }
    EntryId FocusedEntry() const override { return NoEntry; }
    bool HasSelection() const override { return false; }
    void PlayingChanged() override {}
    std::vector<EntryId> rows;
};

} // namespace

class TMediaPreviewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        wav = dir.filePath(QStringLiteral("tone.wav"));
        QVERIFY(writeWav(wav, 700));
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        // Without ffmpeg mp3 stays empty; the MP3 test skips on that and the others still run.
        if (!ffmpeg.isEmpty()) {
            mp3 = dir.filePath(QStringLiteral("tone.mp3"));
            QProcess p;
            p.start(ffmpeg, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                             QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("sine=frequency=440:duration=3"), QStringLiteral("-q:a"),
                             QStringLiteral("9"), mp3});
            QVERIFY(p.waitForFinished(30000));
            QCOMPARE(p.exitCode(), 0);
        }
    }

    void playsAWavToItsEnd()
    {
        TMediaPreview engine;
        // The spies are connected before Load, so a signal sent while loading is counted too.
        QSignalSpy ended(&engine, &PreviewEngine::endOfMedia);
        QSignalSpy failed(&engine, &PreviewEngine::failed);
        QVERIFY(engine.Load(wav));
        engine.SetVolume(0.1);
        QVERIFY(engine.Play());
        QVERIFY(ended.wait(15000));
        QCOMPARE(failed.count(), 0);
        engine.Stop();
        // After Stop the engine no longer reports the length of the file it played.
        QCOMPARE(engine.LengthMs(), 0);
    }

    void anMp3PausesSeeksAndEnds()
    {
        if (mp3.isEmpty()) {
            QSKIP("ffmpeg is not installed: no MP3 to play");
        }
        TMediaPreview engine;
        QSignalSpy ended(&engine, &PreviewEngine::endOfMedia);
        QVERIFY(engine.Load(mp3));
        QVERIFY(engine.Play());
        // The length may become known only after Play has returned, so it is polled. 2500 leaves a
        // margin below the 3000 ms that were generated.
        QTRY_VERIFY_WITH_TIMEOUT(engine.LengthMs() > 2500, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(engine.PositionMs() > 0, 10000);
        engine.Pause();
        // The seek is made while paused: the position must follow without playback, and the end
        // must not be reported.
        engine.Seek(2000);
        QTRY_VERIFY_WITH_TIMEOUT(engine.PositionMs() >= 2000, 10000);
        QCOMPARE(ended.count(), 0);
        QVERIFY(engine.Play());
        // From 2000 ms about one second is left to play.
        QVERIFY(ended.wait(15000));
    }

    void aFileThatIsNoAudioFailsWithoutHanging()
    {
        const QString bad = dir.filePath(QStringLiteral("bad.mp3"));
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
        f.close();
        TMediaPreview engine;
        QSignalSpy failed(&engine, &PreviewEngine::failed);
        QSignalSpy ended(&engine, &PreviewEngine::endOfMedia);
        // Refusing at once and reporting later are both accepted. The test fails when 15 seconds
        // pass with neither signal.
        if (engine.Load(bad) && engine.Play()) {
            QTRY_VERIFY_WITH_TIMEOUT(failed.count() + ended.count() > 0, 15000);
        }
        QVERIFY(!engine.Load(dir.filePath(QStringLiteral("missing.wav"))));
    }

    void thePlayerMovesOnToTheNextFile()
    {
        const QString second = dir.filePath(QStringLiteral("second.wav"));
        QVERIFY(writeWav(second, 500));
        FileList list;
        list.ListFlood(QStringList{wav, second});
        TListView view;
        // The ids are read back from the list, so the view shows the same entries in the same
        // order.
        view.rows = {list.At(0).id, list.At(1).id};
        TMainSettings settings;
        settings.PlaybackVolume = 10;
        settings.PlaybackLoop = false;
        TMediaPreview engine;
        PreviewPlayer player(list, view, &engine, settings);
        player.PlayEntry(list.At(0).id);
        QCOMPARE(player.State(), PreviewState::Playing);
        // The first file ends: with loop on, the second plays; it ends too
        // and, loop off by then, the player stops.
        player.SetLoop(true);
        QTRY_VERIFY_WITH_TIMEOUT(player.PlayingEntry() == list.At(1).id, 15000);
        // Loop has to go off while the 500 ms second file still plays, or its end would not stop
        // the player.
        player.SetLoop(false);
        QTRY_COMPARE_WITH_TIMEOUT(player.State(), PreviewState::Idle, 15000);
        // An idle player still names the entry it played last.
        QCOMPARE(player.PlayingEntry(), list.At(1).id);
    }

    // Musepack plays on the backend but never says that it ended: the
    // player still finds the end and moves on.
    void aFileThatNeverSignalsItsEndStillEnds()
    {
        const QString mpcenc = QStandardPaths::findExecutable(QStringLiteral("mpcenc"));
        if (mpcenc.isEmpty()) {
            QSKIP("mpcenc is not installed (package musepack-tools): no Musepack file to play");
        }
        const QString source = dir.filePath(QStringLiteral("cd.wav"));
        QVERIFY(writeWav(source, 1500, 44100));
        const QString mpc = dir.filePath(QStringLiteral("tone.mpc"));
        QProcess p;
        p.start(mpcenc, {QStringLiteral("--silent"), source, mpc});
        QVERIFY(p.waitForFinished(30000));
        QVERIFY(QFile::exists(mpc));
        FileList list;
        list.ListFlood(QStringList{mpc});
        TListView view;
        view.rows = {list.At(0).id};
        TMainSettings settings;
        settings.PlaybackVolume = 10;
        settings.PlaybackLoop = false;
        TMediaPreview engine;
        PreviewPlayer player(list, view, &engine, settings);
        player.PlayEntry(list.At(0).id);
        QCOMPARE(player.State(), PreviewState::Playing);
        // One row and no loop leave nothing to play next, so a found end shows as Idle.
        QTRY_COMPARE_WITH_TIMEOUT(player.State(), PreviewState::Idle, 20000);
    }

private:
    // Holds every generated file and removes them when the test object is destroyed.
    QTemporaryDir dir;
    QString wav;
    QString mp3;
};

QTEST_MAIN(TMediaPreviewTest)
#include "mediapreview_qtest.moc"
