/*
 * Writes two small language files into a temporary folder, loads them through TLanguageStore and
 * checks what ApplyLanguage puts on a window built by hand. Widgets are matched by object name, so
 * each test gives its controls the names the bindings look for. One test applies English and then
 * German to the same window, checking both the new texts and the choices the user had made; the
 * other checks the count returned when nothing matches. Both read the files written once in
 * initTestCase.
 */
#include "ui/main/langapply.h"

#include "ui/main/core/langbinder.h"
#include "ui/main/core/language.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <QWidget>

class LangApplyTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // The trailing slash matters because file names are appended to this path directly.
    QString lang() const { return dir.path() + QStringLiteral("/lang/"); }
    // A failed QVERIFY here leaves only this helper, not its caller, though the test is still
    // recorded as failed. The file is flushed and closed when f goes out of scope.
    void put(const char *name, const QByteArray &text)
    {
        QDir().mkpath(lang());
        QFile f(lang() + QString::fromLatin1(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    // The parent owns the returned widget and deletes it, so callers must not.
    template <typename T> static T *add(QWidget *parent, const char *name)
    {
        auto *w = new T(parent);
        w->setObjectName(QString::fromLatin1(name));
        return w;
    }

private Q_SLOTS:
    void initTestCase()
    {
        put("English.lng", "[data]\n"
                           "dlg_main_but_editor_c=Editor\n"
                           "dlg_main_but_browse_h=Open a folder\n"
                           "dlg_procgen_mnu_tag01_c=Fill empty\n"
                           "dlg_procgen_mnu_tag02_c=Overwrite\n"
                           "dlg_procweb_lbl_search=Search by\n"
                           "str_field_album=Album\n"
                           "str_field_artist=Artist\n"
                           "dlg_set03_grid01_orig=Original\n"
                           "dlg_set03_grid01_rep=Replace\n"
                           "mnu_order_shuffle=Shuffle\n"
                           "dlg_main_lbl_path=Folder\n"
                           "dlg_set03_mnu_case01=None\ndlg_set03_mnu_case02=lower\ndlg_set03_mnu_case03=UPPER\n"
                           "dlg_set03_mnu_case04=Words\ndlg_set03_mnu_case05=Lines\n");
        // Starts with a UTF-8 byte order mark, unlike the English file, and holds non-ASCII
        // letters that must survive although Load is given 1252. Several English keys are left out
        // on purpose, such as the dlg_set03_mnu_case ones, so the fallback can be tested.
        put("German.lng", "\xEF\xBB\xBF[data]\n"
                          "dlg_main_but_editor_c=Bearbeiten\n"
                          "dlg_main_but_browse_h=Ordner öffnen\n"
                          "dlg_procgen_mnu_tag01_c=Leere füllen\n"
                          "dlg_procgen_mnu_tag02_c=Überschreiben\n"
                          "dlg_set03_grid01_rep=Ersetzen\n"
                          "dlg_main_lbl_path=Ordner\n");
    }

    void switchingRelabelsTheWindow()
    {
        QWidget window;
        auto *tab = add<QPushButton>(&window, "MainTab2");
        auto *path = add<QLabel>(&window, "dlg_main_lbl_path");
        auto *open = new QAction(&window);
        open->setObjectName(QStringLiteral("toolbtn_openfolder"));
        auto *exist = add<QComboBox>(&window, "cbb_exist");
        auto *cases = add<QComboBox>(&window, "ccb_case");
        auto *search = add<QLineEdit>(&window, "fd_search");
        auto *actions = add<QTreeWidget>(&window, "BoxISetV");
        actions->setColumnCount(4);
        auto *files = add<QTreeView>(&window, "FileBoxV");
        // The columns must exist even with no rows, since a standard item model keeps header data
        // only for columns it has.
        auto *model = new QStandardItemModel(0, 3, files);
        files->setModel(model);

        TLanguageStore store;
        QVERIFY(store.Load(lang(), QStringLiteral("English"), 1252));
        // A lower bound, so further bindings that match this window do not break the test.
        QVERIFY(ApplyLanguage(&window, MainWindowBindings(), store) >= 9);
        // The file holds "Editor"; the upper case and the two spaces on each side are added when
        // the text is applied.
        QCOMPARE(tab->text(), QStringLiteral("  EDITOR  "));
        QCOMPARE(path->text(), QStringLiteral("Folder:"));
        QCOMPARE(open->toolTip(), QStringLiteral("Open a folder (Ctrl+O)"));
        QCOMPARE(exist->count(), 2);
        QCOMPARE(exist->currentIndex(), 0); // never left without a choice
        QCOMPARE(cases->count(), 5);
        QCOMPARE(search->placeholderText(), QStringLiteral("Search by Album, Artist, ID"));
        QCOMPARE(actions->headerItem()->text(0), QStringLiteral("Original"));
        QCOMPARE(actions->headerItem()->text(1), QStringLiteral("Replace"));
        QCOMPARE(model->headerData(0, Qt::Horizontal, Qt::ToolTipRole).toString(), QStringLiteral("Shuffle"));

        // Picks entries other than the first, so a refill that fell back to index 0 would show up
        // below.
        exist->setCurrentIndex(1);
        cases->setCurrentIndex(3);
        // Created after the choices above, so only signals from the language switch are counted.
        QSignalSpy changed(cases, &QComboBox::currentIndexChanged);
        QVERIFY(store.Load(lang(), QStringLiteral("German"), 1252));
        ApplyLanguage(&window, MainWindowBindings(), store);
        QCOMPARE(tab->text(), QStringLiteral("  BEARBEITEN  "));
        QCOMPARE(path->text(), QStringLiteral("Ordner:"));
        QCOMPARE(open->toolTip(), QString::fromUtf8("Ordner öffnen (Ctrl+O)"));
        QCOMPARE(exist->itemText(1), QString::fromUtf8("Überschreiben"));
        QCOMPARE(exist->currentIndex(), 1);
        QCOMPARE(cases->currentIndex(), 3);
        QCOMPARE(cases->itemText(3), QStringLiteral("Words")); // empty in German: the English text
        QCOMPARE(changed.count(), 1); // reported once, so texts that follow the choice are set again
        QCOMPARE(changed.at(0).at(0).toInt(), 3);
        QCOMPARE(actions->headerItem()->text(1), QStringLiteral("Ersetzen"));
    }

    void missingTargetsAreSkipped()
    {
        QWidget window;
        TLanguageStore store;
        QVERIFY(store.Load(lang(), QStringLiteral("English"), 1252));
        // The window has no named children, so no binding finds a target and the count is 0.
        QCOMPARE(ApplyLanguage(&window, MainWindowBindings(), store), 0);
        QCOMPARE(ApplyLanguage(nullptr, MainWindowBindings(), store), 0);
    }
};

QTEST_MAIN(LangApplyTest)
#include "langapply_qtest.moc"
