#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace brisalo {

// A file dialog that proposes the name last confirmed in it (or its initial
// name) and adds no extension. Asks through CurrentDesktop().
class FileDialog {
 public:
  FileDialog(bool save, QString filter, QString initialName = {});
  std::optional<QString> Execute(QWidget* owner);

 private:
  bool save_;
  QString filter_;
  QString name_;
};

// The filter both tools offer.
inline QString TextFileFilter() { return QStringLiteral("文本文档(*.txt)|*.txt|所有文件|*.*"); }
// The tables an import reads, offered beside those two.
inline QString TableFileFilter() {
  return QStringLiteral("表格文件(*.xlsx;*.xls;*.ods;*.csv;*.tsv)|*.xlsx;*.xls;*.ods;*.csv;*.tsv");
}

}  // namespace brisalo
