// The field reading of the case importer: each item of the case's lists,
// and its tail (named lists, substitutions, display names), checked and
// built into record objects, and the case's index.
#include "case_builder.h"

namespace host::case_import {

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

// Keys of the name sets go through this, so Area1 and AREA1 count as one name. A lookup in such a
// set has to fold its text the same way, or it misses.
std::string Upper(const std::string& s) { return blockmap::ToUpperAscii(s); }

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() &&
         blockmap::EqualsNoCase(std::string_view(text).substr(0, prefix.size()), prefix);
}

// Builds the slots of one block and pushes the object last, so a block that fails a check on the
// way is not pushed. The name is read without a check because RegisterItem has already required
// it. Ports refer to streams by name, so the names of the whole case must be registered before the
// first block is built.
void CaseBuilder::BuildBlock(const Json& block, const std::string& field) {
  Slots slots;
  SeenNames seen;
  const std::string name = block.at("name").get<std::string>();
  if (!block.contains("model")) Fail(field, "a block needs a \"model\"");
  const std::string model = Name(block["model"], field + ".model");
  int class_id = kTvClassBlock;
  if (block.contains("class_id")) {
    const Json& c = block["class_id"];
    // The range is tested on the long long before the cast to int below, so the cast cannot lose
    // digits: 1000000 passes and 1000001 is refused. An unsigned number too large for long long
    // turns negative in the conversion and falls to the test against zero.
    if (!c.is_number_integer() || c.get<long long>() <= 0 || c.get<long long>() > 1000000) {
      Fail(field + ".class_id", "expected a positive whole number");
    }
    class_id = static_cast<int>(c.get<long long>());
  }
  AddFlowsheet(AddUnitHeader(block, field, model, class_id, slots, seen));
  AddParams(block, field, slots, seen);
  const std::string display = OptionalText(block, "display_name", field);
  // The params go in first, so a "Display Name" given there, in whatever letter case, wins over
  // the display_name field. Adding this slot before AddParams would turn that round.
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
      // The port is matched without regard to letter case, and its streams are appended to those
      // gathered so far. They are copied, since the port also keeps its own slot under the port
      // prefix below.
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
  // The flag tells a port with no streams from a port that is not there: the first gives an empty
  // "Inlet stream" slot, the second gives none. A slot of that name set by the params is left as
  // it is.
  if (has_inlet && seen.count(Upper("Inlet stream")) == 0) {
    AddSlot(slots, seen, "Inlet stream", SlotValue::List(std::move(inlet)), field);
  }
  if (has_exit && seen.count(Upper("Exit stream")) == 0) {
    AddSlot(slots, seen, "Exit stream", SlotValue::List(std::move(exit)), field);
  }

  // The mapping may come as one text, split here with empty entries dropped, or as an array whose
  // entries are checked one by one. Both end as the same joined text in one slot.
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
    // False leaves no slot, the same as a block without the field. HasTopologyChanged looks for
    // the text "1" and otherwise compares the recorded topology with the present one.
    if (block["topology_changed"].get<bool>()) {
      AddSlot(slots, seen, internal::kTopologySlot, "1", field);
    }
  }
  RegisterUnitOpId(block, field, name);
  AddDisplayName(block, field, name);
  PushObject(name, std::move(slots));
}

// Follows the steps of BuildBlock, but the class is fixed and the model may be left out. Members
// are looked up among the registered names, so a hierarchy can list one that comes later in the
// case.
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
      // The name of the hierarchy is itself registered as a hierarchy, so it passes the kind check
      // above and needs this test of its own. Letter case is ignored, so H1 listing h1 is refused
      // too.
      if (blockmap::EqualsNoCase(members[i], name)) {
        Fail(member_field, "a hierarchy block cannot contain itself");
      }
    }
  }
  // Written even when the case gives no members, so a reader finds an empty list instead of a
  // missing slot.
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
  // This entry does not depend on the slot above: when the params already gave a "Display Name",
  // the slot keeps their text while the display-name list still gets the field's.
  if (!display.empty()) {
    CheckNoControl(display, field + ".display_name");
    parts_->display_names.emplace_back(name, display);
  }
  PushObject(name, std::move(slots));
}

// First pass over an item: checks its shape and keys and registers its name, nothing more. It has
// to run for the items of all sections before BuildItem, which resolves references between them.
// An error is noted instead of thrown, and FinishNames raises it.
void CaseBuilder::RegisterItem(std::size_t section, std::size_t index, const Json& item) {
  // The rows here and in kKinds are picked by section number, so both tables must keep the order
  // of the section constants.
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
    // The section and index are stored as the rank of the name, which FirstClash uses to find the
    // earliest clash in the case.
    Register(Name(item["name"], field + ".name"), kKinds[section], field + ".name",
             {section, index});
  } catch (CaseError& e) {
    NoteItemError(section, index, std::move(e));
  }
}

// Closes the name pass, after RegisterItem and before BuildItem. The top level is checked before
// the noted item errors are thrown, so a misspelt top-level key is reported ahead of a bad block.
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
      // List names join the same registry as blocks, hierarchies and streams, so FirstClash can
      // find them too. Their contents are read later, in FinishCase.
      Register(Name(Json(it.key()), field), Kind::kList, field, {kTail, index++});
    }
  }
}

// Second pass over an item, collecting names, ids and display names in the parts of its own
// section, so that FinishCase can join the sections in a fixed order. As a section stops at its
// first noted error, its items must be built in index order for that to be the first one in the
// case.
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
  // Reached after a noted CaseError as well, since the catch above does not rethrow, so a failed
  // item does not leave parts_ on its section.
  parts_ = &parts_of_[kTail];
}

// Builds an item once more for its object alone. What the builders add to parts_ lands in scratch_
// and is dropped, so names and ids do not enter the index twice. Errors are not caught here and
// the field is empty, so an item should have passed BuildItem first.
void CaseBuilder::Replay(std::size_t section, const Json& item) {
  parts_ = &scratch_;
  if (section == kBlocks) BuildBlock(item, "");
  if (section == kHierarchies) BuildHierarchy(item, "");
  if (section == kStreams) BuildStream(item, "");
  scratch_ = Parts();
  parts_ = &parts_of_[kTail];
}

// Runs once all items are built: raises their noted errors, builds the tail's objects, then joins
// the parts into the index. Objects gathered before this call are cleared, so a caller that wants
// them must take them first. Afterwards the list holds the tail's objects followed by the unit-op
// ids and the case index.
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
        // A string is stored without its JSON quotes and a number as its JSON text, so 12 and "12"
        // give the same value. A number has been parsed by then, so 2.50 comes out as 2.5. Null,
        // true, false and nested values are refused.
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
    // Children wait here until the parent is complete, so that the parent object is pushed ahead
    // of them. For a block B1 with substitutes B2 and B3, the parent gets one slot named by the
    // prefix and B1, and the child object of that name gets the slots B2 and B3. The slot names
    // carry the data; the values are empty.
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
  // A case's lists are large: each is sized once, and a part's list is
  // given up as soon as it is taken, so that no list is held twice over.
  std::set<std::string> flowsheet_set, unitop_id_set;
  Slots ids;
  std::vector<std::string> unit_ops, object_names;
  std::size_t id_count = 0, unit_op_count = 0, object_count = 1;  // and the ids object
  for (const Parts& parts : parts_of_) {
    id_count += parts.unitop_ids.size();
    // The loop has no index, so a section is recognised by the address of its element. This needs
    // the loop variable to be a reference; a copy would match no section.
    if (&parts == &parts_of_[kBlocks] || &parts == &parts_of_[kHierarchies]) {
      unit_op_count += parts.names.size();
    }
    object_count += parts.names.size();
  }
  ids.reserve(id_count);
  unit_ops.reserve(unit_op_count);
  object_names.reserve(object_count);
  for (Parts& parts : parts_of_) {
    for (std::string& flowsheet : parts.flowsheets) {
      // The set holds the folded key while the output keeps the spelling met first: Area1 followed
      // by AREA1 leaves Area1. The key is made before the move, which empties the source text.
      if (flowsheet_set.insert(Upper(flowsheet)).second) flowsheets.push_back(std::move(flowsheet));
    }
    for (auto& [id, block] : parts.unitop_ids) {
      if (unitop_id_set.insert(Upper(id)).second) {
        ids.push_back(rf::Slot{std::move(id), SlotValue::Text(std::move(block))});
      }
    }
    parts.unitop_ids = {};
    // The first list is taken over whole, which costs no copying. Later ones are moved in entry by
    // entry, and repeated keys are kept.
    if (display_names.empty()) {
      display_names = std::move(parts.display_names);
    } else {
      for (auto& entry : parts.display_names) display_names.push_back(std::move(entry));
    }
    parts.display_names = {};
    if (&parts == &parts_of_[kBlocks] || &parts == &parts_of_[kHierarchies]) {
      unit_ops.insert(unit_ops.end(), parts.names.begin(), parts.names.end());
    }
    object_names.insert(object_names.end(), parts.names.begin(), parts.names.end());
    // Two lists of names are still needed after the loop: the streams' for the "Streams" slot and
    // the tail's for the search for substitute objects. Clearing them here would leave both
    // results empty.
    if (&parts != &parts_of_[kStreams] && &parts != &parts_of_[kTail]) parts.names = {};
  }
  // Substitute objects are not entered in the name registry, so FirstClash needs this separate
  // list to see them.
  for (const std::string& name : parts_of_[kTail].names) {
    if (StartsWithNoCase(name, kSubstitutePrefix) ||
        blockmap::EqualsNoCase(name, kSubstituteParent)) {
      substitute_objects_.push_back(name);
    }
  }
  // The host's index of the case and of unit-op ids.
  object_names.push_back(internal::kUnitOpIds);
  // Each slot is named by an id and holds its block, which is how CurrentBlock gets from a
  // recorded id to the block.
  objects.push_back(rf::Object{internal::kUnitOpIds, "", std::move(ids)});
  Slots index;
  index.push_back(rf::Slot{"Blocks", SlotValue::List(std::move(unit_ops))});
  // The stream names can be moved out now because the loop above has already copied them into
  // object_names.
  index.push_back(rf::Slot{"Streams", SlotValue::List(std::move(parts_of_[kStreams].names))});
  // Includes the ids object, not the index itself.
  index.push_back(rf::Slot{"Objects", SlotValue::List(std::move(object_names))});
  objects.push_back(rf::Object{internal::kCaseIndex, "", std::move(index)});
  for (Parts& parts : parts_of_) parts = Parts();
}

// Finds the name in this case that clashes with a kept object, ignoring letter case, and returns
// it in the case's spelling, or empty when there is none. A registered name comes before the
// tail's own objects. Call it after FinishCase, which fills the list of substitute objects.
std::string CaseBuilder::FirstClash(const std::vector<rf::Object>& kept) const {
  const NameEntry* first = nullptr;
  std::string other;  // a clash with the tail's own objects
  for (const rf::Object& object : kept) {
    const std::string key = Upper(object.name);
    auto it = names_.find(key);
    if (it != names_.end()) {
      // The lowest rank wins, not the first hit, so the answer follows the order of the case and
      // does not change with the order of the kept objects.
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

}  // namespace host::case_import
