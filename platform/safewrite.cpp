#include "platform/safewrite.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>
#include <tuple>

#include "platform/descriptor.h"
#include "platform/inplace.h"

namespace brisalo::files_detail {
namespace {

// The rule the kernel keeps for links it follows itself: in a sticky folder
// anyone may write to, a link is followed only when it is the user's own or
// the folder owner's, so that no one can plant one for another user's write.
void CheckPlantedLink(const std::filesystem::path& link, const struct stat& info) {
  std::filesystem::path folder = link.parent_path();
  if (folder.empty()) folder = ".";
  struct stat where {};
  if (::stat(folder.c_str(), &where) != 0) Fail(errno);
  const bool open = (where.st_mode & S_ISVTX) && (where.st_mode & S_IWOTH);
  if (open && info.st_uid != ::geteuid() && info.st_uid != where.st_uid) Fail(EACCES);
}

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
    CheckPlantedLink(file, info);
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

void FillRandomLetters(char* out, std::size_t count) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[16] = {};
  if (::getrandom(bytes, count, 0) != static_cast<ssize_t>(count)) Fail(EIO);
  for (std::size_t i = 0; i < count; ++i) out[i] = kLetters[bytes[i] % (sizeof kLetters - 1)];
}

// A temporary file beside the target, removed unless it was renamed into place.
// Where the file system allows, it has no name until it is complete, so a
// killed save leaves nothing behind.
class TempFile {
 public:
  explicit TempFile(const std::filesystem::path& folder) : folder_(folder) {
    // Linking it in later goes through /proc when this process may not link by descriptor.
    if (::access("/proc/self/fd", X_OK) == 0) {
      fd_.reset(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
      if (fd_.get() >= 0) return;
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) {
        error_ = errno;
        return;
      }
    }
    name_ = NameTemplate();
    fd_.reset(::mkostemp(name_.data(), O_CLOEXEC));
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
    if (name_.empty()) LinkIn();
    if (::close(fd_.release()) != 0) Fail(errno);
    if (::rename(name_.c_str(), file.c_str()) != 0) Fail(errno);
    name_.clear();
  }

 private:
  // Short: the target's name may be at the limit.
  std::string NameTemplate() const { return (folder_ / ".brisalo-XXXXXX").string(); }

  // Gives the unnamed file a free temporary name, from which it is renamed.
  void LinkIn() {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
    for (int tries = 0; tries < 100; ++tries) {
      // Any free name will do: linkat refuses one that exists.
      std::string name = NameTemplate();
      FillRandomLetters(name.data() + name.size() - 6, 6);
      if (::linkat(fd_.get(), "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0 ||
          ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        name_ = name;
        return;
      }
      if (errno != EEXIST) Fail(errno);
    }
    Fail(EEXIST);
  }

  std::filesystem::path folder_;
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
                const std::function<void(const ByteWriter&)>& produce,
                std::filesystem::path* keptBackup) {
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
        if (size != kUnknownSize) Reserve(temp.fd(), 0, size);
        WritePieces(temp.fd(), size, produce);
        temp.RenameTo(file);
        SyncFolder(folder);
        return 0;
      }
      if (!exists || (temp.error() != EACCES && temp.error() != EPERM)) Fail(temp.error());
    }
    if (size == kUnknownSize) return kSizeNeeded;
    WriteInPlace(inPlace.get(), file, size, produce);
    if (::close(inPlace.release()) != 0) Fail(errno);
    return 0;
  } catch (const Failure& failure) {
    if (keptBackup != nullptr) *keptBackup = failure.backup;
    return failure.error;
  }
}

}  // namespace brisalo::files_detail
