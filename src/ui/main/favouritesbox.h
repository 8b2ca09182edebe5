#pragma once

// A folder edit with a drop-down of favourite folders and, at its left, a
// button whose menu adds the folder shown, removes it, or sorts the list.
// The edit itself is the box's line edit.

#include <QComboBox>

#include <functional>

class QAction;
class QMenu;

class TFavouritesBox : public QComboBox {
    Q_OBJECT
public:
    // The line edit gets EditName, the box EditName + "_box".
    TFavouritesBox(const QString &editName, QWidget *parent = nullptr);

    QStringList Favourites() const;
    void SetFavourites(const QStringList &items);
    // The menu's texts (language keys) for the add, remove and sort items.
    void SetMenuKeys(const char *add, const char *remove, const char *sort);
    // The texts again, after the box has got its accessible name.
    void Retranslate();

    // The menu that the left button opens (for tests).
    QMenu *FavouritesMenu() const { return menu_; }

Q_SIGNALS:
    // The user changed the list through the menu.
    void favouritesChanged(const QStringList &items);

private:
    void apply(const std::function<bool(QStringList &)> &command, bool emptyEdit);

    QAction *button_ = nullptr;
    QMenu *menu_ = nullptr;
    QAction *add_ = nullptr;
    QAction *remove_ = nullptr;
    QAction *sort_ = nullptr;
    const char *keys_[3] = {"dlg_main_but_addpath_h", "dlg_main_but_delpath_h", "dlg_main_but_sortpath_h"};
};
