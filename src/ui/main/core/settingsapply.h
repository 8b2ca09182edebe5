#pragma once

// Settings values that only the finished window can apply, as functions the
// window calls after the read (and before the save, for the texts it writes).

#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <optional>
#include <vector>

// The item of the track or disc number combo ("#", "0#", "00#", "000#",
// "0000#") for a format such as "%.2d": the third character as a digit, less
// 1, at most 4; no digit there gives 0.
int NumberFormatIndex(const QString &format);

// The window's bounds (left, top, width, height) brought onto the desktop:
// an edge beyond the desktop becomes 0, a width above the screen's becomes the
// screen's, a height above the screen's becomes the screen's less 30; the
// minimum size still holds.
QRect ClampWindowBounds(const QRect &bounds, const QRect &desktop, const QSize &screen,
                        const QSize &minimum = QSize(800, 560));

// The run-list panel's height: 100 when the stored one leaves less than 50
// pixels of the right-hand panel above the button bar.
int FitScriptPanelHeight(int storedHeight, int rightPanelHeight, int buttonBarHeight);

// editorGroups: the collapsed state of the four field groups (Main, Ext, Lyr,
// Pic); none for a text of four characters or fewer, which is ignored.
std::optional<std::array<bool, 4>> EditorGroupsCollapsed(const QString &text);
QString EditorGroupsText(const std::array<bool, 4> &collapsed);

// One file-list column (index 1 on) as listColumns stores it.
struct ListColumnState {
    int width = 0;
    int position = 0;
    bool visible = true;
};
// What the stored listColumns text does to one column.
struct ListColumnPlacement {
    int column = 0;
    int position = 0;
    int width = 0;
    bool visible = true;
};

// The placements of listColumns for a list of ColumnCount columns, in the
// order the window applies them (by position, from 1). Columns no item reaches
// keep their designed place, width and visibility; column 0 goes to position 0.
std::vector<ListColumnPlacement> PlaceListColumns(const QString &text, int columnCount);
// The listColumns text of columns 1 on (Columns[0] stands for column 1).
QString ListColumnsText(const std::vector<ListColumnState> &columns);
