#pragma once

// A list of equal-sized pictures cut from strips, as the skins and the
// controls index them (a button's image, a list's row icon, a check-box
// state). The pictures are held at the pixel size of the screen scale they
// were drawn for: DevicePixelRatio tells Qt so, and it draws them 1:1 on
// such a screen, in logical pixels everywhere.

#include <QIcon>
#include <QImage>
#include <QList>
#include <QSize>

class QPainter;

class TImageList {
public:
    // How a strip marks its see-through pixels: by its alpha channel, or by
    // one colour (fuchsia $FF00FF or white) that becomes transparent.
    enum class TMask { AlphaKept, Fuchsia, White };

    void Clear() { images_.clear(); }
    // The size of each picture in pixels; changing it empties the list.
    void SetSize(QSize size);
    QSize Size() const { return size_; }
    // The screen scale the pictures are drawn for (1.0, 1.25, 1.5, 2).
    void SetDevicePixelRatio(double ratio) { ratio_ = ratio; }
    double DevicePixelRatio() const { return ratio_; }
    // The size the pictures take on screen, in logical pixels.
    QSizeF LogicalSize() const { return QSizeF(size_) / ratio_; }
    int Count() const { return int(images_.size()); }

    // Cuts Strip into pictures of the list's size, left to right (a last
    // piece narrower than the size is dropped), and adds them; returns how
    // many it added.
    int Add(const QImage &strip, TMask mask);

    // Picture Index (a null image when out of range), with the list's ratio.
    QImage Image(int index) const;
    // The picture as an icon; with a valid Tint its shape (its alpha) painted
    // in that colour, for the single-colour glyphs.
    QIcon Icon(int index, const QColor &tint = QColor()) const;
    // Draws picture Index with its top-left corner at Pos (logical pixels).
    void Draw(QPainter &painter, const QPointF &pos, int index) const;

private:
    QSize size_{16, 16};
    double ratio_ = 1.0;
    QList<QImage> images_;
};
