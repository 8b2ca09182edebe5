/*
 * Builds the simple face of the tag editor as a scrolling column of four foldable groups and keeps
 * its widgets in step with the editor model. User input goes straight from a widget's signal into
 * the model, and Refresh carries the model's state back into the widgets. The widgets of the rows
 * sit in one map keyed by field name, which filling, locking, colouring and translating all walk.
 * The fixed rows are made once by the constructor, while the extra rows are thrown away and made
 * again whenever their list changes. Changes to that list end in signals, so that the owner can
 * store it and load the selection again.
 */
#include "ui/main/editorpanel.h"

#include "controls/flatcheck.h"
#include "controls/flatcombo.h"
#include "controls/flatedit.h"
#include "controls/theme.h"
#include "metadata/metainfo.h"
#include "script/settings.h"
#include "ui/main/core/editormodel.h"
#include "ui/main/core/langbinder.h"
#include "ui/main/core/language.h"
#include "ui/main/coverbox.h"
#include "ui/main/editordialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// Side of the square cover box in pixels. refreshCover scales the picture to 4 less, so it fits
// inside the box's frame.
constexpr int kCoverBoxSize = 150;
// One width for the switches of every group, so the edits line up.
constexpr int kSwitchWidth = 104;

// Key of the cover row in rows_ and the name its lock goes by in the model. Refresh and
// Retranslate treat this key apart, because the row's edit shows the picture's description and not
// a field's value.
const QString &CoverSwitchField()
{
    static const QString s = QStringLiteral("_COVER");
    return s;
}

// Looked up at each call and not stored, so a Refresh after a language change shows the new
// wording.
QString KeepText()
{
    return GetLangStr(QStringLiteral("str_unchange"));
}

QString Caption(const QString &field)
{
    return FieldSwitchCaption(field.toLower(), Language());
}

// Screen readers name an edit by its row's caption.
void nameEdit(QWidget *edit, const QString &caption)
{
    // In an editable combo the typing happens in its inner line edit, so that one needs the name
    // as well. A combo passed here has to be editable, since lineEdit() is null otherwise.
    edit->setAccessibleName(caption);
    if (auto *combo = qobject_cast<QComboBox *>(edit)) {
        combo->lineEdit()->setAccessibleName(caption);
    }
}

} // namespace

// Turns a field name into something usable inside an object name: "__" and then the base64url form
// of its UTF-8 bytes, without the "=" padding. MOOD becomes "__TU9PRA". Names with spaces or
// non-Latin letters come out as plain letters, digits, "-" and "_".
QString EncodeFieldName(const QString &name)
{
    QByteArray b64 = name.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QStringLiteral("__") + QString::fromLatin1(b64);
}

// Undoes EncodeFieldName; "__TU9PRA" gives MOOD again. Text without the leading "__" comes back as
// it is. The "taged_" or "tagedsw_" part of an object name has to be cut off before the call.
QString DecodeFieldName(const QString &encoded)
{
    if (!encoded.startsWith(QStringLiteral("__"), Qt::CaseInsensitive)) {
        return encoded;
    }
    const QByteArray b64 = encoded.mid(2).toLatin1();
    return QString::fromUtf8(QByteArray::fromBase64(b64, QByteArray::Base64UrlEncoding));
}

// Builds the groups from top to bottom under one inner widget. The model is kept by reference, so
// it has to outlive the panel, and addRow already asks it which fields are memos.
TEditorFieldPanel::TEditorFieldPanel(TEditorModel &model, QWidget *parent) : QScrollArea(parent), model_(model)
{
    setObjectName(QStringLiteral("taged_old"));
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    auto *inner = new QWidget(this);
    inner->setObjectName(QStringLiteral("scrlbx1"));
    auto *layout = new QVBoxLayout(inner);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);

    // Main
    auto *main = new QWidget(inner);
    auto *mainGrid = new QGridLayout(main);
    mainGrid->setContentsMargins(0, 0, 0, 0);
    mainGrid->setVerticalSpacing(2);
    addRow(mainGrid, QStringLiteral("TITLE"), "tagedsw_title", "taged_Title", main);
    addRow(mainGrid, QStringLiteral("ARTIST"), "tagedsw_artist", "taged_Artist", main);
    addRow(mainGrid, QStringLiteral("ALBUM"), "tagedsw_album", "taged_Album", main);
    addRow(mainGrid, QStringLiteral("ALBUMARTIST"), "tagedsw_albumartist", "taged_albumartist", main);
    addRow(mainGrid, QStringLiteral("YEAR"), "tagedsw_Year", "taged_Year", main);
    addRow(mainGrid, QStringLiteral("GENRE"), "tagedsw_genre", "taged_genre", main);
    addRow(mainGrid, QStringLiteral("COMMENT"), "tagedsw_comment", "taged_comment", main);
    {
        // Track and disc: number "/" total, one switch for both.
        for (const auto &[field, second, sw, e1, e2] :
             {std::tuple{"TRACK", "TOTALTRACKS", "tagedsw_track", "taged_track", "taged_totaltracks"},
              std::tuple{"DISC", "TOTALDISCS", "tagedsw_disc", "taged_disc", "taged_totaldiscs"}}) {
            // These rows are put together by hand because addRow makes one edit per switch, and
            // here two edits with a slash between them share one.
            const int row = mainGrid->rowCount();
            const QString f = QString::fromLatin1(field);
            RowWidgets w;
            w.lockSwitch = makeSwitch(f, QString::fromLatin1(sw), main);
            auto *box = new QWidget(main);
            auto *h = new QHBoxLayout(box);
            h->setContentsMargins(0, 0, 0, 0);
            w.edit = makeEdit(f, QString::fromLatin1(e1), false, box);
            w.second = makeEdit(QString::fromLatin1(second), QString::fromLatin1(e2), false, box);
            h->addWidget(w.edit, 1);
            h->addWidget(new QLabel(QStringLiteral("/"), box));
            h->addWidget(w.second, 1);
            mainGrid->addWidget(w.lockSwitch, row, 0);
            mainGrid->addWidget(box, row, 1);
            // The same set of widgets is stored under both names, so a look-up of TRACK or of
            // TOTALTRACKS finds the same switch. Under either key, edit is the number and second
            // is the total; EditOf picks the right one.
            rows_.insert(f, w);
            rows_.insert(QString::fromLatin1(second), w);
        }
        const int row = mainGrid->rowCount();
        compilation_ = new TFlatCheckBox(main);
        compilation_->setObjectName(QStringLiteral("taged_compilation"));
        mainGrid->addWidget(compilation_, row, 1);
        // The clicked signal comes from the user alone, so the setChecked in Refresh does not
        // write to the model. The caption is set again because it may have been showing the keep
        // text until this click.
        connect(compilation_, &QCheckBox::clicked, this, [this](bool checked) {
            model_.SetCompilation(checked);
            compilation_->setText(GetLangStr(QStringLiteral("str_field_Compilation")));
        });
    }
    addRow(mainGrid, QStringLiteral("BPM"), "tagedsw_bpm", "taged_bpm", main);
    addRow(mainGrid, QStringLiteral("INITIALKEY"), "tagedsw_initialkey", "taged_initialkey", main);
    {
        // The swap buttons of the Main group.
        auto *swaps = new QHBoxLayout;
        for (const auto &[name, hint, a, b] : {std::tuple{"btn4", "dlg_edit_but_swap1_h", "ARTIST", "TITLE"},
                                               std::tuple{"btn5", "dlg_edit_but_swap2_h", "ARTIST", "ALBUM"}}) {
            auto *btn = new QToolButton(main);
            btn->setObjectName(QString::fromLatin1(name));
            btn->setText(QStringLiteral("\u21c5"));
            btn->setFocusPolicy(Qt::NoFocus);
            // The hint is stored as a language key and not as text. Retranslate finds the buttons
            // by this property and fills in tooltip and accessible name, so a new button needs
            // nothing more than the property.
            btn->setProperty("hintKey", QString::fromLatin1(hint));
            const QString fa = QString::fromLatin1(a);
            const QString fb = QString::fromLatin1(b);
            connect(btn, &QToolButton::clicked, this, [this, fa, fb] {
                // The swap happens in the model alone; Refresh then brings both edits up to date.
                model_.SwapValues(fa, fb);
                Refresh();
            });
            swaps->addWidget(btn);
        }
        swaps->addStretch(1);
        mainGrid->addLayout(swaps, mainGrid->rowCount(), 1);
    }
    layout->addWidget(makeGroup(0, "tag_tab1b", "dlg_edit_tab01_title", main));

    // Ext
    auto *ext = new QWidget(inner);
    auto *extLayout = new QVBoxLayout(ext);
    extLayout->setContentsMargins(0, 0, 0, 0);
    auto *extTools = new QHBoxLayout;
    auto *menuButton = new QToolButton(ext);
    menuButton->setObjectName(QStringLiteral("tag_tab_menu"));
    menuButton->setText(QStringLiteral("\u2630"));
    // This button and the two arrows act on the extra row that has the keyboard focus, so they
    // must not take it themselves. FocusedExtraField would then find no row, and moving or
    // removing would have nothing to work on.
    menuButton->setFocusPolicy(Qt::NoFocus);
    connect(menuButton, &QToolButton::clicked, this, &TEditorFieldPanel::showExtraMenu);
    auto *up = new QToolButton(ext);
    up->setObjectName(QStringLiteral("tag_tab_up"));
    up->setArrowType(Qt::UpArrow);
    up->setFocusPolicy(Qt::NoFocus);
    up->setProperty("hintKey", QStringLiteral("dlg_edit_field_up_h"));
    connect(up, &QToolButton::clicked, this, [this] { MoveExtraField(FocusedExtraField(), -1); });
    auto *down = new QToolButton(ext);
    down->setObjectName(QStringLiteral("tag_tab_down"));
    down->setArrowType(Qt::DownArrow);
    down->setFocusPolicy(Qt::NoFocus);
    down->setProperty("hintKey", QStringLiteral("dlg_edit_field_down_h"));
    connect(down, &QToolButton::clicked, this, [this] { MoveExtraField(FocusedExtraField(), 1); });
    extTools->addWidget(menuButton);
    extTools->addWidget(up);
    extTools->addWidget(down);
    extTools->addStretch(1);
    extLayout->addLayout(extTools);
    // Extra rows get a box of their own, apart from the tool buttons. UpdateTagList and
    // FocusedExtraField recognise an extra row by its edit having this box as parent, so an edit
    // placed deeper would be missed.
    extraBox_ = new QWidget(ext);
    extraBox_->setObjectName(QStringLiteral("grdpnl_customtag"));
    extraGrid_ = new QGridLayout(extraBox_);
    extraGrid_->setContentsMargins(0, 0, 0, 0);
    extraGrid_->setVerticalSpacing(2);
    extLayout->addWidget(extraBox_);
    layout->addWidget(makeGroup(1, "tag_tab2b", "dlg_edit_tab02_title", ext));

    // Lyr
    auto *lyr = new QWidget(inner);
    auto *lyrGrid = new QGridLayout(lyr);
    lyrGrid->setContentsMargins(0, 0, 0, 0);
    addRow(lyrGrid, QStringLiteral("LYRICIST"), "tagedsw_lyricist", "taged_lyricist", lyr);
    addRow(lyrGrid, QStringLiteral("LYRICS"), "tagedsw_lyrics", "taged_lyrics", lyr);
    {
        auto *buttons = new QHBoxLayout;
        const struct {
            const char *name;
            const char *hint;
            QStyle::StandardPixmap icon;
        } lyrButtons[] = {{"btn_ed_lyr_load", "dlg_edit_but_instxt_h", QStyle::SP_DialogOpenButton},
                          {"btn_ed_lyr_save", "dlg_edit_but_savetxt_h", QStyle::SP_DialogSaveButton},
                          {"btn_ed_lyr_del", "dlg_edit_but_clrfield_h", QStyle::SP_DialogDiscardButton}};
        for (const auto &b : lyrButtons) {
            auto *btn = new QToolButton(lyr);
            btn->setObjectName(QString::fromLatin1(b.name));
            btn->setIcon(style()->standardIcon(b.icon));
            btn->setProperty("hintKey", QString::fromLatin1(b.hint));
            buttons->addWidget(btn);
        }
        buttons->addStretch(1);
        lyrGrid->addLayout(buttons, lyrGrid->rowCount(), 1);
        // The buttons were made in the loop above, so they are found again by object name. A name
        // changed in the table has to be changed here too. Loading and saving are only passed on
        // as signals, while clearing is done on the spot through the model.
        connect(lyr->findChild<QToolButton *>(QStringLiteral("btn_ed_lyr_load")), &QToolButton::clicked, this,
                &TEditorFieldPanel::lyricsLoadRequested);
        connect(lyr->findChild<QToolButton *>(QStringLiteral("btn_ed_lyr_save")), &QToolButton::clicked, this,
                &TEditorFieldPanel::lyricsSaveRequested);
        connect(lyr->findChild<QToolButton *>(QStringLiteral("btn_ed_lyr_del")), &QToolButton::clicked, this, [this] {
            model_.SetValue(QStringLiteral("LYRICS"), QString());
            Refresh();
        });
    }
    layout->addWidget(makeGroup(2, "tag_tab3b", "dlg_edit_tab03_title", lyr));

    // Pic
    auto *pic = new QWidget(inner);
    auto *picGrid = new QGridLayout(pic);
    picGrid->setContentsMargins(0, 0, 0, 0);
    {
        // Built without addRow, since the edit here writes the picture's description with
        // SetCoverDescription and not a field value with SetValue.
        RowWidgets w;
        w.lockSwitch = makeSwitch(CoverSwitchField(), QStringLiteral("tagedsw__cover"), pic);
        coverDescr_ = new TFlatEdit(pic);
        coverDescr_->setObjectName(QStringLiteral("taged__cover"));
        // textEdited does not fire for setText, so refreshCover can fill the edit without the text
        // coming back as a new description. Once the user types, the italics that mark a kept
        // value go.
        connect(coverDescr_, &QLineEdit::textEdited, this, [this](const QString &text) {
            model_.SetCoverDescription(text);
            QFont f = coverDescr_->font();
            f.setItalic(false);
            coverDescr_->setFont(f);
        });
        w.edit = coverDescr_;
        rows_.insert(CoverSwitchField(), w);
        picGrid->addWidget(w.lockSwitch, 0, 0);
        picGrid->addWidget(coverDescr_, 0, 1);
        auto *box = new QWidget(pic);
        box->setObjectName(QStringLiteral("tag_pic_bg"));
        auto *h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        coverBox_ = new TCoverBox(box);
        coverBox_->setObjectName(QStringLiteral("tag_pic"));
        coverBox_->setFixedSize(kCoverBoxSize, kCoverBoxSize);
        coverBox_->setAlignment(Qt::AlignCenter);
        coverBox_->setFrameShape(QFrame::StyledPanel);
        h->addWidget(coverBox_);
        auto *side = new QVBoxLayout;
        coverInfo_ = new QLabel(box);
        coverInfo_->setObjectName(QStringLiteral("lbl_picinfo"));
        coverInfo_->setWordWrap(true);
        // The text wraps rather than widening the pane.
        coverInfo_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        coverInfo_->setMinimumWidth(60);
        auto *load = new QToolButton(box);
        load->setObjectName(QStringLiteral("btn_ed_pic_add"));
        load->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
        load->setProperty("hintKey", QStringLiteral("dlg_edit_but_inspic_h"));
        connect(load, &QToolButton::clicked, this, &TEditorFieldPanel::coverLoadRequested);
        auto *remove = new QToolButton(box);
        remove->setObjectName(QStringLiteral("btn_ed_pic_del"));
        remove->setIcon(style()->standardIcon(QStyle::SP_DialogDiscardButton));
        remove->setProperty("hintKey", QStringLiteral("dlg_edit_but_delpic_h"));
        // Nothing but the cover has changed, so refreshing that part is enough.
        connect(remove, &QToolButton::clicked, this, [this] {
            model_.RemoveCoverPicture();
            refreshCover();
        });
        auto *extract = new QToolButton(box);
        extract->setObjectName(QStringLiteral("btn_ed_pic_save"));
        extract->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
        extract->setProperty("hintKey", QStringLiteral("dlg_edit_but_extrpic_h"));
        connect(extract, &QToolButton::clicked, this, &TEditorFieldPanel::coverSaveRequested);
        auto *view = new QToolButton(box);
        view->setObjectName(QStringLiteral("btn_ed_pic_view"));
        view->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
        view->setProperty("hintKey", QStringLiteral("dlg_edit_but_viewpic_h"));
        connect(view, &QToolButton::clicked, this, &TEditorFieldPanel::coverViewRequested);
        connect(coverBox_, &TCoverBox::clicked, this, &TEditorFieldPanel::coverLoadRequested);
        // Two by two, so the box and its buttons fit the narrow side pane.
        auto *buttons = new QGridLayout;
        buttons->addWidget(load, 0, 0);
        buttons->addWidget(extract, 0, 1);
        buttons->addWidget(remove, 1, 0);
        buttons->addWidget(view, 1, 1);
        buttons->setColumnStretch(2, 1);
        side->addWidget(coverInfo_);
        side->addLayout(buttons);
        side->addStretch(1);
        h->addLayout(side, 1);
        // Under both columns: beside the switch column the box and its
        // buttons would be wider than the narrow side pane leaves the edits,
        // which then ran under the scroll bar.
        picGrid->addWidget(box, 1, 0, 1, 2);
    }
    layout->addWidget(makeGroup(3, "tag_tab4b", "dlg_edit_tab04_title", pic));
    layout->addStretch(1);
    setWidget(inner);

    // This has to come after all four groups. UpdateTagList ends in Refresh, which uses the
    // compilation box and the cover widgets, and Retranslate goes through the group buttons that
    // makeGroup stores.
    UpdateTagList();
    Retranslate();
    Refresh();
}

// Wraps the content in a group with a button above it that folds it. The index is the place in
// groupButtons_ and groupContents_ and the number SetFolded takes, so it must be 0 to 3 and used
// once. A checked button means folded.
QWidget *TEditorFieldPanel::makeGroup(int index, const char *buttonName, const char *titleKey, QWidget *content)
{
    auto *group = new QWidget(content->parentWidget());
    auto *v = new QVBoxLayout(group);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(1);
    auto *button = new QToolButton(group);
    button->setObjectName(QString::fromLatin1(buttonName));
    button->setCheckable(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setArrowType(Qt::DownArrow);
    button->setAutoRaise(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setProperty("titleKey", QString::fromLatin1(titleKey));
    connect(button, &QToolButton::toggled, this, [this, index](bool folded) { SetFolded(index, folded, true); });
    v->addWidget(button);
    // The content was made as a child of the inner widget; from here the group owns it and it is
    // folded and laid out with the group.
    content->setParent(group);
    v->addWidget(content);
    groupButtons_[size_t(index)] = button;
    groupContents_[size_t(index)] = content;
    return group;
}

// Makes one of three kinds of edit: a memo when asked for, an editable combo for GENRE, or else a
// line edit. For the last two, line is the widget typed into and edit the one to put in the
// layout; for a line edit they are the same.
QWidget *TEditorFieldPanel::makeEdit(const QString &field, const QString &objectName, bool memo, QWidget *parent)
{
    const QString key = field.toUpper();
    if (memo) {
        auto *e = new TFlatMemo(parent);
        e->setObjectName(objectName);
        e->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Room for four lines of text and 10 pixels more: with a line spacing of 15 the memo is 70
        // pixels high.
        e->setFixedHeight(e->fontMetrics().lineSpacing() * 4 + 10);
        e->setTabChangesFocus(true);
        connect(e, &QPlainTextEdit::textChanged, this, [this, e, key] {
            // textChanged also fires when setPlainText fills the memo. Without this check Refresh
            // would store the keep text shown for a kept field as if it were the user's own value.
            if (updating_) {
                return;
            }
            model_.SetValue(key, e->toPlainText());
            QFont f = e->font();
            f.setItalic(false);
            e->setFont(f);
        });
        return e;
    }
    QLineEdit *line = nullptr;
    QWidget *edit = nullptr;
    if (key == u"GENRE") {
        auto *combo = new TFlatComboBox(parent);
        combo->setObjectName(objectName);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        // The width follows a minimum of 8 characters and not the longest genre name, so the list
        // cannot force the pane wider.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(8);
        QStringList genres;
        for (const char *g : GenreNames) {
            genres.append(QString::fromLatin1(g));
        }
        genres.sort(Qt::CaseInsensitive);
        combo->addItems(genres);
        // Adding items to an empty combo selects the first one. Taking the selection away leaves
        // the edit empty, so no genre is shown that the model does not have.
        combo->setCurrentIndex(-1);
        line = combo->lineEdit();
        // Picking from the list changes the inner line edit without textEdited, so the choice
        // needs a handler of its own. Typed text arrives through the connection below.
        connect(combo, &QComboBox::textActivated, this, [this, key](const QString &text) {
            if (!updating_) {
                model_.SetValue(key, text);
            }
        });
        edit = combo;
    } else {
        line = new TFlatEdit(parent);
        line->setObjectName(objectName);
        edit = line;
    }
    // Only typing fires textEdited, which is why no updating_ check is needed here, unlike in the
    // memo. The font turns upright because the text is now a value and no longer the keep text.
    connect(line, &QLineEdit::textEdited, this, [this, line, key](const QString &text) {
        model_.SetValue(key, text);
        QFont f = line->font();
        f.setItalic(false);
        line->setFont(f);
    });
    return edit;
}

QAbstractButton *TEditorFieldPanel::makeSwitch(const QString &field, const QString &objectName, QWidget *parent)
{
    auto *sw = new QToolButton(parent);
    sw->setObjectName(objectName);
    // The theme gives field switches their strip; up, they show nothing.
    SetTag(sw, 2);
    sw->setProperty("Transparent", true);
    sw->setCheckable(true);
    sw->setAutoRaise(true);
    sw->setCursor(Qt::PointingHandCursor);
    sw->setFocusPolicy(Qt::NoFocus);
    sw->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    sw->setMinimumWidth(kSwitchWidth);
    const QString key = field.toUpper();
    // toggled fires for setChecked as well as for clicks, so Refresh, UpdateTagList and
    // ReleaseAllLocks also come through here. They pass on the state the model already has, so
    // writing it back changes nothing.
    connect(sw, &QToolButton::toggled, this, [this, key](bool down) {
        model_.SetLocked(key, down);
        colorRow(key);
    });
    return sw;
}

void TEditorFieldPanel::addRow(QGridLayout *grid, const QString &field, const char *switchName, const char *editName,
                               QWidget *parent)
{
    // A new QGridLayout already counts one row, so the first field lands in row 1 and row 0 stays
    // empty. Adding at rowCount() each time puts the rows in the order of the calls.
    const int row = grid->rowCount();
    RowWidgets w;
    w.lockSwitch = makeSwitch(field, QString::fromLatin1(switchName), parent);
    // The model decides whether the field gets a memo. A field it has no row for becomes an
    // ordinary single-line edit.
    const TSimpleRow *r = model_.Row(field);
    w.edit = makeEdit(field, QString::fromLatin1(editName), r && r->memo, parent);
    grid->addWidget(w.lockSwitch, row, 0, Qt::AlignTop);
    grid->addWidget(w.edit, row, 1);
    grid->setColumnStretch(1, 1);
    rows_.insert(field.toUpper(), w);
}

// Throws away the extra rows and makes them again from the model, in the model's order. Pointers
// from EditOf or SwitchOf to an extra row are stale after this call and have to be fetched again.
void TEditorFieldPanel::UpdateTagList()
{
    // Drop the old extra rows, keep the fixed ones.
    for (auto it = rows_.begin(); it != rows_.end();) {
        // Erasing drops only the map's pointers. It comes first, so that nothing reaches a widget
        // through rows_ once it is marked for deletion below.
        if (it->edit && it->edit->parentWidget() == extraBox_) {
            it = rows_.erase(it);
        } else {
            ++it;
        }
    }
    // takeAt hands over the layout item but not its widget, so each is disposed of separately.
    // deleteLater keeps the widget alive until control is back in the event loop; hidden, it does
    // not show among the new rows. Until then a search by object name may still find the old
    // widget.
    while (QLayoutItem *item = extraGrid_->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->deleteLater();
            w->hide();
        }
        delete item;
    }
    int row = 0;
    for (const TSimpleRow &r : model_.Rows()) {
        if (!r.extra) {
            continue;
        }
        const QString encoded = EncodeFieldName(r.field);
        RowWidgets w;
        w.lockSwitch = makeSwitch(r.field, QStringLiteral("tagedsw_") + encoded, extraBox_);
        w.lockSwitch->setChecked(model_.Locked(r.field));
        w.edit = makeEdit(r.field, QStringLiteral("taged_") + encoded, false, extraBox_);
        const QString caption = Caption(r.field);
        w.lockSwitch->setText(caption);
        w.lockSwitch->setToolTip(FieldSwitchHint(caption, Language()));
        nameEdit(w.edit, caption);
        extraGrid_->addWidget(w.lockSwitch, row, 0);
        extraGrid_->addWidget(w.edit, row, 1);
        extraGrid_->setColumnStretch(1, 1);
        // The name is used as the key just as the model gives it, while EditOf and SwitchOf search
        // in upper case. They find the row only if the model's name is upper case.
        rows_.insert(r.field, w);
        // The setChecked above ran before the row was in rows_, so the colorRow it set off found
        // nothing. A locked row gets its colour here.
        colorRow(r.field);
        ++row;
    }
    Refresh();
}

// Sets every caption, tooltip and accessible name from the language in use. Must be called again
// after a language change, as the widgets hold finished texts.
void TEditorFieldPanel::Retranslate()
{
    for (auto it = rows_.cbegin(); it != rows_.cend(); ++it) {
        const QString &field = it.key();
        // These keys hold the same widgets as TRACK and DISC. Going through them too would put the
        // total's caption on the shared switch and on the number edit.
        if (field == u"TOTALTRACKS" || field == u"TOTALDISCS") {
            continue;
        }
        const QString caption =
            field == CoverSwitchField() ? GetLangStr(QStringLiteral("dlg_edit_sw_cover")) : Caption(field);
        it->lockSwitch->setText(caption);
        it->lockSwitch->setToolTip(FieldSwitchHint(caption, Language()));
        // Named by what it does: its caption is the edit's name.
        it->lockSwitch->setAccessibleName(it->lockSwitch->toolTip());
        nameEdit(it->edit, caption);
        if (it->second) {
            // The total's edit is named after its own field, so a screen reader can tell it from
            // the number beside it.
            const TSimpleRow *row = model_.Row(field);
            nameEdit(it->second, row ? Caption(row->second) : caption);
        }
    }
    for (QToolButton *b : groupButtons_) {
        b->setText(GetLangStr(b->property("titleKey").toString()));
    }
    for (QToolButton *b : findChildren<QToolButton *>()) {
        const QString hintKey = b->property("hintKey").toString();
        if (!hintKey.isEmpty()) {
            b->setToolTip(GetLangStr(hintKey));
            b->setAccessibleName(b->toolTip());
        }
    }
    // The menu button carries no hintKey, so the loop above passes it by and it gets its texts
    // here.
    if (auto *menu = findChild<QToolButton *>(QStringLiteral("tag_tab_menu"))) {
        menu->setToolTip(GetLangStr(QStringLiteral("dlg_edit_tab02_menu_h")));
        menu->setAccessibleName(menu->toolTip());
    }
    coverDescr_->setToolTip(GetLangStr(QStringLiteral("dlg_edit_pic_hint")) + QStringLiteral(" ID3v2/WMA/FLAC"));
    coverBox_->setToolTip(GetLangStr(QStringLiteral("dlg_edit_picdrop_hint")));
    // Kept fields show the keep text of the language now in use.
    Refresh();
}

// Shows one field in whichever kind of edit it has. A kept field shows the keep text in italics,
// which sets it apart from a real value with the same words.
void TEditorFieldPanel::showValue(QWidget *edit, const QString &field)
{
    const TEditorValue v = model_.Value(field);
    const QString text = v.keep ? KeepText() : v.text;
    QFont f = edit->font();
    f.setItalic(v.keep);
    edit->setFont(f);
    if (auto *line = qobject_cast<QLineEdit *>(edit)) {
        // The text is set only when it differs. Setting it again would move the cursor and drop
        // the undo steps of an edit the user is working in.
        if (line->text() != text) {
            line->setText(text);
        }
    } else if (auto *combo = qobject_cast<QComboBox *>(edit)) {
        if (combo->currentText() != text) {
            combo->setEditText(text);
        }
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(edit)) {
        if (memo->toPlainText() != text) {
            memo->setPlainText(text);
        }
    }
}

void TEditorFieldPanel::Refresh()
{
    updating_ = true;
    for (auto it = rows_.cbegin(); it != rows_.cend(); ++it) {
        const QString &field = it.key();
        if (field == CoverSwitchField()) {
            continue;
        }
        const TSimpleRow *row = model_.Row(field);
        // Under the key TOTALTRACKS the map holds the track row, whose edit is the number. Only
        // the entry whose key is the row's own field fills the edits, and it fills the total along
        // with the number.
        if (row && row->field == field) {
            showValue(it->edit, row->field);
            if (it->second) {
                showValue(it->second, row->second);
            }
        }
        it->lockSwitch->setChecked(model_.Locked(row ? row->field : field));
    }
    compilation_->setChecked(model_.CompilationChecked());
    compilation_->setText(model_.CompilationKept() ? KeepText() : GetLangStr(QStringLiteral("str_field_Compilation")));
    refreshCover();
    // The flag is cleared here and not put back to what it was, so a Refresh inside another
    // guarded stretch ends that guard early.
    updating_ = false;
}

// Shows description, picture and info text of the model's cover. Bytes that cannot be read as an
// image leave the box empty, but the info text still appears unless the cover is kept.
void TEditorFieldPanel::refreshCover()
{
    const TEditorCover &c = model_.Cover();
    const QString text = c.keep ? KeepText() : c.picture.Description;
    QFont f = coverDescr_->font();
    f.setItalic(c.keep);
    coverDescr_->setFont(f);
    if (coverDescr_->text() != text) {
        coverDescr_->setText(text);
    }
    QImage image;
    if (!c.picture.PData.isEmpty()) {
        image = QImage::fromData(c.picture.PData);
    }
    if (image.isNull()) {
        coverBox_->setPixmap(QPixmap());
        coverBox_->setText(c.keep ? KeepText() : QString());
    } else {
        // The picture is fitted into 146 by 146 pixels with its proportions kept: 600 by 300
        // becomes 146 by 73. A smaller picture is enlarged in the same way.
        coverBox_->setPixmap(QPixmap::fromImage(
            image.scaled(kCoverBoxSize - 4, kCoverBoxSize - 4, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    coverInfo_->setText(c.keep ? QString() : c.info);
}

// Colours the edits of a row by its lock. The name has to match the key in rows_ exactly, as it is
// not put into upper case here; an unknown one is ignored.
void TEditorFieldPanel::colorRow(const QString &field)
{
    const auto it = rows_.constFind(field);
    if (it == rows_.constEnd()) {
        return;
    }
    const bool down = model_.Locked(field);
    for (QWidget *w : {it->edit, it->second}) {
        if (!w) {
            continue;
        }
        QPalette p = w->palette();
        // The plain colour comes from the application's palette for this kind of widget. The
        // edit's own palette may still hold the highlight from when the row was locked.
        const QPalette base = QApplication::palette(w);
        p.setColor(QPalette::Base, down ? ToQColor(ThemeColors().Highlight) : base.color(QPalette::Base));
        w->setPalette(p);
    }
}

// Replaces the drop-down's genres, in the order given, without touching the value shown. Clearing
// the combo empties its edit as well, so text and font are saved first and put back last. The
// earlier state of updating_ is restored, so this may run inside another guarded stretch.
void TEditorFieldPanel::SetGenreItems(const QStringList &items)
{
    auto *combo = qobject_cast<QComboBox *>(EditOf(QStringLiteral("GENRE")));
    if (!combo) {
        return;
    }
    const bool was = updating_;
    updating_ = true;
    const QString text = combo->currentText();
    const QFont font = combo->font();
    combo->clear();
    combo->addItems(items);
    combo->setCurrentIndex(-1);
    combo->setEditText(text);
    combo->setFont(font);
    updating_ = was;
}

// Accepts the name in any case. The totals answer with the second edit of their row, and _COVER
// with the description edit. Null means there is no such row, so callers have to check.
QWidget *TEditorFieldPanel::EditOf(const QString &field) const
{
    const auto it = rows_.constFind(field.toUpper());
    if (it == rows_.constEnd()) {
        return nullptr;
    }
    return field.toUpper() == u"TOTALTRACKS" || field.toUpper() == u"TOTALDISCS" ? it->second : it->edit;
}

QAbstractButton *TEditorFieldPanel::SwitchOf(const QString &field) const
{
    const auto it = rows_.constFind(field.toUpper());
    return it == rows_.constEnd() ? nullptr : it->lockSwitch;
}

// The colours are copied into each edit's palette and do not follow the theme by themselves, so
// this has to be called when the theme changes.
void TEditorFieldPanel::RecolourRows()
{
    for (auto it = rows_.cbegin(); it != rows_.cend(); ++it) {
        colorRow(it.key());
    }
}

void TEditorFieldPanel::ReleaseAllLocks()
{
    // The model comes first, because colorRow asks it for the lock. With the switches still
    // reading as locked there, the rows would keep their highlight.
    model_.ReleaseAllLocks();
    for (auto it = rows_.cbegin(); it != rows_.cend(); ++it) {
        it->lockSwitch->setChecked(false);
        colorRow(it.key());
    }
}

// ---- Folding

void TEditorFieldPanel::SetFolded(int group, bool folded, bool animate)
{
    if (group < 0 || group > 3) {
        return;
    }
    QToolButton *button = groupButtons_[size_t(group)];
    QWidget *content = groupContents_[size_t(group)];
    if (button->isChecked() != folded) {
        // Without the blocker, setChecked would fire toggled and call this method again with
        // animation on, even if the caller asked for none. After a click the button already has
        // the right state and this part is skipped.
        const QSignalBlocker block(button);
        button->setChecked(folded);
    }
    button->setArrowType(folded ? Qt::RightArrow : Qt::DownArrow);
    const int target = folded ? 0 : content->sizeHint().height();
    // A panel that is not on screen takes its final state at once, as when folds are set before it
    // is first shown.
    if (!animate || !isVisible()) {
        content->setMaximumHeight(folded ? 0 : QWIDGETSIZE_MAX);
        content->setVisible(!folded);
        return;
    }
    // The content stays visible in both directions while its height moves; when folding it is
    // hidden only at the end. A group 120 pixels high shrinks from 120 to 0 in 160 milliseconds.
    content->setVisible(true);
    auto *anim = new QVariantAnimation(content);
    anim->setDuration(160);
    anim->setStartValue(content->height());
    anim->setEndValue(target);
    connect(anim, &QVariantAnimation::valueChanged, content,
            [content](const QVariant &v) { content->setMaximumHeight(v.toInt()); });
    // Unfolding ends by lifting the height limit. Left at the animated height, the content would
    // be cut off when extra rows are added later.
    connect(anim, &QVariantAnimation::finished, content, [content, folded] {
        content->setMaximumHeight(folded ? 0 : QWIDGETSIZE_MAX);
        content->setVisible(!folded);
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

// The folds in the order of the group index, true for folded, so each value can be handed back to
// SetFolded with the same number.
std::array<bool, 4> TEditorFieldPanel::Folded() const
{
    std::array<bool, 4> f{};
    for (size_t i = 0; i < 4; ++i) {
        f[i] = groupButtons_[i]->isChecked();
    }
    return f;
}

// ---- Extra fields

QString TEditorFieldPanel::FocusedExtraField() const
{
    // The focus may be nowhere or in a widget outside the panel; no row matches then and the
    // result is empty. Focus inside a part of an edit counts as focus in that edit.
    QWidget *focus = QApplication::focusWidget();
    for (auto it = rows_.cbegin(); it != rows_.cend(); ++it) {
        if (it->edit && it->edit->parentWidget() == extraBox_ &&
            (it->edit == focus || (focus && it->edit->isAncestorOf(focus)))) {
            return it.key();
        }
    }
    return QString();
}

// Last step of each change to the extra list. The rows are rebuilt before the signals go out, so a
// slot already finds the new ones through EditOf. The list is sent as one comma-separated string.
void TEditorFieldPanel::emitExtraFields()
{
    UpdateTagList();
    Q_EMIT extraFieldsChanged(model_.ExtraFields().join(u','));
    Q_EMIT reloadRequested();
}

void TEditorFieldPanel::AddExtraField(const QString &name)
{
    const QString n = name.trimmed();
    // The list is joined with commas, so a name such as "A,B" would turn into two fields. It is
    // refused along with names that are blank after trimming.
    if (n.isEmpty() || n.contains(u',')) {
        return;
    }
    QStringList list = model_.ExtraFields();
    list.append(n);
    model_.SetExtraFields(list.join(u','));
    emitExtraFields();
    // The edit is looked up only now, because the rows have just been rebuilt. With the focus in
    // the new row, the arrow buttons can move it straight away.
    if (QWidget *e = EditOf(n)) {
        e->setFocus();
    }
}

// Takes out the first entry that matches, whatever its case. A name that is not in the list leaves
// it as it was, but the rows are still rebuilt and the signals still sent.
void TEditorFieldPanel::RemoveExtraField(const QString &field)
{
    if (field.isEmpty()) {
        return;
    }
    QStringList list = model_.ExtraFields();
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].compare(field, Qt::CaseInsensitive) == 0) {
            list.removeAt(i);
            break;
        }
    }
    model_.SetExtraFields(list.join(u','));
    emitExtraFields();
}

void TEditorFieldPanel::MoveExtraField(const QString &field, int delta)
{
    if (field.isEmpty()) {
        return;
    }
    QStringList list = model_.ExtraFields();
    int i = -1;
    for (int k = 0; k < list.size(); ++k) {
        if (list[k].compare(field, Qt::CaseInsensitive) == 0) {
            i = k;
        }
    }
    // In the list A, B, C, moving C by -1 gives i = 2 and to = 1, so the result is A, C, B. Moving
    // A by -1 gives to = -1 and nothing happens, nor does it for a name that is not in the list.
    const int to = i + delta;
    if (i < 0 || to < 0 || to >= list.size()) {
        return;
    }
    list.move(i, to);
    model_.SetExtraFields(list.join(u','));
    emitExtraFields();
    // The rebuild has replaced the edit that had the focus. Giving it to the new one lets the user
    // press the arrow several times to move the same field on.
    if (QWidget *e = EditOf(field)) {
        e->setFocus();
    }
}

void TEditorFieldPanel::ResetExtraFields()
{
    // The user's own list is replaced without a question; the rows and the owner then get the
    // default one.
    model_.SetExtraFields(QString::fromLatin1(DefaultEditorExtFields));
    emitExtraFields();
}

void TEditorFieldPanel::showExtraMenu()
{
    // Read before the menu or the dialog opens, since either may take the focus. The caption and
    // the removal below both use this stored name.
    const QString focused = FocusedExtraField();
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("m_field"));
    QAction *add = menu.addAction(GetLangStr(QStringLiteral("mnu_tag_new")) + QStringLiteral("..."));
    const QString removeCaption =
        GetLangStr(QStringLiteral("mnu_tag_remove")) + u' ' +
        (focused.isEmpty() ? GetLangStr(QStringLiteral("str_item_none")) : u'"' + Caption(focused) + u'"');
    QAction *remove = menu.addAction(removeCaption);
    remove->setEnabled(!focused.isEmpty());
    QAction *reset = menu.addAction(GetLangStr(QStringLiteral("mnu_cols_reset")));
    auto *button = findChild<QToolButton *>(QStringLiteral("tag_tab_menu"));
    // Opens just under the button's left edge. A menu closed without a choice returns null, which
    // equals none of the three actions, so nothing is done.
    QAction *chosen = menu.exec(button->mapToGlobal(QPoint(0, button->height())));
    if (chosen == add) {
        TDlgEditTag dlg(TDlgEditTag::Form::NameOnly, this);
        dlg.SetTitle(GetLangStr(QStringLiteral("mnu_tag_new")));
        dlg.OfferNewFieldNames();
        if (dlg.exec() == QDialog::Accepted) {
            AddExtraField(dlg.Name());
        }
    } else if (chosen == remove) {
        RemoveExtraField(focused);
    } else if (chosen == reset) {
        ResetExtraFields();
    }
}
