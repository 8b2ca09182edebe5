#pragma once

// An INI document of our own, for the settings file. QSettings does not fit:
// on Linux its keys are case-sensitive and it turns "a,b," values into lists.
//
// Sections and keys are compared without regard to case; the order of
// sections, keys, comments and blank lines is kept, and every line the program
// does not change is written back byte for byte (even when it is not valid
// UTF-8), so keys other copies of the program know survive a read and a write.
// Duplicate sections or keys are kept too; reads and writes go to the first.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

class TIniFile {
public:
    enum class LoadResult {
        Loaded,
        Missing,   // no such file: the document is empty
        Unreadable // the file exists but could not be read whole (or is too large)
    };

    // A settings file larger than this is not read: no settings file in use
    // comes near it (a few hundred KB with every history full).
    static constexpr int64_t MaxFileSize = 16 * 1024 * 1024;

    LoadResult Load(const QString &path);
    void LoadFromBytes(const QByteArray &data);
    QByteArray ToBytes() const;
    // Writes the whole document through a temporary file that then replaces
    // Path (a failure at any point leaves the old file as it was), with mode
    // 0600 since the file may hold account names and markers of secrets.
    bool SaveTo(const QString &path, QString *error = nullptr) const;

    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;
    std::optional<QString> Value(const QString &section, const QString &key) const;

    QString ReadString(const QString &section, const QString &key, const QString &def) const;
    // Decimal integers; a value that is not one (or does not fit) gives Def.
    int ReadInteger(const QString &section, const QString &key, int def) const;
    // Any integer other than 0 is true; a value that is not one gives Def.
    bool ReadBool(const QString &section, const QString &key, bool def) const;

    // Line breaks in Value become blanks: a value stays one line and can never
    // add keys of its own.
    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int value);
    void WriteBool(const QString &section, const QString &key, bool value);

    void DeleteKey(const QString &section, const QString &key);
    // Removes every key of the section; the header and comments stay.
    void ClearSection(const QString &section);
    // The keys and values of a section in file order.
    QList<QPair<QString, QString>> Entries(const QString &section) const;

    // A list stored as "Lines" (the count) and Line0, Line1, ...: a LineN
    // missing below the count reads as "0"; a count above the highest LineN
    // present is cut to that LineN + 1 (a damaged count cannot make a huge list).
    QStringList ReadList(const QString &section) const;
    // Writes the count (at most Cap when Cap >= 0) and the items. Keys LineN
    // at or above the count go: a shorter list leaves no stale items behind.
    void WriteList(const QString &section, const QStringList &items, int cap = -1);

private:
    // A line break as the file had it.
    enum class Eol : uint8_t { None, Lf, CrLf };
    struct Line {
        enum Kind : uint8_t { Other, Entry };
        // The bytes of the line without its line break: a view into the
        // loaded file (source_) until the line is written. Lines that are
        // not entries (comments, blank lines, text without "=") are kept
        // as runs: one Line holds a run of them with their inner breaks.
        QByteArray raw;
        QString key;   // entries: the key as written, trimmed
        QString value; // entries: the value, trimmed
        Eol eol = Eol::None; // none: the file's last line
        Kind kind = Other;
    };
    struct Section {
        bool hasHeader = true; // false for the lines before the first section
        Eol headerEol = Eol::Lf;
        QByteArray headerRaw;
        std::vector<Line> lines;
        // Folded key -> first entry in lines, kept only for a section of many
        // entries: a small one is searched in place, so that a file of a
        // million small sections costs no million tables.
        QHash<QString, int> index;
        int entries = 0;
        int Find(const QString &folded) const;
        // Line At, an entry, was added after the section's other entries.
        void Added(int at);
        void Reindex();
        // Where a new entry goes: after the last entry, so that comments and
        // blank lines that lead into the next section stay there; in a
        // section without entries after its last line that is not blank (a
        // comment that introduces it), a run of lines split there.
        int InsertionPoint();
        // Adds a line that is not an entry to the run it follows.
        void AddOther(Line &&line);
    };
    const Section *FindSection(const QString &name) const;
    Section *FindSection(const QString &name);
    Section &SectionForWrite(const QString &name);
    static QString Fold(const QString &s) { return s.toLower(); }

    static QByteArrayView EolBytes(Eol eol);

    std::vector<Section> sections_;
    QHash<QString, int> sectionIndex_; // folded name -> first section
    QByteArray source_;                // the bytes loaded; lines view them
    Eol eol_ = Eol::Lf;
    bool bom_ = false;
};
