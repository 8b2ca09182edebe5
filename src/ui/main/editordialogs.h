#pragma once

// The small windows of the tag editor and the batch tools: the tag dialog (a
// field name with a value, a pattern or a code page), the cover dialog (a
// file-name pattern with two options) and the placeholder palette, which
// inserts "%field%" or "$function(...)" into the edit it was opened from.

#include <QDialog>
#include <QFrame>
#include <QPointer>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

class TDlgEditTag : public QDialog {
    Q_OBJECT
public:
    enum class Form {
        NameValue, // grid Add and Edit
        NameOnly,  // extra fields
        CodePage,  // a field list and a code page
        Pattern,   // a field list and a pattern
    };
    TDlgEditTag(Form form, QWidget *parent = nullptr);

    void SetTitle(const QString &text);
    // The names the name edit offers; with UpperCase what is typed is
    // turned into upper case.
    void SetNames(const QStringList &names, bool upperCase);
    // The new-field form: the standard field names (IGNORE aside) by name,
    // typed in upper case, the name edit empty.
    void OfferNewFieldNames();
    void SetName(const QString &name);
    void SetValue(const QString &value);

    QString Name() const;
    QString Value() const;
    QString Pattern() const;
    int CodePage() const; // one of kConversionCodePages

    QComboBox *NameEdit() const { return name_; }
    QPlainTextEdit *ValueEdit() const { return value_; }
    QLineEdit *PatternEdit() const { return pattern_; }
    QPushButton *OkButton() const { return ok_; }

private:
    void updateOk();

    Form form_;
    bool upperCase_ = false;
    QLabel *title_;
    QComboBox *name_;
    QPlainTextEdit *value_;
    QComboBox *codePage_;
    QLineEdit *pattern_;
    QPushButton *ok_;
};

class TDlgCover : public QDialog {
    Q_OBJECT
public:
    // The three batch commands that ask for a file-name pattern.
    enum class Kind { ImportCover, ExportCover, ImportLyrics };

    explicit TDlgCover(const QString &titleKey, QWidget *parent = nullptr);
    TDlgCover(Kind kind, QWidget *parent = nullptr);

    QLineEdit *NameEdit() const { return name_; }
    QCheckBox *ReplaceBox() const { return replace_; }
    QCheckBox *AnyBox() const { return any_; }

private:
    QLineEdit *name_;
    QCheckBox *replace_;
    QCheckBox *any_;
};

// The questions the editor asks the user: file dialogs, warnings, the batch
// commands' pattern dialog and the desktop's viewer. The window uses the
// standard dialogs; tests answer through an implementation of their own.
class TEditorDialogs {
public:
    virtual ~TEditorDialogs() = default;
    // The chosen file, empty on Cancel. Filter in Qt's form ("Text (*.txt)").
    virtual QString OpenFile(QWidget *parent, const QString &title, const QString &folder, const QString &filter) = 0;
    // Asks before it overwrites; DefaultSuffix is added to a name without one.
    virtual QString SaveFile(QWidget *parent, const QString &title, const QString &proposed, const QString &filter,
                             const QString &defaultSuffix) = 0;
    virtual void Warning(QWidget *parent, const QString &text) = 0;
    // The pattern dialog; false on Cancel. Replace and Any may be null when
    // the kind has no such box.
    virtual bool AskPattern(QWidget *parent, TDlgCover::Kind kind, QString *pattern, bool *replace, bool *any) = 0;
    // Opens a file with the program the desktop associates with it.
    virtual void OpenWithDesktop(const QString &file) = 0;
    // The editor holds changes that are about to be lost: save them first,
    // drop them, or stay.
    enum class Unsaved { Save, Discard, Stay };
    virtual Unsaved AskUnsavedChanges(QWidget *parent) = 0;
};

// The standard dialogs and the desktop's file opener.
TEditorDialogs &StandardEditorDialogs();

// The modeless palette. It closes itself on Esc, when another window is
// activated or when it loses the mouse to a click elsewhere; a placeholder
// click leaves it open.
class TDlgPlaceholder : public QFrame {
    Q_OBJECT
public:
    // Target is the edit to insert into (a line edit or a plain-text edit).
    explicit TDlgPlaceholder(QWidget *target, QWidget *parent = nullptr);

    // Opens a palette below Target's bottom-left corner.
    static TDlgPlaceholder *Open(QWidget *target);

    QWidget *Target() const { return target_; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    QPointer<QWidget> target_;
};

// Fills Panel with the placeholder buttons in three columns: standard field
// names (IGNORE only WithExtra), technical names, then the functions. Click
// gets the text to insert ("%album%", "$upper(x)").
void FillPlaceholderPanel(QWidget *panel, bool withExtra, const std::function<void(const QString &)> &click);

// The text a placeholder button inserts: "$" and a function signature as it
// stands, else the name between percent signs.
QString PlaceholderInsertText(const QString &caption);

// Inserts Text at the caret of a line edit or plain-text edit, before the
// character at the caret; a selection is not replaced. The caret ends right
// after the text. False when Edit takes no text.
bool InsertAtCaret(QWidget *edit, const QString &text);
