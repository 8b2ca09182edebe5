/*
 * Checks the values a new TSettings starts with, their return after ResetToDefaults, the fixed
 * tables, and the snapshots ReadOptions gives while another thread calls the setters. The tests
 * use TSettings objects of their own, so the shared Settings() stays untouched. The threaded test
 * depends on the built-in values too, since a snapshot may be taken before the first change.
 */
#include "script/settings.h"

#include <gtest/gtest.h>

#include <QDir>

#include <atomic>
#include <set>
#include <string>
#include <thread>

TEST(Settings, BuiltInValues)
{
    TSettings s;
    EXPECT_EQ(s.TrackFormat, QStringLiteral("%.2d"));
    EXPECT_EQ(s.DiscFormat, QStringLiteral("%d"));
    EXPECT_EQ(s.VorbisBand(), QStringLiteral("ALBUMARTIST"));
    EXPECT_EQ(s.VorbisRemixed(), QStringLiteral("REMIXEDBY"));
    EXPECT_EQ(s.TagReadMode(), 1);
    EXPECT_EQ(s.TagWriteMode, 6);
    EXPECT_EQ(s.ProgressCounter, 0);
    EXPECT_TRUE(s.WorkPath.isEmpty());
    EXPECT_TRUE(s.CurrentFile.isEmpty());
    EXPECT_TRUE(s.ImportExcludedFields.isEmpty());
    EXPECT_EQ(s.StartFolder, QDir::homePath() + QLatin1Char('/'));
    EXPECT_TRUE(s.ActGroups.empty());
    EXPECT_TRUE(s.ActItems.empty());
    EXPECT_TRUE(s.ExpItems.empty());
    EXPECT_TRUE(s.LanguageStrings.isEmpty());
    EXPECT_FALSE(s.VistaOrLater);
    EXPECT_FALSE(s.StartMaximized);
    EXPECT_TRUE(s.WebSaveCover);
    EXPECT_TRUE(s.WebSaveTag);
    EXPECT_FALSE(s.WebSaveFile);
    EXPECT_FALSE(s.FreedbCompilation);
    EXPECT_FALSE(s.WebFullDate);
    EXPECT_FALSE(s.DiscogsVinyl);
    EXPECT_TRUE(s.DiscogsAddFeat);
    EXPECT_TRUE(s.DiscogsMoveThe);
    EXPECT_FALSE(s.DarkMode);
    EXPECT_FALSE(s.KeepDate);
    EXPECT_TRUE(s.UpdateID3);
    EXPECT_EQ(s.CoverWidth, 600);
    EXPECT_EQ(s.CoverHeight, 600);
    EXPECT_EQ(s.CoverQuality, 70);
    EXPECT_EQ(s.AnsiCodePage, 1252);

    // One public field and two values behind setters are changed, so the reset has to reach both
    // kinds.
    s.TrackFormat = QStringLiteral("%d");
    s.SetVorbisBand(QStringLiteral("BAND"));
    s.SetTagReadMode(2);
    s.ResetToDefaults();
    EXPECT_EQ(s.TrackFormat, QStringLiteral("%.2d"));
    EXPECT_EQ(s.VorbisBand(), QStringLiteral("ALBUMARTIST"));
    EXPECT_EQ(s.TagReadMode(), 1);
}

TEST(Settings, FixedTables)
{
    EXPECT_STREQ(StandardFieldNames.front(), "ALBUM");
    EXPECT_STREQ(StandardFieldNames[14], "IGNORE");
    EXPECT_STREQ(StandardFieldNames.back(), "TVSHOW");
    // Built as std::string, so the set compares the texts; with plain char pointers it would
    // compare addresses and miss duplicates.
    std::set<std::string> unique(StandardFieldNames.begin(), StandardFieldNames.end());
    EXPECT_EQ(unique.size(), StandardFieldNames.size());
    EXPECT_STREQ(FunctionSignatures.front(), "upper(x)");
    EXPECT_STREQ(FunctionSignatures.back(), "name(field)");
    EXPECT_EQ(kConversionCodePages.front(), 1256);
    EXPECT_EQ(kConversionCodePages.back(), 1258);
    for (size_t i = 0; i < TagModeValues.size(); ++i) {
        EXPECT_EQ(TagModeValues[i], i + 1);
    }
}

TEST(Settings, ReadOptionsSeesWholeValues)
{
    // The scan thread takes snapshots while the main thread switches the
    // options back and forth; every snapshot value is one that was set.
    TSettings s;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i) {
            const bool odd = (i % 2) != 0;
            s.SetTagReadMode(odd ? 2 : 0);
            s.SetVorbisBand(odd ? QStringLiteral("ALBUM ARTIST") : QStringLiteral("BAND"));
            s.SetVorbisRemixed(odd ? QStringLiteral("MIXARTIST") : QStringLiteral("REMIXEDBY"));
        }
        done = true;
    });
    int bad = 0;
    int reads = 0;
    // Takes at least 100 snapshots even if the writer finishes first.
    while (!done || reads < 100) {
        const TReadOptions o = s.ReadOptions();
        if (o.TagReadMode > 2) {
            ++bad;
        }
        // ALBUMARTIST is the built-in value, seen until the writer's first change. For
        // VorbisRemixed the built-in value is also one the writer sets, so two names are enough
        // there. The options are checked one by one, because separate setter calls may leave a
        // snapshot with values from different rounds.
        if (o.VorbisBand != QLatin1String("ALBUM ARTIST") && o.VorbisBand != QLatin1String("BAND") &&
            o.VorbisBand != QLatin1String("ALBUMARTIST")) {
            ++bad;
        }
        if (o.VorbisRemixed != QLatin1String("MIXARTIST") && o.VorbisRemixed != QLatin1String("REMIXEDBY")) {
            ++bad;
        }
        ++reads;
    }
    writer.join();
    EXPECT_EQ(bad, 0);
    // The last round, i = 19999, is odd, and after the join no more changes come, so these values
    // are certain.
    const TReadOptions last = s.ReadOptions();
    EXPECT_EQ(last.TagReadMode, 2);
    EXPECT_EQ(last.VorbisBand, QStringLiteral("ALBUM ARTIST"));
    EXPECT_EQ(last.VorbisRemixed, QStringLiteral("MIXARTIST"));
}
