// The backups of in-place saves: their folder, and those a killed save left.
#pragma once

#include <filesystem>
#include <vector>

namespace brisalo {

// The folder an in-place save keeps the old bytes in while it writes:
// $XDG_STATE_HOME/brisalo when that is an absolute path, else
// ~/.local/state/brisalo. Empty when neither can be told.
std::filesystem::path BackupFolder();

// Backups that a save stopped by a kill left behind. Each is renamed from its
// hidden working name to a visible one, so it is reported once; gives the new
// paths. A backup whose save is still running is left alone.
std::vector<std::filesystem::path> ClaimLeftBackups();

}  // namespace brisalo
