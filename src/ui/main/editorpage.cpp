/*
 * Builds the tag editor's page: a field panel and a grid stacked as two faces over one shared
 * model, with buttons for covers, lyrics, genre lists and the cover-size menu. A selection comes
 * in through LoadSelection, which fills the model and repaints labels and faces; Save closes the
 * open grid edit and hands the model to SaveEditorFiles. Cover and lyrics actions change the model
 * and refresh the panel, while the batch commands work on the selected files through a TBatchRun.
 * User questions go through dialogs_. SetEnvironment supplies the settings, busy state and hooks,
 * and the batch commands do nothing until it has given them a busy state and a selection.
 */
#include "ui/main/editorpage.h"

#include "metadata/bridge/bridge.h"
#include "script/textutil.h"
#include "script/picture.h"
#include "script/settings.h"
#include "ui/main/core/busystate.h"
#include "ui/main/core/covers.h"
#include "ui/main/core/language.h"
#include "ui/main/core/mainsettings.h"
#include "ui/main/editorpanel.h"
#include "ui/main/genrelistspanel.h"
#include "ui/main/taggrid.h"

#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A clipboard picture goes into the box as a JPEG of this quality.
constexpr int kPasteJpegQuality = 80;
constexpr int kFacesMinHeight = 120;

// Entries are separated by ";;" as Qt's file dialogs expect. The first one lists the picture
// extensions together, so it is the filter a dialog starts with.
QString PictureFilter()
{
    return GetLangStr(QStringLiteral("str_filter_pictures")) +
           QStringLiteral(" (*.jpg *.jpeg *.jfif *.png *.gif *.webp);;") +
           GetLangStr(QStringLiteral("str_filter_jpeg")) + QStringLiteral(" (*.jpg *.jpeg *.jfif);;GIF (*.gif);;") +
           GetLangStr(QStringLiteral("str_filter_png")) + QStringLiteral(" (*.png);;WebP (*.webp)");
}

// The cover-size menu's items: object name and caption (item 4 is the
// custom box, whose caption follows the settings).
constexpr const char *kCoverModeItems[8][2] = {
    {"mi_cvr1", "mnu_coversz_0"}, {"mi_cvr2", "200x200"}, {"mi_cvr3", "300x300"},       {"mi_cvr4", "400x400"},
    {"mi_cvr5", "500x500"},       {"mi_cvr6", ""},        {"mi_cvr7", "mnu_coversz_1"}, {"mi_cvr8", "mnu_coversz_3"},
};

} // namespace

// Order matters towards the end: the panel and grid must exist before their signals are connected
// and before ApplyGenreLists fills them, and Retranslate comes last because it sets texts on
// widgets made throughout the constructor.
TEditorPage::TEditorPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tab_editor"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    auto *header = new QHBoxLayout;
    simpleButton_ = new QToolButton(this);
    simpleButton_->setObjectName(QStringLiteral("btn_tab_tagedmode1"));
    advancedButton_ = new QToolButton(this);
    advancedButton_->setObjectName(QStringLiteral("btn_tab_tagedmode2"));
    // A button group is exclusive by default, so checking one face button unchecks the other.
    // SetAdvanced relies on this and checks just the one it needs.
    auto *faces = new QButtonGroup(this);
    for (QToolButton *b : {simpleButton_, advancedButton_}) {
        b->setCheckable(true);
        b->setAutoRaise(true);
        faces->addButton(b);
        header->addWidget(b);
    }
    simpleButton_->setChecked(true);
    // Connected to clicked rather than toggled: SetAdvanced itself calls setChecked, which emits
    // toggled but not clicked, so the call cannot come back here.
    connect(simpleButton_, &QToolButton::clicked, this, [this] { SetAdvanced(false); });
    connect(advancedButton_, &QToolButton::clicked, this, [this] { SetAdvanced(true); });
    header->addStretch(1);
    // The batch commands on covers and lyrics and the cover-size menu stand
    // in the row of the tag labels, which leaves them room.
    auto *tools = new QHBoxLayout;
    {
        const struct {
            const char *name;
            QStyle::StandardPixmap icon;
        } commands[] = {{"toolbtn_picin", QStyle::SP_ArrowDown},
                     {"toolbtn_picout", QStyle::SP_ArrowUp},
                     {"toolbtn_txtin", QStyle::SP_FileDialogDetailedView},
                     {"toolbtn_genres", QStyle::SP_FileDialogListView}};
        for (const auto &t : commands) {
            auto *b = new QToolButton(this);
            b->setObjectName(QString::fromLatin1(t.name));
            b->setIcon(style()->standardIcon(t.icon));
            b->setAutoRaise(true);
            tools->addWidget(b);
        }
        // The buttons are looked up by the object names given in the loop above, here and again in
        // Retranslate. A name changed in the table must be changed in those lookups too, or they
        // find nothing.
        connect(findChild<QToolButton *>(QStringLiteral("toolbtn_picin")), &QToolButton::clicked, this,
                &TEditorPage::InsertCovers);
        connect(findChild<QToolButton *>(QStringLiteral("toolbtn_picout")), &QToolButton::clicked, this,
                &TEditorPage::ExportCovers);
        connect(findChild<QToolButton *>(QStringLiteral("toolbtn_txtin")), &QToolButton::clicked, this,
                &TEditorPage::ImportLyrics);
        connect(findChild<QToolButton *>(QStringLiteral("toolbtn_genres")), &QToolButton::clicked, this,
                &TEditorPage::ShowGenreLists);
        coverModeButton_ = new QToolButton(this);
        coverModeButton_->setObjectName(QStringLiteral("toolbtn_picres"));
        coverModeButton_->setPopupMode(QToolButton::InstantPopup);
        coverModeButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
        coverModeButton_->setAutoRaise(true);
        coverModeMenu_ = new QMenu(coverModeButton_);
        coverModeMenu_->setObjectName(QStringLiteral("m_cvrsize"));
        auto *title = coverModeMenu_->addAction(QString());
        title->setObjectName(QStringLiteral("mi_cvr_title"));
        title->setEnabled(false);
        coverModeMenu_->addSeparator();
        auto *group = new QActionGroup(coverModeMenu_);
        for (int i = 0; i < 8; ++i) {
            // Separators go before items 5 and 6, so the custom size stands in a group of its own
            // between the fixed sizes and the last two items.
            if (i == 5 || i == 6) {
                coverModeMenu_->addSeparator();
            }
            QAction *a = coverModeMenu_->addAction(QString());
            a->setObjectName(QString::fromLatin1(kCoverModeItems[i][0]));
            a->setCheckable(true);
            group->addAction(a);
            // The index i is captured by value and is the same number that ChooseCoverMode
            // receives and that UpdateCoverModeCaption compares with CoverMode. Reordering
            // kCoverModeItems would therefore change what a stored mode means.
            connect(a, &QAction::triggered, this, [this, i] { ChooseCoverMode(i); });
        }
        // Captions and the check mark are taken from the settings each time the menu opens, so a
        // size or mode changed elsewhere shows up without a notification.
        connect(coverModeMenu_, &QMenu::aboutToShow, this, &TEditorPage::UpdateCoverModeCaption);
        coverModeButton_->setMenu(coverModeMenu_);
        tools->addWidget(coverModeButton_);
    }
    releaseButton_ = new QToolButton(this);
    releaseButton_->setObjectName(QStringLiteral("taged_rst"));
    releaseButton_->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
    releaseButton_->setAutoRaise(true);
    connect(releaseButton_, &QToolButton::clicked, this, [this] {
        // Both faces draw from the same model, so the grid has to be repainted after the panel has
        // released the locks.
        panel_->ReleaseAllLocks();
        grid_->Refresh();
    });
    header->addWidget(releaseButton_);
    layout->addLayout(header);

    auto *info = new QHBoxLayout;
    fileInfo_ = new QLabel(this);
    fileInfo_->setObjectName(QStringLiteral("lbl_fileinfo"));
    fileInfo_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The stream summary wraps rather than widening the module side.
    fileInfo_->setWordWrap(true);
    // An ignored width lets the label shrink below its text, which is what makes the word wrap
    // take effect in a narrow module.
    fileInfo_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(fileInfo_);
    for (int i = 0; i < 3; ++i) {
        tagLabels_[size_t(i)] = new QLabel(this);
        tagLabels_[size_t(i)]->setObjectName(QStringLiteral("lbl_tag%1").arg(i + 1));
        info->addWidget(tagLabels_[size_t(i)]);
    }
    info->addStretch(1);
    info->addLayout(tools);
    layout->addLayout(info);

    faces_ = new QStackedWidget(this);
    panel_ = new TEditorFieldPanel(model_, faces_);
    grid_ = new TTagGrid(model_, faces_);
    faces_->addWidget(panel_);
    faces_->addWidget(grid_);
    // Both faces scroll themselves, so they ask for no height of their own
    // beyond a small floor: else the wrapped file-info line makes the module
    // page measure its height from theirs and scroll too (two scroll bars).
    faces_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    faces_->setMinimumHeight(kFacesMinHeight);
    layout->addWidget(faces_, 1);

    grid_->SetValuesProvider([this](const QString &field) {
        // An empty item first, then the distinct values of the selection.
        QStringList values;
        QSet<QString> seen;
        auto add = [&](const QString &value) {
            const QString v = value.trimmed();
            // Duplicates are found without regard to case or outer spaces, and the first spelling
            // met is kept: "Rock", "rock " and "ROCK" give the single item "Rock". Blank values
            // are dropped here, as the one empty item is added at the end.
            if (!v.isEmpty() && !seen.contains(v.toLower())) {
                seen.insert(v.toLower());
                values.append(v);
            }
        };
        if (valuesSource_) {
            valuesSource_(field, add);
        } else {
            // With no source set, the selected files are read again for each list the grid asks
            // for, which costs time in proportion to the selection.
            for (const QString &fn : files_) {
                add(ReadMetaData(fn, true)->GetValue(field));
            }
        }
        values.sort(Qt::CaseInsensitive);
        values.prepend(QString());
        return values;
    });
    connect(panel_, &TEditorFieldPanel::extraFieldsChanged, this, &TEditorPage::extraFieldsChanged);
    connect(panel_, &TEditorFieldPanel::reloadRequested, this, &TEditorPage::Reload);
    connect(panel_, &TEditorFieldPanel::coverLoadRequested, this, &TEditorPage::AddCoverFromDisk);
    connect(panel_, &TEditorFieldPanel::coverSaveRequested, this, &TEditorPage::ExtractCover);
    connect(panel_, &TEditorFieldPanel::coverViewRequested, this, &TEditorPage::ViewCover);
    connect(panel_, &TEditorFieldPanel::lyricsLoadRequested, this, &TEditorPage::LoadLyrics);
    connect(panel_, &TEditorFieldPanel::lyricsSaveRequested, this, &TEditorPage::SaveLyrics);
    connect(panel_->CoverBox(), &TCoverBox::picturesDropped, this, &TEditorPage::AddDroppedPictures);
    connect(panel_->CoverBox(), &TCoverBox::copyRequested, this, &TEditorPage::CopyCover);
    connect(panel_->CoverBox(), &TCoverBox::pasteRequested, this, &TEditorPage::PasteCover);
    dialogs_ = &StandardEditorDialogs();
    ApplyGenreLists();
    Retranslate();
}

TEditorPage::~TEditorPage()
{
    // Embedded lists show our genre lists: they go with them.
    delete genrePanel_;
}

void TEditorPage::Retranslate()
{
    simpleButton_->setText(QStringLiteral("  ") + GetLangStr(QStringLiteral("dlg_edit_tab_mode1")) +
                           QStringLiteral("  "));
    advancedButton_->setText(QStringLiteral("  ") + GetLangStr(QStringLiteral("dlg_edit_tab_mode2")) +
                             QStringLiteral("  "));
    releaseButton_->setToolTip(GetLangStr(QStringLiteral("dlg_edit_but_unlockall_h")));
    // These buttons show an icon and no caption, so the hint also serves as the name a screen
    // reader announces.
    releaseButton_->setAccessibleName(releaseButton_->toolTip());
    for (const auto &[name, hint] : {std::pair{"toolbtn_picin", "dlg_edit_tbut_picin_h"},
                                     std::pair{"toolbtn_picout", "dlg_edit_tbut_picout_h"},
                                     std::pair{"toolbtn_txtin", "dlg_edit_tbut_txtin_h"},
                                     std::pair{"toolbtn_genres", "dlg_edit_tbut_genres_h"},
                                     std::pair{"toolbtn_picres", "dlg_edit_tbut_picres_h"}}) {
        if (auto *b = findChild<QToolButton *>(QString::fromLatin1(name))) {
            b->setToolTip(GetLangStr(QString::fromLatin1(hint)));
            b->setAccessibleName(b->toolTip());
        }
    }
    UpdateCoverModeCaption();
    if (genrePanel_) {
        genrePanel_->Retranslate();
    }
    panel_->Retranslate();
    grid_->Retranslate();
}

void TEditorPage::SetExtraFields(const QString &list)
{
    model_.SetExtraFields(list);
    panel_->UpdateTagList();
}

void TEditorPage::showModel()
{
    fileInfo_->setText(model_.FileInfo());
    const QPalette pal = palette();
    for (int i = 0; i < 3; ++i) {
        QLabel *l = tagLabels_[size_t(i)];
        l->setText(model_.TagLabels()[size_t(i)]);
        QFont f = l->font();
        // The mark counts from 1 while the labels count from 0: a mark of 2 makes the label at
        // index 1 bold and leaves the other two in the paler placeholder colour. A mark outside 1
        // to 3 highlights none.
        f.setBold(model_.TagMark() == i + 1);
        l->setFont(f);
        l->setForegroundRole(model_.TagMark() == i + 1 ? QPalette::WindowText : QPalette::PlaceholderText);
    }
    panel_->Refresh();
    grid_->Refresh();
    if (genrePanel_) {
        // The lists' load and save dialogs start beside the file shown.
        genrePanel_->SetStartFolder(currentFolder());
    }
}

// Makes the given records the edited selection. An open grid edit is dropped, not stored, because
// it belongs to the previous selection. The file names are copied into files_, which Reload and
// the grid's value lists use later, after the caller's records may be gone.
void TEditorPage::LoadSelection(const std::vector<const TMetaData *> &entries)
{
    grid_->EndEdit(false);
    files_.clear();
    files_.reserve(qsizetype(entries.size()));
    for (const TMetaData *e : entries) {
        files_.append(e->FileName());
    }
    model_.LoadSelection(entries, [](const QString &fn) { return ReadMetaData(fn, false); });
    showModel();
}

void TEditorPage::LoadFiles(const QStringList &files)
{
    // The records own the metadata and the view only borrows it, so the records must live until
    // LoadSelection returns. Holding them by unique_ptr keeps the borrowed addresses valid while
    // the vector grows.
    std::vector<std::unique_ptr<TMetaData>> records;
    std::vector<const TMetaData *> view;
    for (const QString &fn : files) {
        records.push_back(ReadMetaData(fn, true));
        view.push_back(records.back().get());
    }
    // When Reload calls, the parameter refers to files_ itself, which LoadSelection clears. That
    // works because the loop has finished by then and the names are taken from the records;
    // iterating over the parameter after this call would not.
    LoadSelection(view);
}

void TEditorPage::Reload()
{
    // A connected owner is asked to supply the selection again, presumably through LoadSelection;
    // with nobody connected the page reads its own files.
    if (receivers(SIGNAL(reloadRequested())) > 0) {
        Q_EMIT reloadRequested();
    } else {
        LoadFiles(files_);
    }
}

// Switches the face and loads the selection again. The model gets its new mode before Reload, so
// that loading already runs under it, and the open grid edit is discarded since its contents are
// about to be replaced.
void TEditorPage::SetAdvanced(bool advanced)
{
    grid_->EndEdit(false);
    model_.SetAdvanced(advanced);
    (advanced ? advancedButton_ : simpleButton_)->setChecked(true);
    faces_->setCurrentWidget(advanced ? static_cast<QWidget *>(grid_) : panel_);
    Reload();
}

TEditorSaveReport TEditorPage::Save(const QStringList &workList, const TBusyHooks &busy, const TSaveFileDone &done)
{
    // True stores the cell still being edited, so its text is in the model before the files are
    // written. Loading and switching faces pass false to drop it instead.
    grid_->EndEdit(true);
    return SaveEditorFiles(model_, workList, busy, done);
}

// ---- Environment

void TEditorPage::SetEnvironment(const TEditorEnvironment &env)
{
    env_ = env;
    if (env_.settings) {
        // The stored lists must reach genres_ before ApplyGenreLists runs below, because that call
        // writes the lists of genres_ back into the same settings and would otherwise overwrite
        // the stored ones.
        genres_.SetHidden(env_.settings->HiddenGenres);
        genres_.SetUser(env_.settings->UserGenres);
        if (genrePanel_) {
            genrePanel_->Reload();
        }
    }
    ApplyGenreLists();
}

QString TEditorPage::currentFolder() const
{
    const QString current = model_.CurrentFile();
    return current.isEmpty() ? QString() : QFileInfo(current).absolutePath();
}

QString TEditorPage::pictureFolder() const
{
    // The dialog keeps its own folder while the pictures come from beside
    // the files being edited.
    const QString folder = currentFolder();
    const QString last = Settings().LastPictureFile;
    // An empty result leaves the choice of folder to the dialog. With the last picture at
    // /music/a/front.jpg and /music/a/01.mp3 being edited, the folders match and the result is
    // empty. With /music/b/01.mp3 the result is CoverPath if one is set, else /music/b.
    if (!last.isEmpty() && !folder.isEmpty() && QFileInfo(last).absolutePath() == folder) {
        return QString();
    }
    if (env_.settings && !env_.settings->CoverPath.isEmpty()) {
        return env_.settings->CoverPath;
    }
    return folder;
}

// ---- Cover box

void TEditorPage::showPictureResult(int status, const QString &info, const QString &fileName)
{
    // The status arrives as an int made from TPictureAddStatus by the callers and is turned back
    // here. Only Added repaints the panel; the other outcomes leave the fields shown as they are.
    switch (TPictureAddStatus(status)) {
    case TPictureAddStatus::Added:
        panel_->Refresh();
        break;
    case TPictureAddStatus::CannotOpen:
        dialogs_->Warning(this, GetLangStr(QStringLiteral("msg_cantopen")) + u' ' + fileName);
        break;
    case TPictureAddStatus::Undecodable:
        // The box keeps its picture; the text says what is wrong.
        panel_->CoverInfo()->setText(info);
        break;
    case TPictureAddStatus::Ignored:
        break;
    }
}

void TEditorPage::AddCoverFromDisk()
{
    const QString fn = dialogs_->OpenFile(this, GetLangStr(QStringLiteral("dlg_pic_open_title")), pictureFolder(),
                                          PictureFilter());
    if (fn.isEmpty()) {
        return;
    }
    const TPictureAdd r = AddPictureFile(model_, fn);
    showPictureResult(int(r.status), r.info, fn);
}

void TEditorPage::AddDroppedPictures(const QList<TCoverBox::Dropped> &pictures)
{
    for (const TCoverBox::Dropped &p : pictures) {
        // A dropped item without a file name is added from its bytes, otherwise the file is read.
        // Each result is reported on its own, so one bad picture does not keep the following ones
        // from being tried.
        const TPictureAdd r = p.file.isEmpty() ? AddPictureBytes(model_, p.bytes) : AddPictureFile(model_, p.file);
        showPictureResult(int(r.status), r.info, p.file);
    }
}

void TEditorPage::CopyCover()
{
    const QByteArray &bytes = model_.Cover().picture.PData;
    if (bytes.isEmpty()) {
        return;
    }
    // The clipboard receives the decoded image, not the original bytes. A cover that Qt cannot
    // decode leaves the clipboard as it was.
    const QImage image = QImage::fromData(bytes);
    if (!image.isNull()) {
        QApplication::clipboard()->setImage(image);
    }
}

void TEditorPage::PasteCover()
{
    const QMimeData *data = QApplication::clipboard()->mimeData();
    if (!data || !data->hasImage()) {
        return;
    }
    // The clipboard offers a decoded image while the model takes encoded bytes, hence the JPEG
    // step before the picture is added.
    const QByteArray jpeg = EncodeJpeg(qvariant_cast<QImage>(data->imageData()), kPasteJpegQuality);
    const TPictureAdd r = AddPictureBytes(model_, jpeg, false);
    showPictureResult(int(r.status), r.info, QString());
}

void TEditorPage::ExtractCover()
{
    const QString current = model_.CurrentFile();
    if (current.isEmpty()) {
        return;
    }
    // The picture comes from the current file's metadata, read afresh, and not from the model's
    // cover. What is saved is thus the file's first picture, even if the box shows one that has
    // been added but not yet saved.
    std::unique_ptr<TMetaData> f = ReadMetaData(current, false);
    if (!f || f->Pictures.empty()) {
        return;
    }
    const QString coverName = env_.settings ? env_.settings->CoverName : QStringLiteral("cover");
    QString folder = env_.settings && !env_.settings->CoverPath.isEmpty() ? env_.settings->CoverPath
                                                                          : currentFolder();
    // QDir::filePath joins folder and name, but returns the name alone if it is an absolute path,
    // so the folder counts only for a relative cover name.
    const QString proposed = QDir(folder).filePath(CoverSaveName(coverName, *f));
    const QString chosen =
        dialogs_->SaveFile(this, GetLangStr(QStringLiteral("dlg_pic_save_title")), proposed, QString(), QString());
    if (!chosen.isEmpty()) {
        SavePictureFile(*f->Pictures.front(), chosen);
    }
}

void TEditorPage::ViewCover()
{
    const QString current = model_.CurrentFile();
    if (current.isEmpty()) {
        return;
    }
    std::unique_ptr<TMetaData> f = ReadMetaData(current, false);
    if (!f || f->Pictures.empty()) {
        return;
    }
    // As in ExtractCover, the file's own first picture is used. An empty path means there is no
    // picture file to show, and the viewer is not started.
    const QString temp = FullSizeCoverFile(*f->Pictures.front());
    if (!temp.isEmpty()) {
        dialogs_->OpenWithDesktop(temp);
    }
}

// ---- Lyrics

void TEditorPage::LoadLyrics()
{
    const QString fn = dialogs_->OpenFile(this, GetLangStr(QStringLiteral("dlg_edit_but_instxt_h")), currentFolder(),
                                          GetLangStr(QStringLiteral("str_filter_text")) +
                                              QStringLiteral(" (*.txt *.cdg *.lrc)"));
    if (fn.isEmpty()) {
        return;
    }
    const TLyricsText t = ReadLyricsFile(fn);
    if (!t.ok) {
        dialogs_->Warning(this, GetLangStr(QStringLiteral("msg_cantopen")) + u' ' + fn);
        return;
    }
    // The encoding is remembered so that SaveLyrics writes with the one last loaded. It is set
    // only after a successful read, so a failed load changes neither the encoding nor the lyrics.
    lyricsEncoding_ = t.encoding;
    model_.SetValue(QStringLiteral("LYRICS"), t.text);
    panel_->Refresh();
}

void TEditorPage::SaveLyrics()
{
    const TEditorValue v = model_.Value(QStringLiteral("LYRICS"));
    const QString current = model_.CurrentFile();
    // Nothing is written for a value marked keep, for empty lyrics or without a current file. The
    // text to save comes from the model, so unsaved edits are included, unlike in ExtractCover.
    if (v.keep || v.text.isEmpty() || current.isEmpty()) {
        return;
    }
    std::unique_ptr<TMetaData> f = ReadMetaData(current, true);
    // The metadata is needed only to build the proposed name; the lyrics in it are not used.
    const QString proposed = QDir(currentFolder()).filePath(LyricsSaveName(*f));
    const QString chosen = dialogs_->SaveFile(this, GetLangStr(QStringLiteral("dlg_lyr_save_title")), proposed,
                                              QString(), QStringLiteral("txt"));
    if (!chosen.isEmpty() && !WriteLyricsFile(chosen, v.text, lyricsEncoding_)) {
        dialogs_->Warning(this, GetLangStr(QStringLiteral("msg_cantopen")) + u' ' + chosen);
    }
}

// ---- Batch commands

bool TEditorPage::startBatch(const QStringList &work, const TBatchRun::Step &step, bool changesTags)
{
    // Needs a busy state: callers get here only with a non-empty list from batchWork, which
    // returns nothing when env_.busy is null. The page is the run's parent, so a run still alive
    // goes with the page.
    auto *run = new TBatchRun(*env_.busy, work, step, this);
    if (changesTags) {
        run->SetPrologue([this] {
            const QString key = QStringLiteral("str_undo_change");
            if (env_.undoClean) {
                env_.undoClean(key);
            } else {
                UndoClean(key);
            }
        });
        connect(run, &TBatchRun::fileDone, this, [this](const QString &fn, TBatchResult r) {
            if (env_.updateRow) {
                // Any result other than Failed is passed on as success, so a file that was left
                // unchanged does not count as an error.
                env_.updateRow(fn, r != TBatchResult::Failed);
            }
        });
    }
    connect(run, &TBatchRun::finished, this, [this, run, changesTags] {
        if (batch_ == run) {
            batch_ = nullptr;
        }
        // The run is the sender of the signal being handled, so it may not be deleted directly
        // here; deleteLater waits until control is back in the event loop.
        run->deleteLater();
        if (changesTags) {
            if (env_.commandDone) {
                env_.commandDone();
            } else {
                Reload();
            }
        }
    });
    // A run that did not start has no further use and is deleted at once. batch_ is set only after
    // a successful start, so it does not point to a refused run.
    if (!run->Start()) {
        delete run;
        return false;
    }
    batch_ = run;
    return true;
}

// The selected files for a batch command; none while anything runs.
QStringList TEditorPage::batchWork() const
{
    if (!env_.busy || !env_.selectedFiles || !env_.busy->Stopped()) {
        return {};
    }
    return env_.selectedFiles();
}

bool TEditorPage::InsertCovers()
{
    const QStringList work = batchWork();
    if (work.isEmpty()) {
        return false;
    }
    TCoverInsertOptions o;
    o.pattern = CoverInsertPattern(env_.settings ? env_.settings->CoverName : QStringLiteral("cover"));
    if (!dialogs_->AskPattern(this, TDlgCover::Kind::ImportCover, &o.pattern, &o.replace, &o.anyImage)) {
        return false;
    }
    // The options are captured by value because the steps can outlive this function's locals. The
    // result true means that the batch has started, not that it is done.
    return startBatch(work, [o](const QString &fn) { return InsertCoverInto(fn, o); }, true);
}

bool TEditorPage::ExportCovers()
{
    const QStringList work = batchWork();
    if (work.isEmpty()) {
        return false;
    }
    TCoverExportOptions o;
    o.pattern = env_.settings ? env_.settings->CoverName : QStringLiteral("cover");
    if (!dialogs_->AskPattern(this, TDlgCover::Kind::ExportCover, &o.pattern, &o.replace, nullptr)) {
        return false;
    }
    // Exporting leaves the tags alone, so the last argument is false: no undo clean-up, no row
    // updates and no reload at the end.
    return startBatch(work, [o](const QString &fn) { return ExportCoverOf(fn, o); }, false);
}

bool TEditorPage::ImportLyrics()
{
    const QStringList work = batchWork();
    if (work.isEmpty()) {
        return false;
    }
    QString pattern = env_.settings ? env_.settings->LyricsName : QStringLiteral("%filename%.txt");
    if (!dialogs_->AskPattern(this, TDlgCover::Kind::ImportLyrics, &pattern, nullptr, nullptr)) {
        return false;
    }
    if (env_.settings) {
        // The accepted lyrics pattern is stored and offered next time, even if the batch then
        // fails to start. The two cover commands do not store theirs.
        env_.settings->LyricsName = pattern;
    }
    return startBatch(work, [pattern](const QString &fn) { return ImportLyricsInto(fn, pattern); }, true);
}

// ---- Cover mode

void TEditorPage::ChooseCoverMode(int item)
{
    TSettings &s = Settings();
    QString chosen;
    // Only item 7 asks for a picture file; for the others the chosen name stays empty, as it does
    // on Cancel. The folder is cleared when the last picture came from there, the same rule as in
    // pictureFolder but without CoverPath.
    if (item == 7) {
        const QString last = s.LastPictureFile;
        QString folder = currentFolder();
        if (!last.isEmpty() && QFileInfo(last).absolutePath() == folder) {
            folder.clear();
        }
        chosen = dialogs_->OpenFile(this, GetLangStr(QStringLiteral("dlg_pic_open_title")), folder, PictureFilter());
    }
    // The new mode is worked out from the clicked item, the old mode and the chosen file, so it
    // need not equal the item. The click has already moved the menu's check mark, and the update
    // below sets it to the stored mode.
    s.CoverMode = CoverModeAfterClick(item, s.CoverMode, chosen, &s.CoverFile);
    UpdateCoverModeCaption();
}

void TEditorPage::UpdateCoverModeCaption()
{
    const TSettings &s = Settings();
    if (!coverModeMenu_) {
        return;
    }
    const QList<QAction *> actions = coverModeMenu_->actions();
    for (QAction *a : actions) {
        if (a->objectName() == u"mi_cvr_title") {
            a->setText(GetLangStr(QStringLiteral("mnu_coversz_title")));
        }
        // Actions are matched by object name, not by position, since the title and the separators
        // are in the same list and would shift the numbers.
        for (int i = 0; i < 8; ++i) {
            if (a->objectName() != QLatin1String(kCoverModeItems[i][0])) {
                continue;
            }
            const QString key = QString::fromLatin1(kCoverModeItems[i][1]);
            // Item 5 builds its caption from the configured width and height. Elsewhere a leading
            // "m" marks a language key: "mnu_coversz_0" is translated, while "200x200" is shown as
            // it stands. A literal caption starting with "m" would be looked up by mistake.
            a->setText(i == 5 ? CoverCustomItemCaption(s.CoverWidth, s.CoverHeight)
                       : key.startsWith(u'm') ? GetLangStr(key)
                                              : key);
            if (i == 6) {
                a->setToolTip(GetLangStr(QStringLiteral("mnu_coversz_4")));
            }
            a->setChecked(i == s.CoverMode);
        }
    }
    // QMenu does not show the tool tips of its actions by default; without this the hint on item 6
    // would not appear.
    coverModeMenu_->setToolTipsVisible(true);
    coverModeButton_->setText(CoverModeCaption(s.CoverMode, s.CoverWidth, s.CoverHeight));
}

// ---- Genre lists

void TEditorPage::ApplyGenreLists()
{
    // The one place that spreads a genre change: the panel and the grid get the same item list,
    // and the settings get the hidden and user genres. It runs at construction, after
    // SetEnvironment and on each change reported by the genre panel.
    const QStringList items = genres_.CreateGenreList();
    panel_->SetGenreItems(items);
    grid_->SetGenreItems(items);
    if (env_.settings) {
        env_.settings->HiddenGenres = genres_.Hidden();
        env_.settings->UserGenres = genres_.User();
    }
}

TGenreListsPanel *TEditorPage::ShowGenreLists()
{
    // An embedded panel belongs to its host's layout, so the page only signals the request and
    // leaves showing it to whoever listens.
    if (genresEmbedded_) {
        Q_EMIT genreListsRequested();
        return genrePanel_;
    }
    if (!genrePanel_) {
        genrePanel_ = new TGenreListsPanel(genres_, *dialogs_, this);
        // The panel is a child of the page, and the Tool flag makes it a separate window instead
        // of a widget drawn inside the page. It is created once and shown again on later calls.
        genrePanel_->setWindowFlag(Qt::Tool);
        genrePanel_->resize(520, 420);
        connect(genrePanel_, &TGenreListsPanel::changed, this, &TEditorPage::ApplyGenreLists);
    }
    genrePanel_->SetStartFolder(currentFolder());
    genrePanel_->show();
    genrePanel_->raise();
    return genrePanel_;
}

TGenreListsPanel *TEditorPage::EmbedGenreLists(QWidget *host)
{
    // An earlier panel, floating or embedded, is destroyed first, so pointers returned before this
    // call become invalid. From here on ShowGenreLists emits its signal instead of opening a
    // window.
    delete genrePanel_;
    genrePanel_ = new TGenreListsPanel(genres_, *dialogs_, host);
    genresEmbedded_ = true;
    genrePanel_->SetStartFolder(currentFolder());
    connect(genrePanel_, &TGenreListsPanel::changed, this, &TEditorPage::ApplyGenreLists);
    return genrePanel_;
}
