#pragma once

// The fields of the program keep what the user put there:
// - the mouse wheel over a drop-down or a spin field that has not got the
//   keyboard focus scrolls the panel around it, never the field's value (a
//   user scrolling the editor or the options must not change a genre or a
//   number on the way: the next save would write it); with the focus, the
//   wheel steps the value as usual;
// - files dragged from a file manager are not taken as text by an edit: only
//   the file list, the results log and the cover box take dropped files.

#include <QObject>

class TFieldGuard : public QObject {
public:
    using QObject::QObject;

    // Guards every field of the program while Owner lives.
    static void Install(QObject *owner);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
