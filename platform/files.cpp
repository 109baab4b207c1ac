#include "platform/files.h"

#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/descriptor.h"
#include "platform/safewrite.h"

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
  throw OpenError(file, error);
}

[[noreturn]] void ThrowCreate(const std::filesystem::path& file, int error) {
  throw FileCreateErrorFor(file, error);
}

}  // namespace

FileCreateError FileCreateErrorFor(const std::filesystem::path& file, int error) {
  return FileCreateError("无法创建文件" + Quote(file) + "。" + Reason(error));
}

namespace {

// What a whole-file read may hold: more than the machine's memory cannot be read.
std::uint64_t ReadLimit() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  const std::uint64_t memory = pages > 0 && pageSize > 0
                                   ? static_cast<std::uint64_t>(pages) * pageSize
                                   : std::numeric_limits<std::uint64_t>::max();
  return std::min<std::uint64_t>(memory, std::string().max_size());
}

// Opens a regular file for reading; gives its descriptor and its size at the time.
int OpenRegular(const std::filesystem::path& file, std::uint64_t& size) {
  // Not blocking: a pipe or device typed into the dialog must not hang the window.
  files_detail::Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) ThrowOpen(file, errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) ThrowOpen(file, errno);
  if (S_ISDIR(info.st_mode)) ThrowOpen(file, EISDIR);
  if (!S_ISREG(info.st_mode)) ThrowOpen(file, EINVAL);
  size = static_cast<std::uint64_t>(info.st_size);
  return fd.release();
}

std::string ReadFile(const std::filesystem::path& file, bool toFirstNul, bool* stoppedAtNul) {
  std::uint64_t size = 0;
  const files_detail::Descriptor fd(OpenRegular(file, size));
  const std::uint64_t limit = ReadLimit();
  if (size > limit && !toFirstNul) ThrowOpen(file, EFBIG);
  std::string bytes;
  try {
    // A text list may end long before the file does, so only a whole read is sized up front.
    if (!toFirstNul) bytes.reserve(static_cast<std::size_t>(size));
    char buffer[1 << 16];
    for (;;) {
      const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
      if (got < 0) {
        if (errno == EINTR) continue;
        ThrowOpen(file, errno);
      }
      const std::string_view piece(buffer, static_cast<std::size_t>(got));
      const std::size_t nul = toFirstNul ? piece.find('\0') : std::string_view::npos;
      if (bytes.size() + piece.substr(0, nul).size() > limit) ThrowOpen(file, EFBIG);
      bytes += piece.substr(0, nul);
      if (nul != std::string_view::npos && stoppedAtNul != nullptr) *stoppedAtNul = true;
      if (got == 0 || nul != std::string_view::npos) break;
      // A text that fills its first piece usually runs to the end of the file:
      // sized up front from here, or growing it would copy it over and over.
      if (toFirstNul && bytes.size() == static_cast<std::size_t>(got))
        bytes.reserve(static_cast<std::size_t>(std::min(size, limit)));
    }
  } catch (const std::bad_alloc&) {
    ThrowOpen(file, EFBIG);
  }
  return bytes;
}

}  // namespace

FileOpenError OpenError(const std::filesystem::path& file, int error) {
  return OpenError(file, Reason(error));
}

FileOpenError OpenError(const std::filesystem::path& file, std::string_view reason) {
  return FileOpenError("无法打开文件" + Quote(file) + "。" + std::string(reason));
}

std::string ReadWholeFile(const std::filesystem::path& file) {
  return ReadFile(file, false, nullptr);
}

std::string ReadTextFile(const std::filesystem::path& file, bool* stoppedAtNul) {
  if (stoppedAtNul != nullptr) *stoppedAtNul = false;
  return ReadFile(file, true, stoppedAtNul);
}

namespace {

// Finds where a text list read piece by piece ends: at its first NUL byte, or
// for UTF-16 at its first NUL character. Each byte is looked at once.
class NulFinder {
 public:
  explicit NulFinder(bool utf16) : utf16_(utf16) {}

  // Looks at `bytes` up to `size`, more of the same text than last time (or
  // all of it, at the end of the file); gives the end of the text, if found.
  std::optional<std::size_t> Look(const char* bytes, std::size_t size, bool all) {
    if (!decided_) {
      if (size < 2 && !all) return std::nullopt;  // too early to tell the text's form
      const std::string_view start(bytes, std::min<std::size_t>(size, 2));
      pairs_ = utf16_ && (start == "\xFF\xFE" || start == "\xFE\xFF");
      decided_ = true;
    }
    if (!pairs_) {
      const void* nul = std::memchr(bytes + looked_, '\0', size - looked_);
      looked_ = size;
      if (nul == nullptr) return std::nullopt;
      return static_cast<std::size_t>(static_cast<const char*>(nul) - bytes);
    }
    for (; looked_ + 2 <= size; looked_ += 2) {
      if (bytes[looked_] == '\0' && bytes[looked_ + 1] == '\0') return looked_;
    }
    return std::nullopt;
  }

 private:
  bool utf16_;
  bool decided_ = false;
  bool pairs_ = false;
  std::size_t looked_ = 0;
};

}  // namespace

LargeBytes ReadLargeTextFile(const std::filesystem::path& file, const LargeTextRead& how) {
  if (how.stoppedAtNul != nullptr) *how.stoppedAtNul = false;
  std::uint64_t size = 0;
  const files_detail::Descriptor fd(OpenRegular(file, size));
  // Refused before anything is taken: work the machine cannot hold would end
  // with the program killed, and the user's unsaved rows with it.
  if (how.memoryFor != nullptr && how.memoryFor(size) > AvailableMemory()) ThrowOpen(file, EFBIG);
  const std::uint64_t limit = ReadLimit();
  NulFinder nul(how.utf16Nul);
  // Read straight into memory that is filled a huge page at a time: for a file of
  // millions of lines, faulting it in page by page costs more than the read.
  constexpr std::size_t kPiece = std::size_t{8} << 20;
  try {
    // One byte more than the file, so its end is seen without growing.
    LargeBytes bytes(static_cast<std::size_t>(std::min(size, limit) + 1));
    for (;;) {
      if (bytes.size() == bytes.capacity()) {
        if (bytes.capacity() >= limit) ThrowOpen(file, EFBIG);
        bytes.Reallocate(static_cast<std::size_t>(
            std::min<std::uint64_t>(std::uint64_t{bytes.capacity()} * 2, limit)));
      }
      char* at = bytes.data() + bytes.size();
      const ssize_t got = ::read(fd.get(), at, std::min(kPiece, bytes.capacity() - bytes.size()));
      if (got < 0) {
        if (errno == EINTR) continue;
        ThrowOpen(file, errno);
      }
      const std::size_t now = bytes.size() + static_cast<std::size_t>(got);
      if (const auto end = nul.Look(bytes.data(), now, got == 0)) {
        if (how.stoppedAtNul != nullptr) *how.stoppedAtNul = true;
        bytes.resize(*end);
        break;
      }
      if (got == 0) break;
      bytes.resize(now);
      if (how.progress != nullptr && size > 0 &&
          !how.progress->Tick(0, 0.5 * std::min(1.0, static_cast<double>(bytes.size()) /
                                                         static_cast<double>(size))))
        throw WorkStopped{};
    }
    return bytes;
  } catch (const std::bad_alloc&) {
    ThrowOpen(file, EFBIG);
  }
}

void WriteFileAtomically(const std::filesystem::path& given, std::string_view bytes) {
  WriteFileAtomically(given, bytes.size(), [bytes](const ByteWriter& write) { write(bytes); });
}

namespace {

[[noreturn]] void ThrowWriteFailure(const std::filesystem::path& given, int error,
                                    const files_detail::Failure& failure) {
  if (!failure.backupFolder.empty()) {
    // The target is fine; the folder of the backups is what the user must see to.
    throw FileCreateError(
        "无法创建文件" + Quote(given) + "。备份文件夹" + Quote(failure.backupFolder) +
        "不能使用：" +
        (failure.sharedFolder ? "它不属于当前用户，或其他用户也能写入。" : Reason(error)));
  }
  if (failure.backup.empty()) ThrowCreate(given, error);
  throw FileCreateError("无法创建文件" + Quote(given) + "。" + Reason(error) +
                        "文件可能已损坏，原来的内容已备份到" + Quote(failure.backup) + "。");
}

// Bytes kept in an unnamed file of the temporary folder until their total is known.
class KeptBytes {
 public:
  explicit KeptBytes(const std::filesystem::path& target) : target_(target) {
    std::error_code error;
    const std::filesystem::path folder = TemporaryFolder(error);
    if (error) throw TemporaryFolderError(target_, folder, error.value());
    fd_.reset(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (fd_.get() >= 0) return;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
      throw TemporaryFolderError(target_, folder, errno);
    std::string name = (folder / "brisalo-XXXXXX").string();
    fd_.reset(::mkostemp(name.data(), O_CLOEXEC));
    if (fd_.get() < 0) throw TemporaryFolderError(target_, folder, errno);
    ::unlink(name.c_str());
  }

  void Append(std::string_view piece) {
    while (!piece.empty()) {
      const ssize_t wrote = ::write(fd_.get(), piece.data(), piece.size());
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) ThrowCreate(target_, wrote < 0 ? errno : EIO);
      piece.remove_prefix(static_cast<std::size_t>(wrote));
      size_ += static_cast<std::uint64_t>(wrote);
    }
  }

  std::uint64_t Size() const { return size_; }

  void HandTo(const ByteWriter& write) const {
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    const std::unique_ptr<char[]> buffer(new char[kPiece]);
    for (std::uint64_t at = 0; at < size_;) {
      const std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size_ - at));
      const ssize_t got = ::pread(fd_.get(), buffer.get(), want, static_cast<off_t>(at));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) ThrowCreate(target_, got < 0 ? errno : EIO);
      write(std::string_view(buffer.get(), static_cast<std::size_t>(got)));
      at += static_cast<std::uint64_t>(got);
    }
  }

 private:
  std::filesystem::path target_;
  files_detail::Descriptor fd_;
  std::uint64_t size_ = 0;
};

}  // namespace

void WriteFileAtomically(const std::filesystem::path& given, std::uint64_t size,
                         const std::function<void(const ByteWriter&)>& produce) {
  files_detail::Failure failure{0};
  const int error = files_detail::WriteSafely(given, size, produce, &failure);
  if (error != 0) ThrowWriteFailure(given, error, failure);
}

void WriteStreamAtomically(const std::filesystem::path& given,
                           const std::function<void(const ByteWriter&)>& produce) {
  files_detail::Failure failure{0};
  const int error = files_detail::WriteSafely(given, files_detail::kUnknownSize, produce, &failure);
  if (error == 0) return;
  if (error != files_detail::kSizeNeeded) ThrowWriteFailure(given, error, failure);
  KeptBytes kept(given);
  produce([&kept](std::string_view piece) { kept.Append(piece); });
  WriteFileAtomically(given, kept.Size(), [&kept](const ByteWriter& write) { kept.HandTo(write); });
}

void CheckWriteTarget(const std::filesystem::path& file) {
  if (const int error = files_detail::CheckTarget(file); error != 0) ThrowCreate(file, error);
}

int RemoveLeftTempFiles() { return files_detail::RemoveLeftTempFiles(); }

std::filesystem::path TemporaryFolder(std::error_code& error) {
  std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (!error) return folder;
  // The standard library gives no path with its error: the one it looked at, named.
  for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "/tmp";
}

FileCreateError TemporaryFolderError(const std::filesystem::path& file,
                                     const std::filesystem::path& folder, int error) {
  if (error == ENOTDIR && !std::filesystem::exists(folder)) error = ENOENT;
  return FileCreateError("无法创建文件" + Quote(file) + "。临时文件夹" + Quote(folder) +
                         "不能使用：" + Reason(error));
}

bool MakePrivateFolders(const std::filesystem::path& folder) {
  std::error_code error;
  if (folder.empty() || std::filesystem::is_directory(folder, error)) return true;
  if (folder == folder.parent_path() || !MakePrivateFolders(folder.parent_path())) return false;
  if (!std::filesystem::create_directory(folder, error)) {
    // Another process may have made it just now.
    return !error && std::filesystem::is_directory(folder, error);
  }
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
  return !error;
}

bool IsRegularFile(const std::filesystem::path& file) {
  std::error_code error;
  return std::filesystem::is_regular_file(file, error);
}

std::filesystem::path ProgramDirectory() {
  return ProgramDirectory("/proc/self/exe", reinterpret_cast<const char*>(::getauxval(AT_EXECFN)));
}

std::filesystem::path ProgramDirectory(const std::filesystem::path& selfLink,
                                       const char* startPath) {
  std::error_code error;
  const auto self = std::filesystem::read_symlink(selfLink, error);
  if (!error && self.is_absolute()) return self.parent_path();
  // A relative start path depends on a working directory that may have changed
  // since; never guess, or user.ini would land in whatever folder that is.
  if (startPath != nullptr && startPath[0] == '/') {
    return std::filesystem::path(startPath).lexically_normal().parent_path();
  }
  return {};
}

}  // namespace brisalo
