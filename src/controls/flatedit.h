#pragma once

// The flat single-line edit and the flat memo: Qt's own text handling with
// the three-dimensional border replaced by rings we paint ourselves, one
// colour while idle and another while "hot" (focused, or under the mouse
// while the program owns the active window).
//
//   edit: outer ring ColorBorder / ColorActiveBorder, one inner ring in the
//         face colour; memo: two inner rings.
//   face: ColorFlat idle, ColorFocused hot. While ParentColor is on,
//         ColorFlat follows the parent's colour; setting ColorFlat turns it
//         off (so the theme painter's colour sticks).
//
// The colours are Q_PROPERTYs of the names the theme painter sets
// (controls/theme.h), each also reachable through one indexed setter. The
// hot state is worked out at every paint from the focus and the mouse,
// never stored. Main thread only.

#include "controls/themecolors.h"

#include <QLineEdit>
#include <QPlainTextEdit>

class QColor;

class TCustomFlatEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QColor ColorFocused READ colorFocused WRITE setColorFocused)
    Q_PROPERTY(QColor ColorBorder READ colorBorder WRITE setColorBorder)
    Q_PROPERTY(QColor ColorFlat READ colorFlat WRITE setColorFlat)
    Q_PROPERTY(QColor ColorActiveBorder READ colorActiveBorder WRITE setColorActiveBorder)
    Q_PROPERTY(bool ParentColor READ ParentColor WRITE SetParentColor)
public:
    enum ColorIndex { ciFocused = 0, ciBorder = 1, ciFlat = 2, ciActiveBorder = 3 };

    explicit TCustomFlatEdit(QWidget *parent = nullptr);

    // Stores Value under Index (ColorIndex) and repaints the frame; index 2
    // (the idle face) switches ParentColor off.
    void SetColors(int index, TColor value);
    TColor Colors(int index) const;
    bool ParentColor() const { return parentColor_; }
    void SetParentColor(bool on);
    bool MouseInControl() const { return mouseInControl_; }
    // Focused, or the mouse inside while the program is active.
    bool Hot() const;
    // Applies the face of the current state and repaints the frame.
    void RedrawBorder();

    QColor colorFocused() const;
    void setColorFocused(const QColor &c);
    QColor colorBorder() const;
    void setColorBorder(const QColor &c);
    QColor colorFlat() const;
    void setColorFlat(const QColor &c);
    QColor colorActiveBorder() const;
    void setColorActiveBorder(const QColor &c);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    // The width the frame takes on every side.
    static constexpr int FrameWidth = 2;

private:
    void followParent();

    TColor colors_[4] = {0xFFFFFF, 0xB5A68F, 0xE1EAEB, 0xB5A68F};
    bool parentColor_ = true;
    bool mouseInControl_ = false;
};

class TFlatEdit : public TCustomFlatEdit {
    Q_OBJECT
public:
    using TCustomFlatEdit::TCustomFlatEdit;
};

class TFlatMemo : public QPlainTextEdit {
    Q_OBJECT
    Q_PROPERTY(QColor ColorFocused READ colorFocused WRITE setColorFocused)
    Q_PROPERTY(QColor ColorBorder READ colorBorder WRITE setColorBorder)
    Q_PROPERTY(QColor ColorFlat READ colorFlat WRITE setColorFlat)
    Q_PROPERTY(QColor ColorActiveBorder READ colorActiveBorder WRITE setColorActiveBorder)
    Q_PROPERTY(bool ParentColor READ ParentColor WRITE SetParentColor)
public:
    explicit TFlatMemo(QWidget *parent = nullptr);

    void SetColors(int index, TColor value);
    TColor Colors(int index) const;
    bool ParentColor() const { return parentColor_; }
    void SetParentColor(bool on);
    bool MouseInControl() const { return mouseInControl_; }
    bool Hot() const;
    void RedrawBorder();

    QColor colorFocused() const;
    void setColorFocused(const QColor &c);
    QColor colorBorder() const;
    void setColorBorder(const QColor &c);
    QColor colorFlat() const;
    void setColorFlat(const QColor &c);
    QColor colorActiveBorder() const;
    void setColorActiveBorder(const QColor &c);

    // The width the frame takes on every side.
    static constexpr int FrameWidth = 3;

protected:
    bool event(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void followParent();
    void paintFrame();

    TColor colors_[4] = {0xFFFFFF, 0x8396A0, 0xE1EAEB, 0x000000};
    bool parentColor_ = true;
    bool mouseInControl_ = false;
};

// True while one of the program's windows is the active one: the mouse
// lights a control only then.
bool ApplicationIsActive();
