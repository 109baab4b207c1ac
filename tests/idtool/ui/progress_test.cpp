// Long commands in the window: progress in the status bar, Esc, and results
// that do not depend on either. The delay is injected, so nothing here is timed.
#include "idtool/ui/kadrimowindow.h"

#include "fixtures.h"

#include "platform/files.h"
#include "support/escapingdesktop.h"
#include "support/guitest.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

namespace brisalo {
namespace {

namespace fs = std::filesystem;
using testing::EnsureApplication;
using testing::EscapingDesktop;
using testing::Fixture;
using testing::PostEscape;
using testing::PutFile;

class KadrimoProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApplication();
    ASSERT_TRUE(dir_.isValid());
    window_ = std::make_unique<KadrimoWindow>();
    PutFile(Path("in.txt"), Fixture("import.txt"));
  }

  fs::path Path(const char* name) { return fs::path(dir_.path().toStdString()) / name; }
  void Trigger(const char* command) {
    QAction* action = window_->findChild<QAction*>(QLatin1String(command));
    ASSERT_NE(action, nullptr) << command;
    action->trigger();
  }
  void WithFile(const char* command, const fs::path& file) {
    desktop_.files.push_back(QString::fromStdString(file.string()));
    Trigger(command);
  }
  int Rows() { return window_->findChild<QTableView*>("ListView1")->model()->rowCount(); }
  QString StatusText() { return window_->statusBar()->currentMessage(); }
  // Shows progress from the first tick of every command on.
  void AtOnce() { window_->SetProgressPace({std::chrono::milliseconds(0), 1}); }

  EscapingDesktop desktop_;
  QTemporaryDir dir_;
  std::unique_ptr<KadrimoWindow> window_;
};

TEST_F(KadrimoProgressTest, ShownProgressLeavesRowsFlagAndBytesAsWithout) {
  AtOnce();
  QStringList seen;
  // Records what the status bar shows while the next command works.
  const auto look = [&] {
    QTimer::singleShot(0, window_.get(), [&] {
      const auto* bar = window_->findChild<QProgressBar*>("ProgressBar");
      const auto* text = window_->findChild<QLabel*>("ProgressText");
      seen << (bar && text && !bar->isHidden() ? text->text() : QStringLiteral("none"));
    });
  };
  look();
  WithFile("N13", Path("in.txt"));
  EXPECT_EQ(Rows(), 8);
  EXPECT_EQ(window_->HasUnrunRows(), 1);
  look();
  Trigger("ToolButton1");
  EXPECT_EQ(window_->HasUnrunRows(), 0);
  look();
  WithFile("N6", Path("out.txt"));
  EXPECT_TRUE(desktop_.messages.empty());
  EXPECT_EQ(ReadWholeFile(Path("out.txt")), Fixture("expected-export.txt"));
  ASSERT_EQ(seen.size(), 3);
  for (const QString& text : seen) EXPECT_TRUE(text.startsWith("已处理 ")) << text.toStdString();
  // Gone once the work is done.
  EXPECT_EQ(window_->findChild<QProgressBar*>("ProgressBar"), nullptr);
}

TEST_F(KadrimoProgressTest, EscStopsAnImportWithNothingAdded) {
  Trigger("ToolButton5");
  Trigger("ToolButton1");
  AtOnce();
  PostEscape(window_.get());
  WithFile("N13", Path("in.txt"));
  EXPECT_EQ(Rows(), 1);
  EXPECT_EQ(window_->HasUnrunRows(), 0);
  EXPECT_TRUE(desktop_.messages.empty());
  WithFile("N13", Path("in.txt"));  // Esc was for that import only
  EXPECT_EQ(Rows(), 9);
}

TEST_F(KadrimoProgressTest, EscStopsASaveAndTheOldFileStaysWhole) {
  WithFile("N13", Path("in.txt"));
  Trigger("ToolButton1");
  PutFile(Path("out.txt"), "old contents\r\n");
  AtOnce();
  desktop_.escape = true;
  desktop_.answers.push_back(BoxResult::Yes);  // to replacing it
  WithFile("N6", Path("out.txt"));
  EXPECT_EQ(ReadWholeFile(Path("out.txt")), "old contents\r\n");
  EXPECT_EQ(StatusText(), "已停止，原文件未改动。");
  EXPECT_EQ(std::distance(fs::directory_iterator(Path("")), fs::directory_iterator()), 2);
  // Esc before the dialog stops Save there: no dialog, nothing written.
  desktop_.escape = false;
  PostEscape(window_.get());
  WithFile("N6", Path("out.txt"));
  EXPECT_EQ(desktop_.dialogs.size(), 2u);  // the import's and the first save's
  EXPECT_EQ(ReadWholeFile(Path("out.txt")), "old contents\r\n");
  EXPECT_EQ(desktop_.messages.size(), 1u);  // the question
  desktop_.files.clear();
  desktop_.answers.push_back(BoxResult::Yes);
  WithFile("N6", Path("out.txt"));
  EXPECT_EQ(ReadWholeFile(Path("out.txt")), Fixture("expected-export.txt"));
  EXPECT_EQ(StatusText(),
            "已保存 8 条到“" + QString::fromStdString(Path("out.txt").string()) + "”。");
}

TEST_F(KadrimoProgressTest, EscDoesNotStopARun) {
  WithFile("N13", Path("in.txt"));
  AtOnce();
  PostEscape(window_.get());
  Trigger("ToolButton1");
  EXPECT_EQ(window_->HasUnrunRows(), 0);
  for (int row = 0; row < 8; ++row)
    EXPECT_TRUE(window_->Session().Entries().HasResults(static_cast<std::size_t>(row)));
}

// The workbook export shows its rows, then the packing of the workbook with its
// own text; Esc there stops it too, the old workbook kept.
TEST_F(KadrimoProgressTest, TheWorkbookExportShowsItsPackingAndEscStopsItThere) {
  // Long enough that the packing lasts past a repaint of the bar.
  std::string many;
  for (int copy = 0; copy < 8000; ++copy) many += Fixture("import.txt");
  PutFile(Path("in.txt"), many);
  WithFile("N13", Path("in.txt"));
  Trigger("ToolButton1");
  PutFile(Path("out.xlsx"), "old workbook");
  AtOnce();
  QStringList seen;
  bool escape = false;
  QTimer look;
  look.setInterval(0);
  QObject::connect(&look, &QTimer::timeout, [&] {
    const auto* text = window_->findChild<QLabel*>("ProgressText");
    if (text == nullptr) return;
    if (seen.isEmpty() || seen.back() != text->text()) seen << text->text();
    if (escape && text->text() == QStringLiteral("正在压缩工作簿……")) {
      PostEscape(window_.get());
      escape = false;
    }
  });
  look.start();
  desktop_.answers.push_back(BoxResult::Yes);  // to replacing a file it did not write
  WithFile("NXlsx", Path("out.xlsx"));
  ASSERT_EQ(desktop_.messages.size(), 1u);
  ASSERT_GE(seen.size(), 2);
  EXPECT_TRUE(seen.front().startsWith("已处理 ")) << seen.front().toStdString();
  EXPECT_EQ(seen.back(), "正在压缩工作簿……");
  EXPECT_TRUE(ReadWholeFile(Path("out.xlsx")) != "old workbook");

  PutFile(Path("out.xlsx"), "old workbook");
  escape = true;
  WithFile("NXlsx", Path("out.xlsx"));
  EXPECT_FALSE(escape);                     // pressed while packing
  EXPECT_EQ(desktop_.messages.size(), 1u);  // the file it wrote last is not asked about
  EXPECT_TRUE(ReadWholeFile(Path("out.xlsx")) == "old workbook");
}

}  // namespace
}  // namespace brisalo
