#pragma once

// The flat gauge: a one-pixel frame in ColorBorder around a face in Color,
// the bar in BarColor filled from MinValue to Progress (from the right edge
// in right-to-left layouts), and optionally the percentage centred over it,
// drawn in the font's colour where it stands on the face and in Color where
// it stands on the bar.
//
// Progress always lies within MinValue..MaxValue: the setters clamp, and a
// bound moved past Progress carries it along. Mouse presses and moves are
// passed on as signals, so the window can use a gauge as a position bar.
// Main thread only.

#include "controls/themecolors.h"

#include <QWidget>

#include <optional>

class TFlatGauge : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor ColorBorder READ colorBorder WRITE setColorBorder)
    Q_PROPERTY(QColor BarColor READ barColor WRITE setBarColor)
    Q_PROPERTY(QColor Color READ color WRITE setColor)
    Q_PROPERTY(int MinValue READ MinValue WRITE SetMinValue)
    Q_PROPERTY(int MaxValue READ MaxValue WRITE SetMaxValue)
    Q_PROPERTY(int Progress READ Progress WRITE SetProgress NOTIFY progressChanged)
    Q_PROPERTY(bool ShowText READ ShowText WRITE SetShowText)
public:
    enum ColorIndex { ciBorder = 0, ciBar = 1 };

    explicit TFlatGauge(QWidget *parent = nullptr);

    void SetColors(int index, TColor value);
    TColor Colors(int index) const;
    // The face; until set, the parent's colour.
    TColor Color() const;
    void SetColor(TColor value);

    int MinValue() const { return min_; }
    int MaxValue() const { return max_; }
    int Progress() const { return progress_; }
    bool ShowText() const { return showText_; }
    void SetMinValue(int value);
    void SetMaxValue(int value);
    void SetProgress(int value);
    void SetShowText(bool on);

    // Pixels of the bar filled, and the percentage shown.
    int FilledWidth() const;
    int Percent() const;
    QString Text() const;

    QSize sizeHint() const override { return {145, 25}; }

    QColor colorBorder() const;
    void setColorBorder(const QColor &c);
    QColor barColor() const;
    void setBarColor(const QColor &c);
    QColor color() const;
    void setColor(const QColor &c);

Q_SIGNALS:
    void progressChanged(int progress);
    // The mouse went down, or moved, over the gauge (Buttons held).
    void mousePressed(Qt::MouseButton button, QPoint position);
    void mouseMoved(Qt::MouseButtons buttons, QPoint position);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    TColor colors_[2] = {0x8396A0, 0x996633};
    std::optional<TColor> color_;
    int min_ = 0;
    int max_ = 100;
    int progress_ = 25;
    bool showText_ = true;
};
