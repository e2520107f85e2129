// The mapping as an xlsx workbook (blockmap export --format xlsx).
#ifndef BLOCKMAP_CLI_XLSX_EXPORT_H_
#define BLOCKMAP_CLI_XLSX_EXPORT_H_

#include <string>

#include "cli/mapping_table.h"

namespace blockmap_cli {

// Writes `path` (through an OutputFile: the old file or the whole new
// workbook) with three sheets: "Components" (the export's rows and a
// status), "Blocks" (one row per block, with its status and the reason
// when it is not mapped) and "Catalogue" (the equipment codes used, with
// the catalogue's description, category and sizing units). Each sheet has
// its header row frozen, a filter on it and its column widths set. Every
// text is written as a text cell, so a name that looks like a formula is
// never run as one, with invisible and reordering characters escaped as the
// CSV export escapes them. Throws CommandError naming the file.
void WriteXlsxExport(const WorkspaceMapping& mapping, const std::string& path);

}  // namespace blockmap_cli

#endif  // BLOCKMAP_CLI_XLSX_EXPORT_H_
