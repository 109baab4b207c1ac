// Files read whole and written safely, and their errors.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/largealloc.h"
#include "platform/progress.h"
#include "text/messageencoding.h"

namespace brisalo {

// "无法打开文件“<path>”。<reason>", in UTF-8.
class FileOpenError : public std::runtime_error, public MessageIn<MessageEncoding::kUtf8> {
 public:
  using std::runtime_error::runtime_error;
};

// "无法创建文件“<path>”。<reason>", in UTF-8.
class FileCreateError : public std::runtime_error, public MessageIn<MessageEncoding::kUtf8> {
 public:
  using std::runtime_error::runtime_error;
};

// The error a write to `file` that failed with `error` (an errno value) throws.
FileCreateError FileCreateErrorFor(const std::filesystem::path& file, int error);

// Reads a whole regular file as bytes; throws FileOpenError, also for a file
// larger than the machine's memory.
std::string ReadWholeFile(const std::filesystem::path& file);
// The same up to the first NUL byte, where a text list ends; the rest is not read.
// `stoppedAtNul`, when given, tells whether there was one.
std::string ReadTextFile(const std::filesystem::path& file, bool* stoppedAtNul = nullptr);
// How ReadLargeTextFile reads a text list.
struct LargeTextRead {
  // Ticked as the bytes come in, over the first half of the fraction; a tick
  // answered false stops the read with WorkStopped.
  Progress* progress = nullptr;
  // Told whether the text ended at a NUL with the rest of the file unread.
  bool* stoppedAtNul = nullptr;
  // A file that starts with a UTF-16 byte-order mark ends at its first NUL
  // character (two NUL bytes at an even place), not at its first NUL byte.
  bool utf16Nul = false;
  // The memory the caller's work on a file of so many bytes takes, checked
  // against AvailableMemory() before anything is read: a file that needs more
  // is refused as too large.
  std::uint64_t (*memoryFor)(std::uint64_t bytes) = nullptr;
};
// A text list read once into large-page memory, for an import of millions of
// lines; the rest of the file after its NUL is not read.
LargeBytes ReadLargeTextFile(const std::filesystem::path& file, const LargeTextRead& how = {});

// The FileOpenError for `file` with the reason for `error` (an errno).
FileOpenError OpenError(const std::filesystem::path& file, int error);
// The same with a reason of the caller's, in UTF-8.
FileOpenError OpenError(const std::filesystem::path& file, std::string_view reason);

// Replaces the file with these bytes in one step: the bytes go to a temporary
// file in the same folder, are flushed to disk and renamed over the target, so
// a write that fails leaves the previous file whole. Throws FileCreateError.
// A link is followed (a dangling one names the file to create), except one in a
// sticky folder open to all that neither the user nor the folder's owner owns;
// a pipe, device, socket or folder is refused untouched. The new file keeps the old one's owner,
// group and permission bits where this process may give them. Where the folder
// does not allow the rename, or the file has other hard links, the bytes are
// written into the file itself, after its new size has been reserved and its old
// bytes copied to a backup (see platform/backups.h), one save at a time: a
// failed write puts the old bytes back, and where even that fails the message
// says the file may be damaged and names the backup.
void WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes);

// Takes one piece of a file's bytes; pieces arrive in order.
using ByteWriter = std::function<void(std::string_view)>;

// The same for a file of `size` bytes made piece by piece: `produce` hands all
// of them, in order, to the writer it is given, so the whole text never needs
// to be held at once. A different total is refused as a failed write.
void WriteFileAtomically(const std::filesystem::path& file, std::uint64_t size,
                         const std::function<void(const ByteWriter&)>& produce);

// The same for bytes whose total is not known before they are made (a stream
// turned into a file): written beside the file and renamed over it. Where the
// file has to be written in place instead, they are first kept in a private
// temporary file and written from there; `produce` runs once either way.
void WriteStreamAtomically(const std::filesystem::path& file,
                           const std::function<void(const ByteWriter&)>& produce);

// Refuses, as WriteFileAtomically would, a target it cannot write (a pipe,
// device, socket or folder, a planted link, a read-only file, a missing
// folder), for work that makes its bytes at length before it writes them.
// Throws FileCreateError.
void CheckWriteTarget(const std::filesystem::path& file);

// The temporary folder: $TMPDIR (or TMP, TEMP, TEMPDIR) as the environment
// names it, else /tmp. `error` is set when it is no folder, and the path is
// still the one named, for the message.
std::filesystem::path TemporaryFolder(std::error_code& error);

// The error of a write to `file` whose working bytes could not be kept in the
// temporary folder `folder`: the folder is what the user must see to.
FileCreateError TemporaryFolderError(const std::filesystem::path& file,
                                     const std::filesystem::path& folder, int error);

// Removes the hidden temporary files beside their targets that saves killed
// on a file system without unnamed files left, as their notes in the backup
// folder name them, unless a running save holds one. Gives how many.
int RemoveLeftTempFiles();

// Makes `folder` and the missing folders above it with owner-only access, as
// the XDG rules ask for. False when one cannot be made.
bool MakePrivateFolders(const std::filesystem::path& folder);

// True for an existing regular file (a folder of that name does not count).
bool IsRegularFile(const std::filesystem::path& file);

// The folder that holds the running program file; empty when it cannot be found.
std::filesystem::path ProgramDirectory();
// The same from a link to the program file, else from the path it was started
// by when that is absolute.
std::filesystem::path ProgramDirectory(const std::filesystem::path& selfLink,
                                       const char* startPath);

}  // namespace brisalo
