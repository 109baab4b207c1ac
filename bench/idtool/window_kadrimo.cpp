// Kadrimo's real window with many rows: import, run and save through its
// commands (the file dialogs answered by a scripted desktop), then a scroll to
// the last row and an in-place edit there, each timed until the window has
// painted; and the peak memory of it all. Run it on a display, for example
//   xvfb-run -a build/bench/idtool/window_kadrimo 10000000
#include "bench/idtool/benchsupport.h"
#include "idtool/ui/kadrimowindow.h"
#include "platform/qt/desktop.h"
#include "support/fakedesktop.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWindow>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

namespace brisalo {
namespace {

namespace fs = std::filesystem;

constexpr double kAnswerTarget = 500;          // ms, for the scroll and the edit
// Scales with the line count given on the command line: 1,000,000 lines allow 90 MB above the
// window's own memory.
constexpr double kMemoryTargetPerLine = 90.0;  // bytes: 900 MB for ten million lines

// Lets the window do all it was asked to (layout, repaint), then paints it whole.
void Settle(QWidget& window) {
  // Handling one event can post others, so the queue is drained three times. Each pass ends when
  // nothing is pending or after about 100 ms.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
  // repaint() paints before it returns, whereas update() would only post a request and leave the
  // painting outside the measured time.
  window.repaint();
}

// Gives wall time in milliseconds for the step and the settling after it: 2,500,000 ns comes back
// as 2.5.
double Timed(QWidget& window, const std::function<void()>& step) {
  QElapsedTimer timer;
  timer.start();
  step();
  Settle(window);
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

void Key(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
         const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  // sendEvent delivers at once and does not take ownership, so the events can live on the stack.
  QApplication::sendEvent(target, &press);
  QApplication::sendEvent(target, &release);
}

int Check(const fs::path& file, std::size_t lines) {
  testing::FakeDesktop desktop;
  KadrimoWindow window;
  window.show();
  for (int i = 0; i < 200 && !(window.windowHandle() && window.windowHandle()->isExposed()); ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  Settle(window);
  auto* list = window.findChild<QAbstractItemView*>(QStringLiteral("ListView1"));
  auto command = [&window](const char* name) {
    return window.findChild<QAction*>(QLatin1String(name));
  };
  const fs::path out = file.string() + ".out";

  bench::ResetPeakMemory();
  const long base = bench::StatusKiB("VmRSS");
  const double import = Timed(window, [&] {
    desktop.files.push_back(QString::fromStdString(file.string()));
    command("N13")->trigger();
  });
  const double run = Timed(window, [&] { command("ToolButton1")->trigger(); });
  const double save = Timed(window, [&] {
    desktop.files.push_back(QString::fromStdString(out.string()));
    command("N6")->trigger();
  });
  // The user has clicked the first row, then presses Ctrl+End.
  list->setFocus();
  list->setCurrentIndex(list->model()->index(0, 0));
  Settle(window);
  const double scroll = Timed(window, [&] { Key(list, Qt::Key_End, Qt::ControlModifier); });
  const int last = list->currentIndex().row();
  const bool lastShown =
      list->viewport()->rect().intersects(list->visualRect(list->currentIndex()));
  const double edit = Timed(window, [&] {
    Key(list, Qt::Key_F2);
    auto* editor = list->viewport()->findChild<QLineEdit*>();
    if (editor == nullptr) return;
    editor->selectAll();
    Key(editor, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
    Key(editor, Qt::Key_Return);
  });
  const long peak = bench::StatusKiB("VmHWM");
  const std::string edited(window.Session().Entries().Cell(lines - 1, EntryList::kEntry));
  const std::uintmax_t saved = fs::exists(out) ? fs::file_size(out) : 0;
  fs::remove(out);

  const double secondsPerRow = (import + run + save) / 1e3 / static_cast<double>(lines);
  std::printf(
      "%zu lines in the window on \"%s\": import %.0f ms, run %.0f ms, save %.0f ms (%.1f MB "
      "written) = %.0f ns a row\n",
      lines, qPrintable(QGuiApplication::platformName()), import, run, save,
      static_cast<double>(saved) / 1e6, secondsPerRow * 1e9);
  std::printf(
      "after the run: scroll to the last row %.0f ms (row %d current, shown: %s), in-place edit "
      "there %.0f ms (entry now \"%s\") (target <= %.0f ms each)\n",
      scroll, last + 1, lastShown ? "yes" : "no", edit, edited.c_str(), kAnswerTarget);
  std::printf(
      "memory: peak %.1f MB above the %.1f MB of the shown window before the import (target <= "
      "%.0f MB); messages shown: %zu\n",
      static_cast<double>(peak - base) * 1024.0 / 1e6, static_cast<double>(base) * 1024.0 / 1e6,
      static_cast<double>(lines) * kMemoryTargetPerLine / 1e6, desktop.messages.size());
  for (const auto& message : desktop.messages)
    std::printf("  message: %s\n", qPrintable(message.text));
  const bool ok = desktop.messages.empty() && last + 1 == static_cast<int>(lines) && lastShown &&
                  edited == "1" && scroll <= kAnswerTarget && edit <= kAnswerTarget &&
                  static_cast<double>(peak - base) * 1024.0 <=
                      static_cast<double>(lines) * kMemoryTargetPerLine;
  std::printf("%s\n", ok ? "all within the targets" : "NOT within the targets");
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace brisalo

int main(int argc, char** argv) {
  using namespace brisalo;
  // QApplication removes the options it recognises from argv, so the line count is still argv[1]
  // after something like -platform offscreen.
  QApplication app(argc, argv);
  SetApplicationTitle(QStringLiteral("Brisalo - Kadrimo"));
  const std::size_t lines = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10'000'000;
  // The process id keeps simultaneous runs from sharing a file.
  const auto file = std::filesystem::temp_directory_path() /
                    ("window_kadrimo_" + std::to_string(::getpid()) + ".txt");
  bench::MakeImportFile(file, lines);
  const int result = Check(file, lines);
  std::filesystem::remove(file);
  return result;
}
