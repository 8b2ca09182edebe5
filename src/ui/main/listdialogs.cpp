/*
 * Builds and runs the file list's modal dialogs on the stack over a parent widget, so their child
 * widgets go when the call returns. The methods that fill a caller's value share one shape: they
 * build the dialog from the values passed in, run it, and write the results back only after it was
 * accepted, so a cancel leaves the caller's data as it was. Captions come from the language store
 * by key. The file dialog uses NameFilters to turn the program's filter text into Qt's form, and
 * the folder picker uses StartFolderFor to find a folder that exists.
 */
#include "ui/main/listdialogs.h"

#include "ui/main/core/language.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
QString Text(const char *key)
{
    return GetLangStr(QString::fromLatin1(key));
}

// OK and Cancel in the language's words.
QDialogButtonBox *Buttons(QDialog &dialog)
{
    // The box is a child of the dialog, and its accepted and rejected signals end the dialog's
    // exec with the matching result, so callers need only compare that result with Accepted.
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    box->button(QDialogButtonBox::Ok)->setText(Text("dlg_but_ok"));
    box->button(QDialogButtonBox::Cancel)->setText(Text("dlg_main_tbut_cancel_h"));
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return box;
}
} // namespace

// Takes the parts in pairs. "MP3|*.mp3;*.mp2|All|*.*" gives "MP3 (*.mp3 *.mp2)" and "All (*.*)". A
// last description without a pattern is dropped, since the loop needs i + 1 to be a valid place.
QStringList TWidgetListDialogs::NameFilters(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return out;
}

// Climbs one level at a time until a folder exists: with only "/music" on disk, "/music/old/live"
// goes to "/music/old" and then to "/music". An empty start skips the loop and gives the home
// folder, as does a climb that ends on something that is no folder.
QString TWidgetListDialogs::StartFolderFor(const QString &start)
{
    QString folder = QDir::cleanPath(start);
    while (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        const QString up = QFileInfo(folder).path();
        // A root is its own parent, so without this stop a root that is not there would keep the
        // loop going for ever.
        if (up == folder) {
            break;
        }
        folder = up;
    }
    return QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

// The result ends in one "/": cleanPath takes a trailing slash away except from the root, so
// "/music/" and "/music" both come back as "/music/" and "/" stays "/". A cancel gives an empty
// string.
QString TWidgetListDialogs::SelectFolder(const QString &title, const QString &startFolder, bool recurse,
                                         const std::function<void(bool)> &recurseChanged)
{
    QFileDialog dialog(parent_, title, StartFolderFor(startFolder));
    dialog.setFileMode(QFileDialog::Directory);
    // The "subfolders" box needs the dialog's own widgets.
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (recurseChanged) {
        auto *box = new QCheckBox(Text("dlg_main_lbl_recurse"), &dialog);
        box->setObjectName(QStringLiteral("cb_recurse"));
        box->setChecked(recurse);
        // The callback is captured by reference, which holds because the dialog lives and ends
        // inside this call.
        QObject::connect(box, &QCheckBox::toggled, &dialog, [&recurseChanged](bool on) { recurseChanged(on); });
        // Qt's own dialog lays its widgets out in a grid; the box goes into a new row below the
        // last one, across all its columns. With another kind of layout the box would get no place
        // in it.
        if (auto *grid = qobject_cast<QGridLayout *>(dialog.layout())) {
            grid->addWidget(box, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    QString folder = QDir::cleanPath(dialog.selectedFiles().constFirst());
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Only a click on Yes gives true. No is the default button, so Enter pressed without thought
// answers no.
bool TWidgetListDialogs::Question(const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent_);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void TWidgetListDialogs::Warning(const QString &text)
{
    QMessageBox::warning(parent_, Text("str_warning"), text);
}

// Works for opening and saving alike: opening accepts one existing file, saving also a name that
// does not exist yet. The file name and filter index are read as the starting choice and replaced
// only on confirmation.
bool TWidgetListDialogs::FileName(const QString &defaultExt, const QString &filter, const QString &initialDir,
                                  const QString &title, QString &fileName, int &filterIndex, bool open)
{
    QFileDialog dialog(parent_, title);
    dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    const QStringList filters = NameFilters(filter);
    dialog.setNameFilters(filters);
    // The index counts from 1, so 2 selects filters[1]. Zero or a number past the end leaves the
    // dialog's own first choice.
    if (filterIndex >= 1 && filterIndex <= filters.size()) {
        dialog.selectNameFilter(filters[filterIndex - 1]);
    }
    if (!defaultExt.isEmpty()) {
        dialog.setDefaultSuffix(defaultExt);
    }
    if (!initialDir.isEmpty()) {
        dialog.setDirectory(QDir::cleanPath(initialDir));
    }
    if (!fileName.isEmpty()) {
        dialog.selectFile(fileName);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return false;
    }
    fileName = dialog.selectedFiles().constFirst();
    // Back to counting from 1: the second filter gives 2. A filter that is not in the list gives
    // -1 from indexOf and so 0 here.
    filterIndex = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
    return true;
}

bool TWidgetListDialogs::EditField(TFieldDialogData &data)
{
    QDialog dialog(parent_);
    dialog.setWindowTitle(Text(data.adding ? "mnu_cols_add" : "str_item_edit"));
    auto *name = new QLineEdit(data.name, &dialog);
    name->setObjectName(QStringLiteral("ed_name"));
    auto *value = new QLineEdit(data.value, &dialog);
    value->setObjectName(QStringLiteral("ed_value"));
    auto *form = new QFormLayout;
    form->addRow(Text("dlg_tag_name") + QLatin1Char(':'), name);
    form->addRow(Text("dlg_tag_field") + QStringLiteral(" / ") + Text("dlg_tag_pattern") + QLatin1Char(':'), value);
    auto *alignRow = new QHBoxLayout;
    auto *aligns = new QButtonGroup(&dialog);
    const std::pair<const char *, TColumnAlign> choices[] = {{"mnu_align_left", TColumnAlign::Left},
                                                              {"mnu_align_center", TColumnAlign::Center},
                                                              {"mnu_align_right", TColumnAlign::Right}};
    for (const auto &[key, align] : choices) {
        auto *b = new QRadioButton(Text(key), &dialog);
        b->setChecked(align == data.align);
        // The alignment's number is the button's id, which lets checkedId be cast straight back to
        // the alignment after the dialog closes.
        aligns->addButton(b, int(align));
        alignRow->addWidget(b);
    }
    form->addRow(alignRow);
    QDialogButtonBox *buttons = Buttons(dialog);
    // OK can be pressed only while both texts are filled. The check runs at each change of either
    // edit and once by hand below, because the texts set at construction came before the
    // connections.
    auto okState = [&] {
        buttons->button(QDialogButtonBox::Ok)->setEnabled(!name->text().isEmpty() && !value->text().isEmpty());
    };
    QObject::connect(name, &QLineEdit::textChanged, &dialog, okState);
    QObject::connect(value, &QLineEdit::textChanged, &dialog, okState);
    okState();
    auto *layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    data.name = name->text();
    data.value = value->text();
    // checkedId is -1 when no button is checked; that becomes 0 before the cast.
    data.align = TColumnAlign(aligns->checkedId() < 0 ? 0 : aligns->checkedId());
    return true;
}

// On OK the result holds exactly three entries, one for each level, with empty strings kept in
// place: a first choice ARTIST, an empty second and a third ALBUM give "ARTIST", "", "ALBUM". The
// caller must be ready for such gaps.
bool TWidgetListDialogs::CustomOrder(bool grouping, const std::vector<std::pair<QString, QString>> &choices,
                                     QStringList &fields)
{
    QDialog dialog(parent_);
    dialog.setWindowTitle(Text(grouping ? "dlg_main_tbut_grp_h" : "dlg_plist_tbut_sort_h"));
    auto *form = new QFormLayout;
    QComboBox *levels[3];
    for (int i = 0; i < 3; ++i) {
        levels[i] = new QComboBox(&dialog);
        levels[i]->setObjectName(QStringLiteral("cbb_level%1").arg(i + 1));
        // The empty first item carries no data, so its currentData turns into an empty string. It
        // is also what a level shows until the user picks a field.
        levels[i]->addItem(QString());
        for (const auto &[caption, field] : choices) {
            levels[i]->addItem(caption, field);
        }
        const char *label = i > 0 ? "dlg_order_lbl_thenby" : grouping ? "dlg_order_lbl_groupby" : "dlg_order_lbl_sortby";
        form->addRow(Text(label) + QLatin1Char(':'), levels[i]);
    }
    auto *layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(Buttons(dialog));
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    fields.clear();
    for (QComboBox *level : levels) {
        fields << level->currentData().toString();
    }
    return true;
}

// Unlike EditField this puts no condition on OK, so an accepted text can be empty.
bool TWidgetListDialogs::DuplicatesField(QString &fieldOrPattern)
{
    QDialog dialog(parent_);
    dialog.setWindowTitle(Text("dlg_find_but_finddup_c"));
    auto *edit = new QLineEdit(fieldOrPattern, &dialog);
    edit->setObjectName(QStringLiteral("ed_fname"));
    auto *label = new QLabel(Text("dlg_tag_field") + QStringLiteral(" / ") + Text("dlg_tag_pattern") + QLatin1Char(':'),
                             &dialog);
    label->setBuddy(edit);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addWidget(Buttons(dialog));
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    fieldOrPattern = edit->text();
    return true;
}
