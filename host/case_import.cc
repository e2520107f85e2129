// The JSON case-file importer (docs/case-format.md): checks a whole case
// first, then writes it into the current scenario: the blocks, hierarchy
// blocks, streams, named lists and substitutions into "proc" (in batches,
// inside one transaction), the flowsheet areas into "proj" and the display
// names into "dispmap". The long lists are read from the text an item at a
// time, so the case is never held whole as a document or as records.
#include "case_import.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "blockmap/text.h"
#include "dwsim_import.h"
#include "host/layer.h"
#include "host/project.h"
#include "host/records.h"
#include "host_internal.h"
#include "json_dom.h"
#include "json_errors.h"
#include "record_file.h"
#include "records_json.h"

namespace host {
namespace {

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

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

std::string Upper(const std::string& s) { return blockmap::ToUpperAscii(s); }

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() &&
         blockmap::EqualsNoCase(std::string_view(text).substr(0, prefix.size()), prefix);
}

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

void CaseBuilder::BuildBlock(const Json& block, const std::string& field) {
  Slots slots;
  SeenNames seen;
  const std::string name = block.at("name").get<std::string>();
  if (!block.contains("model")) Fail(field, "a block needs a \"model\"");
  const std::string model = Name(block["model"], field + ".model");
  int class_id = kTvClassBlock;
  if (block.contains("class_id")) {
    const Json& c = block["class_id"];
    if (!c.is_number_integer() || c.get<long long>() <= 0 || c.get<long long>() > 1000000) {
      Fail(field + ".class_id", "expected a positive whole number");
    }
    class_id = static_cast<int>(c.get<long long>());
  }
  AddFlowsheet(AddUnitHeader(block, field, model, class_id, slots, seen));
  AddParams(block, field, slots, seen);
  const std::string display = OptionalText(block, "display_name", field);
  if (!display.empty() && seen.count(Upper("Display Name")) == 0) {
    AddSlot(slots, seen, "Display Name", display, field);
  }

  // Ports, then the inlet and exit slots that the compressor rule reads.
  std::vector<std::string> inlet, exit;
  bool has_inlet = false, has_exit = false;
  if (block.contains("ports")) {
    const Json& ports = block["ports"];
    if (!ports.is_object()) Fail(field + ".ports", "expected an object of ports");
    for (auto it = ports.begin(); it != ports.end(); ++it) {
      const std::string port_field = field + ".ports." + it.key();
      if (it.key().empty()) Fail(field + ".ports", "a port name cannot be empty");
      CheckNoControl(it.key(), port_field);
      std::vector<std::string> connected = Names(it.value(), port_field);
      for (std::size_t i = 0; i < connected.size(); ++i) {
        if (!IsKind(connected[i], {Kind::kStream})) {
          Fail(port_field + "[" + std::to_string(i) + "]", "unknown stream " + Quote(connected[i]));
        }
      }
      if (blockmap::EqualsNoCase(it.key(), "INLET STREAM")) {
        has_inlet = true;
        inlet.insert(inlet.end(), connected.begin(), connected.end());
      }
      if (blockmap::EqualsNoCase(it.key(), "EXIT STREAM")) {
        has_exit = true;
        exit.insert(exit.end(), connected.begin(), connected.end());
      }
      AddSlot(slots, seen, internal::kPortPrefix + it.key(), SlotValue::List(connected),
              port_field);
    }
  }
  if (has_inlet && seen.count(Upper("Inlet stream")) == 0) {
    AddSlot(slots, seen, "Inlet stream", SlotValue::List(std::move(inlet)), field);
  }
  if (has_exit && seen.count(Upper("Exit stream")) == 0) {
    AddSlot(slots, seen, "Exit stream", SlotValue::List(std::move(exit)), field);
  }

  if (block.contains("ee_mapping")) {
    const Json& mapping = block["ee_mapping"];
    std::vector<std::string> entries;
    if (mapping.is_string()) {
      entries = blockmap::SplitListSkipEmpty(mapping.get<std::string>());
    } else if (mapping.is_array()) {
      for (std::size_t i = 0; i < mapping.size(); ++i) {
        entries.push_back(Name(mapping[i], field + ".ee_mapping[" + std::to_string(i) + "]"));
      }
    } else {
      Fail(field + ".ee_mapping", "expected a list of target entries");
    }
    AddSlot(slots, seen, "__EE_MAPPING__", blockmap::JoinList(entries), field);
  }
  if (block.contains("ee_configuration")) {
    const std::string configuration = Text(block["ee_configuration"], field + ".ee_configuration");
    CheckNoControl(configuration, field + ".ee_configuration");
    AddSlot(slots, seen, "__EE_CONFIG__", configuration, field);
  }
  if (block.contains("topology_changed")) {
    if (!block["topology_changed"].is_boolean()) {
      Fail(field + ".topology_changed", "expected true or false");
    }
    if (block["topology_changed"].get<bool>()) {
      AddSlot(slots, seen, internal::kTopologySlot, "1", field);
    }
  }
  RegisterUnitOpId(block, field, name);
  AddDisplayName(block, field, name);
  PushObject(name, std::move(slots));
}

void CaseBuilder::BuildHierarchy(const Json& hierarchy, const std::string& field) {
  Slots slots;
  SeenNames seen;
  const std::string name = hierarchy.at("name").get<std::string>();
  const std::string model =
      hierarchy.contains("model") ? Name(hierarchy["model"], field + ".model") : "HIERARCHY";
  AddFlowsheet(AddUnitHeader(hierarchy, field, model, kTvClassHierarchy, slots, seen));
  AddParams(hierarchy, field, slots, seen);
  const std::string display = OptionalText(hierarchy, "display_name", field);
  if (!display.empty() && seen.count(Upper("Display Name")) == 0) {
    AddSlot(slots, seen, "Display Name", display, field);
  }
  std::vector<std::string> members;
  if (hierarchy.contains("members")) {
    members = Names(hierarchy["members"], field + ".members");
    for (std::size_t i = 0; i < members.size(); ++i) {
      const std::string member_field = field + ".members[" + std::to_string(i) + "]";
      if (!IsKind(members[i], {Kind::kBlock, Kind::kHierarchy})) {
        Fail(member_field, "unknown block " + Quote(members[i]));
      }
      if (blockmap::EqualsNoCase(members[i], name)) {
        Fail(member_field, "a hierarchy block cannot contain itself");
      }
    }
  }
  AddSlot(slots, seen, internal::kMembersSlot, SlotValue::List(members), field);
  RegisterUnitOpId(hierarchy, field, name);
  AddDisplayName(hierarchy, field, name);
  PushObject(name, std::move(slots));
}

void CaseBuilder::BuildStream(const Json& stream, const std::string& field) {
  Slots slots;
  SeenNames seen;
  const std::string name = stream.at("name").get<std::string>();
  AddSlot(slots, seen, internal::kClassSlot, std::to_string(kTvClassStream), field);
  AddParams(stream, field, slots, seen);
  const std::string display = OptionalText(stream, "display_name", field);
  if (!display.empty() && seen.count(Upper("Display Name")) == 0) {
    AddSlot(slots, seen, "Display Name", display, field);
  }
  if (!display.empty()) {
    CheckNoControl(display, field + ".display_name");
    parts_->display_names.emplace_back(name, display);
  }
  PushObject(name, std::move(slots));
}

void CaseBuilder::RegisterItem(std::size_t section, std::size_t index, const Json& item) {
  static const std::initializer_list<const char*> kAllowed[kSectionCount] = {
      {"name", "model", "unitop_id", "display_name", "flowsheet", "hidden", "params", "ports",
       "ee_mapping", "ee_configuration", "topology_changed", "class_id"},
      {"name", "model", "unitop_id", "display_name", "flowsheet", "hidden", "params", "members"},
      {"name", "display_name", "params"}};
  static const Kind kKinds[kSectionCount] = {Kind::kBlock, Kind::kHierarchy, Kind::kStream};
  const std::string field = ItemField(section, index);
  try {
    if (!item.is_object()) Fail(field, "expected an object");
    CheckKeys(item, field, kAllowed[section]);
    if (!item.contains("name")) Fail(field, "a \"name\" is needed");
    Register(Name(item["name"], field + ".name"), kKinds[section], field + ".name",
             {section, index});
  } catch (CaseError& e) {
    NoteItemError(section, index, std::move(e));
  }
}

void CaseBuilder::FinishNames(const Json& root) {
  if (!root.is_object()) Fail("", "a case file holds one JSON object");
  CheckKeys(root, "(top level)",
            {"blocks", "hierarchies", "streams", "lists", "substitutions", "display_names"});
  for (const char* key : kSectionKeys) {
    if (root.contains(key) && !root[key].is_array()) Fail(key, "expected a list");
  }
  ThrowItemErrors();
  if (root.contains("lists")) {
    const Json& lists = root["lists"];
    if (!lists.is_object()) Fail("lists", "expected an object of named lists");
    std::size_t index = 0;
    for (auto it = lists.begin(); it != lists.end(); ++it) {
      const std::string field = "lists." + it.key();
      Register(Name(Json(it.key()), field), Kind::kList, field, {kTail, index++});
    }
  }
}

void CaseBuilder::BuildItem(std::size_t section, std::size_t index, const Json& item) {
  if (item_errors_[section]) return;  // the list's first error is found
  parts_ = &parts_of_[section];
  const std::string field = ItemField(section, index);
  try {
    if (section == kBlocks) BuildBlock(item, field);
    if (section == kHierarchies) BuildHierarchy(item, field);
    if (section == kStreams) BuildStream(item, field);
  } catch (CaseError& e) {
    NoteItemError(section, index, std::move(e));
  }
  parts_ = &parts_of_[kTail];
}

void CaseBuilder::Replay(std::size_t section, const Json& item) {
  parts_ = &scratch_;
  if (section == kBlocks) BuildBlock(item, "");
  if (section == kHierarchies) BuildHierarchy(item, "");
  if (section == kStreams) BuildStream(item, "");
  scratch_ = Parts();
  parts_ = &parts_of_[kTail];
}

void CaseBuilder::FinishCase(const Json& root) {
  ThrowItemErrors();
  objects.clear();
  parts_ = &parts_of_[kTail];

  if (root.contains("lists")) {
    for (auto it = root["lists"].begin(); it != root["lists"].end(); ++it) {
      const std::string field = "lists." + it.key();
      if (!it.value().is_object()) Fail(field, "expected an object of keys and values");
      Slots slots;
      SeenNames seen;
      for (auto entry = it.value().begin(); entry != it.value().end(); ++entry) {
        const std::string entry_field = field + "." + entry.key();
        if (entry.key().empty()) Fail(field, "a key cannot be empty");
        CheckNoControl(entry.key(), entry_field);
        std::string value;
        if (entry.value().is_string()) {
          value = entry.value().get<std::string>();
        } else if (entry.value().is_number()) {
          value = entry.value().dump();  // kept as text, as the simulator writes it
        } else {
          Fail(entry_field, "expected a text or a number");
        }
        AddSlot(slots, seen, entry.key(), std::move(value), entry_field);
      }
      PushObject(it.key(), std::move(slots));
    }
  }

  if (root.contains("substitutions")) {
    const Json& subs = root["substitutions"];
    if (!subs.is_object()) Fail("substitutions", "expected an object of block lists");
    Slots parent;
    SeenNames seen_parent;
    std::vector<std::pair<std::string, Slots>> children;
    for (auto it = subs.begin(); it != subs.end(); ++it) {
      const std::string field = "substitutions." + it.key();
      const std::string block = Name(Json(it.key()), field);
      const std::string object = kSubstitutePrefix + block;
      AddSlot(parent, seen_parent, object, "", field);
      Slots slots;
      SeenNames seen;
      const std::vector<std::string> substitutes = Names(it.value(), field);
      for (std::size_t i = 0; i < substitutes.size(); ++i) {
        const std::string sub_field = field + "[" + std::to_string(i) + "]";
        if (!IsKind(substitutes[i], {Kind::kBlock, Kind::kHierarchy})) {
          Fail(sub_field, "unknown block " + Quote(substitutes[i]));
        }
        AddSlot(slots, seen, substitutes[i], "", sub_field);
      }
      children.emplace_back(object, std::move(slots));
    }
    PushObject(kSubstituteParent, std::move(parent));
    for (auto& [object, slots] : children) PushObject(object, std::move(slots));
  }

  if (root.contains("display_names")) {
    const Json& names = root["display_names"];
    if (!names.is_object()) Fail("display_names", "expected an object of display names");
    for (auto it = names.begin(); it != names.end(); ++it) {
      const std::string field = "display_names." + it.key();
      if (it.key().empty()) Fail("display_names", "a key cannot be empty");
      CheckNoControl(it.key(), field);
      const std::string display = Text(it.value(), field);
      CheckNoControl(display, field);
      parts_->display_names.emplace_back(it.key(), display);
    }
  }

  // The lists' parts in the case's order; the first of the names that
  // match without regard to letter case wins (areas, unit-op ids).
  std::set<std::string> flowsheet_set, unitop_id_set;
  Slots ids;
  std::vector<std::string> unit_ops, object_names;
  for (Parts& parts : parts_of_) {
    for (std::string& flowsheet : parts.flowsheets) {
      if (flowsheet_set.insert(Upper(flowsheet)).second) flowsheets.push_back(std::move(flowsheet));
    }
    for (auto& [id, block] : parts.unitop_ids) {
      if (unitop_id_set.insert(Upper(id)).second) {
        ids.push_back(rf::Slot{std::move(id), SlotValue::Text(std::move(block))});
      }
    }
    for (auto& entry : parts.display_names) display_names.push_back(std::move(entry));
    if (&parts == &parts_of_[kBlocks] || &parts == &parts_of_[kHierarchies]) {
      unit_ops.insert(unit_ops.end(), parts.names.begin(), parts.names.end());
    }
    object_names.insert(object_names.end(), parts.names.begin(), parts.names.end());
  }
  for (const std::string& name : parts_of_[kTail].names) {
    if (StartsWithNoCase(name, kSubstitutePrefix) ||
        blockmap::EqualsNoCase(name, kSubstituteParent)) {
      substitute_objects_.push_back(name);
    }
  }
  // The host's index of the case and of unit-op ids.
  object_names.push_back(internal::kUnitOpIds);
  objects.push_back(rf::Object{internal::kUnitOpIds, "", std::move(ids)});
  Slots index;
  index.push_back(rf::Slot{"Blocks", SlotValue::List(std::move(unit_ops))});
  index.push_back(rf::Slot{"Streams", SlotValue::List(std::move(parts_of_[kStreams].names))});
  // Includes the ids object, not the index itself.
  index.push_back(rf::Slot{"Objects", SlotValue::List(std::move(object_names))});
  objects.push_back(rf::Object{internal::kCaseIndex, "", std::move(index)});
  for (Parts& parts : parts_of_) parts = Parts();
}

std::string CaseBuilder::FirstClash(const std::vector<rf::Object>& kept) const {
  const NameEntry* first = nullptr;
  std::string other;  // a clash with the tail's own objects
  for (const rf::Object& object : kept) {
    const std::string key = Upper(object.name);
    auto it = names_.find(key);
    if (it != names_.end()) {
      if (first == nullptr || it->second.rank < first->rank) first = &it->second;
    } else if (other.empty()) {
      if (blockmap::EqualsNoCase(object.name, internal::kUnitOpIds)) other = internal::kUnitOpIds;
      for (const std::string& substitute : substitute_objects_) {
        if (blockmap::EqualsNoCase(object.name, substitute)) other = substitute;
      }
    }
  }
  return first != nullptr ? first->name : other;
}

// Every object of "proc" as it is before the import; false when "proc" is
// damaged.
bool ReadProc(std::vector<rf::Object>* objects, std::string* error) {
  objects->clear();
  if (!std::filesystem::exists(RecordFilePath(kProcType))) return true;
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

// One load for update of a record file, released on every way out.
class HeldForUpdate {
 public:
  explicit HeldForUpdate(const char* type) : type_(type), ok_(_tv_ld_32(type) != 0) {}
  ~HeldForUpdate() { Release(); }
  HeldForUpdate(const HeldForUpdate&) = delete;
  HeldForUpdate& operator=(const HeldForUpdate&) = delete;

  bool ok() const { return ok_; }
  const char* type() const { return type_; }
  // Releases the load (committing when it is the last); true on success.
  bool Release() {
    if (!ok_) return false;
    ok_ = false;
    return _tv_ld_34(type_) != 0;
  }

 private:
  const char* type_;
  bool ok_;
};

}  // namespace

namespace {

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

  // "proc" is written in batches inside the transaction that the loads
  // hold, so a failed write leaves the previous case whole.
  if (!internal::WriteRecordObjects(kProcType, kept, name, /*replace=*/true, &why)) {
    return fail(why);
  }
  kept.clear();
  std::vector<rf::Object> tail = std::move(builder.objects);
  builder.objects.clear();
  bool written = true;
  auto flush = [&](std::size_t at_least) {
    if (!written || builder.objects.size() < at_least) return;
    written = internal::WriteRecordObjects(kProcType, builder.objects, name, false, &why);
    builder.objects.clear();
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
  if (!written) return fail(why);

  // Areas: one per flowsheet, and the miscellaneous area.
  _tv_ld_32(internal::kProjType);
  std::vector<std::string> areas = builder.flowsheets;
  areas.push_back(internal::kMiscArea);
  for (const std::string& area : areas) {
    if (_tv_ld_27(internal::kProjType, area.c_str()) != 0) continue;
    _tv_ld_20(internal::kProjType, area.c_str(), "");
    _tv_ld_13(internal::kProjType, area.c_str(), internal::kClassSlot, "155");
  }
  const bool links_ok = extension == nullptr || extension->WriteProject(&why);
  bool areas_ok = _tv_ld_34(internal::kProjType) != 0;
  if (!links_ok) return fail(name + ": the case was imported but " + why);

  // Display names of the case replace those of the previous case.
  _tv_ld_32(internal::kDisplayType);
  _tv_ld_25(internal::kDisplayType, internal::kCaseDisplayNames);
  _tv_ld_20(internal::kDisplayType, internal::kCaseDisplayNames, "");
  for (const auto& [key, display] : builder.display_names) {
    _tv_ld_13(internal::kDisplayType, internal::kCaseDisplayNames, key.c_str(), display.c_str());
  }
  const bool names_ok = _tv_ld_34(internal::kDisplayType) != 0 && names.Release();
  if (!proj.Release()) areas_ok = false;
  if (!areas_ok || !names_ok) {
    return fail(name + ": the case was imported but its " +
                std::string(!areas_ok ? "areas" : "display names") + " could not be written");
  }
  return true;
}

}  // namespace

namespace internal {

// The one entry point of case import: a DWSIM flowsheet (told by its
// content, zip or XML) is read into the JSON case it stands for, which is
// then checked and written like any case file.
bool ImportCaseText(const std::string& text, const std::string& name, ImportExtension* extension,
                    std::string* error, CaseImportSummary* summary) {
  try {
    std::string why;
    const bool ok = [&] {
      if (dwsim::Detect(text) != dwsim::Container::kNone) {
        std::string case_json;
        return dwsim::ToCaseJson(text, name, dwsim::Options(), &case_json, summary, &why) &&
               ImportCase(case_json, name, extension, &why);
      }
      if (dwsim::HasDwsimExtension(name)) {
        why = name + ": not a DWSIM flowsheet: neither a zip archive nor an XML document";
        return false;
      }
      if (summary != nullptr) {
        *summary = CaseImportSummary();
        summary->format = "JSON case file";
      }
      return ImportCase(text, name, extension, &why);
    }();
    if (!ok && error != nullptr) *error = why;
    return ok;
  } catch (const std::exception& e) {
    if (error != nullptr) *error = name + ": " + e.what();
    return false;
  }
}

bool ImportCaseFile(const std::string& path, ImportExtension* extension, std::string* error,
                    CaseImportSummary* summary) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error != nullptr) *error = path + ": cannot open the case file";
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    if (error != nullptr) *error = path + ": cannot read the case file";
    return false;
  }
  return ImportCaseText(text.str(), path, extension, error, summary);
}

}  // namespace internal

bool ImportCaseText(const std::string& text, const std::string& name, std::string* error,
                    CaseImportSummary* summary) {
  return internal::ImportCaseText(text, name, nullptr, error, summary);
}

bool ImportCaseFile(const std::string& path, std::string* error, CaseImportSummary* summary) {
  return internal::ImportCaseFile(path, nullptr, error, summary);
}

}  // namespace host
