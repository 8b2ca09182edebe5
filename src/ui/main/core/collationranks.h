#pragma once

// Ranks of many texts at once in CompareNames' order, without a collator call
// per comparison. Most names and tag texts are plain ASCII: for those the
// collator's order is taken once from the collator itself (a weight per
// character, digit runs by value in natural order) and their keys are made
// here, cheaply. Only the other texts get the collator's own keys; they are
// placed among the ASCII ones by a binary search, which keys only the few
// ASCII texts it visits.

#include "ui/main/core/slicedsort.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

class CollationRanker {
public:
    CollationRanker(size_t count, bool natural);
    ~CollationRanker();
    CollationRanker(const CollationRanker &) = delete;
    CollationRanker &operator=(const CollationRanker &) = delete;
    // Adds Text for Slot. The text's characters must stay in place until
    // Ranks has been called.
    void AddText(uint32_t slot, QStringView text);
    // The rank of every slot below Slots: equal texts (in CompareNames'
    // order) share a rank; an empty text, which comes before every other
    // one, ranks lowest, as -1, and so does a text the collator ignores
    // whole. Slots never added rank -1 too.
    std::vector<int64_t> Ranks(size_t slots);
    // Sorts the texts' keys a piece at a time, until Late() says so (after
    // some work); true once they are sorted. Ranks then only numbers them.
    // No text may be added after the first call.
    bool SortStep(const std::function<bool()> &late);

    struct Keyed {
        uint64_t head; // the key's first eight bytes, big-endian, zero-padded
        uint32_t offset;
        uint32_t length;
        uint32_t slot;
        uint32_t item; // the text's place in the order of AddText
    };

private:
    struct KeySet {
        std::string bytes;
        std::vector<Keyed> keyed;
        void push(uint32_t slot, uint32_t item, size_t offset);
        int compare(const Keyed &a, const Keyed &b) const;
        void sort();
    };
    struct KeyLess {
        const KeySet *set;
        bool operator()(const Keyed &a, const Keyed &b) const { return set->compare(a, b) < 0; }
    };
    using KeySort = SlicedSort<Keyed, KeyLess>;
    // The collator's key of an ASCII text, made when the search first needs it.
    std::string_view collatorKeyOfAscii(size_t item);

    bool natural_;
    KeySet ascii_;     // keys made here
    KeySet collated_;  // the collator's keys
    std::vector<QStringView> asciiTexts_; // by item
    std::vector<int64_t> asciiKeyAt_;     // offset into asciiCollated_, -1 until made
    std::string asciiCollated_;
    std::unique_ptr<KeySort> asciiSort_;
    std::unique_ptr<KeySort> collatedSort_;
    bool sorted_ = false;
};

// True when ASCII texts are keyed without the collator in this locale and
// order (the collator's order of ASCII allows it); for the tests.
bool AsciiNameKeysAvailable(bool natural);
// The key CollationRanker makes for an ASCII text (empty when the text is not
// eligible); two such keys compare as the texts do in CompareNames.
std::string AsciiNameKey(QStringView text, bool natural);
