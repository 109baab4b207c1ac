// The about box, found for tests.
#pragma once

#include "shell/ui/aboutbox.h"

#include <QApplication>
#include <QWidget>

namespace brisalo::testing {

// The about box CreateAboutBox made, or nullptr when none was made or its
// owner is gone. Tests that make a box of their own do not ask while it lives.
inline AboutBox* TheAboutBox() {
  for (QWidget* widget : QApplication::allWidgets()) {
    if (auto* box = qobject_cast<AboutBox*>(widget)) return box;
  }
  return nullptr;
}

}  // namespace brisalo::testing
