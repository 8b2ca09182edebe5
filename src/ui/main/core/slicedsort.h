#pragma once

// A merge sort that can stop between its pieces and go on later, for sorts
// of 100,000 items on the main thread: runs of a few thousand items are
// sorted first, then merged pairwise, pass after pass, into a second buffer.
// Each piece takes well under a millisecond, except the last passes, which
// merge the whole list once each (about a millisecond per 100,000 items).

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

template <typename T, typename Less> class SlicedSort {
public:
    static constexpr size_t kRun = 4096;

    SlicedSort(std::vector<T> &items, Less less) : items_(items), less_(std::move(less)) {}

    // Sorts until Late() is true (asked after each piece, so every call
    // makes progress) and returns true once Items is sorted. Items must not
    // change between calls.
    template <typename Late> bool Run(Late &&late)
    {
        const size_t n = items_.size();
        while (sorted_ < n) {
            const size_t end = std::min(n, sorted_ + kRun);
            std::sort(items_.begin() + std::ptrdiff_t(sorted_), items_.begin() + std::ptrdiff_t(end), less_);
            sorted_ = end;
            if (sorted_ < n && late()) {
                return false;
            }
        }
        while (width_ < n) {
            if (at_ == 0) {
                other_.resize(n);
            }
            std::vector<T> &from = inOther_ ? other_ : items_;
            std::vector<T> &to = inOther_ ? items_ : other_;
            const size_t mid = std::min(n, at_ + width_);
            const size_t end = std::min(n, at_ + 2 * width_);
            std::merge(std::make_move_iterator(from.begin() + std::ptrdiff_t(at_)),
                       std::make_move_iterator(from.begin() + std::ptrdiff_t(mid)),
                       std::make_move_iterator(from.begin() + std::ptrdiff_t(mid)),
                       std::make_move_iterator(from.begin() + std::ptrdiff_t(end)),
                       to.begin() + std::ptrdiff_t(at_), less_);
            at_ = end;
            if (at_ >= n) {
                at_ = 0;
                width_ *= 2;
                inOther_ = !inOther_;
            }
            if (width_ < n && late()) {
                return false;
            }
        }
        if (inOther_) {
            items_.swap(other_);
            inOther_ = false;
        }
        other_ = std::vector<T>();
        return true;
    }

private:
    std::vector<T> &items_;
    Less less_;
    std::vector<T> other_;
    size_t sorted_ = 0;     // items_ holds sorted runs of kRun below this
    size_t width_ = kRun;   // the length of the runs being merged
    size_t at_ = 0;         // the next pair of runs of this pass
    bool inOther_ = false;  // the runs lie in other_
};
