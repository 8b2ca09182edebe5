/*
 * Draws a bordered progress bar with a percentage over it and reports its value to assistive
 * technology. The setters change the stored range, progress and colours and ask for a repaint, and
 * paintEvent works out the bar and the text afresh from that state. Progress changes go out as a
 * signal, and SetProgress also tells an active screen reader. The accessible object at the top
 * holds no value of its own but reads the gauge on each query.
 */
#include "controls/flatgauge.h"

#include "controls/colors.h"
#include "controls/flatutils.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>

namespace {

// A screen reader hears the gauge as a progress bar with its value.
class TGaugeAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TGaugeAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::ProgressBar) {}
    TFlatGauge *gauge() const { return static_cast<TFlatGauge *>(widget()); }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ValueInterface) {
            // The result travels as a void pointer, so it must already point at the
            // value-interface base, which sits at another address than the QAccessibleWidget part.
            return static_cast<QAccessibleValueInterface *>(this);
        }
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value) {
            return gauge()->Text();
        }
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return gauge()->Progress(); }
    // Assistive tools can read the gauge but not move it, so a written value is dropped.
    void setCurrentValue(const QVariant &) override {}
    QVariant maximumValue() const override { return gauge()->MaxValue(); }
    QVariant minimumValue() const override { return gauge()->MinValue(); }
    QVariant minimumStepSize() const override { return 1; }
};

QAccessibleInterface *gaugeFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("TFlatGauge") && object && object->isWidgetType()) {
        return new TGaugeAccessible(static_cast<QWidget *>(object));
    }
    return nullptr;
}

} // namespace

TFlatGauge::TFlatGauge(QWidget *parent) : QWidget(parent)
{
    // The factory serves the whole program, so the function-local static registers it once, when
    // the first gauge is built.
    static const bool installed = [] {
        QAccessible::installFactory(gaugeFactory);
        return true;
    }();
    Q_UNUSED(installed);
    resize(145, 25);
}

TColor TFlatGauge::Colors(int index) const
{
    // Reading clamps the index while SetColors ignores a bad one: index 5 reads the bar colour but
    // sets nothing.
    return colors_[std::clamp(index, 0, 1)];
}

void TFlatGauge::SetColors(int index, TColor value)
{
    if (index < 0 || index > 1) {
        return;
    }
    colors_[index] = value;
    update();
}

TColor TFlatGauge::Color() const
{
    if (color_) {
        return *color_;
    }
    // The parent's palette is read on each call and not stored, so an unset face picks up a
    // changed parent colour at the next paint.
    const QWidget *from = parentWidget() ? parentWidget() : this;
    return FromQColor(from->palette().color(from->backgroundRole()));
}

void TFlatGauge::SetColor(TColor value)
{
    color_ = value;
    update();
}

void TFlatGauge::SetMinValue(int value)
{
    if (value == min_) {
        return;
    }
    // The new bound stops at max_, so min_ <= max_ holds, which the std::clamp in SetProgress
    // requires. To move 0..100 to 200..300, set the maximum first; otherwise the minimum is held
    // at 100.
    min_ = std::min(value, max_);
    if (progress_ < min_) {
        progress_ = min_;
        Q_EMIT progressChanged(progress_);
    }
    update();
}

void TFlatGauge::SetMaxValue(int value)
{
    if (value == max_) {
        return;
    }
    // Mirror of SetMinValue: a maximum below min_ stops there, so a range moving downwards needs
    // its minimum set first.
    max_ = std::max(value, min_);
    if (progress_ > max_) {
        progress_ = max_;
        Q_EMIT progressChanged(progress_);
    }
    update();
}

void TFlatGauge::SetProgress(int value)
{
    // Clamping comes before the comparison, so repeated values beyond a bound cause no repaint or
    // signal once the bound is reached.
    value = std::clamp(value, min_, max_);
    if (value == progress_) {
        return;
    }
    progress_ = value;
    update();
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, progress_);
        QAccessible::updateAccessibility(&event);
    }
    Q_EMIT progressChanged(progress_);
}

void TFlatGauge::SetShowText(bool on)
{
    if (on != showText_) {
        showText_ = on;
        update();
    }
}

// With equal bounds there is no fraction: the bar stays empty and shows 0 %.
int TFlatGauge::FilledWidth() const
{
    // Two pixels go at each side. At the default width of 145 the span is 141, and 25 in 0..100
    // gives 35.25, cut to 35.
    const int span = std::max(0, width() - 4);
    if (max_ == min_) {
        return 0;
    }
    return int(double(span) / double(max_ - min_) * double(progress_ - min_));
}

int TFlatGauge::Percent() const
{
    if (max_ == min_) {
        return 0;
    }
    // The fraction is cut, not rounded: 2 in 0..3 shows 66, and 100 appears only when progress_
    // reaches max_.
    return int(double(progress_ - min_) / double(max_ - min_) * 100.0);
}

QString TFlatGauge::Text() const
{
    return QString::number(Percent()) + QStringLiteral(" %");
}

void TFlatGauge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor face = ToQColor(Color());
    p.fillRect(rect(), face);
    DrawGradientFrame(p, rect(), colors_[ciBorder], colors_[ciBorder], 1);
    const QRect inner = rect().adjusted(2, 2, -2, -2);
    if (inner.isEmpty()) {
        return;
    }
    // From right to left the bar must end at the inner right edge. With width 145 that edge is
    // 142, so 35 pixels start at 108.
    const int filled = FilledWidth();
    const QRect bar = layoutDirection() == Qt::RightToLeft
                          ? QRect(inner.right() + 1 - filled, inner.top(), filled, inner.height())
                          : QRect(inner.left(), inner.top(), filled, inner.height());
    p.fillRect(bar, ToQColor(colors_[ciBar]));
    if (!showText_) {
        return;
    }
    // The text is drawn twice in the same place: first whole in the font's colour, then clipped to
    // the bar in the second colour, so a digit can change colour halfway.
    const QString text = Text();
    p.setFont(font());
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine, text);
    // Over the bar the text shows in the face colour, or the nearest shade of
    // it that stays readable on the bar.
    p.setClipRect(bar);
    p.setPen(ToQColor(ReadableOn(Color(), colors_[ciBar], 3.0)));
    p.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine, text);
}

void TFlatGauge::mousePressEvent(QMouseEvent *event)
{
    // QWidget's handler ignores the press, so it also travels on to the parent besides being sent
    // as a signal.
    QWidget::mousePressEvent(event);
    Q_EMIT mousePressed(event->button(), event->position().toPoint());
}

void TFlatGauge::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
    Q_EMIT mouseMoved(event->buttons(), event->position().toPoint());
}

void TFlatGauge::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::EnabledChange) {
        update();
    }
}

QColor TFlatGauge::colorBorder() const
{
    return ToQColor(colors_[ciBorder]);
}
void TFlatGauge::setColorBorder(const QColor &c)
{
    SetColors(ciBorder, FromQColor(c));
}
QColor TFlatGauge::barColor() const
{
    return ToQColor(colors_[ciBar]);
}
void TFlatGauge::setBarColor(const QColor &c)
{
    SetColors(ciBar, FromQColor(c));
}
QColor TFlatGauge::color() const
{
    return ToQColor(Color());
}
void TFlatGauge::setColor(const QColor &c)
{
    SetColor(FromQColor(c));
}
