/*
 * Turns the INI text of transformation scripts into headers with their actions, and writes them
 * back. Reading goes in two stages: ParseIniSections splits the bytes into named sections, then
 * ParseTransformScript reads typed values through TIniSection and hangs each action on the latest
 * header before it. Section order therefore carries the link between script and action on disk,
 * while in memory TransformScriptBytes finds it by comparing idx with id. The functions share no
 * mutable state and touch no file; malformed numbers fall back to defaults instead of stopping the
 * read.
 */
#include "tools/scriptfile.h"

#include <QHash>

#include <cstdlib>
#include <limits>

namespace {

const QByteArray kBom("\xEF\xBB\xBF");
// Stands for one blank in search and replacement texts. The reader trims values, so a text that is
// a single blank would otherwise come back empty.
const QString kBlankMark = QStringLiteral("%%%");

// A value stays on its line: a line break in a value read back would start a
// key or a section of its own.
QString OneLine(QString value)
{
    // Each break character becomes its own blank, so CR LF gives two.
    value.replace(QLatin1Char('\r'), QLatin1Char(' '));
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return value;
}

void AppendLine(QByteArray &out, const QString &line)
{
    out += OneLine(line).toUtf8();
    out += "\r\n";
}

void AppendKey(QByteArray &out, const char *key, const QString &value)
{
    out += key;
    out += '=';
    out += OneLine(value).toUtf8();
    out += "\r\n";
}

void AppendKey(QByteArray &out, const char *key, qint64 value)
{
    out += key;
    out += '=';
    out += QByteArray::number(value);
    out += "\r\n";
}

} // namespace

// Sign first, then prefix, then digits: "-$10" gives -16, while "$-10" is refused because "-" is
// no digit. Nothing is trimmed here, so a blank anywhere also gives none.
std::optional<int> ParseIniInteger(const QString &text)
{
    QStringView s(text);
    bool negative = false;
    if (!s.isEmpty() && (s.front() == u'-' || s.front() == u'+')) {
        negative = s.front() == u'-';
        s = s.mid(1);
    }
    int base = 10;
    if (s.startsWith(u'$')) {
        base = 16;
        s = s.mid(1);
    } else if (s.startsWith(u"0x", Qt::CaseInsensitive)) {
        base = 16;
        s = s.mid(2);
    }
    // Catches a bare sign or prefix such as "$". The length counts leading zeros but neither sign
    // nor prefix.
    if (s.isEmpty() || s.size() > 20) {
        return std::nullopt;
    }
    qint64 n = 0;
    for (QChar c : s) {
        int digit = -1;
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9') {
            digit = u - u'0';
        } else if (base == 16 && u >= u'a' && u <= u'f') {
            digit = u - u'a' + 10;
        } else if (base == 16 && u >= u'A' && u <= u'F') {
            digit = u - u'A' + 10;
        }
        if (digit < 0) {
            return std::nullopt;
        }
        n = n * base + digit;
        // Tested after every digit, so n stays far below the 64-bit limit. The bound is the
        // unsigned one because hexadecimal input may use all 32 bits; decimal input meets the
        // narrower int range below.
        if (n > qint64(std::numeric_limits<quint32>::max())) {
            return std::nullopt;
        }
    }
    if (base == 16 && !negative) {
        // "$FFFFFFFF" is -1, as a 32-bit number written in hexadecimal.
        return int(quint32(n));
    }
    if (negative) {
        n = -n;
    }
    // Negation comes first so that "-2147483648" passes while "2147483648" is refused. A signed
    // hexadecimal number is also judged here: "-$FFFFFFFF" gives none.
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return int(n);
}

std::optional<QString> TIniSection::Value(const QString &key) const
{
    for (const auto &[k, v] : entries) {
        if (k.compare(key, Qt::CaseInsensitive) == 0) {
            return v;
        }
    }
    return std::nullopt;
}

// Def replaces only a missing key; a key present with an empty value gives the empty text.
QString TIniSection::String(const QString &key, const QString &def) const
{
    return Value(key).value_or(def);
}

int TIniSection::Integer(const QString &key, int def) const
{
    const std::optional<QString> v = Value(key);
    if (!v) {
        return def;
    }
    return ParseIniInteger(*v).value_or(def);
}

bool TIniSection::Boolean(const QString &key, bool def) const
{
    return Integer(key, def ? 1 : 0) != 0;
}

std::vector<TIniSection> ParseIniSections(const QByteArray &input)
{
    std::vector<TIniSection> sections;
    // Holds positions, not pointers, because push_back may move the sections. For the same reason
    // current is set anew at every section line.
    QHash<QString, size_t> index; // folded name -> section
    // Left in place, the mark would precede the "[" of a section on the first line and that
    // section would not be recognised.
    const QByteArrayView data = QByteArrayView(input).sliced(input.startsWith(kBom) ? kBom.size() : 0);
    TIniSection *current = nullptr;
    qsizetype pos = 0;
    while (pos < data.size()) {
        // A line ends at CR LF, LF or a lone CR.
        qsizetype end = pos;
        while (end < data.size() && data[end] != '\n' && data[end] != '\r') {
            ++end;
        }
        const QByteArrayView line = data.sliced(pos, end - pos).trimmed();
        pos = end;
        // Taking CR and then LF makes CR LF one line end.
        if (pos < data.size() && data[pos] == '\r') {
            ++pos;
        }
        if (pos < data.size() && data[pos] == '\n') {
            ++pos;
        }
        if (line.isEmpty() || line.front() == ';') {
            continue;
        }
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            const QString name = QString::fromUtf8(line.sliced(1, line.size() - 2)).trimmed();
            const QString folded = name.toLower();
            auto it = index.constFind(folded);
            if (it != index.cend()) {
                current = &sections[*it];
            } else {
                index.insert(folded, sections.size());
                sections.push_back(TIniSection{name, {}});
                current = &sections.back();
            }
            continue;
        }
        // This is also what drops the "#" line at the top of a written file; inside a section,
        // such a line would be stored as a key.
        if (current == nullptr) {
            continue;
        }
        // The first "=" divides the line, so "f=a=b" gives key "f" with value "a=b".
        const qsizetype eq = line.indexOf('=');
        if (eq < 0) {
            // A line without "=" is a key with an empty value.
            current->entries.append({QString::fromUtf8(line), QString()});
            continue;
        }
        current->entries.append(
            {QString::fromUtf8(line.first(eq).trimmed()), QString::fromUtf8(line.sliced(eq + 1).trimmed())});
    }
    return sections;
}

std::vector<TParsedScript> ParseTransformScript(const QByteArray &bytes, const QString &alias)
{
    std::vector<TParsedScript> scripts;
    const std::vector<TIniSection> sections = ParseIniSections(bytes);
    for (size_t i = 0; i < sections.size(); ++i) {
        const TIniSection &s = sections[i];
        const QString target = s.String(QStringLiteral("t"));
        // A non-empty "t" makes a section a header; the names "proc" and "func" are not looked at.
        if (!target.isEmpty()) {
            TParsedScript script;
            TActGrp &g = script.header;
            g.alias = alias;
            g.check = s.Boolean(QStringLiteral("active"), false);
            int cc = s.Integer(QStringLiteral("s"), 0) + 1;
            if (!s.Boolean(QStringLiteral("act2"), false)) {
                cc = 0;
            }
            // Only 0 to 4 mean something; the case list has no other item.
            g.cc = int8_t(cc >= 0 && cc <= 4 ? cc : 0);
            g.target = target;
            g.fmt = s.String(QStringLiteral("f"));
            g.pos = s.Integer(QStringLiteral("order"), 10);
            scripts.push_back(std::move(script));
            continue;
        }
        if (scripts.empty()) {
            continue; // before the first header
        }
        TActItem a;
        a.cs = s.Boolean(QStringLiteral("3"), false);
        a.ww = s.Boolean(QStringLiteral("5"), false);
        a.re = s.Boolean(QStringLiteral("6"), false);
        a.str1 = s.String(QStringLiteral("1")).replace(kBlankMark, QStringLiteral(" "));
        a.str2 = s.String(QStringLiteral("2")).replace(kBlankMark, QStringLiteral(" "));
        // Read by nothing; wraps like the 32-bit number it is.
        a.pos = int(qint64(i) + 1000 * qint64(scripts.back().header.pos));
        scripts.back().actions.push_back(std::move(a));
    }
    return scripts;
}

// Items keep their order in the output. Entries of both lists must not be null, as each is
// dereferenced.
QByteArray TransformScriptBytes(const QString &alias, const TScriptGroups &groups, const TScriptItems &items)
{
    QByteArray out;
    for (size_t k = 0; k < groups.size(); ++k) {
        const TActGrp &g = *groups[k];
        if (g.alias != alias) {
            continue;
        }
        if (out.isEmpty()) {
            AppendLine(out, QString::fromLatin1(kScriptFileComment));
        }
        // The numbers are places in the full lists, so no two sections of a file share a name; the
        // reader would merge those that did.
        AppendLine(out, QStringLiteral("[proc%1]").arg(k));
        AppendKey(out, "name", g.alias);
        AppendKey(out, "active", g.check ? 1 : 0);
        AppendKey(out, "act2", g.cc > 0 ? 1 : 0);
        AppendKey(out, "act1", 1);
        AppendKey(out, "act3", 0);
        // The reader adds 1 again: case 3 is written as 2 and returns as 3. Case 0 is written as
        // 1, but "act2" is then 0 and makes the reader set the case back to 0.
        AppendKey(out, "s", std::abs(int(g.cc) - 1));
        AppendKey(out, "c", 4);
        AppendKey(out, "t", g.target);
        AppendKey(out, "f", g.fmt);
        AppendKey(out, "order", qint64(k));
        for (size_t j = 0; j < items.size(); ++j) {
            const TActItem &a = *items[j];
            if (a.idx != g.id) {
                continue;
            }
            AppendLine(out, QStringLiteral("[func%1]").arg(j));
            AppendKey(out, "1", QString(a.str1).replace(QLatin1Char(' '), kBlankMark));
            AppendKey(out, "2", QString(a.str2).replace(QLatin1Char(' '), kBlankMark));
            AppendKey(out, "3", a.cs ? 1 : 0);
            AppendKey(out, "5", a.ww ? 1 : 0);
            AppendKey(out, "6", a.re ? 1 : 0);
        }
    }
    return out;
}
