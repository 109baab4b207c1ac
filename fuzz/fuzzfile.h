// What the fuzzers of whole files share: a file of this run that holds each
// input in turn, and the reading of every sheet of a table.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "formats/tables/tablereader.h"

namespace brisalo::fuzz {

// A file in a folder of its own under the temporary folder, removed at exit.
class ScratchFile {
 public:
  explicit ScratchFile(const std::string& name) {
    std::string folder = (std::filesystem::temp_directory_path() / "brisalo-fuzz-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) std::abort();
    folder_ = folder;
    path_ = folder_ / name;
  }
  ~ScratchFile() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  void Hold(const std::uint8_t* data, std::size_t size) const {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    for (std::size_t done = 0; done < size;) {
      const ssize_t wrote = ::write(fd, data + done, size - done);
      if (wrote <= 0) std::abort();
      done += static_cast<std::size_t>(wrote);
    }
    ::close(fd);
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path folder_, path_;
};

// Reads every sheet to its end; a row ending with an empty cell or wider
// than a sheet is a fault.
inline void DrainEverySheet(TableReader& reader) {
  const std::size_t sheets = reader.SheetNames().size();
  TableRow row;
  for (std::size_t sheet = 0; sheet < sheets; ++sheet) {
    reader.SelectSheet(sheet);
    while (reader.NextRow(row))
      if (row.size() > 16'384 || (!row.empty() && row.back().empty())) std::abort();
  }
}

}  // namespace brisalo::fuzz
