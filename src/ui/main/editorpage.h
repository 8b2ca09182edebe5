#pragma once

// The editor module's page: the header (face buttons, release-all-locks,
// the info texts of the file shown) over the simple field panel or the
// advanced grid. The window feeds it the list's selection and calls Save.

#include "ui/main/core/batchrun.h"
#include "ui/main/core/editormodel.h"
#include "ui/main/core/editorsave.h"
#include "ui/main/core/genrelists.h"
#include "ui/main/core/lyrics.h"
#include "ui/main/coverbox.h"
#include "ui/main/editordialogs.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class BusyState;
class QLabel;
class QMenu;
class QStackedWidget;
class QToolButton;
class TEditorFieldPanel;
class TGenreListsPanel;
class TTagGrid;
struct TMainSettings;

// What the editor's commands need of the window: its settings, its busy
// state, the selected files and what happens to a list row after a write.
struct TEditorEnvironment {
    TMainSettings *settings = nullptr; // CoverName, CoverPath, LyricsName, the genre lists
    BusyState *busy = nullptr;
    std::function<QStringList()> selectedFiles; // in list order
    // A file was written (Passed) or its write failed: its row is read again.
    std::function<void(const QString &fileName, bool passed)> updateRow;
    // Empties the undo list for a command (UndoClean when not set).
    std::function<void(const QString &captionKey)> undoClean;
    // A batch command that changed tags has ended: the window updates its
    // undo button and loads the selection into the editor again.
    std::function<void()> commandDone;
};

class TEditorPage : public QWidget {
    Q_OBJECT
public:
    explicit TEditorPage(QWidget *parent = nullptr);
    ~TEditorPage() override;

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

    // The window's side of the commands below; the genre lists are taken
    // from its settings.
    void SetEnvironment(const TEditorEnvironment &env);
    // The questions the page asks (the standard dialogs unless set).
    void SetDialogs(TEditorDialogs *dialogs) { dialogs_ = dialogs ? dialogs : &StandardEditorDialogs(); }
    TEditorDialogs &Dialogs() const { return *dialogs_; }

    // ---- Cover box
    void AddCoverFromDisk();
    // Adds pictures in order (files by name, else bytes); the last one stays.
    void AddDroppedPictures(const QList<TCoverBox::Dropped> &pictures);
    void CopyCover();
    void PasteCover();
    void ExtractCover();
    void ViewCover();

    // ---- Lyrics memo
    void LoadLyrics();
    void SaveLyrics();
    TTextEncoding LyricsEncoding() const { return lyricsEncoding_; }

    // ---- Batch commands over the selected files; false when refused.
    bool InsertCovers();
    bool ExportCovers();
    bool ImportLyrics();
    // The running batch command, or null.
    TBatchRun *Batch() const { return batch_; }

    // ---- Cover mode menu (item 0-7)
    QMenu *CoverModeMenu() const { return coverModeMenu_; }
    void ChooseCoverMode(int item);
    // The cover-size button's caption from the cover mode and size.
    void UpdateCoverModeCaption();

    // ---- Genre lists
    TGenreLists &Genres() { return genres_; }
    // Rebuilds the genre drop-downs and stores the lists in the settings.
    void ApplyGenreLists();
    // Without a host, a tool window of their own; with one, the host's
    // place is asked for (genreListsRequested).
    TGenreListsPanel *ShowGenreLists();
    // The genre lists made a part of Host (the options panel's page); the
    // page's genre button then asks for that place to be shown.
    TGenreListsPanel *EmbedGenreLists(QWidget *host);

Q_SIGNALS:
    void extraFieldsChanged(const QString &list);
    // The page wants the selection loaded again (face switch, extra rows).
    void reloadRequested();
    // The genre lists live in a host of the window's (EmbedGenreLists): show it.
    void genreListsRequested();

private:
    void showModel();
    void showPictureResult(int status, const QString &info, const QString &fileName);
    QString currentFolder() const;
    QString pictureFolder() const;
    QStringList batchWork() const;
    bool startBatch(const QStringList &work, const TBatchRun::Step &step, bool changesTags);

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
    TEditorEnvironment env_;
    TEditorDialogs *dialogs_;
    TTextEncoding lyricsEncoding_ = TTextEncoding::Utf8;
    TBatchRun *batch_ = nullptr;
    QToolButton *coverModeButton_ = nullptr;
    QMenu *coverModeMenu_ = nullptr;
    TGenreLists genres_;
    // Owned by its host when embedded, which may go first.
    QPointer<TGenreListsPanel> genrePanel_;
    bool genresEmbedded_ = false;
};
