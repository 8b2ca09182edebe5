/*
 * Implements a check box and a radio button that paint themselves and handle the mouse on their
 * own instead of using Qt's button handlers. For each class one shared pointer names the control
 * that is lit under the mouse; enter, move and press events claim it through startTracking, while
 * leaving, losing focus, being disabled or being destroyed gives it up. Clicks go through Qt's
 * click(), so its signals still fire. Radio buttons with the same parent and group index form a
 * group, which keeps one button checked and one Tab stop, and a small accessibility class
 * describes them to screen readers.
 */
#include "controls/flatcheck.h"

#include "controls/colors.h"
#include "controls/flatedit.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>

namespace {

// Returns a reference to the pointer itself, so callers can assign through it. Radio buttons have
// a pointer of their own, so lighting one does not darken a check box.
TFlatCheckBox *&trackedCheck()
{
    static TFlatCheckBox *box = nullptr;
    return box;
}

TFlatRadioButton *&trackedRadio()
{
    static TFlatRadioButton *radio = nullptr;
    return radio;
}

// The box or circle of Size in the client, at the left or right end,
// centred on the height.
QRect markRect(const QRect &client, int size, bool right)
{
    // In a client of 121 by 17 a mark of 11 gets top 3 and left 1, or left 109 at the right end:
    // right() is 120, and one pixel stays free at either side.
    const int top = (client.height() - size) / 2;
    const int left = right ? client.right() + 1 - size - 1 : client.left() + 1;
    return QRect(left, top, size, size);
}

TColor parentFace(const QWidget *w)
{
    // A top-level control has no parent to blend into and uses its own palette.
    const QWidget *from = w->parentWidget() ? w->parentWidget() : w;
    return FromQColor(from->palette().color(from->backgroundRole()));
}

QColor disabledText(const QWidget *w)
{
    return w->palette().color(QPalette::Disabled, QPalette::WindowText);
}

// Our radio buttons group themselves (not by Qt's exclusive siblings), so
// Qt would call them check boxes: a screen reader hears a radio button.
class TRadioAccessible : public QAccessibleWidget {
public:
    explicit TRadioAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::RadioButton) {}
    TFlatRadioButton *radio() const { return static_cast<TFlatRadioButton *>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        // An accessible name that was set wins; the caption only fills an empty one. The pattern
        // drops an ampersand not followed by another, so "&Play" reads "Play" and "A && B" reads
        // "A & B".
        if (t == QAccessible::Name && text.isEmpty()) {
            text = radio()->text();
            text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
        }
        return text;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = radio()->isChecked();
        s.pressed = radio()->isDown();
        return s;
    }
    QStringList actionNames() const override
    {
        return radio()->isEnabled() ? QStringList{pressAction(), toggleAction()} : QStringList();
    }
    void doAction(const QString &name) override
    {
        // Goes through click(), so an action from a screen reader fires the same signals as the
        // mouse. A disabled button neither lists nor performs actions.
        if (radio()->isEnabled() && (name == pressAction() || name == toggleAction())) {
            radio()->click();
        }
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
};

QAccessibleInterface *radioFactory(const QString &className, QObject *object)
{
    // Qt asks with the names of an object's class and its base classes; null lets other factories
    // answer. The returned interface belongs to Qt.
    if (className == QLatin1String("TFlatRadioButton") && object && object->isWidgetType()) {
        return new TRadioAccessible(static_cast<QWidget *>(object));
    }
    return nullptr;
}

} // namespace

// --- the check box ---------------------------------------------------------

TFlatCheckBox::TFlatCheckBox(QWidget *parent) : QCheckBox(parent)
{
    init();
}

TFlatCheckBox::TFlatCheckBox(const QString &text, QWidget *parent) : QCheckBox(text, parent)
{
    init();
}

void TFlatCheckBox::init()
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    resize(121, 17);
    // A change event reports later switches of direction only, so the direction at construction is
    // read here.
    if (layoutDirection() == Qt::RightToLeft) {
        layout_ = TCheckBoxLayout::checkboxRight;
    }
}

TFlatCheckBox::~TFlatCheckBox()
{
    // Without this the shared pointer would outlive the control, and the next startTracking would
    // call MouseLeave on a destroyed object.
    removeTracking();
}

TFlatCheckBox *TFlatCheckBox::TrackedControl()
{
    return trackedCheck();
}

TColor TFlatCheckBox::Colors(int index) const
{
    // Reading clamps a bad index to the nearest valid one, whereas SetColors ignores it.
    return colors_[std::clamp(index, 0, 3)];
}

void TFlatCheckBox::SetColors(int index, TColor value)
{
    if (index < 0 || index > 3) {
        return;
    }
    colors_[index] = value;
    update();
}

TColor TFlatCheckBox::Color() const
{
    // Until SetColor is called the fill is looked up anew each time, so it follows changes in the
    // parent's palette.
    return color_ ? *color_ : parentFace(this);
}

void TFlatCheckBox::SetColor(TColor value)
{
    color_ = value;
    update();
}

void TFlatCheckBox::SetLayout(TCheckBoxLayout layout)
{
    layout_ = layout;
    update();
}

void TFlatCheckBox::SetTransparent(bool on)
{
    transparent_ = on;
    update();
}

void TFlatCheckBox::SetBoxSize(int size)
{
    // The floor of 5 keeps the mark's geometry in paintEvent positive. sizeHint depends on this
    // value, hence updateGeometry.
    boxSize_ = std::max(size, 5);
    updateGeometry();
    update();
}

QRect TFlatCheckBox::BoxRect() const
{
    return markRect(rect(), boxSize_, layout_ == TCheckBoxLayout::checkboxRight);
}

void TFlatCheckBox::MouseEnter()
{
    if (isEnabled() && !mouseInControl_) {
        mouseInControl_ = true;
        update();
    }
}

void TFlatCheckBox::MouseLeave()
{
    // A held button keeps the hover, which mouseReleaseEvent relies on. A disabled control is
    // skipped here; changeEvent resets it.
    if (isEnabled() && mouseInControl_ && !mouseIsDown_) {
        mouseInControl_ = false;
        removeTracking();
        update();
    }
}

void TFlatCheckBox::removeTracking()
{
    // Clears the pointer only if it names this control, so a late leave cannot darken the control
    // that has taken over.
    if (trackedCheck() == this) {
        trackedCheck() = nullptr;
    }
}

void TFlatCheckBox::enterEvent(QEnterEvent *event)
{
    QCheckBox::enterEvent(event);
    startTracking();
}

// This control becomes the lit one of its class, while the program is
// active; the one lit before goes dark.
void TFlatCheckBox::startTracking()
{
    if (trackedCheck() == this) {
        return;
    }
    // The old control goes dark before the activity test, so while the program is inactive no new
    // control lights up in its place. If the old one is pressed it keeps its hover, but loses the
    // pointer below.
    if (trackedCheck()) {
        trackedCheck()->MouseLeave();
    }
    if (!ApplicationIsActive()) {
        return;
    }
    trackedCheck() = this;
    MouseEnter();
}

void TFlatCheckBox::leaveEvent(QEvent *event)
{
    QCheckBox::leaveEvent(event);
    MouseLeave();
}

bool TFlatCheckBox::hitButton(const QPoint &pos) const
{
    // The whole widget counts, including blank space beside the caption.
    return rect().contains(pos);
}

void TFlatCheckBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        event->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // A press on the control proves the pointer is over it (the program may
    // have been inactive when it came in).
    startTracking();
    // The base handler is not called, so the mouse does not set Qt's own isDown(). This flag holds
    // the pressed state instead, and paintEvent looks at both.
    mouseIsDown_ = true;
    update();
    event->accept();
}

// A move over the control lights it even when the pointer came in while
// the program was inactive.
void TFlatCheckBox::mouseMoveEvent(QMouseEvent *event)
{
    if (rect().contains(event->position().toPoint())) {
        startTracking();
    }
    event->accept();
}

// Toggles while the control counts as hovered, wherever the release is: the
// hover is kept while the button is held.
void TFlatCheckBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        event->ignore();
        return;
    }
    // Cleared before click(), so that slots run by the click find the control already released.
    mouseIsDown_ = false;
    if (mouseInControl_) {
        click();
    }
    update();
    event->accept();
}

void TFlatCheckBox::focusInEvent(QFocusEvent *event)
{
    QCheckBox::focusInEvent(event);
    update();
}

void TFlatCheckBox::focusOutEvent(QFocusEvent *event)
{
    QCheckBox::focusOutEvent(event);
    // The hover goes even if the pointer is still here; the next move lights it again. Losing
    // focus during a press therefore cancels the toggle, unless such a move comes before the
    // release. A disabled control was already reset by changeEvent.
    if (isEnabled()) {
        mouseInControl_ = false;
        removeTracking();
    }
    update();
}

void TFlatCheckBox::changeEvent(QEvent *event)
{
    QCheckBox::changeEvent(event);
    switch (event->type()) {
    case QEvent::EnabledChange:
        if (!isEnabled()) {
            // Reset directly, because MouseLeave does nothing once the control is disabled.
            mouseInControl_ = mouseIsDown_ = false;
            removeTracking();
        }
        break;
    case QEvent::LayoutDirectionChange:
        // A change of direction replaces a side chosen earlier with SetLayout.
        layout_ = layoutDirection() == Qt::RightToLeft ? TCheckBoxLayout::checkboxRight : TCheckBoxLayout::checkboxLeft;
        break;
    default:
        break;
    }
    // Runs for every kind of change, so a new font or palette is also repainted.
    update();
}

QSize TFlatCheckBox::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    const int textWidth = text().isEmpty() ? 0 : fm.horizontalAdvance(QString(text()).remove(QLatin1Char('&'))) + 4;
    // The first part matches the caption's offset in paintEvent, and the 4 covers its margins.
    // With a box of 11 and a text 50 wide the width is 11 + 5 + 1 + 54 = 71, which leaves the
    // caption 53 pixels.
    return {boxSize_ + boxSize_ / 2 + 1 + textWidth, std::max({17, fm.height() + 3, boxSize_ + 2})};
}

QSize TFlatCheckBox::minimumSizeHint() const
{
    // Layouts that respect the minimum cannot squeeze the caption.
    return sizeHint();
}

void TFlatCheckBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect box = BoxRect();
    const int size = boxSize_;
    // Line thickness grows with the box, one pixel per 11 of size: 11 gives 1, 22 gives 2.
    const int a = std::max(1, size / 11);
    const bool down = mouseIsDown_ || isDown();
    p.fillRect(box, ToQColor(down ? colors_[ciDown] : Color()));
    if (isChecked() || checkState() == Qt::PartiallyChecked) {
        const QColor mark = isEnabled() ? ToQColor(colors_[ciCheck]) : disabledText(this);
        // For a box of 11, x is 2 and y is 6 from its corner and s is 2. The tick runs from there
        // 2 right and 2 down, then 4 right and 4 up.
        const int x = box.left() + 2 * a;
        const int y = box.top() + (size + 1) / 2;
        const int s = (size - 4 * a) / 3;
        p.setPen(QPen(mark, a, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        if (checkState() == Qt::PartiallyChecked) {
            // The partial state is a flat bar: 7 wide and 2 high for a box of 11.
            p.fillRect(QRect(x, y - a - 1, size - 4 * a, 2 * a), mark);
        } else {
            // One line drawn forth, back and forth again, with each pass a pixel higher, which
            // makes the tick three strokes thick. The last pass ends one pixel further out.
            const QPoint points[] = {{x, y},         {x + s, y + s},     {x + 3 * s, y - s},
                                     {x + 3 * s, y - s - 1}, {x + s, y + s - 1}, {x, y - 1},
                                     {x, y - 2},     {x + s, y + s - 2}, {x + 3 * s + 1, y - s - 3}};
            p.drawPolyline(points, int(std::size(points)));
        }
    }
    const TColor frame = (hasFocus() || mouseInControl_) ? colors_[ciFocused] : colors_[ciBorder];
    // Drawn after the fill and the mark, so the frame stays whole where they touch it. It becomes
    // 2 pixels wide from a size of 22.
    DrawGradientFrame(p, box, frame, frame, a >= 2 ? 2 : 1);

    if (text().isEmpty()) {
        return;
    }
    const QRect r = rect();
    QRect caption;
    int align = Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
    if (layout_ == TCheckBoxLayout::checkboxLeft) {
        // Both corners are inside a QRect built from two points. For a box of 11 the text starts
        // at 17, the offset sizeHint counts on.
        caption = QRect(QPoint(size + size / 2 + 1, 1), QPoint(r.right() - 1, r.bottom() - 2));
        align |= Qt::AlignLeft;
    } else {
        caption = QRect(QPoint(1, 1), QPoint(r.right() - size / 2 - size - 1, r.bottom() - 2));
        align |= Qt::AlignRight;
    }
    p.setPen(isEnabled() ? palette().color(QPalette::WindowText) : disabledText(this));
    p.drawText(caption, align, text());
}

QColor TFlatCheckBox::colorFocused() const
{
    return ToQColor(colors_[ciFocused]);
}
void TFlatCheckBox::setColorFocused(const QColor &c)
{
    // Going through SetColors brings the repaint with it; FromQColor drops any alpha.
    SetColors(ciFocused, FromQColor(c));
}
QColor TFlatCheckBox::colorDown() const
{
    return ToQColor(colors_[ciDown]);
}
void TFlatCheckBox::setColorDown(const QColor &c)
{
    SetColors(ciDown, FromQColor(c));
}
QColor TFlatCheckBox::colorCheck() const
{
    return ToQColor(colors_[ciCheck]);
}
void TFlatCheckBox::setColorCheck(const QColor &c)
{
    SetColors(ciCheck, FromQColor(c));
}
QColor TFlatCheckBox::colorBorder() const
{
    return ToQColor(colors_[ciBorder]);
}
void TFlatCheckBox::setColorBorder(const QColor &c)
{
    SetColors(ciBorder, FromQColor(c));
}
QColor TFlatCheckBox::color() const
{
    // Gives the colour in effect, even if it comes from the parent. Writing that value back with
    // setColor fixes it, and the control stops following the parent.
    return ToQColor(Color());
}
void TFlatCheckBox::setColor(const QColor &c)
{
    SetColor(FromQColor(c));
}

// --- the radio button ------------------------------------------------------

TFlatRadioButton::TFlatRadioButton(QWidget *parent) : QRadioButton(parent)
{
    init();
}

TFlatRadioButton::TFlatRadioButton(const QString &text, QWidget *parent) : QRadioButton(text, parent)
{
    init();
}

void TFlatRadioButton::init()
{
    // A static initialiser runs once, so the factory is installed with the first radio button and
    // not again for later ones.
    static const bool installed = [] {
        QAccessible::installFactory(radioFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // Groups are ours: by parent and group index.
    setAutoExclusive(false);
    // Not a Tab stop yet: updateTabStops decides that once the group is known.
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_Hover);
    resize(121, 17);
    // Listening to toggled, not clicked, keeps the group right when code calls setChecked.
    connect(this, &QAbstractButton::toggled, this, &TFlatRadioButton::checkedChanged);
}

TFlatRadioButton::~TFlatRadioButton()
{
    // As with the check box, the shared pointer must not outlive the control.
    removeTracking();
}

TFlatRadioButton *TFlatRadioButton::TrackedControl()
{
    return trackedRadio();
}

TColor TFlatRadioButton::Colors(int index) const
{
    return colors_[std::clamp(index, 0, 3)];
}

void TFlatRadioButton::SetColors(int index, TColor value)
{
    if (index < 0 || index > 3) {
        return;
    }
    colors_[index] = value;
    update();
}

TColor TFlatRadioButton::Color() const
{
    return color_ ? *color_ : parentFace(this);
}

void TFlatRadioButton::SetColor(TColor value)
{
    color_ = value;
    update();
}

void TFlatRadioButton::SetLayout(TRadioButtonLayout layout)
{
    layout_ = layout;
    update();
}

void TFlatRadioButton::SetTransparent(bool on)
{
    transparent_ = on;
    update();
}

void TFlatRadioButton::SetDotSize(int size)
{
    dotSize_ = std::max(size, 5);
    updateGeometry();
    update();
}

QRect TFlatRadioButton::DotRect() const
{
    return markRect(rect(), dotSize_, layout_ == TRadioButtonLayout::radioRight);
}

QList<TFlatRadioButton *> TFlatRadioButton::Group() const
{
    QList<TFlatRadioButton *> group;
    // Without a parent there are no siblings to search, so the button is a group by itself.
    if (!parentWidget()) {
        group << const_cast<TFlatRadioButton *>(this);
        return group;
    }
    // Direct children only: a button inside a nested container belongs to another group. Hidden
    // and disabled buttons are included, so they are unchecked too; keyPressEvent filters them out
    // itself.
    for (QObject *o : parentWidget()->children()) {
        auto *r = qobject_cast<TFlatRadioButton *>(o);
        if (r && r->groupIndex_ == groupIndex_) {
            group << r;
        }
    }
    // Reading order, by row and then by x: (10, 20), (60, 20), (10, 40). The stable sort leaves
    // buttons at equal positions in child order, as when no layout has placed them yet.
    std::stable_sort(group.begin(), group.end(), [](const TFlatRadioButton *a, const TFlatRadioButton *b) {
        const QPoint pa = a->pos();
        const QPoint pb = b->pos();
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return group;
}

void TFlatRadioButton::checkedChanged(bool on)
{
    if (on) {
        for (TFlatRadioButton *other : Group()) {
            if (other != this && other->isChecked()) {
                // Calls this slot on the other button with false, which skips the loop, so the
                // recursion stops there. It works because autoExclusive is off; Qt would otherwise
                // refuse to uncheck the button.
                other->setChecked(false);
            }
        }
    }
    updateTabStops();
    update();
}

// The checked button is the group's Tab stop; the first one while none is
// checked, so that the keyboard always reaches the group.
void TFlatRadioButton::updateTabStops() const
{
    const QList<TFlatRadioButton *> group = Group();
    const bool anyChecked = std::any_of(group.begin(), group.end(), [](auto *r) { return r->isChecked(); });
    for (TFlatRadioButton *r : group) {
        // In a group of three with none checked, the first gets StrongFocus and the others
        // ClickFocus. Checking the third moves the Tab stop there.
        const bool stop = r->isChecked() || (!anyChecked && r == group.front());
        r->setFocusPolicy(stop ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

void TFlatRadioButton::showEvent(QShowEvent *event)
{
    QRadioButton::showEvent(event);
    // The group index and the position may be set after construction, so the stops are worked out
    // again when the button appears.
    updateTabStops();
}

// A click only ever checks: a checked radio button stays checked.
void TFlatRadioButton::nextCheckState()
{
    if (!isChecked()) {
        setChecked(true);
    }
}

void TFlatRadioButton::MouseEnter()
{
    if (isEnabled() && !mouseInControl_) {
        mouseInControl_ = true;
        update();
    }
}

void TFlatRadioButton::MouseLeave()
{
    // A press holds the hover, and with it the pressed look, which paintEvent shows only on a
    // focused or hovered button.
    if (isEnabled() && mouseInControl_ && !mouseIsDown_) {
        mouseInControl_ = false;
        removeTracking();
        update();
    }
}

void TFlatRadioButton::removeTracking()
{
    if (trackedRadio() == this) {
        trackedRadio() = nullptr;
    }
}

void TFlatRadioButton::enterEvent(QEnterEvent *event)
{
    QRadioButton::enterEvent(event);
    startTracking();
}

// This control becomes the lit one of its class, while the program is
// active; the one lit before goes dark.
void TFlatRadioButton::startTracking()
{
    if (trackedRadio() == this) {
        return;
    }
    // The same handover as for the check box: first darken the old control, then test for
    // activity, then claim the pointer and light up.
    if (trackedRadio()) {
        trackedRadio()->MouseLeave();
    }
    if (!ApplicationIsActive()) {
        return;
    }
    trackedRadio() = this;
    MouseEnter();
}

void TFlatRadioButton::leaveEvent(QEvent *event)
{
    QRadioButton::leaveEvent(event);
    MouseLeave();
}

// The right and bottom edges count as inside.
bool TFlatRadioButton::hitButton(const QPoint &pos) const
{
    return pos.x() >= 0 && pos.x() <= width() && pos.y() >= 0 && pos.y() <= height();
}

void TFlatRadioButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        event->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // A press on the control proves the pointer is over it (the program may
    // have been inactive when it came in).
    startTracking();
    mouseIsDown_ = true;
    update();
    event->accept();
}

// A move over the control lights it even when the pointer came in while
// the program was inactive.
void TFlatRadioButton::mouseMoveEvent(QMouseEvent *event)
{
    if (rect().contains(event->position().toPoint())) {
        startTracking();
    }
    event->accept();
}

void TFlatRadioButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        event->ignore();
        return;
    }
    mouseIsDown_ = false;
    // Here the release position decides, not the hover as in the check box, so dragging off the
    // control cancels the click. A button already checked gets no click and sends no signal.
    if (hitButton(event->position().toPoint()) && !isChecked()) {
        click();
    }
    update();
    event->accept();
}

// The arrows move through the group, checking as they go.
void TFlatRadioButton::keyPressEvent(QKeyEvent *event)
{
    int step = 0;
    // Left and Right follow what is seen on screen, so they swap in a right-to-left layout; Up and
    // Down do not.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    switch (event->key()) {
    case Qt::Key_Up:
        step = -1;
        break;
    case Qt::Key_Down:
        step = 1;
        break;
    case Qt::Key_Left:
        step = rtl ? 1 : -1;
        break;
    case Qt::Key_Right:
        step = rtl ? -1 : 1;
        break;
    default:
        // Other keys, such as Space, keep Qt's handling.
        QRadioButton::keyPressEvent(event);
        return;
    }
    QList<TFlatRadioButton *> group = Group();
    // The arrows skip siblings that cannot take focus. This button is always kept, since its index
    // is the starting point.
    group.erase(std::remove_if(group.begin(), group.end(),
                               [this](auto *r) { return r != this && (!r->isVisible() || !r->isEnabled()); }),
                group.end());
    const qsizetype at = group.indexOf(this);
    if (group.size() < 2 || at < 0) {
        // With nowhere to go, the key is left to the parent.
        event->ignore();
        return;
    }
    // Wraps at both ends. Adding the size keeps the left operand from going negative: from index 0
    // with step -1 in a group of 3, (0 - 1 + 3) % 3 is 2.
    TFlatRadioButton *next = group[(at + step + group.size()) % group.size()];
    next->setFocus(Qt::TabFocusReason);
    // click() instead of setChecked(), so slots on clicked also hear of keyboard moves. The check
    // then unchecks the old button and moves the Tab stop through checkedChanged.
    next->click();
    event->accept();
}

void TFlatRadioButton::focusInEvent(QFocusEvent *event)
{
    QRadioButton::focusInEvent(event);
    update();
}

void TFlatRadioButton::focusOutEvent(QFocusEvent *event)
{
    QRadioButton::focusOutEvent(event);
    // The hover is dropped until the next move over the control. A press in progress still counts,
    // as the release looks at the position.
    if (isEnabled()) {
        mouseInControl_ = false;
        removeTracking();
    }
    update();
}

void TFlatRadioButton::changeEvent(QEvent *event)
{
    QRadioButton::changeEvent(event);
    // Unlike the check box, a change of layout direction leaves layout_ alone here.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        mouseInControl_ = mouseIsDown_ = false;
        removeTracking();
    }
    update();
}

QSize TFlatRadioButton::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    const int textWidth = text().isEmpty() ? 0 : fm.horizontalAdvance(QString(text()).remove(QLatin1Char('&'))) + 2;
    // The 6 is the caption's offset in paintEvent and the 2 covers its margins: a dot of 11 with a
    // text 50 wide gives 69, which leaves the caption 51 pixels.
    return {dotSize_ + 6 + textWidth, std::max({17, fm.height() + 2, dotSize_ + 2})};
}

QSize TFlatRadioButton::minimumSizeHint() const
{
    return sizeHint();
}

void TFlatRadioButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRectF dot = DotRect();
    const int size = dotSize_;
    // For a size of 11, k is 3 and the pen MulDiv(7, 3, 4) / 7 = 5/7, just above the floor of 0.7.
    const int k = size / 3;
    // Drawn smooth at the screen's resolution: the ring's pen is a quarter
    // of a third of the size, the dot leaves a third of it on each side.
    const qreal pen = std::max(0.7, MulDiv(7, k, 4) / 7.0);
    const bool hot = hasFocus() || mouseInControl_;
    QColor brush = ToQColor(Color());
    QColor ring = ToQColor(colors_[ciBorder]);
    if (hot) {
        ring = ToQColor(colors_[ciFocused]);
        // The pressed fill shows only together with the focused ring.
        if (mouseIsDown_ || isDown()) {
            brush = ToQColor(colors_[ciDown]);
        }
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ring, pen));
    p.setBrush(brush);
    // A pen is centred on its path, so half its width is added to keep the ring's outer edge 3/7
    // of a pixel inside the square.
    const qreal inset = 3.0 / 7.0 + pen / 2;
    p.drawEllipse(dot.adjusted(inset, inset, -inset, -inset));
    if (isChecked()) {
        const QColor mark = isEnabled() ? ToQColor(colors_[ciDot]) : disabledText(this);
        p.setPen(Qt::NoPen);
        p.setBrush(mark);
        // With a size of 11 the dot is 11 - 2 * 3 = 5 across.
        p.drawEllipse(dot.adjusted(k, k, -k, -k));
    }
    p.setRenderHint(QPainter::Antialiasing, false);

    if (text().isEmpty()) {
        return;
    }
    const QRect r = rect();
    QRect caption;
    int align = Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic;
    if (layout_ == TRadioButtonLayout::radioLeft) {
        caption = QRect(QPoint(size + 6, 1), QPoint(r.right() - 1, r.bottom() - 1));
        align |= Qt::AlignLeft;
    } else {
        caption = QRect(QPoint(1, 1), QPoint(r.right() - size - 6, r.bottom() - 1));
        align |= Qt::AlignRight;
    }
    // One line centred beside the circle; longer captions wrap from the top.
    const QFontMetrics fm = fontMetrics();
    // A caption that fits on one line drops the wrapping and top flags, which would otherwise
    // leave it above the circle's middle in a tall control.
    if (fm.horizontalAdvance(text()) <= caption.width()) {
        align = (align & ~(Qt::AlignTop | Qt::TextWordWrap)) | Qt::AlignVCenter;
    }
    if (!isEnabled()) {
        // Embossed.
        p.setPen(palette().color(QPalette::Light));
        // The light copy goes first, one pixel down and to the right, so the grey text drawn last
        // lies over it.
        p.drawText(caption.translated(1, 1), align, text());
        p.setPen(disabledText(this));
    } else {
        p.setPen(palette().color(QPalette::WindowText));
    }
    p.drawText(caption, align, text());
}

QColor TFlatRadioButton::colorFocused() const
{
    return ToQColor(colors_[ciFocused]);
}
void TFlatRadioButton::setColorFocused(const QColor &c)
{
    SetColors(ciFocused, FromQColor(c));
}
QColor TFlatRadioButton::colorDown() const
{
    return ToQColor(colors_[ciDown]);
}
void TFlatRadioButton::setColorDown(const QColor &c)
{
    SetColors(ciDown, FromQColor(c));
}
QColor TFlatRadioButton::colorDot() const
{
    return ToQColor(colors_[ciDot]);
}
void TFlatRadioButton::setColorDot(const QColor &c)
{
    SetColors(ciDot, FromQColor(c));
}
QColor TFlatRadioButton::colorBorder() const
{
    return ToQColor(colors_[ciBorder]);
}
void TFlatRadioButton::setColorBorder(const QColor &c)
{
    SetColors(ciBorder, FromQColor(c));
}
QColor TFlatRadioButton::color() const
{
    return ToQColor(Color());
}
void TFlatRadioButton::setColor(const QColor &c)
{
    // Fixes the fill, which until then follows the parent's palette.
    SetColor(FromQColor(c));
}
