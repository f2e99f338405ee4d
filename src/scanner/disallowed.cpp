#include "scanner/disallowed.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quendrile::scan {

namespace {

// Whether the character starting with byte i is disallowed. Bytes past the
// end are zero padding, so looking one or two ahead is safe.
bool disallowed_at(const unsigned char* input, std::uint32_t i) {
  unsigned char b = input[i];
  if (b < 0x20) return b != '\t' && b != '\n' && b != '\r';
  if (b == 0x7F) return true;
  if (b == 0xC2) {
    unsigned char next = input[i + 1];
    return next >= 0x80 && next <= 0x9F && next != 0x85;
  }
  if (b == 0xEF) return input[i + 1] == 0xBF && (input[i + 2] == 0xBE || input[i + 2] == 0xBF);
  return false;
}

}  // namespace

std::optional<std::uint32_t> find_disallowed_character(const unsigned char* input,
                                                       std::uint32_t begin, std::uint32_t len) {
  std::uint32_t i = begin;
#if defined(__SSE2__)
  // Sixteen bytes at a time while they are printable ASCII, tab or line
  // breaks; a block with anything else is checked byte by byte.
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i del = _mm_set1_epi8(0x7F);
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  while (i + 16 <= len) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(input + i));
    // Signed compare: bytes of 0x80 and above count as below 0x20 too.
    __m128i low = _mm_cmplt_epi8(v, space);
    __m128i allowed_low = _mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
    __m128i suspect = _mm_or_si128(_mm_andnot_si128(allowed_low, low), _mm_cmpeq_epi8(v, del));
    if (_mm_movemask_epi8(suspect) == 0) {
      i += 16;
      continue;
    }
    for (std::uint32_t end = i + 16; i < end; ++i) {
      if (disallowed_at(input, i)) return i;
    }
  }
#endif
  for (; i < len; ++i) {
    if (disallowed_at(input, i)) return i;
  }
  return std::nullopt;
}

}  // namespace quendrile::scan
