#pragma once

// Ranks of many collation keys at once: the keys are laid out in one buffer
// with their first bytes beside the index, so sorting them runs mostly in
// cache and never calls the collator.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

class CollationRanker {
public:
    explicit CollationRanker(size_t count);
    ~CollationRanker();
    CollationRanker(const CollationRanker &) = delete;
    CollationRanker &operator=(const CollationRanker &) = delete;
    // Adds the key of Text (CompareNames' order) for Slot.
    void AddText(uint32_t slot, const QString &text, bool natural);
    // Adds a key made beforehand for Slot.
    void AddKey(uint32_t slot, std::string_view key);
    // The rank of every slot below Slots: equal keys share a rank; an empty
    // key (an empty text, which the collator puts before every other) ranks
    // lowest, as -1. Slots never added rank -1 too.
    std::vector<int64_t> Ranks(size_t slots);

    struct Keyed {
        uint64_t head; // the key's first eight bytes, big-endian, zero-padded
        uint32_t offset;
        uint32_t length;
        uint32_t slot;
    };

private:
    void push(uint32_t slot, size_t offset);
    int compare(const Keyed &a, const Keyed &b) const;

    std::string bytes_;
    std::vector<Keyed> keyed_;
};
