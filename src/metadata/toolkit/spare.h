#pragma once

// A byte buffer a reader fills on every file it reads, kept on the thread
// from file to file, one per Slot type: a folder scan reads thousands of
// files in a row, and a fresh block of a few kilobytes for each costs the
// allocator a pass over its free lists. Only a buffer nobody else holds is
// kept, and none larger than kMaxSpareBytes.

#include <QByteArray>

#include <utility>

constexpr qsizetype kMaxSpareBytes = 256 * 1024;

template <typename Slot> QByteArray &SpareBytes()
{
    thread_local QByteArray spare;
    return spare;
}

// The slot's buffer, empty, with the room it had (none the first time).
template <typename Slot> QByteArray TakeSpareBytes()
{
    return std::exchange(SpareBytes<Slot>(), QByteArray());
}

// Bytes is left null. Bytes that still back views must not come here.
template <typename Slot> void GiveSpareBytes(QByteArray &bytes)
{
    QByteArray &spare = SpareBytes<Slot>();
    if (bytes.isDetached() && bytes.capacity() > spare.capacity() && bytes.capacity() <= kMaxSpareBytes) {
        bytes.resize(0); // keeps the block
        spare = std::move(bytes);
    }
    bytes = QByteArray();
}
