#include "idtool/ui/entrymodel.h"

#include "formats/tables/tablereader.h"
#include "formats/workbook.h"
#include "idtool/idtool.h"
#include "idtool/spreadsheet.h"
#include "lists/ui/tablecolumns.h"
#include "platform/qt/codec.h"
#include "platform/qt/desktop.h"
#include "platform/qt/guard.h"

#include <QFile>
#include <QMimeData>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <memory>
#include <optional>

namespace brisalo {
namespace {

std::filesystem::path LocalPath(const QString& file) {
  return QFile::encodeName(file).toStdString();
}

// Bytes of a cell shown in the list; far more than a column can hold.
constexpr std::size_t kShownBytes = 1024;

const QStringList& Captions() {
  static const QStringList captions{QStringLiteral("原身份证号码"),   QStringLiteral("归属地"),
                                    QStringLiteral("生日"),           QStringLiteral("性别"),
                                    QStringLiteral("18位身份证号码"), QStringLiteral("效验")};
  return captions;
}

}  // namespace

EntryListModel::EntryListModel(IdTool& tool, QWidget* owner)
    : ReportListModel(owner), tool_(tool), owner_(owner) {
  KnowAllRows();
}

std::size_t EntryListModel::ListSize() const { return tool_.Entries().Size(); }

int EntryListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : EntryList::kColumnCount;
}

QVariant EntryListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::ToolTipRole) {
    const auto row = static_cast<std::size_t>(index.row());
    if (index.column() == EntryList::kValidity) return FromCp936(tool_.ValidityTip(row));
    if (index.column() == EntryList::kRegion) return FromCp936(tool_.RegionTip(row));
    if (index.column() == EntryList::kEntry) return FromCp936(tool_.EntryTip(row));
    return {};
  }
  if (role != Qt::DisplayRole && role != Qt::EditRole && role != kBytesRole) return {};
  std::string_view cell =
      tool_.Entries().Cell(static_cast<std::size_t>(index.row()), index.column());
  if (role == kBytesRole) return static_cast<qulonglong>(cell.size());
  // A cell shows its start only: eliding a megabyte line on every repaint would freeze
  // the window. The editor gets the whole text.
  if (role == Qt::DisplayRole && cell.size() > kShownBytes) cell = cell.substr(0, kShownBytes);
  return FromCp936(cell);
}

QVariant EntryListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section < 0 || section >= Captions().size()) return {};
  return Captions().at(section);
}

Qt::ItemFlags EntryListModel::flags(const QModelIndex& index) const {
  // Files may be dropped anywhere on the list; they always go to the end.
  Qt::ItemFlags flags = QAbstractTableModel::flags(index) | Qt::ItemIsDropEnabled;
  if (index.isValid() && index.column() == EntryList::kEntry) flags |= Qt::ItemIsEditable;
  return flags;
}

bool EntryListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || index.column() != EntryList::kEntry) return false;
  const auto row = static_cast<std::size_t>(index.row());
  const QString text = value.toString();
  // Leaving the editor unchanged must not re-encode bytes the display could not show:
  // the editor holds the text as shown, with "?" where the code page has no character.
  const QString shown = FromCp936(tool_.Entries().Cell(row, EntryList::kEntry));
  if (text == shown || text == ToCp936Shape(shown)) return false;
  bool stored = false;
  Guarded(owner_, [&] { stored = tool_.EditEntry(row, ToCp936(text)); });
  // A changed entry drops the row's results with it.
  if (stored) emit dataChanged(index, index.siblingAtColumn(EntryList::kColumnCount - 1));
  return stored;
}

QStringList EntryListModel::mimeTypes() const { return {QStringLiteral("text/uri-list")}; }

// Only a copy: a file manager told of an accepted move would delete the file.
Qt::DropActions EntryListModel::supportedDropActions() const { return Qt::CopyAction; }

bool EntryListModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int, int,
                                     const QModelIndex&) const {
  if (action != Qt::CopyAction || !data || !data->hasUrls()) return false;
  const QList<QUrl> urls = data->urls();
  return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

bool EntryListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                  const QModelIndex& parent) {
  if (!canDropMimeData(data, action, row, column, parent)) return false;
  // Each file as Import would take it; a file that cannot be read shows the
  // default error box and stops the drop there.
  Guarded(owner_, [&] {
    for (const QUrl& url : data->urls()) {
      if (url.isLocalFile()) ImportFile(url.toLocalFile());
    }
  });
  return true;
}

void EntryListModel::ImportFile(const QString& file, Progress* progress) {
  if (const std::unique_ptr<TableReader> reader = OpenTable(LocalPath(file))) {
    ImportTable(file, *reader, progress);
    return;
  }
  // The file is read in full before any row is added: one that cannot be read adds nothing.
  std::size_t added = 0;
  Append([&] { added = tool_.ImportFile(LocalPath(file), progress); });
  if (!tool_.ImportStoppedAtNul()) return;
  CurrentDesktop().ShowMessage(
      owner_, OwnCaption(),
      QStringLiteral("文件“%1”中有空字符，导入到此为止：已读入 %2 行，其后的内容没有读入。")
          .arg(file)
          .arg(added),
      BoxIcon::Warning, BoxButtons::Ok);
}

void EntryListModel::ImportTable(const QString& file, TableReader& reader, Progress* progress) {
  const std::optional<TableColumns> choice =
      AskTableColumns(owner_, file, reader, &IdTool::FitsEntryColumn);
  if (!choice) return;
  Append(
      [&] { tool_.ImportTable(reader, choice->sheet, choice->column, choice->header, progress); });
  QStringList notes;
  if (const std::size_t cells = tool_.ImportLongNumbers(); cells > 0)
    notes << QStringLiteral("有 %1 个号码以数值形式保存，末几位可能已丢失。").arg(cells);
  if (!reader.Remark().empty()) notes << QString::fromStdString(reader.Remark());
  if (notes.isEmpty()) return;
  CurrentDesktop().ShowMessage(owner_, OwnCaption(), notes.join(QLatin1Char('\n')),
                               BoxIcon::Warning, BoxButtons::Ok);
}

void EntryListModel::CopyRowsToClipboard(const QModelIndexList& rows) const {
  brisalo::CopyRowsToClipboard(
      owner_, static_cast<int>(rows.size()), [&] { return CopyRows(rows); },
      [&] { return CopyRowsHtml(rows); });
}

QString EntryListModel::CopyRows(const QModelIndexList& rows) const {
  const std::string text = tool_.CopyText(PickedRows(rows), maskedCopies_);
  // A null text: too large to copy. An empty selection still copies the empty text.
  if (text.size() > largestCopy) return {};
  return text.empty() ? QStringLiteral("") : FromCp936(text);
}

QString EntryListModel::CopyRowsHtml(const QModelIndexList& rows) const {
  return FromCp936(CopyHtml(tool_.Entries(), PickedRows(rows), maskedCopies_));
}

int EntryListModel::PasteText(const QString& text) {
  std::size_t added = 0;
  Guarded(owner_, [&] {
    if (text.contains(QLatin1Char('\t'))) {
      // UTF-8 with its mark: the table's reader then cannot take it for another encoding.
      const QByteArray utf8 = QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
      Append([&] { added = tool_.PasteTable(utf8.toStdString()); });
      return;
    }
    const std::string bytes = ToCp936(text);
    Append([&] { added = tool_.PasteText(bytes); });
  });
  return static_cast<int>(std::min<std::size_t>(added, INT_MAX));
}

int EntryListModel::DeleteRows(const QModelIndexList& rows) {
  std::vector<std::size_t> picked = PickedRows(rows);
  if (picked.empty()) return 0;
  std::size_t removed = 0;
  Reset([&] { removed = tool_.DeleteRows(std::move(picked)); });
  return static_cast<int>(removed);
}

bool EntryListModel::Undo() {
  if (!tool_.CanUndo()) return false;
  Reset([this] { tool_.Undo(); });
  return true;
}

void EntryListModel::Refill(const std::function<void()>& command) {
  // Told however the command ends.
  struct Announce {
    EntryListModel* model;
    ~Announce() {
      const int shown = model->Shown();
      if (shown > 0)
        emit model->dataChanged(model->index(0, 0),
                                model->index(shown - 1, EntryList::kColumnCount - 1));
    }
  } announce{this};
  command();
}

}  // namespace brisalo
