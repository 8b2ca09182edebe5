#pragma once

// The flat panel: the program's container. It paints itself in one pass: a
// solid fill in Color, a linear gradient from Color to Color2, or "glass"
// (two gradients meeting in the middle, Color at the outer edges and Color2
// along the middle line); Border rings of edge lines on the sides BevelEdges
// holds (top and left in ColorHighLight, bottom and right in ColorShadow);
// and the caption, embossed while disabled. With Transparent it shows the
// parent instead of a fill.
//
// Until set, Color is the parent's colour and Color2 the colour the panel
// had when it was made. A Border above 0 keeps children one pixel clear of
// the edges. Main thread only.

#include "controls/themecolors.h"

#include <QWidget>

#include <optional>

enum class TGradientMode { gmNone, gmLinear, gmGlass };

class TFlatPanel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor ColorHighLight READ colorHighLight WRITE setColorHighLight)
    Q_PROPERTY(QColor ColorShadow READ colorShadow WRITE setColorShadow)
    Q_PROPERTY(QColor Color2 READ color2 WRITE setColor2)
    Q_PROPERTY(QColor Color READ color WRITE setColor)
    Q_PROPERTY(int BevelEdges READ BevelEdges WRITE SetBevelEdges)
    Q_PROPERTY(int Border READ Border WRITE SetBorder)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(bool Horizontal READ Horizontal WRITE SetHorizontal)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    enum ColorIndex { ciHighLight = 0, ciShadow = 1, ciColor2 = 2 };

    explicit TFlatPanel(QWidget *parent = nullptr);

    void SetColors(int index, TColor value);
    TColor Colors(int index) const;
    TColor Color() const;
    void SetColor(TColor value);

    bool Transparent() const { return transparent_; }
    void SetTransparent(bool on);
    TGradientMode Gradient() const { return gradient_; }
    void SetGradient(TGradientMode mode);
    bool Horizontal() const { return horizontal_; }
    void SetHorizontal(bool on);
    int Border() const { return border_; }
    void SetBorder(int width);
    // TBevelEdge bits (controls/theme.h): the sides that get edge lines.
    int BevelEdges() const { return bevelEdges_; }
    void SetBevelEdges(int edges);
    QString Caption() const { return caption_; }
    void SetCaption(const QString &caption);
    Qt::Alignment Alignment() const { return alignment_; }
    void SetAlignment(Qt::Alignment alignment);
    bool ShowCaption() const { return showCaption_; }
    void SetShowCaption(bool on);

    QColor colorHighLight() const;
    void setColorHighLight(const QColor &c);
    QColor colorShadow() const;
    void setColorShadow(const QColor &c);
    QColor color2() const;
    void setColor2(const QColor &c);
    QColor color() const;
    void setColor(const QColor &c);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    TColor colors_[3] = {0x8396A0, 0x8C7D68, 0};
    std::optional<TColor> color_;
    bool transparent_ = false;
    TGradientMode gradient_ = TGradientMode::gmNone;
    bool horizontal_ = false;
    int border_ = 1;
    int bevelEdges_ = 15;
    QString caption_;
    Qt::Alignment alignment_ = Qt::AlignCenter;
    bool showCaption_ = true;
};
