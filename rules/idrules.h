// The identity-card number rules on whole strings.
#pragma once

#include <stdexcept>
#include <string>

#include "text/messageencoding.h"

namespace brisalo {

// Raised when a character is not a decimal digit where a digit is converted:
// "'<c>' is not a valid integer value", the character a byte of the entry's
// code page 936 text.
class ConversionError : public std::runtime_error, public MessageIn<MessageEncoding::kCp936> {
 public:
  explicit ConversionError(char character);
};

// True when the text is exactly `length` bytes and all but its last byte are
// ASCII digits; the last byte is not examined.
bool IsDigitShape(const std::string& text, int length);
// The 18-character form of a 15-digit number, or "9" for a wrong shape.
// Throws ConversionError when the 15th character is not a digit.
std::string Upgrade15To18(const std::string& text);
// "1" valid, "0" wrong date or check character, "9" wrong shape. Where the
// check character is x, an upper-case X is valid too.
std::string CheckIdNumber(const std::string& text);

}  // namespace brisalo
