// The window's side of the MusicBrainz and Discogs lookups: the release-format
// button and its menu, the code box that answers later without a nested
// loop, and the options and hooks taken from the window.

#include "script/settings.h"
#include "ui/main/core/mainsettings.h"
#include "ui/main/desktop.h"
#include "ui/main/mainwindow.h"
#include "ui/online/discogsui.h"

#include <QAccessible>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Records each address that gets as far as the desktop and reports success, so a test can tell a
// page that was opened from one refused earlier, and no browser starts.
class RecordingDesktop : public TDesktop {
public:
    QList<QUrl> opened;
    bool OpenPage(const QUrl &url) override
    {
        opened << url;
        return true;
    }
    void LauncherProgress(bool, double) override {}
};

class DiscogsUiTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void formatButtonKeepsFormatsAndNamesTheRestAny()
    {
        const QString any = QStringLiteral("Any format");
        struct Case {
            QString stored;
            QString caption;
            const char *why;
        } cases[] = {
            {QStringLiteral("Vinyl"), QStringLiteral("Vinyl"), "a format stays"},
            {QStringLiteral("lp"), QStringLiteral("lp"), "compared without case"},
            {QStringLiteral("Releases"), any, "no format: the any-format text"},
            {QString(), any, "empty"},
        };
        for (const Case &c : cases) {
            TDiscogsFormatButton button;
            // The stored caption is set first and the language applied after it. That second call
            // decides: a known format stays as it was written, so "lp" is not turned into "LP",
            // and anything else becomes the any-format text.
            button.SetCaption(c.stored);
            button.ApplyLanguage(any, QStringLiteral("Release format"));
            QVERIFY2(button.Caption() == c.caption, c.why);
            // The filter is the caption in lower case, so "Vinyl" gives "vinyl" and the any-format
            // text gives "any format".
            QCOMPARE(button.Filter(), c.caption.toLower());
        }
    }

    void menuChoosesAndMarksTheCaption()
    {
        TDiscogsFormatButton button;
        button.ApplyLanguage(QStringLiteral("Any format"), QStringLiteral("Release format"));
        QMenu *menu = button.FormatMenu();
        QStringList items;
        for (QAction *a : menu->actions()) {
            items << a->text();
        }
        // The order counts as well as the texts: the checks below pick items by position, 2 for
        // Vinyl, 4 for LP and 0 for any format.
        QCOMPARE(items, (QStringList{QStringLiteral("Any format"), QStringLiteral("CD"), QStringLiteral("Vinyl"),
                                     QStringLiteral("File"), QStringLiteral("LP")}));

        QSignalSpy chosen(&button, &TDiscogsFormatButton::formatChosen);
        // One choice has to change the caption and send the signal exactly once, with the format's
        // text as its argument.
        menu->actions().at(2)->trigger();
        QCOMPARE(button.Caption(), QStringLiteral("Vinyl"));
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.at(0).at(0).toString(), QStringLiteral("Vinyl"));

        // Opening the menu marks the caption's item, else All.
        struct Case {
            QString caption;
            int checked;
        } cases[] = {{QStringLiteral("Vinyl"), 2}, {QStringLiteral("LP"), 4}, {QStringLiteral("Any format"), 0}};
        for (const Case &c : cases) {
            button.SetCaption(c.caption);
            // The mark is brought up to date when the menu is about to show, so sending that
            // signal by hand is enough and no menu has to pop up. SetCaption() alone is not
            // expected to move the mark.
            Q_EMIT menu->aboutToShow();
            QCOMPARE(button.CheckedItem(), menu->actions().at(c.checked));
        }

        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&button);
        QVERIFY(a != nullptr);
        // A screen reader gets the second text of ApplyLanguage(), which says what the button is
        // for, and not the caption, which is only the current choice.
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Release format"));
    }

    void askTextAnswersOnceLaterWithoutWaiting()
    {
        QWidget parent;
        struct Case {
            bool accept;
            QString typed;
        } cases[] = {{true, QStringLiteral("V123")}, {false, QStringLiteral("ignored")}};
        for (const Case &c : cases) {
            QList<QPair<bool, QString>> answers;
            // The callback holds answers by reference, which works because the box is accepted or
            // rejected before this round of the loop ends.
            AskTextLater(&parent, QStringLiteral("Melodex"), QStringLiteral("Enter the code:"),
                         [&](bool ok, const QString &text) { answers.append({ok, text}); });
            // The call has returned; the box is open, nobody waited.
            QVERIFY(answers.isEmpty());
            auto *box = parent.findChild<QInputDialog *>(QStringLiteral("ask_text"));
            QVERIFY(box != nullptr);
            QCOMPARE(box->windowTitle(), QStringLiteral("Melodex"));
            QCOMPARE(box->labelText(), QStringLiteral("Enter the code:"));
            // Checked in the second round too, where it shows that the text typed in the first box
            // does not come back.
            QVERIFY(box->textValue().isEmpty());
            box->setTextValue(c.typed);
            if (c.accept) {
                box->accept();
            } else {
                box->reject();
            }
            // No events are handled in between, so the answer has to arrive from within accept()
            // or reject().
            QCOMPARE(answers.size(), 1);
            QCOMPARE(answers[0].first, c.accept);
            // After a cancel only the false flag counts; the text that comes with it is left open.
            if (c.accept) {
                QCOMPARE(answers[0].second, c.typed);
            }
            QTest::qWait(20); // the box deletes itself
            QVERIFY(parent.findChild<QInputDialog *>(QStringLiteral("ask_text")) == nullptr);
            // The box has been deleted by now, and that must not call back a second time.
            QCOMPARE(answers.size(), 1);
        }
    }

    void optionsAndHooksFromTheWindow()
    {
        TMainSettings s;
        s.MusicBrainzServer = QStringLiteral("beta.musicbrainz.org");
        s.DiscogsConsumerKey = QStringLiteral("key");
        s.DiscogsConsumerSecret = QStringLiteral("secret");
        QCOMPARE(MusicBrainzOptionsFromSettings(s).Server, QStringLiteral("https://beta.musicbrainz.org"));
        TSettings shared;
        shared.DiscogsMoveThe = false;
        shared.DiscogsVinyl = true;
        // The options draw on two sources: the consumer key and secret come from the window's
        // settings, the two flags from the script settings. The any-format text is lowered, the
        // same form that the button's Filter() returns, so the two can be compared.
        const TDiscogsOptions o = DiscogsOptionsFromSettings(s, shared, QStringLiteral("Any Format"));
        QCOMPARE(o.Consumer.Key, QStringLiteral("key"));
        QCOMPARE(o.Consumer.Secret, QStringLiteral("secret"));
        QVERIFY(!o.MoveThe);
        QVERIFY(o.Vinyl);
        QCOMPARE(o.AnyFormat, QStringLiteral("any format"));

        QTemporaryDir dir;
        QDir().mkpath(dir.filePath(QStringLiteral("lang")));
        QVERIFY(QFile::copy(QStringLiteral(MELODEX_BUILD_DIR "/lang/English.lng"),
                            dir.filePath(QStringLiteral("lang/English.lng"))));
        RecordingDesktop desktop;
        TMainEnvironment env;
        env.dataDir = dir.path();
        env.desktop = &desktop;
        // Declared after the folder, the desktop and the environment, so it is destroyed first,
        // while the desktop it was given a pointer to still exists.
        TMain window(env);
        const TDiscogsHooks h = DiscogsWindowHooks(window, TLookupHooks());
        QVERIFY(h.openPage(QStringLiteral("https://www.discogs.com/oauth/authorize?oauth_token=RT")));
        // Answers false for a file address and must not pass it on: the list compared below holds
        // only the https page.
        QVERIFY(!h.openPage(QStringLiteral("file:///etc/passwd")));
        QCOMPARE(desktop.opened,
                 QList<QUrl>{QUrl(QStringLiteral("https://www.discogs.com/oauth/authorize?oauth_token=RT"))});
        // The token goes straight into the window's own settings, key and secret each in its
        // field.
        h.keepToken(TOAuthToken(QStringLiteral("AT"), QStringLiteral("AS")));
        QCOMPARE(window.MainSettings().DiscogsTokenKey, QStringLiteral("AT"));
        QCOMPARE(window.MainSettings().DiscogsTokenSecret, QStringLiteral("AS"));

        bool answered = false;
        // The hook has to behave like AskTextLater(): it returns with the box open as a child of
        // the window, and the answer comes only once the box is closed.
        h.askText(QStringLiteral("Melodex"), QStringLiteral("code"), [&](bool, const QString &) { answered = true; });
        auto *box = window.findChild<QInputDialog *>(QStringLiteral("ask_text"));
        QVERIFY(box != nullptr);
        QVERIFY(!answered);
        box->reject();
        QVERIFY(answered);
    }
};

QTEST_MAIN(DiscogsUiTest)
#include "discogsui_qtest.moc"
