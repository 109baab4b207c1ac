// The safe write's failures and steps, shared by its files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "platform/files.h"

namespace brisalo::files_detail {

// Why a safe write failed. Thrown inside the safe write path only; not a
// std::exception, so a producer that catches those cannot swallow a failed write.
struct Failure {
  int error;
  // Set when the old bytes could not be put back: where they are kept.
  std::filesystem::path backup = {};
  // Set when the folder of the backups was the trouble: that folder.
  std::filesystem::path backupFolder = {};
  // With backupFolder: it is not the user's alone, so it was not used.
  bool sharedFolder = false;
};

[[noreturn]] inline void Fail(int error) { throw Failure{error}; }

// Does the work of WriteFileAtomically; gives 0, or the errno of the failure
// for the caller to report. Exceptions from `produce` pass through. `failure`
// (when given) gets the whole account of a failure.
int WriteSafely(const std::filesystem::path& file, std::uint64_t size,
                const std::function<void(const ByteWriter&)>& produce, Failure* failure = nullptr);

// The checks WriteSafely makes of the target before it writes anything; gives
// 0 or the errno of the refusal.
int CheckTarget(const std::filesystem::path& file);

// See brisalo::RemoveLeftTempFiles.
int RemoveLeftTempFiles();

// Tests only: false makes the safe write use a named temporary file, as on a
// file system without unnamed ones.
void SetUnnamedTempFilesForTesting(bool allowed);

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

// Tests only: called at these steps of a save, so that a test can change the
// file system there as another program might. An empty one removes it.
enum class SaveStep {
  kBeforeOpen,    // the target's name has been looked at, the file is not open yet
  kBeforeBackup,  // an in-place save has the file open and is about to copy its old bytes
  kAfterWrite,    // an in-place save has written every new byte and not yet synced them
  kBeforeRename,  // a replace has named its complete file and not yet renamed it over the old
};
using StepHook = std::function<void(SaveStep)>;
void SetStepHookForTesting(StepHook hook);

}  // namespace brisalo::files_detail
