#pragma once

// Help for writing patterns: the pattern edit with its favourites (dropped
// down by its right button) and its left button (a favourites menu, or the
// placeholder pop-up), the favourites commands, the placeholder chips of the
// module pages and the browse button of the export's file name.
//
// The edits are standard line edits; the program's own buttoned edit takes
// their place later under the same class name.

#include <QLineEdit>
#include <QPointer>
#include <QStringList>

#include <vector>

class QMenu;
class TEditorDialogs;

class TPatternEdit : public QLineEdit {
    Q_OBJECT
public:
    enum class LeftButton {
        None,
        PatternMenu,                // add, remove, sort the favourite patterns
        FolderMenu,                 // add (an existing folder), remove, sort
        Placeholders,               // the placeholder pop-up
        PlaceholdersWithFavourites, // the pop-up with the three favourites buttons
    };

    explicit TPatternEdit(QWidget *parent = nullptr);

    void SetLeftButton(LeftButton kind);
    LeftButton LeftKind() const { return left_; }
    // Runs the left button as a click does (the menu opens under the edit).
    void ClickLeftButton();
    // The menu of PatternMenu and FolderMenu; null otherwise.
    QMenu *LeftMenu() const { return menu_; }

    // The favourites; the right button (and Alt+Down) drops them down.
    const QStringList &Items() const { return items_; }
    void SetItems(const QStringList &items);
    void ShowFavourites();
    QMenu *FavouritesMenu() const { return dropDown_; }

    // The captions of the menus' commands and the buttons' hints.
    void Retranslate();

Q_SIGNALS:
    void itemsChanged(const QStringList &items);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void fillDropDown();

    LeftButton left_ = LeftButton::None;
    QAction *leftAction_ = nullptr;
    QAction *rightAction_ = nullptr;
    QMenu *menu_ = nullptr;
    QMenu *dropDown_ = nullptr;
    QStringList items_;
};

// The edit whose favourites menu or placeholder pop-up was opened last (a
// TPatternEdit, or an editable combo box whose items are its favourites);
// null when there is none or it is gone.
QWidget *ActiveFavouritesEdit();
void SetActiveFavouritesEdit(QWidget *edit);

// The favourites of a list, as the commands change them. Add puts Text first
// unless an item equals it (letter case counts); Remove deletes the last
// item equal to Text. Both say whether the list changed. Sort orders them
// without regard to case.
bool AddFavourite(QStringList &items, const QString &text);
bool RemoveFavourite(QStringList &items, const QString &text);
void SortFavourites(QStringList &items);

// The commands of the favourites menus and of the pop-up's buttons, on the
// active edit; nothing when there is none. Removing a pattern empties the
// edit; adding a folder takes only one that exists.
void AddPatternFavourite();
void RemovePatternFavourite();
void SortPatternFavourites();
void AddFolderFavourite();
void RemoveFolderFavourite();
void SortFolderFavourites();

// Opens the placeholder pop-up under Edit (a line edit, or an editable combo
// box), with or without the favourites buttons. With MayOpenUpwards it opens
// above the edit when it does not fit below it on the screen.
QWidget *OpenPlaceholders(QWidget *edit, bool withFavourites, bool mayOpenUpwards);

// The pattern edits of a module page that its placeholder chips write into:
// the last edit added that can take the focus wins; of a source and
// destination pair, the source only while it has the focus.
class TChipTargets {
public:
    void Add(QLineEdit *edit);
    void AddPair(QLineEdit *source, QLineEdit *destination);
    QLineEdit *Target() const;
    // Inserts the chip of Caption ("%caption%", or "$caption" for a function)
    // at the target's caret; false when there is no target.
    bool Insert(const QString &caption) const;
    // Inserts Text as it stands at the target's caret.
    bool InsertText(const QString &text) const;

private:
    struct Entry {
        QPointer<QLineEdit> edit;
        QPointer<QLineEdit> destination; // set for a pair
    };
    std::vector<Entry> entries_;
};

// Fills a module page's placeholder panel with its chips (the fields, with
// the extra one when WithExtra, then the technical names and the functions);
// a click writes the chip into the edit Targets chooses. Targets must
// outlive the panel.
void FillChipPanel(QWidget *panel, bool withExtra, const TChipTargets *targets);

// The export's file name: a file chosen in the open dialog (starting in the
// folder of the file on view) becomes, made absolute, the edit's text.
// False when the user cancels.
bool BrowseForExportFile(QLineEdit *edit, TEditorDialogs &dialogs);
