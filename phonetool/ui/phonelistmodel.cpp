#include "phonetool/ui/phonelistmodel.h"

#include "formats/tables/tablereader.h"
#include "lists/ui/tablecolumns.h"
#include "phonetool/listsession.h"
#include "phonetool/texts.h"
#include "platform/qt/codec.h"
#include "platform/qt/desktop.h"
#include "platform/qt/guard.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <memory>
#include <optional>

namespace brisalo {
namespace {

// Bytes of a cell shown in the list; far more than a column can hold.
constexpr std::size_t kShownBytes = 1024;

const QStringList& Captions() {
  static const QStringList captions{
      FromCp936(phonetool_text::kColumnNumber), FromCp936(phonetool_text::kColumnPlace),
      FromCp936(phonetool_text::kColumnCarrier), FromCp936(phonetool_text::kColumnNote)};
  return captions;
}

}  // namespace

PhoneListModel::PhoneListModel(PhoneListSession& session, QWidget* owner)
    : ReportListModel(owner), session_(session), owner_(owner) {
  KnowAllRows();
}

std::size_t PhoneListModel::ListSize() const { return session_.List().Size(); }

int PhoneListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : PhoneList::kColumnCount;
}

QVariant PhoneListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= Shown()) return {};
  const auto row = static_cast<std::size_t>(index.row());
  if (role == Qt::ToolTipRole) {
    if (index.column() != PhoneList::kNumber) return {};
    const std::string tip = session_.NumberTip(row);
    return tip.empty() ? QVariant() : QVariant(FromCp936(tip));
  }
  if (role != Qt::DisplayRole) return {};
  std::string cell = session_.List().Cell(row, index.column());
  if (cell.size() > kShownBytes) cell.resize(kShownBytes);
  return FromCp936(cell);
}

QVariant PhoneListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= Captions().size()) return {};
  if (role == Qt::DisplayRole) return Captions().at(section);
  if (role == Qt::ToolTipRole && section == PhoneList::kCarrier)
    return FromCp936(phonetool_text::kCarrierNote);
  return {};
}

std::size_t PhoneListModel::ImportFile(const QString& file, Progress* progress) {
  const std::filesystem::path path = QFile::encodeName(file).toStdString();
  if (const std::unique_ptr<TableReader> reader = OpenTable(path))
    return ImportTable(file, *reader, progress);
  // The file is read in full before any row is added: one that cannot be read adds nothing.
  std::size_t added = 0;
  Append([&] { added = session_.AddTextFile(path, progress); });
  return added;
}

std::size_t PhoneListModel::ImportTable(const QString& file, TableReader& reader,
                                        Progress* progress) {
  const std::optional<TableColumns> choice =
      AskTableColumns(owner_, file, reader, &PhoneListSession::FitsNumberColumn);
  if (!choice) return 0;
  std::size_t added = 0;
  Append([&] {
    added = session_.AddTable(reader, choice->sheet, choice->column, choice->header, progress);
  });
  if (!reader.Remark().empty())
    CurrentDesktop().ShowMessage(owner_, OwnCaption(), QString::fromStdString(reader.Remark()),
                                 BoxIcon::Warning, BoxButtons::Ok);
  return added;
}

void PhoneListModel::CopyRowsToClipboard(const QModelIndexList& rows) const {
  brisalo::CopyRowsToClipboard(
      owner_, static_cast<int>(rows.size()),
      [&] { return FromCp936(session_.CopyText(PickedRows(rows))); },
      [&] { return FromCp936(session_.CopyHtml(PickedRows(rows))); });
}

int PhoneListModel::PasteText(const QString& text) {
  std::size_t added = 0;
  Guarded(owner_, [&] {
    if (text.contains(QLatin1Char('\t'))) {
      // A copied range: UTF-8 with its mark, which the table reader cannot take for another
      // encoding.
      std::string utf8 = (QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8()).toStdString();
      Append([&] { added = session_.PasteTable(std::move(utf8)); });
      return;
    }
    std::string bytes = ToCp936(text);
    Append([&] { added = session_.AddText(std::move(bytes)); });
  });
  return static_cast<int>(std::min<std::size_t>(added, INT_MAX));
}

int PhoneListModel::DeleteRows(const QModelIndexList& rows) {
  std::vector<std::size_t> picked = PickedRows(rows);
  if (picked.empty()) return 0;
  std::size_t removed = 0;
  Reset([&] { removed = session_.DeleteRows(std::move(picked)); });
  return static_cast<int>(removed);
}

bool PhoneListModel::Undo() {
  if (!session_.CanUndo()) return false;
  Reset([this] { session_.Undo(); });
  return true;
}

}  // namespace brisalo
