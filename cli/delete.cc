// blockmap delete DIR (BLOCK ... | --all): deletes block mappings together
// with the components made from them.
#include <iostream>
#include <string>
#include <vector>

#include "blockmap/deletion.h"
#include "blockmap/records.h"
#include "blockmap/text.h"
#include "cli/case_blocks.h"
#include "cli/commands.h"
#include "cli/workspace_lock.h"
#include "host/lists.h"
#include "host/project.h"
#include "records/load_guard.h"
#include "records/vocabulary.h"

namespace blockmap_cli {

namespace {

struct DeleteOptions {
  std::string dir;
  std::vector<std::string> blocks;
  bool all = false;
  double wait = kDefaultWaitSeconds;
};

// A block counts as unmapped, with 0, when the lookup fails or its list holds no names; RunDelete
// relies on that to skip it.
std::size_t MappedCount(const std::string& block) {
  std::vector<char> names(4096, '\0');
  if (!GetMappedNames2(block.c_str(), names.data())) return 0;
  return blockmap::SplitListSkipEmpty(names.data()).size();
}

void RunDelete(const DeleteOptions& options) {
  // Both sides are equal in the two wrong cases: --all with blocks named (true, true) and neither
  // given (false, false).
  if (options.all == !options.blocks.empty()) {
    throw CommandError("name the blocks whose mappings to delete, or give --all");
  }
  const Workspace ws = OpenWorkspace(options.dir);
  // Held until the function returns, so the file check, block list, deletion and recheck all run
  // under one lock.
  const WorkspaceLock lock(ws.dir, ws.dir, options.wait);
  CheckWorkspaceFiles(ws, FileUse::kMappings);
  const CaseBlocks blocks = ListCaseBlocks(ws);
  // Every name is checked before anything is deleted.
  std::vector<const CaseBlock*> selection;
  if (options.all) {
    for (const CaseBlock& b : blocks.all()) selection.push_back(&b);
  } else {
    selection = ResolveBlocks(blocks, options.blocks, ws);
  }
  CtvProject project(0, ws.project.c_str(), ws.scenario.c_str());
  if (!project.IsValid()) {
    throw CommandError("cannot open project " + ws.project + "/" + ws.scenario + " in workspace '" +
                       ws.dir + "'");
  }

  // Hierarchy blocks stand for their members. Only mapped blocks go to the
  // deletion, which reports every unmapped block it is given as a failure.
  CStrList mapped;
  std::vector<std::pair<const CaseBlock*, std::size_t>> deleted;
  for (const CaseBlock* block : MappableBlocks(blocks, selection)) {
    // Counted before the deletion, since afterwards the names are no longer there to count.
    const std::size_t count = MappedCount(block->name);
    if (count == 0) {
      if (!options.all) std::cout << block->name << ": not mapped\n";
      continue;
    }
    mapped.Append(block->name.c_str());
    deleted.emplace_back(block, count);
  }
  if (mapped.GetLength() > 0) {
    // Both loads span the deletion and end with this block, projmap first, so they are released
    // before StopOnStoreFailure looks for a failure.
    blockmap::ScopedLoad proj(blockmap::kProjFile, blockmap::LoadMode::kUpdate,
                              blockmap::LoadRelease::kRewritten);
    blockmap::ScopedLoad projmap(blockmap::kProjmapFile, blockmap::LoadMode::kUpdate,
                                 blockmap::LoadRelease::kRewritten);
    DeleteAllMappings_for_ListofSimBlock(&project, &mapped);
  }
  StopOnStoreFailure();  // the deletion was not saved

  std::size_t components = 0;
  std::vector<std::string> left;
  for (const auto& [block, count] : deleted) {
    // Success is judged by asking again whether each block is mapped, not by anything the deletion
    // call returns; a block still mapped adds nothing to the total.
    if (IsMapped2(block->name.c_str())) {
      left.push_back(block->name);
      continue;
    }
    std::cout << block->name << ": deleted " << count
              << (count == 1 ? " component\n" : " components\n");
    components += count;
  }
  // Thrown only after the loop, so blocks that did go are listed on stdout first; two left over
  // read as 'A', 'B'.
  if (!left.empty()) {
    std::string names;
    for (const std::string& n : left) names += (names.empty() ? "'" : ", '") + n + "'";
    throw CommandError("could not delete the mappings of " + names + " in workspace '" + ws.dir +
                       "'");
  }
  // Also reached when nothing was mapped, and then prints 0 blocks (0 components).
  std::cout << "Deleted the mappings of " << deleted.size()
            << (deleted.size() == 1 ? " block (" : " blocks (") << components
            << (components == 1 ? " component).\n" : " components).\n");
}

}  // namespace

void AddDeleteCommand(CLI::App& app) {
  // Parsing happens after this function returns, so the options live on the heap: CLI11 writes
  // through the addresses given below, and the callback's copy of the pointer keeps them alive.
  auto options = std::make_shared<DeleteOptions>();
  CLI::App* cmd = app.add_subcommand(
      "delete", "Delete block mappings together with the components made from them");
  cmd->add_option("DIR", options->dir, "Workspace directory made by init")->required();
  cmd->add_option("BLOCK", options->blocks,
                  "Blocks whose mappings to delete; a hierarchy block stands for its members");
  cmd->add_flag("--all", options->all, "Delete the mappings of every block");
  AddWaitOption(cmd, &options->wait);
  cmd->callback([options] { RunCommand([&] { RunDelete(*options); }); });
}

}  // namespace blockmap_cli
