// blockmap show DIR [--json]: the workspace's mapping, block by block, with
// the components each block was mapped to.
#include <algorithm>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "blockmap/shown_text.h"
#include "blockmap/text.h"
#include "cli/case_blocks.h"
#include "cli/commands.h"
#include "cli/mapping_table.h"
#include "host/sizing.h"
#include "cli/operations.h"

namespace blockmap_cli {

namespace {

// `text` with every line but the first indented by `indent` blanks.
std::string Indented(const std::string& text, const std::string& indent) {
  std::string out;
  // Room for eight line breaks is only a first guess; a longer text still grows as usual.
  out.reserve(text.size() + indent.size() * 8);
  for (char c : text) {
    out += c;
    if (c == '\n') out += indent;
  }
  return out;
}

// The document as DumpJson prints it whole ({"blocks": [...]} and the
// workspace head, keys in order), written block by block so that a large
// case is never held as one document.
void PrintJson(std::ostream& out, const Workspace& ws, const std::vector<BlockRow>& rows) {
  // nlohmann::json walks an object's keys in sorted order, so writing "blocks" first keeps the
  // order only while each key of the head sorts after it; a key such as "app" would come out of
  // place.
  const nlohmann::json head = WorkspaceJson(ws);
  out << "{\n  \"blocks\": [";
  bool first = true;
  for (const BlockRow& row : rows) {
    // The separator goes before each block, not after it, so the last one leaves no trailing
    // comma.
    out << (first ? "\n    " : ",\n    ") << Indented(DumpJson(BlockJson(row)), "    ");
    first = false;
  }
  // With no rows `first` is still true and the array closes on its own line as [].
  out << (first ? "]" : "\n  ]");
  for (const auto& [key, value] : head.items()) {
    // The leading comma is valid even for the first key, since "blocks" is already written.
    out << ",\n  " << DumpJson(key) << ": " << Indented(DumpJson(value), "  ");
  }
  out << "\n}\n";
}

// Every path returns exactly three cells, in the order of the headings PrintTable adds: size,
// purchased, bare module.
std::vector<std::string> EstimateColumns(const host::ComponentEstimate& e) {
  using host::ComponentCost;
  std::string size = host::SizeText(e.size);
  if (e.size.status != host::ComponentSize::Status::kSized && !size.empty()) {
    // A text like "failed: no flow" is cut to "failed"; without a colon find gives npos and the
    // whole text stays.
    size = size.substr(0, size.find(':'));  // the reason is in show --json and the map report
  }
  if (e.cost.status != ComponentCost::Status::kEvaluated) {
    return {size, e.cost.status == ComponentCost::Status::kNotEvaluated ? "not evaluated" : "", ""};
  }
  return {size, host::MoneyText(e.cost.purchased), host::MoneyText(e.cost.bare_module)};
}

// Collects all lines before printing any, since a column's width depends on every cell in it.
void PrintTable(const std::vector<BlockRow>& rows) {
  using Line = std::vector<std::string>;
  const bool estimates = HasEstimates(rows);
  std::vector<Line> lines = {{"BLOCK", "DISPLAY NAME", "SIMULATOR MODEL", "CONFIGURATION",
                              "COMPONENT", "EQUIPMENT", "COMPONENT DISPLAY NAME"}};
  if (estimates) lines[0].insert(lines[0].end(), {"SIZE", "PURCHASED USD", "BARE MODULE USD"});
  std::vector<host::ComponentEstimate> all;
  std::size_t mapped = 0, components = 0;
  for (const BlockRow& row : rows) {
    const CaseBlock& b = *row.block;
    Line head = {b.name, b.display_name, b.model, row.configuration};
    if (row.components.empty()) {
      std::string note = "(not mapped: " + row.status + ")";
      if (b.hierarchy) note = "(hierarchy of " + blockmap::JoinList(b.members) + ")";
      std::replace(note.begin(), note.end(), '\n', ' ');
      // Seven cells even when the heading has ten, so the loops below go by each line's own size.
      head.insert(head.end(), {note, "", ""});
      lines.push_back(std::move(head));
      continue;
    }
    ++mapped;
    components += row.components.size();
    for (std::size_t i = 0; i < row.components.size(); ++i) {
      const ComponentRow& c = row.components[i];
      // A block with three components gives one full line and two that start with four empty
      // cells.
      Line line = i == 0 ? head : Line{"", "", "", ""};
      line.insert(line.end(), {c.name, c.model, c.display});
      if (estimates) {
        const std::vector<std::string> columns = EstimateColumns(c.estimate);
        line.insert(line.end(), columns.begin(), columns.end());
        all.push_back(c.estimate);
      }
      lines.push_back(std::move(line));
    }
  }
  // Names as a terminal shows them (format and control characters escaped).
  for (Line& line : lines) {
    // This must come before the widths are measured: escaping can lengthen a cell, and one wider
    // than its column would make the unsigned padding below wrap around.
    for (std::string& cell : line) cell = blockmap::ShownText(cell);
  }
  // Sized by the heading, so no line may hold more cells than it does.
  std::vector<std::size_t> width(lines.front().size(), 0);
  for (const Line& line : lines) {
    for (std::size_t i = 0; i < line.size(); ++i) width[i] = std::max(width[i], line[i].size());
  }
  for (const Line& line : lines) {
    std::string text;
    for (std::size_t i = 0; i < line.size(); ++i) {
      text += line[i];
      // In a column 12 wide, "P-200" gets 12 - 5 + 2 = 9 blanks.
      if (i + 1 < line.size()) text += std::string(width[i] - line[i].size() + 2, ' ');
    }
    // Empty last cells leave padding behind; for an all-blank line npos + 1 is 0 and everything is
    // erased.
    text.erase(text.find_last_not_of(' ') + 1);
    std::cout << text << '\n';
  }
  std::cout << '\n'
            << rows.size() << " blocks, " << mapped << " mapped, " << components
            << (components == 1 ? " component.\n" : " components.\n");
  if (estimates) {
    const host::CostTotals totals = host::SumEstimates(all);
    std::cout << "Sizes and costs are " << CostLabel(totals) << "; total purchased "
              << host::MoneyText(totals.purchased) << ", bare module "
              << host::MoneyText(totals.bare_module) << " USD over " << totals.evaluated
              << " evaluated components.\n";
  }
}

struct ShowOptions {
  std::string dir;
  bool json = false;
};

void RunShow(const ShowOptions& options) {
  const WorkspaceMapping m = ReadWorkspaceMapping(options.dir);
  if (options.json) {
    PrintJson(std::cout, m.ws, m.rows);
  } else {
    PrintTable(m.rows);
  }
}

}  // namespace

// Shares PrintJson with `show --json`, so both give the same text.
std::string MappingJsonText(const std::string& dir) {
  const WorkspaceMapping m = ReadWorkspaceMapping(dir);
  std::ostringstream out;
  PrintJson(out, m.ws, m.rows);
  return out.str();
}

void AddShowCommand(CLI::App& app) {
  // CLI11 writes into these fields when it parses, after this function has returned; the
  // callback's copy of the pointer keeps them alive until then.
  auto options = std::make_shared<ShowOptions>();
  CLI::App* cmd = app.add_subcommand("show", "Show the mapping of every block of the case");
  cmd->add_option("DIR", options->dir, "Workspace directory made by init")->required();
  cmd->add_flag("--json", options->json, "Print the mapping as JSON");
  cmd->callback([options] { RunCommand([&] { RunShow(*options); }); });
}

}  // namespace blockmap_cli
