/*
 * Keeps one offered flag per standard genre number and, apart from them, an ordered list of the
 * user's own genres, and merges the two into the drop-down list. Hidden and SetHidden convert the
 * flags to and from a list of the numbers that are off. The text file functions do not touch the
 * class: they take or fill a plain list, which a caller can pass through User and SetUser.
 */
#include "ui/main/core/genrelists.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>

TGenreLists::TGenreLists()
{
    // The array starts out as false, which would hide the whole standard list.
    offered_.fill(true);
}

bool TGenreLists::Offered(int genre) const
{
    return genre >= 0 && genre < kGenreCount && offered_[size_t(genre)];
}

void TGenreLists::SetOffered(int genre, bool offered)
{
    if (genre >= 0 && genre < kGenreCount) {
        offered_[size_t(genre)] = offered;
    }
}

void TGenreLists::SetAllOffered(bool offered)
{
    offered_.fill(offered);
}

QList<int> TGenreLists::Hidden() const
{
    QList<int> hidden;
    for (int i = 0; i < kGenreCount; ++i) {
        if (!offered_[size_t(i)]) {
            hidden.append(i);
        }
    }
    return hidden;
}

void TGenreLists::SetHidden(const QList<int> &hidden)
{
    // The given list replaces the former state, so the flags are reset first; SetOffered drops
    // numbers out of range.
    offered_.fill(true);
    for (const int g : hidden) {
        SetOffered(g, false);
    }
}

int TGenreLists::AddUser(const QString &genre)
{
    user_.append(genre);
    return int(user_.size()) - 1;
}

void TGenreLists::SetUserText(int row, const QString &text)
{
    if (row >= 0 && row < user_.size()) {
        user_[row] = text;
    }
}

void TGenreLists::RemoveUser(int row)
{
    if (row >= 0 && row < user_.size()) {
        user_.removeAt(row);
    }
}

bool TGenreLists::MoveUser(int row, int delta)
{
    const int to = row + delta;
    // Row 0 with a delta of -1 gives -1 and is refused, leaving the order as it was.
    if (row < 0 || row >= user_.size() || to < 0 || to >= user_.size()) {
        return false;
    }
    user_.move(row, to);
    return true;
}

QStringList TGenreLists::CreateGenreList() const
{
    QStringList standard;
    for (int i = 0; i < kGenreCount; ++i) {
        if (offered_[size_t(i)]) {
            standard.append(QString::fromLatin1(GenreNames[i]));
        }
    }
    // Stable, so names that differ only in case keep their number order.
    std::stable_sort(standard.begin(), standard.end(),
                     [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QStringList items{QString()};
    items += user_;
    items += standard;
    return items;
}

bool LoadGenreFile(const QString &fileName, QStringList *genres)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly) || f.size() > 16 * 1024 * 1024) {
        return false;
    }
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        return false;
    }
    QStringConverter::Encoding enc = QStringConverter::Utf8;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
    } else if (bytes.startsWith("\xFF\xFE")) {
        bytes.remove(0, 2);
        enc = QStringConverter::Utf16LE;
    } else if (bytes.startsWith("\xFE\xFF")) {
        bytes.remove(0, 2);
        enc = QStringConverter::Utf16BE;
    }
    QStringDecoder decoder(enc);
    QString text = decoder.decode(bytes);
    // CR LF goes first: replacing its CR alone would make two breaks of it, and the empty line
    // between them would end the list after the first genre.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Cleared only now, so a file that cannot be opened or read leaves the caller's list as it
    // was.
    genres->clear();
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        // The break after the last genre also leaves an empty piece, which ends the loop here.
        if (line.isEmpty()) {
            break;
        }
        genres->append(line);
    }
    return true;
}

QString GenreFileName(const QString &chosen)
{
    // "Rock.TXT" becomes "Rock.TXT.txt".
    return chosen.endsWith(QLatin1String(".txt"), Qt::CaseSensitive) ? chosen : chosen + QStringLiteral(".txt");
}

QString SaveGenreFile(const QString &chosen, const QStringList &genres)
{
    if (chosen.isEmpty()) {
        return {};
    }
    const QString name = GenreFileName(chosen);
    QSaveFile f(name);
    if (!f.open(QIODevice::WriteOnly)) {
        return {};
    }
    QByteArray out;
    for (const QString &g : genres) {
        out += g.toUtf8();
        out += "\r\n";
    }
    f.write(out);
    return f.commit() ? name : QString();
}
