#pragma once

// The simple face of the tag editor: four foldable groups of field rows, each
// row an edit with a lock switch beside it. Rows are found by field name
// through a map; the values live in the editor model, the panel only shows
// them and hands typed text back.

#include <QHash>
#include <QScrollArea>

#include <array>

class QAbstractButton;
class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QToolButton;
class QVariantAnimation;
class TCoverBox;
class TEditorModel;

// Control names of an extra field: "__" and the name's Base64 text without
// "=" (URL alphabet, so every name gives a usable object name).
QString EncodeFieldName(const QString &name);
QString DecodeFieldName(const QString &encoded);

class TEditorFieldPanel : public QScrollArea {
    Q_OBJECT
public:
    explicit TEditorFieldPanel(TEditorModel &model, QWidget *parent = nullptr);

    // Rebuilds the extra-field rows from the model's list.
    void UpdateTagList();
    // Shows the model's values (kept fields as the language's keep text).
    void Refresh();
    // Texts of the current language.
    void Retranslate();
    // The kept fields' faces in the current theme's colour again.
    void RecolourRows();

    // The edit of a field (the first of the two for track and disc); null
    // when no row shows it.
    QWidget *EditOf(const QString &field) const;
    QAbstractButton *SwitchOf(const QString &field) const;
    QCheckBox *CompilationBox() const { return compilation_; }
    QLineEdit *CoverDescription() const { return coverDescr_; }
    TCoverBox *CoverBox() const { return coverBox_; }
    QLabel *CoverInfo() const { return coverInfo_; }
    // The items of the genre drop-down (CreateGenreList), keeping the text.
    void SetGenreItems(const QStringList &items);

    // Group folding: 0 Main, 1 Ext, 2 Lyr, 3 Pic.
    void SetFolded(int group, bool folded, bool animate);
    std::array<bool, 4> Folded() const;

    // The extra-field commands of the Ext group.
    void AddExtraField(const QString &name);
    void RemoveExtraField(const QString &field);
    void MoveExtraField(const QString &field, int delta);
    void ResetExtraFields();
    // The extra row holding the focus; empty when none.
    QString FocusedExtraField() const;

    void ReleaseAllLocks();

Q_SIGNALS:
    // The extra-field list changed (the window stores it and reloads).
    void extraFieldsChanged(const QString &list);
    void reloadRequested();
    // A cover file to load was asked for.
    void coverLoadRequested();
    // The current file's picture to a file, or to the desktop's viewer.
    void coverSaveRequested();
    void coverViewRequested();
    // The lyrics memo from a text file, or into one.
    void lyricsLoadRequested();
    void lyricsSaveRequested();

private:
    struct RowWidgets {
        QAbstractButton *lockSwitch = nullptr;
        QWidget *edit = nullptr;
        QWidget *second = nullptr;
    };
    QWidget *makeGroup(int index, const char *buttonName, const char *titleKey, QWidget *content);
    QWidget *makeEdit(const QString &field, const QString &objectName, bool memo, QWidget *parent);
    QAbstractButton *makeSwitch(const QString &field, const QString &objectName, QWidget *parent);
    void addRow(QGridLayout *grid, const QString &field, const char *switchName, const char *editName, QWidget *parent);
    void showValue(QWidget *edit, const QString &field);
    void colorRow(const QString &field);
    void showExtraMenu();
    void emitExtraFields();
    void refreshCover();

    TEditorModel &model_;
    QHash<QString, RowWidgets> rows_; // upper-case field -> its controls
    QWidget *extraBox_ = nullptr;
    QGridLayout *extraGrid_ = nullptr;
    QCheckBox *compilation_ = nullptr;
    QLineEdit *coverDescr_ = nullptr;
    TCoverBox *coverBox_ = nullptr;
    QLabel *coverInfo_ = nullptr;
    std::array<QToolButton *, 4> groupButtons_{};
    std::array<QWidget *, 4> groupContents_{};
    bool updating_ = false;
};
