#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "platform/files.h"

namespace brisalo::files_detail {

// Does the work of WriteFileAtomically; gives 0, or the errno of the failure
// for the caller to report. Exceptions from `produce` pass through. When a
// failed in-place write could not put the old bytes back, `keptBackup` (when
// given) gets the backup that holds them.
int WriteSafely(const std::filesystem::path& file, std::uint64_t size,
                const std::function<void(const ByteWriter&)>& produce,
                std::filesystem::path* keptBackup = nullptr);

// A size not known before the bytes are made: WriteSafely then writes beside
// the file and renames, and where it would have to write in place instead it
// gives kSizeNeeded before `produce` is called.
constexpr std::uint64_t kUnknownSize = ~std::uint64_t{0};
constexpr int kSizeNeeded = -1;

// Tests only: called before every write the safe write path makes into a file
// (the new text, a backup, the old bytes put back) with its offset and length;
// a nonzero result fails that write with that errno. An empty one removes it.
using WriteFault = std::function<int(std::uint64_t offset, std::size_t length)>;
void SetWriteFaultForTesting(WriteFault fault);

}  // namespace brisalo::files_detail
