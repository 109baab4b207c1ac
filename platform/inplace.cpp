#include "platform/inplace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "platform/backups.h"
#include "platform/descriptor.h"
#include "platform/safewrite.h"

namespace brisalo {
namespace files_detail {
namespace {

WriteFault& InstalledFault() {
  static WriteFault fault;
  return fault;
}

// Writes all of `data` at `offset`, through the test fault when one is set.
void WriteAt(int fd, std::string_view data, std::uint64_t offset) {
  if (const WriteFault& fault = InstalledFault()) {
    if (const int error = fault(offset, data.size())) Fail(error);
  }
  while (!data.empty()) {
    const ssize_t put = ::pwrite(fd, data.data(), data.size(), static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) Fail(errno);
    data.remove_prefix(static_cast<std::size_t>(put));
    offset += static_cast<std::uint64_t>(put);
  }
}

// Copies `from` (read from its offset 0) to `to` from its offset 0; gives the bytes copied.
std::uint64_t CopyAll(int from, int to) {
  static constexpr std::size_t kPiece = 1 << 20;
  const std::unique_ptr<char[]> buffer(new char[kPiece]);
  std::uint64_t done = 0;
  for (;;) {
    const ssize_t got = ::pread(from, buffer.get(), kPiece, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Fail(errno);
    if (got == 0) return done;
    WriteAt(to, std::string_view(buffer.get(), static_cast<std::size_t>(got)), done);
    done += static_cast<std::uint64_t>(got);
  }
}

void SyncFolderOf(const std::filesystem::path& file) {
  const Descriptor fd(::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0 || ::fsync(fd.get()) != 0) Fail(errno);
}

// The backup's hidden working name: ".<file name>.XXXXXX.bak". A name cut to fit
// is cut where a UTF-8 character starts.
std::string WorkingName(const std::filesystem::path& file) {
  std::string name = file.filename().string();
  std::size_t keep = std::min<std::size_t>(name.size(), 200);
  while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
    --keep;
  std::string working(".");
  working.append(name, 0, keep);
  working.append(".XXXXXX.bak");
  return working;
}

// The old bytes of a file written in place, kept in the user's own folder
// until the write is done; locked while its save runs.
class Backup {
 public:
  explicit Backup(const std::filesystem::path& file) {
    const std::filesystem::path folder = BackupFolder();
    if (folder.empty()) Fail(ENOENT);
    if (!MakePrivateFolders(folder)) Fail(EACCES);
    std::string name = (folder / WorkingName(file)).string();
    fd_.reset(::mkostemps(name.data(), 4, O_CLOEXEC));
    if (fd_.get() < 0) Fail(errno);
    path_ = name;
    if (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) Fail(errno);
  }
  ~Backup() {
    if (!kept_) ::unlink(path_.c_str());
  }
  Backup(const Backup&) = delete;
  Backup& operator=(const Backup&) = delete;

  // Takes the old bytes, and makes them and their name durable.
  void Take(const std::filesystem::path& file) {
    const Descriptor old(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (old.get() < 0) Fail(errno);
    size_ = CopyAll(old.get(), fd_.get());
    if (::fsync(fd_.get()) != 0) Fail(errno);
    SyncFolderOf(path_);
  }

  // Puts the old bytes back into `fd`; false when that fails, and the backup stays.
  bool PutBack(int fd) noexcept {
    try {
      if (CopyAll(fd_.get(), fd) != size_) Fail(EIO);
      if (::ftruncate(fd, static_cast<off_t>(size_)) != 0) Fail(errno);
      if (::fsync(fd) != 0) Fail(errno);
      return true;
    } catch (const Failure&) {
      kept_ = true;
      return false;
    }
  }

  const std::filesystem::path& path() const { return path_; }

 private:
  Descriptor fd_;
  std::filesystem::path path_;
  std::uint64_t size_ = 0;
  bool kept_ = false;
};

}  // namespace

void Reserve(int fd, int mode, std::uint64_t size) {
  if (size == 0) return;
  if (::fallocate(fd, mode, 0, static_cast<off_t>(size)) == 0) return;
  if (errno != EOPNOTSUPP && errno != ENOSYS) Fail(errno);
}

void SetWriteFaultForTesting(WriteFault fault) { InstalledFault() = std::move(fault); }

void WritePieces(int fd, std::uint64_t size,
                 const std::function<void(const ByteWriter&)>& produce) {
  std::uint64_t written = 0;
  std::optional<int> failed;
  const ByteWriter write = [&](std::string_view piece) {
    if (failed) Fail(*failed);
    if (piece.size() > size - written) failed = EIO;  // more than announced: stop before it
    if (!failed) {
      try {
        WriteAt(fd, piece, written);
        written += piece.size();
      } catch (const Failure& failure) {
        failed = failure.error;
      }
    }
    if (failed) Fail(*failed);
  };
  produce(write);
  if (failed) Fail(*failed);  // the producer caught the failure and went on
  if (size != kUnknownSize && written != size) Fail(EIO);
}

void WriteInPlace(int fd, const std::filesystem::path& file, std::uint64_t size,
                  const std::function<void(const ByteWriter&)>& produce) {
  // Held until `fd` closes; another save of this file, here or elsewhere, is refused.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) Fail(errno == EWOULDBLOCK ? EBUSY : errno);
  Reserve(fd, FALLOC_FL_KEEP_SIZE, size);
  Backup backup(file);
  backup.Take(file);
  try {
    WritePieces(fd, size, produce);
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) Fail(errno);
    if (::fsync(fd) != 0) Fail(errno);
  } catch (const Failure& failure) {
    if (!backup.PutBack(fd)) throw Failure{failure.error, backup.path()};
    throw;
  } catch (...) {
    if (!backup.PutBack(fd)) throw Failure{EIO, backup.path()};
    throw;
  }
}

}  // namespace files_detail

std::filesystem::path BackupFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && std::filesystem::path(state).is_absolute())
    return std::filesystem::path(state) / "brisalo";
  const char* home = std::getenv("HOME");
  if (home != nullptr && std::filesystem::path(home).is_absolute())
    return std::filesystem::path(home) / ".local" / "state" / "brisalo";
  return {};
}

std::vector<std::filesystem::path> ClaimLeftBackups() {
  std::vector<std::filesystem::path> claimed;
  const std::filesystem::path folder = BackupFolder();
  std::error_code error;
  if (folder.empty() || !std::filesystem::is_directory(folder, error)) return claimed;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() < 6 || name[0] != '.' || !name.ends_with(".bak")) continue;
    const files_detail::Descriptor fd(
        ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    // A save that still runs holds its backup's lock.
    if (fd.get() < 0 || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    const std::filesystem::path visible = folder / name.substr(1);
    if (::rename(entry.path().c_str(), visible.c_str()) == 0) claimed.push_back(visible);
  }
  return claimed;
}

}  // namespace brisalo
