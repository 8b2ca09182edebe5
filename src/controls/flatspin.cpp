/*
 * Builds a whole-number edit with two stacked step buttons at its right. A press on a button
 * starts a repeat timer, each click is passed on by the button pair as an up or down signal, and
 * the edit answers by stepping its value. The edit's text is the only store of the value: Value()
 * parses it and SetValue() writes it back within the bounds, and a text change sends valueChanged.
 * The buttons share one program-wide pointer to the button the mouse has lit. The arrows are drawn
 * at run time to suit the size, text colour and screen scale.
 */
#include "controls/flatspin.h"

#include "controls/colors.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <QWheelEvent>

namespace {

// Returns a reference so that callers can assign through it. It does not own the button;
// removeTracking must clear it before a tracked button goes away.
TFlatSpeedButton *&tracked()
{
    static TFlatSpeedButton *button = nullptr;
    return button;
}

// Milliseconds: the wait before the first repeat, then the gap between later ones.
constexpr int kFirstRepeat = 400;
constexpr int kNextRepeat = 100;

// A square picture of Size with an arrow of Size / 4 in Colour on a clear
// ground, sharp at the screen's scale.
QImage arrowGlyph(int size, Qt::ArrowType direction, const QColor &colour, qreal ratio)
{
    // A square of 9 gets an arrow of 9 / 4 = 2, starting at (2, 1) for up and (2, 5) for down. At
    // a ratio of 2 the image holds 18 by 18 pixels, while the painter still counts in the logical
    // 9.
    size = std::max(size, 3);
    QImage image(QSize(size, size) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels, so it has to be cleared before the arrow is drawn.
    image.fill(Qt::transparent);
    QPainter p(&image);
    const int a = size / 4;
    const QPoint origin = direction == Qt::DownArrow ? QPoint(a, size / 2 + 1) : QPoint(a, 1);
    DrawArrow(p, direction, origin, a, colour);
    return image;
}

// A screen reader hears a spin box with its value; the step buttons are no
// children of their own (Up and Down do the same from the keyboard).
class TSpinEditAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TSpinEditAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::SpinBox) {}
    // The cast holds because spinFactory makes this object only for that class name.
    TFlatSpinEditInteger *spin() const { return static_cast<TFlatSpinEditInteger *>(widget()); }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ValueInterface) {
            // As the caller gets a bare void pointer, the cast to the right base has to happen
            // here.
            return static_cast<QAccessibleValueInterface *>(this);
        }
        return QAccessibleWidget::interface_cast(t);
    }
    // The count, child and indexOfChild have to agree: a count of 0 goes with no child and an
    // index of -1.
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value) {
            return spin()->text();
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = !spin()->isReadOnly();
        s.readOnly = spin()->isReadOnly();
        return s;
    }
    QVariant currentValue() const override { return spin()->Value(); }
    void setCurrentValue(const QVariant &value) override
    {
        // A read-only edit refuses writes from assistive tools too; otherwise SetValue keeps the
        // number within the bounds.
        if (!spin()->isReadOnly()) {
            spin()->SetValue(value.toInt());
        }
    }
    QVariant maximumValue() const override { return spin()->MaxValue(); }
    QVariant minimumValue() const override { return spin()->MinValue(); }
    QVariant minimumStepSize() const override { return spin()->Increment(); }
};

QAccessibleInterface *spinFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("TFlatSpinEditInteger") && object && object->isWidgetType()) {
        return new TSpinEditAccessible(static_cast<QWidget *>(object));
    }
    return nullptr;
}

} // namespace

// --- the speed button -------------------------------------------------------

TFlatSpeedButton::TFlatSpeedButton(QWidget *parent) : QAbstractButton(parent)
{
    // The buttons take no focus themselves, so a press does not pull it away from the edit;
    // TSpinButton hands it over explicitly.
    setFocusPolicy(Qt::NoFocus);
    resize(25, 25);
}

TFlatSpeedButton::~TFlatSpeedButton()
{
    // Without this the shared pointer would outlive the button, and the next enterEvent elsewhere
    // would call into a destroyed object.
    removeTracking();
}

TFlatSpeedButton *TFlatSpeedButton::TrackedControl()
{
    return tracked();
}

TColor TFlatSpeedButton::Colors(int index) const
{
    return colors_[std::clamp(index, 0, 4)];
}

void TFlatSpeedButton::SetColors(int index, TColor value)
{
    // A bad index changes nothing, whereas Colors clamps it and returns the nearest entry.
    if (index < 0 || index > 4) {
        return;
    }
    colors_[index] = value;
    update();
}

void TFlatSpeedButton::SetGlyph(const QImage &glyph)
{
    if (glyph == glyph_) {
        return;
    }
    glyph_ = glyph;
    // The count comes from the logical size, so screen scale does not matter: 150 by 50 pixels at
    // a ratio of 2 is 75 by 25, which makes 3 glyphs. Five or more squares count as one picture,
    // and a width that is no multiple of the height leaves the old count.
    const QSize s = glyph_.deviceIndependentSize().toSize();
    if (!glyph_.isNull() && s.height() > 0 && s.width() % s.height() == 0) {
        const int n = s.width() / s.height();
        numGlyphs_ = n > 4 ? 1 : n;
    }
    update();
}

void TFlatSpeedButton::SetNumGlyphs(int n)
{
    // paintEvent divides by this count, so it must not fall below 1.
    n = std::clamp(n, 1, 4);
    if (n != numGlyphs_) {
        numGlyphs_ = n;
        update();
    }
}

void TFlatSpeedButton::SetLayout(TButtonLayout layout)
{
    if (layout != layout_) {
        layout_ = layout;
        update();
    }
}

void TFlatSpeedButton::SetMargin(int margin)
{
    // Values under -1 are ignored and the old margin stays.
    if (margin != margin_ && margin >= -1) {
        margin_ = margin;
        update();
    }
}

void TFlatSpeedButton::SetSpacing(int spacing)
{
    if (spacing != spacing_) {
        spacing_ = spacing;
        update();
    }
}

void TFlatSpeedButton::MouseEnter()
{
    if (isEnabled() && !mouseInControl_) {
        mouseInControl_ = true;
        update();
    }
}

void TFlatSpeedButton::MouseLeave()
{
    // During a drag the button stays lit and tracked even if the pointer slides off;
    // mouseReleaseEvent settles the state afterwards.
    if (isEnabled() && mouseInControl_ && !dragging_) {
        mouseInControl_ = false;
        removeTracking();
        update();
    }
}

void TFlatSpeedButton::removeTracking()
{
    // Another button may have taken over the pointer already, so it is cleared only when it is
    // still ours.
    if (tracked() == this) {
        tracked() = nullptr;
    }
}

// After a release: lit exactly when the mouse is still over the button.
void TFlatSpeedButton::updateTracking(bool underMouse)
{
    // A click handler may have disabled the button, in which case changeEvent has already reset
    // its state.
    if (!isEnabled()) {
        return;
    }
    // The flag is set to the opposite of the wanted state because MouseEnter and MouseLeave do
    // nothing when it already matches.
    mouseInControl_ = !underMouse;
    if (underMouse) {
        MouseEnter();
    } else {
        MouseLeave();
    }
}

void TFlatSpeedButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    if (tracked() == this) {
        return;
    }
    // The earlier button is put out before the check for an active program, so it goes dark even
    // when this one may not light up. If it is being dragged, MouseLeave leaves it lit.
    if (tracked()) {
        tracked()->MouseLeave();
    }
    if (!ApplicationIsActive()) {
        return;
    }
    tracked() = this;
    MouseEnter();
}

void TFlatSpeedButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    MouseLeave();
}

bool TFlatSpeedButton::inside(QPointF p) const
{
    return p.x() >= 0 && p.x() < width() && p.y() >= 0 && p.y() <= height();
}

void TFlatSpeedButton::Click()
{
    // Sends the signal alone, without touching the pressed or checked state, so the repeat timer
    // can call it while the button is held.
    Q_EMIT clicked(false);
}

void TFlatSpeedButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        event->ignore();
        return;
    }
    // pressed_ says whether the button looks down, dragging_ that a press which began here is
    // still held. The base class handler is not called, so this class sends pressed, released and
    // clicked itself.
    pressed_ = true;
    dragging_ = true;
    update();
    Q_EMIT pressed();
}

// The call is virtual, so on a repeating button a double click also starts the repeat timer.
void TFlatSpeedButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A second press and release: two clicks in all.
    mousePressEvent(event);
}

void TFlatSpeedButton::mouseMoveEvent(QMouseEvent *event)
{
    if (!dragging_) {
        return;
    }
    // Sliding off raises the button and sliding back lowers it again; dragging_ stays set
    // throughout, so the press is not lost.
    const bool down = inside(event->position());
    if (down != pressed_) {
        pressed_ = down;
        update();
    }
}

void TFlatSpeedButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !dragging_) {
        event->ignore();
        return;
    }
    // The state is cleared before any signal goes out, so handlers of released and clicked find
    // the button up.
    dragging_ = false;
    pressed_ = false;
    mouseInControl_ = false;
    const bool in = inside(event->position());
    Q_EMIT released();
    // Letting go outside cancels the click, though released is still sent.
    if (in) {
        update();
        Click();
    } else {
        MouseLeave();
    }
    // Comes after the click, so the button lights up again only once the handlers have run.
    updateTracking(in && rect().contains(event->position().toPoint()));
}

void TFlatSpeedButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        // Disabling in the middle of a press drops it: the later release finds dragging_ off and
        // is ignored. Tracking is cleared directly because MouseLeave does nothing on a disabled
        // button.
        pressed_ = dragging_ = mouseInControl_ = false;
        removeTracking();
    }
    update();
}

void TFlatSpeedButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QSize glyphSize = glyph_.deviceIndependentSize().toSize();
    const TButtonLayoutResult layout =
        CalcButtonLayout(fontMetrics(), rect(), layout_, spacing_, margin_, glyphSize, numGlyphs_, text());
    // The idle face is what the parent shows.
    const QWidget *from = parentWidget() ? parentWidget() : this;
    QColor face = from->palette().color(from->backgroundRole());
    TColor top = colors_[ciBorder];
    TColor bottom = colors_[ciBorder];
    // Pressed wins over lit. The edge colours swap between the two, shadow on top when down and
    // highlight on top when lit, which makes the button look sunken or raised.
    if (pressed_) {
        face = ToQColor(colors_[ciDown]);
        top = colors_[ciShadow];
        bottom = colors_[ciHighLight];
    } else if (mouseInControl_) {
        face = ToQColor(colors_[ciFocused]);
        top = colors_[ciHighLight];
        bottom = colors_[ciShadow];
    }
    p.fillRect(rect(), face);
    DrawGradientFrame(p, rect(), top, bottom, 1);
    if (!glyph_.isNull()) {
        const qreal ratio = glyph_.devicePixelRatio();
        // The image is cut in device pixels and placed in logical ones. A strip of 3 glyphs, 150
        // by 50 at a ratio of 2, has cells 50 wide that are drawn 25 by 25. The first cell is used
        // in every state.
        const int cell = glyph_.width() / numGlyphs_;
        const QImage first = glyph_.copy(0, 0, cell, glyph_.height());
        p.drawImage(QRectF(layout.glyphPos, QSizeF(cell / ratio, glyph_.height() / ratio)), first);
    }
    if (!text().isEmpty()) {
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        p.drawText(layout.textBounds, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, text());
    }
}

QColor TFlatSpeedButton::colorFocused() const
{
    return ToQColor(colors_[ciFocused]);
}
void TFlatSpeedButton::setColorFocused(const QColor &c)
{
    SetColors(ciFocused, FromQColor(c));
}
QColor TFlatSpeedButton::colorDown() const
{
    return ToQColor(colors_[ciDown]);
}
void TFlatSpeedButton::setColorDown(const QColor &c)
{
    SetColors(ciDown, FromQColor(c));
}
QColor TFlatSpeedButton::colorBorder() const
{
    return ToQColor(colors_[ciBorder]);
}
void TFlatSpeedButton::setColorBorder(const QColor &c)
{
    SetColors(ciBorder, FromQColor(c));
}
QColor TFlatSpeedButton::colorHighLight() const
{
    return ToQColor(colors_[ciHighLight]);
}
void TFlatSpeedButton::setColorHighLight(const QColor &c)
{
    SetColors(ciHighLight, FromQColor(c));
}
QColor TFlatSpeedButton::colorShadow() const
{
    return ToQColor(colors_[ciShadow]);
}
void TFlatSpeedButton::setColorShadow(const QColor &c)
{
    SetColors(ciShadow, FromQColor(c));
}

// --- the repeating button -----------------------------------------------------

TTimerSpeedButton::TTimerSpeedButton(QWidget *parent) : TFlatSpeedButton(parent) {}

void TTimerSpeedButton::mousePressEvent(QMouseEvent *event)
{
    // The base handler has to run first, since it decides whether a drag began; a right click or a
    // disabled button starts no timer.
    TFlatSpeedButton::mousePressEvent(event);
    if (allowTimer_ && Dragging()) {
        if (!repeat_) {
            repeat_ = new QTimer(this);
            connect(repeat_, &QTimer::timeout, this, &TTimerSpeedButton::TimerExpired);
        }
        // The interval is given anew on each press because TimerExpired has shortened it.
        repeat_->start(kFirstRepeat);
    }
}

void TTimerSpeedButton::mouseReleaseEvent(QMouseEvent *event)
{
    // The base handler may send the click before the timer stops, but a timeout in between does
    // nothing because the drag is already over.
    TFlatSpeedButton::mouseReleaseEvent(event);
    if (repeat_) {
        repeat_->stop();
    }
}

void TTimerSpeedButton::TimerExpired()
{
    // A button held for about 650 ms clicks near 400, 500 and 600, and once more on release. While
    // the pointer is off the button the timer runs on without clicks, and they resume when it
    // returns.
    if (repeat_) {
        repeat_->setInterval(kNextRepeat);
    }
    if (Pressed() && Dragging()) {
        Click();
    }
}

// --- the spin button ----------------------------------------------------------

TSpinButton::TSpinButton(QWidget *parent) : QWidget(parent)
{
    // Around the buttons the edit's face shows.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::NoFocus);
    setMinimumHeight(18);
    // Both buttons are built alike and differ in layout and in the signal their click is passed on
    // as. The edge and face colours set here are starting values that SetDark replaces.
    auto make = [this](TButtonLayout layout, void (TSpinButton::*signal)()) {
        auto *b = new TTimerSpeedButton(this);
        b->SetAllowTimer(true);
        b->SetColors(TFlatSpeedButton::ciBorder, 0xFFFFFF);
        b->SetColors(TFlatSpeedButton::ciDown, 0xFFE7BF);
        b->SetColors(TFlatSpeedButton::ciFocused, 0xFBF3E5);
        b->SetColors(TFlatSpeedButton::ciHighLight, 0xFBF3E5);
        b->SetColors(TFlatSpeedButton::ciShadow, 0xFBF3E5);
        b->SetLayout(layout);
        b->SetMargin(2);
        connect(b, &TFlatSpeedButton::clicked, this, signal);
        connect(b, &TFlatSpeedButton::pressed, this, &TSpinButton::buttonPressed);
        return b;
    };
    up_ = make(TButtonLayout::blGlyphTop, &TSpinButton::upClick);
    down_ = make(TButtonLayout::blGlyphBottom, &TSpinButton::downClick);
    // An empty image asks for the built-in arrow.
    SetUpGlyph({});
    SetDownGlyph({});
    // The width follows the style's scroll bar less 2 pixels, but never goes under 11.
    const int width = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) - 2;
    resize(std::max(width, 11), 20);
}

void TSpinButton::SetUpGlyph(const QImage &glyph)
{
    up_->SetGlyph(glyph.isNull() ? arrowGlyph(5, Qt::UpArrow, Qt::black, devicePixelRatioF()) : glyph);
    // Has to follow SetGlyph, which would split a wide picture into several glyphs; here the
    // picture always counts as one.
    up_->SetNumGlyphs(1);
}

void TSpinButton::SetDownGlyph(const QImage &glyph)
{
    down_->SetGlyph(glyph.isNull() ? arrowGlyph(5, Qt::DownArrow, Qt::black, devicePixelRatioF()) : glyph);
    down_->SetNumGlyphs(1);
}

void TSpinButton::SetFocusControl(QWidget *w)
{
    focusControl_ = w;
    if (w) {
        // The pointer is not owning, so it is cleared when the control dies. The comparison keeps
        // the end of an earlier control from clearing a newer one.
        connect(w, &QObject::destroyed, this, [this, w] {
            if (focusControl_ == w) {
                focusControl_ = nullptr;
            }
        });
    }
}

// A press hands the focus to the control the buttons serve.
void TSpinButton::buttonPressed()
{
    // Only an enabled control that accepts Tab focus gets it, and one that already has it is left
    // alone.
    if (focusControl_ && focusControl_->focusPolicy() & Qt::TabFocus && focusControl_->isEnabled() &&
        !focusControl_->hasFocus()) {
        focusControl_->setFocus(Qt::MouseFocusReason);
    }
}

void TSpinButton::placeButtons()
{
    // At height 20 the upper button covers rows 0 to 9 and the lower rows 9 to 17, so their
    // borders share row 9.
    const int w = width();
    const int h = std::max(height(), 18);
    up_->setGeometry(0, 0, w, h / 2);
    down_->setGeometry(0, h / 2 - 1, w, h - h / 2 - 1);
}

void TSpinButton::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeButtons();
}

// --- the spin edit ------------------------------------------------------------

TFlatSpinEditInteger::TFlatSpinEditInteger(QWidget *parent) : TCustomFlatEdit(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(spinFactory);
        return true;
    }();
    Q_UNUSED(installed);
    button_ = new TSpinButton(this);
    button_->SetFocusControl(this);
    connect(button_, &TSpinButton::upClick, this, &TFlatSpinEditInteger::StepUp);
    connect(button_, &TSpinButton::downClick, this, &TFlatSpinEditInteger::StepDown);
    // The first value is set before textChanged is connected, so building the edit sends no
    // valueChanged.
    SetValue(0);
    // This fires for typing as well as for steps, so valueChanged can carry a number outside the
    // bounds until focusOutEvent corrects it.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (QAccessible::isActive()) {
            QAccessibleValueChangeEvent event(this, Value());
            QAccessible::updateAccessibility(&event);
        }
        Q_EMIT valueChanged(Value());
    });
    // The button is placed first because makeGlyphs takes the arrow size from its height.
    placeButton();
    makeGlyphs();
}

TFlatSpinEditInteger::~TFlatSpinEditInteger()
{
    // The button is a child and is deleted by the base destructor; the null pointer makes the
    // layout helpers skip it from here on.
    button_ = nullptr;
}

int TFlatSpinEditInteger::Value() const
{
    bool ok = false;
    const int v = text().trimmed().toInt(&ok);
    // Empty text, a lone sign, a fraction or a number too large for int all count as min_.
    return ok ? v : min_;
}

int TFlatSpinEditInteger::CheckValue(int value) const
{
    // Equal bounds mean no limit at all. Otherwise they may stand in either order: with 10 and 1,
    // a value of 15 becomes 10.
    if (min_ == max_) {
        return value;
    }
    return std::clamp(value, std::min(min_, max_), std::max(min_, max_));
}

void TFlatSpinEditInteger::SetValue(int value)
{
    const QString text = QString::number(CheckValue(value));
    // Text is compared, not numbers: 007 is rewritten as 7, while text that already matches is
    // left alone and sends no signal.
    if (text != this->text()) {
        setText(text);
    }
}

bool TFlatSpinEditInteger::refuse()
{
    QApplication::beep();
    return false;
}

bool TFlatSpinEditInteger::CharAllowed(QChar c) const
{
    const char16_t u = c.unicode();
    // Control characters other than Enter pass, except that Backspace (8) is refused when the
    // editor is off. Beyond them only digits, signs and the locale's decimal point get through.
    // This judges single characters, not whether the whole text is a number.
    if (u < 32) {
        if (u == '\r' || u == '\n') {
            return false;
        }
        return editorEnabled_ || u != 8;
    }
    if (!editorEnabled_) {
        return false;
    }
    if (c == QLatin1Char('+') || c == QLatin1Char('-') || (u >= '0' && u <= '9')) {
        return true;
    }
    const QString point = QLocale().decimalPoint();
    return point.size() == 1 && c == point.front();
}

void TFlatSpinEditInteger::StepUp()
{
    if (isReadOnly()) {
        refuse();
        return;
    }
    // SetValue holds the result within the bounds: with a maximum of 100 and an increment of 5,
    // stepping up from 98 gives 100.
    SetValue(Value() + increment_);
}

void TFlatSpinEditInteger::StepDown()
{
    if (isReadOnly()) {
        refuse();
        return;
    }
    SetValue(Value() - increment_);
}

void TFlatSpinEditInteger::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Up) {
        StepUp();
    } else if (event->key() == Qt::Key_Down) {
        StepDown();
    }
    // Paste and cut would change the text without passing the character check below, so they are
    // swallowed when the text may not be edited.
    if ((event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut)) &&
        (!editorEnabled_ || isReadOnly())) {
        event->accept();
        return;
    }
    // Enter is never typed in; it goes on to the dialog without a beep.
    const QString typed = event->text();
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Keys with Ctrl, Alt or Meta skip the character check, so commands such as copy still work
    // with the editor off.
    const bool shortcut = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!enter && !shortcut && !typed.isEmpty()) {
        for (const QChar c : typed) {
            if (!CharAllowed(c)) {
                // One refused character drops the whole key event before the base class can insert
                // anything.
                refuse();
                event->accept();
                return;
            }
        }
    }
    TCustomFlatEdit::keyPressEvent(event);
}

void TFlatSpinEditInteger::wheelEvent(QWheelEvent *event)
{
    const int dy = event->angleDelta().y();
    // A purely horizontal scroll has no vertical part and is left to the parent. Otherwise each
    // event makes one step, whatever the size of its delta.
    if (dy == 0 || !isEnabled()) {
        event->ignore();
        return;
    }
    if (dy > 0) {
        StepUp();
    } else {
        StepDown();
    }
    event->accept();
}

void TFlatSpinEditInteger::focusOutEvent(QFocusEvent *event)
{
    TCustomFlatEdit::focusOutEvent(event);
    // Typed numbers are brought within the bounds only here, since doing it on each key would
    // change a number before it is finished.
    const int v = Value();
    if (CheckValue(v) != v) {
        SetValue(v);
    }
}

int TFlatSpinEditInteger::MinHeight() const
{
    const int s = QFontMetrics(QApplication::font()).height();
    const int f = fontMetrics().height();
    // With both fonts 16 pixels high and a FrameWidth of 2 this gives 16 + 4 + 2 + 2 = 24.
    return f + std::min(s, f) / 4 + 2 + 2 * (FrameWidth - 1);
}

QSize TFlatSpinEditInteger::sizeHint() const
{
    const QSize base = TCustomFlatEdit::sizeHint();
    return {base.width(), std::max(base.height(), MinHeight())};
}

QSize TFlatSpinEditInteger::minimumSizeHint() const
{
    const QSize base = TCustomFlatEdit::minimumSizeHint();
    // The button's width is added so that room for text remains beside it.
    return {base.width() + (button_ ? button_->width() : 0), MinHeight()};
}

void TFlatSpinEditInteger::placeButton()
{
    if (!button_) {
        return;
    }
    const int w = button_->width();
    // In an edit 100 wide, a button of 15 starts at 83, which leaves the 2 frame pixels free at
    // the right.
    button_->setGeometry(width() - w - FrameWidth, 1, w, std::max(height() - 2, 18));
    // The text never runs under the buttons.
    setTextMargins(FrameWidth, FrameWidth, w + FrameWidth + 2, FrameWidth);
}

void TFlatSpinEditInteger::makeGlyphs()
{
    if (!button_) {
        return;
    }
    const QColor colour = palette().color(QPalette::Text);
    const int h = button_->height();
    const qreal ratio = devicePixelRatioF();
    // Resize, show, palette and screen changes all end up here, so the arrows are drawn again only
    // if the height, colour or scale differs from the last time.
    if (h == glyphHeight_ && colour == glyphColour_ && ratio == glyphRatio_) {
        return;
    }
    glyphHeight_ = h;
    glyphColour_ = colour;
    glyphRatio_ = ratio;
    // Each arrow gets half the height less 2: a button pair 22 high gives pictures of 10.
    const int size = (h - 2) / 2;
    button_->SetDownGlyph(arrowGlyph(size, Qt::DownArrow, colour, ratio));
    button_->SetUpGlyph(arrowGlyph(size, Qt::UpArrow, colour, ratio));
}

void TFlatSpinEditInteger::resizeEvent(QResizeEvent *event)
{
    TCustomFlatEdit::resizeEvent(event);
    if (height() < MinHeight()) {
        // This resize brings a second resizeEvent at the allowed height, which does the placing,
        // so the current one stops.
        resize(width(), MinHeight());
        return;
    }
    placeButton();
    makeGlyphs();
}

void TFlatSpinEditInteger::changeEvent(QEvent *event)
{
    TCustomFlatEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
        makeGlyphs();
    }
}

bool TFlatSpinEditInteger::event(QEvent *event)
{
    // A move to a screen of another scale draws the arrows again.
    if (event->type() == QEvent::Show || event->type() == QEvent::ScreenChangeInternal) {
        makeGlyphs();
    }
    return TCustomFlatEdit::event(event);
}

void TFlatSpinEditInteger::SetDark(bool dark)
{
    if (dark == dark_) {
        return;
    }
    dark_ = dark;
    // The edit's face is read once, at the switch, so the palette must already hold the new Base
    // colour when this is called. Used as the border colour, it makes the idle buttons' frames
    // blend into the edit.
    const TColor face = FromQColor(palette().color(QPalette::Base));
    for (TTimerSpeedButton *b : {button_->UpButton(), button_->DownButton()}) {
        b->SetColors(TFlatSpeedButton::ciBorder, face);
        b->SetColors(TFlatSpeedButton::ciDown, dark ? 0xC58B27 : 0xFFE7BF);
        // Face, highlight and shadow share one shade, so a lit button appears as a plain patch
        // without visible edges.
        const TColor shade = dark ? 0x807059 : 0xFBF3E5;
        b->SetColors(TFlatSpeedButton::ciFocused, shade);
        b->SetColors(TFlatSpeedButton::ciHighLight, shade);
        b->SetColors(TFlatSpeedButton::ciShadow, shade);
    }
}
