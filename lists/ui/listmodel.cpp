#include "lists/ui/listmodel.h"

#include "formats/tables/tablereader.h"
#include "lists/listsession.h"
#include "lists/ui/tablecolumns.h"
#include "platform/files.h"
#include "platform/qt/codec.h"
#include "platform/qt/desktop.h"
#include "platform/qt/guard.h"

#include <QFile>
#include <QMimeData>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>

namespace brisalo {
namespace {

// Runs the closing half of a model notification whatever way the command ends.
template <class Finish>
class Finally {
 public:
  explicit Finally(Finish finish) : finish_(std::move(finish)) {}
  ~Finally() { finish_(); }
  Finally(const Finally&) = delete;
  Finally& operator=(const Finally&) = delete;

 private:
  Finish finish_;
};

// Bytes of a cell shown in the list; far more than a column can hold.
constexpr std::size_t kShownBytes = 1024;

std::filesystem::path LocalPath(const QString& file) {
  return QFile::encodeName(file).toStdString();
}

}  // namespace

ReportListModel::ReportListModel(ListSession& session, QWidget* owner, int columns)
    : QAbstractTableModel(owner), session_(session), owner_(owner), columns_(columns) {
  shown_ = Rows();
}

int ReportListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : shown_;
}

int ReportListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : columns_;
}

int ReportListModel::Rows() const {
  const std::size_t size = session_.Size();
  return size > INT_MAX ? INT_MAX : static_cast<int>(size);
}

std::vector<std::size_t> ReportListModel::PickedRows(const QModelIndexList& rows) const {
  std::vector<std::size_t> picked;
  for (const QModelIndex& index : rows) {
    if (index.isValid() && index.row() < shown_)
      picked.push_back(static_cast<std::size_t>(index.row()));
  }
  std::sort(picked.begin(), picked.end());
  picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
  return picked;
}

QString ReportListModel::ShownText(std::string_view cell) {
  return FromCp936(cell.substr(0, kShownBytes));
}

void ReportListModel::Append(const std::function<void()>& command) {
  // The views know `shown_` rows; rows the command adds at the end are made
  // known as one block when it is done.
  const Finally announce([this] {
    const int rows = Rows();
    if (rows <= shown_) return;
    beginInsertRows({}, shown_, rows - 1);
    shown_ = rows;
    endInsertRows();
  });
  command();
}

void ReportListModel::Reset(const std::function<void()>& command) {
  beginResetModel();
  const Finally finish([this] {
    shown_ = Rows();
    endResetModel();
  });
  command();
}

void ReportListModel::Refill(const std::function<void()>& command) {
  const Finally announce([this] {
    if (shown_ > 0) emit dataChanged(index(0, 0), index(shown_ - 1, columnCount() - 1));
  });
  command();
}

Qt::ItemFlags ReportListModel::flags(const QModelIndex& index) const {
  return QAbstractTableModel::flags(index) | Qt::ItemIsDropEnabled;
}

QStringList ReportListModel::mimeTypes() const { return {QStringLiteral("text/uri-list")}; }

// Only a copy: a file manager told of an accepted move would delete the file.
Qt::DropActions ReportListModel::supportedDropActions() const { return Qt::CopyAction; }

bool ReportListModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int, int,
                                      const QModelIndex&) const {
  if (action != Qt::CopyAction || !data || !data->hasUrls()) return false;
  const QList<QUrl> urls = data->urls();
  return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

bool ReportListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row,
                                   int column, const QModelIndex& parent) {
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

std::size_t ReportListModel::ImportFile(const QString& file, Progress* progress) {
  if (const std::unique_ptr<TableReader> reader = OpenTable(LocalPath(file)))
    return ImportTable(file, *reader, progress);
  // The file is read in full before any row is added: one that cannot be read adds nothing.
  std::size_t added = 0;
  Append([&] { added = session_.ImportFile(LocalPath(file), progress); });
  if (!session_.ImportStoppedAtNul()) return added;
  CurrentDesktop().ShowMessage(
      owner_, OwnCaption(),
      QStringLiteral("文件“%1”中有空字符，导入到此为止：已读入 %2 行，其后的内容没有读入。")
          .arg(file)
          .arg(added),
      BoxIcon::Warning, BoxButtons::Ok);
  return added;
}

std::size_t ReportListModel::ImportTable(const QString& file, TableReader& reader,
                                         Progress* progress) {
  const std::optional<TableColumns> choice =
      AskTableColumns(owner_, file, reader, session_.TableGuess());
  if (!choice) return 0;
  std::size_t added = 0;
  Append([&] {
    try {
      added = session_.ImportTable(reader, *choice, progress);
    } catch (const std::bad_alloc&) {
      // What it would keep passed the free memory: the file is named, as a text import's is.
      throw OpenError(LocalPath(file), EFBIG);
    }
  });
  QStringList notes;
  if (const std::string note =
          LongNumberNote(session_.ImportLongNumbers(), session_.ImportLongNumberRows());
      !note.empty())
    notes << QString::fromStdString(note);
  if (!reader.Remark().empty()) notes << QString::fromStdString(reader.Remark());
  if (!notes.isEmpty())
    CurrentDesktop().ShowMessage(owner_, OwnCaption(), notes.join(QLatin1Char('\n')),
                                 BoxIcon::Warning, BoxButtons::Ok);
  return added;
}

void ReportListModel::CopyRowsToClipboard(const QModelIndexList& rows) const {
  brisalo::CopyRowsToClipboard(
      owner_, static_cast<int>(rows.size()), [&] { return CopyRows(rows); },
      [&] { return CopyRowsHtml(rows); });
}

QString ReportListModel::CopyRows(const QModelIndexList& rows) const {
  const std::string text = session_.CopyText(PickedRows(rows), maskedCopies_);
  // A null text: too large to copy. An empty selection still copies the empty text.
  if (text.size() > largestCopy) return {};
  return text.empty() ? QStringLiteral("") : FromCp936(text);
}

QString ReportListModel::CopyRowsHtml(const QModelIndexList& rows) const {
  return FromCp936(session_.CopyHtml(PickedRows(rows), maskedCopies_));
}

int ReportListModel::PasteText(const QString& text) {
  std::size_t added = 0;
  Guarded(owner_, [&] {
    if (text.contains(QLatin1Char('\t'))) {
      // UTF-8 with its mark: the table's reader then cannot take it for another encoding.
      std::string utf8 = (QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8()).toStdString();
      Append([&] { added = session_.PasteTable(std::move(utf8)); });
      return;
    }
    const std::string bytes = ToCp936(text);
    Append([&] { added = session_.PasteText(bytes); });
  });
  return static_cast<int>(std::min<std::size_t>(added, INT_MAX));
}

int ReportListModel::DeleteRows(const QModelIndexList& rows) {
  std::vector<std::size_t> picked = PickedRows(rows);
  if (picked.empty()) return 0;
  std::size_t removed = 0;
  Reset([&] { removed = session_.DeleteRows(std::move(picked)); });
  return static_cast<int>(removed);
}

bool ReportListModel::Undo() {
  if (!session_.CanUndo()) return false;
  Reset([this] { session_.Undo(); });
  return true;
}

}  // namespace brisalo
