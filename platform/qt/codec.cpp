#include "platform/qt/codec.h"

#include "platform/textform.h"

#include <QStringDecoder>
#include <QStringEncoder>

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

std::string FileTextToCp936(std::string bytes) {
  const TextForm form = DetectTextForm(bytes);
  if (form.encoding == TextEncoding::kCodePage) return bytes;
  const auto encoding = form.encoding == TextEncoding::kUtf8      ? QStringConverter::Utf8
                        : form.encoding == TextEncoding::kUtf16Le ? QStringConverter::Utf16LE
                                                                  : QStringConverter::Utf16BE;
  QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
  const std::string_view text = std::string_view(bytes).substr(form.markSize);
  QString decoded =
      decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
  bytes = {};  // the file's bytes go before the converted ones are made
  return ToCp936(decoded);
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
