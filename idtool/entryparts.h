// What the entry list's storage, run and export share: the filled cells of a
// row and the work spread over the cores.
#pragma once

#include "idtool/entrylist.h"
#include "platform/cpus.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace brisalo::entryparts {

inline constexpr std::string_view kNotAvailable = "N/A";
inline constexpr std::string_view kTrue = "true";
inline constexpr std::string_view kFalse = "false";

// The bit of a result column among a row's filled cells.
constexpr std::uint8_t Bit(int column) {
  return static_cast<std::uint8_t>(1u << (column - EntryList::kRegion));
}

inline std::uint8_t FilledCells(const RunOptions& options) {
  std::uint8_t cells = 0;
  if (options.region) cells |= Bit(EntryList::kRegion);
  if (options.birthDate) cells |= Bit(EntryList::kBirthDate);
  if (options.sex) cells |= Bit(EntryList::kSex);
  if (options.number18) cells |= Bit(EntryList::kNumber18);
  if (options.validity) cells |= Bit(EntryList::kValidity);
  return cells;
}

// How many threads a run, an import and an export may use; 0 for the CPUs the process may use.
inline unsigned threadsSet = 0;

// The threads work split over the cores takes: the set number, else one a usable CPU.
inline std::size_t WorkThreads() { return threadsSet != 0 ? threadsSet : UsableCpus(); }

// The fewest rows a thread of a run takes: a shorter list runs on one core,
// as starting a thread would cost more than it saves.
inline constexpr std::size_t kParallelRunRows = std::size_t{1} << 17;
// The same for the bytes of an imported text a thread splits.
inline constexpr std::size_t kParallelImportBytes = std::size_t{2} << 20;

// A text cut after a LF into at most `count` parts of about the same size,
// so that the lines of each part are lines of the text.
inline std::vector<std::string_view> LineParts(std::string_view text, std::size_t count) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 1; i < count; ++i) {
    const std::size_t lf = text.find('\n', std::max(start, text.size() / count * i));
    if (lf == std::string_view::npos || lf + 1 >= text.size()) break;
    parts.push_back(text.substr(start, lf + 1 - start));
    start = lf + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

// Calls job(i) for every part i: part 0 on this thread, the others on threads
// of their own, or on this one where none can be had. Returns, or passes on
// what part 0 threw, once every part has ended.
template <class Job>
void OnEveryCore(std::size_t parts, Job&& job) {
  std::size_t started = 1;
  {
    std::vector<std::jthread> workers;
    try {
      workers.reserve(parts - 1);
      for (; started < parts; ++started) workers.emplace_back([&job, started] { job(started); });
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    job(0);
  }
  for (; started < parts; ++started) job(started);
}

}  // namespace brisalo::entryparts
