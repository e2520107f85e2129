// The single-block mapping road: propose a block's targets, premap it, create
// one component per target entry and save the block's last mapping.
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "blockmap/bounded_copy.h"
#include "blockmap/text.h"
#include "components/components.h"
#include "configs/configs.h"
#include "exports/boundary.h"
#include "host/project.h"
#include "records/records.h"
#include "targets/targets.h"

namespace blockmap {
namespace {

constexpr std::size_t kTextCap = 512;         // model, area, display text
constexpr std::size_t kComponentCap = 128;    // component name
constexpr std::size_t kProposalCap = 2048;    // configuration and targets of a proposal
constexpr std::size_t kPremapListCap = 4096;  // what the premap writes back at most

bool IsValid(const CtvProject* project) { return project != nullptr && project->IsValid(); }

// Premaps the block and returns its target list as the premap left it; the
// caller's buffer gets the same list. The premap works on a buffer that is
// at least as large as it may write, and as large as the list, so nothing is
// lost and nothing written past an end.
std::string Premap(CtvProject* project, const char* area, char* block, const char* configuration,
                   char* targets) {
  const std::string original(View(targets));
  if (project == nullptr) return original;
  std::vector<char> buffer(std::max(kPremapListCap, original.size() + 1), '\0');
  std::copy(original.begin(), original.end(), buffer.begin());
  Map_PreMapCode2(project, area, block, configuration, buffer.data());
  std::string premapped(buffer.data(), BoundedLength(buffer.data(), buffer.size()));
  if (targets != nullptr && premapped != original) {
    CopyListBounded(targets, original.size() + 1, premapped);
  }
  return premapped;
}

int MapToTargets(const char* kind, const char* area, char* block, char* model,
                 const char* configuration, char* targets, CtvProject* project,
                 const char* record_file, int flag, int basis) {
  std::string block_key(View(block));
  const std::string config(View(configuration));
  const std::string working = Premap(project, area, block_key.data(), config.c_str(), targets);

  for (const std::string& entry : SplitListSkipEmpty(working)) {
    if (!IsValid(project)) return 0;
    char display[kTextCap] = {};
    char model_copy[kTextCap] = {};
    char area_copy[kTextCap] = {};
    char component[kComponentCap] = {};
    CopyBounded(model_copy, sizeof model_copy, View(model));
    CopyBounded(area_copy, sizeof area_copy, View(area));
    MapToTvComp4(kind, area, block_key.data(), model_copy, display, component, entry.c_str(),
                 area_copy, flag, project, record_file, basis);
  }
  AfterMapSaveLastMapping2(block_key.c_str(), std::string(View(model)).c_str());
  return 1;
}

int MapABlock(CtvProject* project, const char* kind, const char* area, char* block, int basis) {
  if (!IsValid(project)) return 0;
  std::string block_key(View(block));
  char model[kTextCap] = {};
  GetSimModelName(block_key.c_str(), model);
  char configuration[kProposalCap] = {};
  char targets[kProposalCap] = {};
  MapGetTarget2(project, block_key.c_str(), model, configuration, targets, basis);
  MapToTargets(kind, area, block_key.data(), model, configuration, targets, project, "proj", 1,
               basis);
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
                     const char* record_file, int flag, int basis) {
  return blockmap::Guard(0, [&] {
    return blockmap::MapToTargets(kind, area, block, model, configuration, targets, project,
                                  record_file, flag, basis);
  });
}
