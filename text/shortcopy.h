// Copies of a few bytes without a library call, for texts made of many short
// pieces (a row of cells): each piece goes as two overlapping blocks.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace brisalo {

namespace shortcopy_detail {

// Copies `size` bytes, from `width` up to twice that, as two overlapping blocks.
template <std::size_t width>
void CopyEnds(char* out, const char* from, std::size_t size) {
  char head[width], tail[width];
  std::memcpy(head, from, width);
  std::memcpy(tail, from + size - width, width);
  std::memcpy(out, head, width);
  std::memcpy(out + size - width, tail, width);
}

}  // namespace shortcopy_detail

// Copies `piece` to `out`, which has room for it; gives the end of the copy.
// Always inlined: a row's dozen calls are where the time of a long export goes.
[[gnu::always_inline]] inline char* CopyShort(char* out, std::string_view piece) {
  const std::size_t size = piece.size();
  const char* from = piece.data();
  if (size < 8) {
    for (std::size_t i = 0; i < size; ++i) out[i] = from[i];
  } else if (size <= 16) {
    shortcopy_detail::CopyEnds<8>(out, from, size);
  } else if (size <= 32) {
    shortcopy_detail::CopyEnds<16>(out, from, size);
  } else if (size <= 64) {
    shortcopy_detail::CopyEnds<32>(out, from, size);
  } else {
    std::memcpy(out, from, size);
  }
  return out + size;
}

}  // namespace brisalo
