// The palette, the premultiplied shadow colour and the theme painter: its
// rule blocks by class, tag and name (later assignments win), their delivery
// to standard widgets and to the program's own controls, the theme's look,
// and the switch that re-themes every open window.

#include "controls/flatedit.h"
#include "controls/skins.h"
#include "controls/theme.h"
#include "controls/themestyle.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

// An own control that does not exist yet, reached by its class name.
class TVirtualDrawTree : public QTreeView {
    Q_OBJECT
public:
    using QTreeView::QTreeView;
};

namespace {

// The two columns of the palette, field by field.
const struct {
    const char *name;
    TColor light;
    TColor dark;
} kPalette[] = {
    {"Window", 0xFFFFFF, 0x464033},
    {"Border", 0xDCD4C6, 0x6D6151},
    {"ActiveBorder", 0xF2B124, 0xCC7A00},
    {"CheckBorder", 0xA6967B, 0x6D6151},
    {"CheckFocused", 0xF2B124, 0xCC7A00},
    {"CheckDown", 0xFFE7CC, 0x000000},
    {"Arrow", 0x807059, 0xC7BAA5},
    {"CheckMark", 0xBA8425, 0xFFC646},
    {"ArrowBackground", 0xFDFCFB, 0x584E3F},
    {"Text", 0x0D0D0D, 0xF6F6F6},
    {"MainBackground", 0xF5F1EE, 0x51493B},
    {"Line", 0xE5E0D5, 0x464033},
    {"Surface", 0xFDFCFB, 0x4B4437},
    {"SurfaceAlt", 0xEEE9E2, 0x5C5244},
    {"PreviewText", 0x948500, 0xFFFF91},
    {"LabelText", 0x776953, 0xDCD4C6},
    {"MutedText", 0x8C7D68, 0xB5A68F},
    {"GridLine", 0xC7B9A5, 0x6D6151},
    {"Highlight", 0xFFFFD9, 0x686818},
    {"TabCaption", 0x855329, 0xF9AF47},
    {"RowHighlight", 0xFFFFF2, 0x686818},
    {"InfoText", 0x855329, 0xF2D4A8},
    {"SelectionBack", 0xFCFCFC, 0x4D4437},
    {"StrongText", 0x000000, 0xFFFFFF},
    {"Link", 0xCC6600, 0xFCAA29},
    {"Success", 0x008000, 0x17D429},
    {"LinkLabel", 0xFF8000, 0xFFCC50},
    {"TitleBar", 0x807059, 0x6D6151},
    {"Shadow", 0x807059, 0x281F11},
};

QColor prop(const QObject *o, const char *name)
{
    return o->property(name).value<QColor>();
}

TThemeAssignment rules(const QWidget *w, bool dark, TColor formColor = 0x123456)
{
    return ThemeAssignmentFor(w, ThemePalette(dark), dark, formColor);
}

} // namespace

class ThemeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void paletteBothWays()
    {
        static_assert(sizeof(kPalette) / sizeof(kPalette[0]) == TThemeColors::Count);
        const TThemeColors light = ThemePalette(false);
        const TThemeColors dark = ThemePalette(true);
        for (int i = 0; i < TThemeColors::Count; ++i) {
            QCOMPARE(ThemeColorNames[size_t(i)], kPalette[i].name);
            QCOMPARE(light[i], kPalette[i].light);
            QCOMPARE(dark[i], kPalette[i].dark);
        }
        QCOMPARE(light.TitleBar, TColor(0x807059));
        QCOMPARE(dark.CheckBorder, dark.Border);
    }

    void premultiplied()
    {
        const struct {
            uint8_t alpha;
            TColor colour;
            TARGB result;
        } cases[] = {{255, 0x807059, 0xFF586F7F}, {180, 0x807059, 0xB43E4E5A}, {0, 0x807059, 0}, {0, 0xFFFFFF, 0},
                     {255, 0xFFFFFF, 0xFFFEFEFE}, {128, 0x0000FF, 0x807F0000}};
        for (const auto &c : cases) {
            QCOMPARE(PremultipliedColor(c.alpha, c.colour), c.result);
        }
    }

    // The cases where a later rule overrides an earlier one, and the name,
    // tag and class tests.
    void ruleBlocks()
    {
        const TThemeColors light = ThemePalette(false);
        const TThemeColors dark = ThemePalette(true);
        QWidget form;

        // The style rule comes last: a default-style "btn_set" button hovers
        // in Text, not StrongText.
        QToolButton set(&form);
        set.setObjectName(QStringLiteral("btn_set1"));
        set.setProperty("Style", int(TXButtonStyle::bsDefault));
        TThemeAssignment a = rules(&set, true);
        QCOMPARE(*a.ColorHover, dark.Text);
        QCOMPARE(*a.ColorDown, dark.Text);
        QCOMPARE(*a.FontColor, dark.Text);
        QCOMPARE(*a.Color3, dark.Arrow);
        QCOMPARE(*a.Dark, true);

        // A link-style "tag_tab_up": the tab background and muted hover, the
        // caption of the "_tab_" rule.
        QToolButton up(&form);
        up.setObjectName(QStringLiteral("tag_tab_up"));
        up.setProperty("Style", int(TXButtonStyle::bsLink));
        for (const bool d : {false, true}) {
            const TThemeColors &p = d ? dark : light;
            a = rules(&up, d);
            QCOMPARE(*a.ColorBackground, p.SurfaceAlt);
            QCOMPARE(*a.ColorHover, p.MutedText);
            QCOMPARE(*a.ColorDown, p.MutedText);
            QCOMPARE(*a.FontColor, p.TabCaption);
        }
        // A flat tool button counts as link style, a framed one as default.
        QToolButton flat(&form);
        flat.setAutoRaise(true);
        QCOMPARE(ButtonStyleOf(&flat), TXButtonStyle::bsLink);
        flat.setAutoRaise(false);
        QCOMPARE(ButtonStyleOf(&flat), TXButtonStyle::bsDefault);
        SetTag(&flat, 94);
        QCOMPARE(ButtonStyleOf(&flat), TXButtonStyle::bsImageButton);
        QCOMPARE(*rules(&flat, false).ImgNormal, TSkinId::ActionStripLight);
        QCOMPARE(*rules(&flat, true).ImgNormal, TSkinId::ActionStripDark);
        SetTag(&flat, 2);
        QCOMPARE(*rules(&flat, true).ImgNormal, TSkinId::FieldSwitchStripDark);
        SetTag(&flat, 77);
        QCOMPARE(*rules(&flat, false).ColorBackground, TColor(0xF5F1EE));
        QCOMPARE(*rules(&flat, true).ColorBackground, dark.Line);

        // The form colour goes by the exact name "Main".
        QWidget main;
        main.setObjectName(QStringLiteral("Main"));
        QWidget lower;
        lower.setObjectName(QStringLiteral("main"));
        QCOMPARE(FormColor(&main, light, false), light.MainBackground);
        QCOMPARE(FormColor(&main, dark, true), dark.MainBackground);
        QCOMPARE(FormColor(&lower, light, false), light.Surface);
        QCOMPARE(FormColor(&lower, dark, true), dark.SurfaceAlt);

        // A flat panel's edges: Line, Border with all four edges, and the
        // name rule after both.
        QWidget panel(&form);
        panel.setObjectName(QStringLiteral("fp_somewhere"));
        a = rules(&panel, false);
        QCOMPARE(*a.ColorHighLight, light.Line);
        panel.setProperty("BevelEdges", int(beAll));
        a = rules(&panel, false);
        QCOMPARE(*a.ColorHighLight, light.Border);
        QCOMPARE(*a.ColorShadow, light.Border);
        QVERIFY(!a.Color);
        panel.setObjectName(QStringLiteral("fd_tab_srch"));
        a = rules(&panel, true);
        QCOMPARE(*a.ColorHighLight, dark.Window);
        QCOMPARE(*a.ColorShadow, dark.Window);
        QCOMPARE(*a.Color, dark.SurfaceAlt);
        panel.setObjectName(QStringLiteral("tb_navi_main"));
        a = rules(&panel, false);
        QCOMPARE(*a.Color, TColor(0xF5F1EE));
        QCOMPARE(*a.Color2, TColor(0xE5E0D5));
        QCOMPARE(*a.ColorShadow, light.Border);
        a = rules(&panel, true);
        QCOMPARE(*a.Color, dark.SurfaceAlt);
        QCOMPARE(*a.Color2, dark.SurfaceAlt);
        // Widgets of Qt's own making are no panels.
        QWidget inner(&form);
        inner.setObjectName(QStringLiteral("qt_scrollarea_viewport"));
        QVERIFY(!rules(&inner, false).ColorHighLight);

        // The live-preview memo takes its form's colour for its frame and
        // face, the pattern edits' tag changes nothing on a plain edit.
        QPlainTextEdit memo(&form);
        SetTag(&memo, 4321);
        a = rules(&memo, false, light.Surface);
        QCOMPARE(*a.ColorBorder, light.Surface);
        QCOMPARE(*a.ColorActiveBorder, light.Surface);
        QCOMPARE(*a.ColorFlat, light.Surface);
        QCOMPARE(*a.FontColor, light.PreviewText);
        a = rules(&memo, false, FormColor(&main, light, false));
        QCOMPARE(*a.ColorFlat, light.MainBackground);
        QLineEdit edit(&form);
        SetTag(&edit, 4322);
        a = rules(&edit, false);
        QCOMPARE(*a.ColorBorder, light.Border);
        QCOMPARE(*a.FontColor, light.Text);

        // Labels by prefix.
        QLabel label(&form);
        const struct {
            const char *name;
            std::optional<TColor> colour;
            std::optional<TColor> font;
        } labels[] = {{"lbl_p_x", light.SurfaceAlt, light.LabelText},
                      {"lbl_tr_x", light.SurfaceAlt, light.LabelText},
                      {"lbl_g_x", light.MainBackground, light.LabelText},
                      {"lbl_lnk_x", {}, light.LinkLabel},
                      {"lbl_title", light.TitleBar, {}},
                      {"lbl_other", {}, {}}};
        for (const auto &l : labels) {
            label.setObjectName(QString::fromLatin1(l.name));
            a = rules(&label, false);
            QVERIFY2(a.Color == l.colour, l.name);
            QVERIFY2(a.FontColor == l.font, l.name);
        }

        // Any class named "split2"; gauges by theme; check boxes.
        QSplitter split(&form);
        split.setObjectName(QStringLiteral("split2"));
        QCOMPARE(*rules(&split, true).Color, dark.Border);
        QProgressBar gauge(&form);
        QCOMPARE(*rules(&gauge, false).ColorBorder, TColor(0xFFE7BF));
        QCOMPARE(*rules(&gauge, true).ColorBorder, dark.Border);
        QCheckBox box(&form);
        a = rules(&box, true);
        QCOMPARE(*a.ColorBorder, dark.CheckBorder);
        QCOMPARE(*a.ColorFocused, dark.CheckFocused);
        QCOMPARE(*a.ColorDown, dark.CheckDown);
        QCOMPARE(*a.ColorCheck, dark.CheckMark);
        QCOMPARE(*a.Color, dark.Window);

        // Lists: a list keeping its parent's colour still gets the rest.
        QTreeView tree(&form);
        tree.setProperty("ParentColor", true);
        a = rules(&tree, false);
        QVERIFY(!a.Color);
        QCOMPARE(*a.FocusedSelectionColor, TColor(0xFFC68C));
        QCOMPARE(*a.BorderColor, light.Border);
        QCOMPARE(*a.TreeLineColor, light.StrongText);
        QCOMPARE(*a.GridLineColor, TColor(0xE9E9E9));
        QCOMPARE(*a.SelectionBlendFactor, 128);
        tree.setProperty("ParentColor", false);
        QCOMPARE(*rules(&tree, true).Color, dark.Window);
        QCOMPARE(*rules(&tree, true).GridLineColor, dark.GridLine);
        // The draw tree is told apart by its class: no grid or font colour,
        // its own blend in the dark.
        TVirtualDrawTree drawTree(&form);
        a = rules(&drawTree, true);
        QCOMPARE(*a.SelectionBlendFactor, 98);
        QVERIFY(!a.GridLineColor);
        QVERIFY(!a.FontColor);
        QCOMPARE(*rules(&drawTree, false).SelectionBlendFactor, 128);
    }

    // What ApplyTheme leaves on the widgets: palettes with readable texts,
    // named colours as properties, declared properties of own controls;
    // twice gives the same.
    void delivery()
    {
        for (const bool dark : {false, true}) {
            const TThemeColors p = ThemePalette(dark);
            QWidget form;
            form.setObjectName(QStringLiteral("Main"));
            auto *layout = new QVBoxLayout(&form);
            auto *edit = new QLineEdit(&form);
            auto *own = new TFlatEdit(&form);
            auto *link = new QLabel(QStringLiteral("link"), &form);
            link->setObjectName(QStringLiteral("lbl_lnk_home"));
            auto *tab = new QToolButton(&form);
            tab->setObjectName(QStringLiteral("tag_tab_up"));
            tab->setAutoRaise(true);
            auto *action = new QToolButton(&form);
            SetTag(action, 92);
            auto *dialog = new QDialog(&form);
            auto *dialogEdit = new QLineEdit(dialog);
            for (QWidget *w : {static_cast<QWidget *>(edit), static_cast<QWidget *>(own), static_cast<QWidget *>(link),
                               static_cast<QWidget *>(tab), static_cast<QWidget *>(action)}) {
                layout->addWidget(w);
            }
            ApplyTheme(&form, dark, false);
            QCOMPARE(ThemeColors(), p);
            QCOMPARE(ThemeIsDark(), dark);
            QVERIFY(qobject_cast<TThemeStyle *>(QApplication::style()));
            QCOMPARE(form.palette().color(QPalette::Window), ToQColor(p.MainBackground));
            QCOMPARE(edit->palette().color(QPalette::Base), ToQColor(p.Window));
            QCOMPARE(prop(edit, "ColorActiveBorder"), ToQColor(p.ActiveBorder));
            QCOMPARE(own->colorBorder(), ToQColor(p.Border));
            QCOMPARE(own->colorActiveBorder(), ToQColor(p.ActiveBorder));
            QCOMPARE(action->property("ImgNormal").value<QImage>().size(), QSize(168, 25));
            // Colours the palette gives short of 4.5:1 are kept readable on
            // their face, on the same side of it.
            const TColor linkColour = FromQColor(link->palette().color(QPalette::WindowText));
            QVERIFY(ContrastRatio(linkColour, p.MainBackground) >= 4.5);
            const TColor tabColour = FromQColor(tab->palette().color(QPalette::ButtonText));
            QVERIFY(ContrastRatio(tabColour, p.SurfaceAlt) >= 4.5);
            QVERIFY(ContrastRatio(FromQColor(prop(tab, "ColorHover")), p.SurfaceAlt) >= 4.5);
            // A dialog inside the form is a form of its own.
            QVERIFY(!dialogEdit->property("ColorBorder").isValid());
            ApplyTheme(dialog, dark, false);
            QCOMPARE(dialog->palette().color(QPalette::Window), ToQColor(dark ? p.SurfaceAlt : p.Surface));
            QCOMPARE(prop(dialogEdit, "ColorBorder"), ToQColor(p.Border));

            const QPalette before = edit->palette();
            const QColor hover = prop(tab, "ColorHover");
            ApplyTheme(&form, dark, true);
            QCOMPARE(edit->palette(), before);
            QCOMPARE(prop(tab, "ColorHover"), hover);
        }
    }

    // The look: an edit's frame turns ActiveBorder with the focus; a check
    // box shows its mark; a skinned button shows the frame of its state.
    void look()
    {
        const TThemeColors p = ThemePalette(false);
        QWidget form;
        auto *layout = new QVBoxLayout(&form);
        auto *edit = new QLineEdit(&form);
        auto *other = new QLineEdit(&form);
        auto *box = new QCheckBox(QStringLiteral("Box"), &form);
        box->setChecked(true);
        auto *button = new QToolButton(&form);
        button->setFixedSize(40, 20);
        layout->addWidget(edit);
        layout->addWidget(other);
        layout->addWidget(box);
        layout->addWidget(button);
        ApplyTheme(&form, false, false);
        QImage strip(80, 20, QImage::Format_ARGB32);
        const QColor frames[] = {Qt::red, Qt::green, Qt::blue, Qt::gray};
        for (int f = 0; f < 4; ++f) {
            for (int y = 0; y < 20; ++y) {
                for (int x = 0; x < 20; ++x) {
                    strip.setPixelColor(f * 20 + x, y, frames[f]);
                }
            }
        }
        button->setProperty("ImgNormal", strip);
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        QCOMPARE(FromQColor(edit->grab().toImage().pixelColor(0, edit->height() / 2)), p.Border);
        QCOMPARE(FromQColor(other->grab().toImage().pixelColor(0, other->height() / 2)), p.ActiveBorder);
        const QImage checked = box->grab().toImage();
        bool mark = false;
        for (int y = 0; y < checked.height() && !mark; ++y) {
            for (int x = 0; x < 20 && !mark; ++x) {
                mark = ContrastRatio(FromQColor(checked.pixelColor(x, y)), p.CheckMark) < 1.2;
            }
        }
        QVERIFY(mark);
        QCOMPARE(button->grab().toImage().pixelColor(20, 10), QColor(Qt::red));
        button->setEnabled(false);
        QCOMPARE(button->grab().toImage().pixelColor(20, 10), QColor(Qt::gray));
    }

    // The switch re-themes every window at once, hidden ones too.
    void switchReachesEveryWindow()
    {
        QWidget main;
        main.setObjectName(QStringLiteral("Main"));
        QDialog open;
        auto *openEdit = new QLineEdit(&open);
        QDialog hidden;
        auto *hiddenCombo = new QComboBox(&hidden);
        ApplyTheme(&main, false, false);
        ApplyTheme(&open, false, false);
        ApplyTheme(&hidden, false, false);
        main.show();
        open.show();
        const TThemeColors dark = ThemePalette(true);
        SwitchTheme(true);
        QVERIFY(ThemeIsDark());
        QCOMPARE(main.palette().color(QPalette::Window), ToQColor(dark.MainBackground));
        QCOMPARE(open.palette().color(QPalette::Window), ToQColor(dark.SurfaceAlt));
        QCOMPARE(openEdit->palette().color(QPalette::Base), ToQColor(dark.Window));
        QCOMPARE(prop(hiddenCombo, "ColorArrow"), ToQColor(dark.Arrow));
        QCOMPARE(QApplication::palette().color(QPalette::Base), ToQColor(dark.Window));
        SwitchTheme(false);
        QCOMPARE(main.palette().color(QPalette::Window), ToQColor(ThemePalette(false).MainBackground));
        QCOMPARE(prop(hiddenCombo, "ColorArrow"), ToQColor(ThemePalette(false).Arrow));
    }
};

QTEST_MAIN(ThemeTest)
#include "theme_qtest.moc"
