// Cover pictures of the editor and the batch commands on covers, on real
// files read back with the independent reader.

#include "metadata/bridge/bridge.h"
#include "script/picture.h"
#include "script/settings.h"
#include "support/editorfiles.h"
#include "support/testsupport.h"
#include "ui/main/core/batchrun.h"
#include "ui/main/core/busystate.h"
#include "ui/main/core/covers.h"
#include "ui/main/core/editormodel.h"
#include "ui/main/core/editorsave.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

using namespace testsupport;
using editortest::CoverSha;
using editortest::IdleHooks;

namespace {

// Draws a red and green gradient with a blue checkerboard of 8 pixel squares. The seed only swaps
// the squares: at pixel 0,0 blue is 0 for seed 0 and 200 for seed 1. Seeds that are both even or
// both odd give the same picture at the same size, so pictures that must differ need another size,
// parity or format.
QImage Pattern(int w, int h, int seed)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        // Format_RGB32 stores each pixel as one 32-bit QRgb, which is what makes this cast valid.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            line[x] = qRgb((x * 255) / w, (y * 255) / h, ((x / 8 + y / 8 + seed) % 2) * 200);
        }
    }
    return image;
}

// The result is empty when Qt has no writer for the format.
QByteArray Encode(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return bytes;
}

// Lower-case hex, the form in which CoverSha gives the hash of a file's cover.
std::string Sha1(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().toStdString();
}

// A FLAC file of the corpus with these fields and, when given, this cover.
QString MakeFile(const QString &fn, const editortest::Tags &tags, const QByteArray &cover = {})
{
    EXPECT_FALSE(editortest::MakeFlac(fn, tags, cover).isEmpty());
    return fn;
}

// Runs a batch to its end, one file per step, as the event loop would.
TBatchReport RunBatch(BusyState &busy, const QStringList &files, const TBatchRun::Step &step,
                      std::function<void()> prologue = {})
{
    TBatchRun run(busy, files, step);
    // The prologue has to be in place before Start, as the steps follow right after it.
    run.SetPrologue(std::move(prologue));
    EXPECT_TRUE(run.Start(false));
    while (run.StepOnce()) {
    }
    // The busy state must be free again at the end, or the next batch on the same object could not
    // start.
    EXPECT_TRUE(busy.Stopped());
    return run.Report();
}

class CoversTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings are shared by the whole process, so a mode left by an earlier test would
        // otherwise carry over into this one.
        Settings().CoverMode = 0;
        UndoClean(QString());
    }
    TempDir dir;
};

} // namespace

TEST_F(CoversTest, PictureFromFileClipboardAndDropIsSaved)
{
    const QByteArray png = Encode(Pattern(40, 30, 0), "PNG");
    const QByteArray clipboard = EncodeJpeg(Pattern(50, 50, 1), 80);
    const QByteArray dropped = Encode(Pattern(32, 48, 2), "WEBP");
    // WebP needs an image plugin. Without it the bytes would be empty and the drop case would fail
    // later for a less obvious reason.
    ASSERT_FALSE(dropped.isEmpty());
    WriteAll(dir.file("pic.png"), png);
    struct Case {
        const char *name;
        std::function<TPictureAdd(TEditorModel &)> add;
        QByteArray bytes;
        const char *mime;
    };
    // Three ways in, each with its own format, so a mix-up between them shows in both the MIME
    // type and the hash.
    const std::vector<Case> cases{
        {"file", [&](TEditorModel &m) { return AddPictureFile(m, dir.file("pic.png")); }, png, "image/png"},
        {"clipboard", [&](TEditorModel &m) { return AddPictureBytes(m, clipboard, false); }, clipboard, "image/jpeg"},
        {"drop", [&](TEditorModel &m) { return AddPictureBytes(m, dropped); }, dropped, "image/webp"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString fn = MakeFile(dir.file(QStringLiteral("%1.flac").arg(c.name)), {{"TITLE", "t"}});
        TEditorModel m;
        // The record stays owned here and the model is handed a plain pointer, so it has to live
        // on while the model is loaded.
        std::unique_ptr<TMetaData> rec = ReadMetaData(fn, true);
        m.LoadSelection({rec.get()}, [](const QString &f) { return ReadMetaData(f, false); });
        const TPictureAdd r = c.add(m);
        EXPECT_EQ(r.status, TPictureAddStatus::Added);
        EXPECT_EQ(m.Cover().picture.MIME, c.mime);
        EXPECT_FALSE(m.Cover().info.isEmpty());
        const TEditorSaveReport saved = SaveEditorFiles(m, {fn}, IdleHooks(), {});
        EXPECT_EQ(saved.written, 1);
        // Equal hashes mean the picture went into the file byte for byte, without being encoded
        // again.
        EXPECT_EQ(CoverSha(fn), Sha1(c.bytes));
        // Made a std::string so that the texts are compared and not the two pointers.
        if (c.mime != std::string("image/webp")) {
            // ffmpeg reports its own WebP decoder's complaints about the
            // attached picture as decoding errors.
            EXPECT_TRUE(AudioDecodes(fn));
        }
    }
}

TEST_F(CoversTest, PicturesThatCannotBeAddedLeaveTheBox)
{
    const QByteArray png = Encode(Pattern(40, 30, 0), "PNG");
    TEditorModel m;
    // A good picture goes in first, so that the failed attempts below have something they could
    // wrongly replace.
    ASSERT_EQ(AddPictureBytes(m, png).status, TPictureAddStatus::Added);
    // Four bytes that start like a JPEG are too little to be taken as a picture and are ignored
    // quietly. The 200 bytes of junk below get as far as the decoder and are reported as
    // undecodable.
    WriteAll(dir.file("tiny.jpg"), QByteArray("\xFF\xD8\xFF\xE0", 4));
    WriteAll(dir.file("junk.jpg"), QByteArray(200, 'x'));
    EXPECT_EQ(AddPictureFile(m, dir.file("tiny.jpg")).status, TPictureAddStatus::Ignored);
    EXPECT_EQ(AddPictureFile(m, dir.file("missing.jpg")).status, TPictureAddStatus::CannotOpen);
    const TPictureAdd junk = AddPictureFile(m, dir.file("junk.jpg"));
    EXPECT_EQ(junk.status, TPictureAddStatus::Undecodable);
    EXPECT_TRUE(junk.info.startsWith("Corrupted data")) << junk.info.toStdString();
    // After three failed attempts the first picture is still there unchanged.
    EXPECT_EQ(m.Cover().picture.PData, png);
}

TEST_F(CoversTest, ExtractedPicturesTakeTheirOwnExtension)
{
    // In the last case the tag says JPEG while the bytes are WebP, and the extension has to follow
    // the bytes.
    const struct {
        QByteArray bytes;
        const char *mime; // as a tag may (wrongly) state it
        const char *ext;
    } cases[] = {
        {Encode(Pattern(20, 20, 0), "PNG"), "image/png", ".png"},
        {Encode(Pattern(20, 20, 1), "JPEG"), "image/jpeg", ".jpg"},
        {Encode(Pattern(20, 20, 2), "WEBP"), "image/jpeg", ".webp"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ext);
        TEmbeddedArt art;
        art.PData = c.bytes;
        art.MIME = c.mime;
        // The name is given without an extension, so the returned one, with the extension added,
        // is the name to use from here on.
        const QString saved = SavePictureFile(art, dir.file("extracted"));
        EXPECT_EQ(saved, dir.file(QStringLiteral("extracted") + c.ext));
        EXPECT_EQ(ReadAll(saved), c.bytes);
        // A name the user gave an extension keeps it.
        EXPECT_EQ(SavePictureFile(art, dir.file("mine.pic")), dir.file("mine.pic"));
        const QString temp = FullSizeCoverFile(art);
        EXPECT_TRUE(temp.endsWith(c.ext)) << temp.toStdString();
        EXPECT_EQ(ReadAll(temp), c.bytes);
        RemoveCoverTempFiles();
        EXPECT_FALSE(QFileInfo::exists(temp));
    }
}

TEST_F(CoversTest, BatchInsertTakesTheFolderImageAsAsked)
{
    const QByteArray old = Encode(Pattern(30, 30, 3), "PNG");
    const QByteArray folderImage = Encode(Pattern(60, 60, 4), "JPEG");
    QStringList files;
    for (int i = 0; i < 20; ++i) {
        // Files with an odd number get the old cover and those with an even number none, ten of
        // each. The counts below rest on this split.
        files << MakeFile(dir.file(QStringLiteral("%1.flac").arg(i, 2, 10, QLatin1Char('0'))),
                          {{"TITLE", QString::number(i)}}, i % 2 ? old : QByteArray());
    }
    WriteAll(dir.file("front.png"), folderImage); // named .png, JPEG inside
    BusyState busy;
    TMetaDataList undo;
    auto insert = [&](TCoverInsertOptions o) {
        // The prologue empties the undo list at the start of each batch. Without it the last run
        // would find 30 entries, 10 from the run before and 20 of its own.
        return RunBatch(
            busy, files, [&](const QString &fn) { return InsertCoverInto(fn, o, &undo); }, [&] { undo.clear(); });
    };

    // No cover.jpg beside the files: every file is passed over.
    TBatchReport r = insert({CoverInsertPattern("cover"), true, false});
    EXPECT_EQ(r.skipped, 20);
    EXPECT_EQ(CoverSha(files[1]), Sha1(old));

    // The folder's first image, replace off: only files without a cover.
    r = insert({CoverInsertPattern("cover"), false, true});
    EXPECT_EQ(r.written, 10);
    EXPECT_EQ(r.unchanged, 10);
    // Only written files leave an undo entry. The ten unchanged ones add nothing.
    EXPECT_EQ(undo.size(), 10u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(CoverSha(files[i]), Sha1(i % 2 ? old : folderImage)) << i;
    }
    // The MIME type follows the JPEG bytes, not the .png name of the image.
    EXPECT_EQ(OracleDump(files[0])["pictures"][0]["mime"], "image/jpeg");

    // Replace on: every file.
    r = insert({CoverInsertPattern("cover"), true, true});
    EXPECT_EQ(r.written, 20);
    EXPECT_EQ(undo.size(), 20u);
    // A step of 3 reaches both even and odd numbers, so files that had a cover and files that had
    // none are both checked.
    for (int i = 0; i < 20; i += 3) {
        EXPECT_EQ(CoverSha(files[i]), Sha1(folderImage)) << i;
        // Replacing must leave one picture, not put a second beside the old one.
        EXPECT_EQ(OracleDump(files[i])["pictures"].size(), 1u);
    }
    EXPECT_TRUE(AudioDecodes(files[5]));
}

TEST_F(CoversTest, BatchInsertStopsAtCancel)
{
    QStringList files;
    for (int i = 0; i < 4; ++i) {
        files << MakeFile(dir.file(QStringLiteral("c%1.flac").arg(i)), {{"TITLE", "t"}});
    }
    WriteAll(dir.file("cover.jpg"), Encode(Pattern(20, 20, 5), "JPEG"));
    BusyState busy;
    TMetaDataList undo;
    TBatchRun run(busy, files, [&](const QString &fn) { return InsertCoverInto(fn, {"cover.jpg", true, false}, &undo); });
    int done = 0;
    // Counts the files reported as done, to compare with the number of steps that ran.
    QObject::connect(&run, &TBatchRun::fileDone, [&] { ++done; });
    ASSERT_TRUE(run.Start(false));
    // A second command is refused while this one runs.
    TBatchRun other(busy, files, [](const QString &) { return TBatchResult::Written; });
    // Both batches share one busy state, and the first holds it from Start on.
    EXPECT_FALSE(other.Start(false));
    EXPECT_TRUE(run.StepOnce());
    EXPECT_TRUE(run.StepOnce());
    // The cancel arrives between two files. The two already written stay written, the next step
    // does no work and returns false, and the report says the batch was cancelled.
    busy.Cancel();
    EXPECT_FALSE(run.StepOnce());
    EXPECT_TRUE(run.Report().cancelled);
    EXPECT_EQ(done, 2);
    EXPECT_EQ(CoverSha(files[3]), "none");
}

TEST_F(CoversTest, BatchExportNamesStayInTheAudioFolder)
{
    const QByteArray webp = Encode(Pattern(24, 24, 6), "WEBP");
    const QByteArray png = Encode(Pattern(24, 24, 7), "PNG");
    // The audio files lie one level down, so a name that climbed out with ".." would land in the
    // outer folder, which holds no files of its own.
    QDir(dir.path()).mkpath("music");
    // The album becomes the picture's name through %album%. A path separator or a name made only
    // of dots must not survive there: "../escape" ends as "-escape" and ".." as "__".
    const QString a = MakeFile(dir.file("music/a.flac"), {{"ALBUM", "../escape"}}, webp);
    const QString b = MakeFile(dir.file("music/b.flac"), {{"ALBUM", ".."}}, png);
    const QString c = MakeFile(dir.file("music/c.flac"), {{"ALBUM", "x"}});
    BusyState busy;
    TBatchReport r = RunBatch(busy, {a, b, c}, [](const QString &fn) {
        return ExportCoverOf(fn, {QStringLiteral("%album%"), true});
    });
    EXPECT_EQ(r.written, 2);
    // The third file has no picture to export and is counted as skipped, not as a failure.
    EXPECT_EQ(r.skipped, 1);
    // Hidden files are listed too, so a name that began with a dot would show up as well. Sorting
    // by name keeps the two indexes below stable.
    const QStringList made = QDir(dir.file("music")).entryList({"*.webp", "*.png"}, QDir::Files | QDir::Hidden, QDir::Name);
    ASSERT_EQ(made.size(), 2) << made.join(' ').toStdString();
    EXPECT_EQ(made[0], "-escape.webp") << made.join(' ').toStdString();
    EXPECT_EQ(made[1], "__.png");
    EXPECT_EQ(ReadAll(dir.file("music/-escape.webp")), webp); // no name begins with a dot
    EXPECT_FALSE(QFileInfo::exists(dir.file("escape.webp")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);

    // Replace off leaves an existing picture file as it was.
    WriteAll(dir.file("music/__.png"), "mine");
    // The same album gives the same name, __.png, which now holds other content. That makes an
    // overwrite visible.
    r = RunBatch(busy, {b}, [](const QString &fn) { return ExportCoverOf(fn, {QStringLiteral("%album%"), false}); });
    EXPECT_EQ(r.unchanged, 1);
    EXPECT_EQ(ReadAll(dir.file("music/__.png")), "mine");
}

TEST(CoverMode, MenuClicksAndCaptions)
{
    QString file = QStringLiteral("/old.jpg");
    EXPECT_EQ(CoverModeAfterClick(3, 0, {}, &file), 3);
    // The arguments are the mode clicked, the mode in use, the file picked and the stored file.
    // Mode 7 needs a file, so an empty pick keeps mode 3 and leaves the stored file alone.
    EXPECT_EQ(CoverModeAfterClick(7, 3, {}, &file), 3); // Override cancelled
    EXPECT_EQ(file, "/old.jpg");
    // With a file picked, the mode changes and the stored file changes with it.
    EXPECT_EQ(CoverModeAfterClick(7, 3, QStringLiteral("/pics/new.png"), &file), 7);
    EXPECT_EQ(file, "/pics/new.png");
    EXPECT_EQ(CoverModeAfterClick(0, 7, {}, &file), 0);
    const struct {
        int mode;
        const char *caption;
    } cases[] = {{1, "200x200"}, {4, "500x500"}, {5, "640x480"}};
    for (const auto &c : cases) {
        // Modes 1 and 4 have fixed sizes and ignore the 640 and 480 passed in. Mode 5 shows them.
        EXPECT_EQ(CoverModeCaption(c.mode, 640, 480), c.caption);
    }
    // Only the size and the opening bracket are checked, and the rest of the caption is left open.
    EXPECT_TRUE(CoverCustomItemCaption(640, 480).startsWith("640x480 ("));
}
