/*
 * Checks that FindDuplicates groups entries whose field or pattern value matches without regard to
 * case, and that DuplicatesTree lays those groups out as rows. Records builds the input, and
 * Quadratic is a slow reference finder whose groups must match in content and order. The last test
 * stops a search from inside its own progress callback.
 */
#include "ui/main/core/duplicates.h"

#include "metadata/metadata.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QStringList>

#include <memory>

namespace {

// The entries hold raw pointers into owned, so a Records must outlive every search over its
// entries. Growing owned moves only the unique_ptrs, and the records themselves stay where they
// are.
struct Records {
    std::vector<std::unique_ptr<TMetaData>> owned;
    TEntryRecords entries;

    void Add(int id, const QString &title, const QString &artist = {})
    {
        auto md = std::make_unique<TMetaData>();
        md->SetFileName(QStringLiteral("/m/%1.mp3").arg(id));
        md->SetValue(QStringLiteral("TITLE"), title);
        md->SetValue(QStringLiteral("ARTIST"), artist);
        // The raw pointer has to be taken before md is moved from, as md is null afterwards.
        entries.emplace_back(id, md.get());
        owned.push_back(std::move(md));
    }
};

// Every pair compared, as the finder is specified.
std::vector<TDuplicateGroup> Quadratic(const std::vector<std::pair<int, QString>> &values)
{
    std::vector<QString> v;
    for (const auto &p : values) {
        v.push_back(p.second);
    }
    std::vector<TDuplicateGroup> groups;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i].isEmpty()) {
            continue;
        }
        TDuplicateGroup *g = nullptr;
        for (size_t j = 0; j < v.size(); ++j) {
            if (j != i && v[j].compare(v[i], Qt::CaseInsensitive) == 0) {
                // Clearing a matched value marks it as taken, so the outer loop skips it later.
                // With "a", "b", "A" the first pass groups 0 and 2 and empties 2, leaving "b"
                // without a group.
                v[j].clear();
                if (g == nullptr) {
                    groups.push_back({v[i], {values[i].first}});
                    // The pointer stays valid because groups grows at most once for each i.
                    g = &groups.back();
                }
                g->entries.push_back(values[j].first);
            }
        }
    }
    return groups;
}

} // namespace

TEST(DuplicatesTest, GroupsByValueWithoutRegardToCase)
{
    Records r;
    r.Add(5, "Intro");
    r.Add(6, "Outro");
    r.Add(7, "intro");
    r.Add(8, "");
    r.Add(9, "");
    r.Add(10, "INTRO");
    const TDuplicatesResult result = FindDuplicates(r.entries, QStringLiteral("TITLE"));
    ASSERT_EQ(result.groups.size(), 1u);
    // The caption keeps the spelling of the first entry, and the two empty titles form no group.
    EXPECT_EQ(result.groups[0].caption, QStringLiteral("Intro"));
    EXPECT_EQ(result.groups[0].entries, (std::vector<int>{5, 7, 10}));
    EXPECT_FALSE(result.cancelled);

    const TRowTree tree = DuplicatesTree(result);
    ASSERT_EQ(tree.TopCount(), 1);
    EXPECT_EQ(tree.Top(0).groupKey, QStringLiteral("Intro"));
    // Entry 10 is third in {5, 7, 10}, hence child index 2.
    EXPECT_EQ(tree.Locate(10).child, 2);
}

TEST(DuplicatesTest, PatternValues)
{
    Records r;
    r.Add(1, "Song", "Ann");
    r.Add(2, "Song", "Bob");
    r.Add(3, "song", "ANN");
    const TDuplicatesResult result = FindDuplicates(r.entries, QStringLiteral("%artist% - %title%"));
    ASSERT_EQ(result.groups.size(), 1u);
    EXPECT_EQ(result.groups[0].caption, QStringLiteral("Ann - Song"));
    EXPECT_EQ(result.groups[0].entries, (std::vector<int>{1, 3}));
}

TEST(DuplicatesTest, SameGroupsAsComparingEveryPair)
{
    // The fixed seed repeats the same lists on every run.
    QRandomGenerator rng(26);
    // The accented pair differs only in case outside ASCII, and the empty word must never be
    // grouped.
    const QStringList words = {"a", "A", "b", "B", "", "c", "\u00C9t\u00E9", "\u00E9T\u00C9", "d"};
    for (int round = 0; round < 50; ++round) {
        Records r;
        std::vector<std::pair<int, QString>> values;
        const int n = int(rng.bounded(1, 40));
        for (int i = 0; i < n; ++i) {
            const QString v = words[int(rng.bounded(qsizetype(words.size())))];
            // Ids start at 100, so a list index returned in place of an id would fail.
            r.Add(100 + i, v);
            values.emplace_back(100 + i, v);
        }
        const auto expected = Quadratic(values);
        const auto got = FindDuplicates(r.entries, QStringLiteral("TITLE")).groups;
        ASSERT_EQ(got.size(), expected.size());
        for (size_t g = 0; g < got.size(); ++g) {
            EXPECT_EQ(got[g].caption, expected[g].caption);
            EXPECT_EQ(got[g].entries, expected[g].entries);
        }
    }
}

TEST(DuplicatesTest, StopEndsTheSearchAndReportsProgress)
{
    Records r;
    for (int i = 0; i < 10; ++i) {
        r.Add(i, QStringLiteral("same"));
    }
    std::stop_source source;
    int seen = 0;
    const TDuplicatesResult result =
        FindDuplicates(r.entries, QStringLiteral("TITLE"), source.get_token(), [&](int done, int total) {
            EXPECT_EQ(total, 10);
            seen = done;
            if (done == 4) {
                source.request_stop();
            }
        });
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(seen, 4);
    ASSERT_EQ(result.groups.size(), 1u);
    // What was grouped before the stop is kept: four entries were done, so ids 0 to 3 are in the
    // group.
    EXPECT_EQ(result.groups[0].entries, (std::vector<int>{0, 1, 2, 3}));
}
