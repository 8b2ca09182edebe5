#pragma once

// The light and dark themes: the palette of 29 colours and the painter that
// colours a window and every widget in it.
//
// ApplyTheme fills the palette for the chosen theme and walks the window's
// widgets through ordered rule blocks keyed by a widget's class, its Tag and
// its name (ThemeAssignmentFor); later assignments win. What a widget gets is
// a set of named colours (TThemeAssignment), delivered in two ways:
//   - Color and FontColor go into the widget's QPalette (face and text roles,
//     by the kind of widget), with the text kept readable on its face;
//   - every other colour is set as a Qt property of that name, as a QColor
//     ("ColorBorder", "ColorHover", ...), as are "Dark" (bool),
//     "SelectionBlendFactor" (int) and "ImgNormal" (a QImage strip of four
//     frames: up, hover, down, disabled).
// An own control declares Q_PROPERTYs with those names and draws itself from
// them; a standard widget keeps them as dynamic properties, which the theme's
// style (controls/themestyle.h) reads when it draws the widget. The class
// tests name the own controls (TFlatEdit, TXGButton, ...) and the standard
// widget that stands for each until it exists (QLineEdit, QToolButton, ...),
// so both are themed by the same rules.
//
// Properties a widget may carry for the rules: "Tag" (int, SetTag), "Style"
// (int, a TXButtonStyle; buttons without one are worked out, see
// ButtonStyleOf), "BevelEdges" (int, TBevelEdge bits, flat panels) and
// "ParentColor" (bool, lists that keep their parent's colour).
//
// Main thread only. The palette changes only between paints.

#include "controls/palette.h"

#include <QPalette>

#include <optional>

class QObject;
class QWidget;

// The palette the last ApplyTheme filled (the light one before it), and
// whether it was the dark one.
const TThemeColors &ThemeColors();
bool ThemeIsDark();

// The drawing styles of the program's buttons.
enum class TXButtonStyle { bsDefault, bsLink, bsImageButton };
// The edges of a flat panel.
enum TBevelEdge { beLeft = 1, beTop = 2, beRight = 4, beBottom = 8, beAll = 15 };

// The number a widget carries for the theme rules ("Tag" property; 0 when
// none): 91 to 98 the large action buttons, 2 the tag editor's field
// switches, 77 the placeholder pop-up's group buttons, 4321 the live
// preview memo, 4322 the pattern edits.
void SetTag(QObject *object, int tag);
int TagOf(const QObject *object);
// A button's drawing style: its "Style" property when it has one; else an
// image button for the strip-skinned tags (91 to 98, 2), a link-style button
// for a flat (auto-raised) tool button, the default style otherwise.
TXButtonStyle ButtonStyleOf(const QObject *button);

// The colours the rule blocks give one widget; unset ones are left alone.
#define MELODEX_THEME_COLOURS(X)                                                                                       \
    X(Color)                                                                                                           \
    X(FontColor)                                                                                                       \
    X(ColorBorder)                                                                                                     \
    X(ColorActiveBorder)                                                                                               \
    X(ColorFlat)                                                                                                       \
    X(ColorFocused)                                                                                                    \
    X(ColorArrow)                                                                                                      \
    X(ColorArrowBackground)                                                                                            \
    X(ColorDown)                                                                                                       \
    X(ColorCheck)                                                                                                      \
    X(ColorDot)                                                                                                        \
    X(ColorHover)                                                                                                      \
    X(ColorBackground)                                                                                                 \
    X(ColorHighLight)                                                                                                  \
    X(ColorShadow)                                                                                                     \
    X(Color2)                                                                                                          \
    X(Color3)                                                                                                          \
    X(PenColor)                                                                                                        \
    X(BrushColor)                                                                                                      \
    X(FocusedSelectionColor)                                                                                           \
    X(FocusedSelectionBorderColor)                                                                                     \
    X(BorderColor)                                                                                                     \
    X(TreeLineColor)                                                                                                   \
    X(GridLineColor)

struct TThemeAssignment {
#define MELODEX_THEME_FIELD(name) std::optional<TColor> name;
    MELODEX_THEME_COLOURS(MELODEX_THEME_FIELD)
#undef MELODEX_THEME_FIELD
    std::optional<int> SelectionBlendFactor;
    std::optional<bool> Dark;
    std::optional<int> ImgNormal; // the skin strip's number (skins.h)
};

// The colour of a form: MainBackground for the form named exactly "Main",
// else SurfaceAlt in the dark theme and Surface in the light one.
TColor FormColor(const QWidget *form, const TThemeColors &palette, bool dark);
// What the rule blocks assign to Widget, on a form of FormColor.
TThemeAssignment ThemeAssignmentFor(const QWidget *widget, const TThemeColors &palette, bool dark, TColor formColor);
// The Qt palette of a window of FormColor in the theme of Palette: faces,
// texts (kept readable), selection, links and the shades a style draws
// frames with.
QPalette ThemeQPalette(const TThemeColors &palette, bool dark, TColor formColor);
// Delivers an assignment to Widget (palette roles and properties, see above).
void DeliverThemeAssignment(QWidget *widget, const TThemeAssignment &assignment);

// Fills the palette for Dark and colours Form and every widget in it, the
// widgets of dialogs that stand inside it excepted (each dialog is themed as
// a form of its own). Installs the theme's style for the application when it
// is not in place yet. KeepFont is true for a theme switch on a running
// window and false when a form is being made; Linux has no default face to
// set, so both colour alike.
void ApplyTheme(QWidget *form, bool dark, bool keepFont);
// The theme's style and the application's palette for Dark, before any
// window is made (ApplyTheme puts them in place too when they are not).
void InstallTheme(bool dark);
// The theme switch: the application's palette, then every window (the main
// window, dialogs, hidden ones too) themed again at once.
void SwitchTheme(bool dark);
