#pragma once
// Bulk search for the next byte of a small set, used by the tokenizer and
// the serializer to skip ordinary bytes quickly.

#include <array>
#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace document {

// Membership of each byte value in the set `Cs`, for the byte-by-byte ends
// of the scans: one load per byte, however many bytes the set holds.
template <char... Cs>
struct ByteSet {
  static constexpr std::array<bool, 256> kHas = [] {
    std::array<bool, 256> t{};
    ((t[static_cast<unsigned char>(Cs)] = true), ...);
    return t;
  }();
};

#if defined(__SSE2__)
// One bit per byte of `v` that is one of `Cs`.
template <char... Cs>
inline unsigned hitMask(__m128i v) {
  __m128i hit = _mm_setzero_si128();
  ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(Cs)))), ...);
  return static_cast<unsigned>(_mm_movemask_epi8(hit));
}

// The index in `s` of the first byte a non-zero hitMask marks, for a mask of
// the bytes from `p` on.
inline size_t firstHit(std::string_view s, const char* p, unsigned mask) {
  return static_cast<size_t>(p - s.data()) + static_cast<size_t>(__builtin_ctz(mask));
}
#endif

// The index of the first byte at or after `from` in `s` that is one of
// `Cs`, or s.size() when there is none. NUL may be one of the bytes.
template <char... Cs>
inline size_t findAnyOf(std::string_view s, size_t from) {
  const char* p = s.data() + from;
  const char* end = s.data() + s.size();
#if defined(__SSE2__)
  while (end - p >= 16) {
    unsigned mask = hitMask<Cs...>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    if (mask != 0) return firstHit(s, p, mask);
    p += 16;
  }
  // The last bytes, fewer than sixteen, are read by loads that end where
  // `s` ends and so overlap bytes already seen, which are masked off.
  if (p < end && s.size() >= 16) {
    const char* last = end - 16;
    unsigned mask = hitMask<Cs...>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(last))) >> (p - last);
    return mask != 0 ? firstHit(s, p, mask) : s.size();
  }
  if (end - p >= 8) {
    unsigned mask = hitMask<Cs...>(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))) & 0xFFu;
    if (mask != 0) return firstHit(s, p, mask);
    p += 8;
    if (p == end) return s.size();
    const char* last = end - 8;
    mask = (hitMask<Cs...>(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(last))) & 0xFFu) >> (p - last);
    return mask != 0 ? firstHit(s, p, mask) : s.size();
  }
#endif
  for (; p < end; ++p) {
    if (ByteSet<Cs...>::kHas[static_cast<unsigned char>(*p)]) return static_cast<size_t>(p - s.data());
  }
  return s.size();
}

// The index of the first byte in [from, limit) of `s` that is one of `Cs`,
// or `limit` when there is none. Bytes of `s` past `limit` may be read (so a
// short stretch of a long text is scanned with wide loads too), never past
// its end.
template <char... Cs>
inline size_t findAnyOfBefore(std::string_view s, size_t from, size_t limit) {
  const char* p = s.data() + from;
  const char* stop = s.data() + limit;
  const char* end = s.data() + s.size();
#if defined(__SSE2__)
  while (p < stop && end - p >= 16) {
    unsigned mask = hitMask<Cs...>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    if (mask != 0) {
      size_t at = firstHit(s, p, mask);
      return at < limit ? at : limit;
    }
    p += 16;
  }
#endif
  for (; p < stop; ++p) {
    if (ByteSet<Cs...>::kHas[static_cast<unsigned char>(*p)]) return static_cast<size_t>(p - s.data());
  }
  return limit;
}

}  // namespace document
