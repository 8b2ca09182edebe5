#include "ui/main/mainwindow.h"

#include <QLabel>

TMain::TMain(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Melodex"));
    resize(911, 602);
    auto *placeholder = new QLabel(this);
    placeholder->setAlignment(Qt::AlignCenter);
    setCentralWidget(placeholder);
}

TMain::~TMain() = default;
