// The probe's "pattern" command, as outside checks call it.

#include "support/testsupport.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Runs the probe program with "pattern" as its first argument and returns its standard output. No
// shell is involved, so "$", "%" and blanks reach it unchanged. The checks are EXPECT because
// ASSERT cannot be used in a function that returns a value; after a failure the output so far is
// still returned.
QString probe(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(MELODEX_METAPROBE), QStringList{QStringLiteral("pattern")} + args);
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(PatternProbe, FieldsSettingsAndFiles)
{
    // There is no YEAR, so the bracketed part vanishes. The "%title%" inside ARTIST is printed as
    // plain text, and the comma in TITLE does not split the argument of $upper.
    EXPECT_EQ(probe({QStringLiteral("[(%year%) ]%artist% - $upper(%title%)"), QStringLiteral("--field"),
                     QStringLiteral("ARTIST=%title%"), QStringLiteral("--field"), QStringLiteral("TITLE=a,b")}),
              QStringLiteral("%title% - A,B\n"));
    EXPECT_EQ(probe({QStringLiteral("%track%/%disc%/%_counter%"), QStringLiteral("--field"), QStringLiteral("TRACK=7"),
                     QStringLiteral("--field"), QStringLiteral("DISC=2"), QStringLiteral("--set"),
                     QStringLiteral("TrackFormat=%03d"), QStringLiteral("--set"), QStringLiteral("DiscFormat=d%d"),
                     QStringLiteral("--set"), QStringLiteral("ProgressCounter=4")}),
              QStringLiteral("007/d2/004\n"));
    // The quoted comma belongs to the number, and with the German locale 2,5 counts as less than
    // 3.
    EXPECT_EQ(
        probe({QStringLiteral("$min(3,2','5) $name(artist)"), QStringLiteral("--set"), QStringLiteral("Locale=de_DE"),
               QStringLiteral("--set"), QStringLiteral("Lang.str_field_artist=Interpret")}),
        QStringLiteral("2,5 Interpret\n"));
    // JSON output makes the line break visible: %_nl% yields a carriage return and a line feed.
    EXPECT_EQ(probe({QStringLiteral("a%_nl%b"), QStringLiteral("--json")}), QStringLiteral("\"a\\r\\nb\"\n"));

    testsupport::TempDir dir;
    const QString f1 = dir.file(QStringLiteral("50% off.mp3"));
    const QString f2 = dir.file(QStringLiteral("b.flac"));
    ASSERT_TRUE(testsupport::WriteAll(f1, QByteArray(100, 'x')));
    ASSERT_TRUE(testsupport::WriteAll(f2, QByteArray(2048, 'x')));
    // The given field applies to both files, each of which gets its own output line. The "%" in
    // the first file name must not be taken for a placeholder.
    EXPECT_EQ(probe({QStringLiteral("%filename% %artist% %_filesize_bytes%"), QStringLiteral("--field"),
                     QStringLiteral("ARTIST=x"), f1, f2}),
              QStringLiteral("50% off x 100\nb x 2048\n"));
    // The file lies directly in the base folder, so %filepath% adds nothing.
    EXPECT_EQ(probe({QStringLiteral("%filepath%%filenameext%"), QStringLiteral("--base"), dir.path(),
                     QStringLiteral("--relative"), f2}),
              QStringLiteral("b.flac\n"));
    // A real file: its tags come from the reader.
    EXPECT_EQ(probe({QStringLiteral("%title% - %track%[ of %totaltracks%]"), testsupport::CorpusFile(QStringLiteral("flac.flac"))}),
              QStringLiteral("Caf\u00e9 Noir (\u0427\u0451\u0440\u043d\u044b\u0439 \u043a\u043e\u0444\u0435) - 03 of 12\n"));
}

} // namespace
