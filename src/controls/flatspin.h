#pragma once

// The spin edit and the buttons it is made of:
//   TFlatSpeedButton   a flat picture button that never takes the focus,
//                      lit while the mouse is over it (one lit button per
//                      program at a time);
//   TTimerSpeedButton  the same, clicking again 400 ms into a held press
//                      and then every 100 ms while the press stays on it;
//   TSpinButton        an up and a down timer button stacked on each other;
//   TFlatSpinEditInteger  a flat edit for whole numbers with a spin button
//                      at its right end: typing limited to what a number
//                      is made of, Up and Down step, leaving it clamps.
// The text is the value's only store: Value parses it on every read. Main
// thread only; the timers run on its event loop.

#include "controls/flatedit.h"
#include "controls/flatutils.h"

#include <QAbstractButton>
#include <QImage>

class QTimer;

class TFlatSpeedButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(QColor ColorFocused READ colorFocused WRITE setColorFocused)
    Q_PROPERTY(QColor ColorDown READ colorDown WRITE setColorDown)
    Q_PROPERTY(QColor ColorBorder READ colorBorder WRITE setColorBorder)
    Q_PROPERTY(QColor ColorHighLight READ colorHighLight WRITE setColorHighLight)
    Q_PROPERTY(QColor ColorShadow READ colorShadow WRITE setColorShadow)
public:
    enum ColorIndex { ciFocused = 0, ciDown = 1, ciBorder = 2, ciHighLight = 3, ciShadow = 4 };

    explicit TFlatSpeedButton(QWidget *parent = nullptr);
    ~TFlatSpeedButton() override;

    void SetColors(int index, TColor value);
    TColor Colors(int index) const;

    // The picture: a strip of NumGlyphs frames, the first one drawn. A strip
    // whose width is 1 to 4 times its height sets NumGlyphs to match.
    void SetGlyph(const QImage &glyph);
    const QImage &Glyph() const { return glyph_; }
    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int n);
    TButtonLayout Layout() const { return layout_; }
    void SetLayout(TButtonLayout layout);
    int Margin() const { return margin_; }
    // Only -1 (centred) and above.
    void SetMargin(int margin);
    int Spacing() const { return spacing_; }
    void SetSpacing(int spacing);

    bool MouseInControl() const { return mouseInControl_; }
    bool Pressed() const { return pressed_; }
    bool Dragging() const { return dragging_; }
    void MouseEnter();
    void MouseLeave();
    // The button the mouse lights, if any.
    static TFlatSpeedButton *TrackedControl();

    QSize sizeHint() const override { return {25, 25}; }

    QColor colorFocused() const;
    void setColorFocused(const QColor &c);
    QColor colorDown() const;
    void setColorDown(const QColor &c);
    QColor colorBorder() const;
    void setColorBorder(const QColor &c);
    QColor colorHighLight() const;
    void setColorHighLight(const QColor &c);
    QColor colorShadow() const;
    void setColorShadow(const QColor &c);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    // Inside for the press: the bottom edge row counts as inside.
    bool inside(QPointF p) const;
    void Click();

private:
    void removeTracking();
    void updateTracking(bool underMouse);

    TColor colors_[5] = {0xE1EAEB, 0xC5D6D9, 0x8396A0, 0xFFFFFF, 0x000000};
    QImage glyph_;
    int numGlyphs_ = 1;
    TButtonLayout layout_ = TButtonLayout::blGlyphTop;
    int margin_ = -1;
    int spacing_ = 4;
    bool mouseInControl_ = false;
    bool pressed_ = false;
    bool dragging_ = false;
};

class TTimerSpeedButton : public TFlatSpeedButton {
    Q_OBJECT
public:
    explicit TTimerSpeedButton(QWidget *parent = nullptr);

    bool AllowTimer() const { return allowTimer_; }
    void SetAllowTimer(bool on) { allowTimer_ = on; }
    // The repeat timer (made on the first press; none before).
    QTimer *RepeatTimer() const { return repeat_; }

public Q_SLOTS:
    // The repeat timer's tick: from now on every 100 ms, clicking while the
    // press stays on the button.
    void TimerExpired();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QTimer *repeat_ = nullptr;
    bool allowTimer_ = false;
};

class TSpinButton : public QWidget {
    Q_OBJECT
public:
    explicit TSpinButton(QWidget *parent = nullptr);

    TTimerSpeedButton *UpButton() const { return up_; }
    TTimerSpeedButton *DownButton() const { return down_; }
    // Null pictures give the built-in arrows back.
    void SetUpGlyph(const QImage &glyph);
    void SetDownGlyph(const QImage &glyph);
    // The control that takes the focus when a button is pressed.
    QWidget *FocusControl() const { return focusControl_; }
    void SetFocusControl(QWidget *w);

Q_SIGNALS:
    void upClick();
    void downClick();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeButtons();
    void buttonPressed();

    TTimerSpeedButton *up_;
    TTimerSpeedButton *down_;
    QWidget *focusControl_ = nullptr;
};

class TFlatSpinEditInteger : public TCustomFlatEdit {
    Q_OBJECT
    Q_PROPERTY(int MinValue READ MinValue WRITE SetMinValue)
    Q_PROPERTY(int MaxValue READ MaxValue WRITE SetMaxValue)
    Q_PROPERTY(int Value READ Value WRITE SetValue NOTIFY valueChanged)
    Q_PROPERTY(bool Dark READ Dark WRITE SetDark)
public:
    explicit TFlatSpinEditInteger(QWidget *parent = nullptr);
    ~TFlatSpinEditInteger() override;

    int MinValue() const { return min_; }
    int MaxValue() const { return max_; }
    // Bounds; equal bounds mean none (any number is kept).
    void SetMinValue(int v) { min_ = v; }
    void SetMaxValue(int v) { max_ = v; }
    int Increment() const { return increment_; }
    void SetIncrement(int v) { increment_ = v; }
    bool EditorEnabled() const { return editorEnabled_; }
    // Off: the number changes by the buttons and arrow keys only.
    void SetEditorEnabled(bool on) { editorEnabled_ = on; }
    bool Dark() const { return dark_; }
    // The spin buttons' shades for the dark or the light theme.
    void SetDark(bool dark);

    // The text as a number; text that is none reads as MinValue.
    int Value() const;
    // Writes the number, kept within the bounds.
    void SetValue(int value);
    int CheckValue(int value) const;

    // A typed character that may go in: signs, digits, the decimal
    // separator and control characters (not Enter; with the editor off not
    // Backspace either, and nothing else).
    virtual bool CharAllowed(QChar c) const;
    virtual void StepUp();
    virtual void StepDown();

    // The lowest height that shows the font whole.
    int MinHeight() const;
    TSpinButton *Button() const { return button_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void valueChanged(int value);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // A notch of the wheel steps, as on any spin box.
    void wheelEvent(QWheelEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void placeButton();
    void makeGlyphs();
    bool refuse();

    TSpinButton *button_ = nullptr;
    int min_ = 0;
    int max_ = 0;
    int increment_ = 1;
    bool editorEnabled_ = true;
    bool dark_ = false;
    int glyphHeight_ = -1;
    QColor glyphColour_;
    qreal glyphRatio_ = 0;
};
