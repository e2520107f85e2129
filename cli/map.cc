// blockmap map DIR [BLOCK ...] [--basis LABEL]: maps blocks of the case to
// equipment components, replacing any mapping they already have.
#include <algorithm>
#include <array>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "blockmap/components.h"
#include "blockmap/deletion.h"
#include "blockmap/records.h"
#include "blockmap/reload.h"
#include "blockmap/targets.h"
#include "blockmap/text.h"
#include "cli/case_blocks.h"
#include "cli/commands.h"
#include "cli/held_load.h"
#include "cli/workspace_lock.h"
#include "host/lists.h"
#include "host/project.h"
#include "host/store.h"
#include "host/services.h"
#include "records/vocabulary.h"

namespace blockmap_cli {

namespace {

struct BasisLabel {
  const char* label;
  int basis;
};

// The option labels users know from the mapping options, with the map
// basis each selects.
constexpr std::array<BasisLabel, 5> kBases = {{
    {"Last Session", VRX_MAP_BASIS_LAST_SESSION},
    {"Default", VRX_MAP_BASIS_DEFAULT},
    {"Automatic Selection", VRX_MAP_BASIS_SELECTION},
    {"Default and Simulator Data", VRX_MAP_BASIS_SIM_DATA},
    {"Last Mapping", VRX_MAP_BASIS_LAST_MAPPING},
}};
constexpr char kDefaultBasis[] = "Default and Simulator Data";

const BasisLabel& ParseBasis(const std::string& text) {
  for (const BasisLabel& b : kBases) {
    if (blockmap::EqualsNoCase(text, b.label)) return b;
  }
  std::string known;
  for (const BasisLabel& b : kBases) {
    known += known.empty() ? "" : ", ";
    known += std::string("'") + b.label + "'";
  }
  throw CommandError("unknown basis '" + text + "' (one of " + known + ")");
}

struct MapOptions {
  std::string dir;
  std::vector<std::string> blocks;
  std::string basis = kDefaultBasis;
  double wait = kDefaultWaitSeconds;
};

void PrintBlock(std::ostream& out, const CaseBlock& block, const std::string& configuration,
                const std::vector<std::string>& components) {
  out << block.name << " (" << block.model;
  if (!configuration.empty()) out << ", configuration " << configuration;
  out << "): ";
  if (components.empty()) {
    out << "nothing mapped\n";
    return;
  }
  out << components.size() << (components.size() == 1 ? " component\n" : " components\n");
  // A component's name is its 14-character equipment-model field followed
  // by its name part; shown apart, both read at a glance.
  for (const std::string& c : components) {
    const std::string model = c.substr(0, std::min<std::size_t>(blockmap::kModelField, c.size()));
    const std::string rest =
        c.size() > blockmap::kModelField ? c.substr(blockmap::kModelField) : "";
    out << "    " << model << std::string(blockmap::kModelField + 2 - model.size(), ' ') << rest
        << '\n';
  }
}

// Mappings recorded under a name that the case no longer has, by the block
// their first component belongs to now (a block that a reload renamed):
// mapping that block replaces them as well, so none is left behind.
std::unordered_map<std::string, std::vector<std::string>> MappingsUnderPreviousNames(
    CtvProject& project, const CaseBlocks& blocks) {
  std::unordered_map<std::string, std::vector<std::string>> previous;
  CtvGenericObject mapped(project.UserInstance(), blockmap::kProjmapFile, blockmap::kMappedNames,
                          0);
  CStrList keys, values;
  if (mapped.IsValid()) mapped.LoadAllSlots(keys, values, 0, 0);
  for (int i = 0; i < keys.GetLength(); ++i) {
    const std::string key = keys.GetTextAt(i);
    const std::vector<std::string> names = blockmap::SplitListSkipEmpty(values.GetTextAt(i));
    if (key.empty() || names.empty() || blocks.Find(key) != nullptr) continue;
    std::vector<char> current(std::max<std::size_t>(512, key.size() + 1), '\0');
    key.copy(current.data(), std::min<std::size_t>(key.size(), 511));
    if (GetCurrentSimblockName(&project, current.data(), names.front().c_str()) == 0) continue;
    const CaseBlock* now = blocks.Find(current.data());
    if (now != nullptr) previous[blockmap::ToUpperAscii(now->name)].push_back(key);
  }
  return previous;
}

void RunMap(const MapOptions& options) {
  const BasisLabel& basis = ParseBasis(options.basis);
  const Workspace ws = OpenWorkspace(options.dir);
  const WorkspaceLock lock(ws.dir, ws.dir, options.wait);
  CheckWorkspaceFiles(ws, FileUse::kMapping);
  const CaseBlocks blocks = ListCaseBlocks(ws);

  std::vector<const CaseBlock*> selection;
  if (options.blocks.empty()) {
    for (const CaseBlock& b : blocks.all()) selection.push_back(&b);
  } else {
    selection = ResolveBlocks(blocks, options.blocks, ws);
  }
  const std::vector<const CaseBlock*> targets = MappableBlocks(blocks, selection);

  CtvProject project(0, ws.project.c_str(), ws.scenario.c_str());
  if (!project.IsValid()) {
    throw CommandError("cannot open project " + ws.project + "/" + ws.scenario + " in workspace '" +
                       ws.dir + "'");
  }

  // The run's record files stay loaded, committed every few hundred blocks:
  // the module's many short loads stay cheap, and a block's old mapping is
  // deleted and its new one made in one transaction, which lands in all the
  // scenario's files or in none, so an interrupted run leaves every block
  // with either mapping whole.
  auto loads = std::make_unique<HeldLoads>(MappingRunFiles());
  const auto previous_names = MappingsUnderPreviousNames(project, blocks);

  // The report is printed once the status window is closed, so that the
  // progress line and the report do not interleave on a terminal; it holds
  // only what was committed.
  std::ostringstream report, pending;
  std::size_t saved = 0, mapped_blocks = 0, components_made = 0;
  std::size_t pending_mapped = 0, pending_components = 0;
  auto commit = [&](std::size_t done) {
    if (host::StoreFailure().empty()) {
      report << pending.str();
      saved = done;
      mapped_blocks += pending_mapped;
      components_made += pending_components;
    }
    pending.str("");
    pending_mapped = pending_components = 0;
  };
  auto stop_if_failed = [&] {
    if (host::StoreFailure().empty()) return;
    loads.reset();  // rolls the failed transaction back
    status_close();
    std::cout << report.str() << "Saved the mapping of " << saved << " of " << targets.size()
              << " blocks; the rest was not saved.\n";
    throw ReportedError();
  };

  status_init("Mapping blocks", 0, 0);
  int last_percent = -1;
  char kind[] = "PROJ";
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const CaseBlock& block = *targets[i];
    if (i > 0 && i % kBlocksPerTransaction == 0) {
      loads->Renew();
      commit(i);
    }
    stop_if_failed();
    const int percent = static_cast<int>(100 * i / targets.size());
    if (i % 16 == 0 || percent != last_percent) {
      const std::string text = "Mapping " + block.name + " (" + std::to_string(i + 1) + " of " +
                               std::to_string(targets.size()) + ")";
      status_write(percent, 1, text.c_str());
      last_percent = percent;
    }

    // The module takes the block key in a writable buffer of 512 characters.
    std::vector<char> key(std::max<std::size_t>(512, block.name.size() + 1), '\0');
    block.name.copy(key.data(), block.name.size());

    if (IsMapped2(key.data())) {
      DeleteAllMappings_for_SimBlock(&project, key.data(), "", kind);
    }
    const auto renamed = previous_names.find(blockmap::ToUpperAscii(block.name));
    if (renamed != previous_names.end()) {
      for (const std::string& previous : renamed->second) {
        DeleteAllMappings_for_SimBlock(&project, previous.c_str(), "", kind);
      }
    }
    Map_A_Block(&project, kind, block.area.c_str(), key.data(), basis.basis);

    std::vector<char> names(4096, '\0');
    std::vector<std::string> components;
    if (GetMappedNames2(key.data(), names.data())) {
      components = blockmap::SplitListSkipEmpty(names.data());
    }
    char configuration[blockmap::kConfigurationCap] = "";
    tlm_map_get_mapped_config2(key.data(), block.model.c_str(), configuration);
    PrintBlock(pending, block, configuration, components);
    if (!components.empty()) ++pending_mapped;
    pending_components += components.size();
  }
  DisplayMapper::Store();
  // A mapping run ends a pending reload of the case, in its last batch.
  const bool reload_ended = host::EndMappingRun();
  loads.reset();  // commits the rest of the run
  commit(targets.size());
  stop_if_failed();
  status_write(100, 1, "Mapping done");
  status_close();
  if (!reload_ended) {
    throw CommandError("the blocks were mapped, but the reload marks of workspace '" + ws.dir +
                       "' could not be cleared");
  }

  std::cout << report.str() << "Mapped " << mapped_blocks << " of " << targets.size()
            << " blocks to " << components_made
            << (components_made == 1 ? " component" : " components") << " (basis: " << basis.label
            << ").\n";
}

}  // namespace

void AddMapCommand(CLI::App& app) {
  auto options = std::make_shared<MapOptions>();
  CLI::App* cmd = app.add_subcommand(
      "map", "Map blocks of the case to equipment components (every block when none is named)");
  cmd->add_option("DIR", options->dir, "Workspace directory made by init")->required();
  cmd->add_option("BLOCK", options->blocks,
                  "Blocks to map; a hierarchy block stands for its members");
  cmd->add_option("--basis", options->basis,
                  "What the mapping is based on, in any letter case: \"Default and Simulator "
                  "Data\" (the default), \"Default\" or \"Last Mapping\"; \"Last Session\" "
                  "and \"Automatic Selection\" propose nothing for single blocks, so they leave "
                  "the blocks unmapped");
  AddWaitOption(cmd, &options->wait);
  cmd->callback([options] { RunCommand([&] { RunMap(*options); }); });
}

}  // namespace blockmap_cli
