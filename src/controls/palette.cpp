/*
 * Supplies the theme colours and the premultiplied pixels that other code draws with. ThemePalette
 * builds the chosen set afresh on each call and returns it by value, so nothing is shared or
 * cached here. PremultipliedColor stands apart from the two sets and works on whatever colour it
 * is given.
 */
#include "controls/palette.h"

namespace {

TThemeColors lightPalette()
{
    TThemeColors p;
    p.Window = 0xFFFFFF;
    p.Border = 0xDCD4C6;
    p.ActiveBorder = 0xF2B124;
    p.CheckBorder = 0xA6967B;
    p.CheckFocused = 0xF2B124;
    p.CheckDown = 0xFFE7CC;
    p.Arrow = 0x807059;
    p.CheckMark = 0xBA8425;
    p.ArrowBackground = 0xFDFCFB;
    p.Text = 0x0D0D0D;
    p.MainBackground = 0xF5F1EE;
    p.Line = 0xE5E0D5;
    p.Surface = 0xFDFCFB;
    p.SurfaceAlt = 0xEEE9E2;
    p.PreviewText = 0x948500;
    p.LabelText = 0x776953;
    p.MutedText = 0x8C7D68;
    p.GridLine = 0xC7B9A5;
    p.Highlight = 0xFFFFD9;
    p.TabCaption = 0x855329;
    p.RowHighlight = 0xFFFFF2;
    p.InfoText = 0x855329;
    p.SelectionBack = 0xFCFCFC;
    p.StrongText = 0x000000;
    p.Link = 0xCC6600;
    p.Success = 0x008000;
    p.LinkLabel = 0xFF8000;
    p.TitleBar = 0x807059;
    p.Shadow = 0x807059;
    return p;
}

TThemeColors darkPalette()
{
    TThemeColors p;
    p.Window = 0x464033;
    p.Border = 0x6D6151;
    p.ActiveBorder = 0xCC7A00;
    // Copies a field already set above, so Border must be assigned before it, as for GridLine and
    // TitleBar below.
    p.CheckBorder = p.Border;
    p.CheckFocused = 0xCC7A00;
    p.CheckDown = 0x000000;
    p.Arrow = 0xC7BAA5;
    p.CheckMark = 0xFFC646;
    p.ArrowBackground = 0x584E3F;
    p.Text = 0xF6F6F6;
    p.MainBackground = 0x51493B;
    p.Line = 0x464033;
    p.Surface = 0x4B4437;
    p.SurfaceAlt = 0x5C5244;
    p.PreviewText = 0xFFFF91;
    p.LabelText = 0xDCD4C6;
    p.MutedText = 0xB5A68F;
    p.GridLine = p.Border;
    p.Highlight = 0x686818;
    p.TabCaption = 0xF9AF47;
    p.RowHighlight = 0x686818;
    p.InfoText = 0xF2D4A8;
    p.SelectionBack = 0x4D4437;
    p.StrongText = 0xFFFFFF;
    p.Link = 0xFCAA29;
    p.Success = 0x17D429;
    p.LinkLabel = 0xFFCC50;
    p.TitleBar = p.Border;
    p.Shadow = 0x281F11;
    return p;
}

} // namespace

TThemeColors ThemePalette(bool dark)
{
    return dark ? darkPalette() : lightPalette();
}

TARGB PremultipliedColor(uint8_t alpha, TColor color)
{
    // Widened first, because an alpha of 128 or more shifted left by 24 would overflow a signed
    // int.
    const uint32_t a = alpha;
    // A channel of 200 at alpha 128 becomes 200 * 128 / 256 = 100. No product exceeds 254, so no
    // channel spills into its neighbour.
    return (a << 24) | ((uint32_t(RedOf(color)) * a / 256) << 16) | ((uint32_t(GreenOf(color)) * a / 256) << 8) |
           (uint32_t(BlueOf(color)) * a / 256);
}
