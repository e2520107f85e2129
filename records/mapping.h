// The module's writing side of the mapping records and the forming of
// target entries, as C++ functions the subsystems call directly. Reads are
// in records/reading.h.
#ifndef BLOCKMAP_RECORDS_MAPPING_H_
#define BLOCKMAP_RECORDS_MAPPING_H_

#include <optional>
#include <string>
#include <vector>

namespace blockmap {

// ---- Target entries ------------------------------------------------------------

// One target entry: `model` (at most 111 characters) padded to the
// 14-character model field, followed by `name`; cut to 511 characters.
std::string TargetEntry(const std::string& name, const std::string& model);

// The target entries that name each item of the model list for the block,
// as a text list in item order: an item of at most 14 characters gets the
// block key as its name, a longer one "<block>-<suffix>" with its first 14
// characters as the model code. An empty item ends the naming.
std::string FullTargetNames(const std::string& block, const std::string& model_list);

// ---- Current and last mapping ----------------------------------------------------

// Appends a component name (or a text list of names) to the block's current
// mapping; a configuration block's configuration is recorded anew.
void AddToCurrentMapping(const std::string& block, const std::string& names);
// Removes the block's current mapping: its names and its configuration.
void RemoveCurrentMapping(const std::string& block);
// Replaces the block's current mapping by `names` (none removes it), with
// the rows that removing it and adding the names one by one would leave.
void ReplaceCurrentMapping(const std::string& block, const std::vector<std::string>& names);
// Saves the block's current mapping, as far as a 4096-character names
// buffer holds it, as its last mapping, creating the last-mapping objects
// of "map" when one is missing.
void SaveLastMapping(const std::string& block, const std::string& model);
// For a configuration model, writes the block's premap configuration to
// slot `block` of (file, object). False when the model is no configuration
// model or no configuration is found (the slot keeps its value).
bool SaveMapConfiguration(const std::string& file, const std::string& object,
                          const std::string& block, const std::string& model);
// The block's premap configuration (possibly empty) when the host counts
// the block as a premap item; nullopt otherwise.
std::optional<std::string> MappedConfiguration(const std::string& block, const std::string& model);

}  // namespace blockmap

#endif  // BLOCKMAP_RECORDS_MAPPING_H_
