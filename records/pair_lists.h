// Owned pair lists of the list library: an object's slots as two parallel
// lists, slot names and slot values (lo_load_list2_all), freed with
// list2_delete on every way out unless handed on.
#ifndef BLOCKMAP_RECORDS_PAIR_LISTS_H_
#define BLOCKMAP_RECORDS_PAIR_LISTS_H_

#include <memory>

#include "host/lists.h"
#include "host/records.h"

namespace blockmap {

struct PairListDeleter {
  void operator()(TvList2* list) const { list2_delete(list); }
};
// One pair list; release() hands it on to a caller that frees it.
using PairList = std::unique_ptr<TvList2, PairListDeleter>;

struct SlotPairLists {
  bool found = false;  // false when the object could not be read
  PairList names;
  PairList values;
};

// Loads every slot of `object` into two new pair lists. Both lists are
// set, found or not (empty when not).
inline SlotPairLists LoadSlotPairLists(const char* type, const char* object) {
  TvList2* names = nullptr;
  TvList2* values = nullptr;
  SlotPairLists lists;
  lists.found = lo_load_list2_all(type, object, &names, &values) != 0;
  lists.names.reset(names);
  lists.values.reset(values);
  return lists;
}

}  // namespace blockmap

#endif  // BLOCKMAP_RECORDS_PAIR_LISTS_H_
