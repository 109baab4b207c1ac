/*
 * Turns the results of the core rule functions, a filled buffer or a single character, into
 * strings for callers.
 */
#include "rules/idrules.h"

#include "rules/idcore.h"

namespace brisalo {

namespace {

std::string ConversionMessage(char character) {
  std::string message = "'";
  message += character;
  message += "' is not a valid integer value";
  return message;
}

}  // namespace

ConversionError::ConversionError(char character)
    : std::runtime_error(ConversionMessage(character)) {}

bool IsDigitShape(const std::string& text, int length) { return IsDigitShapeView(text, length); }

std::string Upgrade15To18(const std::string& text) {
  char number[18];
  if (!Upgrade15To18Into(text, number)) return "9";
  // The 18 characters fill the buffer and leave no room for a terminating NUL, so the length is
  // passed.
  return std::string(number, sizeof number);
}

std::string CheckIdNumber(const std::string& text) {
  return std::string(1, CheckIdNumberCode(text));
}

}  // namespace brisalo
