#pragma once

// The palette of the light and dark themes: 29 colours in a fixed order,
// filled by the theme painter (controls/theme.h) and read by every piece of
// custom drawing. Plain data without Qt, so that the picture code of the
// metadata library can hold the shared copy too.
//
// A TColor is a 32-bit colour written $BBGGRR: red in the low byte, then
// green, then blue; the top byte is 0. The palette holds plain RGB values
// only.

#include <array>
#include <cstddef>
#include <cstdint>

using TColor = uint32_t;

struct TThemeColors {
    TColor Window = 0;          // faces of edits, lists, check boxes
    TColor Border = 0;          // frames of edits and lists, panel edges
    TColor ActiveBorder = 0;    // frame of an edit while it is hot
    TColor CheckBorder = 0;     // frame of check boxes and radio buttons
    TColor CheckFocused = 0;    // their frame while hot
    TColor CheckDown = 0;       // their face while pressed
    TColor Arrow = 0;           // combo-box and button arrows
    TColor CheckMark = 0;       // the tick and the radio dot
    TColor ArrowBackground = 0; // the arrow zone of combo boxes
    TColor Text = 0;            // body text
    TColor MainBackground = 0;  // the main window
    TColor Line = 0;            // shapes and flat-panel edges
    TColor Surface = 0;         // dialogs (light), some panels
    TColor SurfaceAlt = 0;      // dialogs (dark), side bars, tab backgrounds
    TColor PreviewText = 0;     // the live preview of a pattern
    TColor LabelText = 0;       // option-page and field labels
    TColor MutedText = 0;       // secondary texts
    TColor GridLine = 0;        // list grid lines and separators
    TColor Highlight = 0;       // marked fields and rows
    TColor TabCaption = 0;      // captions of tab buttons
    TColor RowHighlight = 0;    // group rows of the file list
    TColor InfoText = 0;        // informative texts
    TColor SelectionBack = 0;   // row background while rows are selected
    TColor StrongText = 0;      // hover and down captions, tree lines
    TColor Link = 0;            // links in lists
    TColor Success = 0;         // success texts in lists
    TColor LinkLabel = 0;       // link labels
    TColor TitleBar = 0;        // caption row, status bar, module tabs
    TColor Shadow = 0;          // the dialogs' drop shadow

    static constexpr int Count = 29;

    // The fields by their place in the order above (0 to Count - 1).
    TColor &operator[](int index);
    TColor operator[](int index) const;
    friend bool operator==(const TThemeColors &, const TThemeColors &) = default;
};

// The fields in their order, and their names as the code names them.
inline constexpr std::array<TColor TThemeColors::*, TThemeColors::Count> ThemeColorFields{
    &TThemeColors::Window,      &TThemeColors::Border,         &TThemeColors::ActiveBorder,
    &TThemeColors::CheckBorder, &TThemeColors::CheckFocused,   &TThemeColors::CheckDown,
    &TThemeColors::Arrow,       &TThemeColors::CheckMark,      &TThemeColors::ArrowBackground,
    &TThemeColors::Text,        &TThemeColors::MainBackground, &TThemeColors::Line,
    &TThemeColors::Surface,     &TThemeColors::SurfaceAlt,     &TThemeColors::PreviewText,
    &TThemeColors::LabelText,   &TThemeColors::MutedText,      &TThemeColors::GridLine,
    &TThemeColors::Highlight,   &TThemeColors::TabCaption,     &TThemeColors::RowHighlight,
    &TThemeColors::InfoText,    &TThemeColors::SelectionBack,  &TThemeColors::StrongText,
    &TThemeColors::Link,        &TThemeColors::Success,        &TThemeColors::LinkLabel,
    &TThemeColors::TitleBar,    &TThemeColors::Shadow,
};
inline constexpr std::array<const char *, TThemeColors::Count> ThemeColorNames{
    "Window",    "Border",     "ActiveBorder",    "CheckBorder", "CheckFocused",   "CheckDown",
    "Arrow",     "CheckMark",  "ArrowBackground", "Text",        "MainBackground", "Line",
    "Surface",   "SurfaceAlt", "PreviewText",     "LabelText",   "MutedText",      "GridLine",
    "Highlight", "TabCaption", "RowHighlight",    "InfoText",    "SelectionBack",  "StrongText",
    "Link",      "Success",    "LinkLabel",       "TitleBar",    "Shadow",
};

inline TColor &TThemeColors::operator[](int index)
{
    return this->*ThemeColorFields[std::size_t(index)];
}

inline TColor TThemeColors::operator[](int index) const
{
    return this->*ThemeColorFields[std::size_t(index)];
}
