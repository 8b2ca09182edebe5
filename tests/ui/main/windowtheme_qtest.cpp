// The window in the light and the dark theme: every text it shows reads
// against its background (4.5:1 at least, computed from the colours the
// widgets paint with and the list's own colours), the theme switches while
// the program runs and every window follows, and the choice survives a
// restart.

#include "controls/skins.h"
#include "controls/theme.h"
#include "script/settings.h"
#include "ui/main/core/language.h"
#include "ui/main/core/previewplayer.h"
#include "ui/main/core/resultslog.h"
#include "ui/main/core/settingsfile.h"
#include "ui/main/desktop.h"
#include "ui/main/listdelegate.h"
#include "ui/main/mainwindow.h"
#include "ui/main/optionspanel.h"
#include "ui/main/windowskin.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// Claims that each page was opened and drops the launcher progress, so that the window under test
// changes nothing on the real desktop.
class TQuietDesktop : public TDesktop {
public:
    bool OpenPage(const QUrl &) override { return true; }
    void LauncherProgress(bool, double) override {}
};

TColor colourOf(const QColor &c)
{
    return FromQColor(c);
}

// What a widget's own fill leaves under its children: the first ancestor
// that fills itself, or the window.
TColor faceUnder(const QWidget *w)
{
    // Starts at the parent, not at w: a widget's own fill is the caller's matter, as with the
    // labels in shortfalls().
    for (const QWidget *up = w->parentWidget(); up; up = up->parentWidget()) {
        if (up->autoFillBackground() || up->isWindow()) {
            return colourOf(up->palette().color(up->backgroundRole()));
        }
    }
    // Reached only when w has no parent. In any other case the loop returns, since the topmost
    // ancestor is always a window.
    return colourOf(w->palette().color(QPalette::Window));
}

// The face of a button in its current state: its strip's frame where the
// frame is drawn, the link style's fill, the default style's face, or what
// lies under it.
bool isCheck(const QAbstractButton *b)
{
    // Check boxes and radio buttons draw their text straight on what lies under them, in the
    // WindowText colour, so both helpers below treat them apart from the push buttons.
    return qobject_cast<const QCheckBox *>(b) || qobject_cast<const QRadioButton *>(b);
}

// The order of the cases matters: a strip is looked at before the button style, and a button with
// a strip never falls through to the style colours. buttonText() uses the same test for "down", so
// that text and face belong to the same state.
TColor buttonFace(const QAbstractButton *b)
{
    if (isCheck(b)) {
        return faceUnder(b);
    }
    const bool down = b->isChecked() || b->isDown();
    const QImage strip = b->property("ImgNormal").value<QImage>();
    if (!strip.isNull()) {
        // The strip holds four frames side by side; frame 0 is the normal one and frame 2 the
        // pressed or checked one. The sample is the middle of the frame: in a strip of 80 by 20,
        // fw is 20 and a pressed button is read at x = 2 * 20 + 10 = 50, y = 10.
        const int fw = strip.width() / 4;
        const QColor frame = strip.pixelColor((down ? 2 : 0) * fw + fw / 2, strip.height() / 2);
        // The Transparent property hides the frame only while the button is up; a pressed or
        // checked one still counts as drawn. A frame pixel that is not fully opaque is not blended
        // either: the face under the button is taken instead.
        const bool seeThrough = !down && b->property("Transparent").toBool();
        if (frame.alpha() == 255 && !seeThrough) {
            return colourOf(frame);
        }
        return faceUnder(b);
    }
    switch (ButtonStyleOf(b)) {
    case TXButtonStyle::bsDefault:
        // These faces are written out per theme rather than read from the button, so a change to
        // how the default style is painted has to be repeated here.
        if (down) {
            return ThemeIsDark() ? 0x464033 : 0xFFE7BF;
        }
        return ThemeIsDark() ? 0x584D41 : 0xEEE9E2;
    default:
        // The property is set only on buttons with a fill of their own; without it the text stands
        // on the ancestor's face.
        if (b->property("ColorBackground").isValid()) {
            return colourOf(b->property("ColorBackground").value<QColor>());
        }
        return faceUnder(b);
    }
}

TColor buttonText(const QAbstractButton *b)
{
    if (isCheck(b)) {
        return colourOf(b->palette().color(QPalette::WindowText));
    }
    const bool down = b->isChecked() || b->isDown();
    // ColorDown replaces the palette's text colour only while the button is pressed or checked,
    // and only if it was set at all.
    if (down && b->property("ColorDown").isValid()) {
        return colourOf(b->property("ColorDown").value<QColor>());
    }
    return colourOf(b->palette().color(QPalette::ButtonText));
}

} // namespace

// The theme belongs to the whole process and outlives the window that set it. A test therefore
// gets its starting theme by building a window over a known settings file, not by relying on what
// the test before it left.
class WindowThemeTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    // The windows get only a raw pointer to it, so it has to outlive them. They are locals of the
    // test functions, and init() replaces the store only between tests.
    std::unique_ptr<TSettingsFile> store;
    TQuietDesktop desktop;

    // Tests write this file directly through QSettings, and the store made in init() works on the
    // same path.
    QString ini() const { return dir->filePath(QStringLiteral("Aurelo.ini")); }

    // The stored theme takes effect while the window is built, so a test must write its choice to
    // the file before calling this. The preview engine is the soundless one.
    std::unique_ptr<TMain> makeWindow()
    {
        TMainEnvironment env;
        env.settingsFile = store.get();
        env.desktop = &desktop;
        env.dataDir = dir->path();
        env.makePreview = [] { return std::make_unique<FakePreviewEngine>(); };
        return std::make_unique<TMain>(env);
    }

    // Every text on view that must read: labels, buttons, edits and boxes.
    // Disabled controls and empty texts are left out, as the guidelines
    // leave them.
    static QStringList shortfalls(QWidget &window)
    {
        // Holds one line per failure, with the object name, the text, both colours in hexadecimal
        // and the ratio to two places. An empty list means that everything shown reads.
        QStringList found;
        auto check = [&found](const QWidget *w, TColor text, TColor back, const QString &what) {
            const double ratio = ContrastRatio(text, back);
            if (ratio < 4.5) {
                found << QStringLiteral("%1 \"%2\": %3 on %4 = %5:1")
                             .arg(w->objectName(), what, QString::number(text, 16), QString::number(back, 16),
                                  QString::number(ratio, 'f', 2));
            }
        };
        for (QWidget *w : window.findChildren<QWidget *>()) {
            // Widgets on a page that is not showing are invisible and skipped, so one call covers
            // only what the window shows at that moment. The caller has to bring up each page and
            // call again.
            if (!w->isVisible() || !w->isEnabled()) {
                continue;
            }
            if (auto *label = qobject_cast<QLabel *>(w)) {
                if (!label->text().trimmed().isEmpty()) {
                    // A label that fills itself is judged against its own fill; otherwise the
                    // nearest filled ancestor counts.
                    check(w, colourOf(label->palette().color(label->foregroundRole())),
                          label->autoFillBackground() ? colourOf(label->palette().color(label->backgroundRole()))
                                                      : faceUnder(label),
                          label->text());
                }
            } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
                // A tool button set to icon only may still carry a text, but does not draw it, so
                // there is nothing to read.
                const auto *tool = qobject_cast<QToolButton *>(button);
                if (!button->text().trimmed().isEmpty() &&
                    !(tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)) {
                    check(w, buttonText(button), buttonFace(button), button->text());
                }
            } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
                // The text colour is checked even when the edit is empty, since it applies as soon
                // as something is typed. The placeholder is checked only when it is what the edit
                // shows.
                const TColor base = colourOf(edit->palette().color(QPalette::Base));
                check(w, colourOf(edit->palette().color(QPalette::Text)), base, edit->text());
                if (edit->text().isEmpty() && !edit->placeholderText().isEmpty()) {
                    check(w, colourOf(edit->palette().color(QPalette::PlaceholderText)), base, edit->placeholderText());
                }
            } else if (auto *combo = qobject_cast<QComboBox *>(w); combo && !combo->isEditable()) {
                // Only for boxes that cannot be edited. An editable one has a line edit as a
                // child, which this loop meets on its own.
                check(w, colourOf(combo->palette().color(QPalette::ButtonText)),
                      colourOf(combo->palette().color(QPalette::Base)), combo->currentText());
            }
        }
        return found;
    }

private Q_SLOTS:
    // Runs before each test function. The new folder has no settings file yet, so each test starts
    // from the defaults, which switchesWhileRunning() and survivesRestart() count on being light.
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        store = std::make_unique<TSettingsFile>(ini(), nullptr);
        // QFile::copy does not create folders, so lang has to exist before the language file goes
        // in. The window looks for it under the same folder, passed as dataDir.
        QDir().mkpath(dir->filePath(QStringLiteral("lang")));
        QVERIFY(QFile::copy(QStringLiteral(MELODEX_BUILD_DIR "/lang/English.lng"),
                            dir->filePath(QStringLiteral("lang/English.lng"))));
    }

    void textsReadInBothThemes()
    {
        for (const bool dark : {false, true}) {
            {
                // The inner block is needed: QSettings writes its changes out when it is
                // destroyed, so the file is complete before the window is built.
                QSettings s(ini(), QSettings::IniFormat);
                s.setValue(QStringLiteral("Settings/DarkTheme"), dark ? 1 : 0);
            }
            auto w = makeWindow();
            // Checks the premise. If the stored choice had no effect, both rounds would measure
            // the same theme and the dark one would pass untested.
            QCOMPARE(ThemeIsDark(), dark);
            w->show();
            // shortfalls() skips invisible widgets, so over a window that was never shown it would
            // find nothing and the test would pass without checking anything.
            QVERIFY(QTest::qWaitForWindowExposed(w.get()));
            QStringList found;
            // Each module, the results log, and each page of the options.
            for (int module = 1; module <= 5; ++module) {
                w->ActivateModule(module);
                found << shortfalls(*w);
            }
            w->ShowLog();
            found << shortfalls(*w);
            w->ShowFileList();
            w->Options().Open();
            for (int page = 0; page < OptionsPageCount; ++page) {
                w->Options().ShowPage(OptionsPage(page));
                found << shortfalls(*w);
            }
            // Widgets outside the pages are visible in several passes, and their failures come
            // back with the same wording each time; one line for each is enough.
            found.removeDuplicates();
            QVERIFY2(found.isEmpty(), qPrintable((dark ? QStringLiteral("dark: ") : QStringLiteral("light: ")) +
                                                 found.join(QStringLiteral("; "))));
        }
    }

    // The list's and the log's own colours: every row kind with every
    // column's text, group rows, the playing row and the selection.
    void listColoursRead()
    {
        for (const bool dark : {false, true}) {
            {
                QSettings s(ini(), QSettings::IniFormat);
                s.setValue(QStringLiteral("Settings/DarkTheme"), dark ? 1 : 0);
            }
            // The window need not be shown here, but it must exist: building it installs the theme
            // that the static colour functions of TListDelegate answer for.
            auto w = makeWindow();
            const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
            // Rows 0 and 1 stand for the two alternating shades. With failed on and off that makes
            // four backgrounds, and each of the four columns is tried on each of them.
            for (int row = 0; row < 2; ++row) {
                for (const bool failed : {false, true}) {
                    const QColor back = TListDelegate::RowColor(row, failed);
                    // TextColor() is given the background as well, so the colour tested is the one
                    // chosen for that very shade.
                    for (int column : {1, 2, 10, 11}) {
                        QVERIFY2(ContrastRatio(colourOf(TListDelegate::TextColor(column, back)), colourOf(back)) >= 4.5,
                                 qPrintable(QStringLiteral("%1 row %2 column %3").arg(theme).arg(row).arg(column)));
                    }
                }
            }
            const TColor group = colourOf(TListDelegate::GroupRowColor());
            QVERIFY(ContrastRatio(colourOf(TListDelegate::GroupTextColor()), group) >= 4.5);
            QVERIFY(ContrastRatio(colourOf(TListDelegate::GroupCountColor()), group) >= 4.5);
            // The playing row has a pair of colours, and its text has to read on both, not just on
            // their average.
            for (const QColor &end :
                 {TListDelegate::PlayingRowColors().first, TListDelegate::PlayingRowColors().second}) {
                QVERIFY(ContrastRatio(colourOf(TListDelegate::PlayingTextColor()), colourOf(end)) >= 4.5);
            }
            // The selection colours are read from the list widget's own palette, because that is
            // what paints them.
            QWidget *tree = w->findChild<QWidget *>(QStringLiteral("FileBoxV"));
            QVERIFY(tree);
            QVERIFY(ContrastRatio(colourOf(tree->palette().color(QPalette::HighlightedText)),
                                  colourOf(tree->palette().color(QPalette::Highlight))) >= 4.5);
            // A renamer's log: every status on both row shades.
            ResultsLog &log = w->Log();
            log.UpdateLogView(1, nullptr);
            const char *statuses[] = {"OK", "str_ren02", "str_ren03", "str_ren04"};
            for (const char *status : statuses) {
                LogRow row;
                row.t2 = QStringLiteral("a.wav");
                // "OK" is stored as it is, while the others are language keys and have to be
                // turned into the shown text first: t3 holds what the user reads, not the key.
                row.t3 = QString::fromLatin1(status) == QLatin1String("OK")
                             ? QStringLiteral("OK")
                             : Language().Text(QString::fromLatin1(status));
                row.ctext = QStringLiteral("Folder/");
                row.stext = QStringLiteral("b.wav");
                log.AddRow(std::move(row));
            }
            auto *view = w->findChild<QAbstractItemView *>(QStringLiteral("LogBoxV"));
            QVERIFY(view);
            const QAbstractItemModel *model = view->model();
            for (int r = 0; r < model->rowCount(); ++r) {
                for (int c = 0; c < model->columnCount(); ++c) {
                    const QModelIndex i = model->index(r, c);
                    // Both colours come from the model's roles, cell by cell, so the pair compared
                    // is the one the view is handed for that cell.
                    const TColor fg = colourOf(i.data(Qt::ForegroundRole).value<QColor>());
                    const TColor bg = colourOf(i.data(Qt::BackgroundRole).value<QColor>());
                    QVERIFY2(ContrastRatio(fg, bg) >= 4.5,
                             qPrintable(QStringLiteral("%1 log %2,%3").arg(theme).arg(r).arg(c)));
                    // A selected row puts the same text colour on the highlight instead of the row
                    // shade, so that pair is tested too. Cells without text have nothing to read
                    // there.
                    if (!log.BoxText(r, c).isEmpty()) {
                        QVERIFY(ContrastRatio(fg, ThemeColors().Highlight) >= 4.5);
                    }
                }
            }
        }
    }

    // The switch: at once, in every open window, the skin with it; the
    // palette copy of the picture code follows.
    void switchesWhileRunning()
    {
        auto w = makeWindow();
        w->show();
        // Created after w and on the stack, so it is destroyed before w. In the other order its
        // parent would delete an object that was not allocated on the heap.
        QDialog open(w.get());
        auto *dialogEdit = new QLineEdit(&open);
        open.show();
        QVERIFY(!ThemeIsDark());
        auto *tab = w->findChild<QAbstractButton *>(QStringLiteral("MainTab2"));
        QVERIFY(tab);
        // Reads the strip from the property again on each call, since a switch of theme has to put
        // a new one there; an image kept from before would go on showing the old colour. Pixel (5,
        // 5) samples the background of the first frame.
        auto tabColour = [tab] {
            const QImage strip = tab->property("ImgNormal").value<QImage>();
            return colourOf(strip.pixelColor(5, 5));
        };
        QCOMPARE(tabColour(), ThemePalette(false).TitleBar);
        auto *theme = w->findChild<QComboBox *>(QStringLiteral("cbb_theme"));
        QVERIFY(theme);
        // Index 1 is dark and 0 is light. The checks follow without running the event loop, so the
        // whole switch has to be finished when this call returns.
        theme->setCurrentIndex(1);
        const TThemeColors dark = ThemePalette(true);
        QVERIFY(ThemeIsDark());
        // The script settings keep their own copy of the mode and the palette, and these can fall
        // behind if a switch updates only the widgets.
        QVERIFY(Settings().DarkMode);
        QCOMPARE(Settings().ThemeColors, dark);
        QCOMPARE(w->palette().color(QPalette::Window), ToQColor(dark.MainBackground));
        // The dialog was open before the switch and has to follow. Its background is a different
        // palette entry from the main window's: SurfaceAlt, not MainBackground.
        QCOMPARE(open.palette().color(QPalette::Window), ToQColor(dark.SurfaceAlt));
        QCOMPARE(dialogEdit->palette().color(QPalette::Base), ToQColor(dark.Window));
        QCOMPARE(tabColour(), dark.TitleBar);
        QCOMPARE(colourOf(TListDelegate::RowColor(1, false)), dark.Window);
        QVERIFY(shortfalls(*w).isEmpty());
        // Switching back shows that nothing dark stays behind in the palette or the skin.
        theme->setCurrentIndex(0);
        QVERIFY(!ThemeIsDark());
        QCOMPARE(w->palette().color(QPalette::Window), ToQColor(ThemePalette(false).MainBackground));
        QCOMPARE(tabColour(), ThemePalette(false).TitleBar);
    }

    void survivesRestart()
    {
        {
            auto w = makeWindow();
            QVERIFY(!ThemeIsDark());
            w->findChild<QComboBox *>(QStringLiteral("cbb_theme"))->setCurrentIndex(1);
            // The window is closed and, at the end of the block, destroyed before the file is
            // read, as when the program ends.
            w->close();
        }
        QSettings s(ini(), QSettings::IniFormat);
        QCOMPARE(s.value(QStringLiteral("Settings/DarkTheme")).toString(), QStringLiteral("1"));
        // The last window left the theme dark: start the next from light to
        // see the stored choice take effect.
        InstallTheme(false);
        auto w = makeWindow();
        QVERIFY(ThemeIsDark());
        QCOMPARE(w->palette().color(QPalette::Window), ToQColor(ThemePalette(true).MainBackground));
        QCOMPARE(w->findChild<QComboBox *>(QStringLiteral("cbb_theme"))->currentIndex(), 1);
        // The strip to compare with is built at scale 1.0, so the test expects the window to have
        // made its own skin at that scale.
        QCOMPARE(w->Skin().Skins().modeStrip, BuildSkins(ThemePalette(true), true, 1.0).modeStrip);
    }
};

QTEST_MAIN(WindowThemeTest)
#include "windowtheme_qtest.moc"
