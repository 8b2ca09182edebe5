#include "ui/main/core/inifile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <limits>

namespace {

const QByteArray kBom("\xEF\xBB\xBF");

// "Line" followed by a decimal index written without leading zeros; -1 for
// any other key.
int64_t ListIndexOf(const QString &key)
{
    if (key.size() < 5 || key.size() > 14 || !key.startsWith(QLatin1String("line"), Qt::CaseInsensitive)) {
        return -1;
    }
    const QStringView digits = QStringView(key).mid(4);
    if (digits.size() > 1 && digits.front() == QLatin1Char('0')) {
        return -1;
    }
    int64_t n = 0;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return -1;
        }
        n = n * 10 + (c.unicode() - '0');
    }
    return n;
}

QString OneLine(const QString &value)
{
    if (!value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r'))) {
        return value;
    }
    QString s = value;
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

} // namespace

void TIniFile::Section::Reindex()
{
    index.clear();
    for (int i = 0; i < int(lines.size()); ++i) {
        if (lines[i].kind == Line::Entry) {
            const QString folded = Fold(lines[i].key);
            if (!index.contains(folded)) {
                index.insert(folded, i); // a later duplicate never hides the first
            }
        }
    }
}

TIniFile::LoadResult TIniFile::Load(const QString &path)
{
    LoadFromBytes(QByteArray());
    QFile f(path);
    if (!f.exists()) {
        return LoadResult::Missing;
    }
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly) || f.size() > MaxFileSize) {
        return LoadResult::Unreadable;
    }
    QByteArray data = f.read(MaxFileSize + 1);
    if (f.error() != QFileDevice::NoError || data.size() > MaxFileSize || !f.atEnd()) {
        return LoadResult::Unreadable;
    }
    LoadFromBytes(data);
    return LoadResult::Loaded;
}

void TIniFile::LoadFromBytes(const QByteArray &input)
{
    sections_.clear();
    sectionIndex_.clear();
    eol_ = "\n";
    bom_ = input.startsWith(kBom);
    const QByteArrayView data = QByteArrayView(input).sliced(bom_ ? kBom.size() : 0);

    sections_.push_back(Section{});
    sections_.back().hasHeader = false;
    bool eolSeen = false;

    // Lines are split and trimmed as bytes ('[', ']', ';', '=' and blanks are
    // single bytes in UTF-8); only keys and values are decoded, so a huge line
    // costs few copies.
    qsizetype pos = 0;
    while (pos < data.size()) {
        const qsizetype nl = data.indexOf('\n', pos);
        Line line;
        if (nl < 0) {
            line.raw = data.sliced(pos).toByteArray();
            pos = data.size();
        } else {
            qsizetype end = nl;
            if (end > pos && data[end - 1] == '\r') {
                --end;
            }
            line.raw = data.sliced(pos, end - pos).toByteArray();
            line.eol = data.sliced(end, nl + 1 - end).toByteArray();
            pos = nl + 1;
            if (!eolSeen) {
                eol_ = line.eol;
                eolSeen = true;
            }
        }

        const QByteArrayView raw(line.raw);
        const QByteArrayView trimmed = raw.trimmed();
        if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
            Section s;
            s.name = QString::fromUtf8(trimmed.sliced(1, trimmed.size() - 2)).trimmed();
            s.headerRaw = std::move(line.raw);
            s.headerEol = std::move(line.eol);
            sections_.push_back(std::move(s));
            const QString folded = Fold(sections_.back().name);
            if (!sectionIndex_.contains(folded)) {
                sectionIndex_.insert(folded, int(sections_.size()) - 1);
            }
            continue;
        }
        if (!trimmed.startsWith(';')) {
            const qsizetype eq = raw.indexOf('=');
            if (eq > 0) {
                line.key = QString::fromUtf8(raw.first(eq).trimmed());
                if (!line.key.isEmpty()) {
                    line.value = QString::fromUtf8(raw.sliced(eq + 1).trimmed());
                    line.kind = Line::Entry;
                }
            }
        }
        sections_.back().lines.push_back(std::move(line));
    }
    for (Section &s : sections_) {
        s.Reindex();
    }
}

QByteArray TIniFile::ToBytes() const
{
    std::vector<std::pair<const QByteArray *, const QByteArray *>> lines;
    for (const Section &s : sections_) {
        if (s.hasHeader) {
            lines.emplace_back(&s.headerRaw, &s.headerEol);
        }
        for (const Line &l : s.lines) {
            lines.emplace_back(&l.raw, &l.eol);
        }
    }
    QByteArray out;
    if (bom_) {
        out += kBom;
    }
    // Only the file's last line may lack a line break (kept as the file had
    // it); a line that lost its place at the end gets one.
    for (size_t i = 0; i < lines.size(); ++i) {
        out += *lines[i].first;
        out += (lines[i].second->isEmpty() && i + 1 < lines.size()) ? eol_ : *lines[i].second;
    }
    return out;
}

bool TIniFile::SaveTo(const QString &path, QString *error) const
{
    QSaveFile f(path);
    const QByteArray data = ToBytes();
    // Unbuffered: Qt 6.4's QSaveFile renames even when the flush of its
    // buffer fails at commit (a full disk); a direct write reports it here.
    bool ok = f.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && f.write(data) == data.size() &&
              f.error() == QFileDevice::NoError && f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (ok) {
        ok = f.commit();
    } else {
        f.cancelWriting();
    }
    if (!ok && error != nullptr) {
        *error = f.errorString();
    }
    return ok;
}

const TIniFile::Section *TIniFile::FindSection(const QString &name) const
{
    auto it = sectionIndex_.constFind(Fold(name));
    return it == sectionIndex_.cend() ? nullptr : &sections_[*it];
}

TIniFile::Section *TIniFile::FindSection(const QString &name)
{
    auto it = sectionIndex_.constFind(Fold(name));
    return it == sectionIndex_.cend() ? nullptr : &sections_[*it];
}

TIniFile::Section &TIniFile::SectionForWrite(const QString &name)
{
    if (Section *s = FindSection(name)) {
        return *s;
    }
    Section s;
    s.name = OneLine(name);
    s.headerRaw = '[' + s.name.toUtf8() + ']';
    s.headerEol = eol_;
    sections_.push_back(std::move(s));
    sectionIndex_.insert(Fold(name), int(sections_.size()) - 1);
    return sections_.back();
}

bool TIniFile::SectionExists(const QString &section) const
{
    return FindSection(section) != nullptr;
}

bool TIniFile::ValueExists(const QString &section, const QString &key) const
{
    return Value(section, key).has_value();
}

std::optional<QString> TIniFile::Value(const QString &section, const QString &key) const
{
    const Section *s = FindSection(section);
    if (s == nullptr) {
        return std::nullopt;
    }
    auto it = s->index.constFind(Fold(key));
    if (it == s->index.cend()) {
        return std::nullopt;
    }
    return s->lines[*it].value;
}

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    return Value(section, key).value_or(def);
}

int TIniFile::ReadInteger(const QString &section, const QString &key, int def) const
{
    const std::optional<QString> v = Value(section, key);
    if (!v) {
        return def;
    }
    bool ok = false;
    const int n = v->toInt(&ok, 10);
    return ok ? n : def;
}

bool TIniFile::ReadBool(const QString &section, const QString &key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    const QString v = OneLine(value);
    Section &s = SectionForWrite(section);
    auto it = s.index.constFind(Fold(key));
    if (it != s.index.cend()) {
        Line &l = s.lines[*it];
        if (l.value != v) {
            l.value = v;
            l.raw = l.key.toUtf8() + '=' + v.toUtf8();
        }
        return;
    }
    Line l;
    l.kind = Line::Entry;
    l.key = OneLine(key).trimmed();
    l.value = v;
    l.raw = l.key.toUtf8() + '=' + v.toUtf8();
    l.eol = eol_;
    // After the last entry of the section, so that comments and blank lines
    // that lead into the next section stay there.
    // A section without entries takes it after its last line that is not
    // blank (a comment that introduces it).
    int at = 0;
    for (int i = int(s.lines.size()) - 1; i >= 0; --i) {
        if (s.lines[i].kind == Line::Entry) {
            at = i + 1;
            break;
        }
        if (at == 0 && !s.lines[i].raw.trimmed().isEmpty()) {
            at = i + 1;
        }
    }
    s.lines.insert(s.lines.begin() + at, std::move(l));
    // Only non-entries follow the insertion point, so the index stays valid.
    s.index.insert(Fold(key), at);
}

void TIniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::DeleteKey(const QString &section, const QString &key)
{
    Section *s = FindSection(section);
    if (s == nullptr) {
        return;
    }
    auto it = s->index.constFind(Fold(key));
    if (it == s->index.cend()) {
        return;
    }
    s->lines.erase(s->lines.begin() + *it);
    s->Reindex();
}

void TIniFile::ClearSection(const QString &section)
{
    Section *s = FindSection(section);
    if (s == nullptr) {
        return;
    }
    std::erase_if(s->lines, [](const Line &l) { return l.kind == Line::Entry; });
    s->index.clear();
}

QList<QPair<QString, QString>> TIniFile::Entries(const QString &section) const
{
    QList<QPair<QString, QString>> out;
    if (const Section *s = FindSection(section)) {
        for (const Line &l : s->lines) {
            if (l.kind == Line::Entry) {
                out.append({l.key, l.value});
            }
        }
    }
    return out;
}

QStringList TIniFile::ReadList(const QString &section) const
{
    QStringList out;
    const Section *s = FindSection(section);
    if (s == nullptr) {
        return out;
    }
    const int count = ReadInteger(section, QStringLiteral("Lines"), 0);
    if (count <= 0) {
        return out;
    }
    int64_t highest = -1;
    for (const Line &l : s->lines) {
        if (l.kind == Line::Entry) {
            highest = std::max(highest, ListIndexOf(l.key));
        }
    }
    const int64_t n = std::min<int64_t>(count, highest + 1);
    out.reserve(n);
    for (int64_t i = 0; i < n; ++i) {
        out.append(ReadString(section, QStringLiteral("Line%1").arg(i), QStringLiteral("0")));
    }
    return out;
}

void TIniFile::WriteList(const QString &section, const QStringList &items, int cap)
{
    const int n = cap >= 0 ? std::min(int(items.size()), cap) : int(items.size());
    WriteInteger(section, QStringLiteral("Lines"), n);
    for (int i = 0; i < n; ++i) {
        WriteString(section, QStringLiteral("Line%1").arg(i), items[i]);
    }
}
