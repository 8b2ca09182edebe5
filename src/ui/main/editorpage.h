#pragma once

// The editor module's page: the header (face buttons, release-all-locks,
// the info texts of the file shown) over the simple field panel or the
// advanced grid. The window feeds it the list's selection and calls Save.

#include "ui/main/core/editormodel.h"
#include "ui/main/core/editorsave.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QStackedWidget;
class QToolButton;
class TEditorFieldPanel;
class TTagGrid;

class TEditorPage : public QWidget {
    Q_OBJECT
public:
    explicit TEditorPage(QWidget *parent = nullptr);

    TEditorModel &Model() { return model_; }
    TEditorFieldPanel *Panel() const { return panel_; }
    TTagGrid *Grid() const { return grid_; }

    // The list's selection, its records in list order (the first, then the
    // rest; the last is the file shown). The records stay the caller's.
    void LoadSelection(const std::vector<const TMetaData *> &entries);
    // The same from file names (each read without its pictures).
    void LoadFiles(const QStringList &files);
    // Loads the last selection again from the files.
    void Reload();
    QStringList SelectedFiles() const { return files_; }

    // The save command over WorkList (the selected files in list order).
    TEditorSaveReport Save(const QStringList &workList, const TBusyHooks &busy, const TSaveFileDone &done);

    // Where the grid's value lists come from: Source calls Add with the value
    // of Field of every selected entry. Without one the files are read.
    void
    SetValuesSource(std::function<void(const QString &field, const std::function<void(const QString &)> &add)> source)
    {
        valuesSource_ = std::move(source);
    }

    void SetAdvanced(bool advanced);
    bool Advanced() const { return model_.Advanced(); }
    void SetExtraFields(const QString &list);
    void Retranslate();

Q_SIGNALS:
    void extraFieldsChanged(const QString &list);
    // The page wants the selection loaded again (face switch, extra rows).
    void reloadRequested();

private:
    void showModel();
    void loadCoverFile();

    TEditorModel model_;
    QStringList files_;
    std::function<void(const QString &, const std::function<void(const QString &)> &)> valuesSource_;
    QToolButton *simpleButton_;
    QToolButton *advancedButton_;
    QToolButton *releaseButton_;
    QLabel *fileInfo_;
    std::array<QLabel *, 3> tagLabels_{};
    QStackedWidget *faces_;
    TEditorFieldPanel *panel_;
    TTagGrid *grid_;
};
