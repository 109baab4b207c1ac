// Code page 936 bytes to and from QString.
#pragma once

#include <QString>
#include <QValidator>

#include <cstddef>
#include <string>
#include <string_view>

namespace brisalo {

// The one conversion between the core's code page 936 bytes and the widgets'
// Unicode. The user-defined area maps to the private use area and back. Any
// size converts: the converter underneath takes a few hundred megabytes at most,
// so a large text goes through it in pieces of at most `piece` bytes (or
// characters), cut only between characters.
inline constexpr std::size_t kCodecPiece = std::size_t{64} << 20;
QString FromCp936(std::string_view bytes, std::size_t piece = kCodecPiece);
// Characters the code page cannot hold become "?".
std::string ToCp936(const QString& text, std::size_t piece = kCodecPiece);
// True when every character of the text has a code page 936 form.
bool FitsCp936(const QString& text);
// The text as it will be stored: unencodable characters replaced by "?".
QString ToCp936Shape(const QString& text);

// Shows a character that code page 936 cannot hold as "?" the moment it is typed,
// and keeps a one-line box to one line when text with line breaks is pasted.
class Cp936Validator : public QValidator {
  Q_OBJECT
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override;
};

}  // namespace brisalo
