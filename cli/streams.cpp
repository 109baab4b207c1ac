/*
 * Opens the input and moves bytes through raw descriptors, repeating reads and writes that a
 * signal interrupts. The constructor settles the descriptor, the shown name and, for a regular
 * file only, the size, whose presence FirstBytes takes as leave to read at an offset. A named
 * file's descriptor is owned; standard input's is borrowed.
 */
#include "cli/streams.h"

#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace brisalo::cli {
InputFile::InputFile(const std::string& name) {
  if (name == "-") {
    standardInput_ = true;
    shownName_ = "标准输入";
    fd_ = 0;
  } else {
    path_ = name;
    shownName_ = name;
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    owned_.reset(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (owned_.get() < 0) throw OpenError(path_, errno);
    fd_ = owned_.get();
    // Non-blocking mode serves only the open: cleared here, so that later reads wait for a slow
    // writer instead of failing with EAGAIN.
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) throw OpenError(path_, errno);
  }
  struct stat status {};
  if (::fstat(fd_, &status) != 0) throw OpenError(path_, errno);
  if (S_ISDIR(status.st_mode)) throw OpenError(path_, EISDIR);
  if (S_ISREG(status.st_mode)) {
    size_ = static_cast<std::uint64_t>(status.st_size);
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  }
}

std::string InputFile::FirstBytes() const {
  if (!size_) return {};
  std::string bytes(16, '\0');
  const ssize_t got = ::pread(fd_, bytes.data(), bytes.size(), 0);
  bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return bytes;
}

std::size_t InputFile::ReadInto(std::string& to, std::size_t most) {
  const std::size_t before = to.size();
  // Grown for the read, then cut to what came: 10 bytes held, 100 asked and 30 read gives 110,
  // then 40.
  to.resize(before + most);
  for (;;) {
    const ssize_t got = ::read(fd_, to.data() + before, most);
    if (got >= 0) {
      to.resize(before + static_cast<std::size_t>(got));
      return static_cast<std::size_t>(got);
    }
    if (errno == EINTR) continue;
    // Standard input that is a FIFO opened elsewhere without a writer yet.
    if (errno == EAGAIN) {
      to.resize(before);
      return 0;
    }
    const int error = errno;
    to.resize(before);
    throw OpenError(standardInput_ ? std::filesystem::path(shownName_) : path_, error);
  }
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0) {
      if (errno == EINTR) continue;
      // Seen only while SIGPIPE is ignored or blocked; by default the signal ends the process
      // first.
      if (errno == EPIPE) throw OutputClosed{};
      throw std::system_error(errno, std::generic_category());
    }
    // A write may take only part: 4 of 10 bytes leaves 6 for the next round.
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
}

}  // namespace brisalo::cli
