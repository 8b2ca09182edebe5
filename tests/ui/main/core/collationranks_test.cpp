#include "ui/main/core/collationranks.h"

#include "script/textutil.h"

#include <QLocale>
#include <QStringList>

#include <gtest/gtest.h>

#include <random>

namespace {

int sign(int64_t v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// Texts where the collator's order is easy to get wrong: case, accents,
// punctuation and blanks, digit runs with leading zeros, long numbers and
// numbers followed by more text, and a few texts beyond ASCII among them.
QStringList trickyTexts()
{
    QStringList texts;
    for (const char *s :
         {"", "a", "A", "b", "B", "z", "Z", "ab", "aB", "a b", "a-b", "a_b", "a.b", "a,b", "a'b", "a!b", "a~b", "a`b",
          "a^b", "a$b", "a+b", "a=b", "a<b", "a|b", "a&b", "a@b", "a#b", "a%b", "a(b", "a)b", "a[b", "a{b", "a/b",
          "a\\b", "a:b", "a;b", "a?b", "a\"b", "a*b", " ", "  ", " a", "a ", "-", "_", "~", "0", "00", "000", "1", "01",
          "001", "2", "9", "10", "010", "11", "99", "100", "1000", "1000z", "1001", "1000 z", "10a", "10 a", "9a",
          "a9", "a10", "a010", "a2b", "a02b", "a2", "a02", "a1.5", "a1.10", "1.2.3", "1-2", "12-1", "-1", "+1",
          "track 2.mp3", "Track 10.mp3", "track 02.mp3", "track2.mp3", "x.mp3", "X.MP3", "x1.mp3", "x-1.mp3", "x_1.mp3",
          "Zebra", "zebra", "The Artist 12 - Track title 7", "The Artist 12 - track title 70", "file9", "file10",
          "file010", "999999999999999999999", "1000000000000000000000", "0000000000000000000001", "a0", "a00", "a0b",
          "a00b", "ss", "strasse", "é", "e", "E", "éclair", "eclair", "Éclair", "ß", "Straße", "Ölfass", "olfass",
          "日本", "\xE2\x80\x8B", "\x01", "a\x01", "\xF0\x9D\x90\x80", "１２", "12", "Ａ", "Å", "aa", "ch", "cz",
          "ǆ", "dz", "ŀl", "l·l", "ll"}) {
        texts.append(QString::fromUtf8(s));
    }
    // Digit runs longer than the collator reads as one number.
    texts.append(QString(300, u'7'));
    texts.append(QString(300, u'7') + QStringLiteral("8"));
    texts.append(QStringLiteral("a") + QString(254, u'1'));
    texts.append(QStringLiteral("a") + QString(255, u'1'));
    return texts;
}

// Ranks of the texts, each given once.
std::vector<int64_t> ranksOf(const QStringList &texts, bool natural)
{
    CollationRanker ranker(size_t(texts.size()), natural);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        ranker.AddText(uint32_t(i), texts[i]);
    }
    return ranker.Ranks(size_t(texts.size()));
}

void expectCollatorOrder(const QStringList &texts, bool natural)
{
    const std::vector<int64_t> ranks = ranksOf(texts, natural);
    for (qsizetype a = 0; a < texts.size(); ++a) {
        for (qsizetype b = 0; b < texts.size(); ++b) {
            ASSERT_EQ(sign(ranks[size_t(a)] - ranks[size_t(b)]), CompareNames(texts[a], texts[b], natural))
                << "natural " << natural << ": '" << texts[a].toStdString() << "' vs '" << texts[b].toStdString()
                << "'";
        }
    }
}

} // namespace

TEST(CollationRanks, AsciiKeysOrderAsTheCollator)
{
    const QLocale::Language language = QLocale::system().language();
    if (language == QLocale::C || language == QLocale::English) {
        // The keys made without the collator must really be in use here.
        EXPECT_TRUE(AsciiNameKeysAvailable(false));
        EXPECT_TRUE(AsciiNameKeysAvailable(true));
    }
    const QStringList texts = trickyTexts();
    for (bool natural : {false, true}) {
        if (!AsciiNameKeysAvailable(natural)) {
            continue;
        }
        for (const QString &a : texts) {
            const std::string ka = AsciiNameKey(a, natural);
            for (const QString &b : texts) {
                const std::string kb = AsciiNameKey(b, natural);
                if (ka.empty() || kb.empty()) {
                    continue; // left to the collator
                }
                ASSERT_EQ(sign(ka.compare(kb)), CompareNames(a, b, natural))
                    << "natural " << natural << ": '" << a.toStdString() << "' vs '" << b.toStdString() << "'";
            }
        }
    }
    // Texts beyond ASCII and overlong digit runs are left to the collator.
    EXPECT_TRUE(AsciiNameKey(QStringLiteral("é"), true).empty());
    EXPECT_TRUE(AsciiNameKey(QString(300, u'7'), true).empty());
}

TEST(CollationRanks, MixedTextsRankAsCompareNames)
{
    for (bool natural : {false, true}) {
        expectCollatorOrder(trickyTexts(), natural);
    }
    // Random texts over an alphabet of digits, letters of both cases,
    // punctuation, blanks and some letters beyond ASCII; the same text often
    // comes twice.
    std::mt19937 rng(424242);
    const QString alphabet = QString::fromUtf8("0012345679aAbBzZ -_.,'()~éÉßœ日");
    QStringList texts;
    for (int i = 0; i < 260; ++i) {
        if (i > 0 && rng() % 8 == 0) {
            texts.append(texts[qsizetype(rng() % uint32_t(texts.size()))]);
            continue;
        }
        QString t;
        const int length = int(rng() % 7);
        for (int k = 0; k < length; ++k) {
            // Mostly ASCII, as names are.
            const qsizetype last = rng() % 4 == 0 ? alphabet.size() : alphabet.size() - 5;
            t.append(alphabet[qsizetype(rng() % uint32_t(last))]);
        }
        texts.append(t);
    }
    for (bool natural : {false, true}) {
        expectCollatorOrder(texts, natural);
    }
}

TEST(CollationRanks, RanksSortedInPiecesAreTheSame)
{
    // Enough texts for several sorted runs and merges, ASCII and not,
    // with repeats.
    QStringList texts;
    std::mt19937 random(11);
    const QStringList tricky = trickyTexts();
    for (int i = 0; i < 9000; ++i) {
        texts.append(i % 3 == 0 ? tricky[qsizetype(random() % uint32_t(tricky.size()))]
                                : QStringLiteral("Track %1").arg(random() % 5000));
    }
    for (bool natural : {false, true}) {
        CollationRanker ranker(size_t(texts.size()), natural);
        for (qsizetype i = 0; i < texts.size(); ++i) {
            ranker.AddText(uint32_t(i), texts[i]);
        }
        int steps = 1;
        while (!ranker.SortStep([] { return true; })) {
            ++steps;
        }
        EXPECT_GE(steps, 3);
        EXPECT_EQ(ranker.Ranks(size_t(texts.size())), ranksOf(texts, natural)) << natural;
    }
}
