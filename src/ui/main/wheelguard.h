#pragma once

// The mouse wheel over a drop-down or a spin field that has not got the
// keyboard focus scrolls the panel around it, never the field's value: a
// user scrolling the editor or the options must not change a genre or a
// number on the way (the next save would write it). With the focus, the
// wheel steps the value as usual.

#include <QObject>

class TWheelGuard : public QObject {
public:
    using QObject::QObject;

    // Guards every field of the program while Owner lives.
    static void Install(QObject *owner);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
