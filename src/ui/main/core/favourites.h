#pragma once

// The favourites of a folder edit (the path box, the covers folder): the
// items of its drop-down list, in order, kept by three commands.

#include <QString>
#include <QStringList>

// The text becomes the first item unless an item equals it exactly (or it is
// empty). True when the list changed.
bool FavouritesAdd(QStringList &items, const QString &text);
// The last item that equals the text exactly goes. True when one went; the
// edit is then emptied by its owner.
bool FavouritesRemove(QStringList &items, const QString &text);
// Sorted without regard to case.
void FavouritesSort(QStringList &items);
