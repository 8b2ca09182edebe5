#pragma once

// The skin: the program's pictures (button strips, player buttons, the
// About pictures, the image lists at each screen scale) and the strips built
// from the palette, rebuilt whole for a theme and a screen scale by
// BuildSkins.
//
// The pictures are drawn for this program by the skin generator
// (controls/skin/skingen.cpp) at build time and compiled in as Qt resources,
// named by the numbers below. A strip is four frames side by side: up,
// hover, down, disabled.
//
// The scale is the screen's device pixel ratio. Geometry stays in logical
// pixels (Qt scales it); the scale only picks the picture set, whose
// pictures carry it as their device pixel ratio so that they land 1:1 on
// the screen's pixels.

#include "controls/imagelist.h"
#include "controls/themecolors.h"

#include <QIcon>
#include <QImage>

#include <array>

class QPainter;
class QRect;

// The pictures by number.
namespace TSkinId {
inline constexpr int ActionStripLight = 111; // 168 x 25, the large action buttons
inline constexpr int ActionStripDark = 112;
inline constexpr int FieldSwitchStripLight = 121; // 268 x 20, the tag editor's field switches
inline constexpr int FieldSwitchStripDark = 122;
inline constexpr int TabStrip = 131;        // 140 x 18, list and editor-mode tabs (both themes)
inline constexpr int ModeStripLight = 1321; // 140 x 18, the generator's mode buttons
inline constexpr int ModeStripDark = 1322;
inline constexpr int AboutPicture = 1001;  // 192 x 199, alpha
inline constexpr int AboutBanner = 1002;   // 203 x 24, alpha
inline constexpr int OptionsButton = 1003; // 640 x 160, alpha
inline constexpr int PlayerButtons = 1004; // 320 x 480: six strips of 320 x 80, alpha
inline constexpr int BoxLight = 41;        // 325 x 13: 25 check-box images of 13 x 13
inline constexpr int BoxDark = 42;
inline constexpr int Box150Light = 4115; // 500 x 20: 25 of 20 x 20
inline constexpr int Box150Dark = 4215;
inline constexpr int Box200Light = 4120; // 650 x 26: 25 of 26 x 26
inline constexpr int Box200Dark = 4220;
inline constexpr int PicoBase = 3100;   // 630 x 14: 42 small pictures of 15 x 14
inline constexpr int Pico125 = 3125;    // 798 x 18: 42 of 19 x 18
inline constexpr int Pico150 = 3150;    // 966 x 21: 42 of 23 x 21
inline constexpr int Pico200 = 3200;    // 1260 x 28: 42 of 30 x 28
inline constexpr int GlyphsBase = 2100; // 608 x 16: 38 glyphs of 16 x 16
inline constexpr int Glyphs125 = 2125;  // 760 x 20: 38 of 20 x 20
inline constexpr int Glyphs150 = 2150;  // 912 x 24: 38 of 24 x 24
inline constexpr int Glyphs200 = 2200;  // 1216 x 32: 38 of 32 x 32
} // namespace TSkinId

// The picture with that number; a null image (and a warning) when the
// program was built without it.
QImage SkinImage(int id);

// What the check-box images show, in their order in the box lists.
namespace TBoxImage {
inline constexpr int Empty = 0;
inline constexpr int RadioUnchecked = 1; // then hot, pressed, disabled
inline constexpr int RadioChecked = 5;
inline constexpr int CheckUnchecked = 9;
inline constexpr int CheckChecked = 13;
inline constexpr int CheckMixed = 17;
inline constexpr int Button = 21;
inline constexpr int Count = 25;
} // namespace TBoxImage

// What the small pictures show (the "pico" list).
namespace TPico {
inline constexpr int DropDown = 0; // then hot (1) and pressed (2)
inline constexpr int Ok = 3;
inline constexpr int Warning = 4;
inline constexpr int Error = 5;
inline constexpr int Info = 6;
inline constexpr int Folder = 7;
inline constexpr int File = 8;
inline constexpr int Playlist = 9;
inline constexpr int CoverHeaderLight = 10;
inline constexpr int CoverHeaderDark = 11;
inline constexpr int Tag = 12;
inline constexpr int Link = 13;
inline constexpr int Search = 14;
inline constexpr int Clear = 15;
inline constexpr int Star = 16;
inline constexpr int Plus = 17;
inline constexpr int Minus = 18;
inline constexpr int ArrowRight = 19;
inline constexpr int ArrowLeft = 20;
inline constexpr int ArrowUp = 21;
inline constexpr int ArrowDown = 22;
inline constexpr int Lock = 23;
inline constexpr int Unlock = 24;
inline constexpr int Note = 25;
inline constexpr int Disc = 26;
inline constexpr int Globe = 27;
inline constexpr int LogFile = 28;
inline constexpr int LogCompanion = 29;
inline constexpr int LogFolderRemoved = 30;
inline constexpr int HasCover = 31;
inline constexpr int NoCover = 32;
inline constexpr int WriteFailed = 33;
inline constexpr int Script = 34;
inline constexpr int Template = 35;
inline constexpr int Calendar = 36;
inline constexpr int Person = 37;
inline constexpr int Album = 38;
inline constexpr int Genre = 39;
inline constexpr int Pencil = 40;
inline constexpr int Eye = 41;
inline constexpr int Count = 42;
} // namespace TPico

// What the glyphs show: single-colour shapes (in their alpha), painted in a
// colour of the theme when used (TImageList::Icon with a tint).
namespace TGlyph {
inline constexpr int OpenFolder = 0;
inline constexpr int AddFolder = 1;
inline constexpr int UpLevel = 2;
inline constexpr int Subfolders = 3;
inline constexpr int Sort = 4;
inline constexpr int Group = 5;
inline constexpr int SelectAll = 6;
inline constexpr int SelectNone = 7;
inline constexpr int MoveUp = 8;
inline constexpr int MoveDown = 9;
inline constexpr int RemoveTags = 10;
inline constexpr int SavePlaylist = 11;
inline constexpr int SaveSelection = 12;
inline constexpr int ImportText = 13;
inline constexpr int RenameFolder = 14;
inline constexpr int FormatValue = 15;
inline constexpr int AutoNumber = 16;
inline constexpr int Undo = 17;
inline constexpr int Transform = 18;
inline constexpr int Find = 19;
inline constexpr int Settings = 20;
inline constexpr int Help = 21;
inline constexpr int Reload = 22;
inline constexpr int Save = 23;
inline constexpr int Preview = 24;
inline constexpr int Apply = 25;
inline constexpr int Export = 26;
inline constexpr int Import = 27;
inline constexpr int PictureAdd = 28;
inline constexpr int PictureRemove = 29;
inline constexpr int PictureSave = 30;
inline constexpr int PictureView = 31;
inline constexpr int LyricsLoad = 32;
inline constexpr int LyricsSave = 33;
inline constexpr int Delete = 34;
inline constexpr int Genres = 35;
inline constexpr int Lock = 36;
inline constexpr int Menu = 37;
inline constexpr int Count = 38;
} // namespace TGlyph

// The player's buttons, in the order of their strips in the player picture.
enum class TPlayerButton { Play, FastForward, Rewind, Pause, Stop, Loop };

// Everything the skin holds for one theme and one screen scale.
struct TSkinSet {
    double scale = 1.0;  // the scale the set was built for
    QImage tabStrip;     // list and editor-mode tabs
    QImage modeStrip;    // the generator's mode buttons
    QImage aboutPicture; // the About page
    QImage aboutBanner;
    QImage optionsButton;         // the options panel's back button, over its bar
    std::array<QImage, 6> player; // by TPlayerButton, over the main background
    TImageList box;               // check-box images, TBoxImage
    TImageList pico;              // small pictures, TPico
    TImageList glyphs;            // command glyphs, TGlyph
    int thumbSize = 75;           // the online thumbnails' side, in pixels
    QImage optionPageStrip;       // the option pages' buttons
    QImage windowButtonStrip;     // minimise and maximise
    QImage closeButtonStrip;      // close
    QImage moduleTabStrip;        // the module tabs
    QImage separatorLine;         // 1 x 100, the separators
    QImage bottomGripLine;        // 1 x 100, the bottom grips
};

// The picture set a screen scale uses: 2, 1.5 or 1.25 from those thresholds
// up, else 1. Strips and lists carry it as their device pixel ratio.
double SkinRatio(double scale);

// Builds the skin for the palette and theme at Scale. Lists and thumbnails
// follow the scale (the first threshold it reaches: 2, 1.5, 1.25; below
// them the base sets); the check-box images keep their base size at 1.25.
TSkinSet BuildSkins(const TThemeColors &palette, bool dark, double scale);

// A strip as an icon: frame 0 for the normal look, 1 while hovered (active),
// 2 while chosen (selected), 3 when disabled.
QIcon StripIcon(const QImage &strip);
// Icon painted in one colour (its shapes kept by their alpha), at Size.
QIcon TintedIcon(const QIcon &icon, const QColor &colour, const QSize &size);

// Draws frame Frame (0 up, 1 hover, 2 down, 3 disabled) of Strip onto
// Target: stretched whole, or nine-sliced, its four corners (half a frame
// each way) kept 1:1 and the middle row and column stretched between them.
void DrawSkinFrame(QPainter &painter, const QRect &target, const QImage &strip, int frame, bool stretch = false);
