/*
 * Loads the program's numbered pictures from the compiled-in resources and combines them with
 * strips painted from the palette into one TSkinSet. BuildSkins makes the whole set in one pass:
 * it fetches pictures through SkinImage, lays some of them over a palette colour, and tags strips
 * and lists with the ratio SkinRatio picks. DrawSkinFrame and StripIcon later cut a strip into
 * four frames of equal width, so a strip has to keep that layout. Apart from the one-time
 * registration of the resources, nothing is remembered between calls.
 */
#include "controls/skins.h"

#include "controls/colors.h"
#include "controls/flatutils.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QtGlobal>

#include <cmath>

// Outside any namespace: the macro declares the resource's own function.
static bool loadSkinResources()
{
    // The pictures live in this static library's resources, which nothing
    // registers unless asked.
    Q_INIT_RESOURCE(skins);
    return true;
}

namespace {

QImage solidImage(QSize size, TColor colour, double ratio = 1.0)
{
    // The size counts image pixels. The ratio is only a tag that makes Qt show them smaller: a 1 x
    // 100 line at ratio 2 covers half a logical pixel by 50.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(ToQColor(colour));
    image.setDevicePixelRatio(ratio);
    return image;
}

QImage overColour(const QImage &picture, QSize size, TColor colour)
{
    // The result keeps a ratio of 1, and a null picture leaves just the plain colour.
    QImage image = solidImage(size, colour);
    QPainter p(&image);
    p.drawImage(0, 0, picture);
    return image;
}

// A strip of four 20 x 20 frames, the given ones filled (through the
// gradient fill with both colours equal); the others stay see-through.
QImage frameStrip(std::initializer_list<std::pair<int, TColor>> frames, double ratio)
{
    // The ratio is set after the painting so that frame * 20 counts image pixels. Painting on a
    // strip already tagged with ratio 2 would put frame 1 at pixel 40 instead of 20.
    QImage strip(80, 20, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    for (const auto &[frame, colour] : frames) {
        const TColor both[] = {colour, colour};
        FillGradientRect(p, QRect(frame * 20, 0, 20, 20), false, both);
    }
    p.end();
    strip.setDevicePixelRatio(ratio);
    return strip;
}

void fillList(TImageList &list, QSize size, double ratio, int id, TImageList::TMask mask)
{
    // Clearing first lets BuildSkins fill the box list twice, at the base size and then at a
    // larger one.
    list.Clear();
    list.SetSize(size);
    list.SetDevicePixelRatio(ratio);
    list.Add(SkinImage(id), mask);
}

} // namespace

QImage SkinImage(int id)
{
    // A local static is initialised on the first call only, so the resources are registered before
    // the first path is looked up.
    static const bool loaded = loadSkinResources();
    Q_UNUSED(loaded);
    QImage image(QStringLiteral(":/skin/%1.png").arg(id));
    // A missing picture is only logged. The null image goes back to the caller, and DrawSkinFrame
    // later draws nothing for it.
    if (image.isNull()) {
        qWarning("skin picture %d is missing from this build", id);
    }
    return image;
}

double SkinRatio(double scale)
{
    // Tested from the largest down, so a scale between two steps takes the lower one: 1.75 gives
    // 1.5, 1.1 gives 1, and 3 stays at 2.
    return scale >= 2 ? 2.0 : scale >= 1.5 ? 1.5 : scale >= 1.25 ? 1.25 : 1.0;
}

TSkinSet BuildSkins(const TThemeColors &palette, bool dark, double scale)
{
    TSkinSet set;
    set.scale = scale;
    // Strips and lists are pixels of the screen: at this ratio Qt draws them
    // 1:1 and never resamples them.
    const double ratio = SkinRatio(scale);
    auto atRatio = [ratio](QImage image) {
        image.setDevicePixelRatio(ratio);
        return image;
    };

    set.tabStrip = atRatio(SkinImage(TSkinId::TabStrip));
    set.modeStrip = atRatio(SkinImage(dark ? TSkinId::ModeStripDark : TSkinId::ModeStripLight));
    // The About pictures, the options button and the player buttons are not given the ratio, so Qt
    // scales them up with the screen.
    set.aboutPicture = SkinImage(TSkinId::AboutPicture);
    set.aboutBanner = SkinImage(TSkinId::AboutBanner);
    set.optionsButton =
        overColour(SkinImage(TSkinId::OptionsButton), QSize(640, 160), dark ? palette.Surface : palette.SurfaceAlt);
    const QImage player = overColour(SkinImage(TSkinId::PlayerButtons), QSize(320, 480), palette.MainBackground);
    // Each band is 80 rows high: band 2, the rewind button, is rows 160 to 239.
    for (int band = 0; band < int(set.player.size()); ++band) {
        set.player[size_t(band)] = player.copy(0, band * 80, 320, 80);
    }

    // The check-box images keep their base size at 1.25.
    fillList(set.box, QSize(13, 13), 1.0, dark ? TSkinId::BoxDark : TSkinId::BoxLight, TImageList::TMask::Fuchsia);
    if (scale >= 2) {
        fillList(set.pico, QSize(30, 28), 2.0, TSkinId::Pico200, TImageList::TMask::White);
        fillList(set.glyphs, QSize(32, 32), 2.0, TSkinId::Glyphs200, TImageList::TMask::AlphaKept);
        fillList(set.box, QSize(26, 26), 2.0, dark ? TSkinId::Box200Dark : TSkinId::Box200Light,
                 TImageList::TMask::Fuchsia);
    } else if (scale >= 1.5) {
        fillList(set.pico, QSize(23, 21), 1.5, TSkinId::Pico150, TImageList::TMask::White);
        fillList(set.glyphs, QSize(24, 24), 1.5, TSkinId::Glyphs150, TImageList::TMask::AlphaKept);
        fillList(set.box, QSize(20, 20), 1.5, dark ? TSkinId::Box150Dark : TSkinId::Box150Light,
                 TImageList::TMask::Fuchsia);
    } else if (scale >= 1.25) {
        // The cell sizes are the base ones times the ratio, rounded: 15 x 14 at 1.25 is 18.75 x
        // 17.5, hence 19 x 18. The box list is not refilled here, so it keeps the base pictures
        // and their ratio of 1.
        fillList(set.pico, QSize(19, 18), 1.25, TSkinId::Pico125, TImageList::TMask::White);
        fillList(set.glyphs, QSize(20, 20), 1.25, TSkinId::Glyphs125, TImageList::TMask::AlphaKept);
    } else {
        fillList(set.pico, QSize(15, 14), 1.0, TSkinId::PicoBase, TImageList::TMask::White);
        fillList(set.glyphs, QSize(16, 16), 1.0, TSkinId::GlyphsBase, TImageList::TMask::AlphaKept);
    }
    // This follows the exact scale, not the picture ratio: 1.25 gives 93.75, so 94, and 1.75 gives
    // 131 although the strips then use 1.5.
    set.thumbSize = RoundEven(scale * 75);

    // Frame 3 is left out in both themes, so a disabled button shows whatever lies behind it.
    if (dark) {
        set.optionPageStrip = frameStrip({{0, 0xEEE9E2}, {1, 0x423B2E}, {2, 0x9E6600}}, ratio);
    } else {
        set.optionPageStrip = frameStrip({{0, 0xEEE9E2}, {1, 0xE5DED3}, {2, 0xFFE7BF}}, ratio);
    }
    // Frame 0 has the title bar's own colour, so a button at rest blends into the bar.
    set.windowButtonStrip = frameStrip({{0, palette.TitleBar}, {1, 0xC17E2D}, {2, 0xAA6F28}}, ratio);
    set.closeButtonStrip = frameStrip({{0, palette.TitleBar}, {1, 0x2F2FCC}, {2, 0x2626A5}}, ratio);

    // The module tabs: the down tab has a bar along its foot.
    QImage tabs = solidImage(QSize(80, 20), palette.TitleBar);
    // The bar's height in pixels is rounded down: 3 at scale 1.25, 4 at 1.5, 6 at 2. At scale 2 it
    // fills rows 14 to 19 of frame 2, which starts at x = 40.
    const int bar = int(std::floor(scale * 3));
    {
        // The block ends the painter before the image is given its ratio and copied into the set.
        QPainter p(&tabs);
        p.fillRect(QRect(40, 20 - bar, 20, bar), ToQColor(0xFFFF91));
    }
    tabs.setDevicePixelRatio(ratio);
    set.moduleTabStrip = tabs;

    set.separatorLine = solidImage(QSize(1, 100), palette.GridLine, ratio);
    set.bottomGripLine = solidImage(QSize(1, 100), 0xC7B9A5, ratio);
    return set;
}

void DrawSkinFrame(QPainter &painter, const QRect &target, const QImage &strip, int frame, bool stretch)
{
    if (strip.isNull() || target.isEmpty()) {
        return;
    }
    // A strip less than four pixels wide gives a frame width of 0 and is not drawn.
    const int fw = strip.width() / 4;
    const int fh = strip.height();
    if (fw <= 0 || fh <= 0) {
        return;
    }
    const int x0 = std::clamp(frame, 0, 3) * fw;
    const double ratio = strip.devicePixelRatio();
    const QRectF t(target);
    if (stretch) {
        painter.drawImage(t, strip, QRectF(x0, 0, fw, fh));
        return;
    }
    // For an odd size the middle pixel belongs to neither half. A 140-pixel strip has frames of
    // 35, so hw is 17, the right half starts at x0 + 18, and column x0 + 17 is the one stretched.
    const int hw = fw / 2;
    const int hh = fh / 2;
    const int xr = x0 + hw + fw % 2;
    const int yb = hh + fh % 2;
    // Corners 1:1 on the screen, shrunk only where the target is smaller.
    const double cw = std::min(hw / ratio, t.width() / 2);
    // Ten source pixels at ratio 1.25 are 8 logical ones; in a target 12 high they shrink to 6, so
    // the corners meet without overlapping.
    const double ch = std::min(hh / ratio, t.height() / 2);
    const double midW = t.width() - 2 * cw;
    const double midH = t.height() - 2 * ch;
    // Parts without any extent are skipped, as the middle is when the corners already fill the
    // target.
    auto put = [&](double x, double y, double w, double h, double sx, double sy, double sw, double sh) {
        if (w > 0 && h > 0) {
            painter.drawImage(QRectF(x, y, w, h), strip, QRectF(sx, sy, sw, sh));
        }
    };
    const double l = t.left();
    const double top = t.top();
    const double r = t.left() + t.width() - cw;
    const double b = t.top() + t.height() - ch;
    put(l, top, cw, ch, x0, 0, hw, hh);
    put(r, top, cw, ch, xr, 0, hw, hh);
    put(l, b, cw, ch, x0, yb, hw, hh);
    put(r, b, cw, ch, xr, yb, hw, hh);
    // The edges and the centre come from a source one pixel wide or high, so stretching repeats
    // one colour along that direction.
    put(l + cw, top, midW, ch, x0 + hw, 0, 1, hh);
    put(l + cw, b, midW, ch, x0 + hw, yb, 1, hh);
    put(l, top + ch, cw, midH, x0, hh, hw, 1);
    put(r, top + ch, cw, midH, xr, hh, hw, 1);
    put(l + cw, top + ch, midW, midH, x0 + hw, hh, 1, 1);
}

QIcon StripIcon(const QImage &strip)
{
    QIcon icon;
    const int fw = strip.width() / 4;
    if (fw <= 0) {
        return icon;
    }
    // The order matters: the position of a mode is the number of its frame.
    const QIcon::Mode modes[] = {QIcon::Normal, QIcon::Active, QIcon::Selected, QIcon::Disabled};
    for (int frame = 0; frame < 4; ++frame) {
        icon.addPixmap(QPixmap::fromImage(strip.copy(frame * fw, 0, fw, strip.height())), modes[frame]);
    }
    return icon;
}

QIcon TintedIcon(const QIcon &icon, const QColor &colour, const QSize &size)
{
    QIcon tinted;
    // The sizes a screen of any of the skin's scales asks for.
    for (const double ratio : {1.0, 1.25, 1.5, 2.0}) {
        // The tint needs an alpha channel to work on, whatever format the icon's pixmap came in.
        QImage image = icon.pixmap(size, ratio).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) {
            continue;
        }
        QPainter p(&image);
        // SourceIn takes the colour from the fill and keeps the alpha already in the image, so
        // soft edges stay soft.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // The painter counts logical pixels here, so the size is divided by the ratio: 20 x 20 at
        // 1.25 is filled as 16 x 16.
        p.fillRect(QRect(QPoint(0, 0), image.size() / image.devicePixelRatio()), colour);
        p.end();
        tinted.addPixmap(QPixmap::fromImage(image));
    }
    return tinted;
}
