#include "platform/qt/codec.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace brisalo {
namespace {
constexpr const char* kCodePage = "windows-936";
}

QString FromCp936(std::string_view bytes) {
  QStringDecoder decoder(kCodePage, QStringConverter::Flag::Stateless);
  return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string ToCp936(const QString& text) {
  QStringEncoder encoder(kCodePage, QStringConverter::Flag::Stateless);
  const QByteArray bytes = encoder.encode(text);
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void Cp936ToUtf8(std::string_view bytes, std::string& utf8) {
  // Bytes below 0x80 are the same characters in both: most cells need no decoder.
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; })) {
    utf8.assign(bytes);
    return;
  }
  const QByteArray converted = FromCp936(bytes).toUtf8();
  utf8.assign(converted.constData(), static_cast<std::size_t>(converted.size()));
}

bool FitsCp936(const QString& text) {
  QStringEncoder encoder(kCodePage, QStringConverter::Flag::Stateless);
  // encode() converts lazily: the bytes must be taken for the error to show.
  const QByteArray bytes = encoder.encode(text);
  (void)bytes;
  return !encoder.hasError();
}

QString ToCp936Shape(const QString& text) {
  if (FitsCp936(text)) return text;
  return FromCp936(ToCp936(text));
}

QValidator::State Cp936Validator::validate(QString& input, int& pos) const {
  // A one-line box keeps what comes before the first line break, as a pasted
  // line break must not split one entry into two lines of a file.
  for (qsizetype i = 0; i < input.size(); ++i) {
    if (input[i] == QLatin1Char('\r') || input[i] == QLatin1Char('\n')) {
      input.truncate(i);
      pos = std::min<int>(pos, static_cast<int>(i));
      break;
    }
  }
  if (!FitsCp936(input)) {
    const qsizetype before = input.size();
    input = ToCp936Shape(input);
    // A surrogate pair becomes one "?", so the cursor moves back with it.
    pos = std::max<int>(0, pos - static_cast<int>(before - input.size()));
  }
  return Acceptable;
}

void Cp936Validator::fixup(QString& input) const { input = ToCp936Shape(input); }

}  // namespace brisalo
