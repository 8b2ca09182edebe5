#pragma once

// Headers precompiled for the widget tests and the screenshot program, on top
// of src/pch.h and src/ui/pch_widgets.h: Qt's test library and the widgets
// most of them drive.

#include <QComboBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
