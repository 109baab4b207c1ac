#include "platform/qt/textfile.h"

#include "platform/files.h"
#include "platform/qt/codec.h"
#include "platform/textform.h"

namespace brisalo {

std::string ReadTextFileAsCp936(const std::filesystem::path& file) {
  std::string bytes = ReadTextFile(file);
  // A UTF-16 mark cannot start code page 936 text; its file is read whole.
  const TextEncoding encoding = DetectTextForm(bytes.substr(0, 2)).encoding;
  if (encoding == TextEncoding::kUtf16Le || encoding == TextEncoding::kUtf16Be)
    bytes = ReadWholeFile(file);
  return FileTextToCp936(std::move(bytes));
}

}  // namespace brisalo
