#include "platform/inplace.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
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

StepHook& InstalledStepHook() {
  static StepHook hook;
  return hook;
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

void SyncFolder(int folder) {
  const Descriptor fd(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0 || ::fsync(fd.get()) != 0) Fail(errno);
}

constexpr std::string_view kWorking = ".part";  // a backup still being copied
constexpr std::string_view kComplete = ".bak";
// Beside a complete backup once its save has written every byte: the file's
// identity, size and a sum of the new bytes, then its path. A backup with one
// whose file still holds those bytes was of a save that finished.
constexpr std::string_view kWritten = ".done";

// A sum of the first `size` bytes of the file at `fd`, eight bytes at a step;
// nothing when they cannot all be read.
std::optional<std::uint64_t> SumOf(int fd, std::uint64_t size) {
  static constexpr std::size_t kPiece = 1 << 20;
  const std::unique_ptr<char[]> buffer(new char[kPiece + 8]);
  std::uint64_t sum = 0xcbf29ce484222325u, done = 0;
  while (done < size) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size - done));
    const ssize_t got = ::pread(fd, buffer.get(), want, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    const std::size_t length = static_cast<std::size_t>(got);
    std::memset(buffer.get() + length, 0, 8);
    for (std::size_t at = 0; at < length; at += 8) {
      std::uint64_t word;
      std::memcpy(&word, buffer.get() + at, 8);
      sum = (sum ^ word) * 0x100000001b3u;
      sum ^= sum >> 29;
    }
    done += length;
  }
  return sum ^ size;
}

// The name of the note beside a complete backup.
std::string WrittenName(const std::string& backup) {
  return backup.substr(0, backup.size() - kComplete.size()) + std::string(kWritten);
}

// Whether the note `note` in `folder` tells of a save whose file still holds
// every byte it wrote.
bool SaveFinished(int folder, const std::string& note) {
  const Descriptor fd(::openat(folder, note.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_uid != ::geteuid() || info.st_size > 8192)
    return false;
  std::string text(static_cast<std::size_t>(info.st_size), '\0');
  if (::read(fd.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size())) return false;
  unsigned long long dev = 0, ino = 0, size = 0, sum = 0;
  int used = 0;
  if (std::sscanf(text.c_str(), "%llu %llu %llu %llu\n%n", &dev, &ino, &size, &sum, &used) != 4 ||
      used <= 0)
    return false;
  const std::string path = text.substr(static_cast<std::size_t>(used));
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat now {};
  if (file.get() < 0 || ::fstat(file.get(), &now) != 0 || now.st_dev != dev || now.st_ino != ino ||
      static_cast<unsigned long long>(now.st_size) != size)
    return false;
  const std::optional<std::uint64_t> held = SumOf(file.get(), size);
  return held && *held == sum;
}

// A backup's hidden name: ".<file name>.XXXXXX<ending>". A name cut to fit is
// cut where a UTF-8 character starts.
std::string HiddenName(const std::string& file, std::string_view ending) {
  std::size_t keep = std::min<std::size_t>(file.size(), 200);
  while (keep > 0 && keep < file.size() && (static_cast<unsigned char>(file[keep]) & 0xC0) == 0x80)
    --keep;
  std::string hidden(".");
  hidden.append(file, 0, keep);
  hidden.append(".XXXXXX");
  hidden.append(ending);
  return hidden;
}

// The folder of the backups, opened; refused unless the user owns it and no
// one else may write to it, as another user's files there would pass for the
// user's own, and the user's could be deleted under a running save.
Descriptor OpenBackupFolder(bool create) {
  const std::filesystem::path folder = BackupFolder();
  if (folder.empty()) throw Failure{ENOENT, {}, folder};
  if (create && !MakePrivateFolders(folder)) {
    const Descriptor probe(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    throw Failure{probe.get() < 0 ? errno : EACCES, {}, folder};
  }
  Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) throw Failure{errno, {}, folder};
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) throw Failure{errno, {}, folder};
  if (info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    throw Failure{EPERM, {}, folder, true};
  return fd;
}

// The name a reported backup goes by: "<file>.<date of the save>.bak".
std::string VisibleName(const std::string& hidden, std::time_t saved, int tries) {
  // ".<file>.XXXXXX.bak" less its dot, letters and ending.
  std::string file = hidden.substr(1, hidden.size() - 1 - kComplete.size());
  if (const std::size_t dot = file.rfind('.'); dot != std::string::npos && file.size() - dot == 7)
    file.resize(dot);
  char date[32];
  std::tm local{};
  ::localtime_r(&saved, &local);
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  file.append(".").append(date);
  if (tries > 0) file.append("-").append(std::to_string(tries + 1));
  file.append(kComplete);
  return file;
}

// Renames a complete hidden backup to its visible name, never over another
// file; gives that name, or nothing when none could be given.
std::optional<std::string> MakeVisible(int folder, const std::string& hidden, int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  for (int tries = 0; tries < 100; ++tries) {
    const std::string visible = VisibleName(hidden, info.st_mtime, tries);
    if (::renameat2(folder, hidden.c_str(), folder, visible.c_str(), RENAME_NOREPLACE) == 0)
      return visible;
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

// The old bytes of a file written in place, kept in the user's own folder
// until the write is done; locked while its save runs. They are copied under a
// working name and count as a backup only once complete and synced.
class Backup {
 public:
  explicit Backup(const std::filesystem::path& file)
      : folder_(OpenBackupFolder(true)), file_(file.filename().string()) {
    std::string name = HiddenName(file_, kWorking);
    for (int tries = 0; tries < 100 && fd_.get() < 0; ++tries) {
      FillRandomLetters(name.data() + name.size() - kWorking.size() - 6, 6);
      fd_.reset(::openat(folder_.get(), name.c_str(),
                         O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (fd_.get() < 0 && errno != EEXIST) Fail(errno);
    }
    if (fd_.get() < 0) Fail(EEXIST);
    name_ = name;
    if (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) Fail(errno);
  }
  ~Backup() {
    if (!note_.empty()) ::unlinkat(folder_.get(), note_.c_str(), 0);
    if (!kept_) ::unlinkat(folder_.get(), name_.c_str(), 0);
  }
  Backup(const Backup&) = delete;
  Backup& operator=(const Backup&) = delete;

  // Takes the old bytes from the file the save writes, and makes them and
  // their complete name durable.
  void Take(int file) {
    size_ = CopyAll(file, fd_.get());
    if (::fsync(fd_.get()) != 0) Fail(errno);
    std::string complete = name_;
    complete.replace(complete.size() - kWorking.size(), kWorking.size(), kComplete);
    if (::renameat(folder_.get(), name_.c_str(), folder_.get(), complete.c_str()) != 0) Fail(errno);
    name_ = complete;
    SyncFolder(folder_.get());
  }

  // Notes that every new byte of `file` (open at `fd`, `size` bytes) is written,
  // before they are synced: a save killed from here on finished. Best effort.
  void Written(int fd, const std::filesystem::path& file, std::uint64_t size) noexcept {
    try {
      struct stat info {};
      std::error_code error;
      const std::filesystem::path path = std::filesystem::absolute(file, error);
      const std::optional<std::uint64_t> sum = SumOf(fd, size);
      if (error || !sum || ::fstat(fd, &info) != 0) return;
      const std::string note = WrittenName(name_);
      const Descriptor out(::openat(folder_.get(), note.c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (out.get() < 0) return;
      note_ = note;
      const std::string text = std::to_string(info.st_dev) + " " + std::to_string(info.st_ino) +
                               " " + std::to_string(size) + " " + std::to_string(*sum) + "\n" +
                               path.string();
      if (::write(out.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        ::unlinkat(folder_.get(), note.c_str(), 0);
    } catch (...) {
      // Without the note, a kill from here on names the backup: no harm.
    }
  }

  // Puts the old bytes back into `fd`; false when that fails, and the backup
  // stays, under its visible name where it can be given one.
  bool PutBack(int fd) noexcept {
    try {
      if (CopyAll(fd_.get(), fd) != size_) Fail(EIO);
      if (::ftruncate(fd, static_cast<off_t>(size_)) != 0) Fail(errno);
      if (::fsync(fd) != 0) Fail(errno);
      return true;
    } catch (const Failure&) {
      kept_ = true;
      // Named in the failure's message: a start must not report it again.
      if (name_.ends_with(kComplete)) {
        if (const auto visible = MakeVisible(folder_.get(), name_, fd_.get())) name_ = *visible;
      }
      return false;
    }
  }

  std::filesystem::path path() const { return BackupFolder() / name_; }

 private:
  Descriptor folder_;
  std::string file_;
  Descriptor fd_;
  std::string name_;
  std::string note_;  // the note that the new bytes are written, once made
  std::uint64_t size_ = 0;
  bool kept_ = false;
};

// Gives back space reserved beyond the file's end: truncating to the size it
// has drops what was reserved past it.
void Release(int fd) noexcept {
  struct stat info {};
  if (::fstat(fd, &info) == 0) std::ignore = ::ftruncate(fd, info.st_size);
}

}  // namespace

void FillRandomLetters(char* out, std::size_t count) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[16] = {};
  if (count > sizeof bytes || ::getrandom(bytes, count, 0) != static_cast<ssize_t>(count))
    Fail(EIO);
  for (std::size_t i = 0; i < count; ++i) out[i] = kLetters[bytes[i] % (sizeof kLetters - 1)];
}

void Reserve(int fd, int mode, std::uint64_t size) {
  if (size == 0) return;
  if (::fallocate(fd, mode, 0, static_cast<off_t>(size)) == 0) return;
  if (errno != EOPNOTSUPP && errno != ENOSYS) Fail(errno);
}

void SetWriteFaultForTesting(WriteFault fault) { InstalledFault() = std::move(fault); }

void SetStepHookForTesting(StepHook hook) { InstalledStepHook() = std::move(hook); }

void AtStep(SaveStep step) {
  if (const StepHook& hook = InstalledStepHook()) hook(step);
}

// The bytes written between two starts of their way to the disk.
constexpr std::uint64_t kFlushStep = std::uint64_t{8} << 20;

void WritePieces(int fd, std::uint64_t size,
                 const std::function<void(const ByteWriter&)>& produce) {
  std::uint64_t written = 0;
  // Bytes before this offset are on their way to the disk: the sync at the end
  // then waits for the last of them only, not for all.
  std::uint64_t flushing = 0;
  std::optional<int> failed;
  const ByteWriter write = [&](std::string_view piece) {
    if (failed) Fail(*failed);
    if (piece.size() > size - written) failed = EIO;  // more than announced: stop before it
    if (!failed) {
      try {
        WriteAt(fd, piece, written);
        written += piece.size();
        if (written - flushing >= kFlushStep) {
          // Only a start: a failure shows at the sync.
          ::sync_file_range(fd, static_cast<off_t>(flushing),
                            static_cast<off_t>(written - flushing), SYNC_FILE_RANGE_WRITE);
          flushing = written;
        }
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
  // The old bytes are read through `fd`: a file that may not be read has no backup.
  if ((::fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDWR) Fail(EACCES);
  Reserve(fd, FALLOC_FL_KEEP_SIZE, size);
  std::optional<Backup> backup;
  try {
    AtStep(SaveStep::kBeforeBackup);
    try {
      backup.emplace(file);
      backup->Take(fd);
    } catch (Failure& failure) {
      // The file is as it was; the folder of the backups is what failed.
      if (failure.backupFolder.empty()) failure.backupFolder = BackupFolder();
      throw;
    }
  } catch (...) {
    Release(fd);
    throw;
  }
  try {
    WritePieces(fd, size, produce);
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) Fail(errno);
    backup->Written(fd, file, size);
    AtStep(SaveStep::kAfterWrite);
    if (::fsync(fd) != 0) Fail(errno);
  } catch (const Failure& failure) {
    const bool back = backup->PutBack(fd);
    Release(fd);
    if (!back) throw Failure{failure.error, backup->path()};
    throw;
  } catch (...) {
    const bool back = backup->PutBack(fd);
    Release(fd);
    if (!back) throw Failure{EIO, backup->path()};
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

namespace {

// "<file>.<yyyy-mm-dd>.bak" or "<file>.<yyyy-mm-dd>-<n>.bak": a backup already reported.
bool IsReportedName(std::string_view name) {
  if (name.empty() || name[0] == '.' || !name.ends_with(".bak")) return false;
  name.remove_suffix(4);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view date = name.substr(dot + 1);
  if (date.size() < 10) return false;
  for (std::size_t i = 0; i < date.size(); ++i) {
    const bool dash = i == 4 || i == 7 || (i == 10 && date.size() > 11);
    if (dash ? date[i] != '-' : (date[i] < '0' || date[i] > '9')) return false;
  }
  return true;
}

constexpr std::time_t kKeptReported = 30 * 24 * 60 * 60;

}  // namespace

std::vector<std::filesystem::path> ClaimLeftBackups() {
  std::vector<std::filesystem::path> claimed;
  const std::filesystem::path path = BackupFolder();
  std::optional<files_detail::Descriptor> folder;
  try {
    folder.emplace(files_detail::OpenBackupFolder(false));
  } catch (const files_detail::Failure&) {
    return claimed;  // none, or not the user's alone: nothing there is reported
  }
  std::vector<std::string> names;
  {
    const int listed = ::openat(folder->get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listed < 0 ? nullptr : ::fdopendir(listed);
    if (dir == nullptr) {
      if (listed >= 0) ::close(listed);
      return claimed;
    }
    while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
    ::closedir(dir);
  }
  const std::time_t now = std::time(nullptr);
  for (const std::string& name : names) {
    const bool working = name.size() > 6 && name[0] == '.' && name.ends_with(".part");
    const bool left = name.size() > 5 && name[0] == '.' && name.ends_with(".bak");
    const bool reported = IsReportedName(name);
    // A note without its backup: the save ended between removing the two.
    if (name.size() > 6 && name[0] == '.' && name.ends_with(".done")) {
      const std::string backup = name.substr(0, name.size() - 5) + ".bak";
      if (std::find(names.begin(), names.end(), backup) == names.end())
        ::unlinkat(folder->get(), name.c_str(), 0);
      continue;
    }
    if (!working && !left && !reported) continue;
    const files_detail::Descriptor fd(
        ::openat(folder->get(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != ::geteuid())
      continue;
    // A save that still runs holds its backup's lock.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    if (working || (reported && now - info.st_mtime > kKeptReported)) {
      ::unlinkat(folder->get(), name.c_str(), 0);
    } else if (left) {
      // The save wrote every byte before it was killed: nothing was lost.
      const std::string note = files_detail::WrittenName(name);
      if (files_detail::SaveFinished(folder->get(), note)) {
        ::unlinkat(folder->get(), name.c_str(), 0);
      } else if (const auto visible = files_detail::MakeVisible(folder->get(), name, fd.get())) {
        claimed.push_back(path / *visible);
      }
      ::unlinkat(folder->get(), note.c_str(), 0);
    }
  }
  return claimed;
}

}  // namespace brisalo
