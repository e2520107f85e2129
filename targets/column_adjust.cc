// Column selection adjustments: the tower and reboiler items of a column
// configuration's model list are refined from the block's column data.
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "blockmap/bounded_copy.h"
#include "blockmap/targets.h"
#include "blockmap/text.h"
#include "exports/boundary.h"
#include "host/records.h"
#include "host/services.h"
#include "host/store.h"
#include "records/decisions.h"
#include "records/reading.h"
#include "records/vocabulary.h"
#include "targets/block_data.h"
#include "targets/rule_codes.h"
#include "targets/rules.h"

namespace blockmap {
namespace {

// The record file the column rules read block data from. This is the
// module's one piece of process-wide state in target selection: it is set
// for every item before its rule runs, so the adjustments are not
// re-entrant and run on the caller's thread only.
char g_block_file[8] = "";

// Diameters that differ by more than this belong to different sections.
constexpr double kDiameterTolerance = 0.01;

enum class ColumnKind { kNone, kStageCol, kColumn, kColumnUnits };

// Reports a column adjustment and returns the item's model field.
std::string Adjusted(const char* rule, const char* test, const std::string& branch,
                     std::string field) {
  ReportDecision([&] { return Decision{"column", rule, test, branch, field}; });
  return field;
}

ColumnKind ReadColumnKind(const std::string& block) {
  char model[kTextCap] = "";
  const int found = _tv_ld_10(g_block_file, block.c_str(), kItemModelSlot, model, "");
  ReportRead([&] {
    return ValueRead{block, "ITEM MODEL", found != 0 ? std::string(model) : "(none)"};
  });
  if (found == 0) return ColumnKind::kNone;
  if (EqualsNoCase(model, "STAGECOL")) return ColumnKind::kStageCol;
  if (EqualsNoCase(model, "COLUMN UNITS")) return ColumnKind::kColumnUnits;
  if (EqualsNoCase(model, "COLUMN")) return ColumnKind::kColumn;
  return ColumnKind::kNone;
}

// Reads the name of a per-section list held by a block slot (inherited
// values included). A name that fills the whole buffer may have been cut,
// and a cut name would name another list, so it counts as not read.
bool ReadListName(const std::string& block, const char* slot, std::string* name) {
  char text[kListNameCap] = "";
  const int found = _tv_ld_10(g_block_file, block.c_str(), slot, text, "inherit");
  if (BoundedLength(text, sizeof text) >= sizeof text - 1) return false;
  *name = text;
  return found != 0;
}

// A named list of the block file: its keys and values in order; empty
// when the list is absent.
std::vector<SlotText> NamedList(const std::string& name) {
  return ReadObjectSlots(g_block_file, name).value_or(std::vector<SlotText>());
}

// "COLUMN UNITS" tower: "DTW TRAYED" when every positive section diameter
// matches the first one, "DDDTTRAYED" when one differs; unchanged without
// diameter data.
std::string TrayedTowerModel(const std::string& block, const std::string& field) {
  constexpr char kRule[] = "tower (COLUMN UNITS)";
  constexpr char kTest[] =
      "positive section diameters that differ by more than 0.01 from the first: DDDTTRAYED";
  std::string list_name;
  if (!ReadListName(block, "DESIGN DIAMETER", &list_name) &&
      !ReadListName(block, "RATING TRAY DIAMETER", &list_name)) {
    return Adjusted(kRule, kTest, "no \"DESIGN DIAMETER\" or \"RATING TRAY DIAMETER\": unchanged",
                    field);
  }
  const std::vector<SlotText> diameters = NamedList(list_name);
  if (diameters.empty()) {
    return Adjusted(kRule, kTest, "list \"" + list_name + "\" is missing or empty: unchanged",
                    field);
  }

  bool sectioned = false, two = false;
  bool have_reference = false;
  double reference = 0;
  for (const SlotText& entry : diameters) {
    const std::string& value = entry.value;
    ReportRead([&] { return ValueRead{list_name, entry.name, value}; });
    if (value.empty()) continue;
    double diameter = 0;
    if (convert_todouble(value.c_str(), &diameter) == 0) diameter = 0;
    if (!(diameter > 0)) continue;
    if (!have_reference) {
      reference = diameter;
      have_reference = true;
    } else if (std::fabs(diameter - reference) > kDiameterTolerance) {
      sectioned = true;
      break;
    } else {
      two = true;
    }
  }
  const std::string branch =
      sectioned ? "a section differs from the first positive diameter by more than 0.01"
      : !two    ? "fewer than two positive diameters"
                : "every positive diameter within 0.01 of the first";
  return Adjusted(kRule, kTest, branch,
                  sectioned ? rule_codes::kSectionedTower : rule_codes::kTrayedTower);
}

std::string TowerRule(const std::string& block, const std::string& field) {
  constexpr char kTest[] = "by the block's ITEM MODEL";
  switch (ReadColumnKind(block)) {
    case ColumnKind::kColumn:
      return Adjusted("tower", kTest, "COLUMN", rule_codes::kColumnTower);
    case ColumnKind::kColumnUnits:
      return TrayedTowerModel(block, field);
    case ColumnKind::kStageCol:
      return Adjusted("tower", kTest, "STAGECOL: unchanged", field);
    case ColumnKind::kNone:
      break;
  }
  return Adjusted("tower", kTest, "no column kind: unchanged", field);
}

// A stage-column reboiler is a thermosiphon when the block reports a
// reboiler exit vapour fraction.
bool HasReboilerVaporFraction(const std::string& block) {
  CtvGenericObject object(1, g_block_file, block.c_str(), 0, nullptr, 0);
  if (object.IsValid() == 0) return false;
  double fraction = 0;
  CtvString units;
  const bool found = object.GetValueWithInheritance("Reboiler exit vapor fraction", &fraction,
                                                    &units, nullptr) != 0;
  ReportRead([&] {
    return ValueRead{block, "Reboiler exit vapor fraction", found ? NumberText(fraction) : "(none)",
                     found ? units.str() : ""};
  });
  return found;
}

// A column-units reboiler is a thermosiphon when a key of its stage
// pressure list contains a capital "S".
bool HasStagePressureKeyS(const std::string& block) {
  std::string list_name;
  ReadListName(block, "Stage pressure", &list_name);
  const std::vector<SlotText> pressures = NamedList(list_name);
  for (const SlotText& entry : pressures) {
    const std::string_view key = entry.name;
    if (key.empty()) continue;
    ReportRead([&] { return ValueRead{list_name, std::string(key), entry.value}; });
    if (key.find('S') != std::string_view::npos) return true;
  }
  return false;
}

std::string ReboilerRule(const std::string& block, const std::string& field) {
  constexpr char kStageTest[] = "a value for \"Reboiler exit vapor fraction\"";
  constexpr char kUnitsTest[] = "a key of the \"Stage pressure\" list with a capital S";
  switch (ReadColumnKind(block)) {
    case ColumnKind::kStageCol:
      if (HasReboilerVaporFraction(block)) {
        return Adjusted("reboiler (STAGECOL)", kStageTest, "has one", rule_codes::kThermosiphon);
      }
      return Adjusted("reboiler (STAGECOL)", kStageTest, "has none: unchanged", field);
    case ColumnKind::kColumnUnits:
      if (HasStagePressureKeyS(block)) {
        return Adjusted("reboiler (COLUMN UNITS)", kUnitsTest, "found", rule_codes::kThermosiphon);
      }
      return Adjusted("reboiler (COLUMN UNITS)", kUnitsTest, "none: unchanged", field);
    case ColumnKind::kColumn:
      return Adjusted("reboiler", "by the block's ITEM MODEL", "COLUMN: unchanged", field);
    case ColumnKind::kNone:
      break;
  }
  return Adjusted("reboiler", "by the block's ITEM MODEL", "no column kind: unchanged", field);
}

}  // namespace

std::string AdjustColumnSelection(const std::string& block, const std::string& model_list) {
  // Items are handled whole, so no item is ever cut to mean another model.
  std::string result;
  for (const std::string& item : SplitList(model_list)) {
    if (item.size() < kModelField) {
      ReportDecision([&] {
        return Decision{"column", "item", "at least the 14-character model field",
                        "\"" + item + "\" is shorter: dropped", ""};
      });
      continue;
    }
    std::string field = item.substr(0, kModelField);
    const std::string suffix = item.substr(kModelField);
    CopyBounded(g_block_file, sizeof g_block_file, kProcFile);
    if (EqualsNoCase(suffix, "tower")) {
      field = TowerRule(block, field);
    } else if (EqualsNoCase(suffix, "reb")) {
      field = ReboilerRule(block, field);
    }
    if (field.size() < kModelField) field.resize(kModelField, ' ');
    AppendItem(result, field + suffix);
  }
  return std::string(ListPrefixWithin(result, kListCap));
}

}  // namespace blockmap

char* map2_modify_tw_sel_map_list2(const char* block, char* model_list) {
  using namespace blockmap;
  return Guard(model_list, [&]() -> char* {
    if (model_list == nullptr) return model_list;
    const std::string working(model_list, BoundedLength(model_list, kListCap));
    CopyListBounded(model_list, kListCap, AdjustColumnSelection(std::string(View(block)), working));
    return model_list;
  });
}
