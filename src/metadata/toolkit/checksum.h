#pragma once

// CRC-32 as zlib's crc32() computes it (the polynomial of zip, PNG and the
// rollback records), fast on big buffers: processors with carry-less
// multiplication fold 64 bytes a step (256 with 512-bit registers), others
// go through zlib.

#include <cstddef>
#include <cstdint>

// Continues Crc (0 to start) over Size bytes at Data.
uint32_t Crc32(uint32_t crc, const char *data, size_t size);
