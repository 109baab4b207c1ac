#include "phonetool/prefixgroups.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace brisalo::phone_detail {
namespace {

constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();

struct Key {
  std::uint64_t head = 0;
  std::uint32_t tail = 0;
};

// Zero-padded to 12 bytes; within one table every key has the same length, so
// the padding cannot make two different prefixes equal.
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
  return static_cast<std::size_t>(h);
}

}  // namespace

PrefixGroups::PrefixGroups(const std::vector<std::string>& rows,
                           const std::vector<std::uint32_t>& which, std::size_t minLength,
                           std::size_t maxLength)
    : minLength_(minLength), maxLength_(maxLength) {
  if (minLength < 1 || maxLength < minLength || maxLength > kMaxLength)
    throw std::invalid_argument("prefix lengths out of range");
  const std::size_t lengths = maxLength - minLength + 1;
  const std::size_t count = which.size();
  if (count >= kEmpty / lengths) throw std::length_error("too many rows to index");

  const std::size_t tableSize = std::bit_ceil(std::max<std::size_t>(16, 2 * count));
  slotMask_ = tableSize - 1;
  slots_.assign(lengths * tableSize, Slot{0, 0, kEmpty});

  // First the group of every (length, row), counting the members of each group.
  std::vector<std::uint32_t> groupOf(lengths * count, kEmpty);
  std::vector<std::uint32_t> sizes;
  sizes.reserve(count);
  for (std::size_t t = 0; t < lengths; ++t) {
    const std::size_t n = minLength + t;
    Slot* table = slots_.data() + t * tableSize;
    for (std::size_t k = 0; k < count; ++k) {
      const std::string& row = rows[which[k]];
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
      groupOf[t * count + k] = table[i].group;
    }
  }

  // Then the members of each group, in table order.
  groupStart_.assign(sizes.size() + 1, 0);
  for (std::size_t g = 0; g < sizes.size(); ++g) groupStart_[g + 1] = groupStart_[g] + sizes[g];
  members_.resize(groupStart_.back());
  std::vector<std::uint32_t> next(groupStart_.begin(), groupStart_.end() - 1);
  for (std::size_t t = 0; t < lengths; ++t)
    for (std::size_t k = 0; k < count; ++k)
      if (const std::uint32_t g = groupOf[t * count + k]; g != kEmpty)
        members_[next[g]++] = which[k];
}

PrefixGroups::Range PrefixGroups::Find(const char* bytes, std::size_t n) const {
  if (slots_.empty() || n < minLength_ || n > maxLength_) return {};
  const Key key = MakeKey(bytes, n);
  const Slot* table = slots_.data() + (n - minLength_) * (slotMask_ + 1);
  for (std::size_t i = HashOf(key) & slotMask_;; i = (i + 1) & slotMask_) {
    const Slot& slot = table[i];
    if (slot.group == kEmpty) return {};
    if (slot.head == key.head && slot.tail == key.tail)
      return {groupStart_[slot.group], groupStart_[slot.group + 1]};
  }
}

}  // namespace brisalo::phone_detail
