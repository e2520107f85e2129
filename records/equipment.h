// The equipment catalogue: every equipment-model code that the default
// table, the configuration catalogue and the rules can propose, with what an
// estimator needs to know of it (a one-line description, a category, the
// units it is usually sized by), and the codes a project adds of its own.
//
// The built-in catalogue is host data ("<SystemCacheDir>\EQUIPMENT", from
// data/equipment.json); a project's own codes are the record file
// "EQUIPMENT" of its scenario, in the same form. Both are read once per
// process and read again when either file's stamp changes, like the other
// read-only host data (records/reading.h).
//
// Form of either file: object "Equipment Codes" with one slot per code (its
// order is the catalogue's), and one object per code, named by it, whose
// slots are the code's fields ("Description", "Category", "Sizing Units",
// and whatever later fields a catalogue carries).
#ifndef BLOCKMAP_RECORDS_EQUIPMENT_H_
#define BLOCKMAP_RECORDS_EQUIPMENT_H_

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "records/reading.h"

namespace blockmap {

inline constexpr char kEquipmentCodesObject[] = "Equipment Codes";
inline constexpr char kEquipmentDescriptionSlot[] = "Description";
inline constexpr char kEquipmentCategorySlot[] = "Category";
inline constexpr char kEquipmentSizingUnitsSlot[] = "Sizing Units";

struct EquipmentCode {
  std::string code;  // as the catalogue spells it (at most 14 characters)
  std::string description;
  std::string category;
  std::string sizing_units;
  std::vector<SlotText> fields;  // every slot of the code's object, in order
  bool project = false;          // one of the project's own codes
};

class EquipmentCatalogue {
 public:
  // Built-in codes first, then the project's (a project code that repeats
  // a built-in one, in any letter case, replaces its fields and keeps the
  // built-in spelling).
  EquipmentCatalogue(std::vector<EquipmentCode> builtin, std::vector<EquipmentCode> project);
  EquipmentCatalogue() = default;

  const std::vector<EquipmentCode>& codes() const { return codes_; }
  // The code in any letter case, trailing blanks ignored (inner blanks
  // belong to a code); null when the catalogue does not know it.
  const EquipmentCode* Find(std::string_view code) const;
  // Up to `count` known codes nearest to `code` (letter case aside): those
  // within a few edits, or holding it, best first.
  std::vector<std::string> Nearest(std::string_view code, std::size_t count = 3) const;
  bool empty() const { return codes_.empty(); }

 private:
  std::vector<EquipmentCode> codes_;
  std::unordered_map<std::string, std::size_t> index_;  // upper-case code -> place
};

// The catalogue as installed with the project's own codes added. The
// reference stays valid until the next call.
const EquipmentCatalogue& Equipment();

// The equipment code of a target entry or model-list item: its 14-character
// model field without trailing blanks.
std::string CodeOfEntry(std::string_view entry);

}  // namespace blockmap

#endif  // BLOCKMAP_RECORDS_EQUIPMENT_H_
