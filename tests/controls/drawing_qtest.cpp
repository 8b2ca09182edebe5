// The drawing utilities and the colour arithmetic under them: the exact
// integer rules of the gradient, the ring frame and the button layout, the
// parent's background under a control, and the rounding, scaling, HLS and
// contrast helpers.

#include "controls/colors.h"
#include "controls/flatutils.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <climits>

namespace {

// The QImage constructor leaves its memory uninitialised, so the fill is needed before anything is
// read back. With the transparent default, a pixel that still has alpha 0 proves that no drawing
// reached it.
QImage blank(int w, int h, QColor fill = Qt::transparent)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(fill);
    return image;
}

// Gives a pixel in the form the drawing functions take their colours in. Tests that ask whether a
// pixel was touched read alpha through pixelColor instead, since a TColor comparison says nothing
// about it.
TColor at(const QImage &image, int x, int y)
{
    return FromQColor(image.pixelColor(x, y));
}

// A parent that paints its left half red and its right half blue.
class THalfPainted : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The right half takes width() - width() / 2, so on an odd width the spare column is blue and
    // no column stays unpainted.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(0, 0, width() / 2, height(), Qt::red);
        p.fillRect(width() / 2, 0, width() - width() / 2, height(), Qt::blue);
    }
};

} // namespace

// Qt Test runs the private slots one after another, and a failed check returns from its slot at
// once. The class has no members, so the slots can be reordered or run singly.
class DrawingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void coloursAndRounding()
    {
        // A TColor keeps red in the lowest byte: 0x59 + (0x70 << 8) + (0x80 << 16) is 0x807059.
        // Written as hex, such a constant therefore reads blue, green, red.
        QCOMPARE(RGBColor(0x59, 0x70, 0x80), TColor(0x807059));
        QCOMPARE(ToQColor(0x807059), QColor(0x59, 0x70, 0x80));
        QCOMPARE(FromQColor(QColor(0x59, 0x70, 0x80)), TColor(0x807059));
        // Halves go to the even neighbour: the thumbnail sizes of the skins.
        const struct {
            double value;
            // 112.5 lies midway between 112 and 113 and goes to the even 112, while 113.5 goes up
            // to 114. Values off the midpoint, such as 93.75, go to the nearest integer.
            int rounded;
        } rounds[] = {{112.5, 112}, {113.5, 114}, {93.75, 94}, {75, 75}, {111.75, 112},
                      {-0.5, 0},    {-1.5, -2},   {2.4, 2},    {2.6, 3}};
        for (const auto &r : rounds) {
            QCOMPARE(RoundEven(r.value), r.rounded);
        }
        // MulDiv rounds halves away from zero and says -1 for what it
        // cannot give.
        const struct {
            // 13 * 144 / 96 is 19.5 and gives 20. The last two rows share a product too large for
            // int: divided by 1 the result does not fit and -1 comes back, divided by 2 it is
            // INT_MAX again, so the product must be held in a wider type.
            int a, b, c, result;
        } muls[] = {{10, 3, 2, 15},    {7, 1, 2, 4},  {-7, 1, 2, -4},      {7, -1, 2, -4},
                    {13, 144, 96, 20}, {5, 5, 0, -1}, {INT_MAX, 2, 1, -1}, {INT_MAX, 2, 2, INT_MAX}};
        for (const auto &m : muls) {
            QCOMPARE(MulDiv(m.a, m.b, m.c), m.result);
        }
    }

    void luminanceShift()
    {
        // The HLS scale of 0..240: pure colours, greys (no hue: 160).
        const struct {
            TColor colour;
            int h, l, s;
        } known[] = {{0x0000FF, 0, 120, 240}, {0x00FF00, 80, 120, 240}, {0xFF0000, 160, 120, 240},
                     {0xFFFFFF, 160, 240, 0}, {0x000000, 160, 0, 0},    {0x808080, 160, 120, 0}};
        for (const auto &k : known) {
            const THLS hls = ColorToHLS(k.colour);
            QCOMPARE(hls.h, k.h);
            QCOMPARE(hls.l, k.l);
            QCOMPARE(hls.s, k.s);
            // Mid grey is left out of the way back: luminance 120 of 240 stands for 127.5 of 255,
            // which is no whole channel value.
            if (k.colour != 0x808080) {
                QCOMPARE(HLSToColor(hls), k.colour);
            }
        }
        // Palette colours come back within a step of each channel.
        for (const TColor c : {TColor(0x807059), TColor(0xF5F1EE), TColor(0x464033), TColor(0xCC7A00)}) {
            const TColor back = HLSToColor(ColorToHLS(c));
            QVERIFY2(std::abs(RedOf(back) - RedOf(c)) <= 2 && std::abs(GreenOf(back) - GreenOf(c)) <= 2 &&
                         std::abs(BlueOf(back) - BlueOf(c)) <= 2,
                     qPrintable(QString::number(c, 16)));
        }
        // A shadow is darker, a highlight lighter, the hue kept; the ends hold.
        const TColor slate = 0x807059;
        QVERIFY(RelativeLuminance(ShadowColor(slate, -10)) < RelativeLuminance(slate));
        QVERIFY(RelativeLuminance(HighlightColor(slate)) > RelativeLuminance(slate));
        // The amount is counted in steps of the 0..240 luminance scale, so -10 must lower l by 10.
        // The margins of 1 and 2 allow for the rounding on the way to a TColor and back.
        QVERIFY(std::abs(ColorToHLS(ShadowColor(slate, -10)).l - (ColorToHLS(slate).l - 10)) <= 1);
        QVERIFY(std::abs(ColorToHLS(ShadowColor(slate, -10)).h - ColorToHLS(slate).h) <= 2);
        // 300 is more than the whole scale, so these two calls show that the shifted luminance
        // stops at 0 and at 240.
        QCOMPARE(AdjustLuminance(0xFFFFFF, -300), TColor(0x000000));
        QCOMPARE(AdjustLuminance(0x000000, 300), TColor(0xFFFFFF));
        // A shift of zero still passes through HLS, so the expected value is the rounded round
        // trip and not the input colour itself.
        QCOMPARE(AdjustLuminance(0x807059, 0), HLSToColor(ColorToHLS(0x807059)));
    }

    void contrast()
    {
        // Black on white gives (1 + 0.05) / (0 + 0.05) = 21, the top of the scale; equal colours
        // give 1. QCOMPARE compares doubles with a small relative tolerance, so the division need
        // not be exact.
        QCOMPARE(ContrastRatio(0x000000, 0xFFFFFF), 21.0);
        QCOMPARE(ContrastRatio(0x807059, 0x807059), 1.0);
        QCOMPARE(ContrastRatio(0x000000, 0xFFFFFF), ContrastRatio(0xFFFFFF, 0x000000));
        // The last argument is the weight of the first colour out of 255. White over black at 128
        // gives 255 * 128 / 255 = 128, which is 0x80 in each channel.
        QCOMPARE(BlendColors(0xFFFFFF, 0x000000, 255), TColor(0xFFFFFF));
        QCOMPARE(BlendColors(0xFFFFFF, 0x000000, 0), TColor(0x000000));
        QCOMPARE(BlendColors(0xFFFFFF, 0x000000, 128), TColor(0x808080));
        // Readable text stays; unreadable text moves away from its face, on
        // either side, until it reads.
        QCOMPARE(ReadableOn(0x0D0D0D, 0xFFFFFF), TColor(0x0D0D0D));
        const struct {
            TColor text;
            TColor back;
        } shortfalls[] = {{0x8C7D68, 0xEEE9E2},
                          {0xFF8000, 0xFDFCFB},
                          {0xB5A68F, 0x5C5244},
                          {0xFCAA29, 0x5C5244},
                          {0x808080, 0x808080}};
        for (const auto &s : shortfalls) {
            const TColor fixed = ReadableOn(s.text, s.back);
            QVERIFY2(ContrastRatio(fixed, s.back) >= 4.5, qPrintable(QString::number(s.text, 16)));
            // Around luminance 0.18 black and white contrast equally with a background: 1.05 /
            // 0.23 and 0.23 / 0.05 are both about 4.6. Above it the text has to get darker, below
            // it the comparison must come out false, so the text may not get darker.
            const bool lightBack = RelativeLuminance(s.back) > 0.18;
            QCOMPARE(RelativeLuminance(fixed) < RelativeLuminance(s.text), lightBack || s.text == s.back);
        }
    }

    void gradient()
    {
        const TColor blackWhite[] = {0x000000, 0xFFFFFF};
        const struct {
            QSize size;
            bool horizontal;
        } cases[] = {{{10, 4}, true}, {{256, 3}, true}, {{3, 7}, false}, {{1, 1}, true}, {{2, 5}, false}};
        for (const auto &c : cases) {
            QImage image = blank(c.size.width(), c.size.height());
            QPainter p(&image);
            QVERIFY(FillGradientRect(p, image.rect(), c.horizontal, blackWhite));
            // The painter has to be ended before the pixels are read, so that all its drawing has
            // reached the image.
            p.end();
            const int steps = c.horizontal ? c.size.width() : c.size.height();
            // Walks along the gradient. The horizontal case reads the bottom row, which also shows
            // that the fill reaches the full height.
            auto pixel = [&](int i) { return c.horizontal ? at(image, i, c.size.height() - 1) : at(image, 0, i); };
            // Black on the first edge, white on the last, linear on 16 bits
            // truncated between.
            QCOMPARE(pixel(0), TColor(0x000000));
            if (steps > 1) {
                QCOMPARE(pixel(steps - 1), TColor(0xFFFFFF));
            }
            for (int i = 0; i < steps; ++i) {
                // Dividing by steps - 1 makes the last pixel reach the end colour exactly. At
                // width 10, pixel 3 is 65280 * 3 / 9 = 21760, and shifted right by 8 that is 85. A
                // single step would divide by zero, so it is taken as the first colour.
                const int grey = steps > 1 ? (0xFF00 * i / (steps - 1)) >> 8 : 0;
                QCOMPARE(pixel(i), RGBColor(grey, grey, grey));
            }
        }
        // Equal colours fill plainly; colours after the second are ignored.
        const TColor three[] = {0x807059, 0x807059, 0x0000FF};
        QImage plain = blank(9, 9);
        QPainter p(&plain);
        // The rectangle covers pixels 2 to 6, so 1 and 7 are the first ones outside. The two
        // refused calls below are given the whole image, and the alpha checks on those outer
        // pixels would also catch them if they drew.
        QVERIFY(FillGradientRect(p, QRect(2, 2, 5, 5), false, three));
        // Fewer than two colours: nothing drawn.
        const TColor one[] = {0x0000FF};
        QVERIFY(!FillGradientRect(p, plain.rect(), true, one));
        QVERIFY(!FillGradientRect(p, plain.rect(), true, {}));
        p.end();
        QCOMPARE(at(plain, 2, 2), TColor(0x807059));
        QCOMPARE(at(plain, 6, 6), TColor(0x807059));
        QCOMPARE(plain.pixelColor(1, 1).alpha(), 0);
        QCOMPARE(plain.pixelColor(7, 7).alpha(), 0);
    }

    void ringFrame()
    {
        const TColor top = 0x00FF00;
        const TColor bottom = 0x0000FF;
        QImage image = blank(10, 10);
        QPainter p(&image);
        // A width of zero rings must leave the image as it was, corner included.
        DrawGradientFrame(p, QRect(0, 0, 10, 10), top, bottom, 0);
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        DrawGradientFrame(p, QRect(0, 0, 10, 10), top, bottom, 2);
        p.end();
        // Outer ring on 0..9, inner on 1..8: top and left in the top colour,
        // right and bottom (and their corners) in the bottom colour.
        for (int ring = 0; ring < 2; ++ring) {
            const int lo = ring;
            const int hi = 9 - ring;
            // This loop stops short of hi because the top right and bottom left corners belong to
            // the bottom colour; the next loop includes hi for the same reason.
            for (int i = lo; i < hi; ++i) {
                QCOMPARE(at(image, i, lo), top);
                QCOMPARE(at(image, lo, i), top);
            }
            for (int i = lo; i <= hi; ++i) {
                QCOMPARE(at(image, hi, i), bottom);
                QCOMPARE(at(image, i, hi), bottom);
            }
        }
        QCOMPARE(image.pixelColor(2, 2).alpha(), 0);
        QCOMPARE(image.pixelColor(7, 7).alpha(), 0);
        // The caller's rectangle stays; too many rings stop at the middle.
        QImage small = blank(3, 3);
        QPainter q(&small);
        const QRect r(0, 0, 3, 3);
        // On 3 by 3 pixels ring 0 takes the border and ring 1 is the single pixel (1, 1). There
        // the four sides coincide and the bottom colour wins; the other seven rings have no room.
        DrawGradientFrame(q, r, top, bottom, 9);
        q.end();
        QCOMPARE(r, QRect(0, 0, 3, 3));
        QCOMPARE(at(small, 1, 1), bottom);
    }

    void parentBackground()
    {
        THalfPainted parent;
        parent.resize(100, 40);
        QWidget control(&parent);
        control.setGeometry(40, 10, 20, 10);
        QImage image = blank(20, 10);
        QPainter p(&image);
        // Neither widget is shown, so the colours can only come from running the parent's
        // paintEvent for this call, shifted by the control's position.
        DrawParentBackground(&control, p);
        p.end();
        // The parent's halves meet at x 50, under the control's x 10.
        QCOMPARE(at(image, 0, 0), RGBColor(255, 0, 0));
        QCOMPARE(at(image, 9, 9), RGBColor(255, 0, 0));
        QCOMPARE(at(image, 10, 0), RGBColor(0, 0, 255));
        QCOMPARE(at(image, 19, 9), RGBColor(0, 0, 255));
        // Without a parent nothing is painted.
        QWidget alone;
        QImage untouched = blank(5, 5);
        QPainter u(&untouched);
        DrawParentBackground(&alone, u);
        u.end();
        QCOMPARE(untouched.pixelColor(2, 2).alpha(), 0);
    }

    void buttonLayout()
    {
        QFont font;
        font.setPixelSize(12);
        const QFontMetrics m(font);
        const QString caption = QStringLiteral("Save");
        // The expected positions are computed from the measured text, so the table holds whatever
        // font the machine supplies.
        const int tw = m.horizontalAdvance(caption);
        const int th = m.height();
        const QSize glyph16(16, 16);
        const struct {
            const char *what;
            QRect client;
            TButtonLayout layout;
            // A value of -1 asks for an automatic distance. With both automatic, the room left by
            // picture and text is cut in thirds: one before the picture, one between, one after.
            int spacing, margin;
            // This is the size of the whole strip. 64 by 16 with four frames means a picture 16
            // wide, centred in 60 pixels at x 22.
            QSize glyph;
            int numGlyphs;
            QString caption;
            QPoint glyphPos;
            // Without a caption the text rectangle is empty but still placed: in the first case
            // (25 - 16 + 1) / 2 = 5 is the margin, the text starts at 5 + 16 = 21, and its centre
            // is (25 + 1) / 2 = 13.
            QRect text;
        } cases[] = {
            {"no caption, picture above: spacing 0, margin shares the rest", QRect(0, 0, 25, 25),
             TButtonLayout::blGlyphTop, 4, -1, glyph16, 1, QString(), QPoint(5, 5), QRect(13, 21, 0, 0)},
            {"picture left, both automatic: thirds of the free room", QRect(0, 0, 100, 24), TButtonLayout::blGlyphLeft,
             -1, -1, glyph16, 1, caption, QPoint((100 - 16 - tw) / 3, 4),
             QRect((100 - 16 - tw) / 3 * 2 + 16, (24 - th + 1) / 2, tw, th)},
            {"picture right, margin given", QRect(10, 20, 100, 24), TButtonLayout::blGlyphRight, -1, 3, glyph16, 1,
             caption, QPoint(10 + 100 - 3 - 16, 20 + 4),
             QRect(10 + 100 - 3 - 16 - ((100 - 19) - tw) / 2 - tw, 20 + (24 - th + 1) / 2, tw, th)},
            {"picture below, both given; a strip of four frames", QRect(0, 0, 60, 60), TButtonLayout::blGlyphBottom, 2,
             5, QSize(64, 16), 4, caption, QPoint(22, 60 - 5 - 16),
             QRect((60 - tw + 1) / 2, 60 - 5 - 16 - 2 - th, tw, th)},
            {"caption wider than the client: negative margin and spacing", QRect(0, 0, 10, 20),
             TButtonLayout::blGlyphLeft, -1, -1, glyph16, 1, caption, QPoint((10 - 16 - tw) / 3, 2),
             QRect((10 - 16 - tw) / 3 * 2 + 16, (20 - th + 1) / 2, tw, th)},
        };
        for (const auto &c : cases) {
            const TButtonLayoutResult r =
                CalcButtonLayout(m, c.client, c.layout, c.spacing, c.margin, c.glyph, c.numGlyphs, c.caption);
            QVERIFY2(r.glyphPos == c.glyphPos, c.what);
            QVERIFY2(r.textBounds == c.text, c.what);
        }
        const TButtonLayoutResult wide =
            CalcButtonLayout(m, QRect(0, 0, 10, 20), TButtonLayout::blGlyphLeft, -1, -1, glyph16, 1, caption);
        // The free room is 10 - 16 - tw, at most -6, and a third of it is negative for any font.
        // The picture is thus cut off on the left and not pushed back to 0.
        QVERIFY(wide.glyphPos.x() < 0);
    }

    void smallComparisons()
    {
        const struct {
            int a, b, result;
        } words[] = {{70000, 10, 10}, {5, 65541, 5}, {10, 70000, 10},      {4465, 70000, 70000},
                     {3, 3, 3},       {-1, 2, 2},    {0x10002, 3, 0x10002}};
        for (const auto &w : words) {
            QCOMPARE(MinWord(w.a, w.b), w.result);
        }
        // A QRect of width 10 at 0 ends at pixel 9. Sharing the one pixel (9, 9) is an overlap,
        // starting at 10 is mere contact, and an empty rectangle overlaps nothing even when it
        // lies inside.
        QVERIFY(RectsOverlap(QRect(0, 0, 10, 10), QRect(9, 9, 5, 5)));
        QVERIFY(!RectsOverlap(QRect(0, 0, 10, 10), QRect(10, 0, 5, 5)));
        QVERIFY(!RectsOverlap(QRect(0, 0, 10, 10), QRect(3, 3, 0, 0)));
        QVERIFY(RectsOverlap(QRect(0, 0, 10, 10), QRect(2, 2, 3, 3)));
    }
};

// The macro supplies main() with a QApplication, which the widgets and font metrics above need.
// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_MAIN(DrawingTest)
#include "drawing_qtest.moc"
