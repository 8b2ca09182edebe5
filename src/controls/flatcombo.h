#pragma once

// The flat combo box: Qt's combo box for the items, the list and the typing,
// painted by us: an outer ring (ColorBorder idle, ColorActiveBorder hot), two
// inner rings and the text area in Color, and an arrow button at the right
// on ColorArrowBackground with its arrow in ColorArrow (pointing up while the
// list is open; a small embossed grey triangle while disabled). Hot means
// the focus is on the box, its edit part or its list, or the mouse is inside
// while the program is active.
//
// The button is as wide as the style's scroll bar, taken once at creation.
// The colours are the Q_PROPERTYs the theme painter sets; SetColors writes
// them by index. Main thread only.

#include "controls/themecolors.h"

#include <QComboBox>

class TFlatComboBox : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(QColor ColorArrow READ colorArrow WRITE setColorArrow)
    Q_PROPERTY(QColor ColorArrowBackground READ colorArrowBackground WRITE setColorArrowBackground)
    Q_PROPERTY(QColor ColorBorder READ colorBorder WRITE setColorBorder)
    Q_PROPERTY(QColor ColorActiveBorder READ colorActiveBorder WRITE setColorActiveBorder)
    Q_PROPERTY(QColor Color READ color WRITE setColor)
public:
    enum ColorIndex { ciArrow = 0, ciArrowBackground = 1, ciBorder = 2, ciActiveBorder = 3 };

    explicit TFlatComboBox(QWidget *parent = nullptr);

    void SetColors(int index, TColor value);
    TColor Colors(int index) const;
    // The face of the text area and of the open list.
    TColor Color() const { return color_; }
    void SetColor(TColor value);

    bool MouseInControl() const { return mouseInControl_; }
    bool DroppedDown() const { return droppedDown_; }
    bool Hot() const;
    // Marks the box as holding something wrong (a bad expression): its
    // outer ring turns red, two pixels wide, in every state.
    void SetAlert(bool on);
    bool Alert() const { return alert_; }
    // The arrow button's rectangle, at the right over the whole height.
    QRect ButtonRect() const;
    int ButtonWidth() const { return buttonWidth_; }

    void showPopup() override;
    void hidePopup() override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QColor colorArrow() const;
    void setColorArrow(const QColor &c);
    QColor colorArrowBackground() const;
    void setColorArrowBackground(const QColor &c);
    QColor colorBorder() const;
    void setColorBorder(const QColor &c);
    QColor colorActiveBorder() const;
    void setColorActiveBorder(const QColor &c);
    QColor color() const;
    void setColor(const QColor &c);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void childEvent(QChildEvent *event) override;

private:
    void drawButton(class QPainter &p) const;
    void placeEdit();
    void applyFace();

    TColor colors_[4] = {0x000000, 0xC5D6D9, 0x8396A0, 0x000000};
    TColor color_;
    int buttonWidth_;
    bool mouseInControl_ = false;
    bool droppedDown_ = false;
    bool alert_ = false;
};
