// A text list file read for either tool's import.
#pragma once

#include "platform/largealloc.h"
#include "platform/progress.h"

#include <cstdint>
#include <filesystem>

namespace brisalo {

// A text list as an import takes it, in code page 936.
struct ListText {
  LargeBytes bytes;
  // The text ended at a NUL, the rest of the file unread.
  bool stoppedAtNul = false;
  // How much of the import's bar the reading took: the rows it makes take the rest.
  double done = 0.5;
};

// Reads a text list file whole, after checking that the memory can hold
// `memoryFor` its size (else FileOpenError, the file too large): it ends at its
// first NUL byte, or at the first NUL character of a UTF-16 file, and UTF-8 and
// UTF-16 are turned into code page 936. On `progress` the reading takes the
// first half of the bar and a conversion the quarter after it; a tick answered
// false stops with WorkStopped. Throws FileOpenError.
ListText ReadListText(const std::filesystem::path& file, Progress* progress,
                      std::uint64_t (*memoryFor)(std::uint64_t bytes));

}  // namespace brisalo
