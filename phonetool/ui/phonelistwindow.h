// Fenlowa's list window.
#pragma once

#include "lists/ui/listfiles.h"
#include "phonetool/listsession.h"
#include "shell/ui/commandtable.h"

#include <QMainWindow>

#include <cstddef>
#include <vector>

namespace brisalo {

class PhoneIndex;
class PhoneListModel;
class ReportListView;

// Fenlowa's list window: numbers from files and pastes with their places and
// carriers, saved as CSV or exported as a workbook.
class PhoneListWindow : public QMainWindow {
  Q_OBJECT
 public:
  // The index must outlive the window.
  explicit PhoneListWindow(const PhoneIndex& index, QWidget* parent = nullptr);
  ~PhoneListWindow() override;

  // The buttons and menu items that run a command of this window, by object name.
  static const std::vector<Command<PhoneListWindow>>& CommandTable();

  const PhoneListSession& Session() const { return session_; }

  // Asks for a file over `owner` (this window when null) and adds its numbers.
  void AddFile(QWidget* owner);
  void AddFile() { AddFile(nullptr); }
  void SaveCsv();
  void SaveWorkbook();

  // When long commands start to show their progress.
  void SetProgressPace(const ProgressPace& pace) { files_.pace = pace; }
  // The data rows a sheet of the workbook takes; tests use a few.
  void SetSheetRows(std::size_t rows) { files_.sheetRows = rows; }

 private:
  void ShowCount();

  PhoneListSession session_;
  ListFiles files_;
  PhoneListModel* model_ = nullptr;
  QAction* maskNumbers_ = nullptr;
  ReportListView* view_ = nullptr;
};

}  // namespace brisalo
