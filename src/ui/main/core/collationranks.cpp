#include "ui/main/core/collationranks.h"

#include "script/textutil.h"

#include <QByteArray>
#include <QLocale>

#include <unicode/ucol.h>
#include <unicode/uset.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace {

// The collator's order of the printable ASCII characters as one weight each
// (0: the character is left to the collator), and in natural order the
// weight a run of digits takes.
struct AsciiOrder {
    bool usable = false;
    std::array<uint8_t, 128> weight{};
    uint8_t numberMark = 0;
};

// ICU digit runs are read by value up to 254 digits; longer ones are split,
// which the keys here do not copy.
constexpr size_t LongestDigitRun = 254;

bool isDigit(char16_t u)
{
    return u >= u'0' && u <= u'9';
}

std::string collatorKey(QStringView text, bool natural)
{
    std::string key;
    AppendNameSortKey(text, natural, key);
    return key;
}

int compareBytes(std::string_view a, std::string_view b)
{
    const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (c != 0) {
        return c < 0 ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// The part of a key before the first level separator: the primary weights.
std::string_view primaryPart(std::string_view key)
{
    const size_t end = key.find('\x01');
    return end == std::string_view::npos ? key : key.substr(0, end);
}

// True when the collator of CompareNames' locale gives no ASCII character a
// mapping of its own beyond one weight: no tailoring touching ASCII, no
// contraction made of ASCII characters alone, no ASCII character expanding
// to several weights. Only then does a text's order follow from the order
// of its characters.
bool asciiMapsOneToOne()
{
    QLocale loc = QLocale::system();
    // As CompareNames does: the C locale has no numeric order.
    if (loc.language() == QLocale::C) {
        loc = QLocale(QLocale::English, QLocale::UnitedStates);
    }
    const QByteArray name = loc.bcp47Name().replace(u'-', u'_').toLatin1();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCollator, void (*)(UCollator *)> collator(ucol_open(name.constData(), &status), ucol_close);
    if (U_FAILURE(status) || !collator) {
        return false;
    }
    // A mapping keyed by a string with a character beyond ASCII never
    // applies to an ASCII text.
    auto touchesAscii = [](const USet *set) {
        UErrorCode st = U_ZERO_ERROR;
        const int32_t items = uset_getItemCount(set);
        for (int32_t i = 0; i < items; ++i) {
            UChar32 start = 0;
            UChar32 end = 0;
            std::array<UChar, 64> text{};
            st = U_ZERO_ERROR;
            const int32_t length = uset_getItem(set, i, &start, &end, text.data(), int32_t(text.size()), &st);
            if (st == U_BUFFER_OVERFLOW_ERROR) {
                continue; // longer than any contraction of ASCII characters
            }
            if (U_FAILURE(st)) {
                return true;
            }
            if (length == 0) {
                if (start < 0x80) {
                    return true;
                }
                continue;
            }
            bool allAscii = true;
            for (int32_t k = 0; k < length; ++k) {
                allAscii = allAscii && text[size_t(k)] < 0x80;
            }
            if (allAscii) {
                return true;
            }
        }
        return false;
    };
    std::unique_ptr<USet, void (*)(USet *)> tailored(ucol_getTailoredSet(collator.get(), &status), uset_close);
    if (U_FAILURE(status) || !tailored || touchesAscii(tailored.get())) {
        return false;
    }
    std::unique_ptr<USet, void (*)(USet *)> contractions(uset_openEmpty(), uset_close);
    std::unique_ptr<USet, void (*)(USet *)> expansions(uset_openEmpty(), uset_close);
    status = U_ZERO_ERROR;
    ucol_getContractionsAndExpansions(collator.get(), contractions.get(), expansions.get(), true, &status);
    if (U_FAILURE(status)) {
        return false;
    }
    return !touchesAscii(contractions.get()) && !touchesAscii(expansions.get());
}

AsciiOrder makeAsciiOrder(bool natural)
{
    AsciiOrder order;
    if (!asciiMapsOneToOne()) {
        return order;
    }
    // Each printable character's own key; the order of those keys is the
    // order of the characters.
    struct CharKey {
        std::string key;
        char16_t c;
    };
    std::vector<CharKey> keys;
    for (char16_t c = 0x20; c < 0x7F; ++c) {
        const QChar ch(c);
        std::string key = collatorKey(QStringView(&ch, 1), false);
        // Characters the collator ignores, or gives no primary weight, are
        // left to it.
        if (key.empty() || key[0] == '\x01') {
            continue;
        }
        if (natural && !isDigit(c) && collatorKey(QStringView(&ch, 1), true) != key) {
            return order;
        }
        keys.push_back({std::move(key), c});
    }
    std::sort(keys.begin(), keys.end(), [](const CharKey &a, const CharKey &b) { return a.key < b.key; });
    uint8_t weight = 0;
    for (size_t k = 0; k < keys.size(); ++k) {
        if (k == 0 || keys[k].key != keys[k - 1].key) {
            // Two characters equal in their first weights must be equal in
            // all: a text's first weights decide before any later level.
            if (k > 0 && primaryPart(keys[k].key) == primaryPart(keys[k - 1].key)) {
                return order;
            }
            ++weight;
        }
        order.weight[keys[k].c] = weight;
    }
    if (natural) {
        // Every digit run takes one place among the other characters; the
        // collator's keys of numbers must agree with that place.
        const uint8_t mark = order.weight[u'0'];
        if (mark == 0) {
            return order;
        }
        const QString numbers[] = {QStringLiteral("0"), QStringLiteral("1"), QString(LongestDigitRun, u'9')};
        for (const CharKey &k : keys) {
            if (isDigit(k.c)) {
                if (order.weight[k.c] == 0) {
                    return order;
                }
                continue;
            }
            if (order.weight[k.c] == mark) {
                return order;
            }
            for (const QString &number : numbers) {
                const bool numberFirst = compareBytes(collatorKey(number, true), k.key) < 0;
                if (numberFirst != (mark < order.weight[k.c])) {
                    return order;
                }
            }
        }
        order.numberMark = mark;
    }
    order.usable = true;
    return order;
}

const AsciiOrder &asciiOrder(bool natural)
{
    // Built from the collator of this thread, as CompareNames uses one.
    thread_local const AsciiOrder plain = makeAsciiOrder(false);
    thread_local const AsciiOrder numeric = makeAsciiOrder(true);
    return natural ? numeric : plain;
}

// Appends the key of an ASCII text; false (and Out as it was) when a
// character is left to the collator.
bool appendAsciiKey(QStringView text, const AsciiOrder &order, bool natural, std::string &out)
{
    const size_t start = out.size();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const char16_t u = text[i].unicode();
        if (u >= 0x80 || order.weight[u] == 0) {
            out.resize(start);
            return false;
        }
        if (natural && isDigit(u)) {
            // A digit run counts by its value: leading zeros go, then the
            // number of digits and the digits say which is bigger.
            qsizetype end = i;
            while (end < n && isDigit(text[end].unicode())) {
                ++end;
            }
            if (size_t(end - i) > LongestDigitRun) {
                out.resize(start);
                return false;
            }
            qsizetype first = i;
            while (first + 1 < end && text[first].unicode() == u'0') {
                ++first;
            }
            out.push_back(char(order.numberMark));
            out.push_back(char(end - first));
            for (qsizetype k = first; k < end; ++k) {
                out.push_back(char(text[k].unicode()));
            }
            i = end;
            continue;
        }
        out.push_back(char(order.weight[u]));
        ++i;
    }
    return true;
}

// The buffers of the last ranker, kept by the thread for the next one: a
// ranking of 100,000 names would otherwise start on fresh pages every time.
struct SpareBuffers {
    std::string bytes;
    std::vector<CollationRanker::Keyed> keyed;
    std::vector<QStringView> texts;
};

SpareBuffers &spare()
{
    thread_local SpareBuffers buffers;
    return buffers;
}

} // namespace

bool AsciiNameKeysAvailable(bool natural)
{
    return asciiOrder(natural).usable;
}

std::string AsciiNameKey(QStringView text, bool natural)
{
    std::string key;
    const AsciiOrder &order = asciiOrder(natural);
    if (order.usable) {
        appendAsciiKey(text, order, natural, key);
    }
    return key;
}

CollationRanker::CollationRanker(size_t count, bool natural) : natural_(natural)
{
    ascii_.bytes.swap(spare().bytes);
    ascii_.keyed.swap(spare().keyed);
    asciiTexts_.swap(spare().texts);
    ascii_.bytes.clear();
    ascii_.keyed.clear();
    asciiTexts_.clear();
    ascii_.bytes.reserve(count * 32);
    ascii_.keyed.reserve(count);
    asciiTexts_.reserve(count);
}

CollationRanker::~CollationRanker()
{
    if (ascii_.bytes.capacity() > spare().bytes.capacity()) {
        spare().bytes.swap(ascii_.bytes);
    }
    if (ascii_.keyed.capacity() > spare().keyed.capacity()) {
        spare().keyed.swap(ascii_.keyed);
    }
    if (asciiTexts_.capacity() > spare().texts.capacity()) {
        spare().texts.swap(asciiTexts_);
    }
}

void CollationRanker::AddText(uint32_t slot, QStringView text)
{
    if (text.isEmpty()) {
        return; // ranks -1
    }
    const AsciiOrder &order = asciiOrder(natural_);
    const size_t offset = ascii_.bytes.size();
    if (order.usable && appendAsciiKey(text, order, natural_, ascii_.bytes)) {
        ascii_.push(slot, uint32_t(asciiTexts_.size()), offset);
        asciiTexts_.push_back(text);
        return;
    }
    const size_t at = collated_.bytes.size();
    AppendNameSortKey(text, natural_, collated_.bytes);
    collated_.push(slot, 0, at);
}

void CollationRanker::KeySet::push(uint32_t slot, uint32_t item, size_t offset)
{
    const uint32_t length = uint32_t(bytes.size() - offset);
    uint64_t head = 0;
    for (uint32_t k = 0; k < 8; ++k) {
        head = (head << 8) | (k < length ? uint8_t(bytes[offset + k]) : 0u);
    }
    keyed.push_back({head, uint32_t(offset), length, slot, item});
}

int CollationRanker::KeySet::compare(const Keyed &a, const Keyed &b) const
{
    if (a.head != b.head) {
        return a.head < b.head ? -1 : 1;
    }
    const uint32_t common = std::min(a.length, b.length);
    if (common > 8) {
        const char *base = bytes.data();
        const int c = std::memcmp(base + a.offset + 8, base + b.offset + 8, common - 8);
        if (c != 0) {
            return c;
        }
    }
    return a.length < b.length ? -1 : (a.length > b.length ? 1 : 0);
}

void CollationRanker::KeySet::sort()
{
    std::sort(keyed.begin(), keyed.end(), [this](const Keyed &a, const Keyed &b) { return compare(a, b) < 0; });
}

std::string_view CollationRanker::collatorKeyOfAscii(size_t item)
{
    if (asciiKeyAt_.empty()) {
        asciiKeyAt_.assign(asciiTexts_.size() * 2, -1);
    }
    if (asciiKeyAt_[item * 2] < 0) {
        const size_t offset = asciiCollated_.size();
        AppendNameSortKey(asciiTexts_[item], natural_, asciiCollated_);
        asciiKeyAt_[item * 2] = int64_t(offset);
        asciiKeyAt_[item * 2 + 1] = int64_t(asciiCollated_.size() - offset);
    }
    return std::string_view(asciiCollated_).substr(size_t(asciiKeyAt_[item * 2]), size_t(asciiKeyAt_[item * 2 + 1]));
}

bool CollationRanker::SortStep(const std::function<bool()> &late)
{
    if (sorted_) {
        return true;
    }
    if (!asciiSort_) {
        asciiSort_ = std::make_unique<KeySort>(ascii_.keyed, KeyLess{&ascii_});
        collatedSort_ = std::make_unique<KeySort>(collated_.keyed, KeyLess{&collated_});
    }
    if (!asciiSort_->Run(late) || !collatedSort_->Run(late)) {
        return false;
    }
    asciiSort_.reset();
    collatedSort_.reset();
    sorted_ = true;
    return true;
}

std::vector<int64_t> CollationRanker::Ranks(size_t slots)
{
    std::vector<int64_t> out(slots, -1);
    auto assign = [&](const Keyed &k, int64_t rank) {
        if (k.slot < slots) {
            out[k.slot] = rank;
        }
    };
    if (!sorted_) {
        ascii_.sort();
        collated_.sort();
        sorted_ = true;
    }
    // The first entry of each run of equal ASCII keys.
    std::vector<uint32_t> groups;
    const std::vector<Keyed> &ascii = ascii_.keyed;
    for (size_t k = 0; k < ascii.size(); ++k) {
        if (k == 0 || ascii_.compare(ascii[k - 1], ascii[k]) != 0) {
            groups.push_back(uint32_t(k));
        }
    }
    groups.push_back(uint32_t(ascii.size()));
    const size_t groupCount = groups.size() - 1;
    auto assignGroup = [&](size_t g, int64_t rank) {
        for (uint32_t k = groups[g]; k < groups[g + 1]; ++k) {
            assign(ascii[k], rank);
        }
    };
    if (collated_.keyed.empty()) {
        for (size_t g = 0; g < groupCount; ++g) {
            assignGroup(g, int64_t(g));
        }
        return out;
    }

    // The other texts in the collator's order, each run of equal keys placed
    // before the first ASCII group that does not come before it.
    const std::vector<Keyed> &others = collated_.keyed;
    auto otherKey = [&](const Keyed &k) { return std::string_view(collated_.bytes).substr(k.offset, k.length); };
    auto groupKey = [&](size_t g) { return collatorKeyOfAscii(ascii[groups[g]].item); };
    int64_t rank = -1;
    size_t g = 0; // the next ASCII group to rank
    size_t k = 0;
    // A text the collator ignores whole has an empty key: it ranks as an empty text.
    while (k < others.size() && others[k].length == 0) {
        ++k;
    }
    while (k < others.size()) {
        const std::string_view key = otherKey(others[k]);
        // The first group from G on whose key is not below this one.
        size_t lo = g;
        size_t hi = groupCount;
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            if (compareBytes(groupKey(mid), key) < 0) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        for (; g < lo; ++g) {
            assignGroup(g, ++rank);
        }
        const bool sameAsGroup = g < groupCount && compareBytes(groupKey(g), key) == 0;
        if (sameAsGroup) {
            assignGroup(g++, ++rank);
        } else {
            ++rank;
        }
        const size_t runStart = k;
        while (k < others.size() && collated_.compare(others[runStart], others[k]) == 0) {
            assign(others[k++], rank);
        }
    }
    for (; g < groupCount; ++g) {
        assignGroup(g, ++rank);
    }
    return out;
}
