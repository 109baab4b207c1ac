#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "platform/files.h"

namespace brisalo::files_detail {

// Does the work of WriteFileAtomically; gives 0, or the errno of the failure
// for the caller to report. Exceptions from `produce` pass through.
int WriteSafely(const std::filesystem::path& file, std::uint64_t size,
                const std::function<void(const ByteWriter&)>& produce);

}  // namespace brisalo::files_detail
