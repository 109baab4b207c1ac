#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace brisalo {

// "Unable to write to <full path>"
class IniError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes one value into user.ini beside the program file.
void WriteUserIni(const std::string& section, const std::string& key, const std::string& value);
// Writes one value into a profile (INI) file, the way the Windows profile
// writer does, and replaces the file atomically.
void WriteProfileString(const std::filesystem::path& file, const std::string& section,
                        const std::string& key, const std::string& value);

}  // namespace brisalo
