// Kadrimo's main window.
#pragma once

#include "idtool/listsession.h"
#include "lists/ui/listfiles.h"
#include "shell/ui/commandtable.h"
#include "shell/ui/toolwindow.h"

#include <array>
#include <cstddef>
#include <vector>

class QAction;
class QLabel;
class QMenuBar;

namespace brisalo {

class EntryListModel;
class EntryListView;

// Kadrimo's main window, Form1: the entry list, its run, import and export.
class KadrimoWindow : public ToolWindow {
  Q_OBJECT
 public:
  // FormCreate: builds the window, then writes the version stamp.
  explicit KadrimoWindow(QWidget* parent = nullptr);
  ~KadrimoWindow() override;

  // "Kadrimo" and its version.
  static ToolIdentity Identity();

  // Whether rows added since the last run or clear are unrun (the window's Tag).
  bool HasUnrunRows() const { return session_.HasUnrunRows(); }
  const EntryListSession& Session() const { return session_; }

  // The buttons and menu items that run a command of this window, by object name.
  static const std::vector<Command<KadrimoWindow>>& CommandTable();

  void NewEntry();
  void ClearEntries();
  void ImportFile();
  void SaveResults();
  void RunChecks();

  // When long commands start to show their progress.
  void SetProgressPace(const ProgressPace& pace) { files_.pace = pace; }
  // Exports as an Excel workbook.
  void SaveWorkbook();
  // The data rows a sheet of the workbook takes; tests use a few.
  void SetSheetRows(std::size_t rows) { files_.sheetRows = rows; }

 protected:
  bool event(QEvent* event) override;
  // Rows added, edited or run since the last Save or export.
  bool HasUnsavedWork() const override { return unsaved_ && !session_.Entries().Empty(); }

 private:
  // The File and Options menus.
  void BuildMenus(QMenuBar* menus, const CommandActions& commands);
  RunOptions CheckedOptions() const;
  void DropSummary();
  // Shows a text in the status bar until the list changes, as the run summary.
  void ShowSummary(const QString& text);
  // Says a save or export wrote `file`, or `stopped`.
  void TellSaved(const QString& file, bool stopped, const QString& more = {});
  // Save and the workbook export refuse with a warning while rows are unrun.
  bool RefusedUnrun();

  EntryListSession session_;
  ListFiles files_;
  QAction* maskNumbers_ = nullptr;
  // Says in the status bar that the mask is on, while it is.
  QLabel* maskShown_ = nullptr;
  bool unsaved_ = false;
  EntryListModel* model_ = nullptr;
  EntryListView* entryView_ = nullptr;
  std::array<QAction*, 5> options_{};
  QAction* regionHistory_ = nullptr;
  // The run summary, shown in the status bar until rows are added or removed.
  QString summary_;
};

}  // namespace brisalo
