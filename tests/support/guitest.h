#pragma once

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStringList>

#include <sys/resource.h>

#include <csignal>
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

// Makes writes past a few bytes fail, even for a privileged user, while it lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved_;
    small.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

}  // namespace brisalo::testing
