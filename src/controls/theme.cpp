/*
 * Decides the colours of each widget in a form from its class, object name and tag, and hands them
 * over as properties and palette roles. ThemeAssignmentFor collects the values in a set of
 * optional fields, and DeliverThemeAssignment makes the captions readable and writes them to the
 * widget. ApplyTheme runs this pair over a form's descendants after setting the application's
 * style and the form's own palette, and SwitchTheme does so for the open windows. The current
 * palette and the dark flag are shared by the whole program and are replaced together by
 * InstallTheme and ApplyTheme.
 */
#include "controls/theme.h"

#include "controls/skins.h"
#include "controls/themestyle.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

namespace {

// A local static is built on first use, so the colours can be asked for at any time; until a theme
// is set they are the light ones. Callers get a reference, so assigning to it also changes what
// ThemeColors handed out earlier.
TThemeColors &currentPalette()
{
    static TThemeColors palette = ThemePalette(false);
    return palette;
}

// This has to change together with currentPalette, or ThemeIsDark would contradict the colours.
bool &currentDark()
{
    static bool dark = false;
    return dark;
}

// The list selection of the trees, blended over their face.
constexpr TColor kFocusedSelection = 0xFFC68C;

bool startsWith(const QString &name, const char *prefix)
{
    return name.startsWith(QLatin1String(prefix), Qt::CaseSensitive);
}

bool is(const QWidget *w, const char *ownClass)
{
    // The test goes by class name through the meta-object chain, so a derived class matches as
    // well, and the own controls need not be included here.
    return w->inherits(ownClass);
}

// The class tests: an own control by its class, or the standard widget that
// stands for it until it exists.
bool isButtonedEdit(const QWidget *w)
{
    return is(w, "TFlatButtonedEdit");
}
bool isFlatEdit(const QWidget *w)
{
    // A buttoned edit built on QLineEdit would pass the second test too, so it is excluded there
    // and keeps its own rules.
    return is(w, "TFlatEdit") || (is(w, "QLineEdit") && !isButtonedEdit(w));
}
bool isMemo(const QWidget *w)
{
    return is(w, "TFlatMemo") || is(w, "QPlainTextEdit") || is(w, "QTextEdit");
}
bool isCombo(const QWidget *w)
{
    return is(w, "TFlatComboBox") || is(w, "QComboBox");
}
bool isCheckBox(const QWidget *w)
{
    return is(w, "TFlatCheckBox") || is(w, "QCheckBox");
}
bool isRadio(const QWidget *w)
{
    return is(w, "TFlatRadioButton") || is(w, "QRadioButton");
}
bool isSpinEdit(const QWidget *w)
{
    return is(w, "TFlatSpinEditInteger") || is(w, "QAbstractSpinBox");
}
bool isGauge(const QWidget *w)
{
    return is(w, "TFlatGauge") || is(w, "QProgressBar");
}
bool isButton(const QWidget *w)
{
    return is(w, "TXGButton") || is(w, "QToolButton") || is(w, "QPushButton");
}
bool isLabel(const QWidget *w)
{
    return is(w, "QLabel");
}
bool isShape(const QWidget *w)
{
    if (is(w, "TShape")) {
        return true;
    }
    const auto *frame = qobject_cast<const QFrame *>(w);
    // The exact class is compared because labels, scroll areas and others derive from QFrame too;
    // only a bare frame drawn as a line counts as a shape.
    return frame && frame->metaObject() == &QFrame::staticMetaObject &&
           (frame->frameShape() == QFrame::HLine || frame->frameShape() == QFrame::VLine);
}
// A named container stands for a flat panel: a plain widget, frame, tool bar
// or status bar with a name of the program's own.
bool isPanel(const QWidget *w)
{
    if (is(w, "TFlatPanel")) {
        return true;
    }
    // Comparing the meta-objects themselves keeps derived controls out. A subclass without
    // Q_OBJECT shares its base's meta-object, though, and does pass.
    const QMetaObject *m = w->metaObject();
    const bool container = m == &QWidget::staticMetaObject || m == &QFrame::staticMetaObject ||
                           m == &QToolBar::staticMetaObject || m == &QStatusBar::staticMetaObject;
    const QString name = w->objectName();
    // Unnamed containers and those with Qt's "qt_" names are mostly inner parts of other widgets,
    // so they get no panel colours.
    return container && !isShape(w) && !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
}
bool isDrawTree(const QWidget *w)
{
    return is(w, "TVirtualDrawTree");
}
bool isStringTree(const QWidget *w)
{
    // Item views of any sort count here, lists, tables and header views included, unless they are
    // draw trees.
    return is(w, "TVirtualStringTree") || (is(w, "QAbstractItemView") && !isDrawTree(w));
}

int bevelEdgesOf(const QWidget *w)
{
    // The property decides whenever it is set, even to 0, which turns the bevel off for a widget
    // that has a frame. Without it, a framed widget that is not a line counts as bevelled on all
    // edges.
    const QVariant edges = w->property("BevelEdges");
    if (edges.isValid()) {
        return edges.toInt();
    }
    const auto *frame = qobject_cast<const QFrame *>(w);
    if (frame && frame->frameShape() != QFrame::NoFrame && !isShape(w)) {
        return beAll;
    }
    return 0;
}

// Holds a reference to the palette and a pointer to the widget, so it must not outlive the call
// that fills it.
struct TRuleContext {
    const QWidget *w;
    const TThemeColors &p;
    bool dark;
    TColor formColor;
    QString name;
    int tag;
};

// The edits' colours, shared by the edit, memo and spin-edit blocks.
void editColours(const TRuleContext &c, TThemeAssignment &a)
{
    // The face is the same with and without focus, so among these values only the border colour
    // tells the two apart.
    a.ColorActiveBorder = c.p.ActiveBorder;
    a.ColorBorder = c.p.Border;
    a.ColorFlat = c.p.Window;
    a.ColorFocused = c.p.Window;
    a.FontColor = c.p.Text;
}

void checkColours(const TRuleContext &c, TThemeAssignment &a)
{
    // The colour of the mark is left to the caller, since check boxes take it as ColorCheck and
    // radio buttons as ColorDot.
    a.ColorBorder = c.p.CheckBorder;
    a.ColorFocused = c.p.CheckFocused;
    a.Color = c.p.Window;
    a.ColorDown = c.p.CheckDown;
}

void buttonColours(const TRuleContext &c, TThemeAssignment &a)
{
    // The tests are not exclusive: each later one overwrites what an earlier one set, so their
    // order is part of the rules.
    const TThemeColors &p = c.p;
    // ButtonStyleOf treats the same tags, 91 to 98 and 2, as image buttons; the two places have to
    // agree.
    if (c.tag >= 91 && c.tag <= 98) {
        a.ImgNormal = c.dark ? TSkinId::ActionStripDark : TSkinId::ActionStripLight;
    }
    if (c.tag == 2) {
        a.ImgNormal = c.dark ? TSkinId::FieldSwitchStripDark : TSkinId::FieldSwitchStripLight;
    }
    a.Color3 = p.Arrow;
    a.Dark = c.dark;
    if (startsWith(c.name, "tag_tab")) {
        a.ColorBackground = p.SurfaceAlt;
        a.FontColor = p.MutedText;
        a.ColorHover = p.MutedText;
        a.ColorDown = p.MutedText;
    }
    if (startsWith(c.name, "tb_gen") || startsWith(c.name, "btn_set")) {
        a.FontColor = p.Text;
        a.ColorHover = p.StrongText;
        a.ColorDown = p.StrongText;
    }
    if (startsWith(c.name, "tagedsw_")) {
        a.FontColor = p.LabelText;
        a.ColorHover = p.StrongText;
        a.ColorDown = p.StrongText;
    }
    // This looks anywhere in the name and changes only the normal caption. A name such as
    // "tb_gen_tab_1" gets TabCaption here but keeps StrongText for hover and down.
    if (c.name.contains(QLatin1String("_tab_"))) {
        a.FontColor = p.TabCaption;
    }
    if (c.tag == 77) {
        a.ColorBackground = c.dark ? p.Line : 0xF5F1EE;
    }
    // This comes last so that a button in the default style has one caption colour in every state,
    // whatever its name chose above.
    if (ButtonStyleOf(c.w) == TXButtonStyle::bsDefault) {
        a.FontColor = p.Text;
        a.ColorHover = p.Text;
        a.ColorDown = p.Text;
    }
}

void labelColours(const TRuleContext &c, TThemeAssignment &a)
{
    // A label with none of these prefixes gets no values at all and keeps the colours it inherits.
    const TThemeColors &p = c.p;
    if (startsWith(c.name, "lbl_p_") || startsWith(c.name, "lbl_tr_")) {
        a.Color = p.SurfaceAlt;
        a.FontColor = p.LabelText;
    }
    if (startsWith(c.name, "lbl_g_")) {
        a.Color = p.MainBackground;
        a.FontColor = p.LabelText;
    }
    if (startsWith(c.name, "lbl_lnk_")) {
        a.FontColor = p.LinkLabel;
    }
    if (startsWith(c.name, "lbl_title")) {
        a.Color = p.TitleBar;
    }
}

void panelColours(const TRuleContext &c, TThemeAssignment &a)
{
    const TThemeColors &p = c.p;
    const QString &n = c.name;
    // General bevel colours come first, then the ones for a full bevel, then those by name, so a
    // named panel can override both. A panel that no name rule gives a Color keeps its inherited
    // face.
    a.ColorHighLight = p.Line;
    a.ColorShadow = p.Line;
    // All edges must be set; a panel bevelled on some edges only keeps the fainter Line colour.
    if (bevelEdgesOf(c.w) == beAll) {
        a.ColorHighLight = p.Border;
        a.ColorShadow = p.Border;
    }
    if (n == QLatin1String("fltpnl1") || n == QLatin1String("fltpnl2")) {
        a.Color = p.MainBackground;
    }
    if (n == QLatin1String("fltpnl3")) {
        a.ColorHighLight = 0xC58B27;
    }
    if (n == QLatin1String("pnl_tagmode")) {
        a.Color = p.Surface;
        a.ColorHighLight = p.Border;
        a.ColorShadow = p.Border;
    }
    if (n == QLatin1String("fp_refresh_bg") || n == QLatin1String("fp_findmode_bg")) {
        a.Color = p.Window;
        a.ColorHighLight = p.Border;
        a.ColorShadow = p.Border;
    }
    if (n == QLatin1String("fd_tab_srch")) {
        a.Color = p.SurfaceAlt;
        a.ColorHighLight = p.Window;
        a.ColorShadow = p.Window;
    }
    if (n == QLatin1String("fp_proc_sel")) {
        a.Color = p.Window;
    }
    if (startsWith(n, "fpbar_")) {
        a.Color = p.SurfaceAlt;
    }
    if (startsWith(n, "fp_ph_")) {
        a.Color = p.Surface;
    }
    if (n == QLatin1String("tb_navi_path")) {
        a.Color = c.dark ? p.SurfaceAlt : p.Surface;
    }
    if (n == QLatin1String("P_find")) {
        a.Color = p.SurfaceAlt;
    }
    if (n == QLatin1String("tb_navi_main")) {
        if (c.dark) {
            a.Color2 = p.SurfaceAlt;
            a.Color = p.SurfaceAlt;
        } else {
            a.Color = 0xF5F1EE;
            a.Color2 = 0xE5E0D5;
        }
        // Only the shadow is changed; the highlight keeps the value chosen at the top.
        a.ColorShadow = p.Border;
    }
}

void treeColours(const TRuleContext &c, TThemeAssignment &a, bool drawTree)
{
    const TThemeColors &p = c.p;
    // A widget without this property reads as false and gets the Window face. When it is true,
    // Color stays unset and delivery leaves the tree's face as it is.
    const bool parentColor = c.w->property("ParentColor").toBool();
    if (drawTree) {
        a.BorderColor = p.Border;
        a.FocusedSelectionColor = kFocusedSelection;
        a.FocusedSelectionBorderColor = kFocusedSelection;
        a.TreeLineColor = p.StrongText;
        a.SelectionBlendFactor = c.dark ? 98 : 128;
        if (!parentColor) {
            a.Color = p.Window;
        }
        // A draw tree is given no caption and no grid colour, so the lines below are for string
        // trees only.
        return;
    }
    a.FocusedSelectionColor = kFocusedSelection;
    a.FocusedSelectionBorderColor = kFocusedSelection;
    a.BorderColor = p.Border;
    a.TreeLineColor = p.StrongText;
    a.FontColor = p.Text;
    a.SelectionBlendFactor = 128;
    if (!parentColor) {
        a.Color = p.Window;
    }
    a.GridLineColor = c.dark ? p.GridLine : 0xE9E9E9;
}

} // namespace

const TThemeColors &ThemeColors()
{
    // The reference stays valid but its contents change with the theme; copy the colours to keep
    // the old ones.
    return currentPalette();
}

bool ThemeIsDark()
{
    return currentDark();
}

void SetTag(QObject *object, int tag)
{
    object->setProperty("Tag", tag);
}

int TagOf(const QObject *object)
{
    // An object that was never given a tag reads as 0, which no rule here tests for.
    return object->property("Tag").toInt();
}

TXButtonStyle ButtonStyleOf(const QObject *button)
{
    // An explicit style comes first and is clamped to the enum's range, so 7 becomes 2. After it
    // the tag decides, then a tool button's auto-raise; what remains, including widgets that are
    // no buttons, is the default style.
    const QVariant style = button->property("Style");
    if (style.isValid()) {
        return TXButtonStyle(std::clamp(style.toInt(), 0, 2));
    }
    const int tag = TagOf(button);
    if ((tag >= 91 && tag <= 98) || tag == 2) {
        return TXButtonStyle::bsImageButton;
    }
    const auto *tool = qobject_cast<const QToolButton *>(button);
    if (tool && tool->autoRaise()) {
        return TXButtonStyle::bsLink;
    }
    return TXButtonStyle::bsDefault;
}

TColor FormColor(const QWidget *form, const TThemeColors &palette, bool dark)
{
    if (form->objectName() == QLatin1String("Main")) {
        return palette.MainBackground;
    }
    return dark ? palette.SurfaceAlt : palette.Surface;
}

TThemeAssignment ThemeAssignmentFor(const QWidget *widget, const TThemeColors &palette, bool dark, TColor formColor)
{
    const TRuleContext c{widget, palette, dark, formColor, widget->objectName(), TagOf(widget)};
    const TThemeColors &p = palette;
    // A field left unset means that delivery does not touch that value. The class tests run one
    // after another without else, so a widget that fits several gets the last value written for
    // each field.
    TThemeAssignment a;
    if (isButtonedEdit(widget)) {
        a.ColorActiveBorder = p.ActiveBorder;
        a.ColorBorder = p.Border;
        a.ColorFlat = p.Window;
        a.ColorFocused = p.Window;
        a.FontColor = p.Text;
        if (c.tag == 4322) {
            a.ColorBorder = p.SurfaceAlt;
            a.ColorFlat = p.SurfaceAlt;
            a.FontColor = p.InfoText;
        }
    }
    if (isFlatEdit(widget)) {
        editColours(c, a);
    }
    if (isMemo(widget)) {
        editColours(c, a);
        // Border and face both take the form's colour, with or without focus, so such a memo looks
        // like text lying directly on the form.
        if (c.tag == 4321) {
            a.ColorActiveBorder = formColor;
            a.ColorBorder = formColor;
            a.ColorFlat = formColor;
            a.ColorFocused = formColor;
            a.FontColor = p.PreviewText;
        }
    }
    if (isCombo(widget)) {
        a.ColorActiveBorder = p.ActiveBorder;
        a.ColorBorder = p.Border;
        a.Color = p.Window;
        a.ColorArrow = p.Arrow;
        a.ColorArrowBackground = p.ArrowBackground;
        a.FontColor = p.Text;
    }
    if (isCheckBox(widget)) {
        checkColours(c, a);
        a.ColorCheck = p.CheckMark;
        a.FontColor = p.Text;
    }
    if (isRadio(widget)) {
        checkColours(c, a);
        a.ColorDot = p.CheckMark;
        a.FontColor = p.Text;
    }
    if (isSpinEdit(widget)) {
        editColours(c, a);
        a.Dark = dark;
    }
    if (isGauge(widget)) {
        a.Color = p.Window;
        a.ColorBorder = dark ? p.Border : 0xFFE7BF;
    }
    if (isButton(widget)) {
        buttonColours(c, a);
    }
    if (isLabel(widget)) {
        labelColours(c, a);
    }
    if (isShape(widget)) {
        a.PenColor = p.Line;
        a.BrushColor = p.Line;
    }
    if (isPanel(widget)) {
        panelColours(c, a);
    }
    // This goes by name alone, whatever the class, and overrides a Color from the panel rules.
    if (c.name == QLatin1String("split2")) {
        a.Color = p.Border;
    }
    if (isStringTree(widget)) {
        treeColours(c, a, false);
    }
    if (isDrawTree(widget)) {
        treeColours(c, a, true);
    }
    return a;
}

QPalette ThemeQPalette(const TThemeColors &p, bool dark, TColor formColor)
{
    QPalette q;
    // Without a group, setColor writes the role for the active, inactive and disabled groups
    // alike.
    auto set = [&q](QPalette::ColorRole role, TColor c) { q.setColor(role, ToQColor(c)); };
    auto setAll = [&q](QPalette::ColorGroup group, QPalette::ColorRole role, TColor c) {
        q.setColor(group, role, ToQColor(c));
    };
    set(QPalette::Window, formColor);
    set(QPalette::WindowText, ReadableOn(p.Text, formColor));
    set(QPalette::Base, p.Window);
    set(QPalette::AlternateBase, dark ? ShadowColor(p.Window, -5) : 0xFAF9FA);
    set(QPalette::Text, ReadableOn(p.Text, p.Window));
    set(QPalette::Button, dark ? p.SurfaceAlt : p.Surface);
    set(QPalette::ButtonText, ReadableOn(p.Text, dark ? p.SurfaceAlt : p.Surface));
    set(QPalette::BrightText, p.StrongText);
    set(QPalette::ToolTipBase, p.Surface);
    set(QPalette::ToolTipText, ReadableOn(p.Text, p.Surface));
    set(QPalette::PlaceholderText, ReadableOn(p.MutedText, p.Window));
    set(QPalette::Link, ReadableOn(p.Link, p.Window));
    set(QPalette::LinkVisited, ReadableOn(p.Link, p.Window));
    // The shades a style draws bevels and frames with.
    set(QPalette::Light, dark ? p.SurfaceAlt : p.Window);
    set(QPalette::Midlight, p.Line);
    set(QPalette::Mid, p.Border);
    set(QPalette::Dark, ShadowColor(p.Border, -30));
    set(QPalette::Shadow, p.Shadow);
    // The list selection: the selection colour blended half over the face.
    const TColor selection = BlendColors(kFocusedSelection, p.Window, 128);
    set(QPalette::Highlight, selection);
    set(QPalette::HighlightedText, ReadableOn(p.Text, selection));
    // Disabled texts fade towards their face (they need not stand out).
    const TColor faded = BlendColors(p.Text, formColor, 110);
    // The disabled entries have to follow the general ones, which would otherwise overwrite them.
    setAll(QPalette::Disabled, QPalette::WindowText, faded);
    setAll(QPalette::Disabled, QPalette::Text, BlendColors(p.Text, p.Window, 110));
    setAll(QPalette::Disabled, QPalette::ButtonText, faded);
    setAll(QPalette::Disabled, QPalette::Highlight, BlendColors(selection, p.Window, 128));
    // In the light theme a disabled field takes the form's colour and so loses its white face; in
    // the dark theme it keeps the normal one.
    setAll(QPalette::Disabled, QPalette::Base, dark ? p.Window : formColor);
    return q;
}

namespace {

// The face a widget's text stands on: its own fill when the rules gave it
// one, else what its parent shows.
TColor faceOf(const QWidget *w, const TThemeAssignment &a)
{
    if (a.ColorBackground && ButtonStyleOf(w) == TXButtonStyle::bsLink) {
        return *a.ColorBackground;
    }
    if (a.ColorFlat) {
        return *a.ColorFlat;
    }
    // For check boxes and radio buttons Color fills the box, while the caption stands on the
    // parent, so they go on to the fallback.
    if (a.Color && !isCheckBox(w) && !isRadio(w)) {
        return *a.Color;
    }
    // This reads the parent's current palette, so a parent must have its theme colours before its
    // children are delivered. A widget without a parent uses its own.
    const QWidget *parent = w->parentWidget() ? w->parentWidget() : w;
    return FromQColor(parent->palette().color(parent->backgroundRole()));
}

bool fillsWithBase(const QWidget *w)
{
    // For these widgets delivery puts the face into the Base role, the one Qt uses behind entered
    // text and list items and inside check boxes.
    return isFlatEdit(w) || isButtonedEdit(w) || isMemo(w) || isCombo(w) || isSpinEdit(w) || isGauge(w) ||
           isStringTree(w) || isDrawTree(w) || isCheckBox(w) || isRadio(w);
}

} // namespace

void DeliverThemeAssignment(QWidget *widget, const TThemeAssignment &assignment)
{
    // Captions are kept readable on the face they stand on.
    TThemeAssignment a = assignment;
    // The face comes from the assignment where it has one, because the widget's own palette still
    // holds the previous colours at this point.
    const TColor back = faceOf(widget, a);
    // Hover and down are caption colours for buttons only. On a check box ColorDown fills the
    // pressed box, so adjusting it for contrast would spoil the fill.
    for (std::optional<TColor> *caption : {&a.FontColor, &a.ColorHover, &a.ColorDown}) {
        if (*caption && (caption == &a.FontColor || isButton(widget))) {
            **caption = ReadableOn(**caption, back);
        }
    }

    // The named colours, as properties.
#define MELODEX_THEME_DELIVER(name)                                                                                    \
    if (a.name) {                                                                                                      \
        widget->setProperty(#name, ToQColor(*a.name));                                                                 \
    }
    // The macro expands once for every colour name, and only values that are set become
    // properties. A property from an earlier delivery therefore stays until a rule sets it again.
    MELODEX_THEME_COLOURS(MELODEX_THEME_DELIVER)
#undef MELODEX_THEME_DELIVER
    if (a.SelectionBlendFactor) {
        widget->setProperty("SelectionBlendFactor", *a.SelectionBlendFactor);
    }
    if (a.Dark) {
        widget->setProperty("Dark", *a.Dark);
    }
    if (a.ImgNormal) {
        // The widget gets the picture itself, not its number, so it needs no access to the
        // resources.
        widget->setProperty("ImgNormal", SkinImage(*a.ImgNormal));
    }

    // Face and text, in the palette roles the widget paints with.
    QPalette q = widget->palette();
    // A widget without any role to change is spared setPalette and the palette change event that
    // follows.
    bool changed = false;
    auto set = [&](QPalette::ColorRole role, TColor c) {
        q.setColor(role, ToQColor(c));
        changed = true;
    };
    // ColorFlat goes before Color, in the same order as faceOf, so the captions were checked
    // against the face that is really set.
    const std::optional<TColor> face = a.ColorFlat ? a.ColorFlat : a.Color;
    if (face) {
        if (fillsWithBase(widget)) {
            set(QPalette::Base, *face);
        } else if (isButton(widget)) {
            set(QPalette::Button, *face);
        } else {
            // A panel may fill with another role than Window.
            const QPalette::ColorRole role =
                widget->backgroundRole() == QPalette::NoRole ? QPalette::Window : widget->backgroundRole();
            set(role, *face);
            if (isPanel(widget) || widget->objectName() == QLatin1String("split2") ||
                startsWith(widget->objectName(), "lbl_title")) {
                // A plain child widget does not paint its background by itself; without this the
                // new colour would sit in the palette unseen.
                widget->setAutoFillBackground(true);
            }
        }
    }
    // Done after the face so that a button's background has the last word on the Button role.
    if (a.ColorBackground && isButton(widget)) {
        set(QPalette::Button, *a.ColorBackground);
    }
    // Widgets differ in the role they take their text from, so all three get the caption colour.
    if (a.FontColor) {
        set(QPalette::WindowText, *a.FontColor);
        set(QPalette::Text, *a.FontColor);
        set(QPalette::ButtonText, *a.FontColor);
    }
    if (a.FocusedSelectionColor) {
        // Base is read from the edited palette, not from the widget, so the selection is mixed
        // with the new face. The face and text steps must therefore come before this one.
        const TColor base = FromQColor(q.color(QPalette::Base));
        // A dark draw tree blends with 98 and the other trees with 128; the latter also applies
        // when no factor is set.
        const TColor selection = BlendColors(*a.FocusedSelectionColor, base, a.SelectionBlendFactor.value_or(128));
        set(QPalette::Highlight, selection);
        set(QPalette::HighlightedText, ReadableOn(FromQColor(q.color(QPalette::Text)), selection));
    }
    if (changed) {
        widget->setPalette(q);
    }
}

namespace {

bool insideOtherDialog(const QWidget *w, const QWidget *form)
{
    // The walk stops at the form, so a dialog that is itself being themed does not count. A dialog
    // window owned by the form does, along with everything inside it, because its form colour
    // differs.
    for (const QWidget *up = w; up && up != form; up = up->parentWidget()) {
        if (up->isWindow() && qobject_cast<const QDialog *>(up)) {
            return true;
        }
    }
    return false;
}

void installStyle(const TThemeColors &palette, bool dark)
{
    // The style is created once; QApplication takes ownership of it, and later calls find it by
    // its type.
    if (!qobject_cast<TThemeStyle *>(QApplication::style())) {
        QApplication::setStyle(new TThemeStyle);
    }
    const QPalette app = ThemeQPalette(palette, dark, dark ? palette.SurfaceAlt : palette.Surface);
    // Setting an application palette notifies the widgets, so an unchanged one is not set again.
    // This keeps the repeated calls during SwitchTheme cheap.
    if (QApplication::palette() != app) {
        QApplication::setPalette(app);
    }
}

} // namespace

void InstallTheme(bool dark)
{
    // Sets the shared colours and the application's look but visits no form; existing widgets get
    // their own colours only from ApplyTheme.
    currentPalette() = ThemePalette(dark);
    currentDark() = dark;
    installStyle(currentPalette(), dark);
}

void ApplyTheme(QWidget *form, bool dark, bool keepFont)
{
    Q_UNUSED(keepFont);
    // The shared state is replaced before any widget is touched, so code that reacts to a palette
    // or property change already reads the new theme.
    currentPalette() = ThemePalette(dark);
    currentDark() = dark;
    const TThemeColors &p = currentPalette();
    installStyle(p, dark);

    // One repaint after the whole pass.
    const bool updates = form->updatesEnabled();
    // The earlier setting is restored at the end rather than simply turned on, so a form whose
    // updates were already off stays that way.
    form->setUpdatesEnabled(false);
    const TColor formColor = FormColor(form, p, dark);
    // The form's palette comes before its children's, since faceOf falls back on what the parent
    // shows. The form itself is not among the children found below, so this palette is all it
    // gets.
    form->setPalette(ThemeQPalette(p, dark, formColor));
    const QList<QWidget *> widgets = form->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        if (!insideOtherDialog(w, form)) {
            DeliverThemeAssignment(w, ThemeAssignmentFor(w, p, dark, formColor));
        }
    }
    form->setUpdatesEnabled(updates);
    form->update();
}

void SwitchTheme(bool dark)
{
    // The style and application palette are in place before the first window is visited; the calls
    // inside ApplyTheme then find nothing to change.
    installStyle(ThemePalette(dark), dark);
    for (QWidget *w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        // Popups, tool tips and splash screens are left out. Dialogs that ApplyTheme skips inside
        // their owner are top-level widgets too, so they get their turn here with their own form
        // colour.
        if (type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet || type == Qt::Tool) {
            ApplyTheme(w, dark, true);
        }
    }
}
