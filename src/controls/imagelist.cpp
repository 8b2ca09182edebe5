/*
 * Cuts picture strips into equal frames kept as ARGB images, and hands them out by index as
 * images, icons or direct drawing. Icon and Draw both go through Image, which checks the index and
 * applies the pixel ratio.
 */
#include "controls/imagelist.h"

#include <QPainter>
#include <QPixmap>

void TImageList::SetSize(QSize size)
{
    // Stored frames were cut to the old size, so a real change empties the list and the strips
    // must be added again.
    if (size != size_) {
        size_ = size;
        images_.clear();
    }
}

int TImageList::Add(const QImage &strip, TMask mask)
{
    // An empty frame size must stop here, as a zero width would keep the cutting loop from
    // advancing.
    if (strip.isNull() || size_.isEmpty() || strip.height() < size_.height()) {
        return 0;
    }
    QImage source = strip.convertToFormat(QImage::Format_ARGB32);
    if (mask != TMask::AlphaKept) {
        const QRgb key = mask == TMask::Fuchsia ? qRgb(0xFF, 0x00, 0xFF) : qRgb(0xFF, 0xFF, 0xFF);
        for (int y = 0; y < source.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(source.scanLine(y));
            for (int x = 0; x < source.width(); ++x) {
                // Alpha is ignored in the match, which is exact: a near-fuchsia pixel stays.
                if ((line[x] & 0x00FFFFFFu) == (key & 0x00FFFFFFu)) {
                    line[x] = 0;
                }
            }
        }
    }
    int added = 0;
    // Columns short of a full frame are dropped: a 40-pixel strip at width 16 yields 2 frames.
    // Rows below the frame height are ignored too.
    for (int x = 0; x + size_.width() <= source.width(); x += size_.width()) {
        images_.append(source.copy(x, 0, size_.width(), size_.height()));
        ++added;
    }
    return added;
}

QImage TImageList::Image(int index) const
{
    if (index < 0 || index >= images_.size()) {
        return {};
    }
    QImage image = images_[index];
    image.setDevicePixelRatio(ratio_);
    return image;
}

QIcon TImageList::Icon(int index, const QColor &tint) const
{
    QImage image = Image(index);
    if (image.isNull()) {
        return {};
    }
    // SourceIn keeps each pixel's alpha as the shape and replaces its colour with the tint. The
    // painter ends with this block, before the image is converted.
    if (tint.isValid()) {
        QPainter p(&image);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(QRectF(QPointF(0, 0), LogicalSize()), tint);
    }
    return QIcon(QPixmap::fromImage(image));
}

void TImageList::Draw(QPainter &painter, const QPointF &pos, int index) const
{
    const QImage image = Image(index);
    if (!image.isNull()) {
        painter.drawImage(pos, image);
    }
}
