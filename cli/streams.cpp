#include "cli/streams.h"

#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace brisalo::cli {
namespace {

constexpr std::size_t kStagePiece = std::size_t{1} << 20;

}  // namespace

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
      if (errno == EPIPE) throw OutputClosed{};
      throw std::system_error(errno, std::generic_category());
    }
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
}

StagedFile::StagedFile(std::filesystem::path target) : target_(std::move(target)) {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (error) throw FileCreateErrorFor(target_, error.value());
  fd_.reset(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (fd_.get() < 0) {
    // No unnamed files here: a named one, unlinked at once.
    std::string name = (folder / "brisalo-XXXXXX").string();
    fd_.reset(::mkostemp(name.data(), O_CLOEXEC));
    if (fd_.get() < 0) throw FileCreateErrorFor(target_, errno);
    ::unlink(name.c_str());
  }
  buffer_.reserve(kStagePiece);
}

void StagedFile::Write(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > kStagePiece && !buffer_.empty()) {
    try {
      WriteAll(fd_.get(), buffer_);
    } catch (const std::system_error& failure) {
      throw FileCreateErrorFor(target_, failure.code().value());
    }
    size_ += buffer_.size();
    buffer_.clear();
  }
  if (bytes.size() >= kStagePiece) {
    try {
      WriteAll(fd_.get(), bytes);
    } catch (const std::system_error& failure) {
      throw FileCreateErrorFor(target_, failure.code().value());
    }
    size_ += bytes.size();
    return;
  }
  buffer_.append(bytes);
}

void StagedFile::PutInPlace() {
  const std::uint64_t size = size_ + buffer_.size();
  WriteFileAtomically(target_, size, [&](const ByteWriter& write) {
    std::string piece(kStagePiece, '\0');
    for (std::uint64_t at = 0; at < size_;) {
      const std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>(kStagePiece, size_ - at));
      const ssize_t got = ::pread(fd_.get(), piece.data(), want, static_cast<off_t>(at));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) throw FileCreateErrorFor(target_, got < 0 ? errno : EIO);
      write(std::string_view(piece.data(), static_cast<std::size_t>(got)));
      at += static_cast<std::uint64_t>(got);
    }
    write(buffer_);
  });
}

}  // namespace brisalo::cli
