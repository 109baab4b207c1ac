#pragma once

#include <filesystem>
#include <string>

namespace brisalo {

// Reads a text list file as code page 936 bytes (FileTextToCp936): a UTF-8 or
// UTF-16 file is converted, a code page 936 file is taken as it stands. Stops at
// the first NUL, after the conversion for UTF-16, whose characters hold NUL
// bytes. Throws FileOpenError.
std::string ReadTextFileAsCp936(const std::filesystem::path& file);

}  // namespace brisalo
