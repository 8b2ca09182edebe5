/*
 * Draws progress as a row of lit blocks, or one moving block. Both modes share moving_: negative
 * means the lit count is drawn, and SetLit switches back to that.
 */
#include "ui/main/segmentbar.h"

#include <QPainter>
#include <QScreen>

#include <cmath>

TSegmentBar::TSegmentBar(QWidget *parent) : QWidget(parent)
{
    const QScreen *screen = this->screen();
    segment_ = SegmentWidth(screen ? screen->logicalDotsPerInch() / 96.0 : 1.0);
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int TSegmentBar::SegmentWidth(double dpiScale)
{
    // A scale of 1.25 gives 8.75, so 8 pixels. At least 2 are kept, since one pixel of each
    // segment is the gap.
    return std::max(2, static_cast<int>(std::floor(7 * dpiScale)));
}

int TSegmentBar::LitSegments(int pos, int max)
{
    if (max == 0) {
        max = 100;
    }
    const double n = std::nearbyint(static_cast<double>(pos) / max * kSegments);
    return std::clamp(static_cast<int>(n), 0, kSegments);
}

int TSegmentBar::Percent(int pos, int max)
{
    if (max == 0) {
        max = 100;
    }
    // Halves round to the even number by default: 1 of 8 is 12.5 and gives 12. Unlike LitSegments,
    // the result is not clamped.
    return static_cast<int>(std::nearbyint(static_cast<double>(pos) / max * 100));
}

int TSegmentBar::SegmentCount() const
{
    return width() / segment_;
}

QSize TSegmentBar::sizeHint() const
{
    return {kSegments * segment_ + 3, 10};
}

void TSegmentBar::SetLit(int count)
{
    if (moving_ < 0 && count == lit_) {
        return;
    }
    moving_ = -1;
    lit_ = count;
    update();
}

void TSegmentBar::SetMoving(int position)
{
    moving_ = position;
    update();
}

void TSegmentBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor background(0x45, 0x5C, 0x69);
    const QColor litColor(0x62, 0xD3, 0xF7);
    p.fillRect(rect(), background);
    const int h = height() - 4;
    auto segment = [&](int i) { p.fillRect(i * segment_ + 2, 2, segment_ - 1, h, litColor); };
    if (moving_ >= 0) {
        // Positions count from 1; 0 leaves the bar empty.
        if (moving_ > 0) {
            segment(moving_ - 1);
        }
        return;
    }
    for (int i = 0; i < lit_; ++i) {
        segment(i);
    }
}
