// Text cut into lines and lines ended.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brisalo {

// The one place lines are cut and ended. Two kinds of text are cut into lines:
enum class LineBreaks {
  // Text list files, bytes taken as they stand: CR LF, CR alone or LF alone
  // ends a line, and a NUL byte ends the text.
  kTextFile,
  // Text held with "\n" between its lines (the results pane, a profile): only
  // LF ends a line; every other byte, CR and NUL included, belongs to a line.
  kLf,
};
// Either way a final line end adds no empty line. Lines are written each
// followed by CR LF, the last one included.
inline constexpr std::string_view kLineEnd = "\r\n";

// The lines of a text.
std::vector<std::string> SplitTextLines(std::string_view bytes,
                                        LineBreaks breaks = LineBreaks::kTextFile);
// The lines, each followed by CR LF.
std::string JoinTextLines(const std::vector<std::string>& lines);
// The text's lines as a text list file: each followed by CR LF.
std::string WithCrLfLineEnds(std::string_view text, LineBreaks breaks);

// The bytes a text list is read from: those before the first NUL.
inline std::string_view TextBeforeNul(std::string_view bytes) {
  const void* nul = bytes.empty() ? nullptr : std::memchr(bytes.data(), '\0', bytes.size());
  if (nul == nullptr) return bytes;
  return bytes.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - bytes.data()));
}

// The number of lines ForEachTextLine gives for `text`, counted without
// branches: every LF, and every CR that no LF follows, ends a line. The last
// byte closes the last line whether or not it is a line end, so it counts one
// either way.
inline std::size_t CountTextLines(std::string_view text) {
  if (text.empty()) return 0;
  const char* const data = text.data();
  const std::size_t last = text.size() - 1;  // each byte before it is read with the next
  std::size_t ends = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  // 16 bytes at a time, the ends counted per byte lane (at most two a round)
  // and summed before a lane could overflow: this runs over millions of lines.
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
  while (i + 16 <= last) {
    __m128i lanes = zero;
    for (int round = 0; round < 127 && i + 16 <= last; ++round, i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 1));
      const __m128i lfs = _mm_cmpeq_epi8(bytes, lf);
      const __m128i lone = _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(bytes, cr));
      lanes = _mm_sub_epi8(_mm_sub_epi8(lanes, lfs), lone);
    }
    const __m128i sums = _mm_sad_epu8(lanes, zero);
    ends += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
            static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
#endif
  for (; i < last; ++i)
    ends += std::size_t{data[i] == '\n'} +
            (std::size_t{data[i] == '\r'} & std::size_t{data[i + 1] != '\n'});
  return ends + 1;
}

// Calls `line(std::string_view)` for every line of a text list file's `text`,
// already cut at its NUL, in order, with views into `text`. The CR and LF bytes
// are found 16 at a time: a list's lines are short, and a search per line
// would cost more than the line.
template <class Line>
void ForEachTextLine(std::string_view text, Line&& line) {
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t start = 0;  // of the line not yet given
  // A CR or LF at `at`: it ends the line, unless it is the LF of a CR LF.
  auto lineEnd = [&](std::size_t at) {
    if (at < start) return;
    line(std::string_view(data + start, at - start));
    start = at + 1;
    if (data[at] == '\r' && start < size && data[start] == '\n') ++start;
  };
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  for (; i + 16 <= size; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const auto crs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)));
    const auto lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)));
    // The LF of a CR LF in the same 16 bytes is passed by its CR's line end.
    for (unsigned ends = crs | (lfs & ~(crs << 1)); ends != 0; ends &= ends - 1)
      lineEnd(i + static_cast<std::size_t>(__builtin_ctz(ends)));
  }
#endif
  for (; i < size; ++i)
    if (data[i] == '\r' || data[i] == '\n') lineEnd(i);
  if (start < size) line(std::string_view(data + start, size - start));
}

// The same for any text, with views into `text`.
template <class Line>
void ForEachLine(std::string_view text, LineBreaks breaks, Line&& line) {
  if (breaks == LineBreaks::kTextFile) {
    ForEachTextLine(TextBeforeNul(text), line);
    return;
  }
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    line(text.substr(0, lf));
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
}

}  // namespace brisalo
