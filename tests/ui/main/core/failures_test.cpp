// The reasons a failed write is reported with.

#include "metadata/bridge/bridge.h"
#include "support/testsupport.h"
#include "ui/main/core/failures.h"
#include "ui/main/core/language.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace testsupport;

TEST(Failures, ReasonsFromTheFileAndWhatRefused)
{
    // The expected reasons are English texts, so the language has to be loaded first.
    ASSERT_TRUE(Language().Load(QStringLiteral(MELODEX_SOURCE_DIR "/lang"), QStringLiteral("English"), 1252));
    TempDir dir;
    // Only the path is made here and no file is created, so both reasons report it missing.
    const QString gone = dir.file(QStringLiteral("gone.mp3"));
    EXPECT_EQ(SaveFailureReason(gone), QStringLiteral("the file is no longer there"));
    EXPECT_EQ(ReadFailureReason(gone), QStringLiteral("the file is no longer there"));
    EXPECT_EQ(SaveFailedText(gone),
              QStringLiteral("Could not save the tags of \"%1\": the file is no longer there.").arg(gone));

    // Written and reachable, but no tag fits what the file holds.
    const QString damaged = dir.file(QStringLiteral("damaged.m4a"));
    // The file exists, but 4096 letters x are no MP4 structure to put a tag into.
    ASSERT_TRUE(WriteAll(damaged, QByteArray(4096, 'x')));
    auto md = ReadMetaData(damaged, true);
    md->SetValue(QStringLiteral("TITLE"), QStringLiteral("t"));
    ASSERT_FALSE(SaveMetaData(damaged, *md, false, true, false));
    EXPECT_TRUE(SaveFailureReason(damaged).startsWith(QStringLiteral("its content could not be written")));
    // Reading gets no reason here, as the file is present; only the save has one.
    EXPECT_TRUE(ReadFailureReason(damaged).isEmpty());
}
