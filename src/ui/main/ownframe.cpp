/*
 * Gives a main window its own caption row, one-pixel border and resize zones in place of the
 * system frame, and can switch back to the native one while running. Nearly all input arrives
 * through one event filter: the native window handle's mouse events go to the edge zones first,
 * the caption widgets, tab row and status bar feed dragging and double clicks, and the window's
 * own events keep bounds, border and title current. A state change leads to applyFrame and
 * Retranslate, which bring the widgets in line with native_ and the maximised state. The tab row
 * and status bar are looked up by object name once, in the constructor, so they must exist and be
 * named before it runs.
 */
#include "ui/main/ownframe.h"

#include "controls/skins.h"
#include "controls/theme.h"

#include "ui/main/core/language.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionSizeGrip>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

namespace {

// Shared by the row and its buttons, so the buttons fill the row from top to bottom.
constexpr int kCaptionHeight = 24;

// The grip in the status bar's corner: a press hands the resize from the
// bottom-right corner to the window manager.
class TGripCorner : public QWidget {
public:
    explicit TGripCorner(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("img_grip_corner"));
        setFixedSize(16, 16);
        setCursor(Qt::SizeFDiagCursor);
    }

protected:
    // Draws the style's own size grip, since applyFrame turns off the status bar's built-in one
    // while the own frame is in use.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QStyleOptionSizeGrip option;
        option.initFrom(this);
        option.corner = Qt::BottomRightCorner;
        style()->drawControl(QStyle::CE_SizeGrip, &option, &painter, this);
    }
    // QWidget's default double-click handler calls this as well, so with the accept below a double
    // click on the grip ends here. Otherwise it would pass to the status bar and toggle
    // maximising.
    void mousePressEvent(QMouseEvent *event) override
    {
        QWidget *top = window();
        if (event->button() == Qt::LeftButton && !top->isMaximized() && top->windowHandle()) {
            top->windowHandle()->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
        }
        event->accept();
    }
};

// The caption row is the theme's title-bar band: its buttons' shapes in white.
QIcon captionIcon(const QIcon &icon)
{
    return TintedIcon(icon, Qt::white, QSize(16, 16));
}

// The states in which position and size are not the window's normal ones. The result goes to
// bounds_ together with the bounds at each change.
bool isSpecialState(const QWidget *w)
{
    return w->isMaximized() || w->isMinimized() || w->isFullScreen();
}

} // namespace

TOwnFrame::TOwnFrame(QMainWindow *window, bool native) : QObject(window), window_(window), native_(native)
{
    setObjectName(QStringLiteral("ownframe"));
    bounds_.Reset(CurrentBounds());
    wasMaximised_ = window_->isMaximized();
    buildCaptionRow();

    menu_ = new QMenu(window_);
    menu_->setObjectName(QStringLiteral("window_menu"));
    // The actions start without text; Retranslate fills them in. It and the aboutToShow handler
    // find them by these object names and use the result unchecked, so a name must be changed in
    // all places together.
    auto item = [this](const char *name, auto slot) {
        QAction *a = menu_->addAction(QString());
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    item("act_window_restore", [this] { window_->showNormal(); });
    item("act_window_min", [this] { window_->showMinimized(); });
    item("act_window_max", [this] { window_->showMaximized(); });
    menu_->addSeparator();
    item("act_window_close", [this] { window_->close(); });
    connect(menu_, &QMenu::aboutToShow, this, [this] {
        const bool maximised = window_->isMaximized();
        menu_->findChild<QAction *>(QStringLiteral("act_window_restore"))->setEnabled(maximised);
        menu_->findChild<QAction *>(QStringLiteral("act_window_max"))->setEnabled(!maximised);
    });

    // A press on the icon may be the first half of a double click, which closes the window. The
    // menu therefore waits for the double-click interval, and captionEvent stops the timer if the
    // second press comes.
    iconClick_ = new QTimer(this);
    iconClick_->setSingleShot(true);
    iconClick_->setInterval(QApplication::doubleClickInterval());
    connect(iconClick_, &QTimer::timeout, this, [this] { ShowWindowMenu(iconClickPos_); });

    grip_ = new TGripCorner(window_->statusBar());
    window_->statusBar()->addPermanentWidget(grip_);

    // The tab row and the status bar take part in moving and maximising.
    for (const char *name : {"tb_navi_top", "PP_bottom"}) {
        if (auto *w = window_->findChild<QWidget *>(QString::fromLatin1(name))) {
            w->installEventFilter(this);
        }
    }
    // Installed once the caption row, menu and grip exist, because a state change passing through
    // the filter reaches all three by way of applyFrame and Retranslate.
    window_->installEventFilter(this);
    applyFrame();
    Retranslate();
}

void TOwnFrame::buildCaptionRow()
{
    captionRow_ = new QWidget(window_);
    captionRow_->setObjectName(QStringLiteral("PP_top"));
    captionRow_->setFixedHeight(kCaptionHeight);
    auto *layout = new QHBoxLayout(captionRow_);
    layout->setContentsMargins(5, 0, 0, 0);
    layout->setSpacing(6);
    icon_ = new QLabel(captionRow_);
    icon_->setObjectName(QStringLiteral("img1"));
    QIcon icon = QIcon::fromTheme(QStringLiteral("melodex"));
    if (icon.isNull()) {
        icon = window_->style()->standardIcon(QStyle::SP_MediaVolume);
    }
    icon_->setPixmap(icon.pixmap(16, 16));
    caption_ = new QLabel(window_->windowTitle(), captionRow_);
    caption_->setObjectName(QStringLiteral("lbl4"));
    layout->addWidget(icon_);
    layout->addWidget(caption_, 1);
    auto button = [this, layout](const char *name, QStyle::StandardPixmap pixmap) {
        auto *b = new QToolButton(captionRow_);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(captionIcon(window_->style()->standardIcon(pixmap)));
        b->setAutoRaise(true);
        b->setFixedSize(34, kCaptionHeight);
        // Clicking a caption button must not take the keyboard focus from the control the user is
        // working in.
        b->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(b);
        return b;
    };
    minButton_ = button("wbtn_min", QStyle::SP_TitleBarMinButton);
    maxButton_ = button("wbtn_max", QStyle::SP_TitleBarMaxButton);
    closeButton_ = button("wbtn_close", QStyle::SP_TitleBarCloseButton);
    connect(minButton_, &QToolButton::clicked, window_, &QWidget::showMinimized);
    connect(maxButton_, &QToolButton::clicked, this, &TOwnFrame::ToggleMaximised);
    connect(closeButton_, &QToolButton::clicked, window_, &QWidget::close);
    // The icon and the title lie on top of the row and get the mouse events first. With filters of
    // their own, captionEvent can tell by the source that the icon was hit.
    for (QWidget *w : {captionRow_, static_cast<QWidget *>(icon_), static_cast<QWidget *>(caption_)}) {
        w->installEventFilter(this);
    }
    // The main window takes ownership of the row and lays it out in the menu bar's place, above
    // the tool bars.
    window_->setMenuWidget(captionRow_);
}

void TOwnFrame::Retranslate()
{
    const TLanguageStore &store = Language();
    auto text = [&](const char *key) { return store.Text(QString::fromLatin1(key)); };
    minButton_->setToolTip(text("dlg_main_but_min_h"));
    // This tooltip depends on the window state as well as the language, which is why stateChanged
    // calls Retranslate too.
    maxButton_->setToolTip(window_->isMaximized() ? text("dlg_main_but_restore_h") : text("dlg_main_but_max_h"));
    closeButton_->setToolTip(text("dlg_main_but_exit_h"));
    // The buttons show only icons, so screen readers get the tooltip as the name.
    for (QToolButton *b : {minButton_, maxButton_, closeButton_}) {
        b->setAccessibleName(b->toolTip());
    }
    auto name = [&](const char *action, const char *key) {
        menu_->findChild<QAction *>(QString::fromLatin1(action))->setText(text(key));
    };
    name("act_window_restore", "dlg_main_but_restore_h");
    name("act_window_min", "dlg_main_but_min_h");
    name("act_window_max", "dlg_main_but_max_h");
    name("act_window_close", "dlg_main_but_exit_h");
}

QColor TOwnFrame::BorderColor(bool active)
{
    const TThemeColors &p = ThemeColors();
    return ToQColor(active ? p.TitleBar : p.GridLine);
}

QRect TOwnFrame::CurrentBounds() const
{
    // The position of the frame (what move() takes back) and the size.
    return QRect(window_->pos(), window_->size());
}

QRect TOwnFrame::BoundsToSave() const
{
    return bounds_.ToSave(CurrentBounds(), window_->isMaximized());
}

void TOwnFrame::SetNative(bool native)
{
    if (native == native_) {
        return;
    }
    native_ = native;
    // Must be read before applyFrame: changing a window flag hides the window, and afterwards it
    // would always seem to have been hidden.
    const bool visible = window_->isVisible();
    applyFrame();
    // A change of the window's flags takes its native window away.
    if (visible) {
        window_->show();
    }
}

void TOwnFrame::applyFrame()
{
    const bool maximised = window_->isMaximized();
    // Frameless should be the opposite of native_, so equal values mean the flag is out of date.
    // Setting it unconditionally would hide the window at each state change, as this also runs
    // from stateChanged.
    if (window_->windowFlags().testFlag(Qt::FramelessWindowHint) == native_) {
        window_->setWindowFlag(Qt::FramelessWindowHint, !native_);
    }
    captionRow_->setVisible(!native_);
    window_->statusBar()->setSizeGripEnabled(native_);
    grip_->setVisible(!native_ && !maximised);
    // The margin keeps the child widgets off the outermost pixel, where eventFilter paints the
    // border. With a native frame or a maximised window there is no such margin.
    const int border = native_ || maximised ? 0 : 1;
    window_->setContentsMargins(border, border, border, border);
    maxButton_->setIcon(captionIcon(
        window_->style()->standardIcon(maximised ? QStyle::SP_TitleBarNormalButton : QStyle::SP_TitleBarMaxButton)));
}

void TOwnFrame::ToggleMaximised()
{
    if (window_->isMaximized()) {
        window_->showNormal();
    } else {
        // Hands over the normal bounds while they still hold, before maximising replaces them.
        bounds_.Changed(CurrentBounds(), isSpecialState(window_));
        window_->showMaximized();
    }
}

void TOwnFrame::ShowWindowMenu(const QPoint &globalPos)
{
    // Not exec(): the menu runs in the window's own loop.
    menu_->popup(globalPos);
}

// Called on Show and WinIdChange because the native window appears late and can be replaced, for
// instance after SetNative. A new handle needs the filter again, or the resize zones stop working.
void TOwnFrame::watchWindowHandle()
{
    QWindow *handle = window_->windowHandle();
    if (handle && handle != watchedHandle_) {
        handle->installEventFilter(this);
        watchedHandle_ = handle;
    }
}

void TOwnFrame::stateChanged()
{
    const bool maximised = window_->isMaximized() || window_->isFullScreen();
    // Acts only on the step into the maximised or full-screen state; going from one of these to
    // the other does not count as a new step.
    if (maximised && !wasMaximised_) {
        const QScreen *screen = window_->screen();
        bounds_.Maximised(CurrentBounds(), screen ? screen->availableGeometry() : QRect());
    }
    wasMaximised_ = maximised;
    applyFrame();
    Retranslate();
}

// The cursor is set on the native window, since moves inside a zone are swallowed and the widgets
// below never see them. zoneCursor_ remembers that it was replaced, so it is restored once on
// leaving the zone and not at every move.
void TOwnFrame::setZoneCursor(Qt::Edges edges, const QPoint &pos)
{
    QWindow *handle = window_->windowHandle();
    if (!handle) {
        return;
    }
    if (edges) {
        handle->setCursor(FrameZoneCursor(edges));
        zoneCursor_ = true;
    } else if (zoneCursor_) {
        // Back to the cursor of the control under the mouse.
        const QWidget *under = window_->childAt(pos);
        handle->setCursor(under ? under->cursor() : window_->cursor());
        zoneCursor_ = false;
    }
}

// Mouse events of the whole window, before any control sees them: the
// resize zones along the edges.
bool TOwnFrame::frameEvent(QEvent *event)
{
    if (native_ || window_->isMaximized() || window_->isFullScreen()) {
        return false;
    }
    const auto type = event->type();
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress) {
        return false;
    }
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint pos = mouse->position().toPoint();
    const Qt::Edges edges = FrameResizeEdges(pos, window_->size(), false);
    if (type == QEvent::MouseMove) {
        // With a button held, a drag begun in some control is under way; it must keep getting its
        // moves even when it crosses an edge.
        if (mouse->buttons() != Qt::NoButton) {
            return false;
        }
        setZoneCursor(edges, pos);
        // True keeps the move from the control beneath, which would otherwise react to hovering
        // inside a resize zone.
        return bool(edges);
    }
    if (!edges || mouse->button() != Qt::LeftButton) {
        return false;
    }
    window_->windowHandle()->startSystemResize(edges);
    return true;
}

bool TOwnFrame::captionEvent(QWidget *source, QEvent *event)
{
    const bool tabRow = source->objectName() == QLatin1String("tb_navi_top");
    const bool statusBar = source->objectName() == QLatin1String("PP_bottom");
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseMove) {
        return false;
    }
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint global = mouse->globalPosition().toPoint();
    if (source == icon_) {
        if (type == QEvent::MouseButtonDblClick) {
            iconClick_->stop();
            window_->close();
            return true;
        }
        if (type == QEvent::MouseButtonPress) {
            iconClickPos_ = global;
            iconClick_->start();
            return true;
        }
        return false;
    }
    // Comes before the native_ check, so double-clicking the tab row or the status bar toggles
    // maximising with the system frame as well. Dragging, below, works only with the own frame and
    // not from the status bar.
    if (type == QEvent::MouseButtonDblClick) {
        if (mouse->button() != Qt::LeftButton) {
            return false;
        }
        ToggleMaximised();
        return true;
    }
    if (statusBar || native_) {
        return false;
    }
    if (type == QEvent::MouseButtonPress) {
        if (mouse->button() == Qt::RightButton && !tabRow) {
            ShowWindowMenu(global);
            return true;
        }
        return false;
    }
    // A drag with the left button held: the platform moves or resizes from
    // here on, so a plain click or double click stays one.
    if (!(mouse->buttons() & Qt::LeftButton) || !window_->windowHandle()) {
        return false;
    }
    // The y passed is relative to the widget that got the event, not to the window, so tabRow goes
    // along to tell which row it belongs to.
    const CaptionDrag drag = CaptionDragAction(mouse->position().toPoint().y(), window_->isMaximized(), tabRow);
    if (drag == CaptionDrag::ResizeTop) {
        window_->windowHandle()->startSystemResize(Qt::TopEdge);
    } else {
        window_->windowHandle()->startSystemMove();
    }
    return true;
}

bool TOwnFrame::eventFilter(QObject *watched, QEvent *event)
{
    // Mouse input reaches the native handle before Qt passes it on to a widget, so a true result
    // here hides the event from every control.
    if (watched == watchedHandle_) {
        return frameEvent(event);
    }
    if (watched == window_) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::WinIdChange:
            watchWindowHandle();
            break;
        case QEvent::Move:
        case QEvent::Resize:
            bounds_.Changed(CurrentBounds(), isSpecialState(window_));
            break;
        case QEvent::WindowStateChange:
            stateChanged();
            break;
        case QEvent::ActivationChange: {
            const QRect r = window_->rect();
            // Repaints just the border, whose colour follows activation. For a 100 by 50 window,
            // the inner 98 by 48 is subtracted and a ring one pixel wide remains.
            window_->update(QRegion(r).subtracted(QRegion(r.adjusted(1, 1, -1, -1))));
            break;
        }
        case QEvent::WindowTitleChange:
            caption_->setText(window_->windowTitle());
            break;
        case QEvent::Paint:
            if (!native_ && !window_->isMaximized() && !window_->isFullScreen()) {
                QPainter painter(window_);
                painter.setPen(BorderColor(window_->isActiveWindow()));
                painter.setBrush(Qt::NoBrush);
                // A one-pixel pen draws the right and bottom lines just outside the rectangle's
                // size, hence one less each way: for 100 by 50, a 99 by 49 rectangle covers pixels
                // 0 to 99 and 0 to 49.
                painter.drawRect(window_->rect().adjusted(0, 0, -1, -1));
            }
            break;
        default:
            break;
        }
        // The window is only observed here; it still handles each of these events itself.
        return false;
    }
    if (auto *w = qobject_cast<QWidget *>(watched)) {
        return captionEvent(w, event);
    }
    return QObject::eventFilter(watched, event);
}
