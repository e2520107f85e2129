// The reading layer: slots, blocks, the catalogue and mappings as C++
// functions, and the process-wide cache of read-only files.
#include "records/reading.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "blockmap/bounded_copy.h"
#include "blockmap/text.h"
#include "host/lists.h"
#include "host/project.h"
#include "host/records.h"
#include "host/services.h"
#include "host/settings.h"
#include "host/store.h"
#include "records/decisions.h"
#include "records/load_guard.h"
#include "records/pair_lists.h"
#include "records/vocabulary.h"

namespace blockmap {

namespace {

// Folds only the ASCII letters A to Z and leaves other bytes as they are. Cache keys and the names
// looked up must both pass through it, or a lookup misses.
std::string Lower(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// What the cache keeps of one read-only file: its stamp when read and the
// objects read so far, by lower-case name (names match without regard to
// case); an absent object is kept as absent.
struct CachedObject {
  // nullopt records that the object was read and found absent, which differs from an object that
  // is present with no slots.
  std::optional<std::vector<SlotText>> slots;
  // Positions point into `slots`, so the two must be filled together and `slots` must not be
  // reordered afterwards.
  std::unordered_map<std::string, std::size_t> index;  // lower-case slot name -> position
};
struct CachedFile {
  std::uint64_t stamp = 0;
  std::unordered_map<std::string, CachedObject> objects;
};

// A handful of read-only files are ever read; the bound only keeps a
// process that walks many scenarios' files from growing.
constexpr std::size_t kMaxCachedFiles = 16;

// Returns the cached object, reading it on first use. The stamp is asked on each call, so a
// changed file drops its objects before a lookup can hit an old one. The reference points into the
// cache: a later call may clear or replace the file's entry, so callers copy out what they need
// first.
const CachedObject& ReadOnce(const std::string& type, const std::string& object) {
  static std::unordered_map<std::string, CachedFile> files;
  const std::uint64_t stamp = RecordFileStamp(type.c_str());
  auto file = files.find(type);
  if (file == files.end()) {
    // The whole cache goes, not just the oldest file: with 16 files held, asking for a 17th leaves
    // only that one.
    if (files.size() >= kMaxCachedFiles) files.clear();
    file = files.emplace(type, CachedFile{}).first;
    file->second.stamp = stamp;
  } else if (file->second.stamp != stamp) {
    file->second = CachedFile{};
    file->second.stamp = stamp;
  }
  // Only the object name is folded. The file is keyed by `type` as spelled, so two spellings of
  // one path are cached apart.
  const std::string key = Lower(object);
  auto cached = file->second.objects.find(key);
  if (cached != file->second.objects.end()) return cached->second;
  CachedObject entry;
  // An absent object is stored too, so asking for it again costs no further read until the stamp
  // changes.
  entry.slots = ReadObjectSlots(type, object);
  if (entry.slots) {
    for (std::size_t i = 0; i < entry.slots->size(); ++i)
      entry.index.emplace(Lower((*entry.slots)[i].name), i);  // the first of a name wins
  }
  // References to elements of an unordered_map survive a rehash, so adding further objects does
  // not invalidate one returned earlier.
  return file->second.objects.emplace(key, std::move(entry)).first->second;
}

// A type in the system cache directory, "<dir>\<name>", within 255
// characters; empty when the directory is unknown or the path too long.
std::string SystemCacheType(const char* name) {
  char dir[kTextCap] = "";
  if (VRXRegGetInstallDir(kSystemCacheDirSetting, dir, sizeof dir) == 0 || dir[0] == '\0')
    return {};
  std::string path = std::string(dir) + "\\" + name;
  // The bound leaves room for the terminator in a 256-character buffer: a path of 255 characters
  // passes, one of 256 gives an empty type.
  if (path.size() >= kConfigurationCap) return {};
  return path;
}

}  // namespace

// Takes no load of its own; the callers in this layer hold a load guard on the file across the
// call.
std::optional<std::string> ReadSlotText(const std::string& type, const std::string& object,
                                        const std::string& slot, bool inherit) {
  CtvGenericObject handle(0, type.c_str(), object.c_str(), 0);
  if (!handle.IsValid()) return std::nullopt;
  CtvString value;
  const int found = inherit ? handle.GetValueWithInheritance(slot.c_str(), value)
                            : handle.GetValue(slot.c_str(), value);
  // Tests the call's result and not the text, so a slot with empty text comes back as "" and not
  // as nullopt.
  if (found == 0) return std::nullopt;
  return value.str();
}

std::optional<std::vector<SlotText>> ReadObjectSlots(const std::string& type,
                                                     const std::string& object) {
  // `lists` owns both pair lists and frees them on return, which is why each name and value is
  // copied into a string below.
  const SlotPairLists lists = LoadSlotPairLists(type.c_str(), object.c_str());
  if (!lists.found) return std::nullopt;
  const TvList2* names = lists.names.get();
  const TvList2* values = lists.values.get();
  std::vector<SlotText> slots;
  const int n = list2_length(names);
  // A negative length would turn into a huge size_t, so it is taken as zero.
  slots.reserve(static_cast<std::size_t>(n > 0 ? n : 0));
  for (int i = 0; i < n; ++i) {
    // Names and values are parallel lists: index i in one belongs to index i in the other, and the
    // names list sets the count.
    slots.push_back({std::string(View(list2_get_item(names, i, nullptr))),
                     std::string(View(list2_get_item(values, i, nullptr)))});
  }
  return slots;
}

std::optional<std::string> ReadOnceSlot(const std::string& type, const std::string& object,
                                        const std::string& slot) {
  // An empty type is how CatalogueType and its siblings report an unknown directory; stopping here
  // keeps it out of the cache.
  if (type.empty()) return std::nullopt;
  const CachedObject& cached = ReadOnce(type, object);
  if (!cached.slots) return std::nullopt;
  const auto at = cached.index.find(Lower(slot));
  if (at == cached.index.end()) return std::nullopt;
  return (*cached.slots)[at->second].value;
}

std::optional<std::vector<SlotText>> ReadOnceObject(const std::string& type,
                                                    const std::string& object) {
  if (type.empty()) return std::nullopt;
  return ReadOnce(type, object).slots;
}

std::string BlockModel(const std::string& block) {
  LoadIfNeeded load(kProcFile);
  char model[kTextCap] = "";
  _tv_ld_10(kProcFile, block.c_str(), kItemModelSlot, model, "");
  return model;
}

// The path is built from the setting on each call, so a changed directory is noticed by the
// callers that compare it.
std::string CatalogueType() { return SystemCacheType(kCatalogueName); }

std::string ResizeFilterType() { return SystemCacheType(kResizeFilterName); }

std::string EquipmentCatalogueType() { return SystemCacheType(kEquipmentCatalogueName); }

namespace {

// The catalogue's entries by lower-case model, kept while the catalogue and
// its stamp stay the same: a run asks for each block's entry many times,
// and a case has few models.
const CatalogueEntry& CachedCatalogueEntry(const std::string& model) {
  // Static because it is returned by reference and must outlive the call.
  static const CatalogueEntry kNone;
  struct Entries {
    std::string catalogue;
    std::uint64_t stamp = 0;
    std::unordered_map<std::string, CatalogueEntry> by_model;
  };
  static Entries cache;
  constexpr std::size_t kMaxModels = 4096;
  if (model.empty()) return kNone;
  std::string catalogue = CatalogueType();
  if (catalogue.empty()) return kNone;
  const std::uint64_t stamp = RecordFileStamp(catalogue.c_str());
  // One catalogue is cached at a time. A different path, a new stamp or 4096 models held empties
  // the table, which then fills again model by model.
  if (catalogue != cache.catalogue || stamp != cache.stamp ||
      cache.by_model.size() >= kMaxModels) {
    cache.by_model.clear();
    cache.catalogue = std::move(catalogue);
    cache.stamp = stamp;
  }
  std::string key = Lower(model);
  const auto found = cache.by_model.find(key);
  if (found != cache.by_model.end()) return found->second;
  CatalogueEntry entry;
  // Reads through `cache.catalogue`, since the local `catalogue` may have been moved from above. A
  // model without a slot is cached with empty texts, so it is not looked up again.
  entry.configurations = ReadOnceSlot(cache.catalogue, kConfigurations, model).value_or("");
  entry.default_mapping =
      ReadOnceSlot(cache.catalogue, kConfigurationsDefaultMapping, model).value_or("");
  return cache.by_model.emplace(std::move(key), std::move(entry)).first->second;
}

}  // namespace

// Returns a copy, which stays valid when the cache is cleared later.
CatalogueEntry CatalogueEntryOf(const std::string& model) { return CachedCatalogueEntry(model); }

bool IsConfigModel(const std::string& model) {
  const std::string& offered = CachedCatalogueEntry(model).configurations;
  ReportDecision([&] {
    return Decision{"configuration", model, "the catalogue offers configurations",
                    offered.empty() ? "no configurations" : "configuration model", offered};
  });
  return !offered.empty();
}

// nullopt covers two cases: the model offers nothing, or the configuration is kept. With "A\nB"
// offered, "B" gives nullopt and "C" gives "A".
std::optional<std::string> DefaultConfigurationFor(const std::string& model,
                                                   const std::string& configuration) {
  // The offered list as a configuration buffer holds it.
  const std::string offered(
      TextPrefixWithin(CatalogueEntryOf(model).configurations, kConfigurationCap));
  if (offered.empty()) return std::nullopt;
  const bool kept = _tv_af3_33(offered.c_str(), configuration.c_str()) != 0;
  // With a single item there is no newline; find then gives npos and substr takes the whole text.
  const std::string fallback = offered.substr(0, offered.find('\n'));
  ReportDecision([&] {
    return Decision{"configuration", "default configuration",
                    "the configuration is one the model offers",
                    "\"" + configuration + "\"" +
                        (kept ? " is offered: kept"
                              : " is not offered: the model's first configuration takes its place"),
                    kept ? configuration : fallback};
  });
  if (kept) return std::nullopt;
  return fallback;
}

std::optional<std::string> ConfigurationModels(const std::string& model,
                                               const std::string& configuration) {
  const CatalogueEntry entry = CatalogueEntryOf(model);
  std::string offered = entry.configurations;
  std::string name;
  while (!offered.empty() && name.empty()) {
    std::string item = PopFirstItem(offered);
    // Keeps the catalogue's spelling, because `name` is next used as an object name and as the
    // first line of the result. An empty configuration matches nothing, so the loop runs the list
    // out and nullopt follows.
    if (!configuration.empty() && EqualsNoCase(item, configuration)) name = std::move(item);
  }
  if (name.empty()) return std::nullopt;
  const std::string catalogue = CatalogueType();
  std::string equipment = ReadOnceSlot(catalogue, name, kEquipmentSlot).value_or("");
  std::string displays = ReadOnceSlot(catalogue, name, kEquipmentDisplaySlot).value_or("");
  std::string list = name;
  while (!equipment.empty()) {
    const std::string item = PopFirstItem(equipment);
    // Popped before the code is checked, so that equipment and display names stay in step when an
    // item without a code is skipped.
    const std::string display = PopFirstItem(displays);
    const std::string code =
        entry.default_mapping.empty()
            ? std::string()
            : ReadOnceSlot(catalogue, entry.default_mapping, item).value_or("");
    if (code.empty()) continue;
    std::string models = code;
    // A code "ABC" gets 11 spaces to fill the 14-character field, so the display name starts at
    // offset 14. A longer code is not cut.
    if (models.size() < kModelField) models.resize(kModelField, ' ');
    list += '\n' + models + display;
  }
  return list;
}

BlockMapping CurrentMapping(const std::string& block) {
  // Takes its own load even when the caller already holds the file, and gives back just that one
  // at the end of the scope.
  ScopedLoad load(kProjmapFile, ScopedLoad::Mode::kRead);
  BlockMapping mapping;
  mapping.names = ReadSlotText(kProjmapFile, kMappedNames, block).value_or("");
  return mapping;
}

LastMapping LastMappingOf(const std::string& block) {
  LastMapping last;
  ScopedLoad load(kMapFile, ScopedLoad::Mode::kRead);
  // Without the names object there is no last mapping to read, and the default result, with `kept`
  // false, goes back.
  if (_tv_ld_27(kMapFile, kLastMappedNames) == 0) return last;
  last.kept = true;
  const std::optional<std::string> names =
      ReadSlotText(kMapFile, kLastMappedNames, block, /*inherit=*/true);
  last.names = names.value_or("");
  // Asked separately from the names, so a block whose slot holds an empty text can still count as
  // found.
  last.found = CtvGenericSlot(0, kMapFile, kLastMappedNames, block.c_str()).Exists() != 0;
  char configuration[kTextCap] = "";
  _tv_ld_10(kMapFile, kLastMappedConfigurations, block.c_str(), configuration, "");
  last.configuration = configuration;
  return last;
}

std::string ReadPremapConfiguration(const std::string& block) {
  const std::string object = kPremapPrefix + block + kPremapConfigureSuffix;
  // Starts empty and the read's result is not checked, so an empty text stands for no
  // configuration.
  char configuration[kConfigurationCap] = "";
  double number = 1.0;
  ScopedOpen premap(kPremapFile, ScopedOpen::Mode::kRead);
  _tv_af3_9(kPremapFile, object.c_str(), kConfigureSlot, configuration, &number, 1);
  return configuration;
}

std::optional<std::string> SimBlockOf(const std::string& component) {
  LoadIfNeeded load(kProjFile);
  return ReadSlotText(kProjFile, component, kBlockTypeSlot);
}

std::optional<std::string> CurrentBlockOf(CtvProject& project, const std::string& component) {
  if (component.empty()) return std::nullopt;
  const std::string name = component.substr(0, kTextCap - 1);
  CtvProjectObject object(name.c_str(), kTvClassComponent, &project, 0);
  if (!object.IsValid()) return std::nullopt;
  CtvString parent;
  object.GetParentUnitOpName(parent);
  std::string current = std::string(parent.str()).substr(0, kTextCap - 1);
  // A parent name of blanks alone counts as no block, like an empty one.
  if (current.empty() || str_is_blank(current.c_str()) != 0) return std::nullopt;
  return current;
}

std::optional<std::string> EquipmentDisplayOf(CtvProject& project, const std::string& entry) {
  // Checked before the reserved entry, so an invalid project gives nullopt even for "_DO_NOT_MAP".
  if (project.IsValid() == 0) return std::nullopt;
  if (entry == kDoNotMap) return std::string(kDoNotMap);
  CtvProjectObject component(entry.c_str(), kTvClassComponent, &project, 0);
  if (component.IsValid() == 0) return std::nullopt;
  char display[kTextCap] = "";
  component.GetValue(kDisplayNameSlot, display);
  const char* model = component.Model();
  const std::string_view text(display);
  // The model code may stand anywhere in the text, yet the cut is always the first 14 characters:
  // "ABC", 11 spaces and "Pump" gives "Pump". A text of 14 characters or fewer stays whole, so
  // cutting never leaves it empty. The null test must come before find, which needs a real string.
  if (text.size() > kModelField && model != nullptr && text.find(model) != std::string_view::npos) {
    return std::string(text.substr(kModelField));
  }
  return std::string(text);
}

}  // namespace blockmap
