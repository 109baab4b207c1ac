// A fake desktop that presses Esc after its file dialogs.
#pragma once

#include "support/fakedesktop.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <optional>

namespace brisalo::testing {

// Presses Esc on the window's next turn of the event loop.
inline void PostEscape(QWidget* window) {
  QCoreApplication::postEvent(window,
                              new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
}

// A desktop whose file dialogs also press Esc once closed, so that what
// follows the dialog is what Esc stops.
class EscapingDesktop : public FakeDesktop {
 public:
  std::optional<QString> AskFileName(QWidget* owner, const FileDialogRequest& request) override {
    if (escape) PostEscape(owner);
    return FakeDesktop::AskFileName(owner, request);
  }
  bool escape = false;
};

}  // namespace brisalo::testing
