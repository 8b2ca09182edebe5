/*
 * Keeps a list of favourites in the items of an editable combo box, which are the only copy this
 * class holds. Each menu command runs through apply, which reads the items out, lets the command
 * change them, refills the box and tells listeners with favouritesChanged. A list set from outside
 * through SetFavourites takes the same refill but sends no such signal, so loading stored items is
 * not mistaken for a change by the user.
 */
#include "ui/main/favouritesbox.h"

#include "ui/main/core/favourites.h"
#include "ui/main/core/langformat.h"
#include "ui/main/core/language.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>

TFavouritesBox::TFavouritesBox(const QString &editName, QWidget *parent) : QComboBox(parent)
{
    setObjectName(editName + QStringLiteral("_box"));
    setEditable(true);
    // Without this, Enter in the edit would put the typed text into the list past the menu, and
    // favouritesChanged would not be sent.
    setInsertPolicy(QComboBox::NoInsert);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(8);
    lineEdit()->setObjectName(editName);
    menu_ = new QMenu(this);
    menu_->setObjectName(editName + QStringLiteral("_favourites"));
    // The actions start without text; Retranslate at the end of the constructor fills them, and it
    // needs these three and button_ to exist.
    add_ = menu_->addAction(QString());
    remove_ = menu_->addAction(QString());
    menu_->addSeparator();
    sort_ = menu_->addAction(QString());
    connect(add_, &QAction::triggered, this,
            [this] { apply([this](QStringList &items) { return FavouritesAdd(items, currentText()); }, false); });
    connect(remove_, &QAction::triggered, this,
            [this] { apply([this](QStringList &items) { return FavouritesRemove(items, currentText()); }, true); });
    connect(sort_, &QAction::triggered, this, [this] {
        apply(
            [](QStringList &items) {
                FavouritesSort(items);
                return true;
            },
            false);
    });
    button_ = lineEdit()->addAction(style()->standardIcon(QStyle::SP_DirLinkIcon), QLineEdit::LeadingPosition);
    button_->setObjectName(editName + QStringLiteral("_favbutton"));
    // The states are worked out at each opening. The match minds case: with "/Music" listed and
    // "/music" typed, add is enabled and remove is not.
    connect(button_, &QAction::triggered, this, [this] {
        // Only what the edit holds can be added; only a listed folder removed.
        add_->setEnabled(!currentText().isEmpty() && findText(currentText(), Qt::MatchExactly) < 0);
        remove_->setEnabled(findText(currentText(), Qt::MatchExactly) >= 0);
        sort_->setEnabled(count() > 1);
        menu_->popup(mapToGlobal(rect().bottomLeft()));
    });
    Retranslate();
}

void TFavouritesBox::SetMenuKeys(const char *add, const char *remove, const char *sort)
{
    keys_[0] = add;
    keys_[1] = remove;
    keys_[2] = sort;
    Retranslate();
}

void TFavouritesBox::Retranslate()
{
    const TLanguageStore &store = Language();
    add_->setText(store.Text(QString::fromLatin1(keys_[0])));
    remove_->setText(store.Text(QString::fromLatin1(keys_[1])));
    sort_->setText(store.Text(QString::fromLatin1(keys_[2])));
    // The button is named for what it opens and for the box it serves (a
    // screen reader says its text).
    button_->setText(LangFormat(store, QStringLiteral("dlg_main_but_favpath_h"), {accessibleName()}));
    button_->setToolTip(button_->text());
}

QStringList TFavouritesBox::Favourites() const
{
    QStringList items;
    items.reserve(count());
    for (int i = 0; i < count(); ++i) {
        items << itemText(i);
    }
    return items;
}

void TFavouritesBox::SetFavourites(const QStringList &items)
{
    // The typed text is put back last, because clear() empties the edit, the first item added to
    // an empty box becomes current, and index -1 empties the edit again.
    const QString text = currentText();
    const QSignalBlocker blocker(this);
    clear();
    for (const QString &item : items) {
        // A settings file keeps one empty item for an empty list.
        if (!item.isEmpty()) {
            addItem(item);
        }
    }
    setCurrentIndex(-1);
    setEditText(text);
}

void TFavouritesBox::apply(const std::function<bool(QStringList &)> &command, bool emptyEdit)
{
    QStringList items = Favourites();
    // A command that returns false leaves the box as it was and sends no signal.
    if (!command(items)) {
        return;
    }
    SetFavourites(items);
    if (emptyEdit) {
        // The blocker must end with this block, or it would hold back favouritesChanged below as
        // well.
        const QSignalBlocker blocker(this);
        setEditText(QString());
    }
    Q_EMIT favouritesChanged(items);
}
