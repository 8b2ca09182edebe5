/*
 * Checks how the row tree puts file rows under group rows, finds an entry again and keeps its
 * positions right when rows are removed or ids change. Most tests build a tree from id and key
 * pairs with Grouped, change or query it, and compare the string Shape makes of it. That one
 * string shows order, grouping and ids together.
 */
#include "ui/main/core/rowtree.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// The tree as text: "key[ids]" for a group row, the id for a file row.
std::string Shape(const TRowTree &tree)
{
    std::string out;
    for (int t = 0; t < tree.TopCount(); ++t) {
        const TRowTree::TopRow &row = tree.Top(t);
        if (!out.empty()) {
            out += ' ';
        }
        if (!row.IsGroup()) {
            out += std::to_string(row.entryId);
            continue;
        }
        out += row.groupKey.toStdString() + '[';
        for (size_t c = 0; c < row.children.size(); ++c) {
            out += (c ? "," : "") + std::to_string(row.children[c]);
        }
        out += ']';
    }
    return out;
}

// The constructor flag turns grouping on; each pair is appended in the given order, which decides
// where the runs of equal keys begin and end.
TRowTree Grouped(const std::vector<std::pair<int, QString>> &rows)
{
    TRowTree tree(true);
    for (const auto &[id, key] : rows) {
        tree.Append(id, key);
    }
    return tree;
}

} // namespace

TEST(RowTreeTest, OneGroupRowPerRunOfEqualKeys)
{
    const TRowTree tree =
        Grouped({{10, "Abbey Road"}, {11, "abbey road"}, {12, "Help!"}, {13, "ABBEY ROAD"}, {14, ""}});
    // Equal keys apart from each other make two group rows with one caption.
    EXPECT_EQ(Shape(tree), "Abbey Road[10,11] Help![12] ABBEY ROAD[13] [14]");
    EXPECT_EQ(tree.FileRowCount(), 5);
    EXPECT_EQ(tree.EntriesInOrder(), (std::vector<int>{10, 11, 12, 13, 14}));

    TRowTree flat(false);
    // A flat tree ignores the keys: both rows share "x" yet stay separate, in the order appended
    // and not by id.
    flat.Append(3, "x");
    flat.Append(1, "x");
    EXPECT_EQ(Shape(flat), "3 1");
}

TEST(RowTreeTest, LocatesTheCurrentAndThePlayingEntry)
{
    const TRowTree tree = Grouped({{7, "A"}, {3, "A"}, {9, "B"}});
    const TRowTree::Position current = tree.Locate(3);
    EXPECT_EQ(current.top, 0);
    EXPECT_EQ(current.child, 1);
    EXPECT_EQ(tree.Locate(9).top, 1);
    EXPECT_FALSE(tree.Locate(42).IsValid()); // filtered out

    TRowTree flat(false);
    flat.Append(5, {});
    flat.Append(6, {});
    EXPECT_EQ(flat.Locate(6).top, 1);
    EXPECT_EQ(flat.Locate(6).child, -1);
}

TEST(RowTreeTest, RemoveTakesAGroupRowWithItsLastFileRow)
{
    TRowTree tree = Grouped({{1, "A"}, {2, "A"}, {3, "B"}, {4, "C"}, {5, "C"}});
    // The result counts rows really removed, so the unknown id 99 adds nothing. B loses its only
    // row and goes; A keeps entry 2.
    EXPECT_EQ(tree.Remove({3, 1, 99}), 2);
    EXPECT_EQ(Shape(tree), "A[2] C[4,5]");
    EXPECT_EQ(tree.FileRowCount(), 3);
    EXPECT_FALSE(tree.Locate(3).IsValid());
    EXPECT_EQ(tree.Locate(5).top, 1); // the index follows the removal
    EXPECT_EQ(tree.Locate(5).child, 1);

    EXPECT_EQ(tree.Remove({2, 4, 5}), 3);
    EXPECT_EQ(tree.TopCount(), 0);
}

TEST(RowTreeTest, RemapKeepsEveryRowOnItsEntry)
{
    // The list dropped entries 1 and 3: the others move down; every row
    // still names the same entry under its new id.
    TRowTree tree = Grouped({{4, "A"}, {1, "A"}, {0, "B"}, {3, "C"}, {2, "C"}});
    // Indexed by old id, with -1 for a dropped entry: A[4,1] becomes A[2], and C[3,2] becomes
    // C[1].
    const std::vector<int> newIdOf = {0, -1, 1, -1, 2};
    tree.Remap([&](int id) { return newIdOf[size_t(id)]; });
    EXPECT_EQ(Shape(tree), "A[2] B[0] C[1]");
    EXPECT_EQ(tree.Locate(2).top, 0);
    EXPECT_EQ(tree.Locate(1).top, 2);
}

TEST(RowTreeTest, AppendGroupNeverJoinsTheGroupBefore)
{
    TRowTree tree(false);
    tree.AppendGroup("Intro", {1, 2});
    tree.AppendGroup("intro", {3, 4});
    // A group without entries adds no row.
    tree.AppendGroup("none", {});
    EXPECT_TRUE(tree.Grouped());
    EXPECT_EQ(Shape(tree), "Intro[1,2] intro[3,4]");
}
