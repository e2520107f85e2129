// The JSON case-file importer (docs/case-format.md): checks a whole case
// first, then writes it into the current scenario: the blocks, hierarchy
// blocks, streams, named lists and substitutions into "proc" (in batches,
// inside one transaction), the flowsheet areas into "proj" and the display
// names into "dispmap". The long lists are read from the text an item at a
// time, so the case is never held whole as a document or as records.
#include "case_passes.h"

#include <filesystem>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "blockmap/text.h"
#include "case_builder.h"
#include "host/record_store.h"
#include "host/records.h"
#include "host/workspace.h"
#include "model/host_internal.h"
#include "model/record_helpers.h"
#include "store/held_for_update.h"
#include "store/json_dom.h"
#include "store/json_errors.h"
#include "store/record_file.h"
#include "store/records_json_internal.h"
#include "store/store_failure.h"
#include "store/store_faults.h"

namespace host::case_import {
namespace {

using internal::HeldForUpdate;

// Every object of "proc" as it is before the import; false when "proc" is
// damaged.
bool ReadProc(std::vector<rf::Object>* objects, std::string* error) {
  objects->clear();
  if (!RecordFileExists(kProcType)) return true;
  auto all = rf::ReadAll(kProcType, error);
  if (!all) return false;
  *objects = std::move(*all);
  return true;
}

// The objects of "proc" that are not part of the previous case (settings
// the module keeps there), less those that `replaced` names.
std::vector<rf::Object> KeptProcObjects(const std::vector<rf::Object>& proc,
                                        const std::vector<rf::Object>& replaced) {
  std::unordered_set<std::string> previous;
  previous.insert(Upper(internal::kCaseIndex));
  for (const std::string& name : internal::ReadItems(kProcType, internal::kCaseIndex, "Objects")) {
    previous.insert(Upper(name));
  }
  for (const rf::Object& object : replaced) previous.insert(Upper(object.name));
  std::vector<rf::Object> kept;
  for (const rf::Object& object : proc) {
    if (previous.count(Upper(object.name)) == 0) kept.push_back(object);
  }
  return kept;
}

using ItemHandler = std::function<void(std::size_t section, std::size_t index, Json&& item)>;

// Parses the case text, handing each item of the case's lists to `item`
// and dropping it; the rest of the case is left in `root`. False with the
// file's error (a position or a reason) when the text does not parse. A key
// given twice in one JSON object is an error, so that no value is lost
// unseen.
bool ParseCase(const std::string& json, const std::string& name, const ItemHandler& item,
               Json* root, std::string* error) {
  internal::OrderedJsonBuilder parsed(internal::OrderedJsonBuilder::RepeatedKeys::kRefuse);
  std::size_t counts[kSectionCount] = {};
  parsed.StreamItems(std::vector<std::string>(std::begin(kSectionKeys), std::end(kSectionKeys)),
                     [&](std::size_t section, Json&& value) {
                       item(section, counts[section]++, std::move(value));
                     });
  if (parsed.Parse(json)) {
    *root = std::move(parsed.root());
    return true;
  }
  if (!parsed.repeated_key().empty()) {
    *error = name + ": key " + Quote(parsed.repeated_key()) + " appears twice in one JSON object";
  } else if (!parsed.syntax_error()) {  // a number out of range
    *error = name + ": " + internal::JsonParseReason(parsed.error_what());
  } else {
    *error = name + ": " + internal::JsonPosition(json, parsed.error_byte()) + ": " +
             internal::JsonParseReason(parsed.error_what());
  }
  return false;
}

// The new case's objects go to "proc" this many at a time.
constexpr std::size_t kWriteBatch = 1000;

// Fails the open transaction of the folder of `type` on every way out
// until Done(): its last release then rolls back whatever was written, so
// that an import stopped part way (an error, an exception) commits nothing.
class WholeOrNothing {
 public:
  explicit WholeOrNothing(const char* type) : type_(type) {}
  ~WholeOrNothing() {
    if (!done_) rf::FailOpenTransaction(type_);
  }
  WholeOrNothing(const WholeOrNothing&) = delete;
  WholeOrNothing& operator=(const WholeOrNothing&) = delete;

  void Done() { done_ = true; }

 private:
  const char* type_;
  bool done_ = false;
};

}  // namespace

bool ImportCase(const std::string& json, const std::string& name,
                internal::ImportExtension* extension, std::string* error) {
  auto fail = [&](const std::string& message) {
    if (error != nullptr) *error = message;
    return false;
  };
  const std::string project = CurrentProject();
  const std::string scenario = CurrentScenario();
  if (project.empty() || !ScenarioExists(project, scenario)) {
    return fail(name + ": no current project scenario to import into");
  }

  // The names, then every field: nothing is written before the whole case
  // is checked. Only the item being read is held, not the whole case.
  CaseBuilder builder;
  std::vector<rf::Object> units;  // the new case's blocks, for the extension
  Json root;
  try {
    std::string message;
    if (!ParseCase(
            json, name,
            [&](std::size_t section, std::size_t index, Json&& item) {
              builder.RegisterItem(section, index, item);
            },
            &root, &message)) {
      return fail(message);
    }
    builder.FinishNames(root);
    ParseCase(
        json, name,
        [&](std::size_t section, std::size_t index, Json&& item) {
          builder.BuildItem(section, index, item);
          if (extension != nullptr && section != kStreams) {
            for (rf::Object& object : builder.objects) units.push_back(std::move(object));
          }
          builder.objects.clear();
        },
        &root, &message);
    builder.FinishCase(root);
  } catch (const CaseError& e) {
    return fail(name + ": " + (e.field.empty() ? "" : e.field + ": ") + e.message);
  } catch (const Json::exception& e) {
    return fail(name + ": " + e.what());
  }

  // A flowsheet must be able to become an area: no other project object
  // may hold its name.
  for (const std::string& flowsheet : builder.flowsheets) {
    for (const char* kept : {internal::kEquipmentIndex, internal::kDataShareObject,
                             internal::kSizedObject, internal::kEvaluatedObject}) {
      if (blockmap::EqualsNoCase(flowsheet, kept)) {
        return fail(name + ": flowsheet " + Quote(flowsheet) +
                    " has a name the host keeps for itself");
      }
    }
    if (_tv_ld_27(internal::kProjType, flowsheet.c_str()) == 0) continue;
    if (internal::ReadText(internal::kProjType, flowsheet, internal::kClassSlot) != "155") {
      return fail(name + ": flowsheet " + Quote(flowsheet) +
                  " has the name of a project object that is not an area");
    }
  }

  std::string why;
  std::vector<rf::Object> proc;
  if (!ReadProc(&proc, &why)) return fail(name + ": " + why);
  std::vector<rf::Object> extra;
  if (extension != nullptr && !extension->Prepare(proc, units, &extra, &why)) {
    return fail(name + ": " + why);
  }
  units.clear();
  std::vector<rf::Object> kept = KeptProcObjects(proc, extra);
  proc.clear();

  // "proj" and "dispmap" are loaded for update before "proc" is written, so
  // a file that cannot take its part (damaged, not writable) stops the
  // import while nothing is written yet.
  HeldForUpdate proj(internal::kProjType);
  HeldForUpdate names(internal::kDisplayType);
  for (const HeldForUpdate* held : {&proj, &names}) {
    if (!held->ok()) {
      return fail(name + ": cannot write the record file " + RecordFilePath(held->type()) +
                  "; nothing was imported");
    }
  }
  const std::string clash = builder.FirstClash(kept);
  if (!clash.empty()) {
    return fail(name + ": object " + Quote(clash) +
                ": appears twice (names match without regard to letter case)");
  }
  // From here on the import is the one transaction that the loads hold: it
  // commits whole at the last release, or, when anything stops the import
  // (an error, a failed write, an exception), is rolled back whole, so that
  // the previous case stays as it was.
  WholeOrNothing whole(kProcType);
  const std::string nothing = "; nothing was imported";

  // "proc" is written in batches.
  if (!internal::WriteRecordObjects(kProcType, kept, name, /*replace=*/true, &why)) {
    return fail(why + nothing);
  }
  kept.clear();
  std::vector<rf::Object> tail = std::move(builder.objects);
  builder.objects.clear();
  bool written = true;
  auto flush = [&](std::size_t at_least) {
    if (!written || builder.objects.size() < at_least) return;
    written = internal::WriteRecordObjects(kProcType, builder.objects, name, false, &why);
    builder.objects.clear();
    if (written) rf::FaultPoint("import-batch");
  };
  std::string message;
  ParseCase(
      json, name,
      [&](std::size_t section, std::size_t /*index*/, Json&& item) {
        builder.Replay(section, item);
        flush(kWriteBatch);
      },
      &root, &message);
  for (std::vector<rf::Object>* last : {&tail, &extra}) {
    for (rf::Object& object : *last) builder.objects.push_back(std::move(object));
    flush(0);
  }
  if (!written) return fail(why + nothing);

  // Areas: one per flowsheet, and the miscellaneous area.
  HeldForUpdate areas_load(internal::kProjType);
  std::vector<std::string> areas = builder.flowsheets;
  areas.push_back(internal::kMiscArea);
  for (const std::string& area : areas) {
    if (_tv_ld_27(internal::kProjType, area.c_str()) != 0) continue;
    _tv_ld_20(internal::kProjType, area.c_str(), "");
    _tv_ld_13(internal::kProjType, area.c_str(), internal::kClassSlot, "155");
  }
  const bool links_ok = extension == nullptr || extension->WriteProject(&why);
  const bool areas_ok = areas_load.Release();
  if (!links_ok) return fail(name + ": " + why + nothing);
  if (!areas_ok) return fail(name + ": its areas could not be written" + nothing);

  // Display names of the case replace those of the previous case.
  HeldForUpdate names_load(internal::kDisplayType);
  _tv_ld_25(internal::kDisplayType, internal::kCaseDisplayNames);
  _tv_ld_20(internal::kDisplayType, internal::kCaseDisplayNames, "");
  for (const auto& [key, display] : builder.display_names) {
    _tv_ld_13(internal::kDisplayType, internal::kCaseDisplayNames, key.c_str(), display.c_str());
  }
  if (!names_load.Release()) {
    return fail(name + ": its display names could not be written" + nothing);
  }
  whole.Done();
  // The last release commits, unless the caller holds the files too.
  const bool names_ok = names.Release();
  if (!proj.Release() || !names_ok) return fail(name + ": the case could not be saved" + nothing);
  return true;
}

}  // namespace host::case_import
