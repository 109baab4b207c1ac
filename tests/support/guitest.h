// The application object and the helpers of the window tests.
#pragma once

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStringList>

#include "support/filesizelimit.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace brisalo::testing {

// One application object for the whole test program. It lives until the
// process ends: destroyed among the statics, it crashes on exit.
inline void EnsureApplication() {
  if (qApp) return;
  static int argc = 1;
  static char name[] = "brisalo_test";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

inline void PutFile(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// A menu's item captions in order, "-" for a separator.
inline QStringList MenuTexts(const QMenu* menu) {
  QStringList items;
  for (const QAction* action : menu->actions())
    items << (action->isSeparator() ? QStringLiteral("-") : action->text());
  return items;
}

}  // namespace brisalo::testing
