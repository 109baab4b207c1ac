#include "idtool/ui/entrymodel.h"

#include "idtool/listsession.h"
#include "platform/qt/codec.h"
#include "platform/qt/guard.h"

#include <QStringList>

namespace brisalo {
namespace {

const QStringList& Captions() {
  using namespace idtool_text;
  static const QStringList captions{FromCp936(kColumnEntry),     FromCp936(kColumnRegion),
                                    FromCp936(kColumnBirthDate), FromCp936(kColumnSex),
                                    FromCp936(kColumnNumber18),  FromCp936(kColumnValidity)};
  return captions;
}

}  // namespace

EntryListModel::EntryListModel(EntryListSession& tool, QWidget* owner)
    : ReportListModel(tool, owner, EntryList::kColumnCount), tool_(tool) {}

QVariant EntryListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::ToolTipRole) {
    const auto row = static_cast<std::size_t>(index.row());
    if (index.column() == EntryList::kValidity) return FromCp936(tool_.ValidityTip(row));
    if (index.column() == EntryList::kRegion) return FromCp936(tool_.RegionTip(row));
    if (index.column() == EntryList::kEntry) return QString::fromStdString(tool_.EntryTip(row));
    return {};
  }
  if (role != Qt::DisplayRole && role != Qt::EditRole && role != kBytesRole) return {};
  std::string_view cell =
      tool_.Entries().Cell(static_cast<std::size_t>(index.row()), index.column());
  if (role == kBytesRole) return static_cast<qulonglong>(cell.size());
  // The editor gets the whole text.
  return role == Qt::DisplayRole ? ShownText(cell) : FromCp936(cell);
}

QVariant EntryListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section < 0 || section >= Captions().size()) return {};
  return Captions().at(section);
}

Qt::ItemFlags EntryListModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = ReportListModel::flags(index);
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
  Guarded(Owner(), [&] { stored = tool_.EditEntry(row, ToCp936(text)); });
  // A changed entry drops the row's results with it.
  if (stored) emit dataChanged(index, index.siblingAtColumn(EntryList::kColumnCount - 1));
  return stored;
}

}  // namespace brisalo
