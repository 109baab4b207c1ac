// The one guard every command handler runs inside, and its error box.
#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <string_view>

class QWidget;

namespace brisalo {

// The default error box: error icon, OK, the application title as caption and
// the message with a full stop added where it has none ("." or "。").
void ShowDefaultError(QWidget* owner, const QString& message);
// An exception's message in the encoding the exception declares; one of another
// kind (the standard library's, a library's) is read as UTF-8 where it is valid
// UTF-8 and as code page 936 otherwise.
QString ErrorMessage(const std::exception& error);
QString ErrorMessage(std::string_view what);

// Runs a command; an exception that escapes it ends the command and shows the
// default error box. Nothing escapes this call.
void Guarded(QWidget* owner, const std::function<void()>& command) noexcept;

// A slot that runs the command guarded, for connecting to signals.
template <class Command>
auto GuardedSlot(QWidget* owner, Command command) {
  return [owner, command = std::move(command)] { Guarded(owner, command); };
}

}  // namespace brisalo
