#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace brisalo {

// "无法打开文件“<path>”。<reason>", in UTF-8.
class FileOpenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "无法创建文件“<path>”。<reason>", in UTF-8.
class FileCreateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a whole regular file as bytes; throws FileOpenError.
std::string ReadWholeFile(const std::filesystem::path& file);

// Replaces the file with these bytes in one step: the bytes go to a temporary
// file in the same folder, are flushed to disk and renamed over the target, so
// a write that fails leaves the previous file whole. Throws FileCreateError.
void WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes);

// Takes one piece of a file's bytes; pieces arrive in order.
using ByteWriter = std::function<void(std::string_view)>;

// The same for a file of `size` bytes made piece by piece: `produce` hands all
// of them, in order, to the writer it is given, so the whole text never needs
// to be held at once. A different total is refused as a failed write.
void WriteFileAtomically(const std::filesystem::path& file, std::uint64_t size,
                         const std::function<void(const ByteWriter&)>& produce);

// True for an existing regular file (a folder of that name does not count).
bool IsRegularFile(const std::filesystem::path& file);

// The folder that holds the running program file.
std::filesystem::path ProgramDirectory();

}  // namespace brisalo
