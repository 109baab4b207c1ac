/*
 * Groups rows by their first n bytes so that a prefix leads straight to its rows. The constructor
 * counts each group in its slot, lays the groups out one after another in a shared member array,
 * then fills them. Find repeats the constructor's probe sequence, so key, hash and step to the
 * next slot must stay alike in both.
 */
#include "phonetool/prefixgroups.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace brisalo::phone_detail {
namespace {

// Marks an empty slot when in its end, a group not yet laid out when in its begin, and in slotOf a
// row too short for that length.
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

struct Key {
  std::uint64_t head = 0;
  std::uint32_t tail = 0;
};

// Zero-padded to 12 bytes; within one table every key has the same length, so
// the padding cannot make two different prefixes equal.
Key MakeKey(const char* bytes, std::size_t n) {
  // n must be at most 12: further bytes would be copied here but left out of the key.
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
  if (count >= kNone / lengths) throw std::length_error("too many rows to index");

  // At most half of a length's slots fill, so a probe always meets an empty one and ends; 100 rows
  // give 256 slots.
  const std::size_t tableSize = std::bit_ceil(std::max<std::size_t>(16, 2 * count));
  slotMask_ = tableSize - 1;
  slots_.assign(lengths * tableSize, Slot{0, 0, {kNone, kNone}});

  // First the slot of every (length, row); a new group's slot holds no begin yet
  // and counts its members in its end.
  std::vector<std::uint32_t> slotOf(lengths * count, kNone);
  for (std::size_t t = 0; t < lengths; ++t) {
    const std::size_t n = minLength + t;
    for (std::size_t k = 0; k < count; ++k) {
      const std::string& row = rows[which[k]];
      if (row.size() < n) continue;
      const Key key = MakeKey(row.data(), n);
      std::size_t i = t * tableSize + (HashOf(key) & slotMask_);
      // The mask also strips the table's offset, so a probe past the last slot wraps to the start
      // of its own length's table.
      while (slots_[i].members.end != kNone &&
             (slots_[i].head != key.head || slots_[i].tail != key.tail))
        i = t * tableSize + ((i + 1) & slotMask_);
      if (slots_[i].members.end == kNone) slots_[i] = Slot{key.head, key.tail, {kNone, 0}};
      ++slots_[i].members.end;
      slotOf[t * count + k] = static_cast<std::uint32_t>(i);
    }
  }

  // Then room for each group in order of first appearance, filled in table order.
  std::uint32_t used = 0;
  for (const std::uint32_t i : slotOf) {
    if (i == kNone || slots_[i].members.begin != kNone) continue;
    const std::uint32_t size = slots_[i].members.end;
    // The fill below moves end forward from begin: groups of 3 and 2 rows end up as 0 to 3 and 3
    // to 5.
    slots_[i].members = {used, used};
    used += size;
  }
  members_.resize(used);
  for (std::size_t t = 0; t < lengths; ++t)
    for (std::size_t k = 0; k < count; ++k)
      if (const std::uint32_t i = slotOf[t * count + k]; i != kNone)
        members_[slots_[i].members.end++] = which[k];
}

PrefixGroups::Range PrefixGroups::Find(const char* bytes, std::size_t n) const {
  if (slots_.empty() || n < minLength_ || n > maxLength_) return {};
  const Key key = MakeKey(bytes, n);
  const Slot* table = slots_.data() + (n - minLength_) * (slotMask_ + 1);
  for (std::size_t i = HashOf(key) & slotMask_;; i = (i + 1) & slotMask_) {
    const Slot& slot = table[i];
    if (slot.members.end == kNone) return {};
    if (slot.head == key.head && slot.tail == key.tail) return slot.members;
  }
}

}  // namespace brisalo::phone_detail
