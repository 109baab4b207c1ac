#include "platform/safewrite.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>
#include <tuple>

#include "platform/backups.h"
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

// Set by tests to make the named temporary file that file systems without
// unnamed files get.
bool unnamedTempFiles = true;

// The start of the notes of named temporary files in the backup folder.
constexpr char kTempNote[] = "temp-";

// Notes the path of a named temporary file in the backup folder while it
// lives, so that the next start can remove one that a killed save left (it
// has the size of the whole file). Best effort: without the folder, no note.
class TempNote {
 public:
  explicit TempNote(const std::filesystem::path& temp) {
    const std::filesystem::path folder = BackupFolder();
    if (folder.empty() || !MakePrivateFolders(folder)) return;
    std::string name = (folder / kTempNote).string() + "XXXXXX";
    const Descriptor fd(::mkostemp(name.data(), O_CLOEXEC));
    if (fd.get() < 0) return;
    std::error_code error;
    const std::string text = std::filesystem::absolute(temp, error).string();
    if (error || ::write(fd.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      ::unlink(name.c_str());
      return;
    }
    note_ = name;
  }
  ~TempNote() {
    if (!note_.empty()) ::unlink(note_.c_str());
  }
  TempNote(const TempNote&) = delete;
  TempNote& operator=(const TempNote&) = delete;

 private:
  std::string note_;
};

// A temporary file beside the target, removed unless it was renamed into place.
// Where the file system allows, it has no name until it is complete, so a
// killed save leaves nothing behind.
class TempFile {
 public:
  explicit TempFile(const std::filesystem::path& folder) : folder_(folder) {
    // Linking it in later goes through /proc when this process may not link by descriptor.
    if (unnamedTempFiles && ::access("/proc/self/fd", X_OK) == 0) {
      fd_.reset(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
      if (fd_.get() >= 0) return;
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) {
        error_ = errno;
        return;
      }
    }
    // Noted before it exists, and locked while the save runs.
    for (int tries = 0; tries < 100; ++tries) {
      name_ = NameTemplate();
      FillRandomLetters(name_.data() + name_.size() - 6, 6);
      note_.emplace(name_);
      fd_.reset(::open(name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
      if (fd_.get() >= 0) {
        ::flock(fd_.get(), LOCK_EX);
        return;
      }
      if (errno != EEXIST) break;
    }
    error_ = errno;
    name_.clear();
    note_.reset();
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
    note_.reset();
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
  std::optional<TempNote> note_;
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

// The file a write through `given` reaches, checked: opened for writing when it
// exists, its folder given. Throws Failure.
struct Target {
  std::filesystem::path file;
  std::filesystem::path folder;
  bool exists = false;
  struct stat old {};
  Descriptor inPlace;
};

void OpenTarget(const std::filesystem::path& given, Target& target) {
  target.file = Resolve(given);
  target.folder = target.file.parent_path();
  if (target.folder.empty()) target.folder = ".";
  struct stat& old = target.old;
  const std::filesystem::path& file = target.file;
  const bool exists = target.exists = ::stat(file.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) Fail(errno);
  // Pipes, devices, sockets and folders are never replaced nor opened.
  if (exists && S_ISDIR(old.st_mode)) Fail(EISDIR);
  if (exists && !S_ISREG(old.st_mode)) Fail(EINVAL);

  // Opened as an ordinary write would open it: a read-only file is refused here.
  if (!exists) {
    // A new file needs a folder that takes it.
    struct stat where {};
    if (::stat(target.folder.c_str(), &where) != 0) Fail(errno);
    if (!S_ISDIR(where.st_mode)) Fail(ENOTDIR);
    if (::faccessat(AT_FDCWD, target.folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) Fail(errno);
    return;
  }
  target.inPlace.reset(::open(file.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (target.inPlace.get() < 0) Fail(errno);
  if (::fstat(target.inPlace.get(), &old) != 0) Fail(errno);
  if (!S_ISREG(old.st_mode)) Fail(EINVAL);
}

}  // namespace

void SetUnnamedTempFilesForTesting(bool allowed) { unnamedTempFiles = allowed; }

int RemoveLeftTempFiles() {
  const std::filesystem::path folder = BackupFolder();
  std::error_code error;
  if (folder.empty() || !std::filesystem::is_directory(folder, error)) return 0;
  int removed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().filename().string().rfind(kTempNote, 0) != 0) continue;
    std::string temp;
    {
      const Descriptor note(::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
      struct stat info {};
      if (note.get() < 0 || ::fstat(note.get(), &info) != 0 || info.st_uid != ::geteuid() ||
          !S_ISREG(info.st_mode) || info.st_size > 4096)
        continue;
      temp.resize(static_cast<std::size_t>(info.st_size));
      if (::read(note.get(), temp.data(), temp.size()) != static_cast<ssize_t>(temp.size()))
        continue;
    }
    // Only a hidden working name of the user's own, and none a running save holds.
    const std::string name = std::filesystem::path(temp).filename().string();
    if (name.size() != 15 || name.rfind(".brisalo-", 0) != 0) continue;
    const Descriptor fd(::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (fd.get() >= 0) {
      if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
          ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        continue;
      if (::unlink(temp.c_str()) == 0) ++removed;
    } else if (errno != ENOENT) {
      continue;
    }
    ::unlink(entry.path().c_str());
  }
  return removed;
}

int CheckTarget(const std::filesystem::path& given) {
  try {
    Target target;
    OpenTarget(given, target);
    return 0;
  } catch (const Failure& failure) {
    return failure.error;
  }
}

int WriteSafely(const std::filesystem::path& given, std::uint64_t size,
                const std::function<void(const ByteWriter&)>& produce,
                std::filesystem::path* keptBackup) {
  try {
    Target target;
    OpenTarget(given, target);
    const std::filesystem::path& file = target.file;
    const std::filesystem::path& folder = target.folder;
    const bool exists = target.exists;
    const struct stat& old = target.old;
    Descriptor& inPlace = target.inPlace;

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
    WriteInPlace(inPlace.get(), file, size, produce);
    if (::close(inPlace.release()) != 0) Fail(errno);
    return 0;
  } catch (const Failure& failure) {
    if (keptBackup != nullptr) *keptBackup = failure.backup;
    return failure.error;
  }
}

}  // namespace brisalo::files_detail
