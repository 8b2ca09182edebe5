// APE tags as other programs write them ("Title", "Artist", mixed-case keys,
// version 1 without a header): a save keeps their keys, and the save after
// it, with the same values, changes no byte.

#include "metadata/bridge/bridge.h"

#include "script/settings.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

class ForeignApeKeys : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override { Settings().ResetToDefaults(); }
    void TearDown() override { Settings().ResetToDefaults(); }
};

// The APE items the independent reader sees, whichever version the tag is.
nlohmann::json apeItems(const nlohmann::json &dump)
{
    for (const char *kind : {"apev2", "apev1"}) {
        const nlohmann::json &items = MemberOrNull(Member(dump, "tags"), kind);
        if (!items.is_null()) {
            return items;
        }
    }
    return nlohmann::json::object();
}

bool saveAsRead(const QString &path)
{
    auto md = ReadMetaData(path, false);
    return SaveMetaData(path, *md, false, false, false);
}

TEST_P(ForeignApeKeys, KeepTheirKeysAndASecondSaveChangesNoByte)
{
    TempDir dir;
    const QString path = dir.copy(CorpusFile(QString::fromLatin1(GetParam())));
    const nlohmann::json before = apeItems(OracleDump(path));
    ASSERT_FALSE(before.empty()) << GetParam();

    ASSERT_TRUE(saveAsRead(path));
    const QByteArray first = ReadAll(path);
    ASSERT_TRUE(saveAsRead(path));
    EXPECT_EQ(ReadAll(path), first) << GetParam() << ": the second save changed the file";
    ASSERT_TRUE(saveAsRead(path));
    EXPECT_EQ(ReadAll(path), first) << GetParam() << ": the third save changed the file";

    // Every item is still there under the key it was written with (keys
    // compare by case here), with the same text.
    const nlohmann::json after = apeItems(OracleDump(path));
    for (auto it = before.begin(); it != before.end(); ++it) {
        ASSERT_TRUE(after.contains(it.key())) << GetParam() << ": lost " << it.key();
        EXPECT_EQ(after[it.key()], it.value()) << GetParam() << ": " << it.key();
    }
    EXPECT_TRUE(AudioDecodes(path)) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Corpus, ForeignApeKeys, ::testing::Values("mp3-apev1.mp3", "mp3-apev2.mp3", "aac-adts-ape.aac"),
                         [](const auto &info) {
                             std::string name = info.param;
                             for (char &c : name) {
                                 if (!std::isalnum(uint8_t(c))) {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

} // namespace
