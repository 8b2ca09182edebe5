/*
 * Builds the dialogs of the tag commands and turns their answers into plain values.
 * TWidgetTagCommandDialogs creates a dialog, runs it modally and copies the choices out only after
 * OK, so a cancelled dialog leaves the caller's variables as they were. Numbering and removal have
 * dialog classes of their own, format value and code page set up a TDlgEditTag, and the CUE sheet
 * uses the file picker. The constructors fill in all widgets before connecting the handlers that
 * depend on them.
 */
#include "ui/tools/tagdialogs.h"

#include "controls/theme.h"
#include "script/settings.h"
#include "tools/tagremove.h"
#include "ui/main/core/language.h"
#include "ui/main/editordialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString Text(const char *key)
{
    return GetLangStr(QString::fromLatin1(key));
}

QLabel *TitleLabel(QWidget *parent, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("lbl_title"));
    // font() gives read-only access, so a copy is changed and set again.
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// OK and Cancel at the right of a row of their own.
QPushButton *AddButtons(QDialog *dialog, QBoxLayout *layout)
{
    // Returned to the caller, which may need to disable it or give it the focus. As the default
    // button it also answers the Enter key.
    auto *ok = new QPushButton(Text("dlg_but_ok"), dialog);
    ok->setObjectName(QStringLiteral("btn1"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(Text("dlg_main_tbut_cancel_h"), dialog);
    cancel->setObjectName(QStringLiteral("btn2"));
    auto *row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("fltpnl1"));
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return ok;
}

// A start value keeps the leading zeros it was typed with: "01" counts 01,
// 02, ... and the arrows step in that width.
class TStartSpin : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

protected:
    QString textFromValue(int value) const override
    {
        // With width 2, 7 becomes "07" and 100 stays "100", as the width is a minimum. Width 0
        // means no padding.
        return width_ > 0 ? QStringLiteral("%1").arg(value, width_, 10, QLatin1Char('0')) : QString::number(value);
    }
    int valueFromText(const QString &text) const override
    {
        const QString t = text.trimmed();
        // The width is learned from the text while it is parsed: "007" gives 3, "12" gives 0, and
        // a single "0" also gives 0 because it has no leading zero.
        width_ = t.size() > 1 && t.startsWith(u'0') ? int(t.size()) : 0;
        return t.toInt();
    }

private:
    // Mutable because QSpinBox declares valueFromText const, yet the width has to be remembered
    // from there for textFromValue.
    mutable int width_ = 0;
};

} // namespace

// ---- Numbering dialog

TDlgAutonum::TDlgAutonum(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TDlgAutonum"));
    const QString title = Text("dlg_autonum_title");
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(TitleLabel(this, title));

    track_ = new QToolButton(this);
    track_->setObjectName(QStringLiteral("btn_tab_track"));
    track_->setText(Text("str_field_track"));
    disc_ = new QToolButton(this);
    disc_->setObjectName(QStringLiteral("btn_tab_disc"));
    disc_->setText(Text("str_field_disc"));
    // A button group is exclusive by default, so exactly one of the two stays checked and DiscMode
    // needs to look at one button only.
    auto *tabs = new QButtonGroup(this);
    for (QToolButton *b : {track_, disc_}) {
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setAccessibleName(b->text());
        tabs->addButton(b);
    }
    track_->setChecked(true);
    auto *tabRow = new QHBoxLayout;
    tabRow->addWidget(track_);
    tabRow->addWidget(disc_);
    tabRow->addStretch(1);
    layout->addLayout(tabRow);

    auto *startRow = new QHBoxLayout;
    auto *startLabel = new QLabel(Text("dlg_autonum_lbl_svalue") + u':', this);
    startLabel->setObjectName(QStringLiteral("lbl_svalue"));
    start_ = new TStartSpin(this);
    start_->setObjectName(QStringLiteral("edt_svalue"));
    // The number itself is at least 1, whatever zeros are typed before it.
    start_->setRange(1, 99999);
    start_->setValue(1);
    // Wide enough for seven digits and the arrows, which leaves room for leading zeros beyond the
    // five digits of the maximum.
    start_->setMinimumWidth(start_->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 30);
    startLabel->setBuddy(start_);
    startRow->addWidget(startLabel);
    startRow->addWidget(start_);
    startRow->addStretch(1);
    layout->addLayout(startRow);

    total_ = new QCheckBox(Text("dlg_autonum_lbl_total"), this);
    total_->setObjectName(QStringLiteral("fltchckbx_total"));
    // Both boxes start ticked; Autonumbering replaces this with the remembered choices before the
    // dialog is shown.
    total_->setChecked(true);
    group_ = new QCheckBox(Text("dlg_autonum_lbl_group"), this);
    group_->setObjectName(QStringLiteral("fltchckbx_group"));
    group_->setChecked(true);
    layout->addWidget(total_);
    layout->addWidget(group_);
    layout->addStretch(1);
    ok_ = AddButtons(this, layout);

    // Totals and groups mean something for track numbers only.
    connect(track_, &QToolButton::toggled, this, [this](bool on) {
        // Hiding a box keeps its tick, so in disc mode Autonumbering still hands both choices back
        // unchanged.
        total_->setVisible(on);
        group_->setVisible(on);
    });
    ApplyTheme(this, Settings().DarkMode, false);
    resize(320, 200);
    start_->setFocus();
    // The first digit typed replaces the 1.
    start_->selectAll();
}

QString TDlgAutonum::StartText() const
{
    // The text and not the number, because "01" and "1" have the same value but ask for different
    // widths.
    return start_->text().trimmed();
}

bool TDlgAutonum::DiscMode() const
{
    return !track_->isChecked();
}

// ---- Removal dialog

TDlgRemoveTag::TDlgRemoveTag(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TDlgRemoveTag"));
    const QString title = Text("dlg_tagdel_title");
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(TitleLabel(this, title));
    complete_ = new QCheckBox(Text("dlg_tagdel_lbl_all"), this);
    complete_->setObjectName(QStringLiteral("fltchckbx_complete"));
    id3v1_ = new QCheckBox(QStringLiteral("ID3v1"), this);
    id3v1_->setObjectName(QStringLiteral("fltchckbx_id1"));
    id3v2_ = new QCheckBox(QStringLiteral("ID3v2"), this);
    id3v2_->setObjectName(QStringLiteral("fltchckbx_id2"));
    ape_ = new QCheckBox(QStringLiteral("APE"), this);
    ape_->setObjectName(QStringLiteral("fltchckbx_ape"));
    layout->addWidget(complete_);
    auto *kinds = new QVBoxLayout;
    // The indent shows the three kinds as parts of the complete removal above them.
    kinds->setContentsMargins(20, 0, 0, 0);
    for (QCheckBox *b : {complete_, id3v1_, id3v2_, ape_}) {
        b->setChecked(true);
        // The loop ticks all four boxes, but complete_ already has its place in the outer layout.
        if (b != complete_) {
            kinds->addWidget(b);
        }
    }
    layout->addLayout(kinds);
    layout->addStretch(1);
    ok_ = AddButtons(this, layout);
    for (QCheckBox *b : {complete_, id3v1_, id3v2_, ape_}) {
        // Connected after the boxes are ticked and ok_ is set, since followComplete uses all of
        // them. The call after the loop then brings the dialog into its first state.
        connect(b, &QCheckBox::toggled, this, &TDlgRemoveTag::followComplete);
    }
    followComplete();
    ApplyTheme(this, Settings().DarkMode, false);
    resize(260, 190);
    ok_->setFocus();
}

void TDlgRemoveTag::followComplete()
{
    const bool single = !complete_->isChecked();
    // The kinds can be chosen only while complete removal is off. Disabling keeps their ticks, so
    // they return as they were when it is switched off again.
    id3v1_->setEnabled(single);
    id3v2_->setEnabled(single);
    ape_->setEnabled(single);
    // Nothing chosen would remove nothing: OK waits for a choice.
    ok_->setEnabled(Choice() != TagKinds::None);
}

int TDlgRemoveTag::Choice() const
{
    // Passes the ticks as they stand, including those of disabled boxes; weighing them against
    // complete_ is left to TagRemovalChoice.
    return TagRemovalChoice(complete_->isChecked(), id3v1_->isChecked(), id3v2_->isChecked(), ape_->isChecked());
}

// ---- The widget dialogs

QStringList FieldChooserNames()
{
    QStringList names;
    for (const char *n : StandardFieldNames) {
        if (qstrcmp(n, "IGNORE") != 0) {
            names << QString::fromLatin1(n);
        }
    }
    // Sorted before "--TAG" is added, so that this entry comes first whatever the other names are.
    names.sort();
    names.prepend(QStringLiteral("--TAG"));
    return names;
}

// Returns the dialog filled in but not yet run, so the caller decides when to show it. The
// unique_ptr deletes it before the parent would.
std::unique_ptr<TDlgEditTag> FormatValueDialog(QWidget *parent, const QString &fields, const QString &pattern)
{
    auto dlg = std::make_unique<TDlgEditTag>(TDlgEditTag::Form::Pattern, parent);
    dlg->SetTitle(Text("dlg_format_title"));
    dlg->SetLabels(Text("dlg_tag_field") + u':', Text("dlg_tag_pattern") + u':');
    dlg->SetNames(FieldChooserNames(), true);
    dlg->SetName(fields);
    dlg->PatternEdit()->setText(pattern);
    ApplyTheme(dlg.get(), Settings().DarkMode, false);
    return dlg;
}

std::unique_ptr<TDlgEditTag> CodePageDialog(QWidget *parent, const QString &fields, int codePage)
{
    auto dlg = std::make_unique<TDlgEditTag>(TDlgEditTag::Form::CodePage, parent);
    dlg->SetTitle(Text("dlg_cpage_title"));
    dlg->SetLabels(Text("dlg_edit_col1") + u':', Text("dlg_cpage_lbl_src") + u':');
    dlg->SetNames(FieldChooserNames(), true);
    dlg->SetName(fields);
    const int at = dlg->CodePageBox()->findData(codePage);
    // findData gives -1 for a code page that is not in the box; entry 4 is selected then, so the
    // box does not open without a choice.
    dlg->CodePageBox()->setCurrentIndex(at >= 0 ? at : 4);
    ApplyTheme(dlg.get(), Settings().DarkMode, false);
    return dlg;
}

bool TWidgetTagCommandDialogs::FormatValue(QWidget *parent, QString &fields, QString &pattern)
{
    const auto dlg = FormatValueDialog(parent, fields, pattern);
    // Closing the window counts as Cancel, and both strings then keep their old values.
    if (dlg->exec() != QDialog::Accepted) {
        return false;
    }
    fields = dlg->Name();
    pattern = dlg->Pattern();
    return true;
}

bool TWidgetTagCommandDialogs::CodePage(QWidget *parent, QString &fields, int &codePage)
{
    const auto dlg = CodePageDialog(parent, fields, codePage);
    if (dlg->exec() != QDialog::Accepted) {
        return false;
    }
    fields = dlg->Name();
    codePage = dlg->CodePage();
    return true;
}

bool TWidgetTagCommandDialogs::Autonumbering(QWidget *parent, TAutonumChoice &choice)
{
    TDlgAutonum dlg(parent);
    // Only the two ticks are taken from the choice; the dialog itself opens on track numbers with
    // start value 1.
    dlg.TotalBox()->setChecked(choice.total);
    dlg.GroupBox()->setChecked(choice.reset);
    if (dlg.exec() != QDialog::Accepted) {
        return false;
    }
    // Passed on as text so that leading zeros reach the numbering.
    choice.start = dlg.StartText();
    choice.disc = dlg.DiscMode();
    choice.reset = dlg.GroupBox()->isChecked();
    choice.total = dlg.TotalBox()->isChecked();
    return true;
}

QString TWidgetTagCommandDialogs::CueSheet(QWidget *parent, const QString &folder)
{
    // Returns an empty string when the picker is cancelled, which ImportCueSheet takes as the end
    // of the command.
    return QFileDialog::getOpenFileName(parent, Text("mnu_filelist_cue"), folder,
                                        QStringLiteral("CUE-files (*.cue *.CUE)"));
}

bool TWidgetTagCommandDialogs::RemoveTags(QWidget *parent, int &choice)
{
    // The incoming choice is not shown: the dialog opens with every box ticked, and the parameter
    // only carries the answer back.
    TDlgRemoveTag dlg(parent);
    if (dlg.exec() != QDialog::Accepted) {
        return false;
    }
    choice = dlg.Choice();
    return true;
}
