/*
 * Edits a favourites list in place, matching texts exactly, case included, when adding and
 * removing but ignoring case when sorting.
 */
#include "ui/main/core/favourites.h"

#include <algorithm>

bool FavouritesAdd(QStringList &items, const QString &text)
{
    if (text.isEmpty() || items.contains(text)) {
        return false;
    }
    items.prepend(text);
    return true;
}

bool FavouritesRemove(QStringList &items, const QString &text)
{
    const qsizetype at = items.lastIndexOf(text);
    if (text.isEmpty() || at < 0) {
        return false;
    }
    items.removeAt(at);
    return true;
}

void FavouritesSort(QStringList &items)
{
    // Being stable, it keeps items that differ only in case in their order: b, A, a becomes A, a,
    // b.
    std::stable_sort(items.begin(), items.end(),
                     [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
}
