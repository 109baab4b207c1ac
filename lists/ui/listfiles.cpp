/*
 * Runs a list window's import, save and export under a status bar progress; save and export share
 * one path that asks for a file, then writes it.
 */
#include "lists/ui/listfiles.h"

#include "lists/ui/listmodel.h"
#include "platform/progress.h"

#include <QFile>
#include <QMainWindow>

#include <utility>

namespace brisalo {

ListFiles::ListFiles(QMainWindow* window, FileDialog open, FileDialog save, const QString& toolName)
    : window_(window),
      open_(std::move(open)),
      save_(std::move(save)),
      workbook_(true, QStringLiteral("Excel 工作簿(*.xlsx)|*.xlsx"),
                toolName + QStringLiteral(".xlsx")) {}

void ListFiles::Import(ReportListModel& model, const QString& file) const {
  StatusProgress progress(window_, pace);
  RanToEnd([&] { model.ImportFile(file, &progress); });
}

std::optional<ListFiles::Written> ListFiles::Write(FileDialog& dialog, const Writer& write) {
  const std::optional<QString> file = dialog.Execute(window_);
  if (!file) return std::nullopt;
  bool done = false;
  {
    StatusProgress progress(window_, pace);
    done = RanToEnd([&] { write(QFile::encodeName(*file).toStdString(), &progress); });
  }
  // A stopped write is not reported to the dialog, yet still returns its file name, unlike a
  // cancelled dialog's empty result.
  if (done) dialog.Saved(*file);
  return Written{*file, !done};
}

QString ListFiles::SheetsNote(std::size_t rows, std::size_t sheets) {
  if (sheets <= 1) return {};
  // Each arg fills the lowest-numbered marker left, so the rows must come first.
  return QStringLiteral("%1 行超出一张工作表的容量，已分在 %2 张工作表中，每张都有标题行。")
      .arg(rows)
      .arg(sheets);
}

}  // namespace brisalo
