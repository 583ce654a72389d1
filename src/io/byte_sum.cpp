#include "io/byte_sum.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vuk {

// Sum of the bytes. With SSE2, sixteen at a time: each step adds the bytes
// of a 16-byte piece into two 64-bit lanes. Otherwise eight at a time: the
// even and the odd bytes of each 64-bit word add into four 16-bit lanes,
// which are emptied before they can overflow (128 words add at most
// 128 x 510 to a lane).
uint32_t byteSum(const uint8_t* data, size_t length) {
  uint32_t sum = 0;
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  __m128i lanes = zero;
  for (; length - i >= 64; i += 64) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 48));
    lanes = _mm_add_epi64(lanes, _mm_add_epi64(_mm_add_epi64(_mm_sad_epu8(a, zero), _mm_sad_epu8(b, zero)),
                                               _mm_add_epi64(_mm_sad_epu8(c, zero), _mm_sad_epu8(d, zero))));
  }
  uint64_t halves[2];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(halves), lanes);
  sum += static_cast<uint32_t>(halves[0] + halves[1]);
#endif
  constexpr uint64_t lowBytes = 0x00ff00ff00ff00ffull;
  while (length - i >= 8) {
    uint64_t lanes16 = 0;
    for (size_t words = 0; words < 128 && length - i >= 8; ++words, i += 8) {
      uint64_t word;
      std::memcpy(&word, data + i, 8);
      lanes16 += (word & lowBytes) + ((word >> 8) & lowBytes);
    }
    sum += static_cast<uint32_t>((lanes16 & 0xffff) + ((lanes16 >> 16) & 0xffff) + ((lanes16 >> 32) & 0xffff) +
                                 (lanes16 >> 48));
  }
  for (; i < length; ++i) sum += data[i];
  return sum;
}

}  // namespace vuk
