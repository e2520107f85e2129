// blockmap delete DIR (BLOCK ... | --all): deletes block mappings together
// with the components made from them.
#include <sys/resource.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "blockmap/deletion.h"
#include "blockmap/records.h"
#include "blockmap/text.h"
#include "cli/case_blocks.h"
#include "cli/commands.h"
#include "cli/operations.h"
#include "cli/output_file.h"
#include "cli/workspace_lock.h"
#include "host/lists.h"
#include "host/project.h"
#include "host/record_store.h"
#include "records/load_guard.h"
#include "records/vocabulary.h"

namespace blockmap_cli {

namespace {

namespace fs = std::filesystem;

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

// A size for messages, in KiB below 10 MiB, else in MiB.
std::string SizeText(std::uint64_t bytes) {
  if (bytes < (10ULL << 20)) return std::to_string((bytes + 1023) >> 10) + " KiB";
  return std::to_string((bytes + (1ULL << 20) - 1) >> 20) + " MiB";
}

// A deletion of every mapping rewrites about every page of the
// components', the mappings', the report and the sizing record files in
// one transaction, whose log must fit beside the folder's database until
// it commits. Said before anything is deleted when it cannot fit (on the
// disk, or under the process's file-size limit).
void CheckRoomForTheLog(const Workspace& ws) {
  std::uint64_t bytes = 0;
  for (const char* type : {blockmap::kProjFile, blockmap::kProjmapFile, blockmap::kReportGenFile,
                           blockmap::kSizeFile}) {
    bytes += host::RecordFileBytes(type).value_or(0);
  }
  // Each page goes to the log with a frame header of 24 bytes; the log's
  // header and its index (32 KiB per 4,096 pages) come on top.
  const std::uint64_t needed = bytes + bytes / 128 + (64ULL << 10);
  const std::string store = (fs::path(host::RecordFilePath(blockmap::kProjFile)).parent_path() /
                             "records.db")
                                .string();
  std::uint64_t room = std::numeric_limits<std::uint64_t>::max();
  struct statvfs disk {};
  if (statvfs(fs::path(store).parent_path().c_str(), &disk) == 0) {
    room = static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
  }
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    room = std::min<std::uint64_t>(room, limit.rlim_cur);
  }
  if (needed <= room) return;
  throw CommandError("deleting every mapping of workspace '" + ws.dir + "' needs about " +
                     SizeText(needed) + " for its log beside " + store + ", and only " +
                     SizeText(room) +
                     " can be written there; free some space (or delete the mappings of fewer "
                     "blocks at a time) and run it again; nothing was changed");
}

}  // namespace

DeleteOutcome DeleteMappings(const std::string& dir, const std::vector<std::string>& names,
                             bool all, double wait) {
  if (all == !names.empty()) {
    throw CommandError("name the blocks whose mappings to delete, or give --all",
                       ErrorKind::kUsage);
  }
  const Workspace ws = OpenWorkspace(dir);
  const WorkspaceLock lock(ws.dir, ws.dir, wait);
  CheckWorkspaceFiles(ws, FileUse::kMappings);
  GiveWorkspaceAnId(ws);
  const CaseBlocks blocks = ListCaseBlocks(ws);
  // Every name is checked before anything is deleted.
  std::vector<const CaseBlock*> selection;
  if (all) {
    for (const CaseBlock& b : blocks.all()) selection.push_back(&b);
  } else {
    selection = ResolveBlocks(blocks, names, ws);
  }
  CtvProject project(0, ws.project.c_str(), ws.scenario.c_str());
  if (!project.IsValid()) {
    throw CommandError("cannot open project " + ws.project + "/" + ws.scenario + " in workspace '" +
                       ws.dir + "'");
  }

  // Hierarchy blocks stand for their members. Only mapped blocks go to the
  // deletion, which reports every unmapped block it is given as a failure.
  CStrList mapped;
  DeleteOutcome outcome;
  std::vector<std::pair<std::string, std::size_t>> deleted;
  for (const CaseBlock* block : MappableBlocks(blocks, selection)) {
    const std::size_t count = MappedCount(block->name);
    if (count == 0) {
      if (!all) outcome.not_mapped.push_back(block->name);
      continue;
    }
    mapped.Append(block->name.c_str());
    deleted.emplace_back(block->name, count);
  }
  if (all && mapped.GetLength() > 0) CheckRoomForTheLog(ws);
  if (mapped.GetLength() > 0) {
    blockmap::ScopedLoad proj(blockmap::kProjFile, blockmap::LoadMode::kUpdate,
                              blockmap::LoadRelease::kRewritten);
    blockmap::ScopedLoad projmap(blockmap::kProjmapFile, blockmap::LoadMode::kUpdate,
                                 blockmap::LoadRelease::kRewritten);
    DeleteAllMappings_for_ListofSimBlock(&project, &mapped);
  }
  StopOnStoreFailure();  // the deletion was not saved

  std::vector<std::string> left;
  for (const auto& [block, count] : deleted) {
    if (IsMapped2(block.c_str())) {
      left.push_back(block);
      continue;
    }
    outcome.deleted.emplace_back(block, count);
  }
  if (!left.empty()) {
    std::string listed;
    for (const std::string& n : left) listed += (listed.empty() ? "'" : ", '") + n + "'";
    throw CommandError("could not delete the mappings of " + listed + " in workspace '" + ws.dir +
                       "'");
  }
  return outcome;
}

namespace {

void RunDelete(const DeleteOptions& options) {
  const DeleteOutcome outcome =
      DeleteMappings(options.dir, options.blocks, options.all, options.wait);
  const ShownOutput shown(std::cout);
  for (const std::string& block : outcome.not_mapped) std::cout << block << ": not mapped\n";
  std::size_t components = 0;
  for (const auto& [block, count] : outcome.deleted) {
    std::cout << block << ": deleted " << count
              << (count == 1 ? " component\n" : " components\n");
    components += count;
  }
  const std::size_t blocks = outcome.deleted.size();
  std::cout << "Deleted the mappings of " << blocks << (blocks == 1 ? " block (" : " blocks (")
            << components << (components == 1 ? " component).\n" : " components).\n");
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
