#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "platform/files.h"

namespace brisalo::files_detail {

// Thrown inside the safe write path only; not a std::exception, so a producer
// that catches those cannot swallow a failed write.
struct Failure {
  int error;
  // Set when the old bytes could not be put back: where they are kept.
  std::filesystem::path backup = {};
};

[[noreturn]] inline void Fail(int error) { throw Failure{error}; }

// Claims the space of the whole new text before any byte is written, so that
// a full disk fails first; a file system that cannot reserve is written anyway.
void Reserve(int fd, int mode, std::uint64_t size);

// Hands the writer to `produce` and writes what it gets at `fd`'s offsets
// from 0, refusing any total but `size` (unless it is kUnknownSize).
void WritePieces(int fd, std::uint64_t size, const std::function<void(const ByteWriter&)>& produce);

// Writes the file open at `fd` from byte 0, one writer at a time: a second
// save of the same file fails with EBUSY while this one runs. The old bytes
// are kept in a synced backup first and put back when the write fails.
void WriteInPlace(int fd, const std::filesystem::path& file, std::uint64_t size,
                  const std::function<void(const ByteWriter&)>& produce);

}  // namespace brisalo::files_detail
