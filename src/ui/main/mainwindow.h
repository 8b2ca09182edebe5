#pragma once

#include <QMainWindow>

// The program's one main window. The modules, the file list and the editor
// are added to it as they are built.
class TMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TMain(QWidget *parent = nullptr);
    ~TMain() override;
};
