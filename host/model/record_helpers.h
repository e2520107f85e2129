// The reads that the project model's sources share: a slot's text, a list
// slot's items, an object's slot names, the objects of a class. Built on
// the object handles (host/store.h), like the project model itself; the
// objects of a class are one query of the record-file layer, for which the
// record functions have no call.
#ifndef BLOCKMAP_HOST_RECORD_HELPERS_H_
#define BLOCKMAP_HOST_RECORD_HELPERS_H_

#include <string>
#include <vector>

namespace host::internal {

// A slot's text ("" when absent).
std::string ReadText(const std::string& type, const std::string& object, const std::string& slot);
// The items of a text-list slot, empty items skipped.
std::vector<std::string> ReadItems(const std::string& type, const std::string& object,
                                   const std::string& slot);
// The object's slot names in order (empty when the object is missing).
std::vector<std::string> SlotNames(const std::string& type, const std::string& object);

// Names of the objects of a record file whose "__CLASS_ID__" is one of
// `classes`, in file order (for files written without the host's index).
std::vector<std::string> ObjectsOfClass(const std::string& type, const std::vector<int>& classes);

}  // namespace host::internal

#endif  // BLOCKMAP_HOST_RECORD_HELPERS_H_
