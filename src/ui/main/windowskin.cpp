/*
 * Dresses the main window for a theme and a screen scale: it applies the palette, builds a set of
 * pictures from it and hands pictures and colours to widgets found by object name. ApplyTheme runs
 * the whole chain, and the palette must be in place before LoadBitmaps, which reads it back. A
 * move to a screen of another scale repeats just the LoadBitmaps part. The event filter learns
 * when the window is shown, so that its screen can be watched, and paints the line on the row of
 * module tabs.
 */
#include "ui/main/windowskin.h"

#include "controls/theme.h"
#include "script/settings.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <QWindow>

namespace {

// The window's commands and the glyph each shows.
const struct {
    // Matched against the object names of buttons; a name that matches none is passed over
    // silently, so renaming a widget costs it its icon without any error.
    const char *name;
    int glyph;
} kGlyphs[] = {
    {"toolbtn_openfolder", TGlyph::OpenFolder},
    {"dlg_main_tbut_add_h", TGlyph::AddFolder},
    {"dlg_main_tbut_uplevel_h", TGlyph::UpLevel},
    {"dlg_main_lbl_recurse", TGlyph::Subfolders},
    {"dlg_plist_tbut_sort_h", TGlyph::Sort},
    {"dlg_main_tbut_grp_h", TGlyph::Group},
    {"dlg_main_tbut_selall_h", TGlyph::SelectAll},
    {"dlg_main_tbut_unselall_h", TGlyph::SelectNone},
    {"toolbtn_up", TGlyph::MoveUp},
    {"toolbtn_down", TGlyph::MoveDown},
    {"dlg_main_tbut_tagdel_h", TGlyph::RemoveTags},
    {"toolbtn_psave", TGlyph::SavePlaylist},
    {"toolbtn_p2save", TGlyph::SaveSelection},
    {"dlg_main_tbut_txtimport_h", TGlyph::ImportText},
    {"toolbtn_renfolder", TGlyph::RenameFolder},
    {"toolbtn_formatval", TGlyph::FormatValue},
    {"toolbtn_anum", TGlyph::AutoNumber},
    {"toolbtn_undo", TGlyph::Undo},
    {"dlg_main_tbut_trans_h", TGlyph::Transform},
    {"toolbtn_find", TGlyph::Find},
    {"toolbtn_set", TGlyph::Settings},
    {"toolbtn_help", TGlyph::Help},
    {"Ibtn_scan", TGlyph::Reload},
    {"IBtn_preview", TGlyph::Preview},
    {"IBtn_ren", TGlyph::Apply},
    {"IBtn_tagsave", TGlyph::Save},
    {"IBtn_gen", TGlyph::Apply},
    {"Ibtn_export", TGlyph::Export},
    {"IBtn_import", TGlyph::Import},
    {"toolbtn_picin", TGlyph::PictureAdd},
    {"toolbtn_picout", TGlyph::PictureSave},
    {"toolbtn_txtin", TGlyph::ImportText},
    {"toolbtn_genres", TGlyph::Genres},
    {"toolbtn_picres", TGlyph::PictureRemove},
    {"btn_ed_pic_add", TGlyph::PictureAdd},
    {"btn_ed_pic_del", TGlyph::PictureRemove},
    {"btn_ed_pic_save", TGlyph::PictureSave},
    {"btn_ed_pic_view", TGlyph::PictureView},
    {"btn_ed_lyr_load", TGlyph::LyricsLoad},
    {"btn_ed_lyr_save", TGlyph::LyricsSave},
    {"btn_ed_lyr_del", TGlyph::Delete},
    {"taged_rst", TGlyph::Reload},
};

// The large action buttons carry the tags their strip goes by.
const struct {
    // Set once by the constructor, as the tags do not depend on theme or scale.
    const char *name;
    int tag;
} kActionTags[] = {{"IBtn_ren", 91}, {"IBtn_tagsave", 92}, {"IBtn_gen", 93}, {"Ibtn_export", 94}, {"IBtn_import", 98}};

// The player's buttons, in the order of the player strips.
const char *const kPlayerButtons[] = {"dlg_ply_but_play_h",  "dlg_ply_but_next_h", "dlg_ply_but_prev_h",
                                      "dlg_ply_but_pause_h", "dlg_ply_but_stop_h", "dlg_ply_but_loop_h"};

constexpr TColor kWhite = 0xFFFFFF;

// Searches the whole widget tree below the window and returns every match of type T, so widgets
// sharing a name are all served, and an unknown name gives an empty list.
template <class T> QList<T *> named(QWidget *window, const char *name)
{
    return window->findChildren<T *>(QString::fromLatin1(name));
}

// Passes the strip on through properties, then asks for a repaint so that the new picture shows.
void putStrip(QWidget *window, const char *name, const QImage &strip, bool transparent)
{
    for (QAbstractButton *b : named<QAbstractButton>(window, name)) {
        b->setProperty("ImgNormal", strip);
        b->setProperty("Style", int(TXButtonStyle::bsImageButton));
        b->setProperty("Transparent", transparent);
        b->update();
    }
}

void deliver(QWidget *window, const char *name, const TThemeAssignment &a)
{
    for (QWidget *w : named<QWidget>(window, name)) {
        DeliverThemeAssignment(w, a);
    }
}

// Sets the text colour alone; the other members keep their defaults, and callers fill in more
// where they need it.
TThemeAssignment font(TColor c)
{
    TThemeAssignment a;
    a.FontColor = c;
    return a;
}

TThemeAssignment fill(TColor c)
{
    TThemeAssignment a;
    a.Color = c;
    return a;
}

// The colours the window gives its own parts by name, after the rules.
void namedColours(QWidget *w, const TThemeColors &p, bool dark)
{
    deliver(w, "lbl8", font(p.InfoText));
    for (const char *name : {"pn_time", "fp_s_path", "lb_cddbinfo"}) {
        deliver(w, name, font(p.MutedText));
    }
    deliver(w, "FlatPanel2", fill(p.Window));
    deliver(w, "fltpnl9", fill(p.RowHighlight));
    for (const char *name : {"tb_gen1", "tb_gen2", "tb_gen4"}) {
        deliver(w, name, font(p.Text));
    }
    // Some parts take a different palette entry in each theme, not just a different shade of the
    // same one.
    deliver(w, "FlatPanel44", fill(dark ? p.Surface : p.SurfaceAlt));
    deliver(w, "lbl_picinfo", font(p.LabelText));
    TThemeAssignment picture = font(p.LabelText);
    picture.Color2 = p.Window;
    deliver(w, "tag_pic_bg", picture);
    for (const char *name : {"lbl_ver", "lbl_cprt"}) {
        deliver(w, name, font(p.StrongText));
    }
    // The light theme uses fixed colours here, the dark one palette entries: the label is white on
    // 0xA6967B in light, and LabelText on Border in dark.
    TThemeAssignment label7 = fill(dark ? p.Border : 0xA6967B);
    label7.FontColor = dark ? p.LabelText : kWhite;
    deliver(w, "Label7", label7);
    deliver(w, "fpebar_serv", fill(dark ? 0x9E6600 : 0xFFEFD6));
    // The caption row, the status bar and, in this layout, the row of module
    // tabs under the caption: one title-bar band, with white texts on it.
    for (const char *name : {"PP_top", "PP_bottom", "tb_navi_top"}) {
        TThemeAssignment band = fill(p.TitleBar);
        band.FontColor = kWhite;
        deliver(w, name, band);
    }
    // Normal, hover and pressed are the same white, so these texts do not change colour under the
    // mouse.
    TThemeAssignment tab = font(kWhite);
    tab.ColorHover = kWhite;
    tab.ColorDown = kWhite;
    for (const char *name : {"MainTab1", "MainTab2", "MainTab3", "MainTab4", "MainTab5", "lbl4", "lbl_count",
                             "lbl_progress", "lbl_cancel", "wbtn_min", "wbtn_max", "wbtn_close"}) {
        deliver(w, name, tab);
    }
    // A translation older than the program: a warning red that reads on
    // either theme.
    deliver(w, "lbl_outdated", font(0x3030C0));
}

} // namespace

// Must run after the window's widgets are built: tags and event filters go to the widgets found at
// this moment, and later ones are missed. The window is also the parent, so it destroys the skin.
TWindowSkin::TWindowSkin(QMainWindow *window) : QObject(window), window_(window)
{
    setObjectName(QStringLiteral("windowskin"));
    for (const auto &t : kActionTags) {
        for (QWidget *b : named<QWidget>(window_, t.name)) {
            SetTag(b, t.tag);
        }
    }
    window_->installEventFilter(this);
    for (QWidget *row : named<QWidget>(window_, "tb_navi_top")) {
        row->installEventFilter(this);
    }
}

void TWindowSkin::ApplyTheme(bool dark, bool switching)
{
    // Painting is held back until colours and pictures are both in place, so no half-changed
    // window shows. The earlier state is put back instead of plain true, so a caller that had
    // already turned updates off keeps them off.
    const bool updates = window_->updatesEnabled();
    window_->setUpdatesEnabled(false);
    // The flag chooses between changing over from a running theme and applying one to the window
    // directly; the pictures are rebuilt either way.
    if (switching) {
        SwitchTheme(dark);
    } else {
        ::ApplyTheme(window_, dark, false);
    }
    // The picture code of the library reads its own copy of the palette.
    Settings().ThemeColors = ThemeColors();
    Settings().DarkMode = dark;
    // Last of the steps, since it reads the palette, the dark flag and the buttons' text colours
    // that the steps above have set.
    LoadBitmaps();
    window_->setUpdatesEnabled(updates);
}

// Rebuilds the picture set and hands it out again. It takes everything from the current theme and
// the window's pixel ratio, so the screen watcher can call it without applying a theme.
void TWindowSkin::LoadBitmaps()
{
    const TThemeColors &p = ThemeColors();
    const bool dark = ThemeIsDark();
    const double scale = window_->devicePixelRatioF();
    Settings().DpiScale = scale;
    // Kept as a member because watchScreen compares its scale with that of the new screen.
    skins_ = BuildSkins(p, dark, scale);
    QWidget *w = window_;

    for (const char *name : {"toolbtn_tab_flist", "toolbtn_tab_log", "btn_tab_tagedmode1", "btn_tab_tagedmode2"}) {
        putStrip(w, name, skins_.tabStrip, false);
    }
    for (const char *name : {"tb_gen1", "tb_gen2", "tb_gen4"}) {
        putStrip(w, name, skins_.modeStrip, false);
    }
    for (QLabel *l : named<QLabel>(w, "img2")) {
        // Scaling to a height keeps the proportions: a picture of 400 by 200 becomes 200 by 100.
        l->setPixmap(QPixmap::fromImage(skins_.aboutPicture.scaledToHeight(100, Qt::SmoothTransformation)));
    }
    for (QLabel *l : named<QLabel>(w, "Image5")) {
        l->setPixmap(QPixmap::fromImage(skins_.aboutBanner));
    }
    // The index pairs kPlayerButtons with skins_.player, so both must hold six entries in the same
    // order; entry 0 is the play button.
    for (int i = 0; i < 6; ++i) {
        for (QToolButton *b : named<QToolButton>(w, kPlayerButtons[i])) {
            b->setIcon(StripIcon(skins_.player[size_t(i)]));
            b->setIconSize(QSize(22, 22));
        }
    }
    for (int i = 1; i <= 7; ++i) {
        // Gives btn_set1 to btn_set7. The array is held in a variable so that the pointer from
        // constData() stays valid during the call.
        const QByteArray name = QByteArrayLiteral("btn_set") + QByteArray::number(i);
        putStrip(w, name.constData(), skins_.optionPageStrip, true);
    }
    putStrip(w, "wbtn_max", skins_.windowButtonStrip, false);
    putStrip(w, "wbtn_min", skins_.windowButtonStrip, false);
    putStrip(w, "wbtn_close", skins_.closeButtonStrip, false);
    for (int module = 1; module <= 5; ++module) {
        const QByteArray name = QByteArrayLiteral("MainTab") + QByteArray::number(module);
        putStrip(w, name.constData(), skins_.moduleTabStrip, false);
    }

    // Command glyphs in the colour of the text beside them.
    for (const auto &g : kGlyphs) {
        for (QAbstractButton *b : named<QAbstractButton>(w, g.name)) {
            // Read from each button rather than from the palette once, so a button with a text
            // colour of its own gets a matching glyph.
            const QColor tint = b->palette().color(QPalette::ButtonText);
            b->setIcon(skins_.glyphs.Icon(g.glyph, tint));
        }
    }
    for (QToolButton *b : named<QToolButton>(w, "wbtn_back")) {
        b->setIcon(StripIcon(skins_.optionsButton));
        b->setIconSize(QSize(20, 20));
    }
    // Comes after the general theme pass, so the colours given by name win over it.
    namedColours(w, p, dark);
}

// Only looks on: it hands the event to the base filter, so the window and the row still handle
// their own Show and Paint.
bool TWindowSkin::eventFilter(QObject *watched, QEvent *event)
{
    // The native window exists by the time of Show, which it may not when the skin is constructed.
    if (watched == window_ && event->type() == QEvent::Show) {
        watchScreen();
    }
    // The row of module tabs shows a line along its top while the program
    // is in front; drawn over the row's fill, before its tabs.
    auto *row = qobject_cast<QWidget *>(watched);
    // A row without an Active property reads as false and gets no line.
    if (row && event->type() == QEvent::Paint && row->objectName() == QLatin1String("tb_navi_top") &&
        row->property("Active").toBool()) {
        QPainter painter(row);
        // One pixel high across the full width, in a shade derived from the row's own window
        // colour, so it follows the theme.
        painter.fillRect(QRect(0, 0, row->width(), 1),
                         ToQColor(ShadowColor(FromQColor(row->palette().color(QPalette::Window)), -30)));
    }
    return QObject::eventFilter(watched, event);
}

// A screen of another scale takes the picture set of that scale.
void TWindowSkin::watchScreen()
{
    QWindow *handle = window_->windowHandle();
    // The window can be shown many times. Without the second test each Show would add another
    // connection, and one change of screen would rebuild the pictures several times.
    if (!handle || handle == watched_) {
        return;
    }
    watched_ = handle;
    connect(handle, &QWindow::screenChanged, this, [this] {
        // Moving from a screen of scale 1.0 to one of 2.0 rebuilds the set; moving between two
        // screens of scale 2.0 does not.
        if (SkinRatio(window_->devicePixelRatioF()) != SkinRatio(skins_.scale) ||
            window_->devicePixelRatioF() != skins_.scale) {
            LoadBitmaps();
        }
    });
}
