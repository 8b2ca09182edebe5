// Starts the real main window offscreen on a folder of generated audio
// files, waits for the scan and writes a picture of every module tab, so
// every build leaves fresh pictures to look at, in the light theme and in
// the dark one ("-dark" after the name).
//
//   screenshots [FOLDER]     (default: screenshots/ in the build folder)

#include "controls/flatcheck.h"
#include "controls/flatcombo.h"
#include "controls/flatedit.h"
#include "controls/flatgauge.h"
#include "controls/flatpanel.h"
#include "controls/flatspin.h"
#include "controls/theme.h"
#include "metadata/bridge/bridge.h"
#include "ui/main/core/language.h"
#include "ui/main/core/previewplayer.h"
#include "ui/main/core/resultslog.h"
#include "ui/main/core/settingsfile.h"
#include "ui/main/desktop.h"
#include "ui/main/core/mainsettings.h"
#include "ui/main/editordialogs.h"
#include "ui/main/editorpage.h"
#include "ui/main/editorpanel.h"
#include "ui/main/genrelistspanel.h"
#include "ui/main/filelistmodel.h"
#include "ui/main/filelistview.h"
#include "ui/main/mainwindow.h"
#include "ui/main/optionspanel.h"
#include "ui/main/ownframe.h"
#include "ui/online/discogsui.h"
#include "ui/tools/filecommands.h"
#include "ui/tools/tagcommands.h"
#include "ui/tools/tagdialogs.h"
#include "ui/tools/patternaids.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QGridLayout>
#include <QLabel>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QTreeView>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// Builds a small music library in a temporary folder, drives the real main window through its
// pages, menus and dialogs, and saves a grab of each state as a PNG. shootAll does this for one
// theme and shootControls adds a gallery of single controls; main runs both for light and dark and
// compares the number of files written with a fixed total. One window serves all the steps of a
// theme, so each step starts from the state the one before left, and several put back what they
// changed. Events are handled in waitFor, as no event loop is started. This class stands in for
// the desktop, so that no browser or launcher is touched.
class TQuietDesktop : public TDesktop {
public:
    bool OpenPage(const QUrl &) override { return true; }
    void LauncherProgress(bool, double) override {}
};

// Appends the lowest bytes of v, low byte first, whatever the byte order of the machine: 4410 is
// 0x113A, so four bytes give 3A 11 00 00. The count may be 1 to 4, as v has 32 bits.
void putLE(QByteArray &b, quint32 v, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        b.append(char((v >> (8 * i)) & 0xFF));
    }
}

// A short mono WAV of silence: enough for a listed, decodable file.
bool writeWav(const QString &fileName)
{
    // A tenth of a second at 44100 samples per second; with two bytes each that makes 8820 bytes
    // of sound.
    const quint32 samples = 4410;
    QByteArray b("RIFF");
    // The RIFF size counts what follows this field: 4 bytes for "WAVE", 24 for the format chunk
    // with its header, 8 for the header of the data chunk, and the samples. Here that is 36 + 8820
    // = 8856.
    putLE(b, 36 + samples * 2, 4);
    b.append("WAVEfmt ");
    // The format chunk: 16 bytes long, PCM, one channel, then the sample rate, 88200 bytes per
    // second (44100 times 2), 2 bytes per sample frame and 16 bits per sample. The order and the
    // widths are those of the WAV format.
    putLE(b, 16, 4);
    putLE(b, 1, 2);
    putLE(b, 1, 2);
    putLE(b, 44100, 4);
    putLE(b, 88200, 4);
    putLE(b, 2, 2);
    putLE(b, 16, 2);
    b.append("data");
    putLE(b, samples * 2, 4);
    b.append(QByteArray(samples * 2, '\0'));
    QFile f(fileName);
    // A short write counts as a failure too. The file is closed when f goes out of scope, so the
    // caller can open it at once.
    return f.open(QIODevice::WriteOnly) && f.write(b) == b.size();
}

// The same with its tags, written by the library's save.
bool writeTaggedWav(const QString &fileName, const QStringList &fields)
{
    if (!writeWav(fileName)) {
        return false;
    }
    std::unique_ptr<TMetaData> md = ReadMetaData(fileName, true);
    // The list alternates names and values; a last name without a value is left out.
    for (int i = 0; i + 1 < fields.size(); i += 2) {
        md->SetValue(fields[i], fields[i + 1]);
    }
    return SaveMetaData(fileName, *md, false, true, false);
}

// Handles events in turns of at most about 20 ms until the condition holds or the time is up. The
// condition is asked once more at the end, so work finished in the last turn still counts. With a
// condition that is always false this becomes a plain pause in which layouts, timers and repaints
// go on; the steps below use it that way before a grab.
bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

} // namespace

// Every picture in one theme; the dark ones are named with "-dark". Returns
// how many were written, or -1 when the window could not be set up.
int shootAll(const QString &out, bool dark)
{
    // Gives for example OUT/main-editor-dark.png. All three arguments go in with one call, so a
    // percent sign in the folder's name is not taken for a placeholder.
    auto file = [&](const QString &base) {
        return QStringLiteral("%1/%2%3.png").arg(out, base, dark ? QStringLiteral("-dark") : QString());
    };
    // Removed with everything in it when the function returns. It is declared before the settings
    // and the window, so those are destroyed first and the files stay as long as they are in use.
    QTemporaryDir work;
    const QString music = work.filePath(QStringLiteral("Music"));
    // Two albums of six titles make the 12 files the wait for the scan asks for; a change here
    // must be made there too.
    const struct {
        const char *artist;
        const char *album;
        const char *year;
        const char *genre;
        const char *titles[6];
    } albums[] = {
        {"Aurora Lane",
         "Northern Lights",
         "2019",
         "Ambient",
         {"First Light", "Glacier Song", "Polar Night", "Auroras", "The Long Dusk", "Midnight Sun"}},
        {"The Quiet Rooms",
         "Paper Walls",
         "2023",
         "Indie Folk",
         {"Paper Walls", "Small Hours", "Lanterns", "Kettle Steam", "Upstairs", "Goodnight, Street"}},
    };
    for (const auto &album : albums) {
        const QString folder = music + QLatin1Char('/') + QString::fromUtf8(album.artist) + QStringLiteral(" - ") +
                               QString::fromUtf8(album.album);
        QDir().mkpath(folder);
        for (int track = 1; track <= 6; ++track) {
            const QString title = QString::fromUtf8(album.titles[track - 1]);
            // Track 1 of the first album becomes "01 First Light.wav", so sorting by name gives
            // the order of the tracks.
            const QString name = folder + QStringLiteral("/%1 %2.wav").arg(track, 2, 10, QLatin1Char('0')).arg(title);
            const QStringList fields{
                QStringLiteral("ARTIST"),       QString::fromUtf8(album.artist), QStringLiteral("ALBUM"),
                QString::fromUtf8(album.album), QStringLiteral("TITLE"),         title,
                QStringLiteral("TRACK"),        QString::number(track),          QStringLiteral("YEAR"),
                QString::fromUtf8(album.year),  QStringLiteral("GENRE"),         QString::fromUtf8(album.genre)};
            if (!writeTaggedWav(name, fields)) {
                std::fprintf(stderr, "screenshots: cannot write the sample files\n");
                return -1;
            }
        }
    }

    // Two transformation scripts, one with actions, for the scripts' page and
    // run list.
    const QString scripts = work.filePath(QStringLiteral("scripts"));
    QDir().mkpath(scripts);
    {
        // The two files live in a block of their own, which closes them and puts their contents on
        // disk before the window is made.
        QFile tidy(scripts + QStringLiteral("/Tidy titles.mxt"));
        QFile upper(scripts + QStringLiteral("/Artists in capitals.mxt"));
        if (!tidy.open(QIODevice::WriteOnly) || !upper.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "screenshots: cannot write the sample scripts\n");
            return -1;
        }
        // The backslashes are doubled for C++ only; the script itself holds \s+\(live\)$ as its
        // expression.
        tidy.write("[proc0]\r\nactive=1\r\nact2=1\r\ns=2\r\nt=TITLE;ALBUM\r\nf=\r\norder=0\r\n"
                   "[func0]\r\n1=%%%feat.%%%\r\n2=%%%ft.%%%\r\n3=1\r\n"
                   "[func1]\r\n1=_\r\n2=%%%\r\n5=1\r\n"
                   "[func2]\r\n1=\\s+\\(live\\)$\r\n2=\r\n6=1\r\n");
        upper.write("[proc0]\r\nactive=0\r\nact2=1\r\ns=1\r\nt=ARTIST;ALBUMARTIST\r\norder=1\r\n");
    }

    // The theme as a stored choice, so the window starts in it.
    const QString ini = work.filePath(QStringLiteral("Aurelo.ini"));
    // In the light theme no settings file is written, and the window starts on its defaults. In
    // the dark one the file is closed at the end of this block, before TSettingsFile is given its
    // name.
    if (dark) {
        QFile stored(ini);
        if (!stored.open(QIODevice::WriteOnly) || stored.write("[Settings]\nDarkTheme=1\n") < 0) {
            std::fprintf(stderr, "screenshots: cannot write the settings\n");
            return -1;
        }
    }
    TSettingsFile settings(ini, nullptr);
    TQuietDesktop desktop;
    // The environment holds plain pointers to the settings and the desktop. Both are declared
    // before the window and so outlive it.
    TMainEnvironment env;
    env.scriptsDir = scripts + QLatin1Char('/');
    env.settingsFile = &settings;
    env.desktop = &desktop;
    env.dataDir = QStringLiteral(MELODEX_BUILD_DIR);
    // The step with the player casts the engine back to this class, so the two must be changed
    // together.
    env.makePreview = [] { return std::make_unique<FakePreviewEngine>(); };
    TMain window(env);
    window.show();
    window.FirstActivation({music});
    // Both conditions are needed: a scan that has not begun would also count as not scanning.
    // After 20 seconds the run is given up, as the later steps rely on these files.
    if (!waitFor([&] { return !window.Scanning() && window.ListedFiles().size() == 12; }, 20000)) {
        std::fprintf(stderr, "screenshots: the scan did not list the 12 sample files\n");
        return -1;
    }
    const struct {
        int module;
        const char *name;
    } shots[] = {{1, "renamer"}, {2, "editor"}, {5, "online"}, {3, "generator"}, {4, "listmaker"}};
    int written = 0;
    for (const auto &shot : shots) {
        window.ActivateModule(shot.module);
        // A pause for the new page to lay itself out before it is drawn.
        waitFor([] { return false; }, 50);
        const QString shotFile = file(QStringLiteral("main-") + QLatin1String(shot.name));
        // A picture that cannot be written is reported but does not stop the run; the missing
        // count makes main return 1 at the end.
        if (window.grab().save(shotFile)) {
            ++written;
        } else {
            std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(shotFile));
        }
    }
    // The progress bar in the middle of a command.
    window.ActivateModule(2);
    // The grab falls between start and stop, and grab() draws the window itself, so the state of a
    // running command is caught without any real work.
    window.Func_Start();
    window.ShowGauge(QStringLiteral("Reading tags: file %d (%d%%)"), 12, 7, false);
    written += window.grab().save(file(QStringLiteral("main-busy"))) ? 1 : 0;
    window.Func_Stop();

    // The editor page on three tagged files: shared values, kept ones.
    {
        QStringList files = window.ListedFiles();
        // After sorting, the first three are tracks 1 to 3 of the Aurora Lane album, whatever
        // order the list shows them in.
        files.sort();
        files = files.mid(0, 3);
        const char *titles[] = {"Northern Lights", "Harbour Song", "Glass Rain"};
        // Artist, album, genre and total are the same in all three files, while title and track
        // differ in each. The year is 2018 in two and 2019 in the third, so the editor has both
        // shared and mixed fields to show.
        for (int i = 0; i < int(files.size()); ++i) {
            auto md = ReadMetaData(files[i], false);
            md->SetValue(QStringLiteral("ARTIST"), QStringLiteral("Aurora Lane"));
            md->SetValue(QStringLiteral("ALBUM"), QStringLiteral("Northern Lights"));
            md->SetValue(QStringLiteral("TITLE"), QString::fromLatin1(titles[i]));
            md->SetValue(QStringLiteral("TRACK"), QString::number(i + 1));
            md->SetValue(QStringLiteral("TOTALTRACKS"), QStringLiteral("6"));
            md->SetValue(QStringLiteral("YEAR"), i == 2 ? QStringLiteral("2019") : QStringLiteral("2018"));
            md->SetValue(QStringLiteral("GENRE"), QStringLiteral("Ambient"));
            SaveMetaData(files[i], *md, false, false, false);
        }
        // The list reads the changed files again; then the window with the
        // three files selected in its list.
        window.Reload();
        waitFor([&] { return !window.Scanning(); }, 20000);
        window.ActivateModule(2);
        // If the tree is not found, the picture is still taken, only without a selection.
        if (auto *tree = window.findChild<QTreeView *>(QStringLiteral("FileBoxV"))) {
            TFileListModel &model = window.ListView().Model();
            tree->expandAll();
            const FileList &list = window.Files();
            for (int i = 0; i < list.Count(); ++i) {
                // The list may be in another order than the sorted names, so each record is looked
                // up by its file name. Select adds to the selection instead of replacing it, which
                // lets the three rows add up.
                if (files.contains(list.Record(i).FileName())) {
                    tree->selectionModel()->select(model.IndexOfEntry(list.At(i).id),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
                }
            }
        }
        waitFor([] { return false; }, 100);
        written += window.grab().save(file(QStringLiteral("main-editor-selection"))) ? 1 : 0;

        // A page of its own outside the main window, so it has to be given the theme here.
        TEditorPage page;
        page.resize(380, 820);
        ApplyTheme(&page, dark, false);
        page.show();
        page.LoadFiles(files);
        waitFor([] { return false; }, 100);
        written += page.grab().save(file(QStringLiteral("editor-fields"))) ? 1 : 0;
        page.SetAdvanced(true);
        waitFor([] { return false; }, 100);
        written += page.grab().save(file(QStringLiteral("editor-grid"))) ? 1 : 0;

        // The picture box and the lyrics memo of one file, the other groups
        // folded; then the genre lists.
        QImage cover(300, 300, QImage::Format_RGB32);
        // A smooth gradient in place of a real cover. Red runs from 40 to 139, green from 60 to
        // 134 and blue from 160 down to 61, so the channels stay within 0 to 255.
        for (int y = 0; y < 300; ++y) {
            for (int x = 0; x < 300; ++x) {
                cover.setPixel(x, y, qRgb(40 + x / 3, 60 + y / 4, 160 - (x + y) / 6));
            }
        }
        QByteArray png;
        QBuffer buffer(&png);
        // The buffer writes into png and has to be open before the image is encoded into it.
        buffer.open(QIODevice::WriteOnly);
        cover.save(&buffer, "PNG");
        auto md = ReadMetaData(files.value(0), false);
        md->SetValue(QStringLiteral("LYRICS"), QStringLiteral("Under the northern lights\nwe walked the frozen shore"));
        md->SetValue(QStringLiteral("LYRICIST"), QStringLiteral("A. Lane"));
        auto art = std::make_unique<TEmbeddedArt>();
        art->MIME = QStringLiteral("image/png");
        art->PType = 3;
        art->PData = png;
        md->AddPicture(std::move(art));
        // Saved before the page loads the file below, because the page is given only its name.
        SaveMetaData(files.value(0), *md, false, false, false);
        page.SetAdvanced(false);
        page.LoadFiles({files.value(0)});
        page.Panel()->SetFolded(0, true, false);
        page.Panel()->SetFolded(1, true, false);
        waitFor([] { return false; }, 100);
        written += page.grab().save(file(QStringLiteral("editor-cover-lyrics"))) ? 1 : 0;
        TMainSettings genreSettings;
        // Three hidden genres and two of the user's own, so that the lists have something of each
        // kind to show.
        genreSettings.HiddenGenres = {0, 1, 2};
        genreSettings.UserGenres = {QStringLiteral("Nordic Ambient"), QStringLiteral("Dream Pop")};
        TEditorEnvironment env;
        env.settings = &genreSettings;
        page.SetEnvironment(env);
        TGenreListsPanel *genres = page.ShowGenreLists();
        waitFor([] { return false; }, 100);
        written += genres->grab().save(file(QStringLiteral("editor-genres"))) ? 1 : 0;
    }
    // The player on a file, and the results log of a renamer run and of a
    // tag tool's run.
    {
        // The three files selected for the editor would otherwise still be marked in the next
        // pictures.
        window.ListView().Tree().selectionModel()->clearSelection();
        auto *engine = static_cast<FakePreviewEngine *>(window.Preview());
        window.Player().Next();
        // The fake engine plays nothing, so length and position are set by hand. This comes after
        // Next, which picks the file, and before Tick, which is called directly instead of waiting
        // for a timer.
        engine->length = 245000;
        engine->position = 83000;
        window.Player().Tick();
        waitFor([] { return false; }, 100);
        written += window.grab().save(file(QStringLiteral("main-player"))) ? 1 : 0;
        window.Player().Stop();

        ResultsLog &log = window.Log();
        log.UpdateLogView(1, nullptr);
        const QStringList files = window.ListedFiles();
        // Invented results: no renaming takes place. "OK" is shown as it is, the others are keys
        // that are looked up in the language texts below.
        const char *statuses[] = {"OK", "str_ren04", "str_ren03", "OK", "str_ren02", "OK"};
        for (int i = 0; i < 6 && i < files.size(); ++i) {
            const QFileInfo info(files[i]);
            LogRow row;
            row.imgidx = 28;
            row.t2 = info.fileName();
            const QString status = QString::fromLatin1(statuses[i]);
            row.t3 = status == QLatin1String("OK") ? status : Language().Text(status);
            // Only the last folder is shown, as in "Aurora Lane - Northern Lights/", beside a
            // made-up new name such as "01 - Track 1.wav".
            row.ctext = info.dir().dirName() + QLatin1Char('/');
            row.stext = QStringLiteral("%1 - Track %2.wav").arg(i + 1, 2, 10, QLatin1Char('0')).arg(i + 1);
            log.AddRow(std::move(row));
        }
        // Wide enough for the log's columns.
        const QSize size = window.size();
        window.resize(1400, size.height());
        window.ShowLog();
        waitFor([] { return false; }, 100);
        written += window.grab().save(file(QStringLiteral("main-log-renamer"))) ? 1 : 0;

        log.UpdateLogView(2, nullptr);
        for (int i = 0; i < 4 && i < files.size(); ++i) {
            // These records are changed in memory only and are not saved, so the files keep their
            // tags for the steps below.
            auto record = ReadMetaData(files[i], false);
            // The mark goes in front of the new value: a title "Harbour Song" becomes the mark
            // followed by "HARBOUR SONG". The two values set below carry no mark.
            record->SetValue(QStringLiteral("TITLE"), QString(kChangeMark) + record->GetValue(u"TITLE").toUpper());
            record->SetValue(QStringLiteral("TOTALTRACKS"), QStringLiteral("6"));
            record->SetValue(QStringLiteral("_COVER_HASH"), QStringLiteral("0"));
            // Has to come before the move into the row, after which record is null.
            log.UpdateLogView(2, record.get());
            LogRow row;
            row.pt = std::move(record);
            log.AddRow(std::move(row));
        }
        waitFor([] { return false; }, 100);
        written += window.grab().save(file(QStringLiteral("main-log-tags"))) ? 1 : 0;
        window.ShowFileList();
        window.resize(size);
    }
    // The renamer's page sorting every file into a library, and the dry run
    // of it ("Preview..."): the log with the new folders and names.
    {
        window.ActivateModule(1);
        // Expanded first, because a tree view leaves rows below collapsed branches out of
        // selectAll.
        window.ListView().Tree().expandAll();
        window.ListView().Tree().selectAll();
        auto *pattern = window.findChild<QComboBox *>(QStringLiteral("ed_format"));
        auto *restruct = window.findChild<QCheckBox *>(QStringLiteral("cb_restruct"));
        auto *moveAll = window.findChild<QCheckBox *>(QStringLiteral("cb_moveall"));
        auto *base = window.findChild<QComboBox *>(QStringLiteral("ed_basepath"));
        auto *preview = window.findChild<QToolButton *>(QStringLiteral("IBtn_preview"));
        // Should one of the controls be missing, both pictures are left out and the total in main
        // no longer matches.
        if (pattern && restruct && moveAll && base && preview) {
            const QString oldPattern = pattern->currentText();
            // The pattern reads %artist%\%album%\%track%. %title%, each backslash starting a new
            // folder level.
            pattern->setEditText(QStringLiteral("%artist%\\%album%\\%track%. %title%"));
            restruct->setChecked(true);
            moveAll->setChecked(true);
            // The target lies inside the temporary folder, so nothing outside it is named in the
            // log.
            base->setEditText(work.filePath(QStringLiteral("Library")) + QLatin1Char('/'));
            waitFor([] { return false; }, 100);
            written += window.grab().save(file(QStringLiteral("main-renamer-restructure"))) ? 1 : 0;
            const QSize size = window.size();
            window.resize(1400, size.height());
            preview->click();
            // The log is complete only when the command has stopped; the pause after it is for
            // drawing the rows.
            waitFor([&] { return window.Stopped(); }, 10000);
            waitFor([] { return false; }, 100);
            written += window.grab().save(file(QStringLiteral("main-log-renamer-preview"))) ? 1 : 0;
            window.ShowFileList();
            window.resize(size);
            // The boxes are put back because the renamer page is pictured again with the run list.
            restruct->setChecked(false);
            moveAll->setChecked(false);
            base->setEditText(QString());
            pattern->setEditText(oldPattern);
        }
    }
    // The list's filter bar with a bad regular expression (the rows stay),
    // then the sort, group and column menus.
    {
        TFileListView &view = window.ListView();
        if (auto *find = window.findChild<QToolButton *>(QStringLiteral("toolbtn_find"))) {
            find->setChecked(true);
        }
        view.RegexButton().setChecked(true);
        // The bracket is left open on purpose, which makes the expression invalid.
        view.FilterEdit().setText(QStringLiteral("^(Paper"));
        waitFor([] { return false; }, 100);
        written += window.grab().save(file(QStringLiteral("main-filter-badregex"))) ? 1 : 0;
        // The text goes before the regex button is released, so "^(Paper" is not applied as plain
        // text in between.
        view.FilterEdit().clear();
        view.RegexButton().setChecked(false);
        const QPoint at = view.mapToGlobal(QPoint(40, 40));
        // popup() returns at once, where exec() would block until the menu closes, so the menu can
        // be grabbed while it is open. The result is 1 or 0, ready to be added to the count.
        auto shootMenu = [&](QMenu *menu, const char *name) {
            menu->popup(at);
            waitFor([] { return false; }, 100);
            const bool saved = menu->grab().save(file(QLatin1String(name)));
            menu->hide();
            return saved ? 1 : 0;
        };
        written += shootMenu(view.SortMenu(), "menu-sort");
        written += shootMenu(view.GroupMenu(), "menu-group");
        // The menu belongs to this variable, which keeps it alive until its picture is taken.
        const std::unique_ptr<QMenu> columns = view.ColumnMenu(4);
        written += shootMenu(columns.get(), "menu-columns");
        // A file row's context menu with the file commands.
        view.SelectEntry(window.Files().At(0).id);
        QMenu fileMenu(&view);
        // A menu is a window of its own; with this attribute it takes font and palette from its
        // parent, and so follows the theme.
        fileMenu.setAttribute(Qt::WA_WindowPropagation);
        window.FileCommands().AddTo(fileMenu);
        fileMenu.addSeparator();
        window.TagCommands().AddTo(fileMenu);
        written += shootMenu(&fileMenu, "menu-filelist");

        // The Discogs release-format menu, and the box that asks for the
        // code of the authorisation.
        auto *format = new TDiscogsFormatButton(&window);
        format->SetCaption(QStringLiteral("Vinyl"));
        format->ApplyLanguage(GetLangStr(QStringLiteral("dlg_procweb_lbl_doany")),
                              GetLangStr(QStringLiteral("dlg_procweb_but_doformat_h")));
        written += shootMenu(format->FormatMenu(), "menu-discogs-format");
        delete format;
        // The answer would come through the callback, so the call does not wait for the user and
        // the box can be found by its object name. Nothing is to be done with an answer, hence the
        // empty callback.
        AskTextLater(&window, QStringLiteral("Melodex"), GetLangStr(QStringLiteral("msg_discogs")),
                     [](bool, const QString &) {});
        if (auto *box = window.findChild<QInputDialog *>(QStringLiteral("ask_text"))) {
            waitFor([] { return false; }, 100);
            written += box->grab().save(file(QStringLiteral("box-discogs-code"))) ? 1 : 0;
            box->reject();
        }
    }
    // The tag commands' dialogs.
    {
        // Uses show() and not exec(), which would wait for someone to close the dialog.
        auto shootDialog = [&](QDialog &dlg, const char *name) {
            dlg.show();
            waitFor([] { return false; }, 100);
            const bool saved = dlg.grab().save(file(QLatin1String(name)));
            dlg.hide();
            return saved ? 1 : 0;
        };
        written += shootDialog(*FormatValueDialog(&window, QStringLiteral("--TAG;-TITLE"),
                                                  QStringLiteral("$caps2(%artist%)")),
                               "dialog-format-value");
        written += shootDialog(*CodePageDialog(&window, QStringLiteral("TITLE;ALBUM"), 1251), "dialog-codepage");
        TDlgAutonum autonum(&window);
        written += shootDialog(autonum, "dialog-autonumbering");
        TDlgRemoveTag remove(&window);
        remove.CompleteBox()->setChecked(false);
        written += shootDialog(remove, "dialog-remove-tags");
    }
    // Every page of the options panel, then the own frame normal and
    // maximised (the frame's caption row and border are part of the grab).
    {
        // The names are matched to the pages by number, so their order must be that of OptionsPage
        // and there must be one for each page.
        const char *pages[] = {"general", "tags", "transforming", "lookup", "userdata", "about"};
        window.Options().Open();
        for (int i = 0; i < OptionsPageCount; ++i) {
            window.Options().ShowPage(OptionsPage(i));
            waitFor([] { return false; }, 50);
            written += window.grab().save(file(QStringLiteral("options-") + QLatin1String(pages[i]))) ? 1 : 0;
        }
        // Closes the panel opened above, so that the next picture shows the window without it.
        window.Options().Toggle();
        waitFor([] { return false; }, 50);
        written += window.grab().save(file(QStringLiteral("frame-normal"))) ? 1 : 0;
        window.Frame().ToggleMaximised();
        // The window system may take a moment to maximise the window. The picture is taken after
        // two seconds at the latest, even if the state has not arrived.
        waitFor([&] { return window.isMaximized(); }, 2000);
        waitFor([] { return false; }, 100);
        written += window.grab().save(file(QStringLiteral("frame-maximised"))) ? 1 : 0;
        // Back to the normal size for the steps that follow.
        window.Frame().ToggleMaximised();
    }
    // The scripts: the run list beside the modules and the placeholder pop-up
    // with its favourites buttons.
    {
        auto *toggle = window.findChild<QToolButton *>(QStringLiteral("dlg_main_tbut_trans_h"));
        toggle->setChecked(true);
        window.ActivateModule(1);
        waitFor([] { return false; }, 50);
        written += window.grab().save(file(QStringLiteral("main-runlist"))) ? 1 : 0;
        // The page itself is among the options pages above.
        window.Options().Open();
        window.Options().ShowPage(OptionsPage::Transforming);
        waitFor([] { return false; }, 50);
        auto *format = window.findChild<QLineEdit *>(QStringLiteral("ed_tr_format"));
        // The pop-up is opened for the format box of the scripts' page, so that page has to be in
        // front first.
        QWidget *popup = OpenPlaceholders(format, true, true);
        waitFor([] { return false; }, 300);
        written += popup->grab().save(file(QStringLiteral("placeholders"))) ? 1 : 0;
        popup->close();
        window.Options().Toggle();
        // Released again, like the options panel above, so the window ends as it was before this
        // step.
        toggle->setChecked(false);
    }
    return written;
}

// The program's own controls on one page: each in a row, idle, hot (the
// mouse over it) and disabled.
int shootControls(const QString &out, bool dark)
{
    // The controls get the form as their parent and are deleted with it on return.
    TFlatPanel form;
    form.setObjectName(QStringLiteral("ControlsGallery"));
    form.resize(640, 480);
    auto *grid = new QGridLayout(&form);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(8);
    const char *heads[] = {"", "idle", "hot", "disabled"};
    for (int c = 0; c < 4; ++c) {
        grid->addWidget(new QLabel(QString::fromLatin1(heads[c]), &form), 0, c);
    }
    QList<QWidget *> hot;
    int row = 1;
    // Calls make once for each of the columns 1 to 3, since a widget can stand in only one cell.
    // Column 2 is remembered for the mouse events and column 3 is disabled. The row number is
    // shared with the code around it and moves on after each call.
    auto addRow = [&](const char *name, const std::function<QWidget *(int)> &make) {
        grid->addWidget(new QLabel(QString::fromLatin1(name), &form), row, 0);
        for (int c = 1; c <= 3; ++c) {
            QWidget *w = make(c);
            grid->addWidget(w, row, c);
            if (c == 2) {
                hot << w;
            }
            w->setEnabled(c != 3);
        }
        ++row;
    };
    addRow("Edit", [&](int) {
        auto *e = new TFlatEdit(&form);
        e->setText(QStringLiteral("Northern Lights"));
        return e;
    });
    addRow("Memo", [&](int) {
        auto *m = new TFlatMemo(&form);
        m->setPlainText(QStringLiteral("First Light\nGlacier Song\nPolar Night\nAuroras\nThe Long Dusk"));
        m->setFixedHeight(56);
        return m;
    });
    addRow("Combo box", [&](int) {
        auto *c = new TFlatComboBox(&form);
        c->setEditable(true);
        c->addItems({QStringLiteral("%artist% - %title%"), QStringLiteral("%track% %title%")});
        return c;
    });
    addRow("Drop-down list", [&](int) {
        auto *c = new TFlatComboBox(&form);
        c->addItems({QStringLiteral("Ambient"), QStringLiteral("Indie Folk")});
        return c;
    });
    addRow("Spin edit", [&](int) {
        auto *s = new TFlatSpinEditInteger(&form);
        s->SetMinValue(1);
        s->SetMaxValue(100);
        s->SetValue(85);
        return s;
    });
    addRow("Check box", [&](int c) {
        auto *b = new TFlatCheckBox(QStringLiteral("Write &ID3v2"), &form);
        // Unchecked in the idle column and checked in the other two, so both marks can be seen.
        b->setChecked(c != 1);
        return b;
    });
    addRow("Radio buttons", [&](int) {
        // Each pair has a parent of its own: Qt makes radio buttons exclusive within one parent,
        // so the three columns do not uncheck each other.
        auto *box = new QWidget(&form);
        auto *l = new QHBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        auto *a = new TFlatRadioButton(QStringLiteral("v2.&3"), box);
        auto *b = new TFlatRadioButton(QStringLiteral("v2.&4"), box);
        l->addWidget(a);
        l->addWidget(b);
        a->setChecked(true);
        return box;
    });
    addRow("Gauge", [&](int) {
        auto *g = new TFlatGauge(&form);
        g->SetMaxValue(96);
        // Half of 96, so the filled and the empty part are equally long.
        g->SetProgress(48);
        g->setFixedHeight(20);
        return g;
    });
    addRow("Panels", [&](int c) {
        auto *p = new TFlatPanel(&form);
        p->SetCaption(c == 1 ? QStringLiteral("Linear") : QStringLiteral("Glass"));
        // The idle column shows the linear gradient, the other two the glass one.
        p->SetGradient(c == 1 ? TGradientMode::gmLinear : TGradientMode::gmGlass);
        p->SetColors(TFlatPanel::ciColor2, dark ? 0x2A2420 : 0xE5E0D5);
        p->setFixedHeight(30);
        return p;
    });
    // The empty row below the last control takes up the spare height, so the rows above are not
    // pulled apart.
    grid->setRowStretch(row, 1);
    ApplyTheme(&form, dark, false);
    form.show();
    form.activateWindow();
    // Waits up to two seconds for the form to become the active window, then goes on in either
    // case.
    waitFor([&] { return QApplication::activeWindow() == &form; }, 2000);
    // The hot column: the mouse over each control (and its first child, as
    // a real pointer would be).
    for (QWidget *w : hot) {
        const QPointF at(4, 4);
        // Some controls have no child widget, in which case findChild gives null and only the
        // control itself gets the event.
        for (QWidget *target : {w, w->findChild<QWidget *>()}) {
            if (target) {
                // The mouse pointer is not moved. The event carries the point 4, 4 in the control
                // and the matching place on the screen, and sendEvent delivers it before
                // returning.
                QEnterEvent enter(at, at, w->mapToGlobal(at));
                QApplication::sendEvent(target, &enter);
            }
        }
    }
    waitFor([] { return false; }, 50);
    const QString file = QStringLiteral("%1/controls%2.png").arg(out, dark ? QStringLiteral("-dark") : QString());
    return form.grab().save(file) ? 1 : 0;
}

// Returns 0 only when all pictures were written. A folder that cannot be created, or a window that
// cannot be set up, ends the run at once with 1.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Melodex"));
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(MELODEX_BUILD_DIR "/screenshots");
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "screenshots: cannot create %s\n", qPrintable(out));
        return 1;
    }
    int written = 0;
    // Light first, then dark, each with a new window and new sample files. The names differ by
    // "-dark", so the second round does not overwrite the first.
    for (const bool dark : {false, true}) {
        const int shots = shootAll(out, dark);
        if (shots < 0) {
            return 1;
        }
        written += shots + shootControls(out, dark);
    }
    std::printf("screenshots: %d pictures in %s\n", written, qPrintable(out));
    // 38 for each theme: 37 from shootAll and one from shootControls. Adding or dropping a picture
    // means changing this number, or the run is reported as failed.
    return written == 2 * 38 ? 0 : 1;
}
