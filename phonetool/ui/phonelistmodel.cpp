/*
 * Serves the list view its cells, captions and tips, reading the session's rows on each request,
 * so that only the captions are kept here.
 */
#include "phonetool/ui/phonelistmodel.h"

#include "phonetool/listsession.h"
#include "phonetool/texts.h"
#include "platform/qt/codec.h"

#include <QStringList>

namespace brisalo {
namespace {

const QStringList& Captions() {
  // Converted once, on first use. The order must be that of PhoneList's columns, as headerData
  // picks a caption by its section number.
  static const QStringList captions{
      FromCp936(phonetool_text::kColumnNumber), FromCp936(phonetool_text::kColumnPlace),
      FromCp936(phonetool_text::kColumnCarrier), FromCp936(phonetool_text::kColumnNote)};
  return captions;
}

}  // namespace

PhoneListModel::PhoneListModel(PhoneListSession& session, QWidget* owner)
    : ReportListModel(session, owner, PhoneList::kColumnCount), session_(session) {}

QVariant PhoneListModel::data(const QModelIndex& index, int role) const {
  // A row at or past Shown() gives an empty value before the session is asked for it.
  if (!index.isValid() || index.row() >= Shown()) return {};
  const auto row = static_cast<std::size_t>(index.row());
  if (role == Qt::ToolTipRole) {
    if (index.column() != PhoneList::kNumber) return {};
    const std::string tip = session_.NumberTip(row);
    // An empty tip becomes an invalid QVariant, which Qt takes as no tip.
    return tip.empty() ? QVariant() : QVariant(QString::fromStdString(tip));
  }
  if (role != Qt::DisplayRole) return {};
  return ShownText(session_.List().Cell(row, index.column()));
}

QVariant PhoneListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= Captions().size()) return {};
  if (role == Qt::DisplayRole) return Captions().at(section);
  if (role == Qt::ToolTipRole && section == PhoneList::kCarrier)
    return FromCp936(phonetool_text::kCarrierNote);
  return {};
}

}  // namespace brisalo
