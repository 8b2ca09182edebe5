#include "metadata/toolkit/checksum.h"

#include <zlib.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define MELODEX_CRC_FOLD 1
#endif

namespace {

#ifdef MELODEX_CRC_FOLD

// Folds Size bytes (a multiple of 16, at least 64) into the CRC register
// State (the inverted CRC), four 128-bit lanes at a time, then reduces the
// lanes to 32 bits (Barrett). The constants are powers of x modulo the
// bit-reflected polynomial 0x1DB710641: x^(4*128+32), x^(4*128-32) for the
// four-lane step, x^(128+32), x^(128-32) for one lane, x^64 and the
// polynomial with its quotient for the last reduction.
// (Macros: a lambda would not get the function's target.)
#define MELODEX_LOAD(at) _mm_loadu_si128(reinterpret_cast<const __m128i *>(at))
#define MELODEX_FOLD(x, k, next)                                                                                       \
    _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next)

// The end of both folds: the lane X takes the 16-byte blocks left (Size a
// multiple of 16), then goes from 128 bits to 64, to 32, and through the
// Barrett reduction.
__attribute__((target("pclmul,sse4.1"))) uint32_t foldTail(__m128i x, const unsigned char *p, size_t size)
{
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    while (size >= 16) {
        x = MELODEX_FOLD(x, k3k4, MELODEX_LOAD(p));
        p += 16;
        size -= 16;
    }
    x = _mm_xor_si128(_mm_srli_si128(x, 8), _mm_clmulepi64_si128(x, k3k4, 0x10));
    x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), k5, 0x00), _mm_srli_si128(x, 4));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low32), poly, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly, 0x00);
    return uint32_t(_mm_extract_epi32(_mm_xor_si128(x, t), 1));
}

__attribute__((target("pclmul,sse4.1"))) uint32_t foldCrc(const unsigned char *p, size_t size, uint32_t state)
{
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    __m128i a = _mm_xor_si128(MELODEX_LOAD(p), _mm_cvtsi32_si128(int(state)));
    __m128i b = MELODEX_LOAD(p + 16);
    __m128i c = MELODEX_LOAD(p + 32);
    __m128i d = MELODEX_LOAD(p + 48);
    p += 64;
    size -= 64;
    while (size >= 64) {
        a = MELODEX_FOLD(a, k1k2, MELODEX_LOAD(p));
        b = MELODEX_FOLD(b, k1k2, MELODEX_LOAD(p + 16));
        c = MELODEX_FOLD(c, k1k2, MELODEX_LOAD(p + 32));
        d = MELODEX_FOLD(d, k1k2, MELODEX_LOAD(p + 48));
        p += 64;
        size -= 64;
    }
    a = MELODEX_FOLD(a, k3k4, b);
    a = MELODEX_FOLD(a, k3k4, c);
    a = MELODEX_FOLD(a, k3k4, d);
    return foldTail(a, p, size);
}

// The same with 512-bit registers: four of them, 256 bytes a step (Size a
// multiple of 16, at least 256), folded into one, its four lanes into 128
// bits, then on as above. More powers of x: x^(2048+32), x^(2048-32) for the
// step, x^(384+32), x^(384-32) and x^(256+32), x^(256-32) for the lanes.
// GCC 12's own headers leave the upper lanes of a widened register
// "undefined" through a self-initialised variable, which -Wuninitialized
// reports once the intrinsics are inlined here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
__attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.1"))) uint32_t foldCrcWide(const unsigned char *p, size_t size,
                                                                                 uint32_t state)
{
#define MELODEX_WIDE_LOAD(at) _mm512_loadu_si512(static_cast<const void *>(at))
#define MELODEX_WIDE_FOLD(x, k, next)                                                                                  \
    _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, k, 0x00), _mm512_clmulepi64_epi128(x, k, 0x11), next, 0x96)
    const __m512i k2048 = _mm512_broadcast_i32x4(_mm_set_epi64x(0x01322d1430, 0x011542778a));
    const __m512i k512 = _mm512_broadcast_i32x4(_mm_set_epi64x(0x01c6e41596, 0x0154442bd4));
    __m512i a = _mm512_xor_si512(MELODEX_WIDE_LOAD(p), _mm512_castsi128_si512(_mm_cvtsi32_si128(int(state))));
    __m512i b = MELODEX_WIDE_LOAD(p + 64);
    __m512i c = MELODEX_WIDE_LOAD(p + 128);
    __m512i d = MELODEX_WIDE_LOAD(p + 192);
    p += 256;
    size -= 256;
    while (size >= 256) {
        a = MELODEX_WIDE_FOLD(a, k2048, MELODEX_WIDE_LOAD(p));
        b = MELODEX_WIDE_FOLD(b, k2048, MELODEX_WIDE_LOAD(p + 64));
        c = MELODEX_WIDE_FOLD(c, k2048, MELODEX_WIDE_LOAD(p + 128));
        d = MELODEX_WIDE_FOLD(d, k2048, MELODEX_WIDE_LOAD(p + 192));
        p += 256;
        size -= 256;
    }
    a = MELODEX_WIDE_FOLD(a, k512, b);
    a = MELODEX_WIDE_FOLD(a, k512, c);
    a = MELODEX_WIDE_FOLD(a, k512, d);
    while (size >= 64) {
        a = MELODEX_WIDE_FOLD(a, k512, MELODEX_WIDE_LOAD(p));
        p += 64;
        size -= 64;
    }
    const __m128i k384 = _mm_set_epi64x(0x0174359406, 0x003db1ecdc);
    const __m128i k256 = _mm_set_epi64x(0x015a546366, 0x00f1da05aa);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    __m128i x = _mm512_extracti32x4_epi32(a, 3);
    x = MELODEX_FOLD(_mm512_extracti32x4_epi32(a, 0), k384, x);
    x = MELODEX_FOLD(_mm512_extracti32x4_epi32(a, 1), k256, x);
    x = MELODEX_FOLD(_mm512_extracti32x4_epi32(a, 2), k3k4, x);
    return foldTail(x, p, size);
#undef MELODEX_WIDE_LOAD
#undef MELODEX_WIDE_FOLD
}
#pragma GCC diagnostic pop
#undef MELODEX_LOAD
#undef MELODEX_FOLD

bool canFold()
{
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}

bool canFoldWide()
{
    static const bool has = canFold() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq");
    return has;
}

#endif

} // namespace

uint32_t Crc32(uint32_t crc, const char *data, size_t size)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data);
#ifdef MELODEX_CRC_FOLD
    if (size >= 64 && canFold()) {
        const size_t whole = size & ~size_t(15);
        crc = ~(size >= 256 && canFoldWide() ? foldCrcWide(p, whole, ~crc) : foldCrc(p, whole, ~crc));
        p += whole;
        size -= whole;
    }
#endif
    return uint32_t(::crc32_z(crc, p, size));
}
