#include "platform/safewrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>
#include <tuple>

#include "platform/descriptor.h"

namespace brisalo::files_detail {
namespace {

// Thrown inside this unit only; not a std::exception, so a producer that
// catches those cannot swallow a failed write.
struct Failure {
  int error;
};

[[noreturn]] void Fail(int error) { throw Failure{error}; }

// The file a write through `given` reaches: links are followed as open()
// would follow them, and a dangling one names the file to create.
std::filesystem::path Resolve(const std::filesystem::path& given) {
  std::filesystem::path file = given;
  for (int hops = 0; hops <= 40; ++hops) {  // the kernel's own limit
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0) {
      if (errno == ENOENT) return file;
      Fail(errno);
    }
    if (!S_ISLNK(info.st_mode)) return file;
    std::error_code error;
    const std::filesystem::path to = std::filesystem::read_symlink(file, error);
    if (error) Fail(error.value());
    file = to.is_absolute() ? to : file.parent_path() / to;
  }
  Fail(ELOOP);
}

// Whether a new file may be renamed over `old` in `folder`: the folder takes
// new names, and a sticky folder lets only the owners (or root) replace it.
bool CanReplace(const std::filesystem::path& folder, const struct stat& old) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return false;
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return false;
  const uid_t self = ::geteuid();
  return !(info.st_mode & S_ISVTX) || self == 0 || self == old.st_uid || self == info.st_uid;
}

// Claims the space of the whole new text before any byte is written, so that
// a full disk fails first; a file system that cannot reserve is written anyway.
void Reserve(int fd, int mode, std::uint64_t size) {
  if (size == 0) return;
  if (::fallocate(fd, mode, 0, static_cast<off_t>(size)) == 0) return;
  if (errno != EOPNOTSUPP && errno != ENOSYS) Fail(errno);
}

// Hands the writer to `produce` and writes what it gets at `fd`'s offsets
// from 0, refusing any total but `size`.
void WritePieces(int fd, std::uint64_t size,
                 const std::function<void(const ByteWriter&)>& produce) {
  std::uint64_t written = 0;
  std::optional<int> failed;
  const ByteWriter write = [&](std::string_view piece) {
    if (failed) Fail(*failed);
    if (piece.size() > size - written) failed = EIO;  // more than announced: stop before it
    const char* data = piece.data();
    std::size_t left = failed ? 0 : piece.size();
    while (left > 0) {
      const ssize_t put = ::pwrite(fd, data, left, static_cast<off_t>(written));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) {
        failed = errno;
        break;
      }
      data += put;
      left -= static_cast<std::size_t>(put);
      written += static_cast<std::uint64_t>(put);
    }
    if (failed) Fail(*failed);
  };
  produce(write);
  if (failed) Fail(*failed);  // the producer caught the failure and went on
  if (written != size) Fail(EIO);
}

// A temporary file beside the target, removed unless it was renamed into place.
class TempFile {
 public:
  explicit TempFile(const std::filesystem::path& folder)
      : name_((folder / ".brisalo-XXXXXX").string()),  // short: the target's may be at the limit
        fd_(::mkostemp(name_.data(), O_CLOEXEC)) {
    if (fd_.get() < 0) {
      error_ = errno;
      name_.clear();
    }
  }
  ~TempFile() {
    if (!name_.empty()) ::unlink(name_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  int fd() const { return fd_.get(); }
  int error() const { return error_; }

  void RenameTo(const std::filesystem::path& file) {
    if (::fsync(fd_.get()) != 0) Fail(errno);
    if (::close(fd_.release()) != 0) Fail(errno);
    if (::rename(name_.c_str(), file.c_str()) != 0) Fail(errno);
    name_.clear();
  }

 private:
  std::string name_;
  Descriptor fd_;
  int error_ = 0;
};

// The old file's owner and group where this process may give them, then its
// permission bits; set-ID bits only go with the owner (and group) they had.
void CopyOwnerAndMode(int fd, const struct stat* old) {
  mode_t mode = 0666;
  if (old == nullptr) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, mode & ~mask) != 0) Fail(errno);
    return;
  }
  if (::fchown(fd, old->st_uid, old->st_gid) != 0)
    std::ignore = ::fchown(fd, static_cast<uid_t>(-1), old->st_gid);  // fstat shows what was given
  struct stat now {};
  if (::fstat(fd, &now) != 0) Fail(errno);
  mode = old->st_mode & 07777;
  if (now.st_uid != old->st_uid) mode &= ~(S_ISUID | S_ISGID);
  if (now.st_gid != old->st_gid) mode &= ~S_ISGID;
  if (::fchmod(fd, mode) != 0) Fail(errno);
}

void SyncFolder(const std::filesystem::path& folder) {
  // The rename is done; a folder that cannot be synced does not undo it.
  const Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

}  // namespace

int WriteSafely(const std::filesystem::path& given, std::uint64_t size,
                const std::function<void(const ByteWriter&)>& produce) {
  try {
    const std::filesystem::path file = Resolve(given);
    std::filesystem::path folder = file.parent_path();
    if (folder.empty()) folder = ".";

    struct stat old {};
    const bool exists = ::stat(file.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) Fail(errno);
    // Pipes, devices, sockets and folders are never replaced nor opened.
    if (exists && S_ISDIR(old.st_mode)) Fail(EISDIR);
    if (exists && !S_ISREG(old.st_mode)) Fail(EINVAL);

    // Opened as an ordinary write would open it: a read-only file is refused here.
    Descriptor inPlace(exists ? ::open(file.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)
                              : -1);
    if (exists) {
      if (inPlace.get() < 0) Fail(errno);
      if (::fstat(inPlace.get(), &old) != 0) Fail(errno);
      if (!S_ISREG(old.st_mode)) Fail(EINVAL);
    }

    // Replacing would cut a hard link or is not allowed here: write in place.
    if (!exists || (old.st_nlink <= 1 && CanReplace(folder, old))) {
      TempFile temp(folder);
      if (temp.fd() >= 0) {
        CopyOwnerAndMode(temp.fd(), exists ? &old : nullptr);
        Reserve(temp.fd(), 0, size);
        WritePieces(temp.fd(), size, produce);
        temp.RenameTo(file);
        SyncFolder(folder);
        return 0;
      }
      if (!exists || (temp.error() != EACCES && temp.error() != EPERM)) Fail(temp.error());
    }
    Reserve(inPlace.get(), FALLOC_FL_KEEP_SIZE, size);
    WritePieces(inPlace.get(), size, produce);
    if (::ftruncate(inPlace.get(), static_cast<off_t>(size)) != 0) Fail(errno);
    if (::fsync(inPlace.get()) != 0) Fail(errno);
    if (::close(inPlace.release()) != 0) Fail(errno);
    return 0;
  } catch (const Failure& failure) {
    return failure.error;
  }
}

}  // namespace brisalo::files_detail
