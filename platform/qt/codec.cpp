#include "platform/qt/codec.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace brisalo {
namespace {

constexpr const char* kCodePage = "windows-936";

// Where a piece of code page text of about `piece` bytes from `bytes`' start
// may end: after a byte below 0x30, which no double-byte character holds, or,
// in a stretch without one, after the last whole character of a forward reading.
std::size_t Cp936PieceEnd(std::string_view bytes, std::size_t piece) {
  if (bytes.size() <= piece) return bytes.size();
  for (std::size_t end = piece; end > piece / 2; --end) {
    if (static_cast<unsigned char>(bytes[end - 1]) < 0x30) return end;
  }
  std::size_t end = 0;
  while (end < piece) {
    const auto byte = static_cast<unsigned char>(bytes[end]);
    const std::size_t size = byte >= 0x81 && byte <= 0xFE ? 2 : 1;
    if (end + size > piece) break;
    end += size;
  }
  return end > 0 ? end : piece;
}

QString Decode(std::string_view bytes) {
  QStringDecoder decoder(kCodePage, QStringConverter::Flag::Stateless);
  return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

}  // namespace

QString FromCp936(std::string_view bytes, std::size_t piece) {
  piece = std::max<std::size_t>(piece, 2);
  if (bytes.size() <= piece) return Decode(bytes);
  QString text;
  // Sized once for all of it: a character takes at least one byte.
  text.reserve(static_cast<qsizetype>(bytes.size()));
  while (!bytes.empty()) {
    const std::size_t end = Cp936PieceEnd(bytes, piece);
    text += Decode(bytes.substr(0, end));
    bytes.remove_prefix(end);
  }
  return text;
}

std::string ToCp936(const QString& text, std::size_t piece) {
  std::string bytes;
  const qsizetype step = static_cast<qsizetype>(std::max<std::size_t>(piece, 2));
  for (qsizetype at = 0; at < text.size();) {
    qsizetype end = std::min(text.size(), at + step);
    // A surrogate pair stays in one piece.
    if (end < text.size() && text[end - 1].isHighSurrogate()) --end;
    QStringEncoder encoder(kCodePage, QStringConverter::Flag::Stateless);
    const QByteArray part = encoder.encode(QStringView(text).mid(at, end - at));
    bytes.append(part.constData(), static_cast<std::size_t>(part.size()));
    at = end;
  }
  return bytes;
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

}  // namespace brisalo
