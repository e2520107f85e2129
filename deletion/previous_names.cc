// The mappings that a reload left under a renamed block's previous name,
// deleted when the block is mapped again under its name now.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "blockmap/text.h"
#include "deletion/deleting.h"
#include "host/project.h"
#include "host/records.h"
#include "records/load_guard.h"
#include "records/reading.h"
#include "records/vocabulary.h"

namespace blockmap {

std::vector<std::string> DeleteMappingsUnderPreviousNames(CtvProject& project,
                                                          const std::vector<std::string>& blocks) {
  std::vector<std::string> previous;
  if (blocks.empty() || project.IsValid() == 0) return previous;
  std::set<std::string> mapped_now;  // the blocks, in upper case
  for (const std::string& block : blocks) mapped_now.insert(ToUpperAscii(block));
  {
    // One read of "proc" for the walk, not one per mapping.
    const ScopedLoad proc(kProcFile, ScopedLoad::Mode::kRead);
    for (const SlotText& slot :
         ReadObjectSlots(kProjmapFile, kMappedNames).value_or(std::vector<SlotText>())) {
      if (slot.name.empty() || mapped_now.count(ToUpperAscii(slot.name)) != 0) continue;
      const std::vector<std::string> names = SplitListSkipEmpty(slot.value);
      if (names.empty() || _tv_ld_27(kProcFile, slot.name.c_str()) != 0) continue;
      const std::optional<std::string> current = CurrentBlockOf(project, names.front());
      if (current && mapped_now.count(ToUpperAscii(*current)) != 0) previous.push_back(slot.name);
    }
  }
  for (const std::string& name : previous) DeleteBlockMappings(project, name);
  return previous;
}

}  // namespace blockmap
