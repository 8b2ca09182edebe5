#pragma once

// The file of a transformation script (*.mxt): INI text in UTF-8 without a
// byte-order mark, lines ending CR LF, one "proc" section for the script's
// header followed by one "func" section per action. Other copies of the
// program read and write the same files, so the fixed keys ("act1", "act3",
// "c") and their quirks ("s" is |case - 1|, blanks written as "%%%") stay as
// they are.
//
// A file normally holds one script. A file with several headers gives several
// scripts of the same name; writing that name writes all of them back into
// the one file, so that none is lost.

#include "script/settings.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>
#include <vector>

using TScriptGroups = std::vector<std::unique_ptr<TActGrp>>;
using TScriptItems = std::vector<std::unique_ptr<TActItem>>;

// A script file larger than this is not read: it cannot be a script.
inline constexpr qint64 kMaxScriptFileSize = 4 * 1024 * 1024;

// The first line of every file written (a comment: it stands before the
// first section).
inline constexpr const char *kScriptFileComment = "# Melodex text tranform script";

// One section of an INI text. A section named again later in the same text
// goes on in the first one.
struct TIniSection {
    QString name;
    QList<QPair<QString, QString>> entries; // in file order; the first of a key counts

    // The value of Key (compared without regard to case); none when missing.
    std::optional<QString> Value(const QString &key) const;
    QString String(const QString &key, const QString &def = QString()) const;
    // A whole number ("$" or "0x" and hexadecimal digits also taken); Def
    // for a missing key or anything else.
    int Integer(const QString &key, int def) const;
    // A whole number, 0 off and any other on; Def as for Integer.
    bool Boolean(const QString &key, bool def) const;
};

// The sections of an INI text in the order of their first appearance. Lines
// are trimmed; empty lines and lines beginning with ";" are skipped, as is
// everything before the first section.
std::vector<TIniSection> ParseIniSections(const QByteArray &bytes);

// A whole number as the script and settings files write it, or none.
std::optional<int> ParseIniInteger(const QString &text);

// One script read from a file: its header and its actions in file order.
// The header's id and the actions' idx are not set.
struct TParsedScript {
    TActGrp header;
    std::vector<TActItem> actions;
};

// The scripts in the bytes of a file named Alias + ".mxt". Sections before
// the first header are ignored; a file without a header gives none.
std::vector<TParsedScript> ParseTransformScript(const QByteArray &bytes, const QString &alias);

// The bytes of the file of every script in Groups whose alias is exactly
// Alias, each with its place in Groups as its section number and "order",
// and with its actions from Items; empty when no script has that alias.
QByteArray TransformScriptBytes(const QString &alias, const TScriptGroups &groups, const TScriptItems &items);
