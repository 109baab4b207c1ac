// Where user.ini is and how a value is written into it.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "text/messageencoding.h"

namespace brisalo {

// "Unable to write to <full path>", in UTF-8 like the path.
class IniError : public std::runtime_error, public MessageIn<MessageEncoding::kUtf8> {
 public:
  using std::runtime_error::runtime_error;
};

// Writes one value into user.ini: beside the program file, or, in builds made
// for a system-wide install, in the user's configuration folder (made when
// missing).
void WriteUserIni(const std::string& section, const std::string& key, const std::string& value);
// <config home>/brisalo/user.ini from the values of XDG_CONFIG_HOME and HOME
// (null when unset): XDG_CONFIG_HOME when it is an absolute path, otherwise
// HOME/.config. Nothing when neither gives an absolute folder.
std::optional<std::filesystem::path> ConfigUserIniPath(const char* xdgConfigHome, const char* home);
// Makes the missing folders above `file`, private to the user, then writes
// the value as WriteProfileString does. Throws IniError for the file.
void WriteProfileStringMakingFolders(const std::filesystem::path& file, const std::string& section,
                                     const std::string& key, const std::string& value);
// Writes one value into a profile (INI) file, the way the Windows profile
// writer does, and replaces the file atomically.
void WriteProfileString(const std::filesystem::path& file, const std::string& section,
                        const std::string& key, const std::string& value);

}  // namespace brisalo
