// The steps of a save written in place, shared by the safe write's files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "platform/files.h"
#include "platform/safewrite.h"

namespace brisalo::files_detail {

// Runs the test hook of SetStepHookForTesting, when one is set.
void AtStep(SaveStep step);

// Fills `out` with `count` (at most 16) random letters and digits, for free names.
void FillRandomLetters(char* out, std::size_t count);

// Claims the space of the whole new text before any byte is written, so that
// a full disk fails first; a file system that cannot reserve is written anyway.
void Reserve(int fd, int mode, std::uint64_t size);

// Hands the writer to `produce` and writes what it gets at `fd`'s offsets
// from 0, refusing any total but `size` (unless it is kUnknownSize).
void WritePieces(int fd, std::uint64_t size, const std::function<void(const ByteWriter&)>& produce);

// Writes the file open (for reading and writing) at `fd` from byte 0, one
// writer at a time: a second save of the same file fails with EBUSY while this
// one runs. The old bytes, read from `fd`, are kept in a complete, synced
// backup first and put back when the write fails; `file` names the backup.
void WriteInPlace(int fd, const std::filesystem::path& file, std::uint64_t size,
                  const std::function<void(const ByteWriter&)>& produce);

}  // namespace brisalo::files_detail
