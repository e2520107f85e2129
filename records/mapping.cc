// Target entries and the writes of the current and last mapping.
#include "records/mapping.h"

#include <string>
#include <string_view>
#include <vector>

#include "blockmap/bounded_copy.h"
#include "blockmap/text.h"
#include "host/project.h"
#include "host/records.h"
#include "records/load_guard.h"
#include "records/reading.h"
#include "records/vocabulary.h"

namespace blockmap {

namespace {

// The model code as an entry takes it: at most 111 characters.
constexpr std::size_t kModelCodeCap = 112;

// The component name of an item with a name suffix: "<block>-<suffix>".
std::string SuffixedName(const std::string& block, std::string_view suffix) {
  // Keeps at most kTextCap - 1 characters, which leaves room for a terminator in a buffer of
  // kTextCap.
  std::string name = block + "-" + std::string(suffix);
  if (name.size() >= kTextCap) name.resize(kTextCap - 1);
  return name;
}

std::string WithoutTrailingBlanks(std::string text) {
  // For empty or all-blank text the search finds nothing, and the result is empty.
  const std::size_t end = text.find_last_not_of(" \t");
  text.resize(end == std::string::npos ? 0 : end + 1);
  return text;
}

}  // namespace

// Pads the model code with blanks to the model field, then appends the name: "DTW TRAYED" is 10
// characters, so 4 blanks precede "T-100-tower". A code longer than the field is not cut to it;
// the name then follows directly. An overlong entry loses the end of its name.
std::string TargetEntry(const std::string& name, const std::string& model) {
  std::string entry = model.substr(0, kModelCodeCap - 1);
  if (entry.size() < kModelField) entry.resize(kModelField, ' ');
  entry += name;
  if (entry.size() >= kTextCap) entry.resize(kTextCap - 1);
  return entry;
}

std::string FullTargetNames(const std::string& block, const std::string& model_list) {
  std::string entries;
  for (const std::string& item : SplitList(model_list)) {
    // The first empty item ends the list; items after it are ignored.
    if (item.empty()) break;
    // An item no longer than the model field is a bare model code, and the component takes the
    // block's own name. In a longer item the rest is a suffix: for block T-100, "DTW TRAYED
    // tower" becomes "DTW TRAYED    T-100-tower".
    if (item.size() <= kModelField) {
      AppendItem(entries, TargetEntry(block, item));
    } else {
      const std::string code = WithoutTrailingBlanks(item.substr(0, kModelField));
      AppendItem(
          entries,
          TargetEntry(SuffixedName(block, std::string_view(item).substr(kModelField)), code));
    }
  }
  return entries;
}

void AddToCurrentMapping(const std::string& block, const std::string& names) {
  LoadIfNeeded load(kProjmapFile);
  _tv_ld_14(kProjmapFile, kMappedNames, block.c_str(), names.c_str());
  const std::string model = BlockModel(block);
  if (IsConfigModel(model)) {
    // The old configuration is deleted first because SaveMapConfiguration leaves the slot as it is
    // when it finds none, and a stale value would remain.
    _tv_ld_24(kProjmapFile, kMappedConfigurations, block.c_str());
    SaveMapConfiguration(kProjmapFile, kMappedConfigurations, block, model);
  }
}

void RemoveCurrentMapping(const std::string& block) {
  LoadIfNeeded load(kProjmapFile);
  _tv_ld_24(kProjmapFile, kMappedNames, block.c_str());
  _tv_ld_24(kProjmapFile, kMappedConfigurations, block.c_str());
}

void ReplaceCurrentMapping(const std::string& block, const std::vector<std::string>& names) {
  // Held across the whole function, so RemoveCurrentMapping finds the file loaded and does not
  // release it between the removal and the new rows.
  LoadIfNeeded load(kProjmapFile);
  RemoveCurrentMapping(block);
  if (names.empty()) return;
  // The rows that adding the names one by one leaves: the list, and the
  // configuration saved again.
  _tv_ld_13(kProjmapFile, kMappedNames, block.c_str(), JoinList(names).c_str());
  const std::string model = BlockModel(block);
  if (IsConfigModel(model)) {
    SaveMapConfiguration(kProjmapFile, kMappedConfigurations, block, model);
  }
}

void SaveLastMapping(const std::string& block, const std::string& model) {
  // Cut at an item boundary, so the saved list never ends in part of a name.
  const std::string names(ListPrefixWithin(CurrentMapping(block).names, kNamesCap));
  ScopedLoad load(kMapFile, ScopedLoad::Mode::kUpdate);
  const bool complete = _tv_ld_27(kMapFile, kLastMappedNames) != 0 &&
                        _tv_ld_27(kMapFile, kLastMappedConfigurations) != 0 &&
                        _tv_ld_27(kMapFile, kLastMappedTargetAreas) != 0;
  // One missing object is enough to run the creation for all three; slots in those that already
  // exist are kept. The release must then be the one for rewritten files.
  if (!complete) {
    _tv_ld_20(kMapFile, kLastMappedNames, "");
    _tv_ld_20(kMapFile, kLastMappedConfigurations, "");
    _tv_ld_20(kMapFile, kLastMappedTargetAreas, "");
    load.MarkRewritten();
  }
  _tv_ld_13(kMapFile, kLastMappedNames, block.c_str(), names.c_str());
  SaveMapConfiguration(kMapFile, kLastMappedConfigurations, block, model);
}

bool SaveMapConfiguration(const std::string& file, const std::string& object,
                          const std::string& block, const std::string& model) {
  if (!IsConfigModel(model)) return false;
  const std::optional<std::string> configuration = MappedConfiguration(block, model);
  // An empty configuration counts as not found, so an existing slot value is not replaced by empty
  // text.
  if (!configuration || configuration->empty()) return false;
  _tv_ld_13(file.c_str(), object.c_str(), block.c_str(), configuration->c_str());
  return true;
}

std::optional<std::string> MappedConfiguration(const std::string& block, const std::string& model) {
  // No value means the block is not a premap item; an empty string means it is one but has no
  // configuration yet. Callers rely on that difference.
  if (CtvVRXLib::tlm_map_is_premap_item(block.c_str(), model.c_str()) == 0) return std::nullopt;
  return ReadPremapConfiguration(block);
}

}  // namespace blockmap
