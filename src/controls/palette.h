#pragma once

// The two columns of the palette, and the premultiplied colour of the
// dialogs' drop shadows. No widgets: the skin generator draws with these too.

#include "controls/colors.h"

// The palette of the dark or the light theme.
TThemeColors ThemePalette(bool dark);

// A 32-bit colour with alpha in bits 24 to 31, then red, green and blue (blue
// in the low byte), the colour channels premultiplied by the alpha.
using TARGB = uint32_t;
// Alpha shl 24 or'ed with each channel times Alpha div 256 (not 255: with
// Alpha 255 a channel of 255 comes out as 254), red into bits 16 to 23.
TARGB PremultipliedColor(uint8_t alpha, TColor color);
