// The phone index as flat arrays in one block of 64-bit words, so that it can
// be built once (at build time for the built-in table), embedded, and read in
// place without building anything per row.
//
// Block: Header, then slotCount Slots (an open-addressing hash table of the
// rows by their first six bytes), then Members (each group's rows one after the
// other, in table order), then directCount and fixedCount Direct answers, then rowCount + 1
// row starts into the text, then the distinct place texts side by side (a few
// thousand, so they stay in cache).
//
// The direct answers serve mobile numbers, whose rows are dense in their first
// seven digits: answer k is the whole result of an automatic-precision lookup
// of any number whose first seven bytes are the digits of directBase + k and
// whose eighth is a digit, so such a lookup costs one load. Where the answer
// would take more than one place, or depends on later digits, the entry is 0
// and the lookup goes the general way. Fixed-line numbers have answers of the
// same kind by their first six digits (000000 to 099999), where the seventh
// does not matter.
#pragma once

#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

namespace brisalo::phone_detail {

// Also tells a block built with the other byte order.
inline constexpr std::uint32_t kIndexMagic = 0x50484958;  // "PHIX"
inline constexpr std::uint32_t kIndexVersion = 3;
inline constexpr std::size_t kGroupBytes = 6;

struct IndexHeader {
  std::uint32_t magic = kIndexMagic;
  std::uint32_t version = kIndexVersion;
  std::uint32_t textSize = 0;
  std::uint32_t rowCount = 0;
  std::uint32_t slotCount = 0;  // a power of two
  std::uint32_t memberCount = 0;
  std::uint32_t placeBytes = 0;
  std::uint32_t directBase = 0;  // the seven digits of the first direct answer, as a number
  std::uint32_t directCount = 0;
  std::uint32_t fixedCount = 0;  // 0, or kFixedDirectCount
};

// A group: its six bytes and where its members are. end == 0 marks a free slot.
struct Slot {
  std::uint64_t six = 0;
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
};

// A row: its first 16 bytes zero-padded, where it is in the text and where its
// place text (as a result line carries it) is among the places.
struct Member {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  std::uint32_t start = 0;
  std::uint32_t size = 0;
  std::uint32_t placeStart = 0;
  std::uint32_t placeSize = 0;
};

// A direct answer: 0 for none; else kDirectValid, the longest shared length
// (0, when nothing matches, or 6 or 7) and, for 6 or 7, the one place's text.
using Direct = std::uint32_t;
inline constexpr Direct kDirectValid = Direct{1} << 31;
inline constexpr int kDirectLengthShift = 27;  // 4 bits
inline constexpr int kDirectSizeShift = 20;    // 7 bits: a place has at most 100 bytes
inline constexpr Direct kDirectStartMask = (Direct{1} << kDirectSizeShift) - 1;
inline constexpr std::size_t kDirectDigits = 7;
inline constexpr std::uint32_t kFixedDirectCount = 100'000;

// Longest place text a result line carries, in bytes.
inline constexpr std::size_t kMaxPlaceBytes = 100;

// The bytes after the row's first comma (the whole row when it has none),
// cut to the longest place a result line carries.
inline std::string_view PlaceOf(std::string_view row) {
  const std::size_t comma = row.find(',');
  const std::string_view place = comma == std::string_view::npos ? row : row.substr(comma + 1);
  return place.substr(0, kMaxPlaceBytes);
}

static_assert(sizeof(IndexHeader) == 40 && sizeof(Slot) == 16 && sizeof(Member) == 32);

// The first n (at most 8) bytes as a word, zero-padded.
std::uint64_t WordOf(const char* bytes, std::size_t n);

inline std::size_t HashOfSix(std::uint64_t six) {
  std::uint64_t h = six * 0x9E3779B97F4A7C15ull;
  h ^= h >> 29;
  return static_cast<std::size_t>(h);
}

// The index block for rows laid out in `text`, row j running from rowStarts[j]
// to rowStarts[j + 1] less its line end (rowStarts has one more entry than rows).
std::vector<std::uint64_t> BuildIndexBlock(std::string_view text,
                                           const std::vector<std::uint32_t>& rowStarts);

// Row starts of a text of rows each ended by one LF; throws for a text that is
// not one (a CR or NUL would make the rows differ from the text list's reading).
std::vector<std::uint32_t> RowStartsOfLines(std::string_view text);

}  // namespace brisalo::phone_detail
