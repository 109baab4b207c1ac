/*
 * Builds a dialog around a caller's TableReader and turns its boxes into a TableColumns. The
 * constructor takes a first proposal, ShowSheet takes a new one for another sheet, and both hand
 * it to ShowRows, which refills the preview and the header box from rows_ before ShowColumns and
 * MarkRows run. Those two also run alone when the user picks another header row. Choice reads
 * nothing but the three boxes, whose indices serve directly as sheet, column and header row.
 */
#include "lists/ui/tablecolumns.h"

#include "platform/qt/codec.h"
#include "platform/qt/desktop.h"
#include "shell/ui/chrome.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace brisalo {
namespace {

// Rows the preview shows at least, and below the header row.
constexpr int kPreviewRows = 8;
// Added to the header row's number counted from 1, so header row 10 makes 15 rows wanted, five of
// them under the header.
constexpr int kRowsBelowHeader = 5;

// A spreadsheet's name of a column: A to Z, then AA.
QString ColumnLetters(std::size_t column) {
  // Base 26 without a zero digit, hence the n - 1 at each step. Column 27 starts as n = 28: 27 %
  // 26 gives B, then n = 27 / 26 = 1 gives A in front, so "AB".
  QString letters;
  for (std::size_t n = column + 1; n > 0; n = (n - 1) / 26)
    letters.prepend(QChar(static_cast<char16_t>(u'A' + (n - 1) % 26)));
  return letters;
}

}  // namespace

TableColumnsDialog::TableColumnsDialog(const QString& file, TableReader& reader, ColumnGuess guess,
                                       QWidget* parent)
    : QDialog(parent), reader_(reader), guess_(std::move(guess)) {
  setObjectName(QStringLiteral("TableColumns"));
  setWindowTitle(QStringLiteral("导入表格"));
  // The face of the tools' own windows; a dialog does not take its owner's font.
  setFont(SongFont(12));
  auto* layout = new QVBoxLayout(this);
  auto* name = new QLabel(QStringLiteral("文件：%1").arg(QFileInfo(file).fileName()), this);
  // A label left to itself guesses the format, and a file name that looks like markup would be
  // drawn as such.
  name->setTextFormat(Qt::PlainText);
  layout->addWidget(name);

  auto* form = new QFormLayout;
  sheets_ = new QComboBox(this);
  sheets_->setObjectName(QStringLiteral("Sheet"));
  const std::vector<std::string> names = reader_.SheetNames();
  for (std::size_t sheet = 0; sheet < names.size(); ++sheet) {
    QString item = FromCp936(names[sheet]);
    // Hidden sheets keep their place in the box, so that its index stays the reader's sheet
    // number.
    if (reader_.SheetHidden(sheet)) item += QStringLiteral("（隐藏）");
    sheets_->addItem(item);
  }
  sheets_->setEnabled(sheets_->count() > 1);
  form->addRow(QStringLiteral("工作表："), sheets_);
  auto* columnRow = new QHBoxLayout;
  columns_ = new QComboBox(this);
  columns_->setObjectName(QStringLiteral("Column"));
  columns_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  columnRow->addWidget(columns_, 1);
  auto* headerLabel = new QLabel(QStringLiteral("标题行："), this);
  columnRow->addWidget(headerLabel);
  headerRows_ = new QComboBox(this);
  headerRows_->setObjectName(QStringLiteral("HeaderRow"));
  headerRows_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  headerLabel->setBuddy(headerRows_);
  columnRow->addWidget(headerRows_);
  form->addRow(QStringLiteral("号码所在列："), columnRow);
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

  // Fills rows_ as well, which ShowRows needs. The boxes are connected only after this first
  // filling, so no handler runs on a half-built dialog.
  const TableColumns proposed = ProposeTable(reader_, guess_, &rows_);
  {
    const QSignalBlocker quiet(sheets_);
    sheets_->setCurrentIndex(static_cast<int>(proposed.sheet));
  }
  ShowRows(proposed);
  connect(sheets_, &QComboBox::currentIndexChanged, this, &TableColumnsDialog::ShowSheet);
  connect(columns_, &QComboBox::currentIndexChanged, this,
          [this](int column) { preview_->selectColumn(column); });
  connect(headerRows_, &QComboBox::currentIndexChanged, this, [this] {
    ShowColumns();
    MarkRows();
  });
  resize(600, 400);
}

// The sheet is selected before its rows are read. An index of -1, a box with no current item,
// counts as sheet 0.
void TableColumnsDialog::ShowSheet(int sheet) {
  reader_.SelectSheet(static_cast<std::size_t>(std::max(sheet, 0)));
  rows_ = ProposalRows(reader_);
  ShowRows(ProposeTableColumns(rows_, guess_));
}

void TableColumnsDialog::ShowRows(const TableColumns& proposed) {
  // At least as wide as the proposed column, even when every row is shorter or there are no rows,
  // so that column can be selected below.
  std::size_t width = proposed.column + 1;
  for (const TableRow& row : rows_) width = std::max(width, row.size());
  preview_->clear();
  preview_->setColumnCount(static_cast<int>(width));
  const int wanted =
      std::max(kPreviewRows, static_cast<int>(proposed.headerRow) + kRowsBelowHeader);
  const int shown = static_cast<int>(std::min<std::size_t>(rows_.size(), wanted));
  preview_->setRowCount(shown);
  QStringList letters;
  for (std::size_t column = 0; column < width; ++column) letters << ColumnLetters(column);
  preview_->setHorizontalHeaderLabels(letters);
  for (int row = 0; row < shown; ++row) {
    // A row shorter than the widest leaves its last cells without an item; MarkRows has to skip
    // those.
    const TableRow& cells = rows_[static_cast<std::size_t>(row)];
    for (std::size_t column = 0; column < cells.size(); ++column)
      preview_->setItem(row, static_cast<int>(column),
                        new QTableWidgetItem(QString::fromStdString(cells[column])));
  }
  preview_->resizeColumnsToContents();
  {
    // Each change to the box would otherwise run ShowColumns and MarkRows; they run once, after it
    // is full.
    const QSignalBlocker quiet(headerRows_);
    headerRows_->clear();
    headerRows_->addItem(QStringLiteral("无标题行"));
    // The rows up to the last of the first non-empty ones a header is looked for in.
    std::size_t choices = 0, filled = 0;
    // Empty rows passed on the way count as choices but not as filled. With a limit of two, the
    // rows empty, title, empty, names give four choices.
    while (choices < rows_.size() && filled < kHeaderRowsLooked)
      if (!IsEmptyRow(rows_[choices++])) ++filled;
    // A proposed header further down still gets an entry, or setting the index would leave the box
    // with no current item.
    choices = std::max(choices, proposed.headerRow);
    for (std::size_t row = 1; row <= choices; ++row)
      headerRows_->addItem(QStringLiteral("第 %1 行").arg(row));
    headerRows_->setCurrentIndex(static_cast<int>(proposed.headerRow));
  }
  ShowColumns();
  MarkRows();
  // ShowColumns kept the earlier index, so the proposed one is set now that its item exists. The
  // preview is selected by hand, as an unchanged index sends no signal.
  columns_->setCurrentIndex(static_cast<int>(proposed.column));
  preview_->selectColumn(static_cast<int>(proposed.column));
}

void TableColumnsDialog::ShowColumns() {
  // Clearing and refilling would move the preview's selection through the box's signal.
  const QSignalBlocker quiet(columns_);
  const int chosen = std::max(columns_->currentIndex(), 0);
  columns_->clear();
  const TableRow none;
  const auto header = static_cast<std::size_t>(std::max(headerRows_->currentIndex(), 0));
  // Header rows count from 1, so row 2 is rows_[1]; 0, or a row past those read, leaves the
  // columns with letters alone.
  const TableRow& names = header > 0 && header <= rows_.size() ? rows_[header - 1] : none;
  for (int column = 0; column < preview_->columnCount(); ++column) {
    const auto at = static_cast<std::size_t>(column);
    QString item = QStringLiteral("%1 列").arg(ColumnLetters(at));
    if (at < names.size() && !names[at].empty())
      item += QStringLiteral("：") + QString::fromStdString(names[at]);
    columns_->addItem(item);
  }
  // The column survives a change of header row; index 6 in a preview of four columns becomes 3.
  columns_->setCurrentIndex(std::min(chosen, columns_->count() - 1));
}

// The header row in bold, the rows above it (a title, a note) greyed: they
// are not read.
void TableColumnsDialog::MarkRows() {
  // With header 3, rows 0 and 1 are greyed and row 2 is bold; with 0, neither happens. Both font
  // and colour are set on every item, which clears the marks of the previous choice.
  const int header = std::max(headerRows_->currentIndex(), 0);
  const QColor above = palette().color(QPalette::Disabled, QPalette::Text);
  const QColor text = palette().color(QPalette::Active, QPalette::Text);
  for (int row = 0; row < preview_->rowCount(); ++row) {
    for (int column = 0; column < preview_->columnCount(); ++column) {
      QTableWidgetItem* item = preview_->item(row, column);
      if (item == nullptr) continue;
      QFont font = item->font();
      font.setBold(row + 1 == header);
      item->setFont(font);
      item->setForeground(row + 1 < header ? above : text);
    }
  }
}

TableColumns TableColumnsDialog::Choice() const {
  TableColumns choice;
  choice.sheet = static_cast<std::size_t>(std::max(sheets_->currentIndex(), 0));
  choice.column = static_cast<std::size_t>(std::max(columns_->currentIndex(), 0));
  choice.headerRow = static_cast<std::size_t>(std::max(headerRows_->currentIndex(), 0));
  return choice;
}

// The dialog holds a reference to the caller's reader, and its SelectSheet calls are not taken
// back on cancel.
std::optional<TableColumns> AskTableColumns(QWidget* owner, const QString& file,
                                            TableReader& reader, const ColumnGuess& guess) {
  TableColumnsDialog dialog(file, reader, guess, owner);
  if (!CurrentDesktop().RunDialog(dialog)) return std::nullopt;
  return dialog.Choice();
}

}  // namespace brisalo
