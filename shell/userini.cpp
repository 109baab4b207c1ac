#include "shell/userini.h"

#include <cstdlib>
#include <new>
#include <system_error>

#include "platform/files.h"
#include "shell/profiletext.h"

namespace brisalo {
namespace {

constexpr std::uintmax_t kLargestProfile = 4 << 20;

[[noreturn]] void ThrowUnableToWrite(const std::filesystem::path& file) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(file, error);
  throw IniError("Unable to write to " + (error ? file : full.lexically_normal()).string());
}

}  // namespace

std::optional<std::filesystem::path> ConfigUserIniPath(const char* xdgConfigHome,
                                                       const char* home) {
  std::filesystem::path base;
  if (xdgConfigHome != nullptr && std::filesystem::path(xdgConfigHome).is_absolute()) {
    base = xdgConfigHome;
  } else if (home != nullptr && std::filesystem::path(home).is_absolute()) {
    base = std::filesystem::path(home) / ".config";
  } else {
    return std::nullopt;
  }
  return base / "brisalo" / "user.ini";
}

void WriteProfileStringMakingFolders(const std::filesystem::path& file, const std::string& section,
                                     const std::string& key, const std::string& value) {
  if (!MakePrivateFolders(file.parent_path())) ThrowUnableToWrite(file);
  WriteProfileString(file, section, key, value);
}

void WriteProfileString(const std::filesystem::path& file, const std::string& section,
                        const std::string& key, const std::string& value) {
  try {
    std::error_code error;
    const auto type = std::filesystem::status(file, error).type();
    const bool exists = type != std::filesystem::file_type::not_found;
    if (exists && error) ThrowUnableToWrite(file);
    // A settings file is a few lines; one of megabytes is not read into memory and rewritten.
    if (exists && type == std::filesystem::file_type::regular &&
        std::filesystem::file_size(file, error) > kLargestProfile)
      ThrowUnableToWrite(file);
    // A missing file starts empty; any other file must be read whole, or it would be lost.
    const std::string text = exists ? ReadWholeFile(file) : std::string();
    WriteFileAtomically(file, WithProfileValue(text, section, key, value));
  } catch (const FileOpenError&) {
    ThrowUnableToWrite(file);
  } catch (const FileCreateError&) {
    ThrowUnableToWrite(file);
  } catch (const std::bad_alloc&) {
    ThrowUnableToWrite(file);
  }
}

void WriteUserIni(const std::string& section, const std::string& key, const std::string& value) {
#ifdef BRISALO_STAMP_IN_CONFIG_DIR
  // Installed system-wide, the program's folder is not the user's to write.
  const auto file = ConfigUserIniPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  if (!file) throw IniError("Unable to write to ~/.config/brisalo/user.ini");
  WriteProfileStringMakingFolders(*file, section, key, value);
#else
  // Never the working directory: without the program's folder the stamp fails.
  const std::filesystem::path folder = ProgramDirectory();
  if (folder.empty()) throw IniError("Unable to write to user.ini");
  WriteProfileString(folder / "user.ini", section, key, value);
#endif
}

}  // namespace brisalo
