#include "ui/main/core/collationranks.h"

#include "script/textutil.h"

#include <algorithm>
#include <cstring>

namespace {

// The buffers of the last ranker, kept by the thread for the next one: a
// ranking of 100,000 names would otherwise start on fresh pages every time.
struct SpareBuffers {
    std::string bytes;
    std::vector<CollationRanker::Keyed> keyed;
};

SpareBuffers &spare()
{
    thread_local SpareBuffers buffers;
    return buffers;
}

} // namespace

CollationRanker::CollationRanker(size_t count)
{
    bytes_.swap(spare().bytes);
    keyed_.swap(spare().keyed);
    bytes_.clear();
    keyed_.clear();
    bytes_.reserve(count * 48);
    keyed_.reserve(count);
}

CollationRanker::~CollationRanker()
{
    if (bytes_.capacity() > spare().bytes.capacity()) {
        spare().bytes.swap(bytes_);
    }
    if (keyed_.capacity() > spare().keyed.capacity()) {
        spare().keyed.swap(keyed_);
    }
}

void CollationRanker::AddText(uint32_t slot, const QString &text, bool natural)
{
    const size_t offset = bytes_.size();
    if (!text.isEmpty()) {
        AppendNameSortKey(text, natural, bytes_);
    }
    push(slot, offset);
}

void CollationRanker::AddKey(uint32_t slot, std::string_view key)
{
    const size_t offset = bytes_.size();
    bytes_.append(key);
    push(slot, offset);
}

void CollationRanker::push(uint32_t slot, size_t offset)
{
    const uint32_t length = uint32_t(bytes_.size() - offset);
    uint64_t head = 0;
    for (uint32_t k = 0; k < 8; ++k) {
        head = (head << 8) | (k < length ? uint8_t(bytes_[offset + k]) : 0u);
    }
    keyed_.push_back({head, uint32_t(offset), length, slot});
}

int CollationRanker::compare(const Keyed &a, const Keyed &b) const
{
    if (a.head != b.head) {
        return a.head < b.head ? -1 : 1;
    }
    const uint32_t common = std::min(a.length, b.length);
    if (common > 8) {
        const char *base = bytes_.data();
        const int c = std::memcmp(base + a.offset + 8, base + b.offset + 8, common - 8);
        if (c != 0) {
            return c;
        }
    }
    return a.length < b.length ? -1 : (a.length > b.length ? 1 : 0);
}

std::vector<int64_t> CollationRanker::Ranks(size_t slots)
{
    std::sort(keyed_.begin(), keyed_.end(), [this](const Keyed &a, const Keyed &b) { return compare(a, b) < 0; });
    std::vector<int64_t> out(slots, -1);
    int64_t rank = 0;
    for (size_t k = 0; k < keyed_.size(); ++k) {
        if (k > 0 && compare(keyed_[k - 1], keyed_[k]) != 0) {
            ++rank;
        }
        if (keyed_[k].slot < slots) {
            out[keyed_[k].slot] = keyed_[k].length == 0 ? -1 : rank;
        }
    }
    return out;
}
