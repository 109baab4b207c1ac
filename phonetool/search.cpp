#include "phonetool/search.h"

#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "phonetool/searchlines.h"

namespace brisalo {
namespace {

using phone_detail::kMinPrecision;

// Prefixes longer than this are found through the group of their first
// kMaxIndexed bytes and then compared in full.
constexpr std::size_t kMaxIndexed = 12;
constexpr std::size_t kTables = kMaxIndexed - kMinPrecision + 1;
constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();

struct Key {
  std::uint64_t head = 0;
  std::uint32_t tail = 0;
};

// n <= kMaxIndexed bytes, zero-padded; within one table every key has the same
// length, so the padding cannot make two different prefixes equal.
Key MakeKey(const char* bytes, std::size_t n) {
  char buffer[16] = {};
  std::memcpy(buffer, bytes, n);
  Key key;
  std::memcpy(&key.head, buffer, sizeof key.head);
  std::memcpy(&key.tail, buffer + 8, sizeof key.tail);
  return key;
}

std::size_t HashOf(const Key& key) {
  std::uint64_t h = key.head ^ (std::uint64_t{key.tail} * 0x9E3779B97F4A7C15ull);
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return static_cast<std::size_t>(h);
}

}  // namespace

PhoneIndex::PhoneIndex(std::vector<std::string> rows) : rows_(std::move(rows)) {
  const std::size_t count = rows_.size();
  if (count >= kEmpty / kTables) throw std::length_error("phone table too large");

  const std::size_t tableSize = std::bit_ceil(std::max<std::size_t>(16, 2 * count));
  slotMask_ = tableSize - 1;
  slots_.assign(kTables * tableSize, Slot{0, 0, kEmpty});

  // First the group of every (length, row), counting the members of each group.
  std::vector<std::uint32_t> groupOf(kTables * count, kEmpty);
  std::vector<std::uint32_t> sizes;
  sizes.reserve(count * 2);
  for (std::size_t n = kMinPrecision; n <= kMaxIndexed; ++n) {
    Slot* table = slots_.data() + (n - kMinPrecision) * tableSize;
    for (std::size_t j = 0; j < count; ++j) {
      const std::string& row = rows_[j];
      if (row.size() < n) continue;
      const Key key = MakeKey(row.data(), n);
      std::size_t i = HashOf(key) & slotMask_;
      while (table[i].group != kEmpty && (table[i].head != key.head || table[i].tail != key.tail))
        i = (i + 1) & slotMask_;
      if (table[i].group == kEmpty) {
        table[i] = Slot{key.head, key.tail, static_cast<std::uint32_t>(sizes.size())};
        sizes.push_back(0);
      }
      ++sizes[table[i].group];
      groupOf[(n - kMinPrecision) * count + j] = table[i].group;
    }
  }

  // Then the members of each group, in table order.
  groupStart_.assign(sizes.size() + 1, 0);
  for (std::size_t g = 0; g < sizes.size(); ++g) groupStart_[g + 1] = groupStart_[g] + sizes[g];
  members_.resize(groupStart_.back());
  std::vector<std::uint32_t> next(groupStart_.begin(), groupStart_.end() - 1);
  for (std::size_t t = 0; t < kTables; ++t)
    for (std::size_t j = 0; j < count; ++j)
      if (const std::uint32_t g = groupOf[t * count + j]; g != kEmpty)
        members_[next[g]++] = static_cast<std::uint32_t>(j);
}

std::size_t PhoneIndex::Count() const { return rows_.size(); }

const std::string& PhoneIndex::Row(std::size_t j) const { return rows_.at(j); }

std::size_t PhoneIndex::FindGroup(const char* bytes, std::size_t n) const {
  const Key key = MakeKey(bytes, n);
  const Slot* table = slots_.data() + (n - kMinPrecision) * (slotMask_ + 1);
  for (std::size_t i = HashOf(key) & slotMask_;; i = (i + 1) & slotMask_) {
    const Slot& slot = table[i];
    if (slot.group == kEmpty) return kEmpty;
    if (slot.head == key.head && slot.tail == key.tail) return slot.group;
  }
}

SearchResult PhoneIndex::SearchPhone(const std::string& number, bool autoPrecision) const {
  return phone_detail::RunPasses(number, autoPrecision, [&](std::size_t n, SearchResult& result) {
    if (number.size() < n) return false;
    const std::size_t group = FindGroup(number.data(), std::min(n, kMaxIndexed));
    if (group == kEmpty) return false;
    bool found = false;
    for (std::uint32_t k = groupStart_[group]; k < groupStart_[group + 1]; ++k) {
      const std::string& row = rows_[members_[k]];
      if (n > kMaxIndexed && !phone_detail::SharesPrefix(row, number, n)) continue;
      result.lines.emplace_back(phone_detail::PlaceOf(row));
      found = true;
    }
    return found;
  });
}

}  // namespace brisalo
