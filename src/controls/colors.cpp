/*
 * Does the colour arithmetic behind the painting code. Shifting a shade takes a colour through
 * ColorToHLS, changes l and comes back through HLSToColor, all in integers. ReadableOn walks l the
 * same way until ContrastRatio, built on RelativeLuminance, is high enough. The functions share no
 * state and depend on no order of calls.
 */
#include "controls/colors.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

QColor ToQColor(TColor c)
{
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

TColor FromQColor(const QColor &c)
{
    // A QColor may hold HSV or another model, so it is converted before its channels are read.
    // Alpha is dropped.
    const QColor rgb = c.toRgb();
    return RGBColor(rgb.red(), rgb.green(), rgb.blue());
}

int RoundEven(double value)
{
    const double floor = std::floor(value);
    const double rest = value - floor;
    if (rest > 0.5) {
        return int(floor) + 1;
    }
    if (rest < 0.5) {
        return int(floor);
    }
    // Exactly half: the even neighbour wins. For -2.5 the floor is -3, which is odd, so the result
    // is -2.
    return std::fmod(floor, 2.0) == 0 ? int(floor) : int(floor) + 1;
}

int MulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0) {
        return -1;
    }
    const int64_t product = int64_t(number) * numerator;
    // Rounding is done on magnitudes and the sign put back afterwards, which takes halves away
    // from zero: 5 * 1 / 2 gives (5 + 1) / 2 = 3, and -5 gives -3.
    const int64_t magnitude =
        (std::llabs(product) + std::llabs(int64_t(denominator)) / 2) / std::llabs(int64_t(denominator));
    const int64_t result = (product < 0) != (denominator < 0) ? -magnitude : magnitude;
    if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min()) {
        return -1;
    }
    return int(result);
}

namespace {

constexpr int kHLSMax = 240;
constexpr int kRGBMax = 255;
constexpr int kUndefinedHue = kHLSMax * 2 / 3; // a grey has no hue

int hueToChannel(int n1, int n2, int hue)
{
    // One wrap is enough: callers pass a hue of 0..240 moved by at most 80.
    if (hue < 0) {
        hue += kHLSMax;
    }
    if (hue > kHLSMax) {
        hue -= kHLSMax;
    }
    if (hue < kHLSMax / 6) {
        return n1 + ((n2 - n1) * hue + kHLSMax / 12) / (kHLSMax / 6);
    }
    if (hue < kHLSMax / 2) {
        return n2;
    }
    if (hue < kHLSMax * 2 / 3) {
        return n1 + ((n2 - n1) * (kHLSMax * 2 / 3 - hue) + kHLSMax / 12) / (kHLSMax / 6);
    }
    return n1;
}

} // namespace

THLS ColorToHLS(TColor c)
{
    const int r = RedOf(c);
    const int g = GreenOf(c);
    const int b = BlueOf(c);
    const int high = std::max({r, g, b});
    const int low = std::min({r, g, b});
    THLS hls;
    hls.l = ((high + low) * kHLSMax + kRGBMax) / (2 * kRGBMax);
    // Greys leave here, before the divisions by span and by the saturation sums, which could be
    // zero for them.
    if (high == low) {
        hls.s = 0;
        hls.h = kUndefinedHue;
        return hls;
    }
    const int span = high - low;
    if (hls.l <= kHLSMax / 2) {
        hls.s = (span * kHLSMax + (high + low) / 2) / (high + low);
    } else {
        const int rest = 2 * kRGBMax - high - low;
        hls.s = (span * kHLSMax + rest / 2) / rest;
    }
    // A channel's distance from the highest one, scaled to 0..40 (a sixth of the hue circle) and
    // rounded.
    auto delta = [&](int channel) { return ((high - channel) * (kHLSMax / 6) + span / 2) / span; };
    const int rd = delta(r);
    const int gd = delta(g);
    const int bd = delta(b);
    if (r == high) {
        hls.h = bd - gd;
    } else if (g == high) {
        hls.h = kHLSMax / 3 + rd - bd;
    } else {
        hls.h = kHLSMax * 2 / 3 + gd - rd;
    }
    // Magenta (255, 0, 255) gets 0 - 40 = -40 here, which wraps to 200.
    if (hls.h < 0) {
        hls.h += kHLSMax;
    }
    if (hls.h > kHLSMax) {
        hls.h -= kHLSMax;
    }
    return hls;
}

TColor HLSToColor(THLS hls)
{
    const int l = std::clamp(hls.l, 0, kHLSMax);
    const int s = std::clamp(hls.s, 0, kHLSMax);
    if (s == 0) {
        const int grey = l * kRGBMax / kHLSMax;
        return RGBColor(grey, grey, grey);
    }
    // The upper and lower channel levels on the 0..240 scale. For pure red, l is 120 and s 240, so
    // magic2 is 240 and magic1 is 0; hue 0 then gives back (255, 0, 0).
    const int magic2 =
        l <= kHLSMax / 2 ? (l * (kHLSMax + s) + kHLSMax / 2) / kHLSMax : l + s - (l * s + kHLSMax / 2) / kHLSMax;
    const int magic1 = 2 * l - magic2;
    auto channel = [&](int hue) {
        return std::clamp((hueToChannel(magic1, magic2, hue) * kRGBMax + kHLSMax / 2) / kHLSMax, 0, 255);
    };
    return RGBColor(channel(hls.h + kHLSMax / 3), channel(hls.h), channel(hls.h - kHLSMax / 3));
}

TColor AdjustLuminance(TColor c, int delta)
{
    THLS hls = ColorToHLS(c);
    // Red has l 120; a shift of -50 makes it 70 and the colour (149, 0, 0).
    hls.l = std::clamp(hls.l + delta, 0, kHLSMax);
    return HLSToColor(hls);
}

TColor BlendColors(TColor front, TColor back, int alpha)
{
    alpha = std::clamp(alpha, 0, 255);
    // Adding 127 rounds to nearest; alpha 0 gives exactly the back channel and 255 the front one.
    auto mix = [alpha](int f, int b) { return (f * alpha + b * (255 - alpha) + 127) / 255; };
    return RGBColor(mix(RedOf(front), RedOf(back)), mix(GreenOf(front), GreenOf(back)),
                    mix(BlueOf(front), BlueOf(back)));
}

double RelativeLuminance(TColor c)
{
    auto linear = [](int channel) {
        const double v = channel / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(RedOf(c)) + 0.7152 * linear(GreenOf(c)) + 0.0722 * linear(BlueOf(c));
}

double ContrastRatio(TColor a, TColor b)
{
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    // The lighter colour goes on top, so the order of arguments does not matter. Black against
    // white is 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TColor ReadableOn(TColor text, TColor back, double minimum)
{
    if (ContrastRatio(text, back) >= minimum) {
        return text;
    }
    // Away from the background: darker on a light one, lighter on a dark one,
    // keeping the text's hue and saturation.
    const bool darker = RelativeLuminance(back) > 0.18;
    THLS hls = ColorToHLS(text);
    // One step of l at a time, so the first shade that passes is the nearest in that direction.
    // The loop ends at black or white at the latest.
    while (darker ? hls.l > 0 : hls.l < kHLSMax) {
        hls.l += darker ? -1 : 1;
        const TColor shade = HLSToColor(hls);
        if (ContrastRatio(shade, back) >= minimum) {
            return shade;
        }
    }
    // Reached when no shade on that side passes; the better of the two is returned even if it
    // stays below minimum.
    const TColor black = RGBColor(0, 0, 0);
    const TColor white = RGBColor(255, 255, 255);
    return ContrastRatio(black, back) >= ContrastRatio(white, back) ? black : white;
}
