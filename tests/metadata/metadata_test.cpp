#include "metadata/metadata.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(MetaData, NewRecordDefaults)
{
    TMetaData m;
    EXPECT_EQ(m._info, QStringLiteral("< No info >"));
    EXPECT_EQ(m._idx, -1);
    EXPECT_EQ(m.BitDepth, 16);
    EXPECT_EQ(m.FieldsCount(), 0);
    EXPECT_EQ(m.PicturesCount, 0);
    EXPECT_TRUE(m.Pictures.empty());
    for (const auto &label : m.TagList) {
        EXPECT_TRUE(label.isEmpty());
    }
}

TEST(MetaData, SetValueMatchesNamesFoldingAsciiOnly)
{
    TMetaData m;
    m.SetValue(QStringLiteral("TITLE"), QStringLiteral("One"));
    m.SetValue(QStringLiteral("ARTIST"), QStringLiteral("Two"));
    m.SetValue(QStringLiteral("title"), QStringLiteral("Three"));
    ASSERT_EQ(m.FieldsCount(), 2);
    EXPECT_EQ(m.GetKey(0), QStringLiteral("TITLE"));
    EXPECT_EQ(m.GetValueI(0), QStringLiteral("Three"));

    // Only a-z fold: "é" and "É" are different names.
    m.SetValue(QStringLiteral("ÉTÉ"), QStringLiteral("x"));
    m.SetValue(QStringLiteral("éTé"), QStringLiteral("y"));
    EXPECT_EQ(m.FieldsCount(), 4);
    EXPECT_EQ(m.GetValue(QStringLiteral("ÉtÉ")), QStringLiteral("x"));
}

TEST(MetaData, EmptyValuesAndNames)
{
    TMetaData m;
    m.SetValue(QStringLiteral("TITLE"), QStringLiteral("One"));
    m.SetValue(QStringLiteral("GENRE"), QString());
    EXPECT_EQ(m.FieldsCount(), 1);
    m.SetValue(QString(), QStringLiteral("x"));
    EXPECT_EQ(m.FieldsCount(), 1);
    EXPECT_TRUE(m.GetValue(QString()).isEmpty());
    EXPECT_TRUE(m.GetValue(QStringLiteral("MISSING")).isEmpty());
    m.SetValue(QStringLiteral("Title"), QString());
    EXPECT_EQ(m.FieldsCount(), 0);
}

TEST(MetaData, DeleteOutsideTheListChangesNothing)
{
    TMetaData m;
    m.SetValue(QStringLiteral("A"), QStringLiteral("1"));
    m.SetValue(QStringLiteral("B"), QStringLiteral("2"));
    m.DeleteI(-1);
    m.DeleteI(m.FieldsCount());
    EXPECT_EQ(m.FieldsCount(), 2);
    m.DeleteI(0);
    ASSERT_EQ(m.FieldsCount(), 1);
    EXPECT_EQ(m.GetKey(0), QStringLiteral("B"));
    EXPECT_THROW(m.GetKey(1), std::out_of_range);
    EXPECT_THROW(m.GetValueI(-1), std::out_of_range);
}

TEST(MetaData, FileNameSplitsIntoPathAndShortName)
{
    struct Case {
        QString name, path, shortName;
    } cases[] = {
        {QStringLiteral("/music/a/b.mp3"), QStringLiteral("/music/a/"), QStringLiteral("b.mp3")},
        {QStringLiteral("C:\\x\\y.flac"), QStringLiteral("C:\\x\\"), QStringLiteral("y.flac")},
        {QStringLiteral("C:y.flac"), QStringLiteral("C:"), QStringLiteral("y.flac")},
        {QStringLiteral("plain.ogg"), QString(), QStringLiteral("plain.ogg")},
    };
    for (const auto &c : cases) {
        TMetaData m;
        m.SetFileName(c.name);
        EXPECT_EQ(m.Path(), c.path) << c.name.toStdString();
        EXPECT_EQ(m.ShortName(), c.shortName) << c.name.toStdString();
    }
}

TEST(EmbeddedArt, CopyPictureInfoFromEmptyPictureEmptiesTarget)
{
    TEmbeddedArt empty;
    empty.MIME = QStringLiteral("image/png");
    empty.PType = 4;
    empty.Description = QStringLiteral("Back");
    TEmbeddedArt target;
    target.PData = QByteArray("old bytes");
    empty.CopyPictureInfo(target);
    EXPECT_TRUE(target.PData.isEmpty());
    EXPECT_EQ(target.MIME, QStringLiteral("image/png"));
    EXPECT_EQ(target.PType, 4);
    EXPECT_EQ(target.Description, QStringLiteral("Back"));
}

TEST(MetaData, CopyIsDeep)
{
    TMetaData m;
    m.SetFileName(QStringLiteral("/a/b.mp3"));
    m.SetValue(QStringLiteral("TITLE"), QStringLiteral("x"));
    auto art = std::make_unique<TEmbeddedArt>();
    art->PData = QByteArray("jpeg");
    m.AddPicture(std::move(art));
    m.PicturesCount = 1;
    TMetaData copy(m);
    m.Pictures[0]->PData = QByteArray("changed");
    m.SetValue(QStringLiteral("TITLE"), QStringLiteral("y"));
    EXPECT_EQ(copy.Pictures[0]->PData, QByteArray("jpeg"));
    EXPECT_EQ(copy.GetValue(QStringLiteral("TITLE")), QStringLiteral("x"));
    EXPECT_EQ(copy.ShortName(), QStringLiteral("b.mp3"));
    EXPECT_EQ(copy.PicturesCount, 1);
}

// Records built from texts made at run time, as a reader makes them.
TEST(MetaData, RepeatedTextsAreSharedAndContentsKept)
{
    const auto made = [](const char *text) { return QString::fromLatin1(text); };
    const QString longValue = made("A comment long enough to be kept as the record's own");
    std::unique_ptr<TMetaData> records[2];
    for (auto &m : records) {
        m = std::make_unique<TMetaData>();
        m->SetFileName(made("/music/album/") + made("track.flac"));
        m->SetValue(made("Album Artist"), made("2003"));
        m->SetValue(made("COMMENT"), longValue);
        m->Codec = made("FLAC");
        m->TagList[2] = made("VORBIS");
        m->_info = made("44100 Hz");
        m->Compact();
    }
    for (const auto &m : records) {
        ASSERT_EQ(m->FieldsCount(), 2);
        EXPECT_EQ(m->GetKey(0), QStringLiteral("Album Artist"));
        EXPECT_EQ(m->GetValueI(0), QStringLiteral("2003"));
        EXPECT_EQ(m->GetKey(1), QStringLiteral("COMMENT"));
        EXPECT_EQ(m->GetValueI(1), longValue);
        EXPECT_EQ(m->Fields().capacity(), m->Fields().size());
        EXPECT_EQ(m->Codec, QStringLiteral("FLAC"));
        EXPECT_EQ(m->TagList[2], QStringLiteral("VORBIS"));
        EXPECT_EQ(m->_info, QStringLiteral("44100 Hz"));
        EXPECT_EQ(m->Path(), QStringLiteral("/music/album/"));
    }
    const TMetaData &a = *records[0];
    const TMetaData &b = *records[1];
    EXPECT_EQ(a.Fields()[0].id.constData(), b.Fields()[0].id.constData());
    EXPECT_EQ(a.Fields()[0].value.constData(), b.Fields()[0].value.constData());
    EXPECT_EQ(a.Codec.constData(), b.Codec.constData());
    EXPECT_EQ(a.Path().constData(), b.Path().constData());

    // Shared texts are still each record's own to change.
    records[1]->SetValue(QStringLiteral("ALBUM ARTIST"), QStringLiteral("1999"));
    records[1]->Codec += u'!';
    EXPECT_EQ(a.GetValueI(0), QStringLiteral("2003"));
    EXPECT_EQ(a.Codec, QStringLiteral("FLAC"));
}
