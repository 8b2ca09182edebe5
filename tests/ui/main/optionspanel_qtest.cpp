// The options panel and the window's own frame, on the real main window.

#include "controls/flatcheck.h"
#include "controls/flatcombo.h"
#include "controls/flatedit.h"
#include "controls/flatspin.h"
#include "script/settings.h"
#include "script/textutil.h"
#include "ui/main/core/language.h"
#include "ui/main/core/settingsfile.h"
#include "ui/main/desktop.h"
#include "ui/main/mainwindow.h"
#include "ui/main/optionspanel.h"
#include "ui/main/ownframe.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <memory>

namespace {

// Takes the place of the real desktop: a page is noted in pages, in the order of opening, and no
// browser starts. Returning true tells the caller that the page was opened.
class TRecordingDesktop : public TDesktop {
public:
    QList<QUrl> pages;
    bool OpenPage(const QUrl &url) override
    {
        pages << url;
        return true;
    }
    void LauncherProgress(bool, double) override {}
};

// Answers the folder question without a dialog. An empty answer stands for a cancelled one, and
// lastStart keeps the folder the panel proposed.
class TAnsweringDialogs : public TOptionsDialogs {
public:
    QString answer;
    QString lastStart;
    QString PickFolder(QWidget *, const QString &start) override
    {
        lastStart = start;
        return answer;
    }
};

} // namespace

// Each test works in its own folder with its own settings file, both renewed by init. Windows are
// locals of the tests, so they are gone before the store and the folder they use are replaced.
class OptionsPanelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    // Windows get this as a plain pointer through makeWindow, so it has to outlive them.
    std::unique_ptr<TSettingsFile> store;
    TRecordingDesktop desktop;

    QString ini() const { return dir->filePath(QStringLiteral("Aurelo.ini")); }

    // Writes one value straight into the settings file. The local QSettings saves when it goes out
    // of scope, so the value is on disk on return; call this before makeWindow for the window to
    // start with it.
    void setIni(const QString &key, const QVariant &value)
    {
        QSettings s(ini(), QSettings::IniFormat);
        s.setValue(key, value);
    }

    // Builds a main window on the test's own settings file, desktop and data folder. The
    // environment carries plain pointers, so store and desktop stay owned by the test object.
    std::unique_ptr<TMain> makeWindow()
    {
        TMainEnvironment env;
        env.settingsFile = store.get();
        env.desktop = &desktop;
        env.dataDir = dir->path();
        return std::make_unique<TMain>(env);
    }

    // Finds a control by object name and type at any depth below w. A missing one gives null after
    // a warning with its name; the callers use the result unchecked, so that warning tells which
    // control was meant.
    template <class T> static T *child(QWidget &w, const char *name)
    {
        T *c = w.findChild<T *>(QString::fromLatin1(name));
        if (!c) {
            qWarning("no %s", name);
        }
        return c;
    }

private Q_SLOTS:
    // Runs before each test function. A fresh folder means that no settings or language files are
    // left over from the test before.
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        store = std::make_unique<TSettingsFile>(ini(), nullptr);
        desktop.pages.clear();
        // The build's English file and a small second language.
        QDir().mkpath(dir->filePath(QStringLiteral("lang")));
        QVERIFY(QFile::copy(QStringLiteral(MELODEX_BUILD_DIR "/lang/English.lng"),
                            dir->filePath(QStringLiteral("lang/English.lng"))));
        QFile german(dir->filePath(QStringLiteral("lang/Deutsch.lng")));
        QVERIFY(german.open(QIODevice::WriteOnly));
        // The translation is incomplete on purpose: it has no text for the Tags page button, which
        // lets the language test see the fall back to English.
        german.write("[info]\nlang_version=800\nlang_local=Deutsch\nlang_author_mail=team@example.org\n"
                     "[data]\ndlg_main_tbut_set_h=Einstellungen\ndlg_set_mnu_root01=Allgemein\n"
                     "dlg_main_but_editor_c=Bearbeiten\ndlg_main_but_min_h=Minimieren\n"
                     "dlg_set01_lbl_natsort=Zahlen nach Wert sortieren\n");
    }

    // Runs after each test, a failed one too. Language() is shared by all windows, so a switch to
    // Deutsch would otherwise reach the next test. The folder still exists here, since only the
    // next init replaces it.
    void cleanup()
    {
        // Later windows start from the built-in values again.
        Language().Load(dir->filePath(QStringLiteral("lang/")), QStringLiteral("English"), 1252);
    }

    // Each opening shows the stored values; a second toggle closes; the page
    // in front stays in front.
    void opensWithStoredValues()
    {
        // The values have to be in the file before makeWindow, because the window takes its
        // settings from there.
        setIni(QStringLiteral("Settings/NatSorting"), 0);
        setIni(QStringLiteral("Settings/CheckUpdates"), 0);
        setIni(QStringLiteral("Settings/ID3v2Version"), 4);
        setIni(QStringLiteral("Settings/tag_rd"), 3);
        setIni(QStringLiteral("Settings/KeepDate"), 1);
        setIni(QStringLiteral("Settings/CoverPath"), QStringLiteral("/srv/covers/"));
        setIni(QStringLiteral("Settings/CoverWidth"), 500);
        setIni(QStringLiteral("Settings/VorbisBand"), QStringLiteral("ENSEMBLE"));
        setIni(QStringLiteral("Freedb/UseProxy"), 3);
        setIni(QStringLiteral("Freedb/Proxy"), QStringLiteral("proxy.lan"));
        setIni(QStringLiteral("Settings/AnsiCodePage"), 1251);
        auto w = makeWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        TOptionsPanel &panel = w->Options();
        QVERIFY(!panel.Shown());
        // isVisibleTo tells whether the panel would show inside the window, so it checks the real
        // widget state beside the panel's own Shown flag.
        QVERIFY(!panel.isVisibleTo(w.get()));
        QCOMPARE(panel.CurrentPage(), OptionsPage::General);

        // Ctrl+P toggles the panel: the first press opens it here, and the same key closes it
        // further down.
        QTest::keyClick(w.get(), Qt::Key_P, Qt::ControlModifier);
        QVERIFY(panel.Shown());
        QVERIFY(panel.isVisibleTo(w.get()));
        QVERIFY(!child<QCheckBox>(panel, "cb_natsort")->isChecked());
        // The pages hold the program's own controls.
        QVERIFY(qobject_cast<TFlatCheckBox *>(child<QCheckBox>(panel, "cb_natsort")));
        QVERIFY(qobject_cast<TFlatRadioButton *>(child<QRadioButton>(panel, "rb_idv2_4")));
        QVERIFY(qobject_cast<TFlatComboBox *>(child<QComboBox>(panel, "cbb_tagreadmode")));
        QVERIFY(qobject_cast<TFlatEdit *>(child<QLineEdit>(panel, "ed_covern")));
        QVERIFY(!child<QCheckBox>(panel, "cb_updates")->isChecked());
        QVERIFY(child<QRadioButton>(panel, "rb_idv2_4")->isChecked());
        QVERIFY(!child<QRadioButton>(panel, "rb_idv2_3")->isChecked());
        // The file counts the read modes from 1 and the combo from 0, so a stored 3 selects index
        // 2. The proxy type below is not shifted: 3 stays 3.
        QCOMPARE(child<QComboBox>(panel, "cbb_tagreadmode")->currentIndex(), 2);
        QVERIFY(child<QCheckBox>(panel, "cb_keepdate")->isChecked());
        QCOMPARE(child<QLineEdit>(panel, "ed_coverpath")->text(), QStringLiteral("/srv/covers/"));
        QCOMPARE(child<QLineEdit>(panel, "ed_cvr_x")->text(), QStringLiteral("500"));
        QCOMPARE(child<QComboBox>(panel, "cbb_vorbaa")->currentText(), QStringLiteral("ENSEMBLE"));
        QCOMPARE(child<QComboBox>(panel, "cbb_proxy_type")->currentIndex(), 3);
        QCOMPARE(child<QLineEdit>(panel, "ed_proxy_serv")->text(), QStringLiteral("proxy.lan"));
        QCOMPARE(child<QComboBox>(panel, "cbb_lang")->currentText(), QStringLiteral("English"));
        QCOMPARE(child<QLabel>(panel, "lbl_ver")->text(), ProgramVersionText());
        // Every field's label says what the field is for.
        for (const QLabel *label : panel.findChildren<QLabel *>()) {
            // Only labels tied to a field by a buddy must have text; the others may be empty.
            QVERIFY2(!label->buddy() || !label->text().isEmpty(), qPrintable(label->objectName()));
        }
        // The code page of text without a Unicode mark, chosen at once.
        auto *codePage = child<QComboBox>(panel, "cbb_ansicp");
        QCOMPARE(codePage->currentText(), QStringLiteral("Cyrillic (1251)"));
        codePage->setCurrentText(QStringLiteral("Greek (1253)"));
        QCOMPARE(AnsiCodePage(), 1253);
        // Ending on 1252 puts the shared code page back to the one cleanup loads the language
        // with.
        codePage->setCurrentText(QStringLiteral("Latin-1 (1252)"));
        QCOMPARE(AnsiCodePage(), 1252);

        // Choosing ID3v2.3 writes 3; a change made elsewhere while the panel
        // is closed shows at the next opening.
        child<QToolButton>(panel, "btn_set2")->click();
        QCOMPARE(panel.CurrentPage(), OptionsPage::Tags);
        child<QRadioButton>(panel, "rb_idv2_3")->click();
        QCOMPARE(Settings().ID3v2Version, 3);
        QTest::keyClick(w.get(), Qt::Key_P, Qt::ControlModifier);
        QVERIFY(!panel.Shown());
        QVERIFY(!panel.isVisibleTo(w.get()));
        // Changed behind the panel's back: the radio button still stands on 2.3 from the click
        // above, so the next opening must read the settings again to show 4.
        Settings().ID3v2Version = 4;
        child<QToolButton>(*w, "toolbtn_set")->click();
        QVERIFY(panel.Shown());
        QVERIFY(child<QRadioButton>(panel, "rb_idv2_4")->isChecked());
        // The page chosen before closing is kept, rather than General as at the start.
        QCOMPARE(panel.CurrentPage(), OptionsPage::Tags);

        // The back button closes and the module's controls come back; a
        // module tab closes it too.
        w->ActivateModule(4);
        QVERIFY(!panel.Shown());
        // The module switch has closed the panel, so this toggle opens it again for the back
        // button to close.
        panel.Toggle();
        child<QToolButton>(panel, "wbtn_back")->click();
        QVERIFY(!panel.Shown());
        QCOMPARE(w->ActiveModule(), 4);
        QVERIFY(child<QWidget>(*w, "Ibtn_export")->isVisibleTo(w.get()));
    }

    void proxyTypeEnablesTheFourFields()
    {
        auto w = makeWindow();
        TOptionsPanel &panel = w->Options();
        panel.Open();
        panel.ShowPage(OptionsPage::Lookup);
        auto *type = child<QComboBox>(panel, "cbb_proxy_type");
        QCOMPARE(type->count(), 5);
        const char *fields[] = {"ed_proxy_serv", "ed_proxy_port", "ed_proxy_user", "ed_proxy_pass"};
        // The list ends on 0 again, so switching the fields off after use is checked as well as
        // their first state.
        for (int t : {0, 1, 2, 3, 4, 0}) {
            type->setCurrentIndex(t);
            QCOMPARE(w->MainSettings().ProxyType, t);
            int enabled = 0;
            for (QLineEdit *e : panel.Page(OptionsPage::Lookup)->findChildren<QLineEdit *>()) {
                // An editable combo box has a line edit of its own inside. Those are told apart by
                // their parent and left out, so only the page's separate edits are counted.
                enabled += e->isEnabled() && !qobject_cast<QComboBox *>(e->parentWidget()) ? 1 : 0;
            }
            for (const char *f : fields) {
                QCOMPARE(child<QLineEdit>(panel, f)->isEnabled(), t != 0);
            }
            // The four proxy fields and the e-mail edit, nothing else.
            QCOMPARE(enabled, t != 0 ? 5 : 1);
        }
        QCOMPARE(child<QLineEdit>(panel, "ed_proxy_pass")->echoMode(), QLineEdit::Password);
    }

    void languageSwitchRetitlesTheWindow()
    {
        auto w = makeWindow();
        TOptionsPanel &panel = w->Options();
        panel.Open();
        auto *lang = child<QComboBox>(panel, "cbb_lang");
        // One entry for each language file that init put into the lang folder.
        QCOMPARE(lang->count(), 2);
        // The choice takes effect at once, in the window as well as in the open panel, so no
        // restart or reopening comes before the checks.
        lang->setCurrentText(QStringLiteral("Deutsch"));
        QCOMPARE(w->MainSettings().LanguageName, QStringLiteral("Deutsch"));
        QCOMPARE(child<QToolButton>(*w, "toolbtn_set")->text(), QStringLiteral("Einstellungen"));
        // The tab shows its text in capitals with padding around it, hence trimmed() and
        // BEARBEITEN for the file's "Bearbeiten".
        QCOMPARE(child<QToolButton>(*w, "MainTab2")->text().trimmed(), QStringLiteral("BEARBEITEN"));
        QCOMPARE(child<QToolButton>(panel, "btn_set1")->text(), QStringLiteral("Allgemein"));
        QCOMPARE(child<QCheckBox>(panel, "cb_natsort")->text(), QStringLiteral("Zahlen nach Wert sortieren"));
        QCOMPARE(child<QToolButton>(*w, "wbtn_min")->toolTip(), QStringLiteral("Minimieren"));
        // Texts the translation lacks stay English; its facts are shown.
        QCOMPARE(child<QToolButton>(panel, "btn_set2")->text(), QStringLiteral("Tags"));
        QCOMPARE(child<QLabel>(panel, "lbl_local")->text(), QStringLiteral("[ Deutsch ]"));
        // Calling clicked() directly takes the place of a mouse click, which works although this
        // window was never shown.
        child<TLinkLabel>(panel, "lbl_lnk_mail")->clicked();
        // The address comes from lang_author_mail in the language file. value(0) gives an empty
        // URL when nothing was opened, so a failure shows as a plain mismatch.
        QCOMPARE(desktop.pages.value(0).toString(),
                 QStringLiteral("mailto:team@example.org?subject=Melodex Translations"));
    }

    void immediateEffects()
    {
        auto w = makeWindow();
        TOptionsPanel &panel = w->Options();
        panel.Open();
        // The track format: the editor and the patterns number with it.
        child<QComboBox>(*w, "cbb_fmt_trk")->setCurrentIndex(3);
        QCOMPARE(Settings().TrackFormat, QStringLiteral("%.4d"));
        QCOMPARE(FormatTrackNumber(7), QStringLiteral("0007"));
        child<QComboBox>(*w, "cbb_fmt_dsk")->setCurrentIndex(1);
        QCOMPARE(Settings().DiscFormat, QStringLiteral("%.2d"));
        // The read mode for the next read, the theme at once.
        child<QComboBox>(panel, "cbb_tagreadmode")->setCurrentIndex(0);
        // In memory the read mode counts from 0 like the combo; only the stored tag_rd is one
        // higher.
        QCOMPARE(int(Settings().TagReadMode()), 0);
        // Colour and font are noted before the switch: the colour must come back exactly with the
        // light theme, and the font must not change with the dark one.
        const QColor light = w->palette().color(QPalette::Window);
        const QFont font = w->font();
        child<QComboBox>(panel, "cbb_theme")->setCurrentIndex(1);
        QVERIFY(Settings().DarkMode);
        // Lightness runs from 0 to 255, so below 100 is clearly a dark window without naming the
        // exact colour.
        QVERIFY(w->palette().color(QPalette::Window).lightness() < 100);
        QCOMPARE(w->font(), font);
        child<QComboBox>(panel, "cbb_theme")->setCurrentIndex(0);
        QCOMPARE(w->palette().color(QPalette::Window), light);
        // The custom cover size asks for the cover-size caption again.
        int sizeChanges = 0;
        connect(&panel, &TOptionsPanel::coverSizeChanged, this, [&] { ++sizeChanges; });
        child<QLineEdit>(panel, "ed_cvr_x")->setText(QStringLiteral("320"));
        QCOMPARE(Settings().CoverWidth, 320);
        // One edit must give exactly one signal.
        QCOMPARE(sizeChanges, 1);
        // An emptied field is no size: the last valid width, 320, stays in force instead of
        // becoming 0.
        child<QLineEdit>(panel, "ed_cvr_x")->setText(QString());
        QCOMPARE(Settings().CoverWidth, 320);
        // Links go to the desktop's browser; the update link checks at once.
        child<TLinkLabel>(panel, "lbl_lnk_1")->clicked();
        // init emptied the list of pages, so entry 0 is the one this click opened.
        QCOMPARE(desktop.pages.value(0), ProductLinkUrl(ProductLink::SoundLibrary, QStringLiteral("English")));
        // The window is never shown in this test, so isVisible would be false for every control.
        // isHidden tells whether the link itself was hidden.
        QVERIFY(!child<TLinkLabel>(panel, "lbl_lnk_1")->isHidden());
        // No address is chosen yet for the product's own pages: those links
        // stay out of sight rather than lead to a placeholder.
        for (const char *name : {"lbl_lnk_2", "lbl_lnk_3", "lbl_lnk_trans"}) {
            QVERIFY2(child<TLinkLabel>(panel, name)->isHidden(), name);
        }
        QVERIFY(child<QToolButton>(panel, "btn_donate")->isHidden());
    }

    // The genre lists behind the editor's drop-down are edited on the
    // "User defined data" page; the editor's genre button leads there.
    void genreListsOnTheUserDataPage()
    {
        // The file keeps the number of genres in Lines and the genres themselves in Line0, Line1
        // and so on, counted from 0.
        setIni(QStringLiteral("UserGenres/Lines"), 1);
        setIni(QStringLiteral("UserGenres/Line0"), QStringLiteral("Nordic Ambient"));
        auto w = makeWindow();
        TOptionsPanel &panel = w->Options();
        // The page can be reached and used while the panel is closed, which the check of Shown
        // further down relies on.
        QWidget *page = panel.Page(OptionsPage::UserData);
        auto *user = page->findChild<QListWidget *>(QStringLiteral("BoxUsrGenresV"));
        QVERIFY(user);
        QVERIFY(page->findChild<QListWidget *>(QStringLiteral("BoxGenresV")));
        QCOMPARE(user->count(), 1);
        QCOMPARE(user->item(0)->text(), QStringLiteral("Nordic Ambient"));
        auto *genre = w->findChild<QComboBox *>(QStringLiteral("taged_genre"));
        // Entry 0 of the drop-down is not a user genre: the first user genre stands at 1 and the
        // one added below at 2.
        QCOMPARE(genre->itemText(1), QStringLiteral("Nordic Ambient"));
        // A genre added there is offered by the editor at once and kept.
        page->findChild<QToolButton *>(QStringLiteral("btn_genre_add"))->click();
        // Compared with the list's own new row, so the test does not depend on the name a new
        // genre gets.
        QCOMPARE(genre->itemText(2), user->item(1)->text());
        QCOMPARE(w->MainSettings().UserGenres.size(), 2);
        QVERIFY(!panel.Shown());
        // The panel would otherwise open on its current page; the genre button must bring the user
        // data page to the front itself.
        child<QToolButton>(*w, "toolbtn_genres")->click();
        QVERIFY(panel.Shown());
        QCOMPARE(panel.CurrentPage(), OptionsPage::UserData);
    }

    void coverFolderPicker()
    {
        auto w = makeWindow();
        TOptionsPanel &panel = w->Options();
        TAnsweringDialogs dialogs;
        panel.SetDialogs(&dialogs);
        panel.Open();
        auto *edit = child<QLineEdit>(panel, "ed_coverpath");
        edit->setText(QStringLiteral("/srv/old/"));
        child<QToolButton>(panel, "ibtn_brws5")->click(); // cancelled
        // The picker starts from the folder in the edit, even when that was typed and not picked.
        QCOMPARE(dialogs.lastStart, QStringLiteral("/srv/old/"));
        QCOMPARE(edit->text(), QStringLiteral("/srv/old/"));
        // From here on the dialog answers with a folder, so the same button now takes the path
        // that accepts one.
        dialogs.answer = dir->path();
        child<QToolButton>(panel, "ibtn_brws5")->click();
        // The cover path gets a closing slash, while StartFolder below keeps the folder as it was
        // picked: "/tmp/x" becomes "/tmp/x/" in the edit only.
        QCOMPARE(edit->text(), dir->path() + QLatin1Char('/'));
        QCOMPARE(w->MainSettings().CoverPath, dir->path() + QLatin1Char('/'));
        QCOMPARE(Settings().StartFolder, dir->path());
    }

    // Every option changed in the panel is in the file after the window
    // closes, and a new window shows it again; the password never stands in
    // the file.
    void settingsWrittenAtExit()
    {
        {
            // The inner block ends this window's life before the file is read, so the checks see
            // what was written and not what a live window still holds.
            auto w = makeWindow();
            TOptionsPanel &panel = w->Options();
            panel.Open();
            child<QCheckBox>(panel, "cb_lastpath")->setChecked(true);
            child<QCheckBox>(panel, "cb_natsort")->setChecked(false);
            child<QCheckBox>(panel, "cb_selnext")->setChecked(false);
            child<QCheckBox>(panel, "cb_autorename")->setChecked(false);
            child<QLineEdit>(panel, "ed_renext")->setText(QStringLiteral("*.lrc *.cue"));
            child<QCheckBox>(panel, "cb_nativeframe")->setChecked(true);
            // Index 0 is expected in the file as tag_rd 1, since the stored value counts from 1.
            child<QComboBox>(panel, "cbb_tagreadmode")->setCurrentIndex(0);
            child<QRadioButton>(panel, "rb_idv2_4")->click();
            child<QCheckBox>(panel, "cb_utf16s")->setChecked(false);
            child<QCheckBox>(panel, "cb_flacreduce")->setChecked(true);
            // The file gets the field name behind this entry, MIXARTIST, not its index.
            child<QComboBox>(panel, "cbb_vorbrmx")->setCurrentIndex(0);
            child<QLineEdit>(panel, "ed_covern")->setText(QStringLiteral("folder"));
            child<QLineEdit>(panel, "ed_cvr_y")->setText(QStringLiteral("480"));
            child<TFlatSpinEditInteger>(panel, "ed_cvr_qual")->SetValue(90);
            child<QComboBox>(panel, "cbb_proxy_type")->setCurrentIndex(4);
            child<QLineEdit>(panel, "ed_proxy_serv")->setText(QStringLiteral("socks.lan"));
            child<QLineEdit>(panel, "ed_proxy_port")->setText(QStringLiteral("1080"));
            child<QLineEdit>(panel, "ed_proxy_pass")->setText(QStringLiteral("s3cret"));
            auto *mb = child<QComboBox>(panel, "cbb_mb_server");
            QCOMPARE(mb->count(), 2); // the service's main and beta servers
            QCOMPARE(mb->itemText(1), QStringLiteral("beta.musicbrainz.org"));
            // Typed text that is not among the two offered servers must be kept as well.
            mb->setEditText(QStringLiteral("mb.lan"));
            child<QLineEdit>(panel, "ed_fd_mail")->setText(QStringLiteral("me@example.org"));
            // This combo is looked up in the whole window and not in the panel, yet its choice
            // goes into the same file.
            child<QComboBox>(*w, "cbb_fmt_trk")->setCurrentIndex(0);
            // Closing is what saves the settings, so it has to come after the last change.
            w->close();
        }
        QSettings s(ini(), QSettings::IniFormat);
        // The values are compared as the text that stands in the file: switches are written as 1
        // or 0, and numbers in plain digits.
        const struct {
            const char *key;
            const char *value;
        } expected[] = {
            {"Settings/LastFolderAutoopen", "1"}, {"Settings/NatSorting", "0"},
            {"Settings/SelectNextFile", "0"},     {"Settings/AutorenameSupport", "0"},
            {"Settings/RenameSupportExt", "*.lrc *.cue"}, {"Settings/NativeFrame", "1"},
            {"Settings/tag_rd", "1"},             {"Settings/ID3v2Version", "4"},
            {"Settings/ID3v2_unicode", "0"},      {"Settings/ReduceFlacPadding", "1"},
            {"Settings/VorbisRemixed", "MIXARTIST"}, {"Settings/CoverName", "folder"},
            {"Settings/CoverHeight", "480"},      {"Settings/CoverQuality", "90"},
            {"Freedb/UseProxy", "4"},             {"Freedb/Proxy", "socks.lan"},
            {"Freedb/ProxyPort", "1080"},         {"Freedb/MBServer", "mb.lan"},
            {"Freedb/Mail", "me@example.org"},    {"Settings/TrackFormat", "%.1d"},
        };
        for (const auto &e : expected) {
            QCOMPARE(s.value(QLatin1String(e.key)).toString(), QString::fromLatin1(e.value));
        }
        // Searching the raw bytes finds the password under whatever key it might stand.
        QFile raw(ini());
        QVERIFY(raw.open(QIODevice::ReadOnly));
        QVERIFY(!raw.readAll().contains("s3cret"));

        // A second window on the same file proves the way back: the values are read again and
        // applied.
        auto again = makeWindow();
        again->Options().Open();
        QVERIFY(!child<QCheckBox>(again->Options(), "cb_natsort")->isChecked());
        QCOMPARE(child<QComboBox>(again->Options(), "cbb_proxy_type")->currentIndex(), 4);
        // The stored native frame must already be in use when the window is built, without
        // touching the check box.
        QVERIFY(again->Frame().Native());
        QVERIFY(!again->windowFlags().testFlag(Qt::FramelessWindowHint));
    }

    // Follows the window through its own frame: normal, maximised by button, restored by double
    // click, maximised from outside and closed. The normal bounds must survive all of it, as they
    // are what the file gets.
    void ownFrame()
    {
        auto w = makeWindow();
        TOwnFrame &frame = w->Frame();
        QVERIFY(!frame.Native());
        QVERIFY(w->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(child<QWidget>(*w, "PP_top")->isVisibleTo(w.get()));
        QCOMPARE(w->minimumSize(), QSize(800, 560));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto *grip = child<QWidget>(*w, "img_grip_corner");
        QVERIFY(grip->isVisible());
        // With its own frame the window has its own corner grip, so the status bar's must be off
        // or there would be two.
        QVERIFY(!w->statusBar()->isSizeGripEnabled());

        // Maximise and restore: the normal bounds are what the settings keep.
        w->move(60, 40);
        w->resize(900, 620);
        // Gives the window system time to carry out the move and the resize before the bounds are
        // read.
        QTest::qWait(20);
        // Read back rather than assumed to be 60, 40, 900, 620, since the window manager may place
        // the window differently.
        const QRect normal = frame.CurrentBounds();
        child<QToolButton>(*w, "wbtn_max")->click();
        // Maximising may be finished by the window manager after the click returns, so the state
        // is polled.
        QTRY_VERIFY(w->isMaximized());
        QVERIFY(!grip->isVisible());
        // While maximised, the bounds to save stay those from before and not the size of the
        // screen.
        QCOMPARE(frame.BoundsToSave(), normal);
        // The same button now restores, so its hint changes with the state.
        QCOMPARE(child<QToolButton>(*w, "wbtn_max")->toolTip(), Language().Text(QStringLiteral("dlg_main_but_restore_h")));
        // The window menu: restore is there while maximised, maximise is not.
        frame.ShowWindowMenu(w->mapToGlobal(QPoint(10, 10)));
        QMenu *menu = frame.WindowMenu();
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(menu->findChild<QAction *>(QStringLiteral("act_window_restore"))->isEnabled());
        QVERIFY(!menu->findChild<QAction *>(QStringLiteral("act_window_max"))->isEnabled());
        menu->hide();
        // A double click on the tab row restores.
        QWidget *tabRow = child<QWidget>(*w, "tb_navi_top");
        // Aims 5 pixels inside the right edge; without a point the double click would go to the
        // middle of the row.
        QTest::mouseDClick(tabRow, Qt::LeftButton, {}, QPoint(tabRow->width() - 5, 5));
        QTRY_VERIFY(!w->isMaximized());
        QTRY_VERIFY(grip->isVisible());
        // A maximise the window manager makes keeps them too.
        w->showMaximized();
        QTRY_VERIFY(w->isMaximized());
        QCOMPARE(frame.BoundsToSave(), normal);
        w->close();
        QSettings s(ini(), QSettings::IniFormat);
        // The window is closed while maximised, so the file gets the flag together with the normal
        // bounds.
        QCOMPARE(s.value(QStringLiteral("Settings/wd_max")).toString(), QStringLiteral("1"));
        // wd_y holds the distance from the left and wd_x the one from the top: bounds at left 60
        // and top 40 are stored as wd_y 60 and wd_x 40.
        QCOMPARE(s.value(QStringLiteral("Settings/wd_y")).toInt(), normal.left());
        QCOMPARE(s.value(QStringLiteral("Settings/wd_x")).toInt(), normal.top());
        QCOMPARE(s.value(QStringLiteral("Settings/wd_w")).toInt(), normal.width());
    }

    // Switches the frame of a window on screen to native and back, with no restart between.
    void nativeFrameAtOnce()
    {
        auto w = makeWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->Options().Open();
        child<QCheckBox>(w->Options(), "cb_nativeframe")->setChecked(true);
        QVERIFY(w->Frame().Native());
        QVERIFY(!w->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(!child<QWidget>(*w, "PP_top")->isVisibleTo(w.get()));
        // Qt hides a window when its flags change, so the switch has to show it again.
        QVERIFY(w->isVisible());
        // The native frame goes with the status bar's grip, the reverse of what the own frame
        // uses.
        QVERIFY(w->statusBar()->isSizeGripEnabled());
        child<QCheckBox>(w->Options(), "cb_nativeframe")->setChecked(false);
        QVERIFY(w->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(child<QWidget>(*w, "PP_top")->isVisibleTo(w.get()));
    }

    void iconDoubleClickEndsTheProgram()
    {
        auto w = makeWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QTest::mouseDClick(child<QWidget>(*w, "img1"), Qt::LeftButton);
        // The window may close only after the double click has returned, so this polls.
        QTRY_VERIFY(!w->isVisible());
        QVERIFY(QFile::exists(ini())); // the settings were written on the way out
        // The double click must not leave the window menu open behind the closed window.
        QVERIFY(!w->Frame().WindowMenu()->isVisible());
    }
};

QTEST_MAIN(OptionsPanelTest)
#include "optionspanel_qtest.moc"
