// The entry list's run: every row's number checked, on every core for a long list.
#include "idtool/entrylist.h"

#include "idtool/entryparts.h"
#include "idtool/regionhistory.h"
#include "idtool/regiontable.h"
#include "idtool/texts.h"
#include "lists/removedrows.h"
#include "rules/idcore.h"
#include "text/filltext.h"
#include "text/shortcopy.h"
#include "text/textlist.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace brisalo {
using namespace entryparts;

std::size_t EntryList::RunRows(Row* row, Row* end, const RunOptions& options,
                               std::vector<LargeBytes>& upgraded,
                               const std::function<void()>& beforeBlock) {
  const std::uint8_t cells = FilledCells(options);
  // Copies, so that they stay in registers while the rows and copies are written.
  const bool region = options.region;
  const bool regionHistory = options.region && options.regionHistory;
  const RegionCodeIndex regions = RegionCodes();
  static_assert(kRegionIdLimit <= std::size_t{1} << 15, "a row keeps its region in 15 bits");
  constexpr std::uint32_t kNumberLengths = (1u << 15) | (1u << kNumberSize);
  // Where the next copy of a 15-digit entry goes in the last block of
  // `upgraded`, and the block's end; what was copied goes into the block's
  // size before it is left.
  char* room = nullptr;
  char* roomEnd = nullptr;
  if (!upgraded.empty()) {
    LargeBytes& block = upgraded.back();
    room = block.data() + block.size();
    roomEnd = block.data() + block.capacity();
  }
  const auto commit = [&] {
    if (room == nullptr) return;
    LargeBytes& block = upgraded.back();
    block.resize(static_cast<std::size_t>(room - block.data()));
  };
  std::size_t kept = 0;
  try {
    for (; row != end; ++row) {
      const std::uint32_t size = row->entrySize;
      const char* const entry = row->entry;
      // Only 15 and 18 characters can be a number: one test, as the lengths
      // come in no order a branch could learn.
      if (((kNumberLengths >> std::min<std::uint32_t>(size, 31)) & 1) == 0) {
        Results results{};
        results.run = 1;
        results.kind = static_cast<unsigned>(Verdict::Kind::kWrongShape);
        row->results = results;
        continue;
      }
      // The 18-character number as its first eight characters, the next
      // eight, the 17th and the 18th, read straight from the entry: a 15-digit
      // one gets "19" after its six-digit region code, and the check character
      // its digits call for. 15 and 18 characters come in no order a branch
      // could learn, so both are read the same way, picked by arithmetic.
      const std::uint64_t upgrades = size == 15;
      const std::uint64_t head = detail::LoadWord(entry);
      const std::uint64_t first8 =
          (head & ~(upgrades * 0xFFFF000000000000u)) |
          (upgrades * ((std::uint64_t{'1'} << 48) | (std::uint64_t{'9'} << 56)));
      const std::uint64_t next8 = detail::LoadWord(entry + 8 - 2 * upgrades);
      const char seventeenth = entry[16 - 2 * upgrades];
      const char last = entry[size - 1];
      unsigned remainder;
      if (!detail::RemainderOfWords(first8, next8, seventeenth, remainder)) [[unlikely]] {
        Results results{};
        results.run = 1;
        results.kind = static_cast<unsigned>(Verdict::Kind::kWrongShape);
        results.detail = detail::FirstNonDigit(entry, size == kNumberSize ? 17 : 15);
        row->results = results;
        continue;
      }
      const char expected = CheckChars[remainder];
      // An upgraded number's check character is right by construction.
      const char found = upgrades ? expected : last;
      const std::uint64_t pairs = detail::DigitPairsOf(first8);
      const std::uint64_t nextPairs = detail::DigitPairsOf(next8);
      const auto year = static_cast<unsigned>((pairs >> 48) * 100 + (nextPairs & 0xFF));
      const auto month = static_cast<unsigned>((nextPairs >> 16) & 0xFF);
      const auto day = static_cast<unsigned>((nextPairs >> 32) & 0xFF);
      const DateRule date = detail::DateAccepted(year, month, day)
                                ? DateRule::kAccepted
                                : detail::DateRuleOf(year, month, day);
      const bool valid = date == DateRule::kAccepted && Verdict::CheckMatches(expected, found);
      Results results{};
      results.run = 1;
      results.kind = static_cast<unsigned>(valid ? Verdict::Kind::kValid : Verdict::Kind::kInvalid);
      results.date = static_cast<unsigned>(date);
      results.detail = remainder;
      results.cells = cells;
      if (region) {
        row->region = regions.IdOfPairs(static_cast<std::uint32_t>(pairs & 0xFF),
                                        static_cast<std::uint32_t>((pairs >> 16) & 0xFF),
                                        static_cast<std::uint32_t>((pairs >> 32) & 0xFF));
        if (regionHistory) {
          char number[kNumberSize];
          std::memcpy(number, &first8, 8);
          std::memcpy(number + 8, &next8, 8);
          number[16] = seventeenth;
          number[17] = found;
          if (const auto completed =
                  CompletedRegionId(std::string_view(number, sizeof number), size))
            row->region = *completed;
        }
      } else {
        row->region = 0;
      }
      // A 15-digit entry gets its number beside a copy of it, once: a row run
      // before already points at that copy.
      const Results old = row->results;
      row->results = results;
      if (size == kNumberSize ||
          (old.run && old.kind != static_cast<unsigned>(Verdict::Kind::kWrongShape)))
        continue;
      // With the pointer to the row's kept cells before it, if it has them.
      const std::size_t prefix = Prefix(*row);
      const std::size_t bytes = prefix + 15 + kNumberSize;
      if (static_cast<std::size_t>(roomEnd - room) < bytes) {
        commit();
        if (beforeBlock) beforeBlock();
        MakeRoom(upgraded, bytes);
        LargeBytes& block = upgraded.back();
        room = block.data() + block.size();
        roomEnd = block.data() + block.capacity();
      }
      std::memcpy(room, entry - prefix, prefix);
      char* const copy = room + prefix;
      std::memcpy(copy, entry, 8);
      std::memcpy(copy + 6, &next8, 8);
      copy[14] = seventeenth;
      std::memcpy(copy + 15, &first8, 8);
      std::memcpy(copy + 23, &next8, 8);
      copy[31] = seventeenth;
      copy[32] = expected;
      room += bytes;
      kept += prefix;
      row->entry = copy;
    }
  } catch (...) {
    commit();
    throw;
  }
  commit();
  return kept;
}

void EntryList::Run(const RunOptions& options, Progress* progress) {
  const std::size_t size = rows_.size();
  // One thread a core, each with a part worth its start.
  std::size_t threads =
      threadsSet != 0 ? threadsSet : std::min<std::size_t>(WorkThreads(), size / kParallelRunRows);
  threads = std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(size, 1));
  Row* const rows = rows_.data();
  const std::uint64_t stride = progress != nullptr ? progress->Stride() : size;
  if (threads == 1) {
    // In slices of the watcher's stride, ticking after each.
    for (std::size_t done = 0; done < size;) {
      const std::size_t slice =
          static_cast<std::size_t>(std::min<std::uint64_t>(stride, size - done));
      keptBytes_ += RunRows(rows + done, rows + done + slice, options, upgraded_, {});
      done += slice;
      if (progress != nullptr && slice == stride)
        progress->Tick(done, static_cast<double>(done) / static_cast<double>(size));
    }
    return;
  }
  // Each thread takes slices from the front in turn, so that one slowed down
  // by the machine leaves the rest to the others; this thread ticks the
  // watcher with what all have done.
  struct Part {
    std::vector<LargeBytes> upgraded;
    std::size_t kept = 0;
    std::exception_ptr failed;
  };
  std::vector<Part> parts(threads);
  // Each block a part makes has its place in upgraded_ before it is made, so
  // that handing the blocks over at the end cannot fail.
  std::mutex places;
  std::size_t blocks = 0;
  const std::function<void()> beforeBlock = [&] {
    const std::lock_guard lock(places);
    upgraded_.reserve(upgraded_.size() + blocks + 1);
    ++blocks;
  };
  const std::size_t slice =
      static_cast<std::size_t>(std::min<std::uint64_t>(stride, Progress::kDefaultStride));
  std::atomic<std::size_t> next{0}, done{0};
  std::size_t ticked = 0;
  const auto runPart = [&](Part& part, bool ticks) {
    try {
      for (;;) {
        const std::size_t at = next.fetch_add(slice, std::memory_order_relaxed);
        if (at >= size) break;
        const std::size_t end = std::min(size, at + slice);
        part.kept += RunRows(rows + at, rows + end, options, part.upgraded, beforeBlock);
        const std::size_t now = done.fetch_add(end - at, std::memory_order_relaxed) + (end - at);
        if (ticks && progress != nullptr) {
          progress->Tick(now, static_cast<double>(now) / static_cast<double>(size));
          ticked = now;
        }
      }
    } catch (...) {
      part.failed = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> workers;
    try {
      workers.reserve(threads - 1);
      for (std::size_t i = 1; i < threads; ++i)
        workers.emplace_back([&runPart, &part = parts[i]] { runPart(part, false); });
    } catch (...) {
      // No thread to be had: the threads there are take the slices.
    }
    runPart(parts[0], true);
  }
  // The copies of 15-digit entries stay with the list, whatever failed.
  for (Part& part : parts) {
    for (LargeBytes& block : part.upgraded) upgraded_.push_back(std::move(block));
    keptBytes_ += part.kept;
  }
  for (const Part& part : parts)
    if (part.failed) std::rethrow_exception(part.failed);
  // The other parts may have ended after the last tick of this one.
  if (progress != nullptr && ticked < size) progress->Tick(size, 1.0);
}

}  // namespace brisalo
