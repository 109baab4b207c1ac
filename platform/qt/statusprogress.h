// Progress of long work shown in a window's status bar, with Esc to stop it.
#pragma once

#include "platform/progress.h"

#include <QElapsedTimer>
#include <QObject>

#include <chrono>
#include <cstdint>

class QLabel;
class QMainWindow;
class QProgressBar;

namespace brisalo {

// When long work starts to show, and how often it reports; tests make both small.
struct ProgressPace {
  std::chrono::milliseconds delay{500};
  std::uint64_t stride = Progress::kDefaultStride;
};

// Shows long work's progress in a window's status bar, a bar and "已处理 N 条"
// (or "正在压缩工作簿……" while a workbook is packed),
// once the work has lasted the pace's delay; work that ends sooner shows
// nothing. While shown it keeps the window painted, holds back the user's
// input (a click or key must not start another command in the middle of this
// one) and takes Esc as a request to stop. One lives for one piece of work.
class StatusProgress : public QObject, public Progress {
  Q_OBJECT
 public:
  StatusProgress(QMainWindow* window, const ProgressPace& pace);
  ~StatusProgress() override;

  bool Tick(std::uint64_t rows, double fraction) override;
  void SetStage(Stage stage) override;
  bool Shown() const { return bar_ != nullptr; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Show();

  QMainWindow* window_;
  ProgressPace pace_;
  QElapsedTimer started_;
  QElapsedTimer painted_;
  QProgressBar* bar_ = nullptr;
  QLabel* label_ = nullptr;
  bool stop_ = false;
  Stage stage_ = Stage::kRows;
  bool restaged_ = false;
};

}  // namespace brisalo
