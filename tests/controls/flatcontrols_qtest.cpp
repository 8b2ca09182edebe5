// The own controls: the flat edit, memo and combo box, the gauge, the
// repeating speed button and the spin edit, the check box and radio button,
// and the panel. Pixels are read from grabs and compared with a small
// tolerance; fonts are never compared exactly.

#include "controls/colors.h"
#include "controls/flatcheck.h"
#include "controls/flatcombo.h"
#include "controls/flatedit.h"
#include "controls/flatgauge.h"
#include "controls/flatpanel.h"
#include "controls/flatspin.h"
#include "controls/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

// grab() renders a widget even if it was never shown, which lets several tests work without a
// window. RGB32 drops the alpha channel. The image is in device pixels, so the positions used
// below equal widget coordinates at a device pixel ratio of 1.
QImage shot(QWidget *w)
{
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Compares channel by channel, so one channel that is off by more than the tolerance is enough to
// fail. With the default, 0x80 matches up to 0x98 and no longer 0x99.
bool near(QColor a, QColor b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QString describe(QColor c)
{
    return c.name();
}

// A macro and not a function, because QVERIFY2 returns from the function it stands in: this way a
// wrong pixel ends the test itself and is reported at the line of the check. The arguments appear
// several times in the expansion, so they must be free of side effects.
#define PIXEL_IS(image, x, y, colour)                                                                                  \
    QVERIFY2(near((image).pixelColor((x), (y)), (colour)),                                                             \
             qPrintable(QStringLiteral("pixel (%1, %2) is %3, expected %4")                                            \
                            .arg(x)                                                                                    \
                            .arg(y)                                                                                    \
                            .arg(describe((image).pixelColor((x), (y))), describe(colour))))

// A window of the program that is shown and active, so that the mouse may
// light its controls.
struct TActiveForm {
    // The form must stay declared before the layout, whose initialiser takes its address. It also
    // owns what is added to it, so the tests do not delete their controls.
    QWidget form;
    QVBoxLayout *layout = new QVBoxLayout(&form);
    // Hands back the pointer with its own type, so that a test can create, place and keep a
    // control in one statement.
    template <class T> T *add(T *w)
    {
        layout->addWidget(w);
        return w;
    }
    // Being exposed is not enough: the controls ignore the mouse until ApplicationIsActive()
    // holds, and activation arrives through the event loop. A false result means the hover checks
    // would have no meaning, so the tests stop on it.
    bool show()
    {
        form.resize(320, 400);
        form.show();
        QApplication::setActiveWindow(&form);
        return QTest::qWaitForWindowExposed(&form) && QTest::qWaitFor([] { return ApplicationIsActive(); }, 2000);
    }
};

// The event goes straight to the widget and the real pointer does not move. Nothing else gets a
// matching leave event; a test that wants one has to send it.
void enter(QWidget *w, QPointF at = {3, 3})
{
    QEnterEvent e(at, at, w->mapToGlobal(at));
    QApplication::sendEvent(w, &e);
}

void leave(QWidget *w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

// Held is the state after the event, so a release passes Qt::NoButton. A move names no button as
// its cause but still carries the held one. Because the event is sent directly, the position may
// lie outside the widget, as it does for a real drag while the button is down.
void mouse(QWidget *w, QEvent::Type type, QPointF at, Qt::MouseButtons held = Qt::LeftButton)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

// Each slot builds its own controls, but two things outlive them: the hovered speed button, which
// is a static of its class, and the theme. The tests that use them leave them cleared or switched
// back.
class FlatControlsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void gaugeFillsTruncatedAndShowsThePercentage()
    {
        const struct {
            int min, max, progress, width;
            // The bar has the width less 4, two pixels at each end, and grows from the minimum:
            // for 10 to 20 at 13 in 54 pixels, 50 / 10 * 3 = 15. An empty range must give 0 here
            // instead of a division by zero.
            int filled;
            const char *text;
        } cases[] = {
            {0, 96, 48, 339, 167, "50 %"}, // 335 / 96 * 48, truncated
            {0, 100, 100, 104, 100, "100 %"},
            {-50, 50, -50, 104, 0, "0 %"},
            {10, 20, 13, 54, 15, "30 %"},
            {7, 7, 7, 60, 0, "0 %"}, // no span: an empty bar, painted without fault
        };
        for (const auto &c : cases) {
            TFlatGauge g;
            // The order matters. A bound cannot pass the other one and carries Progress along when
            // it moves past it, so the maximum goes first, then the minimum, and Progress last.
            g.SetMaxValue(c.max);
            g.SetMinValue(c.min);
            g.SetProgress(c.progress);
            g.resize(c.width, 25);
            QCOMPARE(g.FilledWidth(), c.filled);
            QCOMPARE(g.Text(), QString::fromLatin1(c.text));
            const QImage image = shot(&g);
            if (c.filled > 0) {
                PIXEL_IS(image, 2, 3, g.barColor());
                PIXEL_IS(image, 2 + c.filled - 1, 3, g.barColor());
            }
            // The first pixel after the bar. For the full bar of 100 in 104 pixels this is x 102,
            // the gap between the bar and the border.
            PIXEL_IS(image, 2 + c.filled, 3, g.color());
            PIXEL_IS(image, 0, 0, g.colorBorder());
        }
        // Right to left: the bar grows from the right edge.
        TFlatGauge g;
        g.resize(339, 25);
        g.SetMaxValue(96);
        g.SetProgress(48);
        g.SetShowText(false);
        g.setLayoutDirection(Qt::RightToLeft);
        const QImage image = shot(&g);
        // Inside the frame the columns run from 2 to 336. A bar of 167 from the right covers 170
        // to 336, which leaves 169 as the first background pixel.
        PIXEL_IS(image, 336, 3, g.barColor());
        PIXEL_IS(image, 337 - 167, 3, g.barColor());
        PIXEL_IS(image, 336 - 167, 3, g.color());
    }

    void gaugeSettersClamp()
    {
        TFlatGauge g;
        QCOMPARE(g.Progress(), 25);
        QSignalSpy changed(&g, &TFlatGauge::progressChanged);
        g.SetProgress(500);
        QCOMPARE(g.Progress(), 100);
        g.SetProgress(-3);
        QCOMPARE(g.Progress(), 0);
        g.SetProgress(60);
        g.SetMaxValue(40); // a bound moved past Progress carries it along
        QCOMPARE(g.Progress(), 40);
        g.SetMinValue(45); // above MaxValue: stops at MaxValue
        QCOMPARE(g.MinValue(), 40);
        QCOMPARE(g.Progress(), 40);
        g.SetMaxValue(10); // below MinValue: stops at MinValue
        QCOMPARE(g.MaxValue(), 40);
        // The four changes are 25 to 100, to 0, to 60 and to 40. The two later bound calls leave
        // Progress at 40 and must not signal.
        QCOMPARE(changed.count(), 4);
        // A screen reader hears a progress bar with its value.
        g.setAccessibleName(QStringLiteral("Position"));
        // Qt keeps the interface in its own cache and owns it, so the test must not delete it.
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&g);
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::ProgressBar);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Position"));
        QVERIFY(a->valueInterface());
        QCOMPARE(a->valueInterface()->currentValue().toInt(), 40);
    }

    void timerButtonRepeatsWhileHeldOnIt()
    {
        TActiveForm f;
        auto *b = f.add(new TTimerSpeedButton(&f.form));
        b->SetAllowTimer(true);
        QVERIFY(f.show());
        QSignalSpy clicks(b, &TFlatSpeedButton::clicked);
        const QPointF in(5, 5);
        const QPointF out(b->width() + 10, 5);

        // A short press clicks once, on release.
        mouse(b, QEvent::MouseButtonPress, in);
        // The pointer is tested first, so a button that made no timer fails here instead of being
        // dereferenced.
        QVERIFY(b->RepeatTimer() && b->RepeatTimer()->isActive());
        QCOMPARE(b->RepeatTimer()->interval(), 400);
        mouse(b, QEvent::MouseButtonRelease, in, Qt::NoButton);
        QCOMPARE(clicks.count(), 1);
        QVERIFY(!b->RepeatTimer()->isActive());

        // Held: a click at 400 ms, then every 100 ms; off the button the
        // steps pause; a release outside adds none.
        clicks.clear();
        mouse(b, QEvent::MouseButtonPress, in);
        QCOMPARE(b->RepeatTimer()->interval(), 400);
        // The expiry is called by hand. No event loop runs between these steps, so the real timer
        // cannot fire in between and the click counts are exact however slow the machine is.
        b->TimerExpired();
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(b->RepeatTimer()->interval(), 100);
        b->TimerExpired();
        QCOMPARE(clicks.count(), 2);
        mouse(b, QEvent::MouseMove, out);
        // The timer may expire while the mouse is off the button; the step is then skipped, and
        // the hold goes on, as the click after moving back shows.
        b->TimerExpired();
        QCOMPARE(clicks.count(), 2);
        mouse(b, QEvent::MouseMove, in);
        b->TimerExpired();
        QCOMPARE(clicks.count(), 3);
        mouse(b, QEvent::MouseMove, out);
        mouse(b, QEvent::MouseButtonRelease, out, Qt::NoButton);
        QCOMPARE(clicks.count(), 3);
        QVERIFY(!b->RepeatTimer()->isActive());
        // The bottom edge row still counts as on the button.
        mouse(b, QEvent::MouseButtonPress, in);
        // The last row of the button is height() - 1, so height() is one row below it.
        mouse(b, QEvent::MouseButtonRelease, QPointF(5, b->height()), Qt::NoButton);
        QCOMPARE(clicks.count(), 4);
    }

    void speedButtonsShareOneHover()
    {
        TActiveForm f;
        auto *a = f.add(new TFlatSpeedButton(&f.form));
        auto *b = f.add(new TFlatSpeedButton(&f.form));
        QVERIFY(f.show());
        enter(a);
        QVERIFY(a->MouseInControl());
        QCOMPARE(TFlatSpeedButton::TrackedControl(), a);
        // No leave event is sent to the first button. Entering the second must put out the first
        // through the shared pointer, since a leave event can fail to arrive.
        enter(b);
        QVERIFY(!a->MouseInControl());
        QVERIFY(b->MouseInControl());
        leave(b);
        QVERIFY(!b->MouseInControl());
        QCOMPARE(TFlatSpeedButton::TrackedControl(), nullptr);
        enter(b);
        // Deleting the hovered button must clear the shared pointer, or the next enter would touch
        // a destroyed object.
        delete b;
        QCOMPARE(TFlatSpeedButton::TrackedControl(), nullptr);
    }

    void spinEditFiltersTypingAndClampsOnExit()
    {
        TActiveForm f;
        auto *spin = f.add(new TFlatSpinEditInteger(&f.form));
        auto *other = f.add(new TFlatEdit(&f.form));
        spin->SetMinValue(1);
        spin->SetMaxValue(99);
        QVERIFY(f.show());
        spin->setFocus();
        spin->clear();
        // The letter is refused as it is typed, so the digits before it stay.
        QTest::keyClicks(spin, QStringLiteral("12a"));
        QCOMPARE(spin->text(), QStringLiteral("12"));
        QTest::keyClick(spin, Qt::Key_Up);
        QCOMPARE(spin->Value(), 13);
        QTest::keyClick(spin, Qt::Key_Down);
        QTest::keyClick(spin, Qt::Key_Down);
        QCOMPARE(spin->Value(), 11);
        // Out of range while typing; clamped on leaving.
        spin->setText(QStringLiteral("150"));
        other->setFocus();
        QCOMPARE(spin->text(), QStringLiteral("99"));
        // Text that is no number reads as MinValue, and is left alone.
        spin->setText(QStringLiteral("+-"));
        QCOMPARE(spin->Value(), 1);
        // Equal bounds: any number stays.
        spin->SetMinValue(0);
        spin->SetMaxValue(0);
        spin->setFocus();
        spin->setText(QStringLiteral("150"));
        other->setFocus();
        QCOMPARE(spin->text(), QStringLiteral("150"));

        const struct {
            bool editor;
            QChar c;
            // The small codes are what control keys type: 8 is Backspace, 13 is Return and 3 is
            // Ctrl+C. With the editor off, copying is still let through while Backspace is not,
            // because it would change the text.
            bool allowed;
        } chars[] = {
            {true, QLatin1Char('7'), true},   {true, QLatin1Char('-'), true},   {true, QLatin1Char('+'), true},
            {true, QLatin1Char('a'), false},  {true, QLatin1Char(' '), false},  {true, QChar(8), true},
            {true, QChar(13), false},         {true, QChar(3), true},           {false, QLatin1Char('7'), false},
            {false, QChar(8), false},         {false, QChar(3), true},          {false, QChar(13), false},
        };
        for (const auto &c : chars) {
            spin->SetEditorEnabled(c.editor);
            QVERIFY2(spin->CharAllowed(c.c) == c.allowed, qPrintable(QString::number(c.c.unicode())));
        }
        // With the editor off, typing changes nothing; the arrows still step.
        spin->SetEditorEnabled(false);
        // The bounds were equal and so without effect; they are set again to give the arrows a
        // range to step in.
        spin->SetMinValue(1);
        spin->SetMaxValue(99);
        spin->setFocus();
        spin->SetValue(5);
        QTest::keyClicks(spin, QStringLiteral("3"));
        QTest::keyClick(spin, Qt::Key_Backspace);
        QCOMPARE(spin->text(), QStringLiteral("5"));
        QTest::keyClick(spin, Qt::Key_Up);
        QCOMPARE(spin->Value(), 6);
        // A read-only edit does not step.
        spin->setReadOnly(true);
        QTest::keyClick(spin, Qt::Key_Up);
        QCOMPARE(spin->Value(), 6);
    }

    void spinEditButtonsStepAndKeepTheirSize()
    {
        TActiveForm f;
        auto *spin = f.add(new TFlatSpinEditInteger(&f.form));
        spin->SetMinValue(1);
        spin->SetMaxValue(99999);
        spin->SetValue(1);
        QVERIFY(f.show());
        TTimerSpeedButton *up = spin->Button()->UpButton();
        // The spy is made after the starting value is set, so that it counts the steps alone.
        QSignalSpy changed(spin, &TFlatSpinEditInteger::valueChanged);
        mouse(up, QEvent::MouseButtonPress, {3, 3});
        QVERIFY(spin->hasFocus()); // the press hands the focus to the edit
        up->TimerExpired();
        up->TimerExpired();
        mouse(up, QEvent::MouseButtonRelease, {3, 3}, Qt::NoButton);
        // The press itself does not step. The two expiries take 1 to 3 and the release over the
        // button adds the last step, which makes 4 with three signals.
        QCOMPARE(spin->Value(), 4);
        QCOMPARE(changed.count(), 3);
        mouse(spin->Button()->DownButton(), QEvent::MouseButtonPress, {3, 3});
        mouse(spin->Button()->DownButton(), QEvent::MouseButtonRelease, {3, 3}, Qt::NoButton);
        QCOMPARE(spin->Value(), 3);
        // Too low for its font: it grows back; the buttons never go below 18
        // and stay inside the edit.
        spin->resize(spin->width(), 5);
        QCOMPARE(spin->height(), spin->MinHeight());
        QVERIFY(spin->Button()->height() >= 18);
        // right() is the last column inside the rectangle, so being less than the width puts the
        // whole button within the edit.
        QVERIFY(spin->Button()->geometry().right() < spin->width());
    }

    void checkBoxTogglesOnReleaseWhileHovered()
    {
        TActiveForm f;
        auto *box = f.add(new TFlatCheckBox(QStringLiteral("Write &ID3v2"), &f.form));
        QVERIFY(f.show());
        QSignalSpy toggled(box, &QAbstractButton::toggled);
        const QPointF in(4, 4);
        const QPointF out(box->width() + 30, box->height() + 30);
        // The hover has to be set first, because the release is judged by it and not by where the
        // mouse is.
        enter(box, in);
        QVERIFY(box->MouseInControl());
        mouse(box, QEvent::MouseButtonPress, in);
        QVERIFY(box->MouseIsDown());
        // Leaving while held keeps the hover.
        mouse(box, QEvent::MouseMove, out);
        leave(box);
        QVERIFY(box->MouseInControl());
        // The release point is outside the box, yet the box toggles: the leave event was ignored
        // while the button was held, so it still counts as hovered.
        mouse(box, QEvent::MouseButtonRelease, out, Qt::NoButton);
        QVERIFY(box->isChecked());
        QCOMPARE(toggled.count(), 1);
        // With the button up again, the same event now ends the hover.
        leave(box);
        QVERIFY(!box->MouseInControl());
        // The keyboard: Space toggles while focused.
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Space);
        QVERIFY(!box->isChecked());
        // A disabled box takes no press.
        box->setEnabled(false);
        mouse(box, QEvent::MouseButtonPress, in);
        mouse(box, QEvent::MouseButtonRelease, in, Qt::NoButton);
        QVERIFY(!box->isChecked());
    }

    void checkBoxDrawsItsBoxAndMarkByScale()
    {
        TFlatCheckBox box(QStringLiteral("Sample"));
        box.resize(121, 17);
        // As a TColor, 0x0000FF is red, since red is the low byte. Border, mark and face get three
        // distinct colours so that one pixel tells which part was drawn.
        box.SetColors(TFlatCheckBox::ciBorder, 0x0000FF);
        box.SetColors(TFlatCheckBox::ciCheck, 0x00FF00);
        box.SetColor(0xFFFFFF);
        box.setChecked(true);
        QImage image = shot(&box);
        const QRect r = box.BoxRect();
        // The box is centred in the height: (17 - 11) / 2 = 3. The left edge keeps one pixel free.
        QCOMPARE(r, QRect(1, 3, 11, 11));
        PIXEL_IS(image, r.left(), r.top(), QColor(Qt::red));
        PIXEL_IS(image, r.left() + 1, r.top() + 1, QColor(Qt::white));
        // The mark starts at (left + 2, top + 6) and steps 2 pixels.
        PIXEL_IS(image, r.left() + 2, r.top() + 6, QColor(Qt::green));
        PIXEL_IS(image, r.left() + 4, r.top() + 8, QColor(Qt::green));
        // At 22 pixels the frame is two rings.
        box.resize(140, 30);
        // 22 is twice the 11 pixels of the normal box, and the frame doubles with it: column 1 is
        // still border and column 2 is the first of the face.
        box.SetBoxSize(22);
        image = shot(&box);
        const QRect big = box.BoxRect();
        PIXEL_IS(image, big.left() + 1, big.top() + 5, QColor(Qt::red));
        PIXEL_IS(image, big.left() + 2, big.top() + 5, QColor(Qt::white));
        // Right to left puts the box at the right end.
        box.setLayoutDirection(Qt::RightToLeft);
        QCOMPARE(box.Layout(), TCheckBoxLayout::checkboxRight);
        // The last column of the control is width() - 1, so one pixel stays free on the right,
        // mirroring the left edge at 1.
        QCOMPARE(box.BoxRect().right(), box.width() - 2);
    }

    void radioGroupsByParentAndIndex()
    {
        TActiveForm f;
        auto *panelA = f.add(new QWidget(&f.form));
        auto *panelB = f.add(new QWidget(&f.form));
        auto *la = new QVBoxLayout(panelA);
        auto *a1 = new TFlatRadioButton(QStringLiteral("a1"), panelA);
        auto *a2 = new TFlatRadioButton(QStringLiteral("a2"), panelA);
        auto *a3 = new TFlatRadioButton(QStringLiteral("a3"), panelA);
        auto *b1 = new TFlatRadioButton(QStringLiteral("b1"), panelB);
        for (QWidget *w : {a1, a2, a3}) {
            la->addWidget(w);
        }
        // Same parent as the other two but another index, so this one must neither clear them nor
        // be cleared by them.
        a3->SetGroupIndex(1);
        QVERIFY(f.show());
        a1->setChecked(true);
        a3->setChecked(true);
        b1->setChecked(true);
        // Checked last on purpose: of the three buttons already checked, this may clear the first
        // one alone.
        a2->setChecked(true);
        QVERIFY(!a1->isChecked());
        QVERIFY(a2->isChecked());
        QVERIFY(a3->isChecked()); // another group index
        QVERIFY(b1->isChecked()); // another parent
        // The checked one is the group's Tab stop.
        QCOMPARE(a2->focusPolicy(), Qt::StrongFocus);
        QCOMPARE(a1->focusPolicy(), Qt::ClickFocus);

        // Releases: the column right of it and the row below it count as
        // inside, one further does not; a checked one stays as it is.
        QSignalSpy clicked(a1, &QAbstractButton::clicked);
        const struct {
            int dx, dy;
            bool checks;
        } releases[] = {{1, 0, false}, {0, 1, false}, {0, 0, true}};
        for (const auto &r : releases) {
            // Checks the other button again, so that the tested one starts each round unchecked.
            a2->setChecked(true);
            // The last column is width() - 1, so an offset of 0 is already one pixel outside, and
            // that is still accepted. An offset of 1 in either direction is too far.
            const QPointF at(a1->width() + r.dx, a1->height() + r.dy);
            mouse(a1, QEvent::MouseButtonPress, {3, 3});
            mouse(a1, QEvent::MouseButtonRelease, at, Qt::NoButton);
            QCOMPARE(a1->isChecked(), r.checks);
        }
        QCOMPARE(clicked.count(), 1);
        // The button is checked from the last round. Clicking it again must neither clear it nor
        // send another clicked signal, so the count stays at 1.
        mouse(a1, QEvent::MouseButtonPress, {3, 3});
        mouse(a1, QEvent::MouseButtonRelease, {3, 3}, Qt::NoButton);
        QVERIFY(a1->isChecked());
        QCOMPARE(clicked.count(), 1);

        // The arrows move through the group and check.
        a1->setFocus();
        // The arrow moves the focus and the check together; both are tested, since a focus that
        // moved alone would leave the choice behind.
        QTest::keyClick(a1, Qt::Key_Down);
        QVERIFY(a2->isChecked() && a2->hasFocus());
        QTest::keyClick(a2, Qt::Key_Down); // a3 is of another group: round to a1
        QVERIFY(a1->isChecked() && a1->hasFocus());
        QVERIFY(a3->isChecked());
    }

    void editFrameTurnsHotOnlyWhileTheProgramIsActive()
    {
        TActiveForm f;
        auto *edit = f.add(new TFlatEdit(&f.form));
        auto *memo = f.add(new TFlatMemo(&f.form));
        // Every state gets a colour of its own: red border and green face at rest, blue border and
        // white face when lit.
        edit->SetColors(TCustomFlatEdit::ciBorder, 0x0000FF);
        edit->SetColors(TCustomFlatEdit::ciActiveBorder, 0xFF0000);
        edit->SetColors(TCustomFlatEdit::ciFlat, 0x00FF00);
        edit->SetColors(TCustomFlatEdit::ciFocused, 0xFFFFFF);
        QVERIFY(!edit->ParentColor());
        QVERIFY(f.show());
        // Showing the window can give the focus to its first control. It is taken away so that the
        // first picture shows the edit at rest.
        edit->clearFocus();
        QImage image = shot(edit);
        PIXEL_IS(image, 0, 5, QColor(Qt::red));
        PIXEL_IS(image, 1, 5, QColor(Qt::green));
        enter(edit);
        image = shot(edit);
        PIXEL_IS(image, 0, 5, QColor(Qt::blue));
        PIXEL_IS(image, 1, 5, QColor(Qt::white));
        leave(edit);
        // Disabled: still the flat face.
        edit->setEnabled(false);
        image = shot(edit);
        PIXEL_IS(image, 1, 5, QColor(Qt::green));
        // A second point near the right edge, so that the text area is covered as well as the
        // frame on the left.
        PIXEL_IS(image, edit->width() - 4, 5, QColor(Qt::green));
        edit->setEnabled(true);

        // The memo: three pixels of frame; ColorFlat ends the following of
        // the parent.
        QVERIFY(memo->ParentColor());
        memo->SetColors(TCustomFlatEdit::ciBorder, 0x0000FF);
        memo->SetColors(TCustomFlatEdit::ciFlat, 0x00FF00);
        QVERIFY(!memo->ParentColor());
        // The parent's colour is changed after the memo got its own. A memo that still followed
        // would take over the magenta and lose its green.
        QPalette p = f.form.palette();
        p.setColor(QPalette::Window, Qt::magenta);
        f.form.setPalette(p);
        QCOMPARE(memo->Colors(TCustomFlatEdit::ciFlat), TColor(0x00FF00));
        image = shot(memo);
        PIXEL_IS(image, 0, 10, QColor(Qt::red));
        PIXEL_IS(image, 1, 10, QColor(Qt::green));
        PIXEL_IS(image, 2, 10, QColor(Qt::green));

        // Another program active: the mouse lights nothing.
        QApplication::setActiveWindow(nullptr);
        if (!QTest::qWaitFor([] { return !ApplicationIsActive(); }, 1000)) {
            QSKIP("the platform keeps the window active");
        }
        enter(edit);
        QVERIFY(!edit->MouseInControl());
    }

    void comboDrawsItsArrowByState()
    {
        TActiveForm f;
        auto *combo = f.add(new TFlatComboBox(&f.form));
        combo->addItems({QStringLiteral("Ambient"), QStringLiteral("Indie Folk")});
        combo->SetColors(TFlatComboBox::ciArrow, 0x0000FF);
        combo->SetColors(TFlatComboBox::ciArrowBackground, 0xFFFFFF);
        combo->SetColors(TFlatComboBox::ciBorder, 0x00FF00);
        QVERIFY(f.show());
        // A fixed size keeps the form's layout from stretching the combo box, so the arrow
        // positions are computed from a settled button.
        combo->setFixedSize(150, 22);
        combo->clearFocus();
        const QRect button = combo->ButtonRect();
        const int w = button.width();
        const int x = button.left() + w / 3;
        const int y = button.top() + button.height() / 2 - 1;
        // The big arrow starts a third into the button and loses one pixel on both sides per row.
        // For a button 17 wide that is x 5 and size 3: the top row runs from 5 to 11 and the tip
        // is at 8, three rows down.
        const int size = (w + 1) / 6;
        QImage image = shot(combo);
        PIXEL_IS(image, button.right(), 5, QColor(Qt::green));
        // Pointing down: the wide row on top, the tip below.
        PIXEL_IS(image, x, y, QColor(Qt::red));
        PIXEL_IS(image, x + size, y + size, QColor(Qt::red));
        // Under the left end of the top row the triangle has already narrowed to its tip, so the
        // background shows. An arrow pointing up would be red here.
        PIXEL_IS(image, x, y + size, QColor(Qt::white));

        // Disabled: the small grey triangle over its light shade.
        combo->setEnabled(false);
        image = shot(combo);
        PIXEL_IS(image, x + 4, y, QColor(0x80, 0x80, 0x80));
        PIXEL_IS(image, x + 6, y + 2, QColor(0x80, 0x80, 0x80));
        // The light copy lies one pixel right and down of the grey triangle, so just below the
        // grey tip at (x + 6, y + 2) it shows at (x + 7, y + 3).
        PIXEL_IS(image, x + 7, y + 3, combo->palette().color(QPalette::Light));
        PIXEL_IS(image, x, y, QColor(Qt::white)); // no big arrow
    }

    void panelFillsAndEdges()
    {
        const struct {
            int edges;
            int border;
            // The flag second stands for row 1, which is an edge when the border is 2 wide. Rows
            // two and three show that an edge needs both a chosen side and a border width above 0.
            bool top, left, bottom, right, second;
        } cases[] = {
            {beTop, 1, true, false, false, false, false},
            {0, 1, false, false, false, false, false},
            {beAll, 0, false, false, false, false, false},
            {beAll, 2, true, true, true, true, true},
        };
        const QColor face(Qt::white);
        for (const auto &c : cases) {
            TFlatPanel panel;
            panel.resize(40, 20);
            panel.SetColor(0xFFFFFF);
            // The highlight belongs to the top and left, the shadow to the bottom and right; red
            // and blue tell them apart.
            panel.SetColors(TFlatPanel::ciHighLight, 0x0000FF);
            panel.SetColors(TFlatPanel::ciShadow, 0xFF0000);
            panel.SetBevelEdges(c.edges);
            panel.SetBorder(c.border);
            const QImage image = shot(&panel);
            PIXEL_IS(image, 20, 0, c.top ? QColor(Qt::red) : face);
            PIXEL_IS(image, 0, 10, c.left ? QColor(Qt::red) : face);
            PIXEL_IS(image, 20, 19, c.bottom ? QColor(Qt::blue) : face);
            PIXEL_IS(image, 39, 10, c.right ? QColor(Qt::blue) : face);
            PIXEL_IS(image, 20, 1, c.second ? QColor(Qt::red) : face);
            // The margin is 1 as soon as there is a border. It does not grow with a border of 2,
            // and it stays even when no edge is chosen.
            QCOMPARE(panel.contentsMargins().left(), c.border > 0 ? 1 : 0);
        }
        // Glass on an odd width: Color at the edges, Color2 along the
        // middle column that both halves share.
        TFlatPanel glass;
        glass.resize(41, 10);
        // Without this the border could cover the outer columns, which are read below.
        glass.SetBorder(0);
        glass.SetGradient(TGradientMode::gmGlass);
        glass.SetHorizontal(true);
        glass.SetColor(0x000000);
        glass.SetColors(TFlatPanel::ciColor2, 0xFFFFFF);
        const QImage image = shot(&glass);
        PIXEL_IS(image, 0, 5, QColor(Qt::black));
        PIXEL_IS(image, 40, 5, QColor(Qt::black));
        PIXEL_IS(image, 20, 5, QColor(Qt::white));
        // The halves run from 0 to 20 and from 20 to 40. Column 10 is midway through the first, so
        // it is about 0x80, and the tolerance takes up the truncation.
        PIXEL_IS(image, 10, 5, QColor(0x80, 0x80, 0x80));
    }

    void everyControlIsReachedByTabAndNamed()
    {
        TActiveForm f;
        auto *edit = f.add(new TFlatEdit(&f.form));
        auto *memo = f.add(new TFlatMemo(&f.form));
        auto *combo = f.add(new TFlatComboBox(&f.form));
        auto *spin = f.add(new TFlatSpinEditInteger(&f.form));
        auto *check = f.add(new TFlatCheckBox(QStringLiteral("Write &ID3v2"), &f.form));
        auto *radio = f.add(new TFlatRadioButton(QStringLiteral("v2.&4"), &f.form));
        auto *gauge = f.add(new TFlatGauge(&f.form));
        // Needed for the name check below: the combo box reports its current text and not the name
        // given to it, and without an item there would be none.
        combo->addItem(QStringLiteral("Ambient"));
        // A text edit otherwise takes Tab as input, and the chain would end at the memo.
        memo->setTabChangesFocus(true);
        edit->setAccessibleName(QStringLiteral("Extensions"));
        memo->setAccessibleName(QStringLiteral("Lyrics"));
        combo->setAccessibleName(QStringLiteral("Genre"));
        spin->setAccessibleName(QStringLiteral("Quality"));
        gauge->setAccessibleName(QStringLiteral("Volume"));
        ApplyTheme(&f.form, true, false);
        QVERIFY(f.show());
        edit->setFocus();
        // The gauge is missing because it takes no focus. The spin edit is followed directly by
        // the check box, so its two buttons must not be Tab stops.
        const QList<QWidget *> chain{edit, memo, combo, spin, check, radio};
        for (qsizetype i = 1; i < chain.size(); ++i) {
            // The key goes to whatever has the focus now, as it would for a user, so one wrong
            // stop shows up at the first control that is not reached.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY2(QApplication::focusWidget() == chain[i], chain[i]->metaObject()->className());
        }
        // The state check further down relies on this: the radio button must already be checked
        // when its accessible state is read.
        QTest::keyClick(radio, Qt::Key_Space);
        QVERIFY(radio->isChecked());

        const struct {
            QWidget *w;
            QAccessible::Role role;
            const char *name;
        } named[] = {
            {edit, QAccessible::EditableText, "Extensions"}, {memo, QAccessible::EditableText, "Lyrics"},
            {combo, QAccessible::ComboBox, nullptr},         {spin, QAccessible::SpinBox, "Quality"},
            {check, QAccessible::CheckBox, "Write ID3v2"},   {radio, QAccessible::RadioButton, "v2.4"},
            {gauge, QAccessible::ProgressBar, "Volume"},
        };
        for (const auto &n : named) {
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(n.w);
            QVERIFY(a);
            QCOMPARE(a->role(), n.role);
            // Qt's combo box says its current text.
            const QString name = a->text(QAccessible::Name).remove(QLatin1Char('&'));
            QCOMPARE(name, n.name ? QString::fromLatin1(n.name) : QStringLiteral("Ambient"));
        }
        QCOMPARE(QAccessible::queryAccessibleInterface(check)->state().checkable, 1);
        QAccessibleInterface *r = QAccessible::queryAccessibleInterface(radio);
        QVERIFY(r->state().checked);
        QVERIFY(r->actionInterface());
        QAccessibleInterface *s = QAccessible::queryAccessibleInterface(spin);
        // The edit has to appear as one element with a value; its inner buttons would otherwise be
        // read out as nameless children.
        QCOMPARE(s->childCount(), 0);
        QCOMPARE(s->valueInterface()->currentValue().toInt(), spin->Value());

        // The theme's colours land on the controls' own properties.
        QCOMPARE(FromQColor(edit->colorBorder()), ThemeColors().Border);
        QCOMPARE(FromQColor(combo->colorArrowBackground()), ThemeColors().ArrowBackground);
        QCOMPARE(FromQColor(check->colorCheck()), ThemeColors().CheckMark);
        QCOMPARE(gauge->Color(), ThemeColors().Window);
        // Follows from the dark theme applied before the window was shown, so the colour checks
        // above belong to that theme too.
        QVERIFY(spin->Dark());
        // ThemeColors() takes no window and so holds for the whole program; the light theme is put
        // back for whatever runs next.
        ApplyTheme(&f.form, false, true);
    }
};

// Supplies main() with the QApplication that widgets, focus and accessibility need. The generated
// moc source must follow it, as the test class exists in this file alone.
QTEST_MAIN(FlatControlsTest)
#include "flatcontrols_qtest.moc"
