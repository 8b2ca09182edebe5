#pragma once

// Colour arithmetic shared by the theme painter, the skins and the custom
// drawing: $BBGGRR colours to and from Qt's, the rounding and scaling rules
// the drawing code relies on (halves to even; MulDiv), the HLS luminance
// shift behind the shadow and highlight shades of a colour, and the
// contrast ratio that keeps every text readable on its background.

#include "controls/themecolors.h"

#include <QColor>

constexpr TColor RGBColor(int r, int g, int b)
{
    return TColor(r & 0xFF) | (TColor(g & 0xFF) << 8) | (TColor(b & 0xFF) << 16);
}
constexpr int RedOf(TColor c)
{
    return int(c & 0xFF);
}
constexpr int GreenOf(TColor c)
{
    return int((c >> 8) & 0xFF);
}
constexpr int BlueOf(TColor c)
{
    return int((c >> 16) & 0xFF);
}

QColor ToQColor(TColor c);
TColor FromQColor(const QColor &c);

// Rounds to the nearest integer, halves to the even neighbour (112.5 -> 112,
// 113.5 -> 114), as the scaling rules of the skins ask.
int RoundEven(double value);
// Number * Numerator / Denominator through 64 bits, rounded to the nearest
// integer with halves away from zero; -1 when Denominator is 0 or the result
// does not fit an int.
int MulDiv(int number, int numerator, int denominator);

// Hue, luminance and saturation on the 0..240 scale of the desktop's colour
// dialogs. The conversions are integer-exact and round-trip the greys.
struct THLS {
    int h = 0;
    int l = 0;
    int s = 0;
};
THLS ColorToHLS(TColor c);
TColor HLSToColor(THLS hls);
// The colour with its luminance moved by Delta (on 0..240, kept in range):
// negative for a shadow shade, positive for a highlight.
TColor AdjustLuminance(TColor c, int delta);
inline TColor ShadowColor(TColor c, int luminance = -50)
{
    return AdjustLuminance(c, luminance);
}
inline TColor HighlightColor(TColor c, int luminance = 19)
{
    return AdjustLuminance(c, luminance);
}

// Front over Back with Alpha (0..255) the weight of Front, per channel.
TColor BlendColors(TColor front, TColor back, int alpha);

// Relative luminance (0..1) and the contrast ratio of two colours (1..21),
// as the accessibility guidelines define them.
double RelativeLuminance(TColor c);
double ContrastRatio(TColor a, TColor b);
// Text itself when it reaches Minimum against Back; else the nearest shade of
// Text (its luminance moved away from Back's) that does, or black or white.
TColor ReadableOn(TColor text, TColor back, double minimum = 4.5);
