/*
 * Draws the program's widgets in the light or dark theme and leaves the rest to Qt's Fusion style,
 * which this style wraps. The three draw methods pick out the elements they paint themselves and
 * pass other elements on to QProxyStyle. Colours come first from properties set on the widget,
 * then from the palette of the last applied theme, so a widget without such properties still
 * follows a theme switch. Buttons share one route: the strip image or style decides the face, the
 * option's state decides the frame, and the caption colour is swapped in a copy of the option.
 * Painting changes no widget; it fills one static cache of strip images.
 */
#include "controls/themestyle.h"

#include "controls/flatutils.h"
#include "controls/skins.h"
#include "controls/theme.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolButton>

namespace {

// A colour the painter set on Widget, else Fallback from the palette.
QColor themed(const QWidget *widget, const char *name, TColor fallback)
{
    // A null widget, an unset property or one that holds no valid colour all end at the fallback,
    // so callers may pass any of these without a test of their own.
    if (widget) {
        const QVariant v = widget->property(name);
        if (v.canConvert<QColor>() && v.value<QColor>().isValid()) {
            return v.value<QColor>();
        }
    }
    return ToQColor(fallback);
}

// True for an enabled control that has the focus or the mouse over it. A disabled control stays
// cold even under the mouse, so its frame does not light up.
bool hot(const QStyleOption *option)
{
    return option->state & QStyle::State_Enabled && option->state & (QStyle::State_HasFocus | QStyle::State_MouseOver);
}

// A flat frame one pixel wide on the inside of Rect.
void flatFrame(QPainter *painter, const QRect &rect, const QColor &colour)
{
    // The frame helper takes two TColors for a gradient; giving it the same one twice makes the
    // frame a single colour. A TColor has no alpha, so a translucent colour loses its transparency
    // here.
    const TColor c = FromQColor(colour);
    DrawGradientFrame(*painter, rect, c, c, 1);
}

// Picks the frame colour of edits, memos, combo boxes and spin boxes from the state bits alone,
// which lets a caller force the hot frame by passing a copy of the option with State_HasFocus
// added.
QColor editBorder(const QStyleOption *option, const QWidget *widget)
{
    const TThemeColors &p = ThemeColors();
    if (!(option->state & QStyle::State_Enabled)) {
        return themed(widget, "ColorBorder", p.Border);
    }
    return hot(option) ? themed(widget, "ColorActiveBorder", p.ActiveBorder) : themed(widget, "ColorBorder", p.Border);
}

// Fills a triangle centred in the box. Up is the one direction with a case of its own; any other
// value gives a triangle that points down.
void fillTriangle(QPainter *painter, const QRectF &box, Qt::ArrowType direction, const QColor &colour)
{
    // Half the base and also the full height of the triangle. A box of 20 by 24 gives 20 * 0.3 =
    // 6, so 12 wide and 6 high; below a shorter side of 10 the minimum of 3 takes over.
    const double size = std::max(3.0, std::min(box.width(), box.height()) * 0.3);
    const QPointF c = box.center();
    QPainterPath path;
    switch (direction) {
    case Qt::UpArrow:
        path.moveTo(c.x() - size, c.y() + size / 2);
        path.lineTo(c.x() + size, c.y() + size / 2);
        path.lineTo(c.x(), c.y() - size / 2);
        break;
    default:
        path.moveTo(c.x() - size, c.y() - size / 2);
        path.lineTo(c.x() + size, c.y() - size / 2);
        path.lineTo(c.x(), c.y() + size / 2);
        break;
    }
    path.closeSubpath();
    // Save and restore keep antialiasing from leaking into the caller's later fills and one-pixel
    // frames, which have to stay sharp.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(path, colour);
    painter->restore();
}

// A button's strip: the one the painter gave it, else the one its Tag
// stands for (buttons made after the theme was applied); at the screen's
// scale, so that it lands 1:1 on its pixels.
QImage stripOf(const QWidget *widget)
{
    if (!widget) {
        return {};
    }
    // An unset property converts to a null image, which leads on to the choice by Tag.
    QImage strip = widget->property("ImgNormal").value<QImage>();
    if (strip.isNull()) {
        const int tag = TagOf(widget);
        const bool dark = ThemeIsDark();
        int id = 0;
        if (tag >= 91 && tag <= 98) {
            id = dark ? TSkinId::ActionStripDark : TSkinId::ActionStripLight;
        } else if (tag == 2) {
            id = dark ? TSkinId::FieldSwitchStripDark : TSkinId::FieldSwitchStripLight;
        }
        if (id == 0) {
            return {};
        }
        // Loaded strips are kept for the life of the program. The light and dark strips have
        // different ids, so a theme switch picks another entry and nothing has to be cleared. The
        // hash has no lock, so this must stay on the thread that paints.
        static QHash<int, QImage> strips;
        auto it = strips.find(id);
        if (it == strips.end()) {
            it = strips.insert(id, SkinImage(id));
        }
        strip = *it;
    }
    // Set on the local copy at each call: the cached image keeps its own ratio, and a widget moved
    // to a screen of another scale gets the right one at its next paint.
    strip.setDevicePixelRatio(SkinRatio(widget->devicePixelRatioF()));
    return strip;
}

// The frame of a four-frame strip for a button's state.
int stripFrame(const QStyleOption *option)
{
    // The order of the tests is the priority: disabled, then down, then hover. A checked button
    // under the mouse gives frame 2, not 1, and a checked but disabled one gives 3.
    if (!(option->state & QStyle::State_Enabled)) {
        return 3;
    }
    if (option->state & (QStyle::State_Sunken | QStyle::State_On)) {
        return 2;
    }
    return option->state & QStyle::State_MouseOver ? 1 : 0;
}

// A button's face: its strip, or the link style's fill, or the default
// style's framed face.
void buttonPanel(const QStyleOption *option, QPainter *painter, const QWidget *widget)
{
    const QImage strip = stripOf(widget);
    const int frame = stripFrame(option);
    if (!strip.isNull()) {
        // A transparent button at rest paints nothing, so what lies behind it shows; its hover,
        // down and disabled frames are still drawn.
        if (frame == 0 && widget->property("Transparent").toBool()) {
            return;
        }
        DrawSkinFrame(*painter, option->rect, strip, frame, widget->property("Stretch").toBool());
        return;
    }
    const bool dark = ThemeIsDark();
    const TXButtonStyle style = widget ? ButtonStyleOf(widget) : TXButtonStyle::bsDefault;
    // The widget is not null in this branch, since a null one was given the default style above.
    if (style != TXButtonStyle::bsDefault) {
        const QVariant back = widget->property("ColorBackground");
        if (back.isValid()) {
            painter->fillRect(option->rect, back.value<QColor>());
        }
        // The veil is the caption colour at low opacity, 22 of 255 (about 9%) for hover and 38
        // (about 15%) for down. Taken from the text colour, it darkens a face with dark text and
        // lightens one with light text. At rest and disabled there is no veil.
        if (frame == 1 || frame == 2) {
            QColor veil = option->palette.color(QPalette::ButtonText);
            veil.setAlpha(frame == 1 ? 22 : 38);
            painter->fillRect(option->rect, veil);
        }
        return;
    }
    // These literals are TColors with red in the low byte: 0xEEE9E2 is red E2, green E9, blue EE.
    // They must go through ToQColor, as a QColor built straight from the number would swap red and
    // blue.
    TColor brush = dark ? 0x584D41 : 0xEEE9E2;
    TColor pen = dark ? 0xA29480 : 0xC7B9A5;
    if (frame == 3) {
        brush = dark ? 0x5E5243 : ShadowColor(0xEEE9E2, -15);
    } else if (frame == 2) {
        brush = dark ? 0x464033 : 0xFFE7BF;
        pen = dark ? 0xF2B124 : 0xD9992B;
    } else if (frame == 1 || (option->state & QStyle::State_HasFocus)) {
        // Keyboard focus gives the same look as hover. It is tested last, so a focused button that
        // is disabled or held down keeps the colours of that state.
        brush = dark ? 0x584E3F : 0xFAEDD5;
        pen = dark ? 0xCC7A00 : 0xF0A930;
    }
    painter->fillRect(option->rect, ToQColor(brush));
    DrawGradientFrame(*painter, option->rect, pen, pen, 1);
}

// The caption colour of a button in its state.
QPalette captionPalette(const QStyleOption *option, const QWidget *widget)
{
    QPalette palette = option->palette;
    // A disabled button keeps the option's palette, so its greyed text is not replaced by a hover
    // or down colour.
    if (!widget || !(option->state & QStyle::State_Enabled)) {
        return palette;
    }
    const char *name = nullptr;
    // Down wins over hover, as in stripFrame. A pressed button without a ColorDown property keeps
    // its normal caption; it does not fall back to ColorHover.
    if (option->state & (QStyle::State_Sunken | QStyle::State_On)) {
        name = "ColorDown";
    } else if (option->state & QStyle::State_MouseOver) {
        name = "ColorHover";
    }
    if (name) {
        const QVariant c = widget->property(name);
        if (c.isValid()) {
            // Both text roles are set, so the caption changes whichever of the two the base style
            // reads for the label. Setting a role without naming a group changes it in every
            // colour group.
            palette.setColor(QPalette::ButtonText, c.value<QColor>());
            palette.setColor(QPalette::WindowText, c.value<QColor>());
        }
    }
    return palette;
}

// Draws a check box or radio button indicator. Frame, face and mark are first chosen for an
// enabled control and then replaced together when it is disabled, so the hot and pressed colours
// cannot show through.
void checkIndicator(const QStyleOption *option, QPainter *painter, const QWidget *widget, bool radio)
{
    const TThemeColors &p = ThemeColors();
    const bool enabled = option->state & QStyle::State_Enabled;
    QColor frame =
        hot(option) ? themed(widget, "ColorFocused", p.CheckFocused) : themed(widget, "ColorBorder", p.CheckBorder);
    QColor face = option->state & QStyle::State_Sunken ? themed(widget, "ColorDown", p.CheckDown)
                                                       : option->palette.color(QPalette::Base);
    QColor mark = themed(widget, radio ? "ColorDot" : "ColorCheck", p.CheckMark);
    if (!enabled) {
        frame = option->palette.color(QPalette::Disabled, QPalette::WindowText);
        mark = frame;
        face = option->palette.color(QPalette::Disabled, QPalette::Base);
    }
    // A square of the indicator's shorter side, centred.
    const int side = std::min(option->rect.width(), option->rect.height());
    // With a rectangle of 17 by 13 the side is 13 and the box starts (17 - 13) / 2 = 2 pixels in
    // from the left.
    const QRect box(option->rect.x() + (option->rect.width() - side) / 2,
                    option->rect.y() + (option->rect.height() - side) / 2, side, side);
    painter->save();
    if (radio) {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(frame, 1));
        painter->setBrush(face);
        // The half-pixel inset puts the middle of the one-pixel pen on pixel centres, so the
        // antialiased circle stays crisp and inside the box.
        painter->drawEllipse(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5));
        if (option->state & QStyle::State_On) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(mark);
            painter->drawEllipse(QRectF(box).center(), side * 0.22, side * 0.22);
        }
    } else {
        painter->fillRect(box, face);
        flatFrame(painter, box, frame);
        // The marks are laid out on a grid of 13 units. At a side of 26, u is 2 and the tick runs
        // from (6, 13) through (11, 18) to (20, 8), so it scales with the indicator.
        const double u = side / 13.0;
        // Tested before State_On, so a partly checked box shows the bar rather than the tick.
        if (option->state & QStyle::State_NoChange) {
            painter->fillRect(QRectF(box.x() + 3 * u, box.y() + 5.5 * u, 7 * u, 2 * u), mark);
        } else if (option->state & QStyle::State_On) {
            painter->setRenderHint(QPainter::Antialiasing);
            QPainterPath tick;
            tick.moveTo(box.x() + 3 * u, box.y() + 6.5 * u);
            tick.lineTo(box.x() + 5.5 * u, box.y() + 9 * u);
            tick.lineTo(box.x() + 10 * u, box.y() + 4 * u);
            painter->setPen(QPen(mark, std::max(1.5, 1.8 * u), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter->drawPath(tick);
        }
    }
    painter->restore();
}

} // namespace

// The proxy takes ownership of the Fusion style created here.
TThemeStyle::TThemeStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

// Gives the palette for dialogs in the current theme: SurfaceAlt when dark, Surface when light. It
// reads the shared theme colours at the time of the call, so the theme has to be filled first for
// the result to match it.
QPalette TThemeStyle::standardPalette() const
{
    const TThemeColors &p = ThemeColors();
    const bool dark = ThemeIsDark();
    return ThemeQPalette(p, dark, dark ? p.SurfaceAlt : p.Surface);
}

int TThemeStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    if (metric == PM_ToolBarItemSpacing) {
        return 0;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void TThemeStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    // The hot frame follows the mouse as well as the focus.
    if (qobject_cast<QLineEdit *>(widget) || qobject_cast<QAbstractSpinBox *>(widget) ||
        qobject_cast<QComboBox *>(widget) || qobject_cast<QAbstractButton *>(widget)) {
        // Makes Qt repaint the widget when the mouse enters or leaves. Without it a hover look
        // could appear late or stay behind after the mouse has gone.
        widget->setAttribute(Qt::WA_Hover);
    }
}

void TThemeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                const QWidget *widget) const
{
    switch (element) {
    case PE_PanelLineEdit:
        // A line edit without a frame, such as the one inside an editable combo box or a spin box,
        // goes to the base style, so no second frame appears within the outer control's own.
        if (const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option); frame && frame->lineWidth > 0) {
            painter->fillRect(option->rect, option->palette.brush(QPalette::Base));
            flatFrame(painter, option->rect, editBorder(option, widget));
            return;
        }
        break;
    case PE_FrameLineEdit:
        flatFrame(painter, option->rect, editBorder(option, widget));
        return;
    case PE_Frame: {
        // Lists take their BorderColor; memos turn hot like edits.
        const TThemeColors &p = ThemeColors();
        QColor colour = themed(widget, "BorderColor", p.Border);
        // Having a ColorActiveBorder is what marks a widget as one that turns hot. Its resting
        // colour then comes from ColorBorder, and BorderColor no longer counts.
        if (widget && widget->property("ColorActiveBorder").isValid()) {
            colour = editBorder(option, widget);
        }
        flatFrame(painter, option->rect, colour);
        return;
    }
    case PE_IndicatorCheckBox:
    case PE_IndicatorItemViewItemCheck:
        // Item checks in a view pass no widget, because the view's own properties, such as
        // ColorBorder, describe the view and not the check boxes in its rows. These indicators use
        // the theme palette instead.
        checkIndicator(option, painter, element == PE_IndicatorCheckBox ? widget : nullptr, false);
        return;
    case PE_IndicatorRadioButton:
        checkIndicator(option, painter, widget, true);
        return;
    case PE_PanelButtonTool:
    case PE_PanelButtonCommand:
        buttonPanel(option, painter, widget);
        return;
    case PE_PanelButtonBevel:
        buttonPanel(option, painter, widget);
        return;
    case PE_IndicatorToolBarSeparator: {
        const QColor c = ToQColor(ThemeColors().GridLine);
        const QRect r = option->rect;
        // The state gives the direction of the tool bar, so a horizontal bar gets a vertical line.
        // It stops 3 pixels short at both ends: in a height of 24 the line is 18 long.
        if (option->state & State_Horizontal) {
            painter->fillRect(QRect(r.center().x(), r.top() + 3, 1, r.height() - 6), c);
        } else {
            painter->fillRect(QRect(r.left() + 3, r.center().y(), r.width() - 6, 1), c);
        }
        return;
    }
    case PE_IndicatorToolBarHandle:
        // Returning without drawing leaves the handle's area as the tool bar painted it.
        return;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void TThemeStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                              const QWidget *widget) const
{
    switch (element) {
    case CE_ToolButtonLabel:
    case CE_PushButtonLabel: {
        if (const auto *tool = qstyleoption_cast<const QStyleOptionToolButton *>(option)) {
            // The option is const, so the caption colour goes into a copy of the full derived
            // type. A copy of the plain QStyleOption would lose the text and icon the base style
            // needs.
            QStyleOptionToolButton copy(*tool);
            copy.palette = captionPalette(option, widget);
            QProxyStyle::drawControl(element, &copy, painter, widget);
            return;
        }
        if (const auto *push = qstyleoption_cast<const QStyleOptionButton *>(option)) {
            QStyleOptionButton copy(*push);
            copy.palette = captionPalette(option, widget);
            QProxyStyle::drawControl(element, &copy, painter, widget);
            return;
        }
        break;
    }
    case CE_PushButtonBevel:
        buttonPanel(option, painter, widget);
        return;
    case CE_ShapedFrame:
        if (const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option)) {
            // Separator lines become a single pixel through the middle of the rectangle, whatever
            // line width the frame asks for. Other shapes go on to the base style.
            if (frame->frameShape == QFrame::HLine || frame->frameShape == QFrame::VLine) {
                const QColor c = themed(widget, "PenColor", ThemeColors().Line);
                const QRect r = option->rect;
                if (frame->frameShape == QFrame::HLine) {
                    painter->fillRect(QRect(r.left(), r.center().y(), r.width(), 1), c);
                } else {
                    painter->fillRect(QRect(r.center().x(), r.top(), 1, r.height()), c);
                }
                return;
            }
        }
        break;
    case CE_ToolBar: {
        const TThemeColors &p = ThemeColors();
        const QColor top = themed(widget, "Color", FromQColor(option->palette.color(QPalette::Window)));
        // Without a Color2 the bottom colour equals the top one, and the gradient becomes a plain
        // fill.
        const QColor bottom = themed(widget, "Color2", FromQColor(top));
        const TColor colours[] = {FromQColor(top), FromQColor(bottom)};
        FillGradientRect(*painter, option->rect, false, colours);
        const QRect r = option->rect;
        // Drawn after the fill so that it stays visible. QRect::bottom() is the last row inside
        // the rectangle, so the line does not spill below the bar.
        painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), themed(widget, "ColorShadow", p.Border));
        return;
    }
    case CE_Splitter: {
        painter->fillRect(option->rect, option->palette.color(QPalette::Window));
        return;
    }
    case CE_HeaderSection: {
        const TThemeColors &p = ThemeColors();
        const QRect r = option->rect;
        painter->fillRect(r, option->palette.color(QPalette::Button));
        painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), ToQColor(p.Border));
        // The divider between columns sits on the section's last pixel column and leaves 3 pixels
        // free above and below.
        painter->fillRect(QRect(r.right(), r.top() + 3, 1, r.height() - 6), ToQColor(p.GridLine));
        return;
    }
    case CE_HeaderEmptyArea:
        // Same face and bottom line as a section, so the header looks continuous past its last
        // column.
        painter->fillRect(option->rect, option->palette.color(QPalette::Button));
        painter->fillRect(QRect(option->rect.left(), option->rect.bottom(), option->rect.width(), 1),
                          ToQColor(ThemeColors().Border));
        return;
    default:
        break;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

// Paints combo boxes and spin boxes whole and puts a face under tool buttons. Within each control
// the order matters: the base fill first, then the arrow zones, and the frame last, since the
// earlier fills reach the edge and would cover it.
void TThemeStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                                     const QWidget *widget) const
{
    const TThemeColors &p = ThemeColors();
    switch (control) {
    case CC_ComboBox:
        if (const auto *combo = qstyleoption_cast<const QStyleOptionComboBox *>(option)) {
            const QRect arrow = subControlRect(CC_ComboBox, combo, SC_ComboBoxArrow, widget);
            painter->fillRect(option->rect, option->palette.brush(QPalette::Base));
            painter->fillRect(arrow, themed(widget, "ColorArrowBackground", p.ArrowBackground));
            fillTriangle(painter, arrow, Qt::DownArrow, themed(widget, "ColorArrow", p.Arrow));
            QStyleOption frame(*option);
            // State_On means the list is open. Adding the focus bit to a copy keeps the frame hot
            // meanwhile, even if the focus has moved to the list. editBorder reads nothing but the
            // state here, so a plain QStyleOption is enough.
            if (combo->state & State_On) {
                frame.state |= State_HasFocus;
            }
            flatFrame(painter, option->rect, editBorder(&frame, widget));
            return;
        }
        break;
    case CC_SpinBox:
        if (const auto *spin = qstyleoption_cast<const QStyleOptionSpinBox *>(option)) {
            painter->fillRect(option->rect, option->palette.brush(QPalette::Base));
            const QColor arrowColour = themed(widget, "ColorArrow", p.Arrow);
            for (const auto &[sub, direction] :
                 {std::pair{SC_SpinBoxUp, Qt::UpArrow}, std::pair{SC_SpinBoxDown, Qt::DownArrow}}) {
                // Buttons the option does not ask for are skipped, and with NoButtons both are,
                // which leaves just the base fill and the frame.
                if (!(spin->subControls & sub) || spin->buttonSymbols == QAbstractSpinBox::NoButtons) {
                    continue;
                }
                const QRect r = subControlRect(CC_SpinBox, spin, sub, widget);
                QColor back = ToQColor(p.ArrowBackground);
                // Both halves share one sunken state, so the active sub-control tells which of
                // them is being pressed.
                if (spin->activeSubControls == sub && (spin->state & State_Sunken)) {
                    back = ToQColor(p.CheckDown);
                }
                painter->fillRect(r, back);
                fillTriangle(painter, r, direction, arrowColour);
            }
            if (spin->frame) {
                flatFrame(painter, option->rect, editBorder(option, widget));
            }
            return;
        }
        break;
    case CC_ToolButton:
        if (const auto *tool = qstyleoption_cast<const QStyleOptionToolButton *>(option)) {
            // Our face in every state; Fusion then adds the label, the menu
            // arrow and the focus, without a face of its own.
            QStyleOptionToolButton panel(*tool);
            // The face covers the button part alone; when the tool button has a separate menu
            // part, that lies outside this rectangle.
            panel.rect = subControlRect(CC_ToolButton, tool, SC_ToolButton, widget);
            const bool autoRaise = tool->state & State_AutoRaise;
            const bool skinned = !stripOf(widget).isNull();
            const bool link = widget && ButtonStyleOf(widget) != TXButtonStyle::bsDefault;
            // A flat button of the default style gets a face while it is hovered, pressed or
            // checked and stays bare otherwise. Skinned and link buttons go to buttonPanel in
            // every state, as they have a look at rest too.
            if (skinned || link || !autoRaise || (tool->state & (State_MouseOver | State_Sunken | State_On))) {
                buttonPanel(&panel, painter, widget);
            }
            QStyleOptionToolButton rest(*tool);
            // The caption colour is chosen from the untouched option, because the hover and down
            // bits it depends on are cleared from the copy next. With them gone, the label step in
            // drawControl keeps this palette as it is.
            rest.palette = captionPalette(option, widget);
            // These are the states for which a base style draws a panel; clearing them and marking
            // the button as flat keeps a second face from covering the one just painted.
            rest.state &= ~(State_Raised | State_Sunken | State_On | State_MouseOver);
            rest.state |= State_AutoRaise;
            QProxyStyle::drawComplexControl(control, &rest, painter, widget);
            return;
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}
