#include "idtool/ui/kadrimowindow.h"

#include "data/pictures/pictures.h"
#include "idtool/ui/entrymodel.h"
#include "idtool/ui/entryview.h"
#include "platform/qt/desktop.h"
#include "platform/qt/guard.h"
#include "shell/ui/chrome.h"
#include "shell/ui/sharedcommands.h"
#include "shell/version.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>

namespace brisalo {
namespace {

std::filesystem::path LocalPath(const QString& file) {
  return QFile::encodeName(file).toStdString();
}

QString SummaryText(const RunSummary& summary) {
  return QStringLiteral("运行完毕：共 %1 条，有效 %2 条，无效 %3 条，N/A %4 条")
      .arg(summary.rows)
      .arg(summary.valid)
      .arg(summary.invalid)
      .arg(summary.notApplicable);
}

}  // namespace

KadrimoWindow::KadrimoWindow(QWidget* parent)
    : QMainWindow(parent),
      openfile_(false, TextFileFilter()),
      saveFile_(true, TextFileFilter(), QStringLiteral("Kadrimo.txt")) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Kadrimo ") + QLatin1String(kKadrimoVersion));
  setFont(SongFont(12));
  PlaceWindow(this, QRect(352, 171, 664, 500));

  QAction* const newEntry =
      CreateCommand(this,
                    {"ToolButton5", QStringLiteral("新建条目"),
                     QStringLiteral("新建一条身份证查询"), Picture(QStringLiteral("tool-new.png"))},
                    "ToolButton5Click", &KadrimoWindow::ToolButton5Click);
  QAction* const clear =
      CreateCommand(this, ClearButtonFace(), "ToolButton9Click", &KadrimoWindow::ToolButton9Click);
  // The Import button has no caption.
  QAction* const importButton = CreateCommand(this,
                                              {"ToolButton3",
                                               {},
                                               QStringLiteral("从文件导入数据"),
                                               Picture(QStringLiteral("tool-open.png"))},
                                              "ToolButton3Click", &KadrimoWindow::ToolButton3Click);
  QAction* const saveButton =
      CreateCommand(this, SaveButtonFace(), "ToolButton4Click", &KadrimoWindow::ToolButton4Click);
  QAction* const run =
      CreateCommand(this, RunButtonFace(), "ToolButton1Click", &KadrimoWindow::ToolButton1Click);
  const SharedCommands shared = CreateSharedCommands(this, QStringLiteral("Kadrimo"));

  QMenuBar* menus = CreateTopArea(this, QStringLiteral("Brisalo系列软件 Kadrimo"),
                                  QStringLiteral(" — 专业身份证号码查询、升级、效验工具"));
  BuildMenus(menus);
  AddHelpMenu(menus, shared);

  QToolBar* tools = CreateToolBar(this);
  AddToolButtons(
      tools, {newEntry, clear, importButton, saveButton, run, shared.feedback, shared.aboutButton});
  addToolBar(Qt::TopToolBarArea, tools);

  listView1_ = new EntryListView(this);
  model_ = new EntryListModel(tool_, this);
  listView1_->setModel(model_);
  setCentralWidget(listView1_);

  CreateStatusBar(this);

  WriteVersionStamp(this);
}

KadrimoWindow::~KadrimoWindow() {
  // The list and its model read the tool, which goes before the window's children.
  delete listView1_;
  delete model_;
}

void KadrimoWindow::BuildMenus(QMenuBar* menus) {
  QMenu* file = menus->addMenu(QStringLiteral("文件(&F)"));
  file->setObjectName(QStringLiteral("N1"));
  QAction* openItem = CreateCommand(this, {"N13", QStringLiteral("打开(&O)...")},
                                    "ToolButton3Click", &KadrimoWindow::ToolButton3Click);
  openItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  file->addAction(openItem);
  file->addAction(
      CreateCommand(this, SaveAsItemFace(), "ToolButton4Click", &KadrimoWindow::ToolButton4Click));
  file->addSeparator()->setObjectName(QStringLiteral("N12"));
  file->addAction(CreateCommand(this, ExitItemFace(), "N11Click", &KadrimoWindow::N11Click));

  QMenu* options = menus->addMenu(QStringLiteral("选项(&O)"));
  options->setObjectName(QStringLiteral("N2"));
  const std::array<std::pair<const char*, QString>, 5> items{{
      {"N10", QStringLiteral("显示归属地信息")},
      {"N20", QStringLiteral("显示生日信息")},
      {"N9", QStringLiteral("显示性别信息")},
      {"n4", QStringLiteral("显示18位身份证号码")},
      {"N16", QStringLiteral("显示效验结果")},
  }};
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The check mark flips on each click; a run reads it.
    options_[i] = options->addAction(items[i].second);
    options_[i]->setObjectName(QLatin1String(items[i].first));
    options_[i]->setCheckable(true);
    options_[i]->setChecked(true);
  }
}

RunOptions KadrimoWindow::CheckedOptions() const {
  return RunOptions{options_[0]->isChecked(), options_[1]->isChecked(), options_[2]->isChecked(),
                    options_[3]->isChecked(), options_[4]->isChecked()};
}

void KadrimoWindow::ToolButton5Click() {
  model_->Append([this] { tool_.NewEntry(); });
}

void KadrimoWindow::ToolButton9Click() {
  model_->Reset([this] { tool_.Clear(); });
}

void KadrimoWindow::ToolButton3Click() {
  const std::optional<QString> file = openfile_.Execute(this);
  if (file) model_->ImportFile(*file);
}

void KadrimoWindow::ToolButton4Click() {
  if (tool_.SaveRefused()) {
    CurrentDesktop().ShowMessage(this, OwnCaption(),
                                 QStringLiteral("结果栏中有未运行的项目，请先运行项目再导出结果。"),
                                 BoxIcon::Warning, BoxButtons::Ok);
    return;
  }
  // A row without results stops Save here, before the dialog. The dialog is modal, so
  // the list written is the list as it stood when Save started.
  const std::uint64_t size = tool_.ExportSize();
  const std::optional<QString> file = saveFile_.Execute(this);
  if (!file) return;
  tool_.SaveExport(LocalPath(*file), size);
}

void KadrimoWindow::ToolButton1Click() {
  const RunOptions options = CheckedOptions();
  // The error box of an entry that stops the run is shown and closed in here,
  // so the failing row can be brought into view after it.
  Guarded(this, [&] { model_->Refill([&] { tool_.Run(options); }); });
  if (const std::optional<std::size_t> failed = tool_.FailedRow()) {
    listView1_->ShowRow(static_cast<int>(*failed));
    return;
  }
  statusBar()->showMessage(SummaryText(tool_.Summary()));
  summaryShown_ = true;
}

bool KadrimoWindow::event(QEvent* event) {
  if (event->type() == QEvent::StatusTip && summaryShown_) {
    // The pointer leaving the Run button must not wipe the summary it just made.
    if (static_cast<QStatusTipEvent*>(event)->tip().isEmpty()) return true;
    summaryShown_ = false;
  }
  return QMainWindow::event(event);
}

void KadrimoWindow::N11Click() { QCoreApplication::exit(0); }

}  // namespace brisalo
