// The encoding of an exception's message. The project's own exceptions
// declare it beside their standard base, so the error box decodes their
// what() as written instead of guessing: some code page 936 texts are also
// valid UTF-8 and would be misread.
#pragma once

namespace brisalo {

enum class MessageEncoding { kUtf8, kCp936 };

class DeclaredEncoding {
 public:
  virtual ~DeclaredEncoding() = default;
  virtual MessageEncoding encoding() const noexcept = 0;
};

// Mixed into an exception class whose messages are all in `encoding`.
template <MessageEncoding encoding_>
class MessageIn : public DeclaredEncoding {
 public:
  MessageEncoding encoding() const noexcept override { return encoding_; }
};

}  // namespace brisalo
