// The program's input and output: standard input or a named file read a
// block at a time, standard output written as it comes.
#pragma once

#include "platform/descriptor.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace brisalo::cli {

// The input's bytes. A folder is refused; a FIFO without a writer reads as
// empty rather than waiting for one.
class InputFile {
 public:
  // "-" is standard input. Throws FileOpenError.
  explicit InputFile(const std::string& name);
  // The input as messages name it, in UTF-8.
  const std::string& Name() const { return shownName_; }
  const std::filesystem::path& Path() const { return path_; }
  bool IsStandardInput() const { return standardInput_; }
  // The size of a regular file, else none.
  std::optional<std::uint64_t> Size() const { return size_; }
  // The first bytes of a regular file, read without moving on; empty for others.
  std::string FirstBytes() const;
  // Appends up to `most` bytes to `to`; 0 at the end. Throws FileOpenError.
  std::size_t ReadInto(std::string& to, std::size_t most);

 private:
  std::filesystem::path path_;
  std::string shownName_;
  bool standardInput_ = false;
  files_detail::Descriptor owned_;
  int fd_ = 0;
  std::optional<std::uint64_t> size_;
};

// Output to standard output closed by its reader: the program ends quietly.
struct OutputClosed {};

// Writes all of `bytes` to a descriptor: OutputClosed for a closed pipe,
// std::system_error for any other failure.
void WriteAll(int fd, std::string_view bytes);

}  // namespace brisalo::cli
