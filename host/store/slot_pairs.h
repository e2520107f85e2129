// An object's slots as two parallel lists, names and value texts: the one
// reader and writer behind the host's pair-list calls (lo_load_list2_all and
// lo_unload_list2_all over TvList2, CtvValueObject::LoadAllSlots and
// UnLoadAllSlots over CStrList).
#ifndef BLOCKMAP_HOST_SLOT_PAIRS_H_
#define BLOCKMAP_HOST_SLOT_PAIRS_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/lists.h"
#include "list2_impl.h"
#include "record_file.h"

namespace host::rf {

namespace slot_pairs {

// The list operations the two owners need, for each list type.
inline void Clear(TvList2& list) { list.items.clear(); }
inline void Clear(CStrList& list) { list.RemoveAll(); }
inline void Append(TvList2& list, std::string item) { list.items.push_back(std::move(item)); }
inline void Append(CStrList& list, const std::string& item) { list.Append(item.c_str()); }
inline int Length(const TvList2* list) { return list2_length(list); }
inline int Length(const CStrList& list) { return list.GetLength(); }
// Item `index`, or null past the end.
inline const char* ItemAt(const TvList2* list, int index) {
  return list2_get_item(list, index, nullptr);
}
inline const char* ItemAt(const CStrList& list, int index) { return list.GetTextAt(index); }

}  // namespace slot_pairs

// Empties both lists, then fills them with the object's slot names and
// value texts in slot order. False when the object is missing (the lists
// stay empty).
template <typename List>
bool ReadSlotPairs(std::string_view type, std::string_view object, List& names, List& values) {
  slot_pairs::Clear(names);
  slot_pairs::Clear(values);
  const auto slots = ReadSlots(type, object, true);
  if (!slots) return false;
  for (const Slot& s : *slots) {
    slot_pairs::Append(names, s.name);
    slot_pairs::Append(values, s.value.AsText());
  }
  return true;
}

// Replaces the object's slots (creating it when missing) by one slot per
// name, with the value at the same place. A null item reads as an empty
// text: a value list shorter than the names gives the names past its end
// empty values.
template <typename List>
bool WriteSlotPairs(std::string_view type, std::string_view object, const List& names,
                    const List& values) {
  std::vector<Slot> slots;
  const int count = slot_pairs::Length(names);
  slots.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
  for (int i = 0; i < count; ++i) {
    slots.push_back(Slot{Str(slot_pairs::ItemAt(names, i)),
                         SlotValue::Text(Str(slot_pairs::ItemAt(values, i)))});
  }
  return ReplaceSlots(type, object, slots);
}

}  // namespace host::rf

#endif  // BLOCKMAP_HOST_SLOT_PAIRS_H_
