// Fenlowa's list window with a million numbers: the list opened through the
// main window's command (the file dialog answered by a scripted desktop),
// timed until the window has painted. Run it on a display, for example
//   xvfb-run -a build/bench/phonetool/window_fenlowa 1000000
#include "phonetool/ui/lookupwindow.h"
#include "phonetool/ui/phonelistwindow.h"
#include "platform/files.h"
#include "support/fakedesktop.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace brisalo {
namespace {

namespace fs = std::filesystem;

constexpr double kOpenTargetMs = 2000;

// Half mobile numbers, every fifth of them written "+86 138 1234 5678", half fixed lines.
std::string ListBytes(std::size_t lines) {
  // The fixed seed makes each run build the same list, so timings can be compared.
  std::mt19937 random(5);
  const auto digit = [&] { return static_cast<char>('0' + random() % 10); };
  static const char* const areas[] = {"010", "021", "0571", "0755", "020", "028"};
  std::string bytes;
  // A plain line takes 13 bytes with its line end and a spaced one 19. With one spaced line in ten
  // the average is 13.6, so 16 a line covers a long list without regrowth.
  bytes.reserve(lines * 16);
  for (std::size_t i = 0; i < lines; ++i) {
    // Eleven characters and no terminator, so each append below has to pass a length.
    char number[11];
    std::size_t at = 0;
    if (i % 2 == 0) {
      number[at++] = '1';
      number[at++] = static_cast<char>('3' + random() % 7);
    } else {
      for (const char* area = areas[random() % 6]; *area != '\0'; ++area) number[at++] = *area;
    }
    while (at < sizeof number) number[at++] = digit();
    // Multiples of ten are even, so the spaced form falls on mobile numbers only.
    if (i % 10 == 0) {
      bytes.append("+86 ").append(number, 3).append(" ").append(number + 3, 4).append(" ");
      bytes.append(number + 7, 4);
    } else {
      bytes.append(number, sizeof number);
    }
    bytes += "\r\n";
  }
  return bytes;
}

// The result is 0 when the table's model holds as many rows as lines were written, else 1. A
// missed time target is printed but does not change it.
int Measure(std::size_t lines) {
  const fs::path file = fs::temp_directory_path() / ("fenlowa-list-" + std::to_string(getpid()));
  WriteFileAtomically(file, ListBytes(lines));
  testing::FakeDesktop desktop;
  LookupWindow window;
  window.show();
  // Lets the main window show and settle before the timer starts, so that its own first painting
  // is not counted.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
  // The scripted dialog answers with this path, so it must be queued before the command is
  // triggered.
  desktop.files.push_back(QString::fromStdString(file.string()));
  QElapsedTimer timer;
  timer.start();
  window.findChild<QAction*>(QStringLiteral("NList"))->trigger();
  PhoneListWindow* list = window.ListWindow();
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
  // repaint() paints at once instead of queueing an update, which keeps the painting inside the
  // measured time.
  list->repaint();
  const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  const int rows = list->findChild<QTableView*>(QStringLiteral("PhoneList"))->model()->rowCount();
  fs::remove(file);
  std::printf("List of %d numbers opened and painted in %.0f ms (target <= %.0f): %s\n", rows, ms,
              kOpenTargetMs, ms <= kOpenTargetMs ? "met" : "missed");
  return rows == static_cast<int>(lines) ? 0 : 1;
}

}  // namespace
}  // namespace brisalo

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::size_t lines = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
  return brisalo::Measure(lines);
}
