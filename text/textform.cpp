#include "text/textform.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define BRISALO_UTF8_AVX2 1
#endif

namespace brisalo {
namespace {

bool StartsWith(std::string_view bytes, std::string_view mark) {
  return bytes.substr(0, mark.size()) == mark;
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence at the start of `bytes` (which holds
// at least one non-ASCII byte there), or 0.
std::size_t SequenceLength(const unsigned char* p, std::size_t left) {
  const unsigned char lead = p[0];
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;
  }
  if (left < length || p[1] < low || p[1] > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (!IsContinuation(p[i])) return 0;
  return length;
}

}  // namespace

namespace {

// The scalar test, from `p` to `end`.
bool IsStrictUtf8Bytes(const unsigned char* p, const unsigned char* const end) {
  while (p < end) {
    const unsigned char lead = *p;
    if (lead < 0x80) {
      ++p;
      continue;
    }
    const std::size_t length = SequenceLength(p, static_cast<std::size_t>(end - p));
    if (length == 0) return false;
    p += length;
  }
  return true;
}

#if defined(__SSE2__)
// Sixteen bytes at a time: each byte must be a continuation exactly where a
// lead of two or three bytes before it asks for one. Leads of four bytes,
// those whose second byte has a narrower range (E0, ED) and the bytes that
// never stand in UTF-8 (C0, C1, F5-FF) are rare: the scalar test judges a
// text that holds one.
class Utf8Blocks {
 public:
  void Add(__m128i bytes) {
    const auto highBits = static_cast<unsigned>(_mm_movemask_epi8(bytes));
    if (highBits == 0 && !pending_) {
      lead_ = lead3_ = _mm_setzero_si128();
      return;
    }
    const __m128i high = _mm_cmplt_epi8(bytes, _mm_setzero_si128());
    // As signed bytes: continuations 0x80-0xBF lie below -64, leads from -64 on.
    const __m128i cont = _mm_cmplt_epi8(bytes, _mm_set1_epi8(-64));
    const __m128i lead = _mm_andnot_si128(cont, high);
    const __m128i lead3 = _mm_and_si128(high, _mm_cmpgt_epi8(bytes, _mm_set1_epi8(-33)));
    const __m128i wanted = _mm_or_si128(Shifted<1>(lead, lead_), Shifted<2>(lead3, lead3_));
    errors_ = _mm_or_si128(errors_, _mm_xor_si128(cont, wanted));
    const __m128i rare = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(high, _mm_cmpgt_epi8(bytes, _mm_set1_epi8(-17))),
                     _mm_cmpeq_epi8(bytes, _mm_set1_epi8(-32))),
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(-19)),
                     _mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(1)), _mm_set1_epi8(-63))));
    rare_ = _mm_or_si128(rare_, rare);
    never_ = _mm_or_si128(
        never_,
        _mm_or_si128(_mm_and_si128(high, _mm_cmpgt_epi8(bytes, _mm_set1_epi8(-12))),
                     _mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(1)), _mm_set1_epi8(-63))));
    lead_ = lead;
    lead3_ = lead3;
    // A lead in the last two bytes asks for bytes of the next block.
    pending_ = (static_cast<unsigned>(_mm_movemask_epi8(lead)) & 0xC000) != 0;
  }
  bool Failed() const { return _mm_movemask_epi8(errors_) != 0; }
  bool Rare() const { return _mm_movemask_epi8(rare_) != 0; }
  // A byte that never stands in UTF-8 (C0, C1, F5-FF), as GBK text holds many.
  bool Never() const { return _mm_movemask_epi8(never_) != 0; }

 private:
  // The flags of each byte moved `n` bytes on, the last block's flowing in.
  template <int n>
  static __m128i Shifted(__m128i now, __m128i before) {
    return _mm_or_si128(_mm_slli_si128(now, n), _mm_srli_si128(before, 16 - n));
  }

  __m128i lead_ = _mm_setzero_si128(), lead3_ = _mm_setzero_si128();
  __m128i errors_ = _mm_setzero_si128(), rare_ = _mm_setzero_si128(), never_ = _mm_setzero_si128();
  bool pending_ = false;
};
#endif

#if defined(BRISALO_UTF8_AVX2)
// The same test as Utf8Blocks, thirty-two bytes at a time, where the CPU has
// AVX2: 1 for well formed, 0 for not, 2 where a rare byte leaves the text to
// the scalar test.
template <int n>
__attribute__((target("avx2"), always_inline)) inline __m256i Shifted32(__m256i now,
                                                                        __m256i before) {
  return _mm256_alignr_epi8(now, _mm256_permute2x128_si256(before, now, 0x21), 16 - n);
}

__attribute__((target("avx2"))) int StrictUtf8Avx2(const unsigned char* const begin,
                                                   const unsigned char* const end) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i lead = zero, lead3 = zero, errors = zero, rare = zero, never = zero;
  bool pending = false;
  alignas(32) unsigned char tail[32] = {};
  const unsigned char* p = begin;
  // The whole blocks, then the tail padded with NULs, then one block of them.
  for (int last = 0; last < 2;) {
    __m256i bytes;
    if (end - p >= 32) {
      bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    } else if (last == 0) {
      if (end > p) std::memcpy(tail, p, static_cast<std::size_t>(end - p));  // p may be null
      bytes = _mm256_load_si256(reinterpret_cast<const __m256i*>(tail));
      p = end;
      ++last;
    } else {
      bytes = zero;
      ++last;
    }
    const bool whole = last == 0;
    if (static_cast<unsigned>(_mm256_movemask_epi8(bytes)) == 0 && !pending) {
      lead = lead3 = zero;
    } else {
      const __m256i high = _mm256_cmpgt_epi8(zero, bytes);
      const __m256i cont = _mm256_cmpgt_epi8(_mm256_set1_epi8(-64), bytes);
      const __m256i leads = _mm256_andnot_si256(cont, high);
      const __m256i leads3 =
          _mm256_and_si256(high, _mm256_cmpgt_epi8(bytes, _mm256_set1_epi8(-33)));
      const __m256i wanted =
          _mm256_or_si256(Shifted32<1>(leads, lead), Shifted32<2>(leads3, lead3));
      errors = _mm256_or_si256(errors, _mm256_xor_si256(cont, wanted));
      const __m256i c0c1 =
          _mm256_cmpeq_epi8(_mm256_or_si256(bytes, _mm256_set1_epi8(1)), _mm256_set1_epi8(-63));
      rare = _mm256_or_si256(
          rare, _mm256_or_si256(
                    _mm256_or_si256(
                        _mm256_and_si256(high, _mm256_cmpgt_epi8(bytes, _mm256_set1_epi8(-17))),
                        _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(-32))),
                    _mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(-19)), c0c1)));
      never = _mm256_or_si256(
          never,
          _mm256_or_si256(_mm256_and_si256(high, _mm256_cmpgt_epi8(bytes, _mm256_set1_epi8(-12))),
                          c0c1));
      lead = leads;
      lead3 = leads3;
      // A lead in the last two bytes asks for bytes of the next block.
      pending = (static_cast<unsigned>(_mm256_movemask_epi8(leads)) & 0xC0000000u) != 0;
    }
    if (!whole) continue;
    p += 32;
    // Checked now and then, so that a text that is no UTF-8 stops early.
    if (((p - begin) & 4095) == 0 &&
        (_mm256_movemask_epi8(never) != 0 ||
         (_mm256_movemask_epi8(errors) != 0 && _mm256_movemask_epi8(rare) == 0)))
      return 0;
  }
  if (_mm256_movemask_epi8(never) != 0) return 0;
  if (_mm256_movemask_epi8(rare) == 0) return _mm256_movemask_epi8(errors) == 0 ? 1 : 0;
  return 2;
}
#endif

}  // namespace

bool IsStrictUtf8(std::string_view text) {
  const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = begin + text.size();
#if defined(BRISALO_UTF8_AVX2)
  if (__builtin_cpu_supports("avx2")) {
    const int verdict = StrictUtf8Avx2(begin, end);
    return verdict == 2 ? IsStrictUtf8Bytes(begin, end) : verdict == 1;
  }
#endif
#if defined(__SSE2__)
  Utf8Blocks blocks;
  const unsigned char* p = begin;
  for (; end - p >= 16; p += 16) {
    blocks.Add(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    // Checked now and then, so that a text that is no UTF-8 stops early.
    if (((p - begin) & 4095) == 4080 && (blocks.Never() || (blocks.Failed() && !blocks.Rare())))
      return false;
  }
  // The tail padded with NULs, which no sequence may swallow, then one more
  // block of them to see that the last sequence ends.
  alignas(16) unsigned char tail[16] = {};
  if (end > p) std::memcpy(tail, p, static_cast<std::size_t>(end - p));  // p may be null
  blocks.Add(_mm_load_si128(reinterpret_cast<const __m128i*>(tail)));
  blocks.Add(_mm_setzero_si128());
  if (blocks.Never()) return false;
  if (!blocks.Rare()) return !blocks.Failed();
#endif
  return IsStrictUtf8Bytes(begin, end);
}

TextForm DetectTextForm(std::string_view bytes) {
  if (StartsWith(bytes, "\xEF\xBB\xBF")) return {TextEncoding::kUtf8, 3};
  if (StartsWith(bytes, "\xFF\xFE")) return {TextEncoding::kUtf16Le, 2};
  if (StartsWith(bytes, "\xFE\xFF")) return {TextEncoding::kUtf16Be, 2};
  const std::size_t ascii = AsciiPrefix(bytes);
  if (ascii < bytes.size() && IsStrictUtf8(bytes.substr(ascii))) return {TextEncoding::kUtf8, 0};
  return {};
}

std::size_t Cp936Prefix(std::string_view bytes) {
  const std::size_t size = bytes.size();
  std::size_t i = 0;
  while (i < size) {
    auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x80) {
      // Runs of ASCII are passed eight bytes at a time.
      i += AsciiPrefix(bytes.substr(i));
      if (i == size) break;
      byte = static_cast<unsigned char>(bytes[i]);
    }
    if (byte == 0x80) {  // the euro sign
      ++i;
      continue;
    }
    if (byte == 0xFF || i + 1 >= size) return i;
    const auto trail = static_cast<unsigned char>(bytes[i + 1]);
    if (trail < 0x40 || trail == 0x7F || trail == 0xFF) return i;
    i += 2;
  }
  return i;
}

std::size_t Gb18030Scan::Scan(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t i = AsciiPrefix(text);
  while (i < text.size()) {
    const std::size_t left = text.size() - i;
    const unsigned char lead = p[i];
    if (lead < 0x81 || lead > 0xFE) {
      valid_ = false;
      return i;
    }
    if (left < 2) return i;
    const unsigned char second = p[i + 1];
    if (second >= 0x30 && second <= 0x39) {
      if (left < 3) return i;
      if (p[i + 2] < 0x81 || p[i + 2] > 0xFE) {
        valid_ = false;
        return i;
      }
      if (left < 4) return i;
      if (p[i + 3] < 0x30 || p[i + 3] > 0x39) {
        valid_ = false;
        return i;
      }
      i += 4;
    } else if ((second >= 0x40 && second <= 0x7E) || (second >= 0x80 && second <= 0xFE)) {
      i += 2;
    } else {
      valid_ = false;
      return i;
    }
    i += AsciiPrefix(text.substr(i));
  }
  return i;
}

void Gb18030Scan::Feed(std::string_view piece) {
  if (!valid_) return;
  // A sequence cut at the last piece's end is finished by this one's first bytes.
  while (!carry_.empty() && !piece.empty()) {
    carry_.push_back(piece.front());
    piece.remove_prefix(1);
    const std::size_t used = Scan(carry_);
    if (!valid_) return;
    if (used == carry_.size()) carry_.clear();
  }
  if (!carry_.empty()) return;
  const std::size_t used = Scan(piece);
  if (valid_) carry_.assign(piece.substr(used));
}

bool IsGb18030(std::string_view bytes) {
  Gb18030Scan scan;
  scan.Feed(bytes);
  return scan.Valid();
}

// Eight at a time: most import files hold nothing else.
std::size_t AsciiPrefix(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t i = 0;
  // 32 bytes a round while all are ASCII, as most of a list is; then 8.
  for (; i + 32 <= text.size(); i += 32) {
    std::uint64_t words[4];
    std::memcpy(words, p + i, sizeof words);
    if (((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080u) != 0) break;
  }
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, sizeof word);
    if ((word & 0x8080808080808080u) != 0) break;
  }
  while (i < text.size() && p[i] < 0x80) ++i;
  return i;
}

}  // namespace brisalo
