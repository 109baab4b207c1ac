#include "platform/workfolder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>
#include <system_error>

#include "platform/files.h"

namespace brisalo {
namespace {

namespace fs = std::filesystem;
using files_detail::Descriptor;

constexpr char kPrefix[] = "brisalo-";
// Marks a folder as one of these, so that no folder of the user's that only
// looks like one is ever swept.
constexpr char kMark[] = ".brisalo-work";
// How old an unmarked, empty folder of the name must be to be taken for a
// killed write's, in seconds.
constexpr std::time_t kUnmarkedAge = 60;
// mkdtemp's six letters.
constexpr std::size_t kNameLength = sizeof kPrefix - 1 + 6;

fs::path UsableTemporaryFolder() {
  std::error_code error;
  fs::path base = TemporaryFolder(error);
  if (error) {
    std::error_code ignored;
    throw FileCreateErrorFor(base, fs::exists(base, ignored) ? error.value() : ENOENT);
  }
  return base;
}

}  // namespace

WorkFolder::WorkFolder() : base_(UsableTemporaryFolder()) {
  std::string name = (base_ / kPrefix).string() + "XXXXXX";
  // mkdtemp makes it with owner-only access.
  if (::mkdtemp(name.data()) == nullptr) throw FileCreateErrorFor(base_, errno);
  path_ = name;
  lock_.reset(::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (lock_.get() < 0 || ::flock(lock_.get(), LOCK_EX | LOCK_NB) != 0 ||
      Descriptor(::openat(lock_.get(), kMark, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600))
              .get() < 0) {
    const int error = errno;
    ::rmdir(path_.c_str());
    throw FileCreateErrorFor(base_, error);
  }
}

WorkFolder::~WorkFolder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

int RemoveLeftWorkFolders() {
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  if (error) return 0;
  int removed = 0;
  for (fs::directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.size() != kNameLength || name.rfind(kPrefix, 0) != 0) continue;
    // Only the user's own folders, never through a link, and none a running write holds.
    const Descriptor folder(
        ::open(it->path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (folder.get() < 0 || ::fstat(folder.get(), &info) != 0 || info.st_uid != ::geteuid())
      continue;
    if (::faccessat(folder.get(), kMark, F_OK, AT_SYMLINK_NOFOLLOW) != 0) {
      // Killed between making it and marking it: empty, and a while ago, as a
      // write that runs marks its folder at once. rmdir takes only an empty one.
      if (std::time(nullptr) - info.st_mtime > kUnmarkedAge && ::rmdir(it->path().c_str()) == 0)
        ++removed;
      continue;
    }
    if (::flock(folder.get(), LOCK_EX | LOCK_NB) != 0) continue;
    std::error_code ignored;
    if (fs::remove_all(it->path(), ignored) > 0 && !ignored) ++removed;
  }
  return removed;
}

}  // namespace brisalo
