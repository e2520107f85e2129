// The preview's checks as the module gives them: codes from the equipment
// catalogue (with the project's own codes), configurations and their
// equipment from the configuration catalogue.
#include <optional>
#include <string>
#include <vector>

#include "blockmap/text.h"
#include "cli/preview_text.h"
#include "records/equipment.h"
#include "records/mapping.h"
#include "records/reading.h"
#include "records/vocabulary.h"
#include "session/gathering.h"

namespace blockmap_cli {

namespace {

// Holds no data of its own: every answer is looked up in the catalogues at the time of the call,
// so one const instance can serve all callers.
class ModuleRules : public PreviewRules {
 public:
  // Returns the catalogue's spelling, not the caller's: "dcp centrif" gives "DCP CENTRIF". An
  // unknown code gives nullopt.
  std::optional<std::string> KnownCode(const std::string& code) const override {
    const blockmap::EquipmentCode* known = blockmap::Equipment().Find(code);
    if (known == nullptr) return std::nullopt;
    return known->code;
  }
  std::vector<std::string> NearestCodes(const std::string& code) const override {
    return blockmap::Equipment().Nearest(code);
  }
  // An unknown code gives the same empty text as a code without a description; KnownCode tells the
  // two apart.
  std::string Description(const std::string& code) const override {
    const blockmap::EquipmentCode* known = blockmap::Equipment().Find(code);
    return known == nullptr ? std::string() : known->description;
  }
  std::vector<std::string> Configurations(const PreviewBlock& block) const override {
    return blockmap::SplitListSkipEmpty(blockmap::CatalogueEntryOf(block.model).configurations);
  }
  std::vector<PreviewEntry> ConfigurationEntries(const PreviewBlock& block,
                                                 const std::string& configuration) const override {
    // A configuration without models becomes an empty list here, and the method then adds no
    // entries for it.
    std::vector<std::string> models = blockmap::SplitListSkipEmpty(
        blockmap::ConfigurationModels(block.model, configuration).value_or(""));
    if (!models.empty()) models.erase(models.begin());  // the configuration's name
    const std::string targets = blockmap::FullTargetNames(block.name, blockmap::JoinList(models));
    // Targets and displays are matched by position, so the empty items are kept here.
    const std::vector<std::string> displays =
        blockmap::SplitList(blockmap::session::TargetDisplays(block.name, targets));
    std::vector<PreviewEntry> entries;
    for (const std::string& entry : blockmap::SplitListSkipEmpty(targets)) {
      // The size before the push is the new entry's index. A target beyond the end of the displays
      // gets an empty display name.
      const std::size_t i = entries.size();
      entries.push_back({entry, i < displays.size() ? displays[i] : std::string()});
    }
    return entries;
  }
};

}  // namespace

const PreviewRules& ModulePreviewRules() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static const ModuleRules rules;
  return rules;
}

}  // namespace blockmap_cli
