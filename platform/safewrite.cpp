#include "platform/safewrite.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>

#include "platform/backups.h"
#include "platform/descriptor.h"
#include "platform/inplace.h"

namespace brisalo::files_detail {
namespace {

// The rule the kernel keeps for links it follows itself: in a sticky folder
// anyone may write to, a link is followed only when it is the user's own or
// the folder owner's, so that no one can plant one for another user's write.
void CheckPlantedLink(int folder, const struct stat& link) {
  struct stat where {};
  if (::fstat(folder, &where) != 0) Fail(errno);
  const bool open = (where.st_mode & S_ISVTX) && (where.st_mode & S_IWOTH);
  if (open && link.st_uid != ::geteuid() && link.st_uid != where.st_uid) Fail(EACCES);
}

// What a save writes to: the folder that holds the name, the name in it, and,
// when the name holds a file, that file open for writing and what it is.
struct Target {
  std::filesystem::path path;  // the file a write through the given path reaches
  Descriptor folder;
  std::string name;
  Descriptor file;
  struct stat info {};
};

// Finds and opens the target. Each name is opened once, relative to its
// folder and without following a link, and every decision is taken from what
// was opened: a name changed meanwhile can steer the save nowhere the checks
// did not allow. Links are followed as open() would follow them, under the
// planted-link rule; a dangling one names the file to create.
Target OpenTarget(const std::filesystem::path& given) {
  Target target;
  target.path = given;
  for (int looks = 0; looks <= 40; ++looks) {  // the kernel's own limit of links
    std::filesystem::path folder = target.path.parent_path();
    if (folder.empty()) folder = ".";
    target.name = target.path.filename().string();
    if (target.name.empty()) Fail(EISDIR);
    target.folder.reset(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (target.folder.get() < 0) Fail(errno);
    // Nothing is opened for reading or writing here, so no pipe or device is touched.
    const Descriptor seen(
        ::openat(target.folder.get(), target.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (seen.get() < 0) {
      if (errno == ENOENT) return target;
      Fail(errno);
    }
    struct stat info {};
    if (::fstat(seen.get(), &info) != 0) Fail(errno);
    if (S_ISLNK(info.st_mode)) {
      CheckPlantedLink(target.folder.get(), info);
      // The link that was checked is the one read.
      char to[PATH_MAX];
      const ssize_t length = ::readlinkat(seen.get(), "", to, sizeof to);
      if (length < 0) Fail(errno);
      if (static_cast<std::size_t>(length) >= sizeof to) Fail(ENAMETOOLONG);
      const std::filesystem::path next(std::string(to, static_cast<std::size_t>(length)));
      target.path = next.is_absolute() ? next : folder / next;
      continue;
    }
    // Pipes, devices, sockets and folders are never replaced nor opened.
    if (S_ISDIR(info.st_mode)) Fail(EISDIR);
    if (!S_ISREG(info.st_mode)) Fail(EINVAL);
    AtStep(SaveStep::kBeforeOpen);
    // Opened as an ordinary write would open it: a read-only file is refused
    // here. Readable too where it may be, for a write in place to back it up.
    constexpr int kFlags = O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    target.file.reset(::openat(target.folder.get(), target.name.c_str(), O_RDWR | kFlags));
    if (target.file.get() < 0 && errno == EACCES)
      target.file.reset(::openat(target.folder.get(), target.name.c_str(), O_WRONLY | kFlags));
    if (target.file.get() < 0) {
      // Now a link, or gone: the name changed since it was looked at; look again.
      if (errno == ELOOP || errno == ENOENT || errno == ENXIO) continue;
      Fail(errno);
    }
    if (::fstat(target.file.get(), &target.info) != 0) Fail(errno);
    if (target.info.st_dev == info.st_dev && target.info.st_ino == info.st_ino) return target;
    target.file.reset(-1);  // another file came under the name meanwhile
  }
  Fail(ELOOP);
}

// Whether a new file may be renamed over `old` in `folder`: the folder takes
// new names, and a sticky folder lets only the owners (or root) replace it.
bool CanReplace(int folder, const struct stat& old) {
  struct stat info {};
  if (::fstat(folder, &info) != 0) return false;
  if (::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0) return false;
  const uid_t self = ::geteuid();
  return !(info.st_mode & S_ISVTX) || self == 0 || self == old.st_uid || self == info.st_uid;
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

// A temporary file in the target's folder, removed unless it was renamed into
// place. Where the file system allows, it has no name until it is complete, so
// a killed save leaves nothing behind; a named one is noted before it exists,
// and locked while the save runs.
class TempFile {
 public:
  // `folder` is open on `folderPath`, which names it for the note.
  TempFile(int folder, const std::filesystem::path& folderPath)
      : folder_(folder), folderPath_(folderPath) {
    // Linking it in later goes through /proc when this process may not link by descriptor.
    if (unnamedTempFiles && ::access("/proc/self/fd", X_OK) == 0) {
      fd_.reset(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
      if (fd_.get() >= 0) return;
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) {
        error_ = errno;
        return;
      }
    }
    for (int tries = 0; tries < 100; ++tries) {
      std::string name = FreeName();
      note_.emplace(folderPath / name);
      fd_.reset(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         0600));
      if (fd_.get() >= 0) {
        ::flock(fd_.get(), LOCK_EX);
        name_ = name;
        return;
      }
      if (errno != EEXIST) break;
    }
    error_ = errno;
    note_.reset();
  }
  ~TempFile() {
    if (!name_.empty()) ::unlinkat(folder_, name_.c_str(), 0);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  int fd() const { return fd_.get(); }
  int error() const { return error_; }

  void RenameTo(const std::string& name) {
    if (::fsync(fd_.get()) != 0) Fail(errno);
    if (name_.empty()) LinkIn();
    AtStep(SaveStep::kBeforeRename);
    if (::close(fd_.release()) != 0) Fail(errno);
    if (::renameat(folder_, name_.c_str(), folder_, name.c_str()) != 0) Fail(errno);
    name_.clear();
    note_.reset();
  }

 private:
  // Short: the target's name may be at the limit.
  static std::string FreeName() {
    std::string name = ".brisalo-XXXXXX";
    FillRandomLetters(name.data() + name.size() - 6, 6);
    return name;
  }

  // Gives the unnamed file a free temporary name, from which it is renamed.
  // Between the two it is a named one: locked and noted, as those are, so that
  // a kill there leaves nothing the next start keeps.
  void LinkIn() {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
    ::flock(fd_.get(), LOCK_EX);
    for (int tries = 0; tries < 100; ++tries) {
      // Any free name will do: linkat refuses one that exists.
      std::string name = FreeName();
      note_.emplace(folderPath_ / name);
      if (::linkat(fd_.get(), "", folder_, name.c_str(), AT_EMPTY_PATH) == 0 ||
          ::linkat(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        name_ = name;
        return;
      }
      const int error = errno;
      note_.reset();
      if (error != EEXIST) Fail(error);
    }
    Fail(EEXIST);
  }

  int folder_;
  std::filesystem::path folderPath_;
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

void SyncFolder(int folder) {
  // The rename is done; a folder that cannot be synced does not undo it.
  const Descriptor fd(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

// A file replaced by a rename is freed when its last descriptor closes, page
// by page: for a large one, as long as a good part of writing it. The save
// is done by then, so the descriptor is closed on a thread of its own.
constexpr off_t kCloseApartBytes = off_t{4} << 20;

void CloseReplaced(Descriptor file, const struct stat& info) {
  if (file.get() < 0 || info.st_size < kCloseApartBytes) return;
  try {
    std::thread([fd = file.get()] { ::close(fd); }).detach();
    file.release();  // the thread's now, closed or not yet
  } catch (const std::system_error&) {
    // No thread to be had: closed here after all.
  }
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
    const Target target = OpenTarget(given);
    // A new file needs a folder that takes it.
    if (target.file.get() < 0 &&
        ::faccessat(target.folder.get(), ".", W_OK | X_OK, AT_EACCESS) != 0)
      Fail(errno);
    return 0;
  } catch (const Failure& failure) {
    return failure.error;
  }
}

int WriteSafely(const std::filesystem::path& given, std::uint64_t size,
                const std::function<void(const ByteWriter&)>& produce, Failure* failed) {
  try {
    Target target = OpenTarget(given);
    const bool exists = target.file.get() >= 0;
    // Replacing would cut a hard link or is not allowed here: write in place.
    if (!exists || (target.info.st_nlink <= 1 && CanReplace(target.folder.get(), target.info))) {
      TempFile temp(target.folder.get(), target.path.parent_path());
      if (temp.fd() >= 0) {
        CopyOwnerAndMode(temp.fd(), exists ? &target.info : nullptr);
        // No reserve: a full disk fails this write and leaves the old file whole.
        WritePieces(temp.fd(), size, produce);
        temp.RenameTo(target.name);
        SyncFolder(target.folder.get());
        CloseReplaced(std::move(target.file), target.info);
        return 0;
      }
      if (!exists || (temp.error() != EACCES && temp.error() != EPERM)) Fail(temp.error());
    }
    if (size == kUnknownSize) return kSizeNeeded;
    WriteInPlace(target.file.get(), target.path, size, produce);
    if (::close(target.file.release()) != 0) Fail(errno);
    return 0;
  } catch (const Failure& failure) {
    if (failed != nullptr) *failed = failure;
    return failure.error;
  }
}

}  // namespace brisalo::files_detail
