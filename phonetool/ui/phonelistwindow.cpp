/*
 * Builds the window that looks up whole lists of numbers and writes them out. The window owns the
 * session, and the model and the view show its rows. AddFile asks for a file and imports it
 * through the model, whose signals then refresh the count in the status bar. Both saves read the
 * session's list directly and take the mask setting from the same menu item.
 */
#include "phonetool/ui/phonelistwindow.h"

#include "data/pictures/pictures.h"
#include "lists/ui/listview.h"
#include "phonetool/listexport.h"
#include "phonetool/ui/phonelistmodel.h"
#include "shell/ui/chrome.h"
#include "shell/ui/commandkeys.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRect>
#include <QStatusBar>
#include <QToolBar>

#include <filesystem>

namespace brisalo {

const std::vector<Command<PhoneListWindow>>& PhoneListWindow::CommandTable() {
  // AddFile has two overloads; the table's handler type selects the one without arguments, which
  // asks over this window.
  static const std::vector<Command<PhoneListWindow>> table{
      {{"ListOpenButton",
        {},
        QStringLiteral("打开号码列表"),
        Picture(QStringLiteral("tool-open.png"))},
       {},
       &PhoneListWindow::AddFile},
      {{"ListSaveButton",
        {},
        QStringLiteral("将列表保存为 CSV 文件"),
        Picture(QStringLiteral("tool-save.png"))},
       {},
       &PhoneListWindow::SaveCsv},
      {{"ListOpen", QStringLiteral("打开(&O)...")},
       {QKeySequence(Qt::CTRL | Qt::Key_O)},
       &PhoneListWindow::AddFile},
      {{"ListSave", QStringLiteral("另存为(&A)...")}, SaveKeys(), &PhoneListWindow::SaveCsv},
      {{"ListXlsx", QStringLiteral("导出为 Excel 工作簿(&E)...")},
       {},
       &PhoneListWindow::SaveWorkbook},
  };
  return table;
}

// Qt::Window keeps this a window of its own although it has a parent, which still owns it.
PhoneListWindow::PhoneListWindow(const PhoneIndex& index, QWidget* parent)
    : QMainWindow(parent, Qt::Window),
      session_(index),
      files_(this,
             FileDialog(false, QStringLiteral(
                                   "号码列表(*.txt;*.csv;*.tsv;*.xlsx;*.xls;*.ods)|*.txt;*.csv;"
                                   "*.tsv;*.xlsx;*.xls;*.ods|文本文档(*.txt)|*.txt|所有文件|*.*")),
             FileDialog(true, QStringLiteral("逗号分隔文件(*.csv)|*.csv|所有文件|*.*"),
                        QStringLiteral("Fenlowa.csv")),
             QStringLiteral("Fenlowa")) {
  setObjectName(QStringLiteral("ListForm"));
  setWindowTitle(QStringLiteral("批量查询 — Fenlowa"));
  setFont(SongFont(12));
  const CommandActions commands = CreateCommands(this, CommandTable());

  QMenu* file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
  file->setObjectName(QStringLiteral("ListFileMenu"));
  file->addAction(commands["ListOpen"]);
  file->addAction(commands["ListSave"]);
  file->addAction(commands["ListXlsx"]);
  file->addSeparator();
  QAction* close = file->addAction(QStringLiteral("关闭(&C)"));
  close->setObjectName(QStringLiteral("ListClose"));
  // Closing only hides the window: its rows are still there when the main window next adds a file.
  connect(close, &QAction::triggered, this, &QWidget::close);

  QMenu* options = menuBar()->addMenu(QStringLiteral("选项(&O)"));
  options->setObjectName(QStringLiteral("ListOptionsMenu"));
  // Off at start, as Kadrimo's; read by Save, the workbook export and every copy.
  maskNumbers_ = options->addAction(QStringLiteral("导出时隐藏部分号码"));
  maskNumbers_->setObjectName(QStringLiteral("ListMask"));
  maskNumbers_->setCheckable(true);

  QToolBar* tools = CreateToolBar(this);
  AddToolButtons(tools, {commands["ListOpenButton"], commands["ListSaveButton"]});
  addToolBar(Qt::TopToolBarArea, tools);

  view_ = new ReportListView(this);
  view_->setObjectName(QStringLiteral("PhoneList"));
  model_ = new PhoneListModel(session_, this);
  view_->setModel(model_);
  setCentralWidget(view_);
  AddListCommands(this, view_, model_);
  // Copies go through the model, so it is told of each change; the two saves read the check mark
  // themselves when they run.
  connect(maskNumbers_, &QAction::toggled, this, [this](bool on) { model_->SetMaskedCopies(on); });
  connect(model_, &QAbstractItemModel::rowsInserted, this, &PhoneListWindow::ShowCount);
  connect(model_, &QAbstractItemModel::modelReset, this, &PhoneListWindow::ShowCount);

  CreateStatusBar(this);
  auto* maskShown = new QLabel(maskNumbers_->text(), statusBar());
  maskShown->setObjectName(QStringLiteral("MaskPanel"));
  maskShown->setVisible(false);
  // A permanent widget is not covered by showMessage, so the mask notice stays in view beside the
  // count.
  statusBar()->addPermanentWidget(maskShown);
  connect(maskNumbers_, &QAction::toggled, maskShown, &QWidget::setVisible);
  // Beside the main window, shrunk to the screen where it is smaller.
  PlaceWindow(this, QRect(460, 200, 760, 540));
}

PhoneListWindow::~PhoneListWindow() {
  // The view and its model read the session, which goes before the window's children.
  delete view_;
  // The view goes first because it still points at the model. Deleting a child also takes it off
  // the window's list of children, so the base destructor does not delete it again.
  delete model_;
}

void PhoneListWindow::ShowCount() {
  // Without a timeout the count stays until another message replaces it, such as the sheets note
  // after an export.
  statusBar()->showMessage(QStringLiteral("共 %1 个号码").arg(session_.List().Size()));
}

void PhoneListWindow::AddFile(QWidget* owner) {
  const std::optional<QString> file = files_.AskImport(owner ? owner : this);
  if (!file) return;
  // Shown only once a file is chosen, so a cancelled dialog leaves a hidden window hidden, and
  // before the import, so the rows arrive in a visible window.
  show();
  raise();
  activateWindow();
  files_.Import(*model_, *file);
}

void PhoneListWindow::SaveCsv() {
  // Read before the dialog opens, so one setting holds for the whole save.
  const bool masked = maskNumbers_->isChecked();
  files_.Save([&](const std::filesystem::path& file, Progress* progress) {
    SavePhoneCsv(session_.List(), file, progress, masked);
  });
}

void PhoneListWindow::SaveWorkbook() {
  std::size_t sheets = 0;
  const bool masked = maskNumbers_->isChecked();
  const std::optional<ListFiles::Written> written =
      files_.Export([&](const std::filesystem::path& file, Progress* progress) {
        sheets = ExportPhoneWorkbook(session_.List(), file, progress, files_.sheetRows, masked);
      });
  // The lambda has set sheets by now. The note is for a finished export spread over several
  // sheets: a cancelled or stopped one, or a single sheet, leaves the status bar as it is.
  if (written && !written->stopped && sheets > 1)
    statusBar()->showMessage(ListFiles::SheetsNote(session_.List().Size(), sheets));
}

}  // namespace brisalo
