// Thumbnails and saved pictures over the real worker against the tests' own
// server: one square per request whatever happens, and nothing kept that is
// not a picture.

#include "online/onlinesession.h"
#include "online/picturedl.h"
#include "online/support/sessiontest.h"
#include "online/webresults.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using nettest::Patience;

// Queues picture requests on a TOnlineSession and checks what the picture handlers leave in
// TWebResults or on disk. SetUp wires the hooks of the session and of the handlers to one list, so
// a test compares the order of the messages as well as their texts. The answerHandled signal
// raises a counter, and answered() runs the event loop until that counter and an idle session say
// the work is over. The server is shared between tests, so SetUp empties its routes first.
class PictureRequestsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { nettest::EnsureApplication(); }

    void SetUp() override
    {
        ASSERT_TRUE(server().Running()) << server().Failure();
        server().SetRoutes(nlohmann::json::array());
        TOnlineHooks s;
        s.netOptions = [] { return nettest::OptionsFor(server()); };
        s.endBusy = [this] { events << QStringLiteral("end busy"); };
        s.showStatus = [this](const QString &t) { events << QStringLiteral("status: ") + t; };
        s.showWarning = [this](const QString &t) { events << QStringLiteral("box: ") + t; };
        session.SetHooks(s);
        QObject::connect(&session, &TOnlineSession::answerHandled, [this] { ++handled; });
        TLookupHooks h;
        h.showInfo = [this](const QString &t) { events << QStringLiteral("info: ") + t; };
        InstallPictureHandlers(session, results, h);
        results.SetThumbnailLook(20, 0xFFFFFF);
    }

    static nettest::TTestServer &server() { return nettest::SharedServer(); }
    static QString url(const char *pathAndQuery) { return server().Url(QString::fromLatin1(pathAndQuery)); }

    // The counter is not reset, so n counts from the start of the test. The count alone does not
    // say that the session has finished, hence the second condition. The further 30 ms let late
    // events arrive, so that a surplus message would show in the list.
    bool answered(int n)
    {
        const bool ok = QTest::qWaitFor([&] { return handled >= n && !session.Busy(); }, Patience);
        QTest::qWait(30);
        return ok;
    }

    TOnlineSession session;
    TWebResults results;
    QStringList events;
    int handled = 0;
};

TEST_F(PictureRequestsTest, AFailedThumbnailKeepsItsPlace)
{
    session.ReplaceWorker();
    // The failing address stands between two good ones: a dropped square would move cover.jpg from
    // index 2 to index 1.
    const char *const paths[] = {"/files/pictures/cover.png", "/knobs?status=404", "/files/pictures/cover.jpg"};
    for (const char *path : paths) {
        session.Queue(TWebRequest(url(path), TReqType::imThumb));
    }
    ASSERT_TRUE(answered(3));
    ASSERT_EQ(results.Thumbnails().size(), 3u);
    EXPECT_FALSE(results.Thumbnails()[0].Blank);
    EXPECT_TRUE(results.Thumbnails()[1].Blank);
    EXPECT_FALSE(results.Thumbnails()[2].Blank);
    for (const TThumbnail &t : results.Thumbnails()) {
        EXPECT_EQ(t.Image.size(), QSize(20, 20));
    }
    // A missing thumbnail is no news: no box, and the operation ends once.
    EXPECT_EQ(events, QStringList{QStringLiteral("end busy")});
}

TEST_F(PictureRequestsTest, OnlyPicturesAreSaved)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The header says JPEG while the body is HTML, so a check of the content type alone would let
    // this page through.
    server().SetRoutes(nlohmann::json::array({{{"path", "/cover/page"},
                                               {"body", "<!DOCTYPE html><html><body>Cover art</body></html>"},
                                               {"content_type", "image/jpeg"}}}));
    const QString page = dir.filePath(QStringLiteral("cover1.jpg"));
    const QString good = dir.filePath(QStringLiteral("cover2.jpg"));
    // The folder "gone" is not created, so this write must fail although the address serves a
    // proper picture.
    const QString nowhere = dir.filePath(QStringLiteral("gone/cover3.jpg"));
    session.ReplaceWorker();
    session.Queue(TWebRequest(url("/cover/page"), page, TReqType::imGet));
    session.Queue(TWebRequest(url("/files/pictures/cover.jpg"), nowhere, TReqType::imGet));
    // Queued last, so it also shows that two refused saves do not hold up the queue.
    session.Queue(TWebRequest(url("/files/pictures/cover.jpg"), good, TReqType::imGet));
    ASSERT_TRUE(answered(3));

    EXPECT_FALSE(QFile::exists(page)) << "an error page said to be a JPEG";
    EXPECT_FALSE(QFile::exists(nowhere));
    QFile saved(good);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    QFile fixture(QStringLiteral(MELODEX_SOURCE_DIR "/tests/online/fixtures/pictures/cover.jpg"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), fixture.readAll());
    // The page is said once in the panel; a write that fails is not.
    EXPECT_EQ(events, (QStringList{QStringLiteral("info: str_webnotpic"), QStringLiteral("end busy")}));
}

} // namespace
