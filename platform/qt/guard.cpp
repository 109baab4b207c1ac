/*
 * Turns what a command throws into an error box: Guarded catches it, ErrorMessage decodes its text
 * and ShowDefaultError shows it.
 */
#include "platform/qt/guard.h"

#include "platform/qt/codec.h"
#include "platform/qt/desktop.h"
#include "text/messageencoding.h"

#include <QStringDecoder>

namespace brisalo {

QString ErrorMessage(std::string_view what) {
  // Stateless makes a sequence cut off at the end an error, not input held for a next call.
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  // Storing into a QString runs the decoding now, before hasError() is asked.
  QString text = utf8.decode(QByteArrayView(what.data(), static_cast<qsizetype>(what.size())));
  if (!utf8.hasError()) return text;
  return FromCp936(what);
}

QString ErrorMessage(const std::exception& error) {
  const auto* declared = dynamic_cast<const DeclaredEncoding*>(&error);
  if (declared == nullptr) return ErrorMessage(std::string_view(error.what()));
  switch (declared->encoding()) {
    case MessageEncoding::kCp936:
      return FromCp936(error.what());
    case MessageEncoding::kUtf8:
      break;
  }
  // Invalid bytes become replacement characters; a declared encoding gets no fallback.
  return QString::fromUtf8(error.what());
}

void ShowDefaultError(QWidget* owner, const QString& message) {
  QString text = message;
  // A Chinese message ends with its own full stop.
  if (!text.endsWith(QLatin1Char('.')) && !text.endsWith(QChar(0x3002))) text += QLatin1Char('.');
  CurrentDesktop().ShowMessage(owner, ApplicationTitle(), text, BoxIcon::Error, BoxButtons::Ok);
}

void Guarded(QWidget* owner, const std::function<void()>& command) noexcept {
  // The inner handlers can throw too, and an exception leaving a noexcept function would end the
  // program.
  try {
    try {
      command();
    } catch (const std::exception& error) {
      ShowDefaultError(owner, ErrorMessage(error));
    } catch (...) {
      ShowDefaultError(owner, QStringLiteral("Unexpected error"));
    }
  } catch (...) {
    // The error box itself failed; the window must stay usable regardless.
  }
}

}  // namespace brisalo
