#pragma once

#include <QWidget>

// The status bar's progress picture: 17 segments of 7 px (scaled with the
// screen), lit from the left for a fraction, or a single moving segment for
// work of unknown length.
class TSegmentBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSegments = 17;

    explicit TSegmentBar(QWidget *parent = nullptr);

    // The segment width for a scale of screen pixels per inch / 96.
    static int SegmentWidth(double dpiScale);
    // The number of lit segments for step Pos of Max (Max 0 counts as 100),
    // rounded half to even.
    static int LitSegments(int pos, int max);
    // The percentage shown beside it, rounded the same way.
    static int Percent(int pos, int max);

    void SetLit(int count);       // a fraction: Count segments from the left
    void SetMoving(int position); // one segment, Position - 1; 0 shows none
    int Lit() const { return lit_; }
    int Moving() const { return moving_; }
    int SegmentCount() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int segment_ = 7;
    int lit_ = 0;
    int moving_ = -1; // -1: the fraction is shown
};
