#pragma once

// How the language texts reach the main window's controls. The table below
// names, for each text, the control it goes to (by object name), what of the
// control it sets and how the text is decorated; a language switch walks the
// table again. The decoration rules are plain functions of the texts, so a
// switch needs nothing but the table and a store.
//
// A control the table names by a language key (for example
// "dlg_main_lbl_path") takes that key as its object name.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <vector>

class TLanguageStore;

// What a binding sets on its target.
enum class TLangProperty {
    Text,       // caption or text
    Hint,       // tool tip
    CueText,    // placeholder text of an edit
    Items,      // the items of a combo box, one key each
    Header,     // the caption of column Index of a list or tree
    HeaderHint, // the tool tip of column Index
    Name,       // the name a screen reader says, where the caption does not tell
};

enum class TLangDecoration {
    None,
    ModuleTab,   // upper case, two blanks on each side
    Padded,      // two blanks on each side
    Title,       // two blanks appended
    EditLabel,   // ":" appended (a label that introduces an edit)
    Section,     // one blank in front
    Ellipsis,    // "..." appended (a command that opens a dialog)
    Keep,        // combo items: the selected index is kept
    KeepOrFirst, // combo items: the selected index is kept, the first when none was
};

// One piece of a text: a language key, or literal text around it.
struct TLangPiece {
    bool literal;
    const char *text;
};

struct TLangBinding {
    const char *target;
    TLangProperty property;
    TLangDecoration decoration;
    std::vector<TLangPiece> pieces;
    int index = -1; // the column of Header and HeaderHint
};

// The texts of the main window's controls.
const std::vector<TLangBinding> &MainWindowBindings();

// Applies a decoration to a text (the combo decorations leave it as is).
QString DecorateLangText(const QString &text, TLangDecoration decoration);
// The decorated text of a binding: its pieces joined, keys looked up.
QString BindingText(const TLangBinding &binding, const TLanguageStore &store);
// The items of an Items binding, one per key.
QStringList BindingItems(const TLangBinding &binding, const TLanguageStore &store);
// The index a combo shows once its items are rebuilt: the old one while it
// is in range; otherwise none (-1), or the first item for KeepOrFirst.
int RebuiltComboIndex(int oldIndex, int itemCount, TLangDecoration decoration);

// The display name of a field: the text of "str_field_" + Name, or Name
// itself when the language has no such key.
QString FieldDisplayName(const QString &name, const TLanguageStore &store);
// The caption of an editor field switch: as FieldDisplayName, but the name in
// upper case when the language has no text for it.
QString FieldSwitchCaption(const QString &fieldName, const TLanguageStore &store);
// Its hint: the text of "dlg_edit_but_allfld_h" with the caption filled in.
QString FieldSwitchHint(const QString &caption, const TLanguageStore &store);
// The caption of a sort menu item ("m_sortf_artist"): the text of
// "str_field" + the name less "m_sortf".
QString SortItemCaption(const QString &itemName, const TLanguageStore &store);
// The caption of the cover-size button for a cover mode: 0 none, 1 to 4 the
// fixed sizes (their menu captions), 5 the custom size, 6 recompress, 7
// replace by a file.
QString CoverSizeCaption(int coverMode, const QStringList &fixedSizeCaptions, const QString &customWidth,
                         const QString &customHeight, const TLanguageStore &store);
// The file-count label for Count files.
QString FileCountText(qsizetype count, const TLanguageStore &store);

// The translation's facts as the options page shows them.
struct TTranslationFacts {
    QString outdated;   // the text of "dlg_set01_lbl_outdated" for an old translation, else empty
    QString local;      // "[ " + the language's own name + " ]"
    QString authorName; //
    QString authorMail; // shown as written
    QString authorWww;  //
    QString info;       //
    QUrl mailLink;      // see TranslatorMailLink; empty when the address is unusable
    QUrl webLink;       // see TranslatorWebLink
};
TTranslationFacts TranslationFacts(const TLanguageStore &store);

// The address a translator gives is text from a file anyone can edit: it
// becomes a link only when it is a plain e-mail address, so that it cannot
// add headers, bodies or attachments to the mail it opens. The link carries
// the subject "Melodex Translations".
QUrl TranslatorMailLink(const QString &address);
// Only http and https pages become links.
QUrl TranslatorWebLink(const QString &address);
