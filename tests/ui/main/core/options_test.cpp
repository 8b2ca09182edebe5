/*
 * Checks the small functions that turn list items and typed text into setting values, the links
 * chosen by language, and the way one setting travels through an ini object. Most checks compare a
 * plain call with a literal result and depend on no order. The track number format is the
 * exception: it lives in the shared Settings(), where FormatTrackNumber picks it up, so its test
 * has to put the old value back.
 */
#include "ui/main/core/options.h"

#include "script/settings.h"
#include "script/textutil.h"
#include "ui/main/core/inifile.h"
#include "ui/main/core/mainsettings.h"
#include "ui/main/core/settingsfile.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

TEST(Options, NumberFormatOfItem)
{
    // An index outside the list is pulled to the nearest end: -1 gives the first format and 9 the
    // last one.
    const struct {
        int index;
        const char *format;
        const char *seven;
    } cases[] = {{0, "%.1d", "7"},   {1, "%.2d", "07"},  {2, "%.3d", "007"}, {3, "%.4d", "0007"},
                 {4, "%.5d", "00007"}, {-1, "%.1d", "7"}, {9, "%.5d", "00007"}};
    const QString kept = Settings().TrackFormat;
    for (const auto &c : cases) {
        EXPECT_EQ(NumberFormatOfItem(c.index), QString::fromLatin1(c.format)) << c.index;
        // The track numbers the editor and the patterns write follow it.
        Settings().TrackFormat = NumberFormatOfItem(c.index);
        EXPECT_EQ(FormatTrackNumber(7), QString::fromLatin1(c.seven)) << c.index;
    }
    Settings().TrackFormat = kept;
}

TEST(Options, ImmediateValues)
{
    // Type 0 is the one entry without a proxy, so its fields stay disabled.
    for (int type = 0; type < int(ProxyTypeItems().size()); ++type) {
        EXPECT_EQ(ProxyFieldsEnabled(type), type != 0) << type;
    }
    EXPECT_EQ(ProxyTypeItems().size(), 5);
    EXPECT_EQ(TagReadModeItems().size(), 3);
    EXPECT_EQ(ThemeItem(true), 1);
    EXPECT_EQ(ThemeItem(false), 0);
    EXPECT_TRUE(DarkThemeOfItem(1));
    EXPECT_FALSE(DarkThemeOfItem(0));
    EXPECT_EQ(ID3v2VersionOf(true), 3);
    EXPECT_EQ(ID3v2VersionOf(false), 4);

    // Accepted are whole numbers from 1 to 65535, with blanks around them ignored. "12a" gives no
    // value at all instead of being cut down to 12.
    const struct {
        const char *text;
        std::optional<int> side;
    } sides[] = {{"600", 600}, {" 1 ", 1}, {"65535", 65535}, {"0", std::nullopt},
                 {"65536", std::nullopt}, {"", std::nullopt}, {"12a", std::nullopt}, {"-5", std::nullopt}};
    for (const auto &c : sides) {
        EXPECT_EQ(CoverSideOfText(QString::fromLatin1(c.text)), c.side) << c.text;
    }
    // The folder text ends in exactly one slash, whether or not the input had one.
    EXPECT_EQ(CoverFolderText(QStringLiteral("/home/u/Covers")), QStringLiteral("/home/u/Covers/"));
    EXPECT_EQ(CoverFolderText(QStringLiteral("/home/u/Covers/")), QStringLiteral("/home/u/Covers/"));
}

TEST(Options, Links)
{
    // The home and scripts pages have a second edition for Russian.
    for (ProductLink link : {ProductLink::Home, ProductLink::Scripts}) {
        const QUrl english = ProductLinkUrl(link, QStringLiteral("English"));
        const QUrl russian = ProductLinkUrl(link, QStringLiteral("Russian"));
        EXPECT_TRUE(english.isValid());
        EXPECT_EQ(english.scheme(), QStringLiteral("https"));
        EXPECT_NE(english, russian);
        // A language without an edition of its own falls back to the English page.
        EXPECT_EQ(ProductLinkUrl(link, QStringLiteral("Deutsch")), english);
    }
    EXPECT_EQ(ProductLinkUrl(ProductLink::Download, QStringLiteral("Russian")),
              ProductLinkUrl(ProductLink::Download, QStringLiteral("English")));
    const QUrl contact = ProductLinkUrl(ProductLink::Contact, QStringLiteral("English"));
    EXPECT_EQ(contact.scheme(), QStringLiteral("mailto"));
    // queryItemValue returns the subject with its blank decoded, so it can be compared with plain
    // text.
    EXPECT_EQ(QUrlQuery(contact).queryItemValue(QStringLiteral("subject")),
              QStringLiteral("Melodex ") + ProgramVersion());
    EXPECT_TRUE(ProgramVersionText().startsWith(ProgramVersion() + QStringLiteral(" (")));
}

TEST(Options, NativeFrameSettingSurvives)
{
    TSettings shared;
    TMainSettings main;
    EXPECT_FALSE(main.NativeFrame); // the own frame by default
    // Set to the opposite of the default; otherwise the fresh object below would pass without
    // anything having been stored.
    main.NativeFrame = true;
    TIniFile ini;
    WriteSettingsValues(ini, shared, main);
    TMainSettings read;
    ReadSettingsValues(ini, shared, read);
    EXPECT_TRUE(read.NativeFrame);
    TIniFile empty;
    // The object still holds true from the first read. A missing key must therefore write the
    // default over it, not leave the old value alone.
    ReadSettingsValues(empty, shared, read);
    EXPECT_FALSE(read.NativeFrame);
}
