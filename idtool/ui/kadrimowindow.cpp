#include "idtool/ui/kadrimowindow.h"

#include "data/pictures/pictures.h"
#include "idtool/spreadsheet.h"
#include "idtool/ui/entrymodel.h"
#include "idtool/ui/entryview.h"
#include "idtool/ui/version.h"
#include "lists/ui/listview.h"
#include "platform/qt/desktop.h"
#include "shell/ui/chrome.h"
#include "shell/ui/commandkeys.h"
#include "shell/ui/sharedcommands.h"

#include <QAction>
#include <QDir>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>

namespace brisalo {
namespace {

QString SummaryText(const RunSummary& summary) {
  return QStringLiteral("运行完毕：共 %1 条，有效 %2 条，无效 %3 条，N/A %4 条")
      .arg(summary.rows)
      .arg(summary.valid)
      .arg(summary.invalid)
      .arg(summary.notApplicable);
}

}  // namespace

const std::vector<Command<KadrimoWindow>>& KadrimoWindow::CommandTable() {
  static const std::vector<Command<KadrimoWindow>> table{
      {{"ToolButton5", QStringLiteral("新建条目"), QStringLiteral("新建一条身份证查询"),
        Picture(QStringLiteral("tool-new.png"))},
       NewEntryKeys(),
       &KadrimoWindow::NewEntry},
      {ClearButtonFace(), ClearKeys(), &KadrimoWindow::ClearEntries},
      // The Import button has no caption; its tip names the Open item's key.
      {{"ToolButton3",
        {},
        QStringLiteral("从文件导入数据"),
        Picture(QStringLiteral("tool-open.png"))},
       {},
       &KadrimoWindow::ImportFile},
      {SaveButtonFace(), SaveKeys(), &KadrimoWindow::SaveResults},
      {RunButtonFace(), RunKeys(), &KadrimoWindow::RunChecks},
      {{"N13", QStringLiteral("打开(&O)...")},
       {QKeySequence(Qt::CTRL | Qt::Key_O)},
       &KadrimoWindow::ImportFile},
      {SaveAsItemFace(), {}, &KadrimoWindow::SaveResults},
      {{"NXlsx", QStringLiteral("导出为 Excel 工作簿(&E)...")}, {}, &KadrimoWindow::SaveWorkbook},
      {ExitItemFace(), {}, &KadrimoWindow::Exit},
  };
  return table;
}

ToolIdentity KadrimoWindow::Identity() {
  return {QStringLiteral("Kadrimo"), QLatin1String(kKadrimoVersion)};
}

KadrimoWindow::KadrimoWindow(QWidget* parent)
    : ToolWindow(Identity(), QRect(352, 171, 664, 500), parent),
      files_(this, FileDialog(false, TextFileFilter() + QLatin1Char('|') + TableFileFilter()),
             FileDialog(true, TextFileFilter(), QStringLiteral("Kadrimo.txt")), Identity().name) {
  const CommandActions commands = CreateCommands(this, CommandTable());

  QMenuBar* menus = CreateTop(QStringLiteral(" — 专业身份证号码查询、升级、效验工具"));
  BuildMenus(menus, commands);
  AddHelpMenu(menus, Shared());

  QToolBar* tools = CreateToolBar(this);
  PlaceToolBar(tools, {commands["ToolButton5"], commands["ToolButton9"], commands["ToolButton3"],
                       commands["ToolButton4"], commands["ToolButton1"]});

  entryView_ = new EntryListView(this);
  model_ = new EntryListModel(session_, this);
  entryView_->setModel(model_);
  setCentralWidget(entryView_);
  AddListCommands(this, entryView_, model_);
  // A summary is of the list as it was run; added, removed or edited rows end it, and
  // leave work to save. A run's own change comes before its summary.
  const auto changed = [this] {
    DropSummary();
    unsaved_ = true;
  };
  connect(model_, &QAbstractItemModel::rowsInserted, this, changed);
  connect(model_, &QAbstractItemModel::modelReset, this, changed);
  connect(model_, &QAbstractItemModel::dataChanged, this, changed);

  CreateStatusBar(this);
  maskShown_ = new QLabel(maskNumbers_->text(), statusBar());
  maskShown_->setObjectName(QStringLiteral("MaskPanel"));
  maskShown_->setVisible(false);
  statusBar()->addPermanentWidget(maskShown_);
  connect(maskNumbers_, &QAction::toggled, maskShown_, &QWidget::setVisible);

  WriteVersionStamp(this);
}

KadrimoWindow::~KadrimoWindow() {
  // The list and its model read the tool, which goes before the window's children.
  delete entryView_;
  delete model_;
}

void KadrimoWindow::BuildMenus(QMenuBar* menus, const CommandActions& commands) {
  QMenu* file = menus->addMenu(QStringLiteral("文件(&F)"));
  file->setObjectName(QStringLiteral("N1"));
  file->addAction(commands["N13"]);
  file->addAction(commands["N6"]);
  file->addAction(commands["NXlsx"]);
  file->addSeparator()->setObjectName(QStringLiteral("N12"));
  file->addAction(commands["N11"]);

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
  // Off at start and never stored, as the other options.
  options->addSeparator();
  regionHistory_ = options->addAction(QStringLiteral("按历年区划补全归属地"));
  regionHistory_->setObjectName(QStringLiteral("RegionHistory"));
  regionHistory_->setCheckable(true);
  options->addSeparator();
  // Off at start; read by the workbook export and by every copy.
  maskNumbers_ = options->addAction(QStringLiteral("导出时隐藏部分号码"));
  maskNumbers_->setObjectName(QStringLiteral("NMask"));
  maskNumbers_->setCheckable(true);
  connect(maskNumbers_, &QAction::toggled, this, [this](bool on) { model_->SetMaskedCopies(on); });
}

RunOptions KadrimoWindow::CheckedOptions() const {
  RunOptions checked{options_[0]->isChecked(), options_[1]->isChecked(), options_[2]->isChecked(),
                     options_[3]->isChecked(), options_[4]->isChecked()};
  checked.regionHistory = regionHistory_->isChecked();
  return checked;
}

void KadrimoWindow::NewEntry() {
  model_->Append([this] { session_.NewEntry(); });
  // Typing goes straight into the new row, over its placeholder.
  entryView_->EditRow(model_->rowCount() - 1);
}

void KadrimoWindow::ClearEntries() {
  model_->Reset([this] { session_.Clear(); });
}

void KadrimoWindow::ImportFile() {
  if (const std::optional<QString> file = files_.AskImport(this)) files_.Import(*model_, *file);
}

bool KadrimoWindow::RefusedUnrun() {
  if (!session_.SaveRefused()) return false;
  CurrentDesktop().ShowMessage(this, OwnCaption(),
                               QStringLiteral("结果栏中有未运行的项目，请先运行项目再导出结果。"),
                               BoxIcon::Warning, BoxButtons::Ok);
  return true;
}

void KadrimoWindow::SaveResults() {
  if (RefusedUnrun()) return;
  // A row without results stops Save here, before the dialog. The dialog is modal, so
  // the list written is the list as it stood when Save started.
  // With the mask on, the file holds the numbers as the workbook and copies show them.
  const bool masked = maskNumbers_->isChecked();
  std::uint64_t size = 0;
  if (StatusProgress progress(this, files_.pace);
      !RanToEnd([&] { size = session_.ExportSize(&progress, masked); }))
    return;
  const std::optional<ListFiles::Written> written =
      files_.Save([&](const std::filesystem::path& file, Progress* progress) {
        session_.SaveExport(file, size, progress, masked);
      });
  // Save writes the six columns only: a table's own go to the workbook.
  if (written)
    TellSaved(
        written->file, written->stopped,
        session_.HoldsTableRows()
            ? QStringLiteral("另存为只保存六列；要保留表格的其他列，请用“导出为 Excel 工作簿”。")
            : QString());
}

void KadrimoWindow::TellSaved(const QString& file, bool stopped, const QString& more) {
  if (stopped) {
    ShowSummary(QStringLiteral("已停止，原文件未改动。"));
    return;
  }
  unsaved_ = false;
  ShowSummary(QStringLiteral("已保存 %1 条到“%2”。")
                  .arg(session_.Entries().Size())
                  .arg(QDir::toNativeSeparators(file)) +
              more);
}

void KadrimoWindow::ShowSummary(const QString& text) {
  summary_ = text;
  statusBar()->showMessage(summary_);
}

void KadrimoWindow::SaveWorkbook() {
  // The same refusals as Save, before the dialog: unrun rows, a row without results.
  if (RefusedUnrun()) return;
  WorkbookExport options;
  options.textBytes = session_.ExportSize();
  options.masked = maskNumbers_->isChecked();
  options.sheetRows = files_.sheetRows;
  for (int column = 0; column < model_->columnCount(); ++column)
    options.captions.push_back(model_->headerData(column, Qt::Horizontal, Qt::DisplayRole)
                                   .toString()
                                   .toUtf8()
                                   .toStdString());
  std::size_t sheets = 0;
  const std::optional<ListFiles::Written> written =
      files_.Export([&](const std::filesystem::path& file, Progress* progress) {
        options.progress = progress;
        sheets = ExportWorkbook(session_.Entries(), file, options);
      });
  if (written)
    TellSaved(written->file, written->stopped,
              ListFiles::SheetsNote(session_.Entries().Size(), sheets));
}

void KadrimoWindow::RunChecks() {
  const RunOptions options = CheckedOptions();
  {
    // A run goes to its end: Esc does not stop it.
    StatusProgress progress(this, files_.pace);
    model_->Refill([&] { session_.Run(options, &progress); });
  }
  ShowSummary(SummaryText(session_.Summary()));
}

void KadrimoWindow::DropSummary() {
  if (summary_.isEmpty()) return;
  summary_.clear();
  statusBar()->clearMessage();
}

bool KadrimoWindow::event(QEvent* event) {
  // A passing hint shows over the run summary, which comes back when the hint goes.
  if (event->type() == QEvent::StatusTip && !summary_.isEmpty() &&
      static_cast<QStatusTipEvent*>(event)->tip().isEmpty()) {
    statusBar()->showMessage(summary_);
    return true;
  }
  return QMainWindow::event(event);
}

}  // namespace brisalo
