// A private, locked work folder in the temporary folder.
#pragma once

#include <filesystem>

#include "platform/descriptor.h"

namespace brisalo {

// A private folder in the temporary folder for the working files of one long
// write: only its user may enter it, and it is locked while it lives, so that
// the start-up sweep of another process leaves it alone. Removed with all it
// holds when it goes. Throws FileCreateError naming the temporary folder.
class WorkFolder {
 public:
  WorkFolder();
  ~WorkFolder();
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The temporary folder it lives in, which a failure there names.
  const std::filesystem::path& base() const { return base_; }

 private:
  std::filesystem::path base_;
  std::filesystem::path path_;
  files_detail::Descriptor lock_;
};

// Removes the work folders a killed process of this user left in the
// temporary folder: those that carry the mark of one and that no running
// process holds locked. Gives how many.
int RemoveLeftWorkFolders();

}  // namespace brisalo
