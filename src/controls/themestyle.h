#pragma once

// The theme's look for the standard widgets that stand in for the program's
// own controls: flat one-pixel frames that turn ActiveBorder while the
// widget is hot (focused or under the mouse), flat combo boxes with a shaded
// arrow zone, flat check boxes and radio buttons, buttons drawn from a skin
// strip ("ImgNormal") or in the default and link styles, tool bars filled
// with their two-colour gradient, flat headers and splitters.
//
// It reads the colours the theme painter set on each widget (the properties
// named in controls/theme.h: ColorBorder, ColorActiveBorder, ColorArrow,
// ColorHover, ...) and falls back on the current palette where a widget has
// none, so an unthemed widget still matches. Everything else is Fusion's.

#include <QProxyStyle>

class TThemeStyle : public QProxyStyle {
    Q_OBJECT
public:
    TThemeStyle();

    QPalette standardPalette() const override;
    // Tool bars set their buttons side by side.
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    void polish(QWidget *widget) override;
    using QProxyStyle::polish;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
};
