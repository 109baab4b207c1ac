/*
 * Packs a region code table into one flat block and answers lookups by pointing into such a block.
 * The builder finds the first row on each prefix, gives the joined names an answer id, and writes
 * the arrays one after another. The constructor takes them back in that same order, so a change to
 * the order or element types on one side must be made on the other and in the size check.
 */
#include "idtool/regionlayout.h"

#include "idtool/regionscan.h"

#include <array>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <type_traits>

namespace brisalo {
namespace {

constexpr std::size_t kCodes = 1'000'000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of the first n bytes of a text that are all digits; -1 otherwise.
long DigitsValue(std::string_view text, std::size_t n) {
  // -1 can stand for "not digits" because no run of digits gives a negative value; "000000" is a
  // valid 0.
  if (text.size() < n) return -1;
  long value = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!IsDigit(text[i])) return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

template <class T>
void Put(std::string& block, const T* values, std::size_t count) {
  block.append(reinterpret_cast<const char*>(values), count * sizeof(T));
}

}  // namespace

namespace region_detail {

std::string BuildRegionIndexBlock(const std::vector<std::string>& table) {
  // The first row, in table order, on each prefix of 2, 4 and 6 digits.
  std::vector<long> first2(100, -1), first4(10'000, -1), first6(kCodes, -1);
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::string& row = table[i];
    if (row.empty()) continue;
    const long code = DigitsValue(row, 6);
    if (code < 0) throw std::runtime_error("region table row without a six-digit code: " + row);
    const long at = static_cast<long>(i);
    // Later rows on a taken prefix are passed over, so table order decides the name. Code 110101
    // competes for slots 11, 1101 and 110101.
    if (first2[static_cast<std::size_t>(code / 10000)] < 0)
      first2[static_cast<std::size_t>(code / 10000)] = at;
    if (first4[static_cast<std::size_t>(code / 100)] < 0)
      first4[static_cast<std::size_t>(code / 100)] = at;
    if (first6[static_cast<std::size_t>(code)] < 0) first6[static_cast<std::size_t>(code)] = at;
  }
  const auto name = [&table](long row) {
    return RegionNamePart(table[static_cast<std::size_t>(row)]);
  };

  std::vector<std::string> answers{"N/A"};
  const auto answer = [&answers](std::string text) {
    answers.push_back(std::move(text));
    // The limit is 65535 / 2 = 32767 answers, which leaves the upper half of RegionId free for ids
    // added after them.
    if (answers.size() > std::numeric_limits<RegionId>::max() / 2)
      throw std::length_error("Too many region names");
    return static_cast<RegionId>(answers.size() - 1);
  };
  std::array<RegionId, 100> byTwo{};
  std::vector<std::int16_t> blockOf(10'000, -1);
  std::vector<RegionId> fourAnswers, blocks;
  // A two-digit prefix without a row keeps 0, the id of "N/A".
  for (std::size_t two = 0; two < 100; ++two)
    if (first2[two] >= 0) byTwo[two] = answer(std::string(name(first2[two])));
  for (std::size_t four = 0; four < 10'000; ++four) {
    if (first4[four] < 0) continue;
    // first2 is set here, since the row that filled first4 has the same first two digits.
    std::string text(name(first2[four / 100]));
    text += name(first4[four]);
    const RegionId id = answer(text);
    blockOf[four] = static_cast<std::int16_t>(fourAnswers.size());
    fourAnswers.push_back(id);
    // All 100 endings begin with the four-digit answer, so an unknown last pair falls back to it;
    // endings with a row are overwritten below.
    blocks.insert(blocks.end(), 100, id);
    for (std::size_t last = 0; last < 100; ++last) {
      const long row = first6[four * 100 + last];
      if (row < 0) continue;
      blocks[blocks.size() - 100 + last] = answer(text + std::string(name(row)));
    }
  }

  // One more start than there are answers: the last is the end of the text, so a name's length is
  // the difference of two neighbours.
  std::vector<std::uint32_t> starts{0};
  std::string text;
  for (const std::string& each : answers) {
    text += each;
    starts.push_back(static_cast<std::uint32_t>(text.size()));
  }
  RegionIndexHeader header;
  header.answerCount = static_cast<std::uint32_t>(answers.size());
  header.blockCount = static_cast<std::uint32_t>(fourAnswers.size());
  header.textBytes = static_cast<std::uint32_t>(text.size());
  std::string block;
  // Four-byte items come first, then two-byte ones, then the text, so no padding is needed between
  // the arrays.
  Put(block, &header, 1);
  Put(block, starts.data(), starts.size());
  Put(block, byTwo.data(), byTwo.size());
  Put(block, blockOf.data(), blockOf.size());
  Put(block, fourAnswers.data(), fourAnswers.size());
  Put(block, blocks.data(), blocks.size());
  block += text;
  return block;
}

}  // namespace region_detail

RegionCodeIndex::RegionCodeIndex(std::string_view block) {
  using namespace region_detail;
  RegionIndexHeader header;
  if (block.size() < sizeof header) throw std::runtime_error("region index too short");
  std::memcpy(&header, block.data(), sizeof header);
  // Each block costs 101 ids of two bytes: its four-digit answer and its 100 endings. Three blocks
  // take 606 bytes.
  const std::size_t size = sizeof header + (header.answerCount + 1) * 4 + 100 * 2 + 10'000 * 2 +
                           header.blockCount * 2 * 101 + header.textBytes;
  if (header.magic != kRegionIndexMagic || header.version != kRegionIndexVersion ||
      header.answerCount == 0 || block.size() != size)
    throw std::runtime_error("region index of another layout");
  const char* at = block.data() + sizeof header;
  // Nothing is copied: the member's own element type sets how far to step, four bytes an entry for
  // starts_ and two for the id arrays.
  const auto take = [&at](auto*& array, std::size_t count) {
    array = reinterpret_cast<std::remove_reference_t<decltype(array)>>(at);
    at += count * sizeof *array;
  };
  take(starts_, header.answerCount + 1);
  take(byTwo_, 100);
  take(blockOf_, 10'000);
  take(fourAnswers_, header.blockCount);
  take(blocks_, header.blockCount * std::size_t{100});
  text_ = at;
  count_ = header.answerCount;
}

RegionId RegionCodeIndex::IdOfText(std::string_view number) const {
  if (const long code = DigitsValue(number, 6); code >= 0)
    return IdOf(static_cast<std::uint32_t>(code));
  // Every row's code is digits: a text matches no row on a prefix that is not.
  const long two = DigitsValue(number, 2);
  if (two < 0) return 0;
  const long four = DigitsValue(number, 4);
  // "1101X5" is answered by the block's four-digit answer, while "11X" has no four digits and
  // falls back to byTwo_.
  const std::int16_t block = four < 0 ? -1 : blockOf_[four];
  return block < 0 ? byTwo_[two] : fourAnswers_[block];
}

}  // namespace brisalo
