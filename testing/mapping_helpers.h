// Small helpers for tests of the mapping module: target entries, slot texts
// and a block's current mapping as the tests compare them.
#ifndef BLOCKMAP_TESTING_MAPPING_HELPERS_H_
#define BLOCKMAP_TESTING_MAPPING_HELPERS_H_

#include <string>
#include <vector>

#include "blockmap/records.h"
#include "blockmap/text.h"
#include "host/records.h"
#include "records/vocabulary.h"

namespace blockmap_testing {

// A target entry: the model code padded (or cut) to 14 characters, then the name.
inline std::string Entry(const std::string& code, const std::string& name) {
  std::string field = code;
  field.resize(blockmap::kModelField, ' ');
  return field + name;
}

// The text of a slot ("" when absent), read with the record library.
inline std::string SlotText(const char* type, const std::string& object, const char* slot) {
  char out[blockmap::kNamesCap] = {};
  _tv_ld_10(type, object.c_str(), slot, out, "");
  return out;
}

// The block's current mapping, item by item.
inline std::vector<std::string> MappedNames(const char* block) {
  char out[blockmap::kNamesCap] = {};
  GetMappedNames2(block, out);
  return blockmap::SplitList(out);
}

}  // namespace blockmap_testing

#endif  // BLOCKMAP_TESTING_MAPPING_HELPERS_H_
