// The file commands of both tools' list windows: import, save and workbook export.
#pragma once

#include "formats/workbook.h"
#include "platform/qt/filedialog.h"
#include "platform/qt/statusprogress.h"

#include <QString>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>

class QMainWindow;
class QWidget;

namespace brisalo {

class Progress;
class ReportListModel;

// A list window's files: each command asks through its own dialog, which
// remembers the name last confirmed, and shows its progress in the window's
// status bar, where Esc stops it and leaves the list or the file as it was.
class ListFiles {
 public:
  // The workbook dialog offers "<toolName>.xlsx".
  ListFiles(QMainWindow* window, FileDialog open, FileDialog save, const QString& toolName);

  // The file to import, asked over `owner`; nothing when none was chosen.
  std::optional<QString> AskImport(QWidget* owner) { return open_.Execute(owner); }
  // Imports it into the list's model; stopped with Esc, it adds nothing.
  void Import(ReportListModel& model, const QString& file) const;

  // A file written through a dialog, and whether Esc stopped the writing.
  struct Written {
    QString file;
    bool stopped = false;
  };
  using Writer = std::function<void(const std::filesystem::path& file, Progress* progress)>;
  // Asks for the file to save or export to, then writes it with `write`; a
  // finished write makes saving to that file again ask nothing. Nothing when
  // the dialog was cancelled.
  std::optional<Written> Save(const Writer& write) { return Write(save_, write); }
  std::optional<Written> Export(const Writer& write) { return Write(workbook_, write); }

  // The status bar's note on a workbook of `rows` rows split over `sheets`;
  // empty for one sheet.
  static QString SheetsNote(std::size_t rows, std::size_t sheets);

  // When long commands start to show their progress.
  ProgressPace pace;
  // The data rows a sheet of the workbook takes; tests use a few.
  std::size_t sheetRows = kSheetRowLimit - 1;

 private:
  std::optional<Written> Write(FileDialog& dialog, const Writer& write);

  QMainWindow* window_;
  FileDialog open_;
  FileDialog save_;
  FileDialog workbook_;
};

}  // namespace brisalo
