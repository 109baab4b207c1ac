#include "lists/ui/listmodel.h"

#include <algorithm>
#include <climits>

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

}  // namespace

int ReportListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : shown_;
}

int ReportListModel::Rows() const {
  const std::size_t size = ListSize();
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

}  // namespace brisalo
