// The shipped English.lng against the code: every key the program asks for
// is there, once, and the texts used with values take the values the code
// gives them.

#include "ui/main/core/langbinder.h"
#include "ui/main/core/langformat.h"
#include "ui/main/core/language.h"

#include "script/settings.h"
#include "script/transform.h"
#include "support/testsupport.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// The path is fixed at compile time and points into the source tree, so the tests read the file
// kept there, not an installed copy.
QString englishFile()
{
    return QStringLiteral(MELODEX_SOURCE_DIR "/lang/English.lng");
}

// Loads the shipped file on the first call and shares it among the tests. The check of loaded runs
// on each call, so each test that needs the file reports a failed load itself.
const TLanguageStore &english()
{
    static TLanguageStore store;
    static const bool loaded = store.Load(QStringLiteral(MELODEX_SOURCE_DIR "/lang/"), QStringLiteral("English"), 1252);
    EXPECT_TRUE(loaded);
    return store;
}

// Key-like string literals of the program's sources. A literal that ends in
// "_" (or is "str_field") is the front of a family, completed at run time.
std::set<QString> keysInSources()
{
    std::set<QString> keys;
    // Matches only when the whole literal is key characters after one of the four prefixes:
    // "str_ok" is taken, while a text with blanks is not.
    const QRegularExpression literal(QStringLiteral("\"((?:dlg|mnu|str|msg)_[A-Za-z0-9_]*)\""));
    QDirIterator it(QStringLiteral(MELODEX_SOURCE_DIR "/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        // A file that cannot be opened is skipped without a failure; the lower bound on the key
        // count in HoldsEveryKeyTheCodeLooksUp guards against an almost empty scan.
        if (!f.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QString text = QString::fromUtf8(f.readAll());
        for (auto m = literal.globalMatch(text); m.hasNext();) {
            const QString key = m.next().captured(1);
            if (!key.endsWith(u'_') && key != QLatin1String("str_field")) {
                keys.insert(key);
            }
        }
    }
    return keys;
}

} // namespace

TEST(EnglishFile, EveryKeyOnceAndWellFormed)
{
    QFile f(englishFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << englishFile().toStdString();
    const QByteArray bytes = f.readAll();
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QString text = TLanguageFile::Decode(bytes, 1252);
    EXPECT_FALSE(text.contains(QChar::ReplacementCharacter));

    QString section;
    // Counted under the lower-case key because the store ignores case: Str_Ok and str_ok would be
    // the same entry.
    std::map<QString, int> count;
    int line = 0;
    for (const QString &raw : text.split(u'\n')) {
        ++line;
        // Splitting at the line feed leaves the carriage return of Windows line ends, which
        // trimmed() removes.
        const QString l = raw.trimmed();
        if (l.isEmpty() || l.startsWith(u';')) {
            continue;
        }
        if (l.startsWith(u'[')) {
            section = l.toLower();
            continue;
        }
        const qsizetype eq = l.indexOf(u'=');
        // indexOf gives -1 without an equals sign and 0 for an empty key; both end the test, since
        // the key is cut out at eq next.
        ASSERT_GT(eq, 0) << "line " << line << ": " << l.toStdString();
        if (section == QLatin1String("[data]")) {
            const QString key = l.left(eq);
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_]+$")).match(key).hasMatch()) << line;
            EXPECT_FALSE(l.mid(eq + 1).trimmed().isEmpty()) << "empty text: " << key.toStdString();
            EXPECT_EQ(++count[key.toLower()], 1) << "twice: " << key.toStdString();
        }
    }
    EXPECT_GE(count.size(), 400u);
    // Compares this simple reading with the store's own: a difference means that the two take some
    // line differently.
    EXPECT_EQ(english().Count(), int(count.size()));
    EXPECT_GE(english().Info().Version, 800);
    EXPECT_FALSE(english().Info().Outdated());
    EXPECT_EQ(english().Info().Local, QStringLiteral("English"));
}

TEST(EnglishFile, HoldsEveryKeyTheCodeLooksUp)
{
    const std::set<QString> keys = keysInSources();
    EXPECT_GE(keys.size(), 200u); // the binder table alone names this many
    for (const QString &key : keys) {
        EXPECT_TRUE(english().Has(key)) << key.toStdString();
    }
    // Asks for the table's keys directly, which also covers one that does not begin with a prefix
    // the source scan looks for.
    for (const TLangBinding &b : MainWindowBindings()) {
        for (const TLangPiece &p : b.pieces) {
            if (!p.literal) {
                EXPECT_TRUE(english().Has(QString::fromLatin1(p.text))) << p.text;
            }
        }
    }
}

TEST(EnglishFile, NamesEveryFieldThePaletteOffers)
{
    // These keys are put together from str_field_ and the name, so the source scan does not find
    // them as whole literals.
    for (const char *name : StandardFieldNames) {
        EXPECT_TRUE(english().Has(QStringLiteral("str_field_") + QString::fromLatin1(name))) << name;
    }
    for (const char *name : TechnicalFieldNames) {
        EXPECT_TRUE(english().Has(QStringLiteral("str_field_") + QString::fromLatin1(name))) << name;
    }
    // The sort menu's items beyond the fields.
    for (const char *item : {"m_sortf_shuffle", "m_sortf__cover", "m_sortf__length", "m_sortf__filesize",
                             "m_sortf__filedate", "m_sortf_filepath", "m_sortf_initialkey"}) {
        // Goes through SortItemCaption, so the step from menu item to key is checked along with
        // the entry.
        EXPECT_NE(SortItemCaption(QString::fromLatin1(item), english()), LangMissingText()) << item;
    }
}

TEST(EnglishFile, TextsWithValuesTakeTheirValues)
{
    struct Case {
        const char *key;
        // Both lists refer to arrays that last as long as cases, so a Case must not be copied out
        // of this function.
        std::initializer_list<TLangArg> args;
        std::initializer_list<const char *> shown;
    };
    const Case cases[] = {
        {"str_filescount", {4711}, {"4711"}},
        {"str_selcount", {12, 4711}, {"12", "4711"}},
        {"str_proc", {12, 37}, {"12", "37"}},
        {"str_scan", {12, 37}, {"12", "37"}},
        {"str_webyesdata", {9}, {"9"}},
        {"msg_update1", {"9.9 [date]"}, {"9.9 [date]"}},
        {"dlg_edit_but_allfld_h", {"Caption"}, {"Caption"}},
    };
    for (const Case &c : cases) {
        const QString out = LangFormat(english(), QString::fromLatin1(c.key), c.args);
        for (const char *s : c.shown) {
            EXPECT_TRUE(out.contains(QString::fromLatin1(s))) << c.key << ": " << out.toStdString();
        }
        // No directive is left unfilled.
        EXPECT_FALSE(QRegularExpression(QStringLiteral("%[-0-9.:]*[dsuxX]")).match(out).hasMatch())
            << c.key << ": " << out.toStdString();
    }
}
