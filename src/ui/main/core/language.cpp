/*
 * Turns language files into one dictionary of texts and finds those files on disk. TLanguageFile
 * decodes the bytes and splits them into sections; TLanguageStore::Load reads the English file and
 * the chosen one through it, merges them by the English keys and publishes the result as a block
 * that is not changed afterwards. Readers copy a shared pointer to that block under the mutex and
 * search it outside the lock, so a reload cannot disturb a lookup in progress. The free functions
 * pick the folder and the name that Load needs.
 */
#include "ui/main/core/language.h"

#include "metadata/toolkit/codepage.h"
#include "script/scriptfuncs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#ifndef MELODEX_INSTALL_DATADIR
#define MELODEX_INSTALL_DATADIR "/usr/local/share/melodex"
#endif

namespace {

// A language file is a few hundred kilobytes; anything far larger is not
// one, and reading it whole would only stall the start.
constexpr qint64 kMaxLanguageFileSize = 16 * 1024 * 1024;

const QString kEnglish = QStringLiteral("English");
const QString kExtension = QStringLiteral(".lng");

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        unsigned cp;
        // The smallest code point that needs this many bytes. C0 80 decodes to 0, below 0x80, and
        // is refused as overlong, while E2 82 AC gives 0x20AC, above 0x800, and passes.
        unsigned min;
        if ((c & 0xE0) == 0xC0) {
            len = 2, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, cp = c & 0x07, min = 0x10000;
        } else {
            return false;
        }
        // A sequence cut off by the end of the data is refused here, before the loop below could
        // read past the buffer.
        if (n - i < len) {
            return false;
        }
        for (int k = 1; k < len; ++k) {
            const unsigned cc = p[i + k];
            if ((cc & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += len;
    }
    return true;
}

QString decodeUtf16(const QByteArray &bytes, qsizetype start, bool bigEndian)
{
    // Whole units are counted, so an odd last byte is dropped. The loop fills every unit, which
    // the uninitialized string depends on.
    const qsizetype units = (bytes.size() - start) / 2;
    QString out(units, Qt::Uninitialized);
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData()) + start;
    for (qsizetype i = 0; i < units; ++i) {
        const unsigned a = p[2 * i];
        const unsigned b = p[2 * i + 1];
        out[i] = QChar(char16_t(bigEndian ? (a << 8 | b) : (b << 8 | a)));
    }
    return out;
}

QString withLineBreaks(QString text)
{
    text.replace(QLatin1String("\\n"), QLatin1String("\n"));
    return text;
}

int readVersion(const QString &value)
{
    bool ok = false;
    const int v = value.trimmed().toInt(&ok);
    return ok ? v : 0;
}

} // namespace

QString TLanguageFile::Decode(const QByteArray &bytes, int ansiCodePage)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    }
    if (bytes.startsWith("\xFF\xFE")) {
        return decodeUtf16(bytes, 2, false);
    }
    if (bytes.startsWith("\xFE\xFF")) {
        return decodeUtf16(bytes, 2, true);
    }
    // Plain ASCII passes this test too. Text in a single-byte code page usually fails it, since a
    // byte such as E9 followed by an ASCII letter is no UTF-8 sequence.
    if (isValidUtf8(bytes)) {
        return QString::fromUtf8(bytes);
    }
    return CodePageToUnicode(bytes, ansiCodePage);
}

bool TLanguageFile::Load(const QString &fileName, int ansiCodePage)
{
    // Cleared before any check, so a failed load leaves an empty object. TLanguageStore::Load
    // counts on that: an unreadable English file then simply yields no keys.
    sections_.clear();
    QFile file(fileName);
    const QFileInfo info(fileName);
    if (!info.isFile() || info.size() > kMaxLanguageFileSize || !file.open(QIODevice::ReadOnly)) {
        return false;
    }
    // One byte more than the limit is asked for, so a file that grew after the size check is
    // noticed and refused instead of being cut short.
    const QByteArray bytes = file.read(kMaxLanguageFileSize + 1);
    if (bytes.size() > kMaxLanguageFileSize) {
        return false;
    }
    Parse(Decode(bytes, ansiCodePage));
    return true;
}

void TLanguageFile::Parse(const QString &text)
{
    sections_.clear();
    // Points into sections_. Inserting into a QHash can move its values, but the one insertion
    // below also reassigns this pointer, so it does not go stale.
    Section *current = nullptr;
    const QStringView all(text);
    qsizetype pos = 0;
    while (pos <= all.size()) {
        qsizetype end = all.indexOf(u'\n', pos);
        if (end < 0) {
            end = all.size();
        }
        // Trimming also removes the carriage return of a CRLF line end.
        QStringView line = all.mid(pos, end - pos).trimmed();
        pos = end + 1;
        if (line.isEmpty() || line.startsWith(u';')) {
            continue;
        }
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            if (close > 0) {
                // A section name seen again continues the section already stored. A header without
                // a closing bracket changes nothing, so the lines after it still go to the
                // previous section.
                current = &sections_[line.mid(1, close - 1).trimmed().toString().toLower()];
            }
            continue;
        }
        // The first equals sign splits the line: "a=b=c" is key "a" with the value "b=c". Lines
        // before any section header are dropped.
        const qsizetype eq = line.indexOf(u'=');
        if (current == nullptr || eq <= 0) {
            continue;
        }
        Entry e{line.left(eq).trimmed().toString(), line.mid(eq + 1).trimmed().toString()};
        if (e.key.isEmpty()) {
            continue;
        }
        const QString lower = e.key.toLower();
        // For a repeated key the index stays at the first entry, so Value returns the first text
        // while Keys lists the key each time. The size is taken before the append and is therefore
        // the new entry's position.
        if (!current->first.contains(lower)) {
            current->first.insert(lower, current->entries.size());
        }
        current->entries.append(std::move(e));
    }
}

QString TLanguageFile::Value(const QString &section, const QString &key) const
{
    const auto s = sections_.constFind(section.toLower());
    if (s == sections_.cend()) {
        return {};
    }
    const auto k = s->first.constFind(key.toLower());
    return k == s->first.cend() ? QString() : s->entries[*k].value;
}

QStringList TLanguageFile::Keys(const QString &section) const
{
    QStringList keys;
    const auto s = sections_.constFind(section.toLower());
    if (s != sections_.cend()) {
        keys.reserve(s->entries.size());
        for (const Entry &e : s->entries) {
            keys.append(e.key);
        }
    }
    return keys;
}

bool TLanguageStore::Load(const QString &langDir, const QString &name, int ansiCodePage)
{
    QString dir = langDir;
    if (!dir.isEmpty() && !dir.endsWith(u'/')) {
        dir += u'/';
    }
    const QString referenceName = dir + kEnglish + kExtension;
    QString chosenName = referenceName;
    if (IsPlainLanguageName(name) && QFileInfo(dir + name + kExtension).isFile()) {
        chosenName = dir + name + kExtension;
    }

    TLanguageFile reference;
    const bool haveReference = reference.Load(referenceName, ansiCodePage);
    TLanguageFile chosen;
    // When both names are the same file it is not read twice. If the English file failed to load,
    // the copy is just as empty.
    if (chosenName == referenceName) {
        chosen = reference;
    } else if (!chosen.Load(chosenName, ansiCodePage)) {
        chosen = reference;
        chosenName = referenceName;
    }

    auto data = std::make_shared<Data>();
    const QStringList keys = reference.Keys(QStringLiteral("data"));
    data->texts.reserve(keys.size());
    for (const QString &key : keys) {
        // Value gives an empty string both for a missing key and for an empty text, so one test
        // covers both. A key that is empty in English as well is stored empty and does not read as
        // missing.
        QString text = chosen.Value(QStringLiteral("data"), key);
        if (text.isEmpty()) {
            text = reference.Value(QStringLiteral("data"), key);
        }
        data->texts.insert(key.toLower(), withLineBreaks(std::move(text)));
    }

    const QString info = QStringLiteral("info");
    data->info.Version = readVersion(chosen.Value(info, QStringLiteral("lang_version")));
    data->info.Local = chosen.Value(info, QStringLiteral("lang_local"));
    data->info.AuthorName = chosen.Value(info, QStringLiteral("lang_author_name"));
    data->info.AuthorMail = chosen.Value(info, QStringLiteral("lang_author_mail"));
    data->info.AuthorWww = chosen.Value(info, QStringLiteral("lang_author_www"));
    data->info.Info = withLineBreaks(chosen.Value(info, QStringLiteral("lang_info")));
    // With no file loaded at all the name stays empty. If just the chosen file could be read, it
    // is still named here, although the dictionary has no texts.
    if (haveReference || chosenName != referenceName) {
        data->chosenFile = chosenName;
    }

    // The dictionary is complete before the lock is taken, so readers wait for a pointer swap and
    // not for file access. A reader still holding the old block keeps it alive.
    std::lock_guard lock(mutex_);
    data_ = std::move(data);
    return haveReference;
}

std::shared_ptr<const TLanguageStore::Data> TLanguageStore::snapshot() const
{
    // The lock covers the copying of the pointer, which load and readers would otherwise race on.
    // Two calls may return different dictionaries, so a caller that needs consistent answers must
    // keep one snapshot.
    std::lock_guard lock(mutex_);
    return data_;
}

QString TLanguageStore::Text(const QString &key) const
{
    const auto data = snapshot();
    if (!data) {
        return {};
    }
    const auto it = data->texts.constFind(key.toLower());
    return it == data->texts.cend() ? LangMissingText() : *it;
}

bool TLanguageStore::Has(const QString &key) const
{
    const auto data = snapshot();
    return data && data->texts.contains(key.toLower());
}

bool TLanguageStore::IsLoaded() const
{
    return snapshot() != nullptr;
}

TLanguageInfo TLanguageStore::Info() const
{
    const auto data = snapshot();
    return data ? data->info : TLanguageInfo{};
}

QString TLanguageStore::ChosenFile() const
{
    const auto data = snapshot();
    return data ? data->chosenFile : QString();
}

int TLanguageStore::Count() const
{
    const auto data = snapshot();
    return data ? int(data->texts.size()) : 0;
}

bool IsPlainLanguageName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        return false;
    }
    // Load pastes the name between the folder and the extension, so a delimiter in it could lead
    // out of the folder. The backslash is refused on every platform.
    return std::none_of(name.cbegin(), name.cend(),
                        [](QChar c) { return c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

QStringList ListLanguages(const QString &langDir)
{
    QStringList names;
    QDir dir(langDir);
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*") + kExtension}, QDir::Files | QDir::Readable | QDir::CaseSensitive);
    for (const QFileInfo &f : files) {
        const QString name = f.fileName().chopped(kExtension.size());
        // A file called just ".lng" leaves an empty name and is dropped here.
        if (IsPlainLanguageName(name)) {
            names.append(name);
        }
    }
    if (names.isEmpty()) {
        return {kEnglish};
    }
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        // Names that differ only in case compare equal above; the exact comparison gives them a
        // fixed order, with "DE" before "de".
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

QString LanguageToLoad(const QString &name, const QStringList &available)
{
    for (const QString &entry : available) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0) {
            return entry;
        }
    }
    return kEnglish;
}

QString ProgramDataDir(const QString &applicationDir)
{
    const QDir app(applicationDir);
    if (app.exists(QStringLiteral("lang"))) {
        return app.absolutePath();
    }
    // For a program in /opt/m/bin this is /opt/m/bin/../share/melodex, which is returned cleaned
    // as /opt/m/share/melodex.
    const QString installed = app.absoluteFilePath(QStringLiteral("../share/melodex"));
    if (QDir(installed).exists(QStringLiteral("lang"))) {
        return QDir::cleanPath(installed);
    }
    // The last resort is returned without checking that it exists.
    return QStringLiteral(MELODEX_INSTALL_DATADIR);
}

QString LanguageDir(const QString &applicationDir)
{
    return ProgramDataDir(applicationDir) + QStringLiteral("/lang/");
}

TLanguageStore &Language()
{
    // Created on first use and empty until Load is called on it; texts asked for earlier come back
    // empty.
    static TLanguageStore store;
    return store;
}

QString GetLangStr(const QString &key)
{
    return Language().Text(key);
}

void InstallScriptLanguageLookup()
{
    // The lookup goes to the store on each call, so a language loaded later takes effect without
    // installing it again.
    SetLanguageLookup([](const QString &key) { return GetLangStr(key); });
}
