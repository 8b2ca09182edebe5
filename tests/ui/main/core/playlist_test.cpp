/*
 * Writes playlists and the files they name into a temporary folder and compares the list of paths
 * ReadPlaylist returns. Entries count only if they lead to an existing file of a fitting kind; the
 * others drop out silently, while a list that cannot be read at all is reported through the opened
 * flag. The tests cover line ends and blanks, the key=value form, the choice of encoding, and path
 * separators. The second argument is the code page used when neither a mark nor UTF-8 fits.
 */
#include "ui/main/core/playlist.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStringEncoder>

#include <sys/stat.h>

using testsupport::TempDir;
using testsupport::WriteAll;

namespace {

// Creates the parent folders as well, so it also prepares the folder of a list that WriteAll then
// fills. The content is the same for every file, so tracks and notes.txt differ by name alone.
void Touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Inside a helper a failed ASSERT leaves only the helper; the calling test runs on.
    ASSERT_TRUE(WriteAll(path, QByteArray("ID3")));
}

QByteArray Utf16(const QString &text, QStringConverter::Encoding e)
{
    QStringEncoder enc(e, QStringConverter::Flag::WriteBom);
    return enc.encode(text);
}

} // namespace

TEST(PlaylistTest, M3uLinesAsTheyStand)
{
    TempDir dir;
    const QString a = dir.file("music/a.mp3");
    const QString b = dir.file("music/b.flac");
    Touch(a);
    Touch(b);
    Touch(dir.file("music/notes.txt"));
    const QString list = dir.file("lists/mix.m3u");
    // Mixes \r\n, \n and a lone \r as line ends. Relative names start from the folder of the list,
    // so "../music/a.mp3" in lists/ leads to music/a.mp3.
    const QByteArray text = "#EXTM3U\r\n"
                            "#EXTINF:123,Someone - A\r\n"
                            "../music/a.mp3\r\n"
                            "\r\n" +
                            (" " + a).toUtf8() + "\n" + // a leading blank is part of the name
                            b.toUtf8() + "\r" +
                            "../music/missing.mp3\n"
                            "../music\n"
                            "../music/notes.txt\n"
                            "../music/a.mp3 \n" // so is a trailing one
                            "../music/a.mp3";   // the last line has no line end
    Touch(list);
    ASSERT_TRUE(WriteAll(list, text));

    const QString before = QDir::currentPath();
    const TPlaylistResult r = ReadPlaylist(list, 1252);
    EXPECT_TRUE(r.opened);
    // The three hits are the relative a, the absolute b and the last line, so a repeated entry is
    // kept. The names with a blank, the missing file, the folder and the .txt drop out.
    EXPECT_EQ(r.files, (QStringList{a, b, a}));
    // Relative names must be resolved without changing the working directory, which the whole
    // process shares.
    EXPECT_EQ(QDir::currentPath(), before);
}

TEST(PlaylistTest, PlsTakesTheTextAfterTheFirstEqualsSign)
{
    TempDir dir;
    const QString a = dir.file("x/a.flac");
    Touch(a);
    Touch(dir.file("Title1"));
    const QString list = dir.file("radio.pls");
    ASSERT_TRUE(WriteAll(list, ("[playlist]\nFile1=" + a +
                                "\nTitle1=Song=A\nLength1=200\nNumberOfEntries=1\n"
                                "Version=2\nFile2=\nfile3=" +
                                a + "\n")
                                   .toUtf8()));
    const TPlaylistResult r = ReadPlaylist(list, 1252);
    // One entry, although two lines carry the path: the lower-case "file3" adds nothing, nor does
    // the empty File2.
    EXPECT_EQ(r.files, QStringList{a});
}

TEST(PlaylistTest, TextIsDecodedByItsMarkElseUtf8ElseTheCodePage)
{
    TempDir dir;
    const QString kyrillic = QStringLiteral("\u041A\u0438\u043D\u043E");
    const QString japanese = QStringLiteral("\u65E5\u672C");
    const QString a = dir.file(kyrillic + "/" + japanese + ".mp3");
    const QString b = dir.file(QStringLiteral("\u00E9t\u00E9.ogg"));
    Touch(a);
    Touch(b);
    const QString rel = kyrillic + "/" + japanese + ".mp3";

    struct Case {
        const char *name;
        QByteArray bytes;
        QStringList files;
    };
    // The bytes E9 74 are no valid UTF-8, since E9 opens a three-byte sequence and "t" cannot
    // continue it. The same bytes thus find the file in an .m3u and nothing in an .m3u8.
    const Case cases[] = {
        {"le.m3u", Utf16(rel + "\r\n", QStringConverter::Utf16LE), {a}},
        {"be.m3u", Utf16(rel + "\n" + b, QStringConverter::Utf16BE), {a, b}},
        {"bom.m3u8", "\xEF\xBB\xBF" + rel.toUtf8(), {a}},
        // UTF-8 by definition, with or without the mark.
        {"plain.m3u8", rel.toUtf8() + "\n" + b.toUtf8(), {a, b}},
        // Valid UTF-8 in an .m3u is taken as such.
        {"utf8.m3u", rel.toUtf8(), {a}},
        // Else the ANSI code page: "été" in Windows-1252.
        {"ansi.m3u", QByteArray("\xE9t\xE9.ogg"), {b}},
        // An .m3u8 is never read in the code page.
        {"ansi.m3u8", QByteArray("\xE9t\xE9.ogg"), {}},
    };
    for (const Case &c : cases) {
        const QString list = dir.file(QString::fromLatin1(c.name));
        ASSERT_TRUE(WriteAll(list, c.bytes));
        EXPECT_EQ(ReadPlaylist(list, 1252).files, c.files) << c.name;
    }

    // Kyrillic in Windows-1251.
    const QString cp = dir.file("cp1251.m3u");
    // CA E8 ED EE are the four letters of the folder name in Windows-1251, and again no valid
    // UTF-8.
    ASSERT_TRUE(WriteAll(cp, QByteArray("\xCA\xE8\xED\xEE/") + "x.mp3"));
    Touch(dir.file(kyrillic + "/x.mp3"));
    EXPECT_EQ(ReadPlaylist(cp, 1251).files, QStringList{dir.file(kyrillic + "/x.mp3")});
}

TEST(PlaylistTest, WindowsSeparatorsAndUnreadableLists)
{
    TempDir dir;
    const QString a = dir.file("music/a.mp3");
    Touch(a);
    const QString list = dir.file("lists/win.m3u");
    Touch(list);
    ASSERT_TRUE(WriteAll(list, "..\\music\\a.mp3\r\n"));
    EXPECT_EQ(ReadPlaylist(list, 1252).files, QStringList{a});

    // Names that climb above "/" stop there, as the system resolves them:
    // the entry's name is the file's plain one, in either separator.
    const QString climb = QStringLiteral("../").repeated(QDir::cleanPath(list).count(u'/') + 2) + a.mid(1);
    QString winClimb = climb;
    winClimb.replace(u'/', u'\\');
    ASSERT_TRUE(WriteAll(list, (climb + u'\n' + winClimb + u'\n').toUtf8()));
    EXPECT_EQ(ReadPlaylist(list, 1252).files, (QStringList{a, a}));

    const TPlaylistResult missing = ReadPlaylist(dir.file("none.m3u"), 1252);
    EXPECT_FALSE(missing.opened);
    EXPECT_TRUE(missing.files.isEmpty());
    EXPECT_FALSE(ReadPlaylist(dir.path(), 1252).opened);
    // A pipe is refused rather than waited on.
    const QString pipe = dir.file("pipe.m3u");
    // Opening a pipe for reading normally blocks until a writer comes, so a reader that does not
    // refuse it would hang here instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_FALSE(ReadPlaylist(pipe, 1252).opened);
}
