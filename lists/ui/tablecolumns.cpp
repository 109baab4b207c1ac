#include "lists/ui/tablecolumns.h"

#include "platform/qt/codec.h"
#include "platform/qt/desktop.h"
#include "shell/ui/chrome.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace brisalo {
namespace {

// Rows the preview shows.
constexpr int kPreviewRows = 8;

// A spreadsheet's name of a column: A to Z, then AA.
QString ColumnLetters(std::size_t column) {
  QString letters;
  for (std::size_t n = column + 1; n > 0; n = (n - 1) / 26)
    letters.prepend(QChar(static_cast<char16_t>(u'A' + (n - 1) % 26)));
  return letters;
}

}  // namespace

TableColumnsDialog::TableColumnsDialog(const QString& file, TableReader& reader, CellFits fits,
                                       QWidget* parent)
    : QDialog(parent), reader_(reader), fits_(std::move(fits)) {
  setObjectName(QStringLiteral("TableColumns"));
  setWindowTitle(QStringLiteral("导入表格"));
  // The face of the tools' own windows; a dialog does not take its owner's font.
  setFont(SongFont(12));
  auto* layout = new QVBoxLayout(this);
  auto* name = new QLabel(QStringLiteral("文件：%1").arg(QFileInfo(file).fileName()), this);
  name->setTextFormat(Qt::PlainText);
  layout->addWidget(name);

  auto* form = new QFormLayout;
  sheets_ = new QComboBox(this);
  sheets_->setObjectName(QStringLiteral("Sheet"));
  for (const std::string& sheet : reader_.SheetNames()) sheets_->addItem(FromCp936(sheet));
  sheets_->setEnabled(sheets_->count() > 1);
  form->addRow(QStringLiteral("工作表："), sheets_);
  columns_ = new QComboBox(this);
  columns_->setObjectName(QStringLiteral("Column"));
  form->addRow(QStringLiteral("号码所在列："), columns_);
  header_ = new QCheckBox(QStringLiteral("第一行是标题"), this);
  header_->setObjectName(QStringLiteral("Header"));
  form->addRow(header_);
  layout->addLayout(form);

  preview_ = new QTableWidget(this);
  preview_->setObjectName(QStringLiteral("Preview"));
  preview_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  preview_->setSelectionBehavior(QAbstractItemView::SelectColumns);
  preview_->setSelectionMode(QAbstractItemView::SingleSelection);
  preview_->verticalHeader()->setDefaultSectionSize(preview_->fontMetrics().height() + 4);
  layout->addWidget(preview_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  connect(sheets_, &QComboBox::currentIndexChanged, this, &TableColumnsDialog::ShowSheet);
  connect(columns_, &QComboBox::currentIndexChanged, this,
          [this](int column) { preview_->selectColumn(column); });
  connect(header_, &QCheckBox::toggled, this, &TableColumnsDialog::ShowColumns);
  ShowSheet(0);
  resize(560, 360);
}

void TableColumnsDialog::ShowSheet(int sheet) {
  reader_.SelectSheet(static_cast<std::size_t>(std::max(sheet, 0)));
  rows_ = ProposalRows(reader_);
  const TableColumns proposed = ProposeTableColumns(rows_, fits_);
  std::size_t width = proposed.column + 1;
  for (const TableRow& row : rows_) width = std::max(width, row.size());
  preview_->clear();
  preview_->setColumnCount(static_cast<int>(width));
  const int shown = static_cast<int>(std::min<std::size_t>(rows_.size(), kPreviewRows));
  preview_->setRowCount(shown);
  QStringList letters;
  for (std::size_t column = 0; column < width; ++column) letters << ColumnLetters(column);
  preview_->setHorizontalHeaderLabels(letters);
  for (int row = 0; row < shown; ++row) {
    const TableRow& cells = rows_[static_cast<std::size_t>(row)];
    for (std::size_t column = 0; column < cells.size(); ++column)
      preview_->setItem(row, static_cast<int>(column),
                        new QTableWidgetItem(QString::fromStdString(cells[column])));
  }
  preview_->resizeColumnsToContents();
  {
    const QSignalBlocker quiet(header_);
    header_->setChecked(proposed.header);
  }
  ShowColumns();
  columns_->setCurrentIndex(static_cast<int>(proposed.column));
  preview_->selectColumn(static_cast<int>(proposed.column));
}

void TableColumnsDialog::ShowColumns() {
  const QSignalBlocker quiet(columns_);
  const int chosen = std::max(columns_->currentIndex(), 0);
  columns_->clear();
  const TableRow none;
  const TableRow& first = header_->isChecked() && !rows_.empty() ? rows_.front() : none;
  for (int column = 0; column < preview_->columnCount(); ++column) {
    const auto at = static_cast<std::size_t>(column);
    QString item = QStringLiteral("%1 列").arg(ColumnLetters(at));
    if (at < first.size() && !first[at].empty())
      item += QStringLiteral("：") + QString::fromStdString(first[at]);
    columns_->addItem(item);
  }
  columns_->setCurrentIndex(std::min(chosen, columns_->count() - 1));
}

TableColumns TableColumnsDialog::Choice() const {
  TableColumns choice;
  choice.sheet = static_cast<std::size_t>(std::max(sheets_->currentIndex(), 0));
  choice.column = static_cast<std::size_t>(std::max(columns_->currentIndex(), 0));
  choice.header = header_->isChecked();
  return choice;
}

std::optional<TableColumns> AskTableColumns(QWidget* owner, const QString& file,
                                            TableReader& reader, const CellFits& fits) {
  TableColumnsDialog dialog(file, reader, fits, owner);
  if (!CurrentDesktop().RunDialog(dialog)) return std::nullopt;
  return dialog.Choice();
}

}  // namespace brisalo
