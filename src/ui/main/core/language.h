#pragma once

// Language files and the text lookup. Every text the user sees is looked up
// by key; English.lng defines the set of keys and is the fallback for every
// text another language leaves empty.
//
// A language file is INI text: an [info] section with the translation's
// facts and a [data] section of "key=text" lines. Section and key names are
// compared without regard to case; in a text the two characters "\n" stand
// for a line break.

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

// The facts of the [info] section of the loaded language file.
struct TLanguageInfo {
    int Version = 0; // lang_version; 0 when missing or not a number
    QString Local;   // the language's name in that language
    QString AuthorName;
    QString AuthorMail;
    QString AuthorWww;
    QString Info;

    // Translations older than this are flagged on the options page.
    static constexpr int kCurrentVersion = 800;
    bool Outdated() const { return Version < kCurrentVersion; }
};

// The text of a key that English.lng does not hold.
inline const QString &LangMissingText()
{
    static const QString text = QStringLiteral("(n/a)");
    return text;
}

// One language file read into memory: its sections, each a list of
// lower-cased keys with their texts, in file order.
class TLanguageFile {
public:
    // Decodes by the byte-order mark (UTF-8, UTF-16 LE or BE); without one
    // as UTF-8 when the bytes are valid UTF-8, else in ansiCodePage.
    static QString Decode(const QByteArray &bytes, int ansiCodePage);

    // False when the file cannot be read (missing, a folder, too large).
    bool Load(const QString &fileName, int ansiCodePage);
    void Parse(const QString &text);

    // The first value of Key in Section; empty when there is none.
    QString Value(const QString &section, const QString &key) const;
    // The keys of Section as written in the file, in their order.
    QStringList Keys(const QString &section) const;

private:
    struct Entry {
        QString key; // as written
        QString value;
    };
    struct Section {
        QList<Entry> entries;
        QHash<QString, qsizetype> first; // lower-cased key -> index of its first entry
    };
    QHash<QString, Section> sections_; // lower-cased section name
};

// The dictionary of the current language. Loaded and replaced on the main
// thread; Text may be called from any thread (a load swaps a whole new
// dictionary in).
class TLanguageStore {
public:
    // Loads LangDir/Name.lng, or LangDir/English.lng when that file does not
    // exist or Name is not a plain file name. The keys are English.lng's:
    // a text the chosen file leaves empty or lacks is the English one, a key
    // only the chosen file has is ignored. Without English.lng the dictionary
    // is empty and every text reads "(n/a)". The facts come from the chosen
    // file. Returns false when English.lng could not be read.
    bool Load(const QString &langDir, const QString &name, int ansiCodePage);

    // The text of Key, whatever its case. Before any load: empty. A key
    // English.lng lacks: "(n/a)".
    QString Text(const QString &key) const;
    bool Has(const QString &key) const;

    bool IsLoaded() const;
    TLanguageInfo Info() const;
    // The file the texts were taken from (empty before a load).
    QString ChosenFile() const;
    int Count() const;

private:
    struct Data {
        QHash<QString, QString> texts; // lower-cased key -> text
        TLanguageInfo info;
        QString chosenFile;
    };
    std::shared_ptr<const Data> snapshot() const;

    mutable std::mutex mutex_;
    std::shared_ptr<const Data> data_;
};

// The language names of LangDir (file names without ".lng"), sorted; the
// single name "English" when there is none.
QStringList ListLanguages(const QString &langDir);

// The language to load for the LanguageName setting: its entry in
// Available (compared without regard to case, so the file's own spelling
// is used), else "English".
QString LanguageToLoad(const QString &name, const QStringList &available);

// True for a name that names a file inside the language folder: not empty,
// no path delimiter, not "." or "..", no control character.
bool IsPlainLanguageName(const QString &name);

// The program's data folder (holding "lang"): the program's own folder when
// a "lang" folder is there, else <prefix>/share/melodex beside the program
// (an installed copy, wherever it was installed), else the one of the
// prefix the program was built for.
QString ProgramDataDir(const QString &applicationDir);
// The language folder of ProgramDataDir, with a trailing "/".
QString LanguageDir(const QString &applicationDir);

// The program's one store, for GetLangStr. Use it on the main thread.
TLanguageStore &Language();
// The text of Key in the program's language.
QString GetLangStr(const QString &key);
// Makes the pattern engine's "$name" read the program's language.
void InstallScriptLanguageLookup();
