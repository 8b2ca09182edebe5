#pragma once

// The two genre lists behind the genre drop-downs: the 192 standard genres,
// each offered or hidden (HiddenGenres), and the user's own genres in the
// user's order, which can be loaded from and saved to a text file.

#include "metadata/genres.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>

class TGenreLists {
public:
    TGenreLists();

    // ---- Standard genres (by number, 0-191)
    bool Offered(int genre) const;
    void SetOffered(int genre, bool offered);
    void SetAllOffered(bool offered);
    // The unchecked numbers in number order (the HiddenGenres setting).
    QList<int> Hidden() const;
    void SetHidden(const QList<int> &hidden);

    // ---- User genres
    const QStringList &User() const { return user_; }
    void SetUser(const QStringList &genres) { user_ = genres; }
    // Appends a genre; returns its row.
    int AddUser(const QString &genre);
    void SetUserText(int row, const QString &text);
    void RemoveUser(int row);
    // Moves a row one step (Delta -1 up, +1 down); false at either end.
    bool MoveUser(int row, int delta);

    // The drop-down list: an empty item, the user genres in their order,
    // then the offered standard genres sorted by name without regard to case.
    QStringList CreateGenreList() const;

private:
    std::array<bool, kGenreCount> offered_{};
    QStringList user_;
};

// A user genre file: one genre per line, read by its byte-order mark (UTF-8
// without one) up to the first empty line. False when it cannot be read.
bool LoadGenreFile(const QString &fileName, QStringList *genres);
// The name a save writes to: ".txt" appended unless Chosen ends in exactly
// ".txt" (case counts).
QString GenreFileName(const QString &chosen);
// Writes the genres as UTF-8 without a mark, each line ended by CR LF, to
// GenreFileName(Chosen); returns that name, empty on failure.
QString SaveGenreFile(const QString &chosen, const QStringList &genres);
