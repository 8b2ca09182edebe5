#include "ui/main/core/settingsapply.h"

#include "ui/main/core/mainsettings.h"

#include <gtest/gtest.h>

TEST(SettingsApply, NumberFormatIndex)
{
    const struct {
        const char *format;
        int index;
    } cases[] = {{"%.2d", 1}, {"%d", 0}, {"%.1d", 0}, {"%.5d", 4}, {"%.9d", 4},
                 {"%.0d", 0}, {"", 0},   {"%.", 0},   {"%.٣d", 0}};
    for (const auto &c : cases) {
        EXPECT_EQ(NumberFormatIndex(QString::fromUtf8(c.format)), c.index) << c.format;
    }
}

TEST(SettingsApply, WindowBounds)
{
    const QRect desktop(0, 0, 1920, 1080);
    const QSize screen(1920, 1080);
    const struct {
        QRect in;
        QRect out;
    } cases[] = {
        {{50, 50, 920, 620}, {50, 50, 920, 620}},  {{50, 3000, 920, 620}, {50, 0, 920, 620}}, // top beyond the desktop
        {{-10, -5, 920, 620}, {0, 0, 920, 620}},                                              // above and left of it
        {{2500, 40, 920, 620}, {0, 40, 920, 620}},                                            // left beyond it
        {{0, 0, 3000, 2000}, {0, 0, 1920, 1050}},                                             // larger than the screen
        {{0, 0, 10, 10}, {0, 0, 800, 560}},                                                   // the minimum size holds
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ClampWindowBounds(c.in, desktop, screen), c.out) << c.in.x() << "," << c.in.y();
    }
    // A second monitor left of the first.
    EXPECT_EQ(ClampWindowBounds({-1500, 10, 900, 600}, QRect(-1920, 0, 3840, 1080), screen),
              QRect(-1500, 10, 900, 600));

    EXPECT_EQ(FitScriptPanelHeight(71, 600, 40), 71);
    EXPECT_EQ(FitScriptPanelHeight(520, 600, 40), 100);
}

TEST(SettingsApply, EditorGroups)
{
    EXPECT_FALSE(EditorGroupsCollapsed("0101"));
    EXPECT_FALSE(EditorGroupsCollapsed(""));
    const auto g = EditorGroupsCollapsed("01011");
    ASSERT_TRUE(g);
    EXPECT_EQ(*g, (std::array<bool, 4>{true, false, true, false}));
    EXPECT_EQ(EditorGroupsText({true, false, true, false}), "01011");
    EXPECT_EQ(EditorGroupsText({}), "11111");
}

TEST(SettingsApply, ListColumns)
{
    // Two items: column 2 to position 1 (80 wide, hidden), column 1 to 2.
    auto p = PlaceListColumns("50:2:1,80:1:0,", 35);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].column, 2);
    EXPECT_EQ(p[0].position, 1);
    EXPECT_EQ(p[0].width, 80);
    EXPECT_FALSE(p[0].visible);
    EXPECT_EQ(p[1].column, 1);
    EXPECT_EQ(p[1].position, 2);
    EXPECT_EQ(p[1].width, 50);
    EXPECT_TRUE(p[1].visible);

    // Bad fields: width 10, position 1; the first item naming a position wins;
    // empty words are skipped; items beyond the last column place nothing.
    p = PlaceListColumns(",x:y,,70:1:1,60:3,40:3:0,30:4:1", 4);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].column, 1);
    EXPECT_EQ(p[0].position, 1);
    EXPECT_EQ(p[0].width, 10);
    EXPECT_EQ(p[1].column, 3);
    EXPECT_EQ(p[1].position, 3);
    EXPECT_EQ(p[1].width, 60);
    EXPECT_TRUE(p[1].visible);

    // The default layout round-trips through the text written at shutdown.
    const QString def = QString::fromLatin1(DefaultListColumns);
    p = PlaceListColumns(def, BuiltInListColumns);
    ASSERT_EQ(p.size(), 34u);
    std::vector<ListColumnState> columns(34);
    for (const auto &pl : p) {
        columns[pl.column - 1] = {pl.width, pl.position, pl.visible};
    }
    EXPECT_EQ(ListColumnsText(columns), def);
}
