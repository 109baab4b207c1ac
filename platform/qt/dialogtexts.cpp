#include "platform/qt/dialogtexts.h"

#include "platform/qt/screenfit.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QSplitter>
#include <QTreeView>

#include <algorithm>

namespace brisalo {
namespace {

enum Column { kName, kSize, kType, kModified };

// The file system model formats sizes and dates in the system locale and
// names folders with a text Qt's translation may lack; this gives the
// Chinese forms. Sorting still goes to the file system model.
class ChineseFileColumns : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& index, int role) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || !files || !index.isValid() || index.column() == kName)
      return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    switch (index.column()) {
      case kSize:
        if (files->isDir(source)) return QString();
        return chinese.formattedDataSize(files->size(source));
      case kType:
        if (files->isDir(source)) return QStringLiteral("文件夹");
        break;
      case kModified:
        return chinese.toString(files->lastModified(source), QStringLiteral("yyyy/M/d HH:mm"));
      default:
        break;
    }
    return QIdentityProxyModel::data(index, role);
  }
};

}  // namespace

void PrepareChineseFileDialog(QFileDialog& dialog) {
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setLocale(QLocale(QLocale::Chinese, QLocale::China));
  dialog.setViewMode(QFileDialog::Detail);
  dialog.setProxyModel(new ChineseFileColumns(&dialog));

  // Every column wide enough for its texts: "纯文本文档", "1,023.9 KB", a date
  // with its time, and "计算机" with its icon among the places on the left.
  const QFontMetrics metrics = dialog.fontMetrics();
  const int padding = metrics.averageCharWidth() * 3;
  const int places = metrics.horizontalAdvance(QStringLiteral("计算机计算机")) + 48;
  const int widths[] = {
      metrics.horizontalAdvance(QStringLiteral("一个相当长的文件名称.txt")) + padding,
      metrics.horizontalAdvance(QStringLiteral("1,023.9 KB")) + padding,
      metrics.horizontalAdvance(QStringLiteral("纯文本文档文档")) + padding,
      metrics.horizontalAdvance(QStringLiteral("2026/12/31 23:59")) + padding,
  };
  int files = 0;
  if (auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
    QHeaderView* header = view->header();
    header->setStretchLastSection(false);
    for (int column = kName; column <= kModified; ++column) {
      header->resizeSection(column, widths[column]);
      files += widths[column];
    }
  }
  // The frame, the scroll bar and the margins round the two lists; on a small or
  // magnified screen, no more than it holds, frame included.
  const int width = places + files + 80;
  const QWidget* owner = dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr;
  const QSize frame = owner && owner->isVisible()
                          ? owner->frameGeometry().size() - owner->geometry().size()
                          : QSize();
  const QSize wanted(std::max(dialog.width(), width), std::max(dialog.height(), 420));
  const QRect area = AvailableArea(owner ? owner : &dialog);
  dialog.resize(FitOnScreen(QRect(area.topLeft(), wanted + frame), area).size() - frame);
  if (auto* split = dialog.findChild<QSplitter*>(QStringLiteral("splitter")))
    split->setSizes({places, std::max(0, dialog.width() - places - 40)});
}

}  // namespace brisalo
