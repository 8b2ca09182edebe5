#pragma once

// Takes files and folders dropped from the desktop on the widgets it
// watches (the file list and the results log) and hands their local paths
// on, in drop order, with the Ctrl key's state.

#include <QObject>
#include <QStringList>

#include <functional>

class QWidget;

class TDropFilter : public QObject {
    Q_OBJECT
public:
    using DropFn = std::function<void(const QStringList &paths, bool ctrl)>;
    TDropFilter(DropFn drop, QObject *parent = nullptr);
    // Accepts drops on Widget (a scroll area's viewport for the lists).
    void Watch(QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    DropFn drop_;
};
