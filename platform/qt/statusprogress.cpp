#include "platform/qt/statusprogress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QStatusBar>

namespace brisalo {
namespace {

constexpr int kSteps = 1000;
// Time between two repaints while shown: often enough to look alive.
constexpr qint64 kRepaintMs = 40;

bool IsInput(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::StatusTip:
      return true;
    default:
      return false;
  }
}

}  // namespace

StatusProgress::StatusProgress(QMainWindow* window, const ProgressPace& pace)
    : Progress(pace.stride), window_(window), pace_(pace) {
  started_.start();
}

StatusProgress::~StatusProgress() {
  if (!Shown()) return;
  qApp->removeEventFilter(this);
  delete bar_;
  delete label_;
}

bool StatusProgress::Tick(std::uint64_t rows, double fraction) {
  if (!Shown()) {
    if (started_.elapsed() < pace_.delay.count()) return true;
    Show();
  } else if (painted_.elapsed() < kRepaintMs && !restaged_) {
    return !stop_;
  }
  bar_->setValue(static_cast<int>(fraction * kSteps));
  label_->setText(stage_ == Stage::kPacking ? QStringLiteral("正在压缩工作簿……")
                                            : QStringLiteral("已处理 %1 条").arg(rows));
  QApplication::processEvents();
  painted_.start();
  restaged_ = false;
  return !stop_;
}

void StatusProgress::SetStage(Stage stage) {
  stage_ = stage;
  // The next tick shows the new text at once.
  restaged_ = true;
}

void StatusProgress::Show() {
  QStatusBar* status = window_->statusBar();
  // A message in the status bar would hide the widgets below.
  status->clearMessage();
  label_ = new QLabel(status);
  label_->setObjectName(QStringLiteral("ProgressText"));
  bar_ = new QProgressBar(status);
  bar_->setObjectName(QStringLiteral("ProgressBar"));
  bar_->setRange(0, kSteps);
  bar_->setTextVisible(false);
  bar_->setFixedSize(200, qMax(8, status->height() - 6));
  status->addWidget(bar_);
  status->addWidget(label_);
  qApp->installEventFilter(this);
}

bool StatusProgress::eventFilter(QObject* watched, QEvent* event) {
  // A box shown in the middle of the work takes its input as usual.
  if (QApplication::activeModalWidget() != nullptr) return false;
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
    stop_ = true;
  if (event->type() == QEvent::Close && watched->isWidgetType()) {
    // Closing now would pull the window from under the work: not yet.
    event->ignore();
    return true;
  }
  return IsInput(event->type());
}

}  // namespace brisalo
