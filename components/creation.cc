// Component creation: naming one target entry's component, creating it in
// its area with its descriptive texts, and recording it in the block's
// current mapping.
#include "components/creation.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "blockmap/bounded_copy.h"
#include "blockmap/components.h"
#include "blockmap/text.h"
#include "exports/boundary.h"
#include "host/project.h"
#include "host/records.h"
#include "host/services.h"
#include "records/mapping.h"
#include "records/vocabulary.h"

namespace blockmap {
namespace {

constexpr std::size_t kNameCap = kTextCap;               // working name and display text
constexpr std::size_t kNamePartCap = kConfigurationCap;  // name part of an entry
constexpr std::size_t kRemarkCut = 70;
constexpr int kLastCounter = 9999;

std::string Cut(std::string_view text, std::size_t cap) {
  return std::string(text.substr(0, cap - 1));
}

// The first 14 characters of `name`, padded with blanks when shorter.
std::string ModelFieldOf(std::string_view name) {
  std::string field(name.substr(0, kModelField));
  field.resize(kModelField, ' ');
  return field;
}

// A text after its first 14 characters when it is longer than `limit`
// characters, else the whole text.
std::string AfterModelField(const std::string& text, std::size_t limit) {
  return text.size() > limit ? text.substr(kModelField) : text;
}

// True for a non-empty run of decimal digits that is not all zeros.
bool IsPositiveNumber(std::string_view text) {
  if (text.empty()) return false;
  bool nonzero = false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    if (c != '0') nonzero = true;
  }
  return nonzero;
}

// Removes a counter that the name part already carries ("#2#P-100" gives
// "P-100"), so that numbering a name again never stacks counters.
std::string StripCarriedCounter(const std::string& name_part) {
  if (name_part.find('#') == std::string::npos || name_part.size() <= 3) return name_part;
  const std::string rest = name_part.substr(1);
  const std::size_t hash = rest.find('#');
  if (hash == std::string::npos) return name_part;
  if (!IsPositiveNumber(std::string_view(rest).substr(0, hash))) return name_part;
  return rest.substr(hash + 1);
}

// Settles the record name of a free component name: the name itself unless
// the record file already holds an object of that name, else the first
// numbered form "<model field>#<n>#<name part>" that is free. Each candidate
// is tested as it will be stored, cut to the component name's 127
// characters, so a long name never lands on another record. Returns false
// when every counter up to 9999 is taken: no name is free, and reusing one
// would overwrite an existing record.
bool SettleRecordName(const char* record_file, const std::string& working, std::string* out) {
  if (working.size() < kModelField) {
    *out = working;
    return true;
  }
  const std::string field = working.substr(0, kModelField);
  const std::string name_part = StripCarriedCounter(working.substr(kModelField));
  const bool opened = _tv_af3_3(record_file) != 0;
  std::string candidate = Cut(working, kComponentCap);
  bool found = _tv_af3_32(record_file, candidate.c_str()) == 0;
  for (int counter = 1; !found && counter <= kLastCounter; ++counter) {
    candidate = Cut(field + "#" + std::to_string(counter) + "#" + name_part, kComponentCap);
    found = _tv_af3_32(record_file, candidate.c_str()) == 0;
  }
  if (opened) _tv_af3_4(record_file);
  if (found) *out = candidate;
  return found;
}

// Writes the equipment or library item texts and commits it. False when
// the item could not be created.
template <typename Item>
bool WriteAndCommit(Item& item, const std::string* display, const std::string& description,
                    const std::string& remark, const char* block) {
  if (display != nullptr) {
    item.SetValue(kDisplayNameSlot, display->c_str(), 0);
    item.SetValue("CpItemDescription", description.c_str(), 0);
    item.SetValue("CpUserTag", description.c_str(), 0);
  }
  item.SetValue("CpRemarks1", remark.c_str(), 0);
  item.SetValue("type", block, 0);
  return item.Commit() != 0;
}

std::string Remark(const char* format_prefix, std::string_view subject) {
  std::string remark =
      Cut(std::string(format_prefix) + " mapped from '" + std::string(subject) + "'.", kNameCap);
  if (remark.size() > kRemarkCut) remark.resize(kRemarkCut);
  return remark;
}

}  // namespace

int AddEquipmentObject(CtvProject* project, const char* area, const char* component,
                       const char* display, const char* block) {
  const std::string_view area_name = View(area);
  const std::string name(View(component));
  if (area_name.empty() || name.empty() || project == nullptr || !project->IsValid()) return 0;
  CtvProjectObject area_object(std::string(area_name).c_str(), kTvClassArea, project, 0);
  if (!area_object.IsValid()) return 0;

  const std::string block_key(View(block));
  char registered[kNameCap] = {};
  const std::string block_display =
      DisplayMapper::GetNodeData(block_key.c_str(), registered) != 0 && registered[0] != '\0'
          ? std::string(registered)
          : block_key;
  const bool has_display = display != nullptr && display[0] != '\0';
  const std::string display_text = has_display ? Cut(display, kNameCap) : std::string();

  if (name.compare(0, 3, "LIB") == 0) {
    CtvUCLObject item(name.c_str(), &area_object, 1);
    if (!item.IsValid()) return 0;
    return WriteAndCommit(item, has_display ? &display_text : nullptr,
                          AfterModelField(display_text, kModelField), Remark("UCL item", block_key),
                          block_key.c_str())
               ? 1
               : 0;
  }

  CtvProjectObject item(name.c_str(), kTvClassComponent, &area_object, 1);
  if (!item.IsValid()) return 0;
  std::string stored;
  if (has_display) {
    const std::string field = ModelFieldOf(name);
    stored = display_text.compare(0, kModelField, field) == 0 ? display_text
                                                              : Cut(field + display_text, kNameCap);
    DisplayMapper::AddNode(name.c_str(), stored.c_str());
  }
  return WriteAndCommit(item, has_display ? &stored : nullptr, AfterModelField(stored, kModelField),
                        Remark("Equipment", block_display), block_key.c_str())
             ? 1
             : 0;
}

int MapToComponent(const char* kind, char* block, char* model, char* display, char* component,
                   const char* entry, const char* area, CtvProject* project,
                   const char* record_file) {
  const std::string_view entry_text = View(entry);
  if (entry_text.empty() || View(area).empty() || View(model).empty()) return 0;

  // The proposed name: the entry's model field padded to 14 characters and
  // its name part.
  const std::string field(entry_text.substr(0, kModelField));
  const std::string name_part =
      entry_text.size() > kModelField ? Cut(entry_text.substr(kModelField), kNamePartCap) : "";
  char working[kNameCap] = {};
  CopyBounded(working, sizeof working, TargetEntry(name_part, field));
  CopyBounded(component, kComponentCap, working);
  if (project == nullptr || !project->IsValid()) return 0;

  const std::string area_name(View(area));
  CtvVRXLib::NamesGenerateNewCompName(kind, area_name.c_str(), working, 0, project);
  const std::string free_name(working, BoundedLength(working, kNameCap));

  const char* records = record_file != nullptr ? record_file : "";
  std::string record_name;
  if (!SettleRecordName(records, free_name, &record_name)) {
    CopyBounded(component, kComponentCap, "");
    return 0;
  }
  const std::string name = Cut(record_name, kComponentCap);
  CopyBounded(component, kComponentCap, name);
  const std::string block_key(View(block));

  const std::string display_text = View(display).empty() ? free_name : Cut(View(display), kNameCap);
  bool created;
  if (EqualsNoCase(View(kind), "PROJ")) {
    created = AddEquipmentObject(project, area_name.c_str(), name.c_str(), display_text.c_str(),
                                 block_key.c_str()) != 0;
  } else {
    created = _tv_ld_20(records, name.c_str(), block_key.c_str()) != 0;
    if (created) _tv_ld_13(records, name.c_str(), kDisplayNameSlot, display_text.c_str());
  }

  if (display_text.size() > kModelField - 1) {
    CopyBounded(display, kNameCap, std::string_view(display_text).substr(kModelField));
  }

  // Only a component that exists is recorded and registered: a name in the
  // mapping that names nothing could never be deleted again.
  if (created) {
    AddToCurrentMapping(block_key, name);
    CtvProjectObject created_component(name.c_str(), kTvClassComponent, project, 0);
    if (created_component.IsValid()) {
      created_component.SetUnitOp(block_key.c_str());
      created_component.AddRecordToBrentaDataShare(nullptr);
    }
    ProjectSelection selection;
    selection.addToSelectedProjectComponentList(CtvString(name.c_str()),
                                                CtvString(display_text.c_str()));
  }

  CopyBounded(model, kModelField + 1, std::string_view(name).substr(0, kModelField));
  return 1;
}

}  // namespace blockmap

// Names, creates, records and registers the component of one target entry.
// 0 when the entry, area or model is missing, the project is not valid, or
// no free record name is left; else 1.
int MapToTvComp4(const char* kind, const char* /*area_unused*/, char* block, char* model,
                 char* display, char* component, const char* entry, const char* area, int /*flag*/,
                 CtvProject* project, const char* record_file, int /*basis*/) {
  return blockmap::Guard(0, [&] {
    return blockmap::MapToComponent(kind, block, model, display, component, entry, area, project,
                                    record_file);
  });
}

// Creates the equipment component, or the library item for a "LIB" name,
// in the area with its texts. 1 when created and committed, else 0.
int AddEquipProjectObject3(CtvProject* project, const char* area, const char* component,
                           const char* display, const char* block) {
  return blockmap::Guard(
      0, [&] { return blockmap::AddEquipmentObject(project, area, component, display, block); });
}
