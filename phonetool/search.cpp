/*
 * Finds the rows that share leading bytes with a number, in passes of n bytes each. The
 * constructor groups rows by their first six bytes, stores each member's leading bytes and place
 * text in group order, and indexes longer prefixes for groups over 32 rows. A lookup finds the
 * six-byte group once, then either measures every member's shared length up front or probes the
 * longer prefixes pass by pass.
 */
#include "phonetool/search.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include "phonetool/searchlines.h"

namespace brisalo {
namespace {

using phone_detail::kMinPrecision;
using phone_detail::PrefixGroups;

// Groups up to this size are compared row by row: the longest prefix each row
// shares with the number settles every pass at once.
constexpr std::size_t kSmallGroup = 32;

std::uint32_t Clamp32(std::size_t value) {
  return static_cast<std::uint32_t>(
      std::min<std::size_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

// Count of equal leading bytes of two 8-byte words.
std::size_t EqualBytes(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t diff = a ^ b;
  if (diff == 0) return 8;
  // The first byte in memory is the low one on little-endian machines, so zero bits are counted
  // from that end: words that first differ in their third byte give 16 to 23, hence 2.
  if constexpr (std::endian::native == std::endian::little)
    return static_cast<std::size_t>(std::countr_zero(diff)) / 8;
  else
    return static_cast<std::size_t>(std::countl_zero(diff)) / 8;
}

}  // namespace

PhoneIndex::PhoneIndex(std::vector<std::string> rows) : rows_(std::move(rows)) {
  std::vector<std::uint32_t> all(rows_.size());
  // A row count too large for these 32-bit indices makes PrefixGroups throw below, before they are
  // used.
  for (std::size_t j = 0; j < all.size(); ++j) all[j] = static_cast<std::uint32_t>(j);
  byFirstSix_ = PrefixGroups(rows_, all, kMinPrecision, kMinPrecision);

  const std::vector<std::uint32_t>& members = byFirstSix_.Members();
  heads_.resize(members.size());
  std::vector<bool> inLargeGroup(rows_.size(), false);
  for (std::size_t k = 0; k < members.size(); ++k) {
    const std::string& row = rows_[members[k]];
    heads_[k] = HeadOf(row);
    // heads_ runs parallel to Members(), so a group's range indexes both. HeadOf returns a whole
    // new Head, so row and place are set after it.
    heads_[k].row = members[k];
    const std::string_view place = phone_detail::PlaceOf(row);
    heads_[k].placeStart = Clamp32(places_.size());
    heads_[k].placeSize = Clamp32(place.size());
    places_.append(place);
  }
  // A start clamped in the loop means the total is past the limit too, so no clamped offset
  // outlives the constructor.
  if (places_.size() > std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("phone table too large");
  // k is at the start of a group each time round, and the jump to the group's end visits each
  // group once.
  for (std::size_t k = 0; k < members.size();) {
    const PrefixGroups::Range group = byFirstSix_.Find(rows_[members[k]].data(), kMinPrecision);
    if (group.size() > kSmallGroup)
      for (std::uint32_t m = group.begin; m < group.end; ++m) inLargeGroup[members[m]] = true;
    k = group.end;
  }
  std::vector<std::uint32_t> large;
  // Walking the rows in table order gives the ascending indices PrefixGroups asks for.
  for (std::size_t j = 0; j < rows_.size(); ++j)
    if (inLargeGroup[j]) large.push_back(static_cast<std::uint32_t>(j));
  if (!large.empty())
    deep_ = PrefixGroups(rows_, large, kMinPrecision + 1, PrefixGroups::kMaxLength);
}

PhoneIndex::Head PhoneIndex::HeadOf(const std::string& text) {
  char buffer[16] = {};
  std::memcpy(buffer, text.data(), std::min(text.size(), sizeof buffer));
  Head head;
  std::memcpy(&head.low, buffer, 8);
  std::memcpy(&head.high, buffer + 8, 8);
  head.size = Clamp32(text.size());
  return head;
}

std::size_t PhoneIndex::Count() const { return rows_.size(); }

const std::string& PhoneIndex::Row(std::size_t j) const { return rows_.at(j); }

// How many leading bytes the row shares with the number, at most the shorter length.
std::size_t PhoneIndex::SharedLength(const Head& head, const Head& number,
                                     const std::string& text) const {
  std::size_t shared = EqualBytes(head.low, number.low);
  if (shared == 8) shared += EqualBytes(head.high, number.high);
  const std::size_t limit = std::min<std::size_t>(head.size, number.size);
  if (shared == 16 && limit > 16) {
    const std::string& row = rows_[head.row];
    while (shared < limit && row[shared] == text[shared]) ++shared;
  }
  // Zero padding matches beyond the end of a text: two equal 7-byte texts agree on all 16 bytes,
  // and the limit brings that back to 7.
  return std::min(shared, limit);
}

SearchResult PhoneIndex::SearchSmallGroup(const std::string& number, bool autoPrecision,
                                          PrefixGroups::Range group) const {
  const Head key = HeadOf(number);

  std::array<std::size_t, kSmallGroup> shared;
  std::size_t longest = 0;
  for (std::uint32_t k = group.begin; k < group.end; ++k) {
    shared[k - group.begin] = SharedLength(heads_[k], key, number);
    longest = std::max(longest, shared[k - group.begin]);
  }
  const auto pass = [&](std::size_t n, SearchResult& result) {
    // With shared lengths 11, 9 and 7, pass 12 ends here, while pass 9 goes on to list the first
    // two rows.
    if (n > longest) return false;
    for (std::uint32_t k = group.begin; k < group.end; ++k)
      if (shared[k - group.begin] >= n)
        result.lines.emplace_back(places_.data() + heads_[k].placeStart, heads_[k].placeSize);
    return true;
  };
  return phone_detail::RunPasses(number, autoPrecision, group.size(), pass);
}

SearchResult PhoneIndex::SearchLargeGroup(const std::string& number, bool autoPrecision,
                                          PrefixGroups::Range group) const {
  const auto pass = [&](std::size_t n, SearchResult& result) {
    PrefixGroups::Range found = group;
    const std::vector<std::uint32_t>* members = &byFirstSix_.Members();
    if (n > kMinPrecision) {
      if (number.size() < n) return false;
      // A row sharing seven or more bytes with the number is in this same six-byte group, and
      // deep_ holds all of that group's rows, so none is missed. For n above 12 the 12-byte group
      // gives candidates, which the loop compares in full.
      found = deep_.Find(number.data(), std::min(n, PrefixGroups::kMaxLength));
      members = &deep_.Members();
    }
    bool any = false;
    for (std::uint32_t k = found.begin; k < found.end; ++k) {
      const std::string& row = rows_[(*members)[k]];
      if (n > PrefixGroups::kMaxLength && !phone_detail::SharesPrefix(row, number, n)) continue;
      result.lines.emplace_back(phone_detail::PlaceOf(row));
      any = true;
    }
    return any;
  };
  return phone_detail::RunPasses(number, autoPrecision, 0, pass);
}

SearchResult PhoneIndex::SearchPhone(const std::string& number, bool autoPrecision) const {
  // Every pass compares at least six bytes, so only rows sharing the first six can match.
  const PrefixGroups::Range group = number.size() >= kMinPrecision
                                        ? byFirstSix_.Find(number.data(), kMinPrecision)
                                        : PrefixGroups::Range{};
  // A number under six bytes or with an unknown prefix has an empty range and takes the small
  // path, where no row can match.
  return group.size() <= kSmallGroup ? SearchSmallGroup(number, autoPrecision, group)
                                     : SearchLargeGroup(number, autoPrecision, group);
}

}  // namespace brisalo
