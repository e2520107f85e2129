// blockmap show DIR [--json]: the workspace's mapping, block by block, with
// the components each block was mapped to.
#include <algorithm>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "blockmap/text.h"
#include "cli/case_blocks.h"
#include "cli/commands.h"
#include "cli/held_load.h"
#include "host/project.h"
#include "host/store.h"
#include "records/records.h"

namespace blockmap_cli {

namespace {

constexpr std::size_t kModelField = 14;

struct ComponentRow {
  std::string name;
  std::string model;         // equipment-model code
  std::string display_name;  // the component's "Display Name"
  std::string display;       // the display text shown for it (no model-field prefix)
};

struct BlockRow {
  const CaseBlock* block = nullptr;
  std::string configuration;
  std::vector<ComponentRow> components;
};

std::string TrimBlanks(std::string s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

ComponentRow ReadComponent(CtvProject& project, const std::string& name) {
  ComponentRow row;
  row.name = name;
  // A mapped component's name begins with its 14-character model field.
  row.model = TrimBlanks(name.substr(0, std::min(kModelField, name.size())));
  if (row.model.empty()) {
    CtvProjectObject component(name.c_str(), kTvClassComponent, &project);
    if (component.IsValid() && component.Model() != nullptr) {
      row.model = TrimBlanks(component.Model());
    }
  }
  CtvGenericObject record(0, "proj", name.c_str(), 0);
  if (record.IsValid()) {
    CtvString display;
    if (record.GetValue("Display Name", display)) row.display_name = display.str();
  }
  char shown[512] = "";
  GetEquipmentDisplay(&project, name.c_str(), shown);
  row.display = shown;
  return row;
}

std::vector<BlockRow> ReadMapping(const CaseBlocks& blocks, CtvProject& project) {
  HeldLoad proj("proj", HeldLoad::Mode::kRead);
  HeldLoad projmap("projmap", HeldLoad::Mode::kRead);
  HeldLoad vrxproc("vrxproc", HeldLoad::Mode::kRead);
  std::vector<BlockRow> rows;
  rows.reserve(blocks.all().size());
  std::vector<char> names(4096);
  for (const CaseBlock& block : blocks.all()) {
    BlockRow row;
    row.block = &block;
    names.assign(names.size(), '\0');
    if (GetMappedNames2(block.name.c_str(), names.data())) {
      for (const std::string& name : blockmap::SplitListSkipEmpty(names.data())) {
        row.components.push_back(ReadComponent(project, name));
      }
    }
    char configuration[256] = "";
    if (!row.components.empty() &&
        tlm_map_get_mapped_config2(block.name.c_str(), block.model.c_str(), configuration)) {
      row.configuration = configuration;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

void PrintJson(const Workspace& ws, const std::vector<BlockRow>& rows) {
  nlohmann::json blocks = nlohmann::json::array();
  for (const BlockRow& row : rows) {
    nlohmann::json components = nlohmann::json::array();
    for (const ComponentRow& c : row.components) {
      components.push_back({{"name", c.name},
                            {"model", c.model},
                            {"display_name", c.display_name},
                            {"display", c.display}});
    }
    nlohmann::json b = {{"name", row.block->name},
                        {"display_name", row.block->display_name},
                        {"model", row.block->model},
                        {"area", row.block->area},
                        {"hierarchy", row.block->hierarchy},
                        {"mapped", !row.components.empty()},
                        {"configuration", row.configuration},
                        {"components", components}};
    if (row.block->hierarchy) b["members"] = row.block->members;
    blocks.push_back(std::move(b));
  }
  const nlohmann::json out = {{"workspace", ws.dir},
                              {"project", ws.project},
                              {"scenario", ws.scenario},
                              {"blocks", blocks}};
  // Names come from the case and may hold any bytes: replace what is not
  // valid UTF-8 rather than fail.
  std::cout << out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

void PrintTable(const std::vector<BlockRow>& rows) {
  using Line = std::vector<std::string>;
  std::vector<Line> lines = {{"BLOCK", "DISPLAY NAME", "SIMULATOR MODEL", "CONFIGURATION",
                              "COMPONENT", "EQUIPMENT", "COMPONENT DISPLAY NAME"}};
  std::size_t mapped = 0, components = 0;
  for (const BlockRow& row : rows) {
    const CaseBlock& b = *row.block;
    Line head = {b.name, b.display_name, b.model, row.configuration};
    if (row.components.empty()) {
      std::string note = "(not mapped)";
      if (b.hierarchy) note = "(hierarchy of " + blockmap::JoinList(b.members) + ")";
      std::replace(note.begin(), note.end(), '\n', ' ');
      head.insert(head.end(), {note, "", ""});
      lines.push_back(std::move(head));
      continue;
    }
    ++mapped;
    components += row.components.size();
    for (std::size_t i = 0; i < row.components.size(); ++i) {
      const ComponentRow& c = row.components[i];
      Line line = i == 0 ? head : Line{"", "", "", ""};
      line.insert(line.end(), {c.name, c.model, c.display});
      lines.push_back(std::move(line));
    }
  }
  std::vector<std::size_t> width(lines.front().size(), 0);
  for (const Line& line : lines) {
    for (std::size_t i = 0; i < line.size(); ++i) width[i] = std::max(width[i], line[i].size());
  }
  for (const Line& line : lines) {
    std::string text;
    for (std::size_t i = 0; i < line.size(); ++i) {
      text += line[i];
      if (i + 1 < line.size()) text += std::string(width[i] - line[i].size() + 2, ' ');
    }
    text.erase(text.find_last_not_of(' ') + 1);
    std::cout << text << '\n';
  }
  std::cout << '\n'
            << rows.size() << " blocks, " << mapped << " mapped, " << components
            << (components == 1 ? " component.\n" : " components.\n");
}

struct ShowOptions {
  std::string dir;
  bool json = false;
};

void RunShow(const ShowOptions& options) {
  const Workspace ws = OpenWorkspace(options.dir);
  const CaseBlocks blocks = ListCaseBlocks(ws);
  CtvProject project(0, ws.project.c_str(), ws.scenario.c_str());
  if (!project.IsValid()) {
    throw CommandError("cannot open project " + ws.project + "/" + ws.scenario + " in workspace '" +
                       ws.dir + "'");
  }
  const std::vector<BlockRow> rows = ReadMapping(blocks, project);
  if (options.json) {
    PrintJson(ws, rows);
  } else {
    PrintTable(rows);
  }
}

}  // namespace

void AddShowCommand(CLI::App& app) {
  auto options = std::make_shared<ShowOptions>();
  CLI::App* cmd = app.add_subcommand("show", "Show the mapping of every block of the case");
  cmd->add_option("DIR", options->dir, "Workspace directory made by init")->required();
  cmd->add_flag("--json", options->json, "Print the mapping as JSON");
  cmd->callback([options] { RunCommand([&] { RunShow(*options); }); });
}

}  // namespace blockmap_cli
