// Save's text file with the numbers hidden.
#pragma once

#include "idtool/entrylist.h"
#include "platform/progress.h"

#include <cstdint>

namespace brisalo {

// Save's text file with the numbers hidden, for when the mask option is on:
// the lines, fields and line ends of EntryList::Export, each cell as the masked
// workbook shows it (SpreadsheetCell). Without the mask Save writes
// EntryList::Export itself.

// Its size in bytes; throws ListIndexError at a row without result cells, as
// EntryList::ExportSize does. With `progress`, a tick answered false throws WorkStopped.
std::uint64_t MaskedExportSize(const EntryList& entries, Progress* progress = nullptr);
// Hands its bytes to `write` in pieces of about EntryList::kExportChunk bytes. With
// `progress`, a tick answered false throws WorkStopped between two pieces.
void MaskedExport(const EntryList& entries, const EntryList::PieceWriter& write,
                  Progress* progress = nullptr);

}  // namespace brisalo
