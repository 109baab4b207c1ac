#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace brisalo {
namespace {

// The messages are UTF-8, like the path they name: file names on this system are
// UTF-8 bytes, and the error box reads a message as UTF-8 wherever it is valid.
std::string Quote(const std::filesystem::path& file) { return "“" + file.string() + "”"; }

std::string Reason(int error) {
  switch (error) {
    case ENOENT:
      return "找不到该文件或文件夹。";
    case EACCES:
    case EPERM:
      return "没有访问权限。";
    case EISDIR:
      return "这是一个文件夹，不是文件。";
    case EINVAL:
      return "这不是普通文件。";
    case ENOTDIR:
      return "路径中有一项不是文件夹。";
    case ENOSPC:
      return "磁盘空间不足。";
    case EDQUOT:
      return "超出磁盘配额。";
    case EROFS:
      return "文件系统是只读的。";
    case EFBIG:
      return "文件太大。";
    case ENAMETOOLONG:
      return "文件名太长。";
    case ELOOP:
      return "符号链接层数过多。";
    case EMFILE:
    case ENFILE:
      return "打开的文件太多。";
    case EBUSY:
    case ETXTBSY:
      return "文件正被使用。";
    case EIO:
      return "读写设备时出错。";
    default:
      return std::strerror(error);
  }
}

[[noreturn]] void ThrowOpen(const std::filesystem::path& file, int error) {
  throw FileOpenError("无法打开文件" + Quote(file) + "。" + Reason(error));
}

[[noreturn]] void ThrowCreate(const std::filesystem::path& file, int error) {
  throw FileCreateError("无法创建文件" + Quote(file) + "。" + Reason(error));
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

}  // namespace

std::string ReadWholeFile(const std::filesystem::path& file) {
  // Not blocking: a pipe or device typed into the dialog must not hang the window.
  Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) ThrowOpen(file, errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) ThrowOpen(file, errno);
  if (S_ISDIR(info.st_mode)) ThrowOpen(file, EISDIR);
  if (!S_ISREG(info.st_mode)) ThrowOpen(file, EINVAL);
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      ThrowOpen(file, errno);
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

void WriteFileAtomically(const std::filesystem::path& given, std::string_view bytes) {
  WriteFileAtomically(given, bytes.size(), [bytes](const ByteWriter& write) { write(bytes); });
}

void WriteFileAtomically(const std::filesystem::path& given, std::uint64_t size,
                         const std::function<void(const ByteWriter&)>& produce) {
  // A link is followed, so the file it names is replaced and the link stays.
  std::error_code resolveError;
  std::filesystem::path file = std::filesystem::weakly_canonical(given, resolveError);
  if (resolveError || file.empty()) file = given;
  struct stat target {};
  const bool exists = ::stat(file.c_str(), &target) == 0;
  if (exists && S_ISDIR(target.st_mode)) ThrowCreate(given, EISDIR);
  // Writing through a read-only file is refused, as it would be in place.
  if (exists && ::access(file.c_str(), W_OK) != 0) ThrowCreate(given, errno);

  std::filesystem::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  // A short name: the target's own may already be as long as names can be.
  std::string pattern = (folder / ".brisalo-XXXXXX").string();
  Descriptor fd(::mkstemp(pattern.data()));
  if (fd.get() < 0) ThrowCreate(given, errno);
  const std::string temp = pattern;
  auto fail = [&](int error) {
    ::unlink(temp.c_str());
    ThrowCreate(given, error);
  };
  // Keep the permissions of the file being replaced, or the usual ones for a new file.
  mode_t mode = 0666;
  if (exists) {
    mode = target.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode &= ~mask;
  }
  if (::fchmod(fd.get(), mode) != 0) fail(errno);
  std::uint64_t written = 0;
  const ByteWriter write = [&](std::string_view piece) {
    const char* data = piece.data();
    std::size_t left = piece.size();
    while (left > 0) {
      const ssize_t put = ::write(fd.get(), data, left);
      if (put < 0) {
        if (errno == EINTR) continue;
        fail(errno);
      }
      data += put;
      left -= static_cast<std::size_t>(put);
    }
    written += piece.size();
  };
  try {
    produce(write);
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
  if (written != size) fail(EIO);
  if (::fsync(fd.get()) != 0) fail(errno);
  if (::close(fd.release()) != 0) fail(errno);
  if (::rename(temp.c_str(), file.c_str()) != 0) fail(errno);
}

bool IsRegularFile(const std::filesystem::path& file) {
  std::error_code error;
  return std::filesystem::is_regular_file(file, error);
}

std::filesystem::path ProgramDirectory() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::filesystem::current_path();
  return self.parent_path();
}

}  // namespace brisalo
