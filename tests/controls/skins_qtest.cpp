// The skin: every picture at the size and frame count the program relies
// on, the sets a screen scale picks (and gives back), the variants of each
// theme, the strips built from the palette, the image lists' masks, and the
// nine-sliced drawing of a strip's frame.

#include "controls/skins.h"
#include "controls/theme.h"

#include <QPainter>
#include <QTest>

#include <cmath>

namespace {

// TColor keeps red in its low byte, so 0x2F2FCC below is a red. Transparency is checked apart from
// this, through pixelColor().alpha().
TColor pixel(const QImage &image, int x, int y)
{
    return FromQColor(image.pixelColor(x, y));
}

// The height of the bar along the foot of the down module tab.
int tabBarHeight(const QImage &strip)
{
    const QColor bar(0x91, 0xFF, 0xFF);
    int h = 0;
    // Walks up column 50 from the last row and stops at the first pixel of another colour. A strip
    // whose foot isn't exactly this opaque colour gives 0.
    for (int y = strip.height() - 1; y >= 0 && strip.pixelColor(50, y) == bar; --y) {
        ++h;
    }
    return h;
}

} // namespace

// QTest runs each private slot as a test of its own, and a failed check leaves only that slot. The
// slots share no members, so none relies on another having run first.
class SkinsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyPicture()
    {
        // The sizes are those of whole strips, so a width must stay a multiple of its frame width.
        // The four Pico strips hold 42 frames (630 / 15, 798 / 19, 966 / 23, 1260 / 30), the
        // Glyphs strips 38 (608 / 16) and the Box strips 25 (325 / 13).
        const struct {
            int id;
            int w, h;
        } pictures[] = {
            {TSkinId::ActionStripLight, 168, 25},
            {TSkinId::ActionStripDark, 168, 25},
            {TSkinId::FieldSwitchStripLight, 268, 20},
            {TSkinId::FieldSwitchStripDark, 268, 20},
            {TSkinId::TabStrip, 140, 18},
            {TSkinId::ModeStripLight, 140, 18},
            {TSkinId::ModeStripDark, 140, 18},
            {TSkinId::AboutPicture, 192, 199},
            {TSkinId::AboutBanner, 203, 24},
            {TSkinId::OptionsButton, 640, 160},
            {TSkinId::PlayerButtons, 320, 480},
            {TSkinId::BoxLight, 325, 13},
            {TSkinId::BoxDark, 325, 13},
            {TSkinId::Box150Light, 500, 20},
            {TSkinId::Box150Dark, 500, 20},
            {TSkinId::Box200Light, 650, 26},
            {TSkinId::Box200Dark, 650, 26},
            {TSkinId::PicoBase, 630, 14},
            {TSkinId::Pico125, 798, 18},
            {TSkinId::Pico150, 966, 21},
            {TSkinId::Pico200, 1260, 28},
            {TSkinId::GlyphsBase, 608, 16},
            {TSkinId::Glyphs125, 760, 20},
            {TSkinId::Glyphs150, 912, 24},
            {TSkinId::Glyphs200, 1216, 32},
        };
        for (const auto &p : pictures) {
            const QImage image = SkinImage(p.id);
            QVERIFY2(image.size() == QSize(p.w, p.h), qPrintable(QString::number(p.id)));
            // Every picture has something drawn in it.
            bool drawn = false;
            // Looks at every third column but all its rows, and stops at the first pixel that
            // isn't fully transparent. A format without alpha reads as opaque and passes at once.
            for (int x = 0; x < image.width() && !drawn; x += 3) {
                for (int y = 0; y < image.height() && !drawn; ++y) {
                    drawn = image.pixelColor(x, y).alpha() > 0;
                }
            }
            QVERIFY2(drawn, qPrintable(QString::number(p.id)));
        }
        // An unknown id must give a null image, not some other picture.
        QVERIFY(SkinImage(9999).isNull());
    }

    // The scale picks the set; going back to 100 % gives the base sets back
    // (not the larger pictures of the screen before).
    void setsByScale()
    {
        const TThemeColors palette = ThemePalette(false);
        const struct {
            double scale;
            QSize pico, glyph, box;
            // The ratio belongs to the chosen set, not to the scale asked for: 1.49 still takes
            // the 1.25 pictures.
            double ratio;
            // Follows the exact scale, not the set: 75 * 1.25 = 93.75 gives 94 and 75 * 1.49 =
            // 111.75 gives 112. The tie at 1.5, 112.5, goes down to 112.
            int thumb;
            // Three pixels times the scale, with the fraction dropped: 3.75 gives 3, 4.47 and 4.5
            // give 4.
            int tabBar;
        } steps[] = {
            {1.0, {15, 14}, {16, 16}, {13, 13}, 1.0, 75, 3},    {1.25, {19, 18}, {20, 20}, {13, 13}, 1.25, 94, 3},
            {1.49, {19, 18}, {20, 20}, {13, 13}, 1.25, 112, 4}, {1.5, {23, 21}, {24, 24}, {20, 20}, 1.5, 112, 4},
            {2.0, {30, 28}, {32, 32}, {26, 26}, 2.0, 150, 6},   {1.0, {15, 14}, {16, 16}, {13, 13}, 1.0, 75, 3},
        };
        for (const auto &s : steps) {
            const TSkinSet set = BuildSkins(palette, false, s.scale);
            const QByteArray what = QByteArray::number(s.scale);
            QVERIFY2(set.pico.Size() == s.pico, what);
            QVERIFY2(set.glyphs.Size() == s.glyph, what);
            QVERIFY2(set.box.Size() == s.box, what);
            QCOMPARE(set.pico.Count(), TPico::Count);
            QCOMPARE(set.glyphs.Count(), TGlyph::Count);
            QCOMPARE(set.box.Count(), TBoxImage::Count);
            QCOMPARE(set.pico.DevicePixelRatio(), s.ratio);
            QCOMPARE(set.glyphs.Image(0).devicePixelRatio(), s.ratio);
            QCOMPARE(set.thumbSize, s.thumb);
            QCOMPARE(tabBarHeight(set.moduleTabStrip), s.tabBar);
            QCOMPARE(set.moduleTabStrip.devicePixelRatio(), s.ratio);
            // Logical sizes stay those of 100 %: the pictures only get sharper.
            QVERIFY2(std::abs(set.glyphs.LogicalSize().width() - 16) < 0.01, what);
            // A band is a sixth of the 320 by 480 PlayerButtons picture. Bands, options button and
            // about picture keep their size at every scale.
            for (const QImage &band : set.player) {
                QCOMPARE(band.size(), QSize(320, 80));
            }
            QCOMPARE(set.optionsButton.size(), QSize(640, 160));
            QCOMPARE(set.aboutPicture.size(), QSize(192, 199));
        }
    }

    // Each theme its variants and its colours; the theme-free pictures stay.
    void themeVariants()
    {
        const TThemeColors light = ThemePalette(false);
        const TThemeColors dark = ThemePalette(true);
        const TSkinSet l = BuildSkins(light, false, 1.0);
        const TSkinSet d = BuildSkins(dark, true, 1.0);
        QVERIFY(l.box.Image(TBoxImage::CheckUnchecked) != d.box.Image(TBoxImage::CheckUnchecked));
        QVERIFY(l.modeStrip != d.modeStrip);
        QCOMPARE(l.tabStrip, d.tabStrip);
        QCOMPARE(l.glyphs.Image(TGlyph::Save), d.glyphs.Image(TGlyph::Save));
        QCOMPARE(l.aboutPicture, d.aboutPicture);
        // Strips from the palette: option pages, window buttons, separators.
        const struct {
            // A reference into l or d, which both outlive this table.
            const QImage &strip;
            TColor frames[3];
        } strips[] = {
            {l.optionPageStrip, {0xEEE9E2, 0xE5DED3, 0xFFE7BF}},
            {d.optionPageStrip, {0xEEE9E2, 0x423B2E, 0x9E6600}},
            {l.windowButtonStrip, {light.TitleBar, 0xC17E2D, 0xAA6F28}},
            {d.closeButtonStrip, {dark.TitleBar, 0x2F2FCC, 0x2626A5}},
        };
        for (const auto &s : strips) {
            QCOMPARE(s.strip.size(), QSize(80, 20));
            for (int f = 0; f < 3; ++f) {
                // Samples the middle of each 20 pixel frame: x = 10, 30 and 50. The fourth frame's
                // middle is at 70.
                QCOMPARE(pixel(s.strip, f * 20 + 10, 10), s.frames[f]);
            }
            // The disabled frame is left unpainted.
            QCOMPARE(s.strip.pixelColor(70, 10).alpha(), 0);
        }
        QCOMPARE(pixel(l.moduleTabStrip, 10, 19), light.TitleBar);
        QCOMPARE(pixel(d.moduleTabStrip, 10, 19), dark.TitleBar);
        QCOMPARE(l.separatorLine.size(), QSize(1, 100));
        QCOMPARE(pixel(d.separatorLine, 0, 50), dark.GridLine);
        // A fixed colour even in the dark theme, where GridLine is a different one.
        QCOMPARE(pixel(d.bottomGripLine, 0, 50), TColor(0xC7B9A5));
        // Pictures drawn over their bar or background: opaque, on its colour.
        QCOMPARE(pixel(l.optionsButton, 0, 0), light.SurfaceAlt);
        // The button's ground changes its palette field with the theme: SurfaceAlt in the light,
        // Surface in the dark.
        QCOMPARE(pixel(d.optionsButton, 0, 0), dark.Surface);
        QCOMPARE(pixel(d.player[size_t(TPlayerButton::Stop)], 0, 0), dark.MainBackground);
        QCOMPARE(l.player[0].pixelColor(40, 40).alpha(), 255);
    }

    void imageLists()
    {
        // RGB32 has no alpha of its own, so any transparency found below comes from the mask.
        QImage strip(30, 10, QImage::Format_RGB32);
        strip.fill(QColor(0xFF, 0x00, 0xFF));
        strip.setPixelColor(1, 1, Qt::white);
        // Column 12 falls into the second 10 pixel frame, where it is read back at x = 2.
        strip.setPixelColor(12, 1, Qt::black);
        TImageList list;
        list.SetSize(QSize(10, 10));
        // Add returns the number of frames it cut, 30 / 10 = 3, so 0 to 2 are the valid indices.
        // The size has to be set first.
        QCOMPARE(list.Add(strip, TImageList::TMask::Fuchsia), 3);
        QCOMPARE(list.Image(0).pixelColor(0, 0).alpha(), 0);
        QCOMPARE(list.Image(0).pixelColor(1, 1), QColor(Qt::white));
        QCOMPARE(list.Image(1).pixelColor(2, 1), QColor(Qt::black));
        QVERIFY(list.Image(3).isNull());
        QVERIFY(list.Image(-1).isNull());
        TImageList white;
        white.SetSize(QSize(10, 10));
        // Only whole frames count: 25 pixels give two, and the last five columns are dropped.
        QCOMPARE(white.Add(strip.copy(0, 0, 25, 10), TImageList::TMask::White), 2);
        QCOMPARE(white.Image(0).pixelColor(1, 1).alpha(), 0);
        QCOMPARE(white.Image(0).pixelColor(0, 0), QColor(0xFF, 0x00, 0xFF));
        // A new size empties the list; a too short strip adds nothing.
        white.SetSize(QSize(12, 12));
        QCOMPARE(white.Count(), 0);
        // The 30 columns would hold two frames of 12; it is the height of 10 that falls short.
        QCOMPARE(white.Add(strip, TImageList::TMask::AlphaKept), 0);
        // A glyph painted in one colour keeps its shape.
        const TSkinSet set = BuildSkins(ThemePalette(true), true, 1.0);
        const QImage glyph = set.glyphs.Icon(TGlyph::Menu, Qt::red).pixmap(16, 16).toImage();
        bool red = false;
        // One fully red pixel in column 8 is enough; softened edge pixels don't match.
        for (int y = 0; y < 16 && !red; ++y) {
            red = glyph.pixelColor(8, y) == QColor(Qt::red);
        }
        QVERIFY(red);
        // The colour must not spill over the glyph's background.
        QCOMPARE(glyph.pixelColor(0, 0).alpha(), 0);
    }

    // Corners 1:1, the middle stretched from one row and column; the state's
    // frame; the whole frame when stretched.
    void stripFrames()
    {
        QImage strip(40, 10, QImage::Format_ARGB32);
        for (int f = 0; f < 4; ++f) {
            for (int y = 0; y < 10; ++y) {
                for (int x = 0; x < 10; ++x) {
                    const bool corner = (x < 2 || x > 7) && (y < 2 || y > 7);
                    // Hues 0, 80, 160 and 240 tell the frames apart. toRgb() is needed because
                    // QColor's comparison also looks at the colour model, and pixelColor() returns
                    // RGB.
                    strip.setPixelColor(f * 10 + x, y,
                                        corner ? QColor(Qt::black) : QColor::fromHsv(f * 80, 255, 255).toRgb());
                }
            }
        }
        for (int frame = 0; frame < 4; ++frame) {
            QImage target(50, 30, QImage::Format_ARGB32);
            // A new QImage holds undefined pixels, so without this an area left undrawn could
            // match by chance.
            target.fill(Qt::transparent);
            QPainter p(&target);
            DrawSkinFrame(p, QRect(0, 0, 50, 30), strip, frame);
            p.end();
            const QColor face = QColor::fromHsv(frame * 80, 255, 255).toRgb();
            QCOMPARE(target.pixelColor(0, 0), QColor(Qt::black));
            QCOMPARE(target.pixelColor(1, 1), QColor(Qt::black));
            // The first pixel past the two pixel corner. At the far end the corner takes 48 and 49
            // across and 28 and 29 down, so (47, 27) is face again.
            QCOMPARE(target.pixelColor(2, 2), face);
            QCOMPARE(target.pixelColor(49, 29), QColor(Qt::black));
            QCOMPARE(target.pixelColor(47, 27), face);
            QCOMPARE(target.pixelColor(25, 15), face);
        }
        QImage stretched(20, 20, QImage::Format_ARGB32);
        QPainter p(&stretched);
        // Here the whole 10 pixel frame doubles to 20, so its corners grow to four pixels and (3,
        // 3) is black. Nine-sliced, it would show the face.
        DrawSkinFrame(p, QRect(0, 0, 20, 20), strip, 1, true);
        p.end();
        QCOMPARE(stretched.pixelColor(0, 0), QColor(Qt::black));
        QCOMPARE(stretched.pixelColor(3, 3), QColor(Qt::black));
        QCOMPARE(stretched.pixelColor(10, 10), QColor::fromHsv(80, 255, 255).toRgb());
        // A strip as an icon: one look per state.
        const QIcon icon = StripIcon(strip);
        // Normal, Active and Disabled take frames 0, 1 and 3, hence the hues 0, 80 and 240.
        QCOMPARE(icon.pixmap(10, 10, QIcon::Normal).toImage().pixelColor(5, 5), QColor::fromHsv(0, 255, 255).toRgb());
        QCOMPARE(icon.pixmap(10, 10, QIcon::Active).toImage().pixelColor(5, 5), QColor::fromHsv(80, 255, 255).toRgb());
        QCOMPARE(icon.pixmap(10, 10, QIcon::Disabled).toImage().pixelColor(5, 5),
                 QColor::fromHsv(240, 255, 255).toRgb());
    }
};

// Supplies main() and the application object, which must exist before the icons and pixmaps above
// are made.
QTEST_MAIN(SkinsTest)
#include "skins_qtest.moc"
