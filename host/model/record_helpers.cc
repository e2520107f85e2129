// The project model's shared reads (record_helpers.h).
#include "record_helpers.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "blockmap/text.h"
#include "host/lists.h"
#include "host/store.h"
#include "host_internal.h"
#include "store/record_file.h"

namespace host::internal {

std::string ReadText(const std::string& type, const std::string& object, const std::string& slot) {
  CtvGenericObject handle(0, type.c_str(), object.c_str(), 1);
  CtvString text;
  if (handle.GetValue(slot.c_str(), text) == 0) return "";
  return text.str();
}

std::vector<std::string> ReadItems(const std::string& type, const std::string& object,
                                   const std::string& slot) {
  return blockmap::SplitListSkipEmpty(ReadText(type, object, slot));
}

std::vector<std::string> SlotNames(const std::string& type, const std::string& object) {
  CtvGenericObject handle(0, type.c_str(), object.c_str(), 1);
  CStrList names;
  handle.GetSlots(names);
  return names.Items();
}

std::vector<std::string> ObjectsOfClass(const std::string& type, const std::vector<int>& classes) {
  std::vector<std::string> names;
  for (auto& [name, class_text] : rf::TextSlotOfEach(type, kClassSlot)) {
    const int class_id = std::atoi(class_text.c_str());
    if (std::find(classes.begin(), classes.end(), class_id) != classes.end()) {
      names.push_back(std::move(name));
    }
  }
  return names;
}

}  // namespace host::internal
