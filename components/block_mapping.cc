// The single-block mapping road: propose a block's targets, premap it, create
// one component per target entry and save the block's last mapping.
#include <cstddef>
#include <string>
#include <vector>

#include "blockmap/bounded_copy.h"
#include "blockmap/components.h"
#include "blockmap/targets.h"
#include "blockmap/text.h"
#include "components/creation.h"
#include "configs/configurations.h"
#include "exports/boundary.h"
#include "host/project.h"
#include "host/records.h"
#include "records/load_guard.h"
#include "records/mapping.h"
#include "records/reading.h"
#include "records/vocabulary.h"
#include "targets/rules.h"

namespace blockmap {
namespace {

bool IsValid(const CtvProject* project) { return project != nullptr && project->IsValid(); }

// Premaps the block, creates one component per target entry and saves the
// last mapping; returns the target list as the premap left it.
std::string MapToTargets(const char* kind, const char* area, const std::string& block,
                         const std::string& model, const std::string& configuration,
                         const std::string& targets, CtvProject* project, const char* record_file,
                         int* result) {
  *result = 1;
  const std::string working = project == nullptr ? targets
                                                 : PremapTargets(project, std::string(View(area)),
                                                                 block, configuration, targets);

  for (const std::string& entry : SplitListSkipEmpty(working)) {
    if (!IsValid(project)) {
      *result = 0;
      return working;
    }
    std::vector<char> block_key = WritableCopy(block, kTextCap);
    char display[kTextCap] = {};
    char model_copy[kTextCap] = {};
    char area_copy[kTextCap] = {};
    char component[kComponentCap] = {};
    CopyBounded(model_copy, sizeof model_copy, model);
    CopyBounded(area_copy, sizeof area_copy, View(area));
    MapToComponent(kind, block_key.data(), model_copy, display, component, entry.c_str(), area_copy,
                   project, record_file);
  }
  SaveLastMapping(block, model);
  return working;
}

// Holds the files one block's mapping writes, so that a caller that holds
// none gets one transaction (and one commit) per block instead of one per
// write; a caller's own loads are left as they are.
struct BlockTransaction {
  HoldIfNeeded proj{kProjFile};
  HoldIfNeeded projmap{kProjmapFile};
  HoldIfNeeded map{kMapFile};
  HoldIfNeeded premap{kPremapFile};
};

int MapABlock(CtvProject* project, const char* kind, const char* area, const char* block,
              int basis) {
  if (!IsValid(project)) return 0;
  const BlockTransaction transaction;
  const std::string block_key(View(block));
  // The block's object with all its slots in one statement: each step
  // reads some of them.
  RecordPrefetch(kProcFile, {block_key});
  const std::string model = BlockModel(block_key);
  const Proposal proposal = ProposeTargets(project, block_key, model, basis);
  int result = 1;
  MapToTargets(kind, area, block_key, model, proposal.configuration.value_or(""),
               proposal.targets.value_or(""), project, kProjFile, &result);
  return 1;
}

}  // namespace
}  // namespace blockmap

// Proposes the block's targets by the map basis and maps the block to them.
// 0 when the project handle is not valid, else 1.
int Map_A_Block(CtvProject* project, const char* kind, const char* area, char* block, int basis) {
  return blockmap::Guard(0, [&] { return blockmap::MapABlock(project, kind, area, block, basis); });
}

// Premaps a configuration block, creates one component per target entry (in
// list order) and saves the block's last mapping. `targets` is in and out:
// it gets the list as the premap left it, never longer than it came in.
// 0 when the project handle is or becomes invalid while entries remain.
int MapBlockToTarget(const char* kind, const char* area, char* block, char* model,
                     const char* configuration, char* targets, CtvProject* project,
                     const char* record_file, int /*flag*/, int /*basis*/) {
  using namespace blockmap;
  return Guard(0, [&] {
    const BlockTransaction transaction;
    const std::string original(View(targets));
    int result = 1;
    const std::string premapped =
        MapToTargets(kind, area, std::string(View(block)), std::string(View(model)),
                     std::string(View(configuration)), original, project, record_file, &result);
    if (targets != nullptr && premapped != original)
      CopyListBounded(targets, original.size() + 1, premapped);
    return result;
  });
}
