// blockmap export DIR --format csv|json|xlsx [-o FILE]: the mapping table for a
// spreadsheet or another program, one row per component and one per block
// that has none.
#include <cmath>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "blockmap/text.h"
#include "cli/case_blocks.h"
#include "cli/commands.h"
#include "cli/csv.h"
#include "cli/mapping_table.h"
#include "cli/operations.h"
#include "cli/output_file.h"
#include "cli/xlsx_export.h"
#include "host/sizing.h"

namespace blockmap_cli {

namespace {

// The size and cost columns, written when any component was sized or
// evaluated: sizes in the units named beside them, costs in whole USD of
// the cost year, every figure study-grade.
const std::vector<std::string> kEstimateHeader = {"Size Status",
                                                  "Size",
                                                  "Size Units",
                                                  "Size Basis",
                                                  "Size Source or Reason",
                                                  "Cost Status",
                                                  "Purchased Cost USD",
                                                  "Bare Module Cost USD",
                                                  "Cost Year",
                                                  "Cost Grade"};

// Six significant digits, with an exponent once the value needs more than six before the point:
// 12.5 gives "12.5", 1234567 gives "1.23457e+06". The longest result is far below the 64 bytes of
// the buffer.
std::string Number(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

// Builds the ten cells in the order of kEstimateHeader; ExportTable appends them as they come, so
// a column added or moved in one place must be changed in the other too. Size and cost have
// separate statuses, so a component can be sized and still have blank cost figures.
std::vector<std::string> EstimateFields(const host::ComponentEstimate& e) {
  using host::ComponentCost;
  using host::ComponentSize;
  const ComponentSize& s = e.size;
  const ComponentCost& c = e.cost;
  const bool sized = s.status == ComponentSize::Status::kSized;
  const bool evaluated = c.status == ComponentCost::Status::kEvaluated;
  // A status outside those tested here gives an empty cell, not an error.
  const char* size_status = sized                                         ? "sized"
                            : s.status == ComponentSize::Status::kUnknown ? "unknown"
                            : s.status == ComponentSize::Status::kLeftOut ? "left out"
                                                                          : "";
  const char* cost_status = evaluated                                          ? "evaluated"
                            : c.status == ComponentCost::Status::kNotEvaluated ? "not evaluated"
                                                                               : "";
  // One column serves as source or reason: the source when sized, else the reason. The cost has no
  // such column, so its reason joins the status, as in "not evaluated: <reason>". Costs are
  // rounded to whole numbers, halves away from zero: 1234.5 becomes "1235". Figures without a
  // result stay blank, so that no cell shows a 0 that was never computed.
  return {size_status,
          sized ? Number(s.value) : "",
          sized ? s.units : "",
          s.basis,
          sized ? s.source : s.reason,
          evaluated || c.reason.empty() ? cost_status : std::string(cost_status) + ": " + c.reason,
          evaluated ? std::to_string(std::llround(c.purchased)) : "",
          evaluated ? std::to_string(std::llround(c.bare_module)) : "",
          evaluated ? std::to_string(c.year) : "",
          evaluated ? c.grade : ""};
}

std::string Csv(const std::vector<BlockRow>& rows, CsvFormulas formulas) {
  std::string out;
  for (const std::vector<std::string>& fields : ExportTable(rows)) out += CsvLine(fields, formulas);
  return out;
}

// The same rows as JSON: each row holds the block's fields as `show --json`
// names them, and its component (null for a block without one).
std::string Json(const Workspace& ws, const std::vector<BlockRow>& rows) {
  // Set up as an array explicitly, so that a case without rows gives [] and not null.
  nlohmann::json out_rows = nlohmann::json::array();
  for (const BlockRow& row : rows) {
    nlohmann::json block = BlockJson(row);
    // The whole list goes, since each row carries a single component under "component" instead.
    block.erase("components");
    // After this branch `block` has been moved from; that does no harm, as the loop below has
    // nothing to go through when there are no components.
    if (row.components.empty()) {
      block["component"] = nullptr;
      out_rows.push_back(std::move(block));
    }
    for (const ComponentRow& c : row.components) {
      // A copy for each component: a block with three components gives three rows with the same
      // block fields.
      nlohmann::json line = block;
      line["component"] = ComponentJson(c);
      out_rows.push_back(std::move(line));
    }
  }
  nlohmann::json out = WorkspaceJson(ws);
  out["rows"] = std::move(out_rows);
  return DumpJson(out) + '\n';
}

struct ExportOptions {
  std::string dir;
  std::string format;
  std::string output;
  bool raw = false;
};

void RunExport(const ExportOptions& options) {
  // Handled before ExportText, which knows only csv and json and returns text; the workbook is
  // written straight to its file.
  if (blockmap::EqualsNoCase(options.format, "xlsx")) {
    // Tested before the workspace is read, so this mistake is reported even when DIR is wrong too.
    if (options.output.empty() || options.output == "-") {
      throw CommandError("an xlsx export needs -o FILE.xlsx (a spreadsheet is no terminal text)",
                         ErrorKind::kUsage);
    }
    WriteXlsxExport(ReadWorkspaceMapping(options.dir), options.output);
    return;
  }
  // The text is complete before WriteOutput is called, so an error in reading the workspace comes
  // before any output is begun.
  WriteOutput(options.output, ExportText(options.dir, options.format, options.raw));
}

}  // namespace

std::vector<std::vector<std::string>> ExportTable(const std::vector<BlockRow>& rows) {
  std::vector<std::vector<std::string>> table;
  // Decided once for the whole table, so that header and rows have the same width: 10 columns
  // without estimates, 20 with them.
  const bool estimates = HasEstimates(rows);
  // Adds one row, widened to the header's width when there are estimate columns; a null estimate
  // fills them with ten empty cells.
  const auto line = [estimates, &table](std::vector<std::string> fields,
                                        const host::ComponentEstimate* e) {
    if (estimates) {
      const std::vector<std::string> more =
          e != nullptr ? EstimateFields(*e) : std::vector<std::string>(kEstimateHeader.size());
      fields.insert(fields.end(), more.begin(), more.end());
    }
    table.push_back(std::move(fields));
  };
  std::vector<std::string> header = {
      "Block",     "Display Name",    "Simulator Model",        "Configuration", "Area",
      "Component", "Equipment Model", "Component Display Name", "Status",        "Reason"};
  if (estimates) header.insert(header.end(), kEstimateHeader.begin(), kEstimateHeader.end());
  table.push_back(std::move(header));
  for (const BlockRow& row : rows) {
    // Every row must point to its block; the pointer is followed unchecked.
    const CaseBlock& b = *row.block;
    // The reason is given only on this row; a block with components leaves that column empty and
    // has its status repeated for each component.
    if (row.components.empty()) {
      line({b.name, b.display_name, b.model, row.configuration, b.area, "", "", "", row.status,
            row.reason},
           nullptr);
    }
    for (const ComponentRow& c : row.components) {
      line({b.name, b.display_name, b.model, row.configuration, b.area, c.name, c.model, c.display,
            row.status, ""},
           &c.estimate);
    }
  }
  return table;
}

std::string ExportText(const std::string& dir, const std::string& format, bool raw) {
  const bool csv = blockmap::EqualsNoCase(format, "csv");
  // The format is checked before the workspace is opened. "xlsx" is refused here as well, since a
  // workbook cannot be returned as text.
  if (!csv && !blockmap::EqualsNoCase(format, "json")) {
    throw CommandError("unknown export format '" + format + "' (csv or json)", ErrorKind::kUsage);
  }
  const WorkspaceMapping m = ReadWorkspaceMapping(dir);
  // `raw` matters for CSV only; JSON takes no notice of it.
  return csv ? Csv(m.rows, raw ? CsvFormulas::kRaw : CsvFormulas::kGuard) : Json(m.ws, m.rows);
}

void AddExportCommand(CLI::App& app) {
  // Shared with the callback below: the parser keeps pointers to these fields and fills them after
  // this function has returned, so they cannot be locals.
  auto options = std::make_shared<ExportOptions>();
  CLI::App* cmd = app.add_subcommand(
      "export",
      "Write the mapping table as CSV, JSON or an xlsx workbook: one row per component and one "
      "per block without components");
  cmd->add_option("DIR", options->dir, "Workspace directory made by init")->required();
  cmd->add_option("--format", options->format,
                  "csv (RFC 4180, UTF-8), json, or xlsx (a workbook of components, blocks and the "
                  "equipment codes used; needs -o FILE.xlsx)")
      ->required()
      ->transform(CLI::IsMember({"csv", "json", "xlsx"}, CLI::ignore_case));
  cmd->add_option("-o,--output", options->output, "File to write (default: standard output)");
  cmd->add_flag("--raw", options->raw,
                "CSV: write every field as it stands (by default a field beginning with "
                "= + - @ gets a leading apostrophe, so that a spreadsheet does not run it as a "
                "formula, and invisible format characters such as U+202E are written as "
                "\\u escapes)");
  // Captures the pointer by value, which keeps the options alive as long as the command.
  cmd->callback([options] { RunCommand([&] { RunExport(*options); }); });
}

}  // namespace blockmap_cli
