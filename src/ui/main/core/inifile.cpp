/*
 * Splits an INI file into sections of lines, lets keys be looked up and changed, and joins the
 * lines again for saving. Loaded lines are views into source_, so those bytes must stay unchanged
 * as long as the lines do. A lookup folds the section name, takes its position from sectionIndex_
 * and then searches that section; sections are only appended between loads, so the positions hold.
 * Whatever adds or removes entries must afterwards call Added or Reindex, or Find goes by a stale
 * count and table.
 */
#include "ui/main/core/inifile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <limits>

namespace {

const QByteArray kBom("\xEF\xBB\xBF");

// "Line" followed by a decimal index written without leading zeros; -1 for
// any other key.
int64_t ListIndexOf(const QString &key)
{
    // Four letters and 1 to 10 digits, so the number stays below 10^10 and cannot overflow
    // int64_t. "Line12" gives 12, "Lines" gives -1.
    if (key.size() < 5 || key.size() > 14 || !key.startsWith(QLatin1String("line"), Qt::CaseInsensitive)) {
        return -1;
    }
    const QStringView digits = QStringView(key).mid(4);
    // ReadList asks for names without leading zeros, so "Line07" must not count as item 7; "Line0"
    // itself passes.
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

// Each CR and each LF becomes a blank of its own, so a CR LF pair leaves two.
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

// Sections with fewer entries than this are searched in place.
constexpr int kIndexedEntries = 16;

// Expects a key already passed through Fold. Both ways give the first of duplicate keys, or -1.
int TIniFile::Section::Find(const QString &folded) const
{
    if (entries >= kIndexedEntries) {
        return index.value(folded, -1);
    }
    for (int i = 0; i < int(lines.size()); ++i) {
        if (lines[i].kind == Line::Entry && Fold(lines[i].key) == folded) {
            return i;
        }
    }
    return -1;
}

void TIniFile::Section::Added(int at)
{
    // The 16th entry builds the table from the whole section, the new line included; later ones
    // are added singly. The line must already be in place.
    if (++entries == kIndexedEntries) {
        Reindex();
    } else if (entries > kIndexedEntries) {
        const QString folded = Fold(lines[size_t(at)].key);
        if (!index.contains(folded)) {
            index.insert(folded, at);
        }
    }
}

// Recounts the entries and rebuilds the table from nothing, as needed after a removal, which
// shifts the positions behind it. Below 16 entries the table stays empty, since Find does not
// consult it then.
void TIniFile::Section::Reindex()
{
    index.clear();
    entries = int(std::count_if(lines.begin(), lines.end(), [](const Line &l) { return l.kind == Line::Entry; }));
    if (entries < kIndexedEntries) {
        return;
    }
    for (int i = 0; i < int(lines.size()); ++i) {
        if (lines[i].kind == Line::Entry) {
            const QString folded = Fold(lines[i].key);
            if (!index.contains(folded)) {
                index.insert(folded, i); // a later duplicate never hides the first
            }
        }
    }
}

// Only for loading: it relies on both lines viewing the same buffer, one right after the other. An
// entry between two comments ends the run, because the back of the list is then no longer of kind
// Other.
void TIniFile::Section::AddOther(Line &&line)
{
    if (!lines.empty() && lines.back().kind == Line::Other && lines.back().eol != Eol::None) {
        // The run goes on: the line follows it in the loaded bytes.
        Line &run = lines.back();
        // The view is stretched from the run's start to the new line's end, taking in the break
        // between them. "; a" and "; b" with LF become one raw "; a\n; b", and the run takes over
        // the break of its new last line.
        const char *start = run.raw.constData();
        run.raw = QByteArray::fromRawData(start, line.raw.constData() + line.raw.size() - start);
        run.eol = line.eol;
        return;
    }
    lines.push_back(std::move(line));
}

// May itself insert a line when it splits a run, so positions taken before the call can be out of
// date. With no entry and nothing but blank lines it gives 0, right below the header.
int TIniFile::Section::InsertionPoint()
{
    for (int i = int(lines.size()) - 1; i >= 0; --i) {
        if (lines[size_t(i)].kind == Line::Entry) {
            return i + 1;
        }
    }
    for (int i = int(lines.size()) - 1; i >= 0; --i) {
        // The run's lines from its last: a line ends at a '\n' of the run
        // (its '\r' before it), the last one at the run's end.
        const QByteArray raw = lines[size_t(i)].raw;
        // "end" is where the line under test stops, and moves back one line per round. For the run
        // "; intro\r\n" (a comment, then a blank line) the first round sees the empty piece after
        // the break and sets end to 8. The second finds "; intro\r", so the run is cut to ";
        // intro" with CrLf, the blank line becomes a Line of its own, and the new entry goes
        // between them.
        qsizetype end = raw.size();
        for (;;) {
            // A start of -1 would make lastIndexOf search from the run's last byte again, so the
            // run's beginning is handled apart.
            const qsizetype nl = end > 0 ? raw.lastIndexOf('\n', end - 1) : -1;
            if (!QByteArrayView(raw).sliced(nl + 1, end - nl - 1).trimmed().isEmpty()) {
                if (end < raw.size()) {
                    // Blank lines follow in the run: split it after this line.
                    const bool crlf = end > 0 && raw[end - 1] == '\r';
                    Line tail;
                    tail.raw = raw.sliced(end + 1);
                    tail.eol = lines[size_t(i)].eol;
                    lines[size_t(i)].raw = raw.first(crlf ? end - 1 : end);
                    lines[size_t(i)].eol = crlf ? Eol::CrLf : Eol::Lf;
                    lines.insert(lines.begin() + i + 1, std::move(tail));
                }
                return i + 1;
            }
            if (nl < 0) {
                break;
            }
            end = nl;
        }
    }
    return 0;
}

QByteArrayView TIniFile::EolBytes(Eol eol)
{
    switch (eol) {
    case Eol::None:
        return {};
    case Eol::Lf:
        return "\n";
    case Eol::CrLf:
        break;
    }
    return "\r\n";
}

TIniFile::LoadResult TIniFile::Load(const QString &path)
{
    // Emptied first, so that Missing and Unreadable leave an empty document and not the one loaded
    // before.
    LoadFromBytes(QByteArray());
    QFile f(path);
    if (!f.exists()) {
        return LoadResult::Missing;
    }
    // isFile turns away folders and devices, which exist but are no settings file.
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly) || f.size() > MaxFileSize) {
        return LoadResult::Unreadable;
    }
    // One byte beyond the limit is asked for, so a file that grew after the size check is still
    // noticed.
    QByteArray data = f.read(MaxFileSize + 1);
    if (f.error() != QFileDevice::NoError || data.size() > MaxFileSize || !f.atEnd()) {
        return LoadResult::Unreadable;
    }
    LoadFromBytes(data);
    return LoadResult::Loaded;
}

void TIniFile::LoadFromBytes(const QByteArray &input)
{
    // The old lines go before source_ is replaced, since they view its bytes.
    sections_.clear();
    sectionIndex_.clear();
    eol_ = Eol::Lf;
    // The lines view these bytes: they must be owned, not another's view.
    source_ = input;
    // A QByteArray made by fromRawData does not own its bytes, and detach copies them. An owned
    // one may stay shared: a caller that changes its own array then gets a separate copy.
    if (!source_.data_ptr().isMutable()) {
        source_.detach();
    }
    bom_ = source_.startsWith(kBom);
    const char *base = source_.constData() + (bom_ ? kBom.size() : 0);
    const QByteArrayView data(base, source_.size() - (bom_ ? kBom.size() : 0));

    // Section 0 takes the lines before the first header. It is not entered in sectionIndex_, so no
    // name reaches it, but ToBytes writes it back.
    sections_.push_back(Section{});
    sections_.back().hasHeader = false;
    bool eolSeen = false;

    // Lines are split and trimmed as bytes ('[', ']', ';', '=' and blanks are
    // single bytes in UTF-8) and kept as views into the loaded bytes; only
    // keys and values are decoded. A line costs no allocation of its own
    // unless it is an entry, so the load takes time and memory in proportion
    // to the file whatever its lines are.
    qsizetype pos = 0;
    while (pos < data.size()) {
        const qsizetype nl = data.indexOf('\n', pos);
        Line line;
        qsizetype end = data.size();
        if (nl >= 0) {
            end = nl;
            line.eol = Eol::Lf;
            // Without the check against pos, an empty line would look at a byte before its own
            // start.
            if (end > pos && data[end - 1] == '\r') {
                --end;
                line.eol = Eol::CrLf;
            }
            // The file's first line break decides the one used for new lines; a file without
            // breaks keeps LF.
            if (!eolSeen) {
                eol_ = line.eol;
                eolSeen = true;
            }
        }
        const QByteArrayView raw = data.sliced(pos, end - pos);
        line.raw = QByteArray::fromRawData(raw.data(), raw.size());
        pos = nl < 0 ? data.size() : nl + 1;

        // Trimming serves only to recognize the line; raw keeps its outer blanks for writing back.
        const QByteArrayView trimmed = raw.trimmed();
        if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
            Section s;
            s.headerRaw = std::move(line.raw);
            s.headerEol = line.eol;
            sections_.push_back(std::move(s));
            const QString folded = Fold(QString::fromUtf8(trimmed.sliced(1, trimmed.size() - 2)).trimmed());
            // The first section of a name wins, and "[ Main ]" and "[main]" are the same name. A
            // later duplicate keeps its place and lines but is not found by name.
            if (!sectionIndex_.contains(folded)) {
                sectionIndex_.insert(folded, int(sections_.size()) - 1);
            }
            continue;
        }
        if (!trimmed.startsWith(';')) {
            const qsizetype eq = raw.indexOf('=');
            // A line that starts with "=", or has only blanks before it, has no key and is kept as
            // other text. The first "=" splits, so "a=b=c" is key "a" with value "b=c".
            if (eq > 0) {
                line.key = QString::fromUtf8(raw.first(eq).trimmed());
                if (!line.key.isEmpty()) {
                    line.value = QString::fromUtf8(raw.sliced(eq + 1).trimmed());
                    line.kind = Line::Entry;
                }
            }
        }
        if (line.kind == Line::Entry) {
            sections_.back().lines.push_back(std::move(line));
        } else {
            sections_.back().AddOther(std::move(line));
        }
    }
    // The loop above adds lines without counting them, so the counts and tables are made here,
    // once per section.
    for (Section &s : sections_) {
        s.Reindex();
    }
}

QByteArray TIniFile::ToBytes() const
{
    // The lines are gathered before writing so that the loop below can tell which is the file's
    // last.
    std::vector<std::pair<const QByteArray *, Eol>> lines;
    qsizetype size = bom_ ? kBom.size() : 0;
    for (const Section &s : sections_) {
        if (s.hasHeader) {
            lines.emplace_back(&s.headerRaw, s.headerEol);
            // Room for the longest break, CR LF; the sum is an upper bound.
            size += s.headerRaw.size() + 2;
        }
        for (const Line &l : s.lines) {
            lines.emplace_back(&l.raw, l.eol);
            size += l.raw.size() + 2;
        }
    }
    QByteArray out;
    out.reserve(size);
    if (bom_) {
        out += kBom;
    }
    // Only the file's last line may lack a line break (kept as the file had
    // it); a line that lost its place at the end gets one.
    for (size_t i = 0; i < lines.size(); ++i) {
        out += *lines[i].first;
        // After b=2 is added to "[s]\na=1", the line a=1 is no longer last and gets eol_:
        // "[s]\na=1\nb=2\n".
        out += EolBytes(lines[i].second == Eol::None && i + 1 < lines.size() ? eol_ : lines[i].second);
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

// The pointer goes into a vector: it holds until a section is added or the document is loaded
// anew.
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

// Creates a missing section at the end of the document. Adding one may move the others, so
// references from earlier calls must not be kept across it.
TIniFile::Section &TIniFile::SectionForWrite(const QString &name)
{
    if (Section *s = FindSection(name)) {
        return *s;
    }
    Section s;
    s.headerRaw = '[' + OneLine(name).toUtf8() + ']';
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

// Tells a missing key (nullopt) from one with an empty value (an empty string).
std::optional<QString> TIniFile::Value(const QString &section, const QString &key) const
{
    const Section *s = FindSection(section);
    if (s == nullptr) {
        return std::nullopt;
    }
    const int at = s->Find(Fold(key));
    if (at < 0) {
        return std::nullopt;
    }
    return s->lines[size_t(at)].value;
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
    // The whole text must be a number: "12" reads as 12, while "12px", "0x10" and an empty value
    // give the default.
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
    const int found = s.Find(Fold(key));
    if (found >= 0) {
        Line &l = s.lines[size_t(found)];
        // An unchanged value leaves raw alone, so "Key = 5" survives a write of 5 with its blanks.
        // Writing 6 makes it "Key=6", with the key spelled as in the file and its line break kept.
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
    // Must come before begin() is taken for the insert, because splitting a run changes the
    // vector.
    const int at = s.InsertionPoint();
    s.lines.insert(s.lines.begin() + at, std::move(l));
    // Only non-entries follow the insertion point, so the index stays valid.
    s.Added(at);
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
    const int at = s->Find(Fold(key));
    if (at < 0) {
        return;
    }
    s->lines.erase(s->lines.begin() + at);
    // The lines behind the erased one moved up, and a later duplicate of the key is now the first.
    s->Reindex();
}

void TIniFile::ClearSection(const QString &section)
{
    Section *s = FindSection(section);
    if (s == nullptr) {
        return;
    }
    // Runs on either side of a removed entry remain separate Lines; InsertionPoint goes through
    // them one by one.
    std::erase_if(s->lines, [](const Line &l) { return l.kind == Line::Entry; });
    s->Reindex();
}

// Duplicate keys are listed too, although Value gives only the first.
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
    // With a count of 1000 and Line4 the highest present, n is 5. Without any LineN highest stays
    // -1 and the list is empty.
    const int64_t n = std::min<int64_t>(count, highest + 1);
    out.reserve(n);
    for (int64_t i = 0; i < n; ++i) {
        out.append(ReadString(section, QStringLiteral("Line%1").arg(i), QStringLiteral("0")));
    }
    return out;
}

void TIniFile::WriteList(const QString &section, const QStringList &items, int cap)
{
    // A negative cap means no limit; a cap of 0 stores an empty list.
    const int n = cap >= 0 ? std::min(int(items.size()), cap) : int(items.size());
    WriteInteger(section, QStringLiteral("Lines"), n);
    for (int i = 0; i < n; ++i) {
        WriteString(section, QStringLiteral("Line%1").arg(i), items[i]);
    }
    Section &s = SectionForWrite(section);
    // ListIndexOf gives -1 for other keys, "Lines" among them, and n is at least 0, so those stay.
    // Going from 5 items to 3 removes Line3 and Line4.
    const auto stale = [n](const Line &l) { return l.kind == Line::Entry && ListIndexOf(l.key) >= n; };
    // Looked for first, so that the table is not rebuilt when nothing is stale.
    if (std::any_of(s.lines.begin(), s.lines.end(), stale)) {
        std::erase_if(s.lines, stale);
        s.Reindex();
    }
}
