#pragma once

// How far a list that grows a batch at a time (the folder walk's names, the
// scan's jobs gathered as they come) makes room when it is full.

#include <algorithm>
#include <cstddef>

// Double the present room, never just enough for the batch, which would move
// the whole list once per batch. From a few thousand items on, room for a big
// library at once: it is taken from the system untouched, so its pages come
// in one by one as items fill them, where doubling a list of tens of
// thousands would move it into fresh pages all within one event.
inline size_t RoomToGrow(size_t needed, size_t capacity)
{
    constexpr size_t kBig = 4096;
    constexpr size_t kBigRoom = size_t(1) << 17;
    return std::max({needed, capacity * 2, needed >= kBig ? kBigRoom : size_t(0)});
}
