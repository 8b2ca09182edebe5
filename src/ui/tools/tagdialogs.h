#pragma once

// The questions of the tag commands: the numbering dialog, the tag removal
// dialog, and the provider through which the commands ask (the field list
// and pattern of format value, the field list and code page of the code-page
// conversion, the numbering choices, the CUE sheet, the kinds to remove).
// The window gives the widget dialogs; tests answer through their own.

#include <QDialog>
#include <QString>

#include <memory>

class QCheckBox;
class TDlgEditTag;
class QLabel;
class QPushButton;
class QSpinBox;
class QToolButton;
class QWidget;

// The numbering dialog: a start value, Track or Disc, and in track mode the
// two boxes (totals, reset per group).
class TDlgAutonum : public QDialog {
    Q_OBJECT
public:
    explicit TDlgAutonum(QWidget *parent = nullptr);

    QSpinBox *StartEdit() const { return start_; }
    QCheckBox *TotalBox() const { return total_; }
    QCheckBox *GroupBox() const { return group_; }
    QToolButton *TrackButton() const { return track_; }
    QToolButton *DiscButton() const { return disc_; }
    QPushButton *OkButton() const { return ok_; }

    // The start value as typed ("01" keeps its zero: it gives the width).
    QString StartText() const;
    bool DiscMode() const;

private:
    QSpinBox *start_;
    QCheckBox *total_;
    QCheckBox *group_;
    QToolButton *track_;
    QToolButton *disc_;
    QPushButton *ok_;
};

// The removal dialog: Complete, or any of ID3v1, ID3v2 and APE (enabled
// only while Complete is cleared).
class TDlgRemoveTag : public QDialog {
    Q_OBJECT
public:
    explicit TDlgRemoveTag(QWidget *parent = nullptr);

    QCheckBox *CompleteBox() const { return complete_; }
    QCheckBox *ID3v1Box() const { return id3v1_; }
    QCheckBox *ID3v2Box() const { return id3v2_; }
    QCheckBox *APEBox() const { return ape_; }
    QPushButton *OkButton() const { return ok_; }

    // What the boxes choose (TagKinds).
    int Choice() const;

private:
    void followComplete();

    QCheckBox *complete_;
    QCheckBox *id3v1_;
    QCheckBox *id3v2_;
    QCheckBox *ape_;
    QPushButton *ok_;
};

// What the numbering dialog gives.
struct TAutonumChoice {
    QString start = QStringLiteral("1");
    bool disc = false;
    bool reset = true;
    bool total = true;
};

class TTagCommandDialogs {
public:
    virtual ~TTagCommandDialogs() = default;
    // Format value: Fields and Pattern come in as last used; false on Cancel.
    virtual bool FormatValue(QWidget *parent, QString &fields, QString &pattern) = 0;
    // The code-page conversion: a field list and one of the conversion code
    // pages; false on Cancel.
    virtual bool CodePage(QWidget *parent, QString &fields, int &codePage) = 0;
    // Choice comes in with the boxes as last used; false on Cancel.
    virtual bool Autonumbering(QWidget *parent, TAutonumChoice &choice) = 0;
    // The CUE sheet to read, empty on Cancel.
    virtual QString CueSheet(QWidget *parent, const QString &folder) = 0;
    // The tag kinds to remove (TagKinds); false on Cancel or close.
    virtual bool RemoveTags(QWidget *parent, int &choice) = 0;
};

// The widget dialogs, modal over Parent.
class TWidgetTagCommandDialogs : public TTagCommandDialogs {
public:
    bool FormatValue(QWidget *parent, QString &fields, QString &pattern) override;
    bool CodePage(QWidget *parent, QString &fields, int &codePage) override;
    bool Autonumbering(QWidget *parent, TAutonumChoice &choice) override;
    QString CueSheet(QWidget *parent, const QString &folder) override;
    bool RemoveTags(QWidget *parent, int &choice) override;
};

// The tag dialog made ready for format value (a field list and a pattern)
// and for the code-page conversion (a field list and a code page, the
// Cyrillic one unless CodePage is another of the conversion pages).
std::unique_ptr<TDlgEditTag> FormatValueDialog(QWidget *parent, const QString &fields, const QString &pattern);
std::unique_ptr<TDlgEditTag> CodePageDialog(QWidget *parent, const QString &fields, int codePage);

// The field choosers' list: "--TAG", then the standard field names but
// IGNORE, sorted.
QStringList FieldChooserNames();
