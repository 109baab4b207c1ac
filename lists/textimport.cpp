/*
 * Loads a text list into one buffer and, unless it is code page text already, converts it within
 * that buffer.
 */
#include "lists/textimport.h"

#include "platform/files.h"
#include "text/codepage.h"
#include "text/textform.h"

#include <functional>
#include <optional>

namespace brisalo {

ListText ReadListText(const std::filesystem::path& file, Progress* progress,
                      std::uint64_t (*memoryFor)(std::uint64_t bytes)) {
  ListText text;
  LargeTextRead how;
  how.progress = progress;
  how.stoppedAtNul = &text.stoppedAtNul;
  how.utf16Nul = true;
  how.memoryFor = memoryFor;
  text.bytes = ReadLargeTextFile(file, how);
  if (DetectTextForm(text.bytes.view()).encoding == TextEncoding::kCodePage) return text;
  std::function<void(double)> converted;
  // Declared out here because `converted` reports through it until the conversion ends.
  std::optional<ProgressStage> converting;
  if (progress != nullptr) {
    converting.emplace(*progress, 0.5, 0.25);
    converted = TicksOf(&*converting);
  }
  // The result overwrites the text, so the buffer is then cut to the returned length.
  text.bytes.resize(FileTextToCodePage(text.bytes.data(), text.bytes.size(), converted));
  text.done = 0.75;
  return text;
}

}  // namespace brisalo
