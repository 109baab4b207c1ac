#include "shell/userini.h"

#include <new>
#include <system_error>

#include "platform/files.h"
#include "shell/profiletext.h"

namespace brisalo {
namespace {

[[noreturn]] void ThrowUnableToWrite(const std::filesystem::path& file) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(file, error);
  throw IniError("Unable to write to " + (error ? file : full.lexically_normal()).string());
}

}  // namespace

void WriteProfileString(const std::filesystem::path& file, const std::string& section,
                        const std::string& key, const std::string& value) {
  try {
    std::error_code error;
    const auto type = std::filesystem::status(file, error).type();
    const bool exists = type != std::filesystem::file_type::not_found;
    if (exists && error) ThrowUnableToWrite(file);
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
  const std::filesystem::path folder = ProgramDirectory();
  if (folder.empty()) throw IniError("Unable to write to user.ini");
  WriteProfileString(folder / "user.ini", section, key, value);
}

}  // namespace brisalo
