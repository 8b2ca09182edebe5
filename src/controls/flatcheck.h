#pragma once

// The flat check box and radio button: Qt's buttons for the checked state,
// the keyboard, mnemonics and accessibility, painted by us: a square box
// with a drawn three-stroke check mark, or a smooth circle with a dot, and
// the caption beside it.
//
// Colours (Q_PROPERTYs of the names the theme painter sets, also written by
// index through SetColors): ColorFocused (frame while focused or hovered),
// ColorDown (face while pressed), ColorCheck / ColorDot (the mark), ColorBorder
// (frame otherwise) and Color (the box's face; the parent's colour until
// set). The caption takes the palette's text colour.
//
// Hover: one lit check box and one lit radio button at a time; a hover is
// not dropped while the left button is held, so a check box pressed and let
// go outside (the pointer having left during the press) still toggles. A
// radio button counts the column just right of it and the row just below it
// as inside. Radio buttons of one parent with equal GroupIndex form a group:
// checking one unchecks the others, the arrow keys move through the group
// and check, and only the checked one (or the first when none is) is a Tab
// stop. Main thread only.

#include "controls/flatutils.h"

#include <QCheckBox>
#include <QRadioButton>

#include <optional>

class TFlatCheckBox : public QCheckBox {
    Q_OBJECT
    Q_PROPERTY(QColor ColorFocused READ colorFocused WRITE setColorFocused)
    Q_PROPERTY(QColor ColorDown READ colorDown WRITE setColorDown)
    Q_PROPERTY(QColor ColorCheck READ colorCheck WRITE setColorCheck)
    Q_PROPERTY(QColor ColorBorder READ colorBorder WRITE setColorBorder)
    Q_PROPERTY(QColor Color READ color WRITE setColor)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
public:
    enum ColorIndex { ciFocused = 0, ciDown = 1, ciCheck = 2, ciBorder = 3 };

    explicit TFlatCheckBox(QWidget *parent = nullptr);
    explicit TFlatCheckBox(const QString &text, QWidget *parent = nullptr);
    ~TFlatCheckBox() override;

    void SetColors(int index, TColor value);
    TColor Colors(int index) const;
    TColor Color() const;
    void SetColor(TColor value);
    TCheckBoxLayout Layout() const { return layout_; }
    void SetLayout(TCheckBoxLayout layout);
    bool Transparent() const { return transparent_; }
    // Kept for the theme's rules: the parent always shows through around
    // the box and the caption, as no own background is filled.
    void SetTransparent(bool on);
    // Side of the box in pixels (11 at creation).
    int BoxSize() const { return boxSize_; }
    void SetBoxSize(int size);
    QRect BoxRect() const;

    bool MouseInControl() const { return mouseInControl_; }
    bool MouseIsDown() const { return mouseIsDown_; }
    void MouseEnter();
    void MouseLeave();
    static TFlatCheckBox *TrackedControl();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QColor colorFocused() const;
    void setColorFocused(const QColor &c);
    QColor colorDown() const;
    void setColorDown(const QColor &c);
    QColor colorCheck() const;
    void setColorCheck(const QColor &c);
    QColor colorBorder() const;
    void setColorBorder(const QColor &c);
    QColor color() const;
    void setColor(const QColor &c);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void init();
    void startTracking();
    void removeTracking();

    TColor colors_[4] = {0xFFFFFF, 0xC5D6D9, 0x000000, 0x8396A0};
    std::optional<TColor> color_;
    TCheckBoxLayout layout_ = TCheckBoxLayout::checkboxLeft;
    bool transparent_ = false;
    int boxSize_ = 11;
    bool mouseInControl_ = false;
    bool mouseIsDown_ = false;
};

class TFlatRadioButton : public QRadioButton {
    Q_OBJECT
    Q_PROPERTY(QColor ColorFocused READ colorFocused WRITE setColorFocused)
    Q_PROPERTY(QColor ColorDown READ colorDown WRITE setColorDown)
    Q_PROPERTY(QColor ColorDot READ colorDot WRITE setColorDot)
    Q_PROPERTY(QColor ColorBorder READ colorBorder WRITE setColorBorder)
    Q_PROPERTY(QColor Color READ color WRITE setColor)
    Q_PROPERTY(int GroupIndex READ GroupIndex WRITE SetGroupIndex)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
public:
    enum ColorIndex { ciFocused = 0, ciDown = 1, ciDot = 2, ciBorder = 3 };

    explicit TFlatRadioButton(QWidget *parent = nullptr);
    explicit TFlatRadioButton(const QString &text, QWidget *parent = nullptr);
    ~TFlatRadioButton() override;

    void SetColors(int index, TColor value);
    TColor Colors(int index) const;
    TColor Color() const;
    void SetColor(TColor value);
    TRadioButtonLayout Layout() const { return layout_; }
    void SetLayout(TRadioButtonLayout layout);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool on);
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int index) { groupIndex_ = index; }
    // Diameter of the circle in pixels (11 at creation).
    int DotSize() const { return dotSize_; }
    void SetDotSize(int size);
    QRect DotRect() const;
    // The radio buttons of this one's group, in reading order.
    QList<TFlatRadioButton *> Group() const;

    bool MouseInControl() const { return mouseInControl_; }
    bool MouseIsDown() const { return mouseIsDown_; }
    void MouseEnter();
    void MouseLeave();
    static TFlatRadioButton *TrackedControl();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QColor colorFocused() const;
    void setColorFocused(const QColor &c);
    QColor colorDown() const;
    void setColorDown(const QColor &c);
    QColor colorDot() const;
    void setColorDot(const QColor &c);
    QColor colorBorder() const;
    void setColorBorder(const QColor &c);
    QColor color() const;
    void setColor(const QColor &c);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void nextCheckState() override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void init();
    void startTracking();
    void removeTracking();
    void checkedChanged(bool on);
    void updateTabStops() const;

    TColor colors_[4] = {0xFFFFFF, 0xC5D6D9, 0x000000, 0x8396A0};
    std::optional<TColor> color_;
    TRadioButtonLayout layout_ = TRadioButtonLayout::radioLeft;
    bool transparent_ = false;
    int groupIndex_ = 0;
    int dotSize_ = 11;
    bool mouseInControl_ = false;
    bool mouseIsDown_ = false;
};
