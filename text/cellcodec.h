// A thread's converters between UTF-8 and code page 936, reused cell after cell.
#pragma once

#include "text/codepage.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace brisalo {

// A thread's converters, opened once and used cell after cell. The last text
// converted each way is kept with its form, as a column often repeats a text.
class CellCodec {
 public:
  static CellCodec& OfThread() {
    thread_local CellCodec codec;
    return codec;
  }

  // The forms are valid until the next conversion the same way.
  std::string_view ToUtf8(std::string_view cp936) { return toUtf8_.Convert(cp936); }
  std::string_view ToCodePage(std::string_view utf8) { return toCodePage_.Convert(utf8); }
  // Code page 936 with the GB 18030 form of what it lacks, for text written out.
  std::string_view ToGbkText(std::string_view utf8) { return toGbkText_.Convert(utf8); }

 private:
  class Way {
   public:
    explicit Way(CodePageStream::Direction direction) : stream_(UnicodeForm::kUtf8, direction) {}
    std::string_view Convert(std::string_view text) {
      if (!known_ || text != from_) {
        known_ = false;
        // A long text is not kept past its use: one a thread would add up.
        if (to_.capacity() > kKeptText) std::string().swap(to_);
        if (from_.capacity() > kKeptText) std::string().swap(from_);
        to_.clear();
        stream_.Convert(text, to_, true);
        if (text.size() > kKeptText) return to_;
        from_.assign(text);
        known_ = true;
      }
      return to_;
    }

   private:
    static constexpr std::size_t kKeptText = 4096;
    CodePageStream stream_;
    std::string from_, to_;
    bool known_ = false;
  };

  Way toUtf8_{CodePageStream::Direction::kFromCodePage};
  Way toCodePage_{CodePageStream::Direction::kToCodePage};
  Way toGbkText_{CodePageStream::Direction::kToGbkText};
};

}  // namespace brisalo
