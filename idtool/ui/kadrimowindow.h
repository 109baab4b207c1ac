#pragma once

#include "idtool/idtool.h"
#include "platform/qt/filedialog.h"
#include "platform/qt/statusprogress.h"
#include "platform/workbook.h"

#include <QMainWindow>

#include <array>
#include <cstddef>

class QAction;
class QMenuBar;

namespace brisalo {

class EntryListModel;
class EntryListView;

// Kadrimo's main window, Form1: the entry list, its run, import and export.
class KadrimoWindow : public QMainWindow {
  Q_OBJECT
 public:
  // FormCreate: builds the window, then writes the version stamp.
  explicit KadrimoWindow(QWidget* parent = nullptr);
  ~KadrimoWindow() override;

  // The unrun flag (the window's Tag).
  int Tag() const { return tool_.Tag(); }
  const IdTool& Tool() const { return tool_; }

  void ToolButton5Click();  // New entry
  void ToolButton9Click();  // Clear
  void ToolButton3Click();  // Import
  void ToolButton4Click();  // Save
  void ToolButton1Click();  // Run
  void N11Click();          // Exit

  // When long commands start to show their progress.
  void SetProgressPace(const ProgressPace& pace) { pace_ = pace; }
  // Export as an Excel workbook.
  void NXlsxClick();
  // The data rows a sheet of the workbook takes; tests use a few.
  void SetSheetRows(std::size_t rows) { sheetRows_ = rows; }

 protected:
  bool event(QEvent* event) override;

 private:
  // The File and Options menus.
  void BuildMenus(QMenuBar* menus);
  RunOptions CheckedOptions() const;
  void DropSummary();
  // Save and the workbook export refuse with a warning while rows are unrun.
  bool RefusedUnrun();

  IdTool tool_;
  FileDialog openfile_;
  FileDialog saveFile_;
  FileDialog workbookFile_;
  QAction* maskNumbers_ = nullptr;
  std::size_t sheetRows_ = kSheetRowLimit - 1;
  EntryListModel* model_ = nullptr;
  EntryListView* listView1_ = nullptr;
  std::array<QAction*, 5> options_{};
  QAction* regionHistory_ = nullptr;
  // The run summary, shown in the status bar until rows are added or removed.
  QString summary_;
  ProgressPace pace_;
};

}  // namespace brisalo
