// Reading a JSON case into record objects: the checks of every field, the
// names of the case, and the objects of its blocks, hierarchy blocks,
// streams, named lists and substitutions (docs/case-format.md).
#ifndef BLOCKMAP_HOST_CASE_BUILDER_H_
#define BLOCKMAP_HOST_CASE_BUILDER_H_

#include <cstddef>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "blockmap/text.h"
#include "host/project.h"
#include "model/host_internal.h"
#include "store/record_file.h"

namespace host::case_import {

using Json = nlohmann::ordered_json;
using internal::kProcType;
using rf::SlotValue;
using Slots = std::vector<rf::Slot>;
using SeenNames = std::unordered_set<std::string>;  // upper-cased slot names

constexpr char kSubstituteParent[] = "_substitute_parent_object_";
constexpr char kSubstitutePrefix[] = "__&&_substitute___";
constexpr char kOtherFlowsheet[] = "_other_object_";
constexpr char kEquipmentInformation[] = "equipment information";

// A validation failure at a field of the case ("blocks[3].params.PRESSURE").
struct CaseError {
  std::string field;
  std::string message;
};

std::string Quote(const std::string& s);

std::string Upper(const std::string& s);

bool StartsWithNoCase(const std::string& text, const std::string& prefix);

// The lists of the case that are read an item at a time, in the order in
// which the case is checked and written.
enum Section : std::size_t { kBlocks, kHierarchies, kStreams, kSectionCount };
constexpr const char* kSectionKeys[kSectionCount] = {"blocks", "hierarchies", "streams"};
constexpr std::size_t kTail = kSectionCount;  // lists, substitutions, display names

// Checks a case and builds its record objects, in three passes over the
// text that each hold one item of the long lists at a time:
//   names    RegisterItem per item, then FinishNames: the case's shape and
//            every name, so that ports and members may name what comes
//            later in the file;
//   check    BuildItem per item, then FinishCase: every field; keeps only
//            the names, areas, ids and display names of the case's index;
//   write    Replay per item: builds the item's object again into `objects`
//            (the case was checked whole, so this cannot fail).
// Errors are reported in the order of the case's sections, whatever their
// order in the file: the first item at fault of the first list at fault.
class CaseBuilder {
 public:
  void RegisterItem(std::size_t section, std::size_t index, const Json& item);
  void FinishNames(const Json& root);
  void BuildItem(std::size_t section, std::size_t index, const Json& item);
  void FinishCase(const Json& root);
  void Replay(std::size_t section, const Json& item);

  // Objects built and not yet taken: an item's in the check and write
  // passes, then the tail of the case (lists, substitutions, the index).
  std::vector<rf::Object> objects;
  // After FinishCase:
  std::vector<std::string> flowsheets;  // areas to have, in first-seen order
  std::vector<std::pair<std::string, std::string>> display_names;  // key, display
  // The name of the new case's object that an object of `kept` names
  // ("" when none does); the one first written wins.
  std::string FirstClash(const std::vector<rf::Object>& kept) const;

 private:
  enum class Kind { kBlock, kHierarchy, kStream, kList, kInternal };

  // What the check pass keeps of one list (or of the tail).
  struct Parts {
    std::vector<std::string> names;  // objects, in file order
    std::vector<std::string> flowsheets;
    std::set<std::string> flowsheet_set;
    std::vector<std::pair<std::string, std::string>> unitop_ids;  // id, block
    std::vector<std::pair<std::string, std::string>> display_names;
  };
  struct ItemError {
    std::size_t index;
    CaseError error;
  };
  // A name of the case and where it was given first in the case's order.
  struct NameEntry {
    Kind kind;
    std::pair<std::size_t, std::size_t> rank;  // section, index
    std::string name;
    std::string field;
  };

  [[noreturn]] static void Fail(const std::string& field, const std::string& message) {
    throw CaseError{field, message};
  }

  static std::string ItemField(std::size_t section, std::size_t index) {
    return std::string(kSectionKeys[section]) + "[" + std::to_string(index) + "]";
  }

  // Keeps the first error of each list (by position in the list).
  void NoteItemError(std::size_t section, std::size_t index, CaseError error) {
    auto& noted = item_errors_[section];
    if (!noted || index < noted->index) noted = ItemError{index, std::move(error)};
  }
  // Throws the first item error of the first list that has one.
  void ThrowItemErrors() const {
    for (const auto& noted : item_errors_) {
      if (noted) throw noted->error;
    }
  }

  static void CheckKeys(const Json& object, const std::string& field,
                        std::initializer_list<const char*> allowed) {
    for (auto it = object.begin(); it != object.end(); ++it) {
      bool known = false;
      for (const char* key : allowed) known = known || it.key() == key;
      if (!known) {
        std::string list;
        for (const char* key : allowed) list += (list.empty() ? "" : ", ") + Quote(key);
        Fail(field, "unknown key " + Quote(it.key()) + " (expected " + list + ")");
      }
    }
  }

  static std::string Text(const Json& value, const std::string& field) {
    if (!value.is_string()) Fail(field, "expected a text");
    return value.get<std::string>();
  }

  static constexpr std::size_t kMaxNameLength = blockmap::kMaxNameLength;

  // Checks a name: not empty, not only blanks, at most kMaxNameLength
  // characters, no control characters.
  static void CheckName(const std::string& name, const std::string& field) {
    if (name.empty()) Fail(field, "expected a non-empty text");
    CheckNoControl(name, field);
    if (name.find_first_not_of(' ') == std::string::npos) {
      Fail(field, "a name cannot be made only of blanks");
    }
    if (name.size() > kMaxNameLength) {
      Fail(field, "a name is at most " + std::to_string(kMaxNameLength) + " characters long (" +
                      std::to_string(name.size()) + " given)");
    }
  }

  static std::string Name(const Json& value, const std::string& field) {
    if (!value.is_string()) Fail(field, "expected a non-empty text");
    std::string name = value.get<std::string>();
    CheckName(name, field);
    return name;
  }

  static std::string OptionalText(const Json& object, const char* key, const std::string& field) {
    if (!object.contains(key)) return "";
    return Text(object[key], field + "." + key);
  }

  // Slot names, keys and display names travel in newline-separated lists
  // too: refuses control characters in them.
  static void CheckNoControl(const std::string& text, const std::string& field) {
    if (blockmap::HasControlCharacter(text)) {
      Fail(field, "a name cannot hold control characters (such as a newline)");
    }
  }

  // A list of names: an array of texts, or one text.
  static std::vector<std::string> Names(const Json& value, const std::string& field) {
    std::vector<std::string> names;
    if (value.is_string()) {
      names.push_back(Name(value, field));
      return names;
    }
    if (!value.is_array()) Fail(field, "expected a list of names");
    for (std::size_t i = 0; i < value.size(); ++i) {
      names.push_back(Name(value[i], field + "[" + std::to_string(i) + "]"));
    }
    return names;
  }

  static SlotValue ParamValue(const Json& value, const std::string& field) {
    if (value.is_string()) return SlotValue::Text(value.get<std::string>());
    if (value.is_number()) return SlotValue::Number(value.get<double>(), "");
    if (value.is_array()) {
      std::vector<std::string> items;
      items.reserve(value.size());
      for (std::size_t i = 0; i < value.size(); ++i) {
        const std::string item_field = field + "[" + std::to_string(i) + "]";
        std::string item = Text(value[i], item_field);
        if (item.find('\n') != std::string::npos) {
          Fail(item_field, "a list item cannot hold a newline");
        }
        items.push_back(std::move(item));
      }
      return SlotValue::List(std::move(items));
    }
    if (value.is_object() && value.contains("value")) {
      CheckKeys(value, field, {"value", "units"});
      if (!value["value"].is_number()) Fail(field + ".value", "expected a number");
      return SlotValue::Number(value["value"].get<double>(), OptionalText(value, "units", field));
    }
    Fail(field, "expected a text, a number, a list or {\"value\", \"units\"}");
  }

  // Registers a name given at `rank`. Of two items with one name, the later
  // in the case's order is at fault, whichever the file gives first.
  void Register(const std::string& name, Kind kind, const std::string& field,
                std::pair<std::size_t, std::size_t> rank) {
    for (const char* reserved :
         {internal::kCaseIndex, internal::kUnitOpIds, kSubstituteParent, kEquipmentInformation,
          internal::kReloadObject, internal::kReloadOtherMarks, internal::kReloadParentMarks}) {
      if (blockmap::EqualsNoCase(name, reserved)) {
        Fail(field, Quote(name) + " is a name the host keeps for itself");
      }
    }
    if (StartsWithNoCase(name, kSubstitutePrefix)) {
      Fail(field,
           "names beginning with " + Quote(kSubstitutePrefix) + " are kept for substitutions");
    }
    auto [it, added] = names_.try_emplace(Upper(name), NameEntry{kind, rank, name, field});
    if (added) return;
    const std::string twice = " is used twice (names match without regard to letter case)";
    if (rank > it->second.rank) Fail(field, Quote(name) + twice);
    NameEntry later = std::move(it->second);
    it->second = NameEntry{kind, rank, name, field};
    NoteItemError(later.rank.first, later.rank.second,
                  CaseError{later.field, Quote(later.name) + twice});
  }

  bool IsKind(const std::string& name, std::initializer_list<Kind> kinds) const {
    auto it = names_.find(Upper(name));
    if (it == names_.end()) return false;
    for (Kind kind : kinds) {
      if (it->second.kind == kind) return true;
    }
    return false;
  }

  void AddFlowsheet(const std::string& flowsheet) {
    if (flowsheet.empty() || flowsheet.find(kOtherFlowsheet) != std::string::npos) return;
    if (parts_->flowsheet_set.insert(Upper(flowsheet)).second) {
      parts_->flowsheets.push_back(flowsheet);
    }
  }

  // Adds one slot, refusing a second slot of the same name.
  static void AddSlot(Slots& slots, SeenNames& seen, const std::string& name, SlotValue value,
                      const std::string& field) {
    if (!seen.insert(Upper(name)).second) {
      Fail(field, "the slot " + Quote(name) + " is given twice");
    }
    slots.push_back(rf::Slot{name, std::move(value)});
  }
  static void AddSlot(Slots& slots, SeenNames& seen, const std::string& name, std::string text,
                      const std::string& field) {
    AddSlot(slots, seen, name, SlotValue::Text(std::move(text)), field);
  }
  static void AddSlot(Slots& slots, SeenNames& seen, const std::string& name, const char* text,
                      const std::string& field) {
    AddSlot(slots, seen, name, SlotValue::Text(text), field);
  }

  void AddParams(const Json& unit, const std::string& field, Slots& slots, SeenNames& seen) {
    if (!unit.contains("params")) return;
    const Json& params = unit["params"];
    if (!params.is_object()) Fail(field + ".params", "expected an object of parameters");
    for (auto it = params.begin(); it != params.end(); ++it) {
      const std::string param_field = field + ".params." + it.key();
      if (it.key().empty()) Fail(field + ".params", "a parameter name cannot be empty");
      CheckNoControl(it.key(), param_field);
      if (StartsWithNoCase(it.key(), internal::kPortPrefix) ||
          reserved_slots_.count(Upper(it.key())) != 0) {
        Fail(param_field, "this slot is written by the importer itself");
      }
      AddSlot(slots, seen, it.key(), ParamValue(it.value(), param_field), param_field);
    }
  }

  // Slots common to blocks and hierarchy blocks; returns the flowsheet.
  std::string AddUnitHeader(const Json& unit, const std::string& field, const std::string& model,
                            int class_id, Slots& slots, SeenNames& seen) {
    const std::string unitop_id = OptionalText(unit, "unitop_id", field);
    std::string hidden = "no";
    if (unit.contains("hidden")) {
      const Json& h = unit["hidden"];
      if (h.is_boolean()) {
        hidden = h.get<bool>() ? "yes" : "no";
      } else if (h.is_string()) {
        hidden = h.get<std::string>();
      } else {
        Fail(field + ".hidden", "expected true, false or a text");
      }
    }
    // A block outside any named flowsheet sits in the top-level flowsheet,
    // whose components go to the miscellaneous area.
    std::string flowsheet = kOtherFlowsheet;
    if (unit.contains("flowsheet")) {
      const Json& f = unit["flowsheet"];
      flowsheet = Text(f, field + ".flowsheet");
      if (!flowsheet.empty()) CheckName(flowsheet, field + ".flowsheet");
      if (flowsheet.size() > blockmap::kMaxFlowsheetNameLength) {
        Fail(field + ".flowsheet",
             "a flowsheet name is at most " + std::to_string(blockmap::kMaxFlowsheetNameLength) +
                 " characters long (" + std::to_string(flowsheet.size()) +
                 " given): its area is named \"__AREA__\" + the name + a blank, within 255");
      }
    }
    AddSlot(slots, seen, "ITEM MODEL", model, field);
    AddSlot(slots, seen, internal::kClassSlot, std::to_string(class_id), field);
    AddSlot(slots, seen, internal::kUnitOpGuidSlot, unitop_id, field);
    AddSlot(slots, seen, "HIDE DURING MAP", hidden, field);
    AddSlot(slots, seen, internal::kFlowsheetSlot, flowsheet, field);
    return flowsheet;
  }

  void AddDisplayName(const Json& unit, const std::string& field, const std::string& name) {
    const std::string display = OptionalText(unit, "display_name", field);
    if (display.empty()) return;
    CheckNoControl(display, field + ".display_name");
    parts_->display_names.emplace_back(name, display);
    const std::string unitop_id = OptionalText(unit, "unitop_id", field);
    if (!unitop_id.empty()) parts_->display_names.emplace_back(unitop_id, display);
  }

  void PushObject(const std::string& name, Slots slots) {
    objects.push_back(rf::Object{name, "", std::move(slots)});
    parts_->names.push_back(name);
  }

  void RegisterUnitOpId(const Json& unit, const std::string& field, const std::string& name) {
    const std::string id = OptionalText(unit, "unitop_id", field);
    if (id.empty()) return;
    if (blockmap::HasControlCharacter(id))
      Fail(field + ".unitop_id", "an id cannot hold control characters");
    parts_->unitop_ids.emplace_back(id, name);
  }

  void BuildBlock(const Json& block, const std::string& field);
  void BuildHierarchy(const Json& hierarchy, const std::string& field);
  void BuildStream(const Json& stream, const std::string& field);

  std::unordered_map<std::string, NameEntry> names_;  // upper-cased name -> entry
  std::optional<ItemError> item_errors_[kSectionCount];
  Parts parts_of_[kSectionCount + 1];  // the lists', then the tail's
  Parts scratch_;                      // the write pass's, dropped per item
  Parts* parts_ = &parts_of_[kTail];
  std::vector<std::string> substitute_objects_;
  const std::set<std::string> reserved_slots_ = {
      "ITEM MODEL",      "__CLASS_ID__",         "__UNITOP_GUID",
      "HIDE DURING MAP", "__PARENT_FLOWSHEET__", "__EE_MAPPING__",
      "__EE_CONFIG__",   "__TOPOLOGY_CHANGED__", "__MEMBERS__"};
};

}  // namespace host::case_import

#endif  // BLOCKMAP_HOST_CASE_BUILDER_H_
