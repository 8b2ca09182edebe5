#pragma once

// Drawing routines shared by the flat controls, the skins and the custom
// drawing of the lists: a two-colour gradient, a ring frame in a top-left and
// a bottom-right colour, a parent's background under a see-through control,
// the layout of a picture and a caption inside a button face, and two small
// comparisons. Free functions on a painter the caller owns; no state; main
// thread.
//
// Rectangles are Qt's: right() and bottom() are the last pixel column and
// row inside. Integer divisions truncate towards zero, as the layout rules
// were worked out with.

#include "controls/themecolors.h"

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <span>

class QFontMetrics;
class QPainter;
class QWidget;

enum class TCheckBoxLayout { checkboxLeft, checkboxRight };
enum class TRadioButtonLayout { radioLeft, radioRight };
// Where a button's picture stands beside its caption.
enum class TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

// Fills Rect with a linear gradient from Colors[0] to Colors[1], left to
// right when Horizontal, else top to bottom. The first column (row) takes
// Colors[0] and the last Colors[1] exactly; between them each channel runs
// linearly on 16 bits (the 8-bit value shifted left by 8), truncated, and is
// drawn by its high byte. Colours after the second are ignored. With fewer
// than two colours it draws nothing and returns false.
bool FillGradientRect(QPainter &painter, const QRect &rect, bool horizontal, std::span<const TColor> colors);

// Draws Width nested one-pixel rings inside Rect, the outermost on its edge:
// the top and left sides in TopColor, the right and bottom sides (their
// corners included) in BottomColor. Light over dark gives a raised edge,
// dark over light a sunken one, equal colours a plain frame. Rings that no
// longer fit are not drawn.
void DrawGradientFrame(QPainter &painter, QRect rect, TColor topColor, TColor bottomColor, int width);

// Paints the part of Control's parent that lies under Control into Painter
// (in Control's coordinates): the parent's background and its own painting,
// not its other children. Nothing without a parent.
void DrawParentBackground(const QWidget *control, QPainter &painter);

// Where a button's caption and picture go inside Client.
struct TButtonLayoutResult {
    QRect textBounds; // the caption's rectangle; zero-sized without a caption
    QPoint glyphPos;  // the picture's top-left corner
};
// Metrics measure the caption as one line. GlyphSize is the size of the whole
// picture, NumGlyphs (1..4) frames side by side; an empty size means no
// picture. Spacing (between picture and caption) and Margin (from the edge)
// of -1 are worked out: both -1 share the free room in three; one given, the
// other takes what is left. Spacing is 0 when there is no caption or no
// picture. Negative results stand: a caption wider than the client puts the
// picture left of it.
TButtonLayoutResult CalcButtonLayout(const QFontMetrics &metrics, const QRect &client, TButtonLayout layout,
                                     int spacing, int margin, QSize glyphSize, int numGlyphs, const QString &caption);

// A filled triangle pointing Direction (Qt::UpArrow, DownArrow, LeftArrow,
// RightArrow) whose bounding square of 2 * Size + 1 pixels starts at Origin:
// the base row (or column) is 2 * Size + 1 pixels long, the tip Size pixels
// from it. Drawn pixel row by pixel row, so it is crisp at any scale.
void DrawArrow(QPainter &painter, Qt::ArrowType direction, QPoint origin, int size, const QColor &colour);

// A when the low 16 bits of A, read unsigned, are at most those of B; else B.
// The whole value comes back, not its low 16 bits.
int MinWord(int a, int b);
// The two rectangles have a non-empty intersection.
bool RectsOverlap(const QRect &a, const QRect &b);
