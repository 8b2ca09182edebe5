/*
 * Builds the tag editor's dialogs: one for a field's name and value, one for a cover or lyrics
 * file pattern, and a popup palette of placeholders. Each dialog creates its widgets once and
 * shows those its form or kind needs; the caller fills it, runs it and reads the getters. Palette
 * buttons send their text through PlaceholderInsertText and InsertAtCaret to the edit the palette
 * was opened for. StandardEditorDialogs wraps the modal questions behind an interface, so callers
 * need not create the dialogs themselves.
 */
#include "ui/main/editordialogs.h"

#include "script/settings.h"
#include "script/transform.h"
#include "ui/main/core/langbinder.h"
#include "ui/main/core/language.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QLabel *TitleLabel(QWidget *parent, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("lbl_title"));
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// The target serves as the connection's context, so the link ends with the edit and no palette is
// opened for a deleted one.
QToolButton *PlaceholderButton(QWidget *parent, QWidget *target)
{
    auto *b = new QToolButton(parent);
    b->setText(QStringLiteral("%"));
    b->setToolTip(GetLangStr(QStringLiteral("dlg_placehold_title")));
    b->setAccessibleName(b->toolTip());
    QObject::connect(b, &QToolButton::clicked, target, [target] { TDlgPlaceholder::Open(target); });
    return b;
}

} // namespace

// ---- Tag dialog

TDlgEditTag::TDlgEditTag(Form form, QWidget *parent) : QDialog(parent), form_(form)
{
    setObjectName(QStringLiteral("TDlgEditTag"));
    setWindowTitle(GetLangStr(QStringLiteral("str_item_edit")));
    auto *layout = new QGridLayout(this);
    title_ = TitleLabel(this, GetLangStr(QStringLiteral("str_item_edit")));
    layout->addWidget(title_, 0, 0, 1, 3);

    auto *fieldLabel = new QLabel(GetLangStr(QStringLiteral("dlg_edit_col1")) + u':', this);
    fieldLabel->setObjectName(QStringLiteral("lbl_field"));
    name_ = new QComboBox(this);
    name_->setObjectName(QStringLiteral("ed_fname"));
    name_->setEditable(true);
    name_->setInsertPolicy(QComboBox::NoInsert);
    // An editable combo box brings its own completer, so setEditable has to come first; without it
    // completer() would be null here.
    name_->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    fieldLabel->setBuddy(name_);
    layout->addWidget(fieldLabel, 1, 0);
    layout->addWidget(name_, 1, 1);
    if (form == Form::CodePage || form == Form::Pattern) {
        layout->addWidget(PlaceholderButton(this, name_->lineEdit()), 1, 2);
    }

    auto *valueLabel = new QLabel(GetLangStr(QStringLiteral("dlg_edit_col2")) + u':', this);
    valueLabel->setObjectName(QStringLiteral("lbl_value"));
    value_ = new QPlainTextEdit(this);
    value_->setObjectName(QStringLiteral("ed_value"));
    value_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    valueLabel->setBuddy(value_);
    layout->addWidget(valueLabel, 2, 0, Qt::AlignTop);
    layout->addWidget(value_, 2, 1, 1, 2);

    codePage_ = new QComboBox(this);
    codePage_->setObjectName(QStringLiteral("cbb_cpage"));
    // The number is stored as the item's data and CodePage() reads it back, so the translated text
    // can change freely.
    for (int cp : kConversionCodePages) {
        codePage_->addItem(GetLangStr(QStringLiteral("str_cpage_%1").arg(cp)), cp);
    }
    layout->addWidget(codePage_, 3, 1, 1, 2);

    pattern_ = new QLineEdit(this);
    pattern_->setObjectName(QStringLiteral("ed_pattern"));
    layout->addWidget(pattern_, 4, 1);
    auto *patternPh = PlaceholderButton(this, pattern_);
    layout->addWidget(patternPh, 4, 2);

    ok_ = new QPushButton(GetLangStr(QStringLiteral("dlg_but_ok")), this);
    ok_->setObjectName(QStringLiteral("btn1"));
    ok_->setDefault(true);
    auto *cancel = new QPushButton(GetLangStr(QStringLiteral("dlg_main_tbut_cancel_h")), this);
    cancel->setObjectName(QStringLiteral("btn2"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons, 5, 0, 1, 3);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Every form has all the widgets and only hides those it does not use. The getters and
    // updateOk can therefore rely on each pointer, and hidden rows take no space in the grid.
    const bool hasValue = form == Form::NameValue;
    valueLabel->setVisible(hasValue);
    value_->setVisible(hasValue);
    codePage_->setVisible(form == Form::CodePage);
    pattern_->setVisible(form == Form::Pattern);
    patternPh->setVisible(form == Form::Pattern);

    connect(name_, &QComboBox::editTextChanged, this, [this](const QString &text) {
        // Setting the text enters this handler again, but the text is upper case by then, so it
        // goes no deeper. The caret is put back because setting the text moves it to the end,
        // which would disturb typing in the middle of a name.
        if (upperCase_ && text != text.toUpper()) {
            const int pos = name_->lineEdit()->cursorPosition();
            name_->setEditText(text.toUpper());
            name_->lineEdit()->setCursorPosition(pos);
        }
        updateOk();
    });
    connect(pattern_, &QLineEdit::textChanged, this, [this] { updateOk(); });
    resize(449, hasValue ? 279 : 150);
    // No change signal has fired for the empty fields yet, so the button's first state is set by
    // hand.
    updateOk();
    name_->setFocus();
}

// The pattern form needs only its pattern and accepts an empty name; the other forms need a name.
// The value and the code page play no part.
void TDlgEditTag::updateOk()
{
    const bool ok = form_ == Form::Pattern ? !pattern_->text().isEmpty() : !name_->currentText().isEmpty();
    ok_->setEnabled(ok);
}

void TDlgEditTag::SetTitle(const QString &text)
{
    title_->setText(text);
    setWindowTitle(text);
}

// The flag is set before the text goes back, so a name already typed is turned to upper case as
// well when upperCase is true.
void TDlgEditTag::SetNames(const QStringList &names, bool upperCase)
{
    upperCase_ = upperCase;
    // Clearing the list empties the edit, and filling an empty combo box selects its first item,
    // so the typed text is kept and restored.
    const QString text = name_->currentText();
    name_->clear();
    name_->addItems(names);
    name_->setEditText(text);
}

void TDlgEditTag::OfferNewFieldNames()
{
    QStringList names;
    for (const char *n : StandardFieldNames) {
        if (qstrcmp(n, "IGNORE") != 0) {
            names.append(QString::fromLatin1(n));
        }
    }
    names.sort();
    SetNames(names, true);
    // SetNames restores the old text; a new field starts with an empty name instead.
    SetName(QString());
}

void TDlgEditTag::SetName(const QString &name)
{
    name_->setEditText(name);
}

void TDlgEditTag::SetValue(const QString &value)
{
    value_->setPlainText(value);
}

// Spaces around the name are cut off here, while Value() and Pattern() return their text as typed,
// since spaces can matter there.
QString TDlgEditTag::Name() const
{
    return name_->currentText().trimmed();
}

QString TDlgEditTag::Value() const
{
    return value_->toPlainText();
}

QString TDlgEditTag::Pattern() const
{
    return pattern_->text();
}

// The number stored with the chosen item, not its position in the list.
int TDlgEditTag::CodePage() const
{
    return codePage_->currentData().toInt();
}

// ---- Cover dialog

TDlgCover::TDlgCover(const QString &titleKey, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TDlgCover"));
    const QString title = GetLangStr(titleKey);
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(TitleLabel(this, title));
    auto *label = new QLabel(GetLangStr(QStringLiteral("str_field_filename")) + u':', this);
    label->setObjectName(QStringLiteral("lbl_svalue"));
    layout->addWidget(label);
    auto *row = new QHBoxLayout;
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("ed_fname"));
    label->setBuddy(name_);
    row->addWidget(name_, 1);
    row->addWidget(PlaceholderButton(this, name_));
    layout->addLayout(row);
    replace_ = new QCheckBox(GetLangStr(QStringLiteral("dlg_cover_lbl_replacecover")), this);
    replace_->setObjectName(QStringLiteral("fltchckbx_replace"));
    replace_->setChecked(true);
    any_ = new QCheckBox(GetLangStr(QStringLiteral("dlg_cover_lbl_anyfile")), this);
    any_->setObjectName(QStringLiteral("fltchckbx_any"));
    layout->addWidget(replace_);
    layout->addWidget(any_);
    auto *ok = new QPushButton(GetLangStr(QStringLiteral("dlg_but_ok")), this);
    ok->setObjectName(QStringLiteral("btn1"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(GetLangStr(QStringLiteral("dlg_main_tbut_cancel_h")), this);
    cancel->setObjectName(QStringLiteral("btn2"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(414, 191);
    name_->setFocus();
}

// The shared constructor builds the whole dialog first; this one then only changes texts,
// visibility and size for the kind. For ImportLyrics both boxes are hidden, yet they exist and can
// still be read.
TDlgCover::TDlgCover(Kind kind, QWidget *parent)
    : TDlgCover(QString::fromLatin1(kind == Kind::ImportCover   ? "dlg_cover_import_title"
                                    : kind == Kind::ExportCover ? "dlg_cover_export_title"
                                                                : "dlg_txt_import_title"),
                parent)
{
    // The label is not kept as a member, so it is found by the object name given in the shared
    // constructor. Renaming it there would leave the old text in place.
    if (auto *label = findChild<QLabel *>(QStringLiteral("lbl_svalue"))) {
        label->setText(GetLangStr(QStringLiteral("dlg_ren_hint_format")) + u':');
    }
    replace_->setText(GetLangStr(QString::fromLatin1(kind == Kind::ExportCover ? "dlg_cover_lbl_replacefile"
                                                                               : "dlg_cover_lbl_replacecover")));
    replace_->setVisible(kind != Kind::ImportLyrics);
    any_->setVisible(kind == Kind::ImportCover);
    any_->setChecked(false);
    // Only a cover import shows both boxes; the other kinds need less height.
    if (kind != Kind::ImportCover) {
        resize(414, 150);
    }
}

namespace {

// Runs the real dialogs, each blocking until the user answers. It holds no data, so one instance
// can serve every caller.
class TStandardEditorDialogs : public TEditorDialogs {
public:
    QString OpenFile(QWidget *parent, const QString &title, const QString &folder, const QString &filter) override
    {
        return QFileDialog::getOpenFileName(parent, title, folder, filter);
    }
    QString SaveFile(QWidget *parent, const QString &title, const QString &proposed, const QString &filter,
                     const QString &defaultSuffix) override
    {
        // A dialog object is used because the static save function has no way to set a default
        // suffix, which is added when the typed name has none.
        QFileDialog dlg(parent, title, proposed, filter);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setDefaultSuffix(defaultSuffix);
        dlg.selectFile(proposed);
        // Cancelling gives an empty string, so callers test for that before writing.
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) {
            return {};
        }
        return dlg.selectedFiles().constFirst();
    }
    void Warning(QWidget *parent, const QString &text) override
    {
        QMessageBox::warning(parent, GetLangStr(QStringLiteral("str_warning")), text);
    }
    // The pattern is read and written back, so it must not be null; replace and any may be null
    // when the caller has no use for them. Nothing is written when the dialog is cancelled.
    bool AskPattern(QWidget *parent, TDlgCover::Kind kind, QString *pattern, bool *replace, bool *any) override
    {
        TDlgCover dlg(kind, parent);
        dlg.NameEdit()->setText(*pattern);
        if (replace) {
            dlg.ReplaceBox()->setChecked(*replace);
        }
        if (dlg.exec() != QDialog::Accepted) {
            return false;
        }
        *pattern = dlg.NameEdit()->text();
        if (replace) {
            *replace = dlg.ReplaceBox()->isChecked();
        }
        // Unlike replace, this value only goes out: the box starts unchecked whatever the caller's
        // variable holds.
        if (any) {
            *any = dlg.AnyBox()->isChecked();
        }
        return true;
    }
    void OpenWithDesktop(const QString &file) override { QDesktopServices::openUrl(QUrl::fromLocalFile(file)); }
    Unsaved AskUnsavedChanges(QWidget *parent) override
    {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Melodex"),
                        GetLangStr(QStringLiteral("msg_editor_unsaved")), QMessageBox::NoButton, parent);
        QPushButton *save = box.addButton(GetLangStr(QStringLiteral("dlg_edit_but_save_c")), QMessageBox::AcceptRole);
        QPushButton *discard = box.addButton(GetLangStr(QStringLiteral("str_discard")), QMessageBox::DestructiveRole);
        QPushButton *stay = box.addButton(GetLangStr(QStringLiteral("dlg_main_tbut_cancel_h")), QMessageBox::RejectRole);
        box.setDefaultButton(save);
        // Escape and closing the window count as this button, so neither can lose changes.
        box.setEscapeButton(stay);
        box.exec();
        if (box.clickedButton() == save) {
            return Unsaved::Save;
        }
        // Anything but an explicit save or discard means staying in the editor.
        return box.clickedButton() == discard ? Unsaved::Discard : Unsaved::Stay;
    }
};

} // namespace

TEditorDialogs &StandardEditorDialogs()
{
    // Created at the first call and kept until the program ends; callers get a reference and must
    // not delete it.
    static TStandardEditorDialogs dialogs;
    return dialogs;
}

// ---- Placeholder palette

QString PlaceholderInsertText(const QString &caption)
{
    // A bracket marks a function: "artist" becomes "%artist%", while "left(x,n)" becomes
    // "$left(x,n)".
    return caption.contains(u'(') ? u'$' + caption : u'%' + caption + u'%';
}

// Handles single-line and plain multi-line edits; a null pointer or another widget fails both
// casts and gives false.
bool InsertAtCaret(QWidget *edit, const QString &text)
{
    if (auto *line = qobject_cast<QLineEdit *>(edit)) {
        // Before the character at the caret, whatever is selected.
        const int pos = line->cursorPosition();
        QString s = line->text();
        s.insert(pos, text);
        line->setText(s);
        // Setting the text moved the caret to the end. With "abcd", the caret at 2 and "%x%"
        // inserted, the text is "ab%x%cd" and the caret goes to 5, ready for the next insertion.
        line->setCursorPosition(pos + int(text.size()));
        // setText reports only textChanged; code that listens for the user's edits is told here.
        Q_EMIT line->textEdited(line->text());
        return true;
    }
    if (auto *plain = qobject_cast<QPlainTextEdit *>(edit)) {
        QTextCursor c = plain->textCursor();
        const int pos = c.position();
        // Inserting over a selection would replace it, so the selection is dropped and the caret
        // kept. The cursor is a copy, which is why it is handed back to the edit afterwards.
        c.clearSelection();
        c.setPosition(pos);
        c.insertText(text);
        plain->setTextCursor(c);
        return true;
    }
    return false;
}

// Lays the buttons out three to a row in groups divided by lines. The panel must have its object
// name already, as the buttons' names are built from it, and must not have a layout yet.
void FillPlaceholderPanel(QWidget *panel, bool withExtra, const std::function<void(const QString &)> &click)
{
    auto *grid = new QGridLayout(panel);
    grid->setSpacing(1);
    int index = 0;
    int row = 0;
    int column = 0;
    auto add = [&](const QString &name, const QString &hintKey) {
        auto *b = new QToolButton(panel);
        // Only buttons are counted, so separators leave no gaps in the numbering: "flwpnl1_0",
        // "flwpnl1_1" and so on.
        b->setObjectName(panel->objectName() + u'_' + QString::number(index++));
        b->setText(name.toLower());
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        if (!hintKey.isEmpty()) {
            const QString hint = GetLangStr(hintKey);
            if (hint != LangMissingText()) {
                b->setToolTip(hint);
            }
        }
        const QString caption = b->text();
        // Both the callback and the caption are copied, because the button outlives this call and
        // its local variables.
        QObject::connect(b, &QToolButton::clicked, panel, [click, caption] { click(PlaceholderInsertText(caption)); });
        grid->addWidget(b, row, column);
        if (++column == 3) {
            column = 0;
            ++row;
        }
    };
    // Finishes a partly filled row first, then gives the line a row of its own across all three
    // columns. After the first 14 buttons the position is row 4, column 2, so the line goes to row
    // 5 and the next button to row 6.
    auto separator = [&] {
        if (column != 0) {
            column = 0;
            ++row;
        }
        auto *line = new QFrame(panel);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        grid->addWidget(line, row++, 0, 1, 3);
    };
    auto field = [&](size_t i) {
        const QString name = QString::fromLatin1(StandardFieldNames[i]);
        add(name, QStringLiteral("str_field_") + name.toLower());
    };
    // The groups are fixed index ranges, so reordering StandardFieldNames or inserting into it
    // moves fields between groups. The first loops read up to index 59 without a check, so the
    // table needs at least 60 entries.
    for (size_t i = 0; i <= 13; ++i) {
        field(i);
    }
    // With this field the fifth row is exactly full, so the line below stays on row 5 either way.
    if (withExtra) {
        field(14);
    }
    separator();
    for (size_t i = 15; i <= 59; ++i) {
        field(i);
    }
    separator();
    for (size_t i = 60; i < StandardFieldNames.size(); ++i) {
        field(i);
    }
    separator();
    // The technical names: the stream's (starting with "_"), then the file's
    // names; the generator's source text is not offered.
    bool fileNames = false;
    // Relies on the names with an underscore coming first: the first name without one adds the
    // separator, and the flag keeps it from being added again.
    for (const char *t : TechnicalFieldNames) {
        const QString name = QString::fromLatin1(t);
        if (!fileNames && !name.startsWith(u'_')) {
            fileNames = true;
            separator();
        }
        if (name.compare(u"SOURCESTRING", Qt::CaseInsensitive) == 0) {
            continue;
        }
        add(name, QStringLiteral("str_field_") + name.toLower());
    }
    separator();
    for (const char *f : FunctionSignatures) {
        // The empty key leaves these buttons without a tooltip.
        add(QString::fromLatin1(f), QString());
    }
}

TDlgPlaceholder::TDlgPlaceholder(QWidget *target, QWidget *parent) : QFrame(parent, Qt::Popup), target_(target)
{
    setObjectName(QStringLiteral("TDlgPlaceholder"));
    // The palette deletes itself on closing, so the pointer that Open returns is good only until
    // then.
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::Box);
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(GetLangStr(QStringLiteral("dlg_placehold_title")) + QStringLiteral("  "), this);
    title->setObjectName(QStringLiteral("lbl_p_ph5"));
    title->setAlignment(Qt::AlignRight);
    layout->addWidget(title);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scrlbx1"));
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto *flow = new QWidget(scroll);
    flow->setObjectName(QStringLiteral("flwpnl1"));
    FillPlaceholderPanel(flow, false, [this](const QString &text) {
        // The target can be disabled while the palette is open, and then a click does nothing. A
        // click does not close the palette, so several placeholders can be inserted in a row.
        if (target_ && target_->isEnabled()) {
            InsertAtCaret(target_, text);
        }
    });
    scroll->setWidget(flow);
    layout->addWidget(scroll, 1);
    resize(339, 252);
}

// Shows the palette just below the target, its left edges aligned, and returns without waiting for
// a choice. Without a target it has no parent and is not moved.
TDlgPlaceholder *TDlgPlaceholder::Open(QWidget *target)
{
    auto *palette = new TDlgPlaceholder(target, target ? target->window() : nullptr);
    if (target) {
        palette->move(target->mapToGlobal(QPoint(0, target->height())));
    }
    palette->show();
    return palette;
}

void TDlgPlaceholder::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QFrame::keyPressEvent(event);
}

bool TDlgPlaceholder::event(QEvent *event)
{
    // Closes once another window becomes active. The deletion this sets off is deferred, so the
    // base class can still handle the event below.
    if (event->type() == QEvent::WindowDeactivate) {
        close();
    }
    return QFrame::event(event);
}
