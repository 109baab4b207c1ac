// File dialogs that remember their name and ask before replacing a file.
#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace brisalo {

// A file dialog that proposes the name last confirmed in it (or its initial
// name) and adds no extension. Asks through CurrentDesktop().
//
// A save dialog replaces nothing unasked: a chosen file that exists and is not
// the one last saved through it takes a Yes to "“…”已存在。要替换它吗？" (No the
// default, which shows the dialog again), so a misclick cannot overwrite the
// input list or another tool's file, while saving twice in a row does not ask.
class FileDialog {
 public:
  FileDialog(bool save, QString filter, QString initialName = {});
  std::optional<QString> Execute(QWidget* owner);
  // The caller wrote the file chosen: saving to it again does not ask.
  void Saved(const QString& file) { saved_ = file; }

 private:
  bool MayReplace(QWidget* owner, const QString& file) const;

  bool save_;
  QString filter_;
  QString name_;
  QString saved_;
};

// The filter both tools offer.
inline QString TextFileFilter() { return QStringLiteral("文本文档(*.txt)|*.txt|所有文件|*.*"); }
// The tables an import reads, offered beside those two.
inline QString TableFileFilter() {
  return QStringLiteral("表格文件(*.xlsx;*.xls;*.ods;*.csv;*.tsv)|*.xlsx;*.xls;*.ods;*.csv;*.tsv");
}

}  // namespace brisalo
